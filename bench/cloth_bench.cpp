// One call of the cloth step (four sub-steps, four relaxation passes) on a
// 100 x 100 cloth (10,000 vertices, about 30,000 edges) worn by a
// 20,000-face skinned body, against Bullet's soft body with the same nodes
// and links, four position iterations and four steps on one thread. Also
// the time of a frame of the rotation gizmo's three arcs. The engine's
// side draws on Mesa through EGL (run under tools/xvfb.sh).
#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "bench/in_turns.h"
#include "bench/time_reporter.h"
#include "editor/cloth.h"
#include "editor/gizmos.h"
#include "mesh/edgelist.h"
#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"

namespace {

constexpr int kSide = 100;

// The step draws its attachment cross and the cloth: the render API needs
// a surface (EGL on Mesa).
bool ready() {
  static bool ok = [] {
    GLContext* c = gl_create_egl_context(256, 256, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(256, 256, 0);
    Render.InitViewport();
    return true;
  }();
  return ok;
}

// A kSide x kSide sheet at z = -0.3 made a cloth, its top rows pinned.
void MakeCloth(CObject3D& cloth) {
  cloth.Init(kSide * kSide, 2 * (kSide - 1) * (kSide - 1));
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++)
      cloth.Vertices[y * kSide + x].Stok = {-1.2f + 2.4f * float(x) / (kSide - 1), -1.2f + 2.4f * float(y) / (kSide - 1), -0.3f};
  int f = 0;
  for (int y = 0; y + 1 < kSide; y++)
    for (int x = 0; x + 1 < kSide; x++) {
      const int a = y * kSide + x;
      cloth.Faces[f++].Init(a, a + 1, a + kSide);
      cloth.Faces[f++].Init(a + 1, a + kSide + 1, a + kSide);
    }
  cloth.SetFaces();
  Scene.MakeObjectDoingLikeClothe(&cloth);
  cloth.Attribut4 = 0;
}

struct ClothBenchScene {
  CObject3D body, cloth;
  CTree tree;
  ClothBenchScene() {
    body.Sphere(1.0f, 100);  // 19,800 faces
    for (int i = 0; i < body.nVertices; i++) {
      const uint16_t bones[4] = {0, 0, 0, 0};
      PackBones(body.Vertices[i].Map2, bones);
      body.Vertices[i].Diffuse = {1, 0, 0, 0};
    }
    tree.root = new CNode(nullptr, 0);
    tree.AllocMatrices(1);
    tree.active = 1;
    MakeCloth(cloth);
    Scene.WorldObjects[0] = &body;
    Scene.WorldTrees[0] = &tree;
    Scene.nbWorldObjects = 1;
  }
  ~ClothBenchScene() {
    Scene.WorldObjects[0] = nullptr;
    Scene.WorldTrees[0] = nullptr;
    Scene.nbWorldObjects = 0;
    ForgetClothMarks(&cloth);
    cloth.Free();
    body.Free();
  }
};

ClothBenchScene& bench_scene() {
  static ClothBenchScene s;
  return s;
}

void BM_Cloth_Engine(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no GL context");
    return;
  }
  ClothBenchScene& s = bench_scene();
  for (auto _ : state) {
    Render.BEGIN();
    do_clothing(Scene, &s.cloth);
    Render.END();
  }
  state.counters["edges"] = s.cloth.Edges ? s.cloth.Edges->nItems : 0;
}

// Bullet's soft body of the cloth's nodes (the pinned ones without mass)
// and edges, four position iterations, no collisions, the cloth's gravity.
struct BulletCloth {
  btSoftBodyRigidBodyCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btSoftBody* body = nullptr;
  explicit BulletCloth(const CObject3D& cloth) {
    world.setGravity(btVector3(0, 0.1962f, 0));
    btSoftBodyWorldInfo& info = world.getWorldInfo();
    info.m_gravity = btVector3(0, 0.1962f, 0);
    info.m_sparsesdf.Initialize();
    std::vector<btVector3> nodes;
    std::vector<btScalar> masses;
    for (int i = 0; i < cloth.nVertices; i++) {
      const CVector& p = cloth.Vertices[i].Stok;
      nodes.emplace_back(p.x, p.y, p.z);
      masses.push_back(cloth.Vertices[i].Fixed ? 0 : 1);
    }
    body = new btSoftBody(&info, int(nodes.size()), nodes.data(), masses.data());
    for (int e = 0; e < cloth.Edges->nItems; e++) body->appendLink(cloth.Edges->Items[e].a, cloth.Edges->Items[e].b);
    body->m_cfg.piterations = 4;
    body->m_cfg.collisions = 0;
    world.addSoftBody(body);
  }
  ~BulletCloth() {
    world.removeSoftBody(body);
    delete body;
  }
  // The four steps of 0.1 s that match one call of the cloth step.
  void Step() {
    for (int k = 0; k < 4; k++) world.stepSimulation(0.1f, 0);
  }
};

void BM_Cloth_Bullet(benchmark::State& state) {
  BulletCloth peer(bench_scene().cloth);
  for (auto _ : state) peer.Step();
}

// A fresh cloth with no wearer (no body to meet) after a few calls of the
// cloth step against Bullet's after the same time: the free nodes fall
// alike under gravity while the links hold them to the pinned row, so the
// two agree node for node up to the solvers' different relaxations.
void CheckClothAgainstBullet() {
  if (!ready()) return;
  CObject3D cloth;
  MakeCloth(cloth);
  cloth.Attribut4 = -1;
  BulletCloth peer(cloth);
  for (int call = 0; call < 3; call++) {
    Render.BEGIN();
    do_clothing(Scene, &cloth);
    Render.END();
    peer.Step();
  }
  double apart = 0, ours_fall = 0, peer_fall = 0;
  int free_nodes = 0;
  for (int i = 0; i < cloth.nVertices; i++) {
    if (cloth.Vertices[i].Fixed) continue;
    const CVector& p = cloth.Vertices[i].Stok;
    const btVector3& q = peer.body->m_nodes[i].m_x;
    apart += std::sqrt(double(p.x - q.x()) * (p.x - q.x()) + double(p.y - q.y()) * (p.y - q.y()) +
                       double(p.z - q.z()) * (p.z - q.z()));
    ours_fall += double(p.y) - cloth.Vertices[i].Calc2.y;
    peer_fall += double(q.y()) - cloth.Vertices[i].Calc2.y;
    free_nodes++;
  }
  const double n = std::max(free_nodes, 1);
  apart /= n, ours_fall /= n, peer_fall /= n;
  // Measured: ours falls 0.146, Bullet's 0.133 (free fall gives 0.153: the
  // relaxations hold the rows near the pins differently), the nodes 0.014
  // apart on average. A step that lost gravity, the links or a sub-step
  // falls far outside a fifth either way.
  qor_bench::Check(peer_fall > 0.1 && std::fabs(ours_fall - peer_fall) <= 0.2 * peer_fall && apart <= 0.2 * peer_fall,
                   "cloth after 12 steps: free nodes fell %.4f (Bullet's %.4f), %.4f apart on average", ours_fall,
                   peer_fall, apart);
  ForgetClothMarks(&cloth);
  cloth.Free();
}

void BM_DrawRotation(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no GL context");
    return;
  }
  CObject3D o;
  CObject3D* kept = Scene.WorldObjects[1];
  Scene.WorldObjects[1] = &o;
  Scene.nbWorldObjects = 2;
  Scene.SelectedObject = 1;
  TOGGLE_ADDED = 0;
  Scene.OrbitDistance = 10;
  for (auto _ : state) {
    Render.BEGIN();
    DrawRotation(Scene);
    Render.END();
  }
  Scene.WorldObjects[1] = kept;
  Scene.nbWorldObjects = 1;
}

// The figure of the aims table: a call of our step and Bullet's four steps
// in turns on the worn cloth.
qor_bench::Turns ClothInTurns() {
  if (!ready()) return {};
  ClothBenchScene& s = bench_scene();
  BulletCloth peer(s.cloth);
  return qor_bench::InTurns(
      9,
      [&] {
        return qor_bench::SecondsPerCall(2, [&] {
          Render.BEGIN();
          do_clothing(Scene, &s.cloth);
          Render.END();
        });
      },
      [&] { return qor_bench::SecondsPerCall(2, [&] { peer.Step(); }); });
}

}  // namespace

BENCHMARK(BM_Cloth_Engine)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1))->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_Cloth_Bullet)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1))->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_DrawRotation)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckClothAgainstBullet();
  const qor_bench::Turns t = ClothInTurns();
  qor_bench::PrintTurns("cloth step", "Bullet's four steps", t);
  if (t.ratio > 0) std::printf("cloth step, 10,000 vertices, ours / Bullet's four steps: %.2f (aim: at most 1)\n", t.ratio);
  std::printf("a frame of DrawRotation: %.1f us\n", rep.Of("BM_DrawRotation"));
  return qor_bench::Exit();
}
