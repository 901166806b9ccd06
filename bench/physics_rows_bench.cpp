// A scene of 1,000 box props (unit cubes of shape code 0, a lattice of ten
// layers) made by addProp over a world-object floor (timed apart) and
// stepped 600 frames of 1/60 s by calculateEnvPhysic, the rows called through the registry as
// a compiled script calls them; against the same world stepped by bare
// CalculateScene calls (what the rows add: the mesh preparation and the
// matrices handed back), and against Bullet with the same boxes on a
// triangle-mesh floor and the same step (three solver sub-steps). Prints
// the ratios.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

namespace {

// A smoke run: a tenth of the props for a tenth of the frames.
const int kProps = qor_bench::Size(1000, 100), kSteps = qor_bench::Size(600, 60);
const int kRepeats = qor_bench::Size(2, 1);
// A frame of calculateEnvPhysic is 0.035 s of the world's time.
constexpr float kFrames = 1.0f / 60.0f / 0.035f;

CVector Start(int k) { return {(float)(k % 10) * 1.5f - 6.75f, -(1.0f + (float)(k / 100) * 1.5f), (float)((k / 10) % 10) * 1.5f - 6.75f}; }

// The props' places after the rows' steps and after the bare steps, with
// y up: the rows step the same world by the same time, so the two agree.
std::vector<CVector> after_rows, after_steps;
std::vector<CVector> Places(const CPhysic& w) {
  std::vector<CVector> at;
  for (int i = 0; i < w.bodyCount; i++) at.push_back({w.bodies[i]->position.x, -w.bodies[i]->position.y, w.bodies[i]->position.z});
  return at;
}

// Every prop ended on or above the floor's top (y = 0) at a finite place.
void CheckOnFloor(const char* who, const std::vector<CVector>& at) {
  int bad = 0;
  for (const CVector& p : at) bad += !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.y >= 0.25f);
  qor_bench::Check(int(at.size()) == kProps && bad == 0, "%s: %d of %zu props through the floor or not finite", who,
                   bad, at.size());
}

int Row(const char* name) { return qor::registry::find_builtin(name); }

struct Call {
  std::vector<Variable> v = std::vector<Variable>(SCRIPT_MAX_PARAMS);
  int k = 0;
  Call& i(int x) {
    v[k].type = VAR_INT;
    v[k++].value_int = x;
    return *this;
  }
  Call& f(float x) {
    v[k].type = VAR_FLOAT;
    v[k++].value_float = x;
    return *this;
  }
  int operator()(int row) { return Translate[row].fn_int(v.data()); }
};

// The scene: a floor world object (top face y = 0, the engine's y down) and
// the cubes as added objects, made props of environment 0.
struct PropScene {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  QOR* saved = ActualScene;
  PropScene() {
    ResetPhysicTunables();
    ActualScene = scene.get();
    auto* floor = new CObject3D();
    floor->Cube2(40, 1, 40);
    floor->Coo = {0, 0.5f, 0};
    scene->WorldObjects[0] = floor;
    scene->nbWorldObjects = 1;
    for (int k = 0; k < kProps; k++) {
      auto* o = new CObject3D();
      o->Cube2(1, 1, 1);
      o->Coo = Start(k);
      scene->AddedObjects[k] = o;
    }
    scene->nbAddedObjects = kProps;
    Call().f(0.3f).f(0.3f)(Row("setObjParams"));
    Call().i(2)(Row("setIterations"));
    Call().i(0).i(0).f(0.3f).f(0.3f)(Row("createEnvPhysicWOParams"));
  }
  void MakeProps() {
    const int addProp = Row("addProp");
    for (int k = 0; k < kProps; k++) Call().i(0).i(k)(addProp);
  }
  ~PropScene() {
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (CObject3D*& o : scene->AddedObjects) {
      if (o) o->Free();
      delete o;
      o = nullptr;
    }
    scene->WorldObjects[0]->Free();
    delete scene->WorldObjects[0];
    scene->WorldObjects[0] = nullptr;
  }
};

void BM_Rows(benchmark::State& state) {
  const int step = Row("calculateEnvPhysic");
  for (auto _ : state) {
    state.PauseTiming();
    {
      PropScene s;
      s.MakeProps();
      state.ResumeTiming();
      for (int k = 0; k < kSteps; k++) Call().i(0).f(kFrames)(step);
      state.PauseTiming();
      int resting = 0;
      CPhysic* w = s.scene->PhysicEnvironments[0];
      for (int i = 0; i < w->bodyCount; i++) resting += w->bodies[i]->resting;
      state.counters["resting"] = resting;
      after_rows = Places(*w);
    }
    state.ResumeTiming();
  }
}

void BM_MakeProps(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      PropScene s;
      state.ResumeTiming();
      s.MakeProps();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

void BM_BareSteps(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      PropScene s;
      s.MakeProps();
      CPhysic* w = s.scene->PhysicEnvironments[0];
      w->fixAfterStep = 1;
      state.ResumeTiming();
      for (int k = 0; k < kSteps; k++) {
        w->SetTimeInterval(1.0f / 60.0f);
        w->CalculateScene();
      }
      state.PauseTiming();
      after_steps = Places(*w);
    }
    state.ResumeTiming();
  }
}

void BM_Bullet(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      btDefaultCollisionConfiguration config;
      btCollisionDispatcher dispatcher{&config};
      btDbvtBroadphase broadphase;
      btSequentialImpulseConstraintSolver solver;
      btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
      world.setGravity({0, -9.81f, 0});
      btTriangleMesh mesh;
      mesh.addTriangle({-20, 0, -20}, {20, 0, -20}, {20, 0, 20});
      mesh.addTriangle({-20, 0, -20}, {20, 0, 20}, {-20, 0, 20});
      btBvhTriangleMeshShape floor(&mesh, true);
      btBoxShape cube({0.5f, 0.5f, 0.5f});
      std::vector<std::unique_ptr<btDefaultMotionState>> motion;
      std::vector<std::unique_ptr<btRigidBody>> bodies;
      auto add = [&](btCollisionShape* shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        motion.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        btRigidBody::btRigidBodyConstructionInfo info(mass, motion.back().get(), shape, inertia);
        info.m_restitution = 0.3f;
        info.m_friction = 0.3f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
      };
      add(&floor, 0, {0, 0, 0});
      state.ResumeTiming();
      for (int k = 0; k < kProps; k++) {
        const CVector p = Start(k);
        add(&cube, 10, {p.x, -p.y, p.z});
      }
      for (int k = 0; k < kSteps; k++) world.stepSimulation(1.0f / 60, 3, 1.0f / 180);
      state.PauseTiming();
      std::vector<CVector> at;
      for (size_t i = 1; i < bodies.size(); i++) {
        const btVector3& p = bodies[i]->getCenterOfMassPosition();
        at.push_back({p.x(), p.y(), p.z()});
      }
      CheckOnFloor("Bullet", at);
      for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Rows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_MakeProps)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_BareSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_Bullet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);

}  // namespace

int main(int argc, char** argv) {
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  if (!after_rows.empty()) CheckOnFloor("calculateEnvPhysic", after_rows);
  if (!after_rows.empty() && !after_steps.empty()) {
    float apart = after_rows.size() == after_steps.size() ? 0 : INFINITY;
    for (size_t i = 0; i < after_rows.size() && i < after_steps.size(); i++) {
      const CVector d = after_rows[i] - after_steps[i];
      apart = std::max({apart, std::abs(d.x), std::abs(d.y), std::abs(d.z)});
    }
    qor_bench::Check(apart <= 1e-3f, "the rows' steps and the bare steps leave the props %g apart", apart);
  }
  // A digest of the props' final places, so two builds can be compared for
  // bit-identical results.
  uint64_t digest = 1469598103934665603ull;
  for (const CVector& p : after_rows)
    for (float x : {p.x, p.y, p.z}) {
      uint32_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      digest = (digest ^ bits) * 1099511628211ull;
    }
  std::printf("props' places after the rows' steps: digest %016llx\n", (unsigned long long)digest);
  std::printf("1,000 props, 600 frames: bare CalculateScene steps / calculateEnvPhysic: %.3f (aim: at least 0.95)\n",
              rep.Of("BM_BareSteps") / rep.Of("BM_Rows"));
  std::printf("1,000 props made by addProp and 600 frames stepped: Bullet (made and stepped) / the rows: %.2f (aim: at least 1)\n",
              rep.Of("BM_Bullet") / (rep.Of("BM_MakeProps") + rep.Of("BM_Rows")));
  return qor_bench::Exit();
}
