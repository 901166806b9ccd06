// The bone-tree step (calcPhysicFullBonesTree's worker) on a 64-node and a
// 200-node tree against numpy's (LAPACK) dense solve of the same system
// (bench/bones_physics_numpy.py); and a 17-bone deformable stepped 600
// frames against ODE's chain of 17 balls and ball joints over the same
// floor. Prints numpy's time over ours (aim >= 10) and ODE's over ours
// (aim >= 1).
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "animation/tree.h"
#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "scene/bone_tree_physics.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

namespace {

// A tree of n nodes, node i under a random earlier node of fewer than
// three children (node 0: one), random pivots and state slots 1.
std::unique_ptr<CTree> Tree(int n) {
  std::mt19937 rng(n);
  std::uniform_real_distribution<float> u(-1, 1);
  auto t = std::make_unique<CTree>();
  std::vector<CNode*> nodes;
  for (int i = 0; i < n; i++) {
    CNode* parent = nullptr;
    while (i && !parent) {
      CNode* p = nodes[rng() % i];
      if (p->nbChildren < (p->id == 0 ? 1 : 3)) parent = p;
    }
    CNode* node = new CNode(parent, i);
    node->parent = parent;
    if (parent) parent->Add(node);
    node->SetPivot(u(rng), u(rng), u(rng));
    CQuaternion q;
    q.Init(u(rng), u(rng), u(rng), u(rng));
    q.Normalise();
    node->keyQuaternion[1] = q;
    node->keyEuler[1].Init(u(rng), u(rng), u(rng));
    node->keyScale[0].Init(1, 1, 1);
    nodes.push_back(node);
  }
  t->root = nodes[0];
  t->AllocMatrices(n);
  return t;
}

BoneTreeStepArgs StepArgs() {
  BoneTreeStepArgs a;
  a.key = 0;
  a.vit = 1;
  a.move = {0.1f, 0, 0};
  a.dt = 0.1f;
  a.base = 1;
  return a;
}

void BM_TreeStep(benchmark::State& state) {
  auto t = Tree(static_cast<int>(state.range(0)));
  const BoneTreeStepArgs a = StepArgs();
  for (auto _ : state) benchmark::DoNotOptimize(StepBoneTree(*t, a, 1, true));
}
BENCHMARK(BM_TreeStep)->Arg(64)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));

// numpy's dense solve of the system of the same tree; its solution is
// compared with the tree-block solve's.
double NumpySeconds(int n) {
  auto t = Tree(n);
  std::vector<double> A, b;
  int N = 0;
  if (!BoneTreeDenseSystem(*t, StepArgs(), A, b, &N)) return -1;
  const std::string path = "/tmp/bench_bones_physics_" + std::to_string(n) + ".txt";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return -1;
  int nnz = 0;
  for (double v : A) nnz += v != 0;
  std::fprintf(f, "%d %d\n", N, nnz);
  for (int r = 0; r < N; r++)
    for (int c = 0; c < N; c++) {
      const double v = A[static_cast<size_t>(r) * N + c];
      if (v != 0) std::fprintf(f, "%d %d %.17g\n", r, c, v);
    }
  for (double v : b) std::fprintf(f, "%.17g ", v);
  std::fprintf(f, "\n");
  std::fclose(f);
  const std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/bench/bones_physics_numpy.py " + path + " 2>/dev/null";
  FILE* py = popen(cmd.c_str(), "r");
  double s = -1;
  if (py) {
    if (std::fscanf(py, "%lf", &s) != 1) s = -1;
    std::vector<double> theirs(static_cast<size_t>(N));
    bool read = s > 0;
    for (double& v : theirs) read = read && std::fscanf(py, "%lf", &v) == 1;
    pclose(py);
    std::vector<double> ours;
    auto fresh = Tree(n);
    const bool solved = SolveBoneTree(*fresh, StepArgs(), ours) && ours.size() == theirs.size();
    double worst = 0, scale = 0;
    for (size_t i = 0; solved && read && i < ours.size(); i++) {
      worst = std::max(worst, std::abs(ours[i] - theirs[i]));
      scale = std::max(scale, std::abs(theirs[i]));
    }
    if (read)
      qor_bench::Check(solved && worst <= 1e-6 * (1 + scale),
                       "bone-tree step, %d nodes: solved %d, largest difference %.3g from numpy's solution (scale %.3g)",
                       n, int(solved), worst, scale);
  }
  std::remove(path.c_str());
  return s;
}

// ---- the 17-bone drop ----

// The resting heights above the floor of the last drop, ours and ODE's
// (NaN until one ran).
double our_rest = NAN, ode_rest = NAN;

// Where the bones lie after the drop: every body finite, none through the
// floor (its top at y = 0, the engine's y pointing down); their mean
// height is compared with ODE's chain's.
void CheckDrop(const QOR& scene, int first) {
  int bones = 0, wrong = 0;
  double sum = 0;
  for (int i = first; i < scene.nbAddedObjects; i++) {
    const auto* body = static_cast<const CPhysicBody*>(scene.AddedObjects[i]->Physic.Extra);
    if (!body) continue;
    const CVector c = body->position;
    bones++;
    sum -= c.y;
    wrong += !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || c.y > 0.05f;
  }
  our_rest = sum / std::max(bones, 1);
  qor_bench::Check(bones == 17 && wrong == 0, "17-bone drop: %d bodies, %d not finite or through the floor", bones,
                   wrong);
}

void BM_Deformable600(benchmark::State& state) {
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
  const int row_env = qor::registry::find_builtin("createEnvPhysicWOParams");
  const int row_conv = qor::registry::find_builtin("setWOtoDeformable");
  const int row_step = qor::registry::find_builtin("calculateEnvPhysic");
  const int row_prop = qor::registry::find_builtin("setDeformablesProp");
  const int row_iter = qor::registry::find_builtin("setIterations");
  std::vector<Variable> v(SCRIPT_MAX_PARAMS);
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<QOR>();
    QOR* saved = ActualScene;
    ActualScene = scene.get();
    CObject3D* floor = new CObject3D();
    floor->Cube2(80, 1, 80);
    floor->Coo = {0, 0.5f, 0};
    CObject3D* body = new CObject3D();
    body->Cube2(1, 1, 1);
    body->Coo = {0, -8, 0};
    scene->WorldObjects[0] = floor;
    scene->WorldObjects[1] = body;
    scene->nbWorldObjects = 2;
    CTree* t = new CTree();
    CNode* prev = nullptr;
    for (int i = 0; i < 17; i++) {
      CNode* n = new CNode(prev, i);
      n->parent = prev;
      if (prev) prev->Add(n);
      else t->root = n;
      n->SetPivot(1.0f * i, 0, 0);
      prev = n;
    }
    t->AllocMatrices(17);
    scene->WorldTrees[1] = t;
    v[0].value_int = 2;
    Translate[row_iter].fn_int(v.data());
    v[0].value_int = 0, v[1].value_int = 0, v[2].value_float = 0.3f, v[3].value_float = 0.5f;
    Translate[row_env].fn_int(v.data());
    v[0].value_int = 4;
    Translate[row_prop].fn_int(v.data());
    v[0].value_int = 0, v[1].value_int = 1;
    Translate[row_conv].fn_int(v.data());
    const int first = scene->nbAddedObjects - 17;
    state.ResumeTiming();
    for (int f = 0; f < 600; f++) {
      v[0].value_int = 0;
      v[1].value_float = 1.0f / 60.0f / 0.035f;
      Translate[row_step].fn_int(v.data());
    }
    state.PauseTiming();
    CheckDrop(*scene, first);
    FreePhysicEnvironments(*scene);
    for (int i = 0; i < scene->nbAddedObjects; i++) {
      scene->AddedObjects[i]->Free();
      delete scene->AddedObjects[i];
    }
    for (int i = 0; i < 2; i++) {
      scene->WorldObjects[i]->Free();
      delete scene->WorldObjects[i];
    }
    delete t;
    scene->WorldTrees[1] = nullptr;
    scene->nbAddedObjects = scene->nbWorldObjects = 0;
    ActualScene = saved;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Deformable600)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));

struct OdeScene {
  dWorldID world;
  dJointGroupID contacts;
};

void Touch(void* data, dGeomID a, dGeomID b) {
  OdeScene& s = *static_cast<OdeScene*>(data);
  dContact c[4];
  const int n = dCollide(a, b, 4, &c[0].geom, sizeof(dContact));
  for (int i = 0; i < n; i++) {
    c[i].surface.mode = dContactApprox1;
    c[i].surface.mu = 0.9;
    dJointAttach(dJointCreateContact(s.world, s.contacts, &c[i]), dGeomGetBody(a), dGeomGetBody(b));
  }
}

void BM_OdeChain600(benchmark::State& state) {
  dInitODE2(0);
  for (auto _ : state) {
    state.PauseTiming();
    OdeScene s{dWorldCreate(), dJointGroupCreate(0)};
    dWorldSetGravity(s.world, 0, -9.81, 0);
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    dCreatePlane(space, 0, 1, 0, 0);
    std::vector<dBodyID> balls;
    for (int i = 0; i < 17; i++) {
      dBodyID b = dBodyCreate(s.world);
      dMass m;
      dMassSetSphereTotal(&m, 1, 0.35);
      dBodySetMass(b, &m);
      dBodySetPosition(b, i, 8, 0);
      dGeomSetBody(dCreateSphere(space, 0.35), b);
      balls.push_back(b);
    }
    for (int i = 0; i + 1 < 17; i++) {
      dJointID j = dJointCreateBall(s.world, nullptr);
      dJointAttach(j, balls[i], balls[i + 1]);
      dJointSetBallAnchor(j, i + 0.3, 8, 0);
    }
    state.ResumeTiming();
    for (int f = 0; f < 600; f++)
      for (int k = 0; k < 10; k++) {
        dSpaceCollide(space, &s, Touch);
        dWorldStep(s.world, 1.0 / 600);
        dJointGroupEmpty(s.contacts);
      }
    state.PauseTiming();
    double sum = 0;
    for (dBodyID b : balls) sum += dBodyGetPosition(b)[1];
    ode_rest = sum / double(balls.size());
    dJointGroupDestroy(s.contacts);
    dSpaceDestroy(space);
    dWorldDestroy(s.world);
    state.ResumeTiming();
  }
  dCloseODE();
}
BENCHMARK(BM_OdeChain600)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  // A smoke run compares the 64-node solve alone with numpy's.
  for (int n : {64, 200}) {
    if (qor_bench::Smoke() && n != 64) continue;
    // The best repetition of this size.
    const std::string prefix = "BM_TreeStep/" + std::to_string(n) + "/";
    double best = 1e9;
    for (const auto& [name, s] : rep.run_seconds)
      if (name.rfind(prefix, 0) == 0) best = std::min(best, s);
    const double np = NumpySeconds(n);
    if (np > 0 && best < 1e9)
      std::printf("bone-tree step, %d nodes: numpy dense solve / ours = %.2f (aim >= 10)\n", n, np / best);
    else
      std::printf("bone-tree step, %d nodes: %.3f ms (numpy not available)\n", n, best * 1e3);
  }
  // After 10 s both rows lie at rest on their floors, their centres a
  // ball's radius (0.35) above it.
  if (!std::isnan(our_rest) && !std::isnan(ode_rest))
    qor_bench::Check(std::abs(our_rest - ode_rest) < 0.05,
                     "17-bone drop at rest: mean height %.4f above the floor, ODE's chain %.4f", our_rest, ode_rest);
  const double d = rep.Of("BM_Deformable600"), o = rep.Of("BM_OdeChain600");
  if (d > 0 && o > 0) std::printf("17-bone deformable, 600 frames: ODE / ours = %.2f (aim >= 1)\n", o / d);
  return qor_bench::Exit();
}
