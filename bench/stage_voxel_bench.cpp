// The voxel and stage collision rows against their peers: 100,000
// collideVoxel rays on a 256 x 256 height field built by the voxel rows
// (the face boxes rebuilt in each run) against Bullet's height-field shape
// (its world made in each run, rayTest), and 10,000 collideAddedStage
// queries on four stacked 20,000-face slabs against CGAL's AABB tree
// (built in each run) with all_intersections sorted by height. Prints the
// ratios (peer time / ours, above 1 is ahead).
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/time_reporter.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/collision_query.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_globals.h"
#include "tests/scene/builtins/collide_scene.h"
#include "bench/smoke.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Tri = K::Triangle_3;
using TriIter = std::vector<Tri>::const_iterator;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, CGAL::AABB_triangle_primitive<K, TriIter>>>;
using Crossing = Tree::Intersection_and_primitive_id<K::Segment_3>::Type;

// A smoke run: 10,000 rays, 2,000 stage queries.
const int RAYS = qor_bench::Size(100000, 10000);
const int STAGES = qor_bench::Size(10000, 2000);

// The last run's hit counts of each side (-1 until it ran).
int ours_voxel = -1, bullet_voxel = -1, ours_stage = -1, cgal_stage = -1;

float bumps(float x, float z) { return 0.6f * std::sin(0.9f * x) * std::cos(0.7f * z) + 0.15f * std::sin(3 * x + z); }

// Argument records of a row call.
struct Args {
  std::vector<Variable> v = std::vector<Variable>(SCRIPT_MAX_PARAMS);
  int k = 0;
  Args& i(int x) {
    v[k].type = VAR_INT;
    v[k++].value_int = x;
    return *this;
  }
  Args& s(float* data) {
    v[k].type = VAR_STRUCT;
    v[k].data_float = data;
    v[k++].length = 12;
    return *this;
  }
  Args& t(char* text, int cap) {
    v[k].type = VAR_TEXT;
    v[k].text = text;
    v[k++].length = cap;
    return *this;
  }
};

IntCallback row(const char* name) {
  const int r = qor::registry::find_builtin(name);
  return r >= 0 ? Translate[r].fn_int : nullptr;
}

struct Setup {
  std::unique_ptr<QOR> scene;
  std::vector<float> heights;  // Bullet's order: x fastest
  float ymin = 1e9f, ymax = -1e9f;
  std::vector<CVector> rayStart, rayDir, stageStart, stageDir;
  CObject3D* slabs = nullptr;
  Setup() {
    ScriptBuiltinsInstall();
    CollideBuiltinsInstall();
    PhysicsBuiltinsInstall();
    scene = std::make_unique<QOR>();
    ActualScene = scene.get();
    collide::CollisionScriptStart(*scene);
    // The height field through the voxel rows, from a char array.
    auto program = std::make_unique<Program>();
    Fonction* fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    function_in_execution = fn;
    std::vector<char> bytes(256 * 256);
    for (int i = 0; i < 256; i++)
      for (int j = 0; j < 256; j++)
        bytes[(size_t)i * 256 + j] =
            (char)(unsigned char)std::lround(std::fmin(255.0f, std::fmax(0.0f, 128 + 100 * bumps(0.08f * i, 0.11f * j))));
    Variable* var = fn->NextLocal("field");
    var->type = VAR_TEXT;
    var->text = bytes.data();
    var->length = (int32_t)bytes.size();
    var->owned = 0;
    float lo[3] = {0, 0, 0}, hi[3] = {255, 10, 255};
    char name[] = "field";
    Args a;
    a.t(name, sizeof name).i(256).i(256).s(lo).s(hi);
    row("setupVoxelObjectFromCharPtr")(a.v.data());
    var->text = nullptr;
    var->length = -1;
    function_in_execution = nullptr;
    CObject3D* vox = scene->VoxelObject;
    heights.resize(256 * 256);
    for (int i = 0; i < 256; i++)
      for (int j = 0; j < 256; j++) {
        const float y = vox->Vertices[i * 256 + j].Stok.y;
        heights[(size_t)j * 256 + i] = y;
        ymin = std::fmin(ymin, y);
        ymax = std::fmax(ymax, y);
      }
    std::mt19937 rng(1135);
    std::uniform_real_distribution<float> u(-1, 1);
    // collideVoxel answers for faces near its point (within the minimal
    // radius and the face's own): each ray starts 0.3 over the highest of
    // the four field points around it (the engine's y points down), where
    // the row meets the field as Bullet's ray does.
    std::vector<float> at(256 * 256, 0);
    for (int v = 0; v < vox->nVertices; v++) {
      const CVector& q = vox->Vertices[v].Stok;
      const long xi = std::lround(q.x), zi = std::lround(q.z);
      if (xi >= 0 && xi < 256 && zi >= 0 && zi < 256) at[size_t(zi) * 256 + size_t(xi)] = q.y;
    }
    for (int k = 0; k < RAYS; k++) {
      const float x = 127.5f + 110 * u(rng), z = 127.5f + 110 * u(rng);
      const size_t xi = size_t(x), zi = size_t(z);
      const float top = std::fmin(std::fmin(at[zi * 256 + xi], at[zi * 256 + xi + 1]),
                                  std::fmin(at[(zi + 1) * 256 + xi], at[(zi + 1) * 256 + xi + 1]));
      rayStart.push_back({x, top - 0.3f + 0.1f * u(rng), z});
      CVector d{0.6f * u(rng), 1, 0.6f * u(rng)};
      d.Normalise();
      rayDir.push_back(d);
    }
    // Four stacked bumpy slabs of 5,000 faces each.
    const int n = 50;
    const float cell = 0.4f, h = 0.5f * n * cell;
    std::vector<CVector> p;
    std::vector<int> idx;
    const float base[4] = {0.0f, 0.6f, 2.0f, 2.6f};
    for (int layer = 0; layer < 4; layer++) {
      const int b0 = (int)p.size();
      for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
          const float x = i * cell - h, z = j * cell - h;
          p.push_back({x, base[layer] + 0.2f * bumps(x, z), z});
        }
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
          const int a0 = b0 + i * (n + 1) + j, b = a0 + n + 1;
          if (layer % 2) idx.insert(idx.end(), {a0, a0 + 1, b + 1, a0, b + 1, b});
          else idx.insert(idx.end(), {a0, b + 1, a0 + 1, a0, b, b + 1});
        }
    }
    slabs = collide_test::Prepared(fx::Make(p, idx));
    slabs->Radius = slabs->CalculateRadius();  // as a scene load leaves it
    scene->AddedObjects[0] = slabs;
    scene->nbAddedObjects = 1;
    for (int k = 0; k < STAGES; k++) {
      stageStart.push_back({u(rng) * 9.5f, 1.3f + 2.5f * u(rng), u(rng) * 9.5f});
      stageDir.push_back({0, -1, 0});
    }
  }
};

Setup& S() {
  static Setup s;
  return s;
}

void BM_OursVoxel(benchmark::State& state) {
  Setup& s = S();
  IntCallback collide = row("collideVoxel");
  int hits = 0;
  for (auto _ : state) {
    s.scene->VoxelObject->Modified.Touch();  // the face boxes are built again
    hits = 0;
    for (int k = 0; k < RAYS; k++) {
      Args a;
      a.s(&s.rayStart[(size_t)k].x).s(&s.rayDir[(size_t)k].x);
      hits += collide(a.v.data());
    }
  }
  ours_voxel = hits;
  state.counters["hits"] = hits;
}

void BM_BulletVoxel(benchmark::State& state) {
  Setup& s = S();
  int hits = 0;
  for (auto _ : state) {
    btHeightfieldTerrainShape shape(256, 256, s.heights.data(), s.ymin, s.ymax, 1, true);
    btCollisionObject obj;
    obj.setCollisionShape(&shape);
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(127.5f, 0.5f * (s.ymin + s.ymax), 127.5f));
    obj.setWorldTransform(t);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    world.addCollisionObject(&obj);
    hits = 0;
    for (int k = 0; k < RAYS; k++) {
      const CVector A = s.rayStart[(size_t)k] - s.rayDir[(size_t)k] * INTERSECT_UP;
      const CVector B = s.rayStart[(size_t)k] + s.rayDir[(size_t)k] * INTERSECT_DOWN;
      btCollisionWorld::ClosestRayResultCallback cb({A.x, A.y, A.z}, {B.x, B.y, B.z});
      world.rayTest({A.x, A.y, A.z}, {B.x, B.y, B.z}, cb);
      hits += cb.hasHit() ? 1 : 0;
    }
    world.removeCollisionObject(&obj);
  }
  bullet_voxel = hits;
  state.counters["hits"] = hits;
}

void BM_OursStage(benchmark::State& state) {
  Setup& s = S();
  IntCallback stage = row("collideAddedStage");
  float zero[3] = {0, 0, 0};
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int k = 0; k < STAGES; k++) {
      Args a;
      a.i(0).s(&s.stageStart[(size_t)k].x).s(&s.stageDir[(size_t)k].x).s(zero).s(zero);
      hits += stage(a.v.data());
    }
  }
  ours_stage = hits;
  state.counters["hits"] = hits;
}

void BM_CgalStage(benchmark::State& state) {
  Setup& s = S();
  int hits = 0;
  for (auto _ : state) {
    std::vector<Tri> tris;
    tris.reserve((size_t)s.slabs->nFaces);
    for (int i = 0; i < s.slabs->nFaces; i++) {
      const CFace& f = s.slabs->Faces[i];
      auto P = [](const CVector& v) { return K::Point_3(v.x, v.y, v.z); };
      tris.emplace_back(P(f.v0->Stok), P(f.v1->Stok), P(f.v2->Stok));
    }
    Tree tree(tris.begin(), tris.end());
    tree.build();
    hits = 0;
    std::vector<Crossing> xs;
    std::vector<double> ys;
    for (int k = 0; k < STAGES; k++) {
      const CVector& O = s.stageStart[(size_t)k];
      const K::Segment_3 seg(K::Point_3(O.x, O.y + INTERSECT_UP, O.z), K::Point_3(O.x, O.y - INTERSECT_DOWN, O.z));
      xs.clear();
      ys.clear();
      tree.all_intersections(seg, std::back_inserter(xs));
      for (const Crossing& x : xs)
        if (const K::Point_3* q = boost::get<K::Point_3>(&x.first)) ys.push_back(q->y());
      std::stable_sort(ys.begin(), ys.end());
      hits += ys.empty() ? 0 : 1;
    }
  }
  cgal_stage = hits;
  state.counters["hits"] = hits;
}

BENCHMARK(BM_OursVoxel)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_BulletVoxel)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_OursStage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_CgalStage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  // The rays that hit the height field as many as Bullet's (within one in
  // 1,000: a ray grazing a cell's edge), the stage queries that meet a
  // slab as many as CGAL's segments.
  if (ours_voxel >= 0 && bullet_voxel >= 0)
    qor_bench::Check(std::abs(ours_voxel - bullet_voxel) * 1000 <= RAYS && ours_voxel > 0,
                     "voxel rays: %d of %d hit, Bullet's %d", ours_voxel, RAYS, bullet_voxel);
  if (ours_stage >= 0 && cgal_stage >= 0)
    qor_bench::Check(ours_stage == cgal_stage && ours_stage > 0, "stage queries: %d of %d hit, CGAL's %d", ours_stage,
                     STAGES, cgal_stage);
  std::printf("\nPeer time / ours (above 1 is ahead), builds included, best of the repetitions:\n");
  rep.PrintRatio("voxel rays against Bullet", "BM_OursVoxel", "BM_BulletVoxel");
  rep.PrintRatio("stage queries against CGAL", "BM_OursStage", "BM_CgalStage");
  return qor_bench::Exit();
}
