// 1,000 spheres falling into a box of five planes, 600 steps of 1/60 s with
// 10 fixed sub-steps, in this engine and in Bullet with the same shapes,
// restitution and friction. Both on one thread. Prints the time ratio.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/time_reporter.h"
#include "foundation/random.h"
#include "physics/world.h"

namespace {

constexpr int kSpheres = 1000;
constexpr int kSteps = 600;
constexpr float kRadius = 0.5f, kHalf = 8, kRestitution = 0.3f, kFriction = 0.3f;

// Start points: a loose seeded lattice above the box (height, x, z).
std::vector<CVector> Starts() {
  pos_RAND = 0;
  std::vector<CVector> out;
  for (int k = 0; k < kSpheres; k++) {
    const float jitter = DudedIzov::alea() / 32767.0f * 0.2f;
    out.push_back({(k % 10) * 1.5f - 6.75f + jitter, 1 + (k / 100) * 1.5f, ((k / 10) % 10) * 1.5f - 6.75f});
  }
  return out;
}

void BM_Spheres_Engine(benchmark::State& state) {
  const std::vector<CVector> starts = Starts();
  CONSTANT_STATIC_VELOCITY = CONSTANT_STATIC_TORQUE = 0.03f;
  PhysicMultithreadToggle = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CPhysic>();
    std::vector<std::unique_ptr<CPhysicBody>> bodies;
    w->SetIterations(10);
    w->SetTimeInterval(1.0f / 60);
    w->setStaticDeterminationMethod(10);
    w->AddPlan(0, -1, 0, 0, kRestitution, kFriction);  // floor y = 0, y pointing down
    w->AddPlan(1, 0, 0, kHalf, kRestitution, kFriction);
    w->AddPlan(-1, 0, 0, kHalf, kRestitution, kFriction);
    w->AddPlan(0, 0, 1, kHalf, kRestitution, kFriction);
    w->AddPlan(0, 0, -1, kHalf, kRestitution, kFriction);
    for (const CVector& s : starts) {
      bodies.push_back(std::make_unique<CPhysicBody>());
      CPhysicBody* b = bodies.back().get();
      b->IsASphere();
      b->InitRadius(kRadius);
      b->SetMass(1);
      b->SetRestitution(kRestitution);
      b->friction = kFriction;
      b->position = {s.x, -s.y, s.z};
      b->orientation.Id();
      b->InertiaTensor();
      b->accumulateImpulse = 1;
      b->force = {0, 9.81f, 0};
      b->velocity = {0, 0.05f, 0};
      w->addTemporary(b);
    }
    state.ResumeTiming();
    for (int k = 0; k < kSteps; k++) w->CalculateScene();
    state.PauseTiming();
    int resting = 0;
    for (int i = 0; i < w->bodyCount; i++) resting += w->bodies[i]->resting;
    state.counters["resting"] = resting;
    w.reset();
    bodies.clear();
    state.ResumeTiming();
  }
}

void BM_Spheres_Bullet(benchmark::State& state) {
  const std::vector<CVector> starts = Starts();
  for (auto _ : state) {
    state.PauseTiming();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity({0, -9.81f, 0});
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> motion;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape* shape, float mass, const btVector3& at) {
      shapes.emplace_back(shape);
      btVector3 inertia(0, 0, 0);
      if (mass > 0) shape->calculateLocalInertia(mass, inertia);
      motion.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
      btRigidBody::btRigidBodyConstructionInfo info(mass, motion.back().get(), shape, inertia);
      info.m_restitution = kRestitution;
      info.m_friction = kFriction;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get());
    };
    add(new btStaticPlaneShape({0, 1, 0}, 0), 0, {0, 0, 0});
    add(new btStaticPlaneShape({1, 0, 0}, -kHalf), 0, {0, 0, 0});
    add(new btStaticPlaneShape({-1, 0, 0}, -kHalf), 0, {0, 0, 0});
    add(new btStaticPlaneShape({0, 0, 1}, -kHalf), 0, {0, 0, 0});
    add(new btStaticPlaneShape({0, 0, -1}, -kHalf), 0, {0, 0, 0});
    btSphereShape* sphere = new btSphereShape(kRadius);
    shapes.emplace_back(sphere);
    for (const CVector& s : starts) {
      btVector3 inertia;
      sphere->calculateLocalInertia(1, inertia);
      motion.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), {s.x, s.y, s.z})));
      btRigidBody::btRigidBodyConstructionInfo info(1, motion.back().get(), sphere, inertia);
      info.m_restitution = kRestitution;
      info.m_friction = kFriction;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get());
    }
    state.ResumeTiming();
    for (int k = 0; k < kSteps; k++) world.stepSimulation(1.0f / 60, 10, 1.0f / 600);
    state.PauseTiming();
    for (auto& b : bodies) world.removeRigidBody(b.get());
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Spheres_Engine)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Spheres_Bullet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TimeReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto t = [&](const char* n) { return rep.seconds.count(n) ? rep.seconds[n] : NAN; };
  std::printf("1,000 spheres into a box, 600 steps, Bullet / ours: %.2f (aim: at least 1)\n",
              t("BM_Spheres_Bullet") / t("BM_Spheres_Engine"));
  return 0;
}
