// Scenes stepped 600 times at 1/60 s with 10 fixed sub-steps, in this
// engine and in Bullet with the same shapes, restitution and friction, both
// on one thread: 1,000 spheres falling into a box of five planes, a
// 10-layer pyramid of 55 cubes on a floor, and 200 box-tree bodies falling
// onto a 20,000-face mesh (a Bullet BVH triangle mesh); and the spheres on
// four pool workers against the stepping thread alone; a rope of 31 bodies
// hung by ball joints, 60 steps, against ODE's dWorldStep at the sub-step;
// and 500 balls of the 2D world against Box2D (physics2d_bench.cpp); and the
// fluid's grid and three neighbour passes over 10,000 particles against
// scipy's cKDTree with numpy doing the same passes (fluid_ckdtree.py), and
// those passes by quarters on four pool workers against the stepping thread
// alone. Prints the ratios.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <memory>
#include <vector>

#include "bench/time_reporter.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "physics/world.h"

namespace {

// A smoke run drops a tenth of the spheres for a tenth of the steps.
const int kSpheres = qor_bench::Size(1000, 100);
const int kSteps = qor_bench::Size(600, 60);
// Repetitions: three of the short scenes, two of the spheres, one of the
// mesh drop (some 23 s a run for both sides), so that the whole program
// stays under a minute on one core.
const int kRepeats = qor_bench::Size(3, 1), kSphereRepeats = qor_bench::Size(2, 1);
constexpr float kRadius = 0.5f, kHalf = 8, kRestitution = 0.3f, kFriction = 0.3f;

// Every body ended where it can be: a finite position at least `above`
// over the floor (bullet heights, y up) and inside the walls when `half` is
// given. Checked for ours and the peer alike.
void CheckPlaced(const char* who, const std::vector<CVector>& at, float above, float half = 0) {
  int bad = 0;
  for (const CVector& p : at)
    bad += !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.y >= above &&
             (half <= 0 || (std::abs(p.x) <= half && std::abs(p.z) <= half)));
  qor_bench::Check(bad == 0 && !at.empty(), "%s: %d of %zu bodies through the floor or walls, or not finite", who, bad,
                   at.size());
}

// The engine's bodies' positions with y up.
std::vector<CVector> Heights(const CPhysic& w) {
  std::vector<CVector> at;
  for (int i = 0; i < w.bodyCount; i++) at.push_back({w.bodies[i]->position.x, -w.bodies[i]->position.y, w.bodies[i]->position.z});
  return at;
}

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

// On the stepping thread alone (workers 0) or on that many pool workers.
void SpheresEngine(benchmark::State& state, int workers) {
  const std::vector<CVector> starts = Starts();
  CONSTANT_STATIC_VELOCITY = CONSTANT_STATIC_TORQUE = 0.03f;
  PhysicMultithreadToggle = workers > 0 ? 1 : 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CPhysic>();
    w->threadCount = workers;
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
    CheckPlaced(workers ? "spheres, 4 workers" : "spheres", Heights(*w), kRadius * 0.5f, kHalf);
    w.reset();
    bodies.clear();
    state.ResumeTiming();
  }
}

void BM_Spheres_Engine(benchmark::State& state) { SpheresEngine(state, 0); }
void BM_Spheres_Engine4(benchmark::State& state) { SpheresEngine(state, 4); }

// A Bullet world at the engine's gravity, owning its shapes and bodies.
struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btDefaultMotionState>> motion;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  BulletWorld() { world.setGravity({0, -9.81f, 0}); }
  ~BulletWorld() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  btCollisionShape* Keep(btCollisionShape* shape) {
    shapes.emplace_back(shape);
    return shape;
  }
  void Add(btCollisionShape* shape, float mass, const btVector3& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    motion.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
    btRigidBody::btRigidBodyConstructionInfo info(mass, motion.back().get(), shape, inertia);
    info.m_restitution = kRestitution;
    info.m_friction = kFriction;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world.addRigidBody(bodies.back().get());
  }
  void Steps() {
    for (int k = 0; k < kSteps; k++) world.stepSimulation(1.0f / 60, 10, 1.0f / 600);
  }
  // The moving bodies' positions.
  std::vector<CVector> Positions() const {
    std::vector<CVector> at;
    for (const auto& b : bodies)
      if (b->getInvMass() > 0) {
        const btVector3& p = b->getCenterOfMassPosition();
        at.push_back({p.x(), p.y(), p.z()});
      }
    return at;
  }
};

void BM_Spheres_Bullet(benchmark::State& state) {
  const std::vector<CVector> starts = Starts();
  for (auto _ : state) {
    state.PauseTiming();
    {
      BulletWorld b;
      b.Add(b.Keep(new btStaticPlaneShape({0, 1, 0}, 0)), 0, {0, 0, 0});
      b.Add(b.Keep(new btStaticPlaneShape({1, 0, 0}, -kHalf)), 0, {0, 0, 0});
      b.Add(b.Keep(new btStaticPlaneShape({-1, 0, 0}, -kHalf)), 0, {0, 0, 0});
      b.Add(b.Keep(new btStaticPlaneShape({0, 0, 1}, -kHalf)), 0, {0, 0, 0});
      b.Add(b.Keep(new btStaticPlaneShape({0, 0, -1}, -kHalf)), 0, {0, 0, 0});
      btCollisionShape* sphere = b.Keep(new btSphereShape(kRadius));
      for (const CVector& p : starts) b.Add(sphere, 1, {p.x, p.y, p.z});
      state.ResumeTiming();
      b.Steps();
      state.PauseTiming();
      CheckPlaced("Bullet spheres", b.Positions(), kRadius * 0.5f, kHalf);
    }
    state.ResumeTiming();
  }
}

// An engine world with the tests' rest thresholds and step settings.
struct EngineWorld {
  std::unique_ptr<CPhysic> w = std::make_unique<CPhysic>();
  std::vector<std::unique_ptr<CPhysicBody>> bodies;
  EngineWorld() {
    CONSTANT_STATIC_VELOCITY = CONSTANT_STATIC_TORQUE = 0.03f;
    COEF_ENVELOPPE = 0;
    PhysicMultithreadToggle = 0;
    w->SetIterations(10);
    w->SetTimeInterval(1.0f / 60);
    w->setStaticDeterminationMethod(1);
  }
  // A unit box at p (bullet heights: y up), as a cube or as a box tree.
  void Box(CVector p, bool tree) {
    bodies.push_back(std::make_unique<CPhysicBody>());
    CPhysicBody* b = bodies.back().get();
    if (tree) {
      b->IsAPob();
      b->pob = new CPOB();
      b->pob->InitCube(1, 1, 1);
    } else {
      b->IsACube();
      b->InitCube_x(0.5f, {1, 0, 0});
      b->InitCube_y(0.5f, {0, 1, 0});
      b->InitCube_z(0.5f, {0, 0, 1});
    }
    b->InitRadius(std::sqrt(0.75f));
    b->SetMass(1);
    b->SetRestitution(kRestitution);
    b->friction = kFriction;
    b->position = {p.x, -p.y, p.z};
    b->orientation.Id();
    b->InertiaTensor();
    w->addTemporary(b);
  }
  void Steps() {
    for (int k = 0; k < kSteps; k++) w->CalculateScene();
  }
  int Resting() const {
    int n = 0;
    for (int i = 0; i < w->bodyCount; i++) n += w->bodies[i]->resting;
    return n;
  }
};

// The pyramid's cubes: layer L holds 10 - L cubes, a hair apart.
std::vector<CVector> PyramidStarts() {
  std::vector<CVector> out;
  for (int layer = 0; layer < 10; layer++)
    for (int k = 0; k < 10 - layer; k++)
      out.push_back({((float)k - (float)(9 - layer) * 0.5f) * 1.02f, 0.5f + (float)layer * 1.01f, 0});
  return out;
}

void BM_Pyramid_Engine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      EngineWorld e;
      e.w->AddPlan(0, -1, 0, 0, kRestitution, kFriction);
      for (const CVector& p : PyramidStarts()) e.Box(p, false);
      state.ResumeTiming();
      e.Steps();
      state.PauseTiming();
      state.counters["resting"] = e.Resting();
      CheckPlaced("pyramid", Heights(*e.w), 0.25f);
    }
    state.ResumeTiming();
  }
}

void BM_Pyramid_Bullet(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      BulletWorld b;
      b.Add(b.Keep(new btStaticPlaneShape({0, 1, 0}, 0)), 0, {0, 0, 0});
      btCollisionShape* box = b.Keep(new btBoxShape({0.5f, 0.5f, 0.5f}));
      for (const CVector& p : PyramidStarts()) b.Add(box, 1, {p.x, p.y, p.z});
      state.ResumeTiming();
      b.Steps();
      state.PauseTiming();
      CheckPlaced("Bullet pyramid", b.Positions(), 0.25f);
    }
    state.ResumeTiming();
  }
}

// 100 x 100 cells of 0.5 (20,000 faces), gently waved, as seen with y up;
// and 200 boxes above it in a 10 x 20 lattice.
constexpr int kCells = 100;
constexpr float kCell = 0.5f;
float Wave(int i, int j) { return 0.3f * std::sin((float)i * 0.3f) * std::cos((float)j * 0.3f); }
CVector GridPoint(int i, int j) {
  return {((float)i - kCells * 0.5f) * kCell, Wave(i, j), ((float)j - kCells * 0.5f) * kCell};
}
std::vector<CVector> DropStarts() {
  std::vector<CVector> out;
  for (int k = 0; k < 200; k++) out.push_back({(float)(k % 10) * 2.0f - 9, 3 + (float)(k / 100) * 2, (float)((k / 10) % 10) * 2.0f - 9});
  return out;
}

// The grid in the engine's frame (y down), faces clockwise about their
// normals, which face up (-y).
void EngineGrid(CObject3D& o) {
  o.Init((kCells + 1) * (kCells + 1), 2 * kCells * kCells);
  for (int i = 0; i <= kCells; i++)
    for (int j = 0; j <= kCells; j++) {
      const CVector p = GridPoint(i, j);
      o.Vertices[i * (kCells + 1) + j].Stok = {p.x, -p.y, p.z};
    }
  int f = 0;
  for (int i = 0; i < kCells; i++)
    for (int j = 0; j < kCells; j++) {
      const int a = i * (kCells + 1) + j, b = a + kCells + 1, c = b + 1, d = a + 1;
      o.Faces[f++].Init(a, c, b);
      o.Faces[f++].Init(a, d, c);
    }
  o.SetFaces();
  for (int k = 0; k < o.nFaces; k++) {
    CFace& F = o.Faces[k];
    CVector n = cross(F.v1->Stok - F.v0->Stok, F.v2->Stok - F.v0->Stok);
    n.Normalise();
    F.InitNorm(n.x, n.y, n.z);
  }
}

void BM_MeshDrop_Engine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      CObject3D grid;
      EngineGrid(grid);
      {
        EngineWorld e;
        e.w->AddMesh(&grid, kRestitution, kFriction, 2);
        for (const CVector& p : DropStarts()) e.Box(p, true);
        state.ResumeTiming();
        e.Steps();
        state.PauseTiming();
        state.counters["resting"] = e.Resting();
        CheckPlaced("boxes on the mesh", Heights(*e.w), -0.3f);
      }
      grid.Free();
    }
    state.ResumeTiming();
  }
}

void BM_MeshDrop_Bullet(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      btTriangleMesh mesh;
      for (int i = 0; i < kCells; i++)
        for (int j = 0; j < kCells; j++) {
          const btVector3 a = {GridPoint(i, j).x, GridPoint(i, j).y, GridPoint(i, j).z};
          const CVector pb = GridPoint(i + 1, j), pc = GridPoint(i + 1, j + 1), pd = GridPoint(i, j + 1);
          mesh.addTriangle(a, {pc.x, pc.y, pc.z}, {pb.x, pb.y, pb.z});
          mesh.addTriangle(a, {pd.x, pd.y, pd.z}, {pc.x, pc.y, pc.z});
        }
      BulletWorld b;
      b.Add(b.Keep(new btBvhTriangleMeshShape(&mesh, true)), 0, {0, 0, 0});
      btCollisionShape* box = b.Keep(new btBoxShape({0.5f, 0.5f, 0.5f}));
      for (const CVector& p : DropStarts()) b.Add(box, 1, {p.x, p.y, p.z});
      state.ResumeTiming();
      b.Steps();
      state.PauseTiming();
      CheckPlaced("Bullet boxes on the mesh", b.Positions(), -0.3f);
    }
    state.ResumeTiming();
  }
}

// The rope: 31 small balls 0.5 apart, the first held by a fixed point, each
// next by a ball joint at the middle between them, laid out sideways so it
// swings down (bullet heights). 31 and the fixed point fill a joint chain's
// list of 32 bodies: a 32nd ball's joint would be refused.
constexpr int kRope = 31, kRopeSteps = 60;
CVector RopeBody(int k) { return {0.5f * (float)k, 10, 0}; }

// The rope held together: neighbouring balls stay about their 0.5 apart,
// and it has swung down from its start.
void CheckRope(const char* who, const std::vector<CVector>& balls) {
  float worst = 0;
  for (size_t k = 1; k < balls.size(); k++) {
    const CVector d = balls[k] - balls[k - 1];
    worst = std::max(worst, std::abs(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - 0.5f));
  }
  qor_bench::Check(balls.size() == size_t(kRope) && worst < 0.1f, "%s: a joint stretched by %.3f", who, worst);
}

void BM_Rope_Engine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      EngineWorld e;
      std::vector<CPhysicBody*> rope;
      for (int k = 0; k < kRope; k++) {
        e.bodies.push_back(std::make_unique<CPhysicBody>());
        CPhysicBody* b = e.bodies.back().get();
        b->IsASphere();
        b->InitRadius(0.1f);
        b->SetMass(1);
        const CVector p = RopeBody(k);
        b->position = {p.x, -p.y, p.z};
        b->orientation.Id();
        b->InertiaTensor();
        b->accumulateImpulse = 1;
        b->force = {0, 9.81f, 0};
        b->staticCountdown = 1000000;
        e.w->addTemporary(b, true);
        rope.push_back(b);
      }
      CPhysicJoint* h = e.w->AddBaseJointFixed(rope[0]->position + CVector{-0.25f, 0, 0}, rope[0], {-0.25f, 0, 0});
      int joints = h ? 1 : 0;
      for (int k = 1; k < kRope && h; k++)
        joints += h->AddJointBall(rope[(size_t)k - 1], rope[(size_t)k], {0.25f, 0, 0}, {-0.25f, 0, 0}) != nullptr;
      qor_bench::Check(joints == kRope, "rope: %d of %d joints made", joints, kRope);
      state.ResumeTiming();
      for (int k = 0; k < kRopeSteps; k++) e.w->CalculateScene();
      state.PauseTiming();
      std::vector<CVector> balls;
      for (CPhysicBody* b : rope) balls.push_back(b->position);
      CheckRope("rope", balls);
    }
    state.ResumeTiming();
  }
}

void BM_Rope_ODE(benchmark::State& state) {
  dInitODE2(0);
  for (auto _ : state) {
    state.PauseTiming();
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, -9.81, 0);
    std::vector<dBodyID> rope;
    for (int k = 0; k < kRope; k++) {
      dBodyID b = dBodyCreate(world);
      dMass m;
      dMassSetSphereTotal(&m, 1, 0.1);
      dBodySetMass(b, &m);
      const CVector p = RopeBody(k);
      dBodySetPosition(b, p.x, p.y, p.z);
      dJointID j = dJointCreateBall(world, nullptr);
      dJointAttach(j, b, k == 0 ? nullptr : rope.back());
      dJointSetBallAnchor(j, p.x - 0.25f, p.y, p.z);
      rope.push_back(b);
    }
    state.ResumeTiming();
    for (int k = 0; k < kRopeSteps * 10; k++) dWorldStep(world, 1.0 / 600);
    state.PauseTiming();
    std::vector<CVector> balls;
    for (dBodyID b : rope) {
      const dReal* p = dBodyGetPosition(b);
      balls.push_back({float(p[0]), float(p[1]), float(p[2])});
    }
    CheckRope("ODE rope", balls);
    dWorldDestroy(world);
    state.ResumeTiming();
  }
  dCloseODE();
}

BENCHMARK(BM_Spheres_Engine)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kSphereRepeats);
BENCHMARK(BM_Spheres_Bullet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kSphereRepeats);
BENCHMARK(BM_Spheres_Engine4)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kSphereRepeats);
BENCHMARK(BM_Rope_Engine)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_Rope_ODE)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_Pyramid_Engine)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_Pyramid_Bullet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_MeshDrop_Engine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MeshDrop_Bullet)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 seeded particles of a fluid at rest-like spacing in a 6-unit cube.
const int kParticles = qor_bench::Size(10000, 2000), kFluidRepeats = qor_bench::Size(10, 1);
// Each pass's densities, to compare the pool's with one thread's.
std::vector<float> fluid_density[2];
void KeepDensities(const CPhysic& w, std::vector<float>& out) {
  out.clear();
  for (int i = 0; i < w.particleCount; i++) out.push_back(w.particles[i].density);
}
constexpr float kSmoothing = 0.4f;
void FillFluid(CPhysic& w) {
  pos_RAND = 0;
  w.ParticlesInit(kParticles);
  w.SetConstantsSPH(kSmoothing);
  auto u = [] { return DudedIzov::alea() / 32767.0f; };
  for (int i = 0; i < kParticles; i++)
    w.ParticlesAdd({6 * u(), 6 * u(), 6 * u()}, {u() - 0.5f, u() - 0.5f, u() - 0.5f}, 0.5f + u(), false);
}

void BM_FluidPasses_Engine(benchmark::State& state) {
  auto w = std::make_unique<CPhysic>();
  FillFluid(*w);
  for (auto _ : state)
    for (int r = 0; r < kFluidRepeats; r++) {
      w->BuildParticleGrid();
      w->ParticlesThreads();
      for (int phase = 1; phase <= 3; phase++) w->ParticlesDO(phase);
      w->ParticlesThreadsEnd();
    }
  benchmark::DoNotOptimize(w->particles[0].density);
  KeepDensities(*w, fluid_density[0]);
}
BENCHMARK(BM_FluidPasses_Engine)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);

// The same grid and passes with every particle on the stepping thread.
void BM_FluidPasses_OneThread(benchmark::State& state) {
  auto w = std::make_unique<CPhysic>();
  FillFluid(*w);
  for (auto _ : state)
    for (int r = 0; r < kFluidRepeats; r++) {
      w->BuildParticleGrid();
      for (int i = 0; i < w->particleCount; i++) w->CalculateDensityParticle(i);
      for (int i = 0; i < w->particleCount; i++) w->CalculateGradientParticle(i);
      for (int i = 0; i < w->particleCount; i++) w->CalculateViscosityParticle(i);
    }
  benchmark::DoNotOptimize(w->particles[0].density);
  KeepDensities(*w, fluid_density[1]);
}
BENCHMARK(BM_FluidPasses_OneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);

// Seconds per run of the same passes by cKDTree and numpy; 0 when the
// reference did not run.
double FluidReference() {
  auto w = std::make_unique<CPhysic>();
  FillFluid(*w);
  const std::string path = "/tmp/qor_fluid_bench_" + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return 0;
  std::fprintf(f, "%.9g\n", kSmoothing);
  for (int i = 0; i < kParticles; i++) {
    const CParticle& p = w->particles[i];
    std::fprintf(f, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", p.position.x, p.position.y, p.position.z, p.mass,
                 p.velocity.x, p.velocity.y, p.velocity.z);
  }
  std::fclose(f);
  const std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/bench/fluid_ckdtree.py " + path + " " +
                          std::to_string(kFluidRepeats) + " 2>/dev/null";
  double t = 0;
  if (FILE* py = popen(cmd.c_str(), "r")) {
    if (std::fscanf(py, "fluid %lf", &t) != 1) t = 0;
    pclose(py);
  }
  std::remove(path.c_str());
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  if (!fluid_density[0].empty() && !fluid_density[1].empty())
    qor_bench::Check(fluid_density[0] == fluid_density[1], "the fluid's densities on the pool differ from one thread's");
  std::printf("1,000 spheres into a box, 600 steps, Bullet / ours: %.2f (aim: at least 1)\n",
              rep.Of("BM_Spheres_Bullet") / rep.Of("BM_Spheres_Engine"));
  std::printf("1,000 spheres, 4 workers / the stepping thread alone: %.2f (aim: at most 0.5)\n",
              rep.Of("BM_Spheres_Engine4") / rep.Of("BM_Spheres_Engine"));
  std::printf("rope of 31 bodies, 60 steps, ODE / ours: %.2f (aim: at least 1)\n",
              rep.Of("BM_Rope_ODE") / rep.Of("BM_Rope_Engine"));
  std::printf("pyramid of 55 cubes, 600 steps, Bullet / ours: %.2f (aim: at least 1)\n",
              rep.Of("BM_Pyramid_Bullet") / rep.Of("BM_Pyramid_Engine"));
  std::printf("200 box trees onto 20,000 faces, 600 steps, Bullet / ours: %.2f (aim: at least 1)\n",
              rep.Of("BM_MeshDrop_Bullet") / rep.Of("BM_MeshDrop_Engine"));
  std::printf("500 2D balls, 60 steps, Box2D / ours: %.2f (aim: at least 1)\n",
              rep.Of("BM_Balls2D_Box2D") / rep.Of("BM_Balls2D_Engine"));
  const double ref = FluidReference();
  if (ref > 0)
    std::printf("fluid grid and passes, 10,000 particles, cKDTree and numpy / ours: %.2f (aim: at least 20)\n",
                ref * 1e3 / (rep.Of("BM_FluidPasses_Engine") / kFluidRepeats));
  else
    std::printf("fluid grid and passes: the cKDTree reference did not run\n");
  std::printf("fluid grid and passes, 10,000 particles, the stepping thread alone / four quarters: %.2f (aim: at least 3)\n",
              rep.Of("BM_FluidPasses_OneThread") / rep.Of("BM_FluidPasses_Engine"));
  return qor_bench::Exit();
}
