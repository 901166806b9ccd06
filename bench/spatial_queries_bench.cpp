// The spatial queries through their registry rows against their peers
// (bench/spatial_queries_numpy.py, data of the same sizes and spread):
// getCloserVertex over 1,000,000 vertices against scipy's cKDTree.query
// (batched, its build timed apart), and intersectionWO over a terrain of
// 199,712 faces through the face tree against a brute-force numpy pass,
// with the tree's build timed apart. Prints the ratios per query (peer time
// over ours, above 1 is ahead); the aims are 1x for the closest vertex and
// 50x for the rays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/face_bvh.h"
#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

namespace {

// A smoke run: 20,000 points, 2,000 queries and rays, 60 x 60 quads.
const int kPoints = qor_bench::Size(1000000, 20000);
const int kQueries = qor_bench::Size(100000, 2000);
const int kGrid = qor_bench::Size(316, 60);  // 316 x 316 quads: 199,712 faces
const int kRays = qor_bench::Size(100000, 2000);
// The queries and rays checked against a brute-force answer.
constexpr int kChecked = 200;

float TerrainHeight(float x, float z) { return std::sin(x * 0.05f) * std::cos(z * 0.07f) * 4; }

struct World {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  std::vector<float> queries, starts, dirs;
  World() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> cube(-100, 100), across(0, (float)kGrid);
    // World object 0: the point cloud.
    auto* cloud = new CObject3D();
    cloud->Init(kPoints, 0);
    for (int i = 0; i < kPoints; i++) cloud->Vertices[i].Stok = {cube(rng), cube(rng), cube(rng)};
    for (int i = 0; i < kQueries * 3; i++) queries.push_back(cube(rng));
    // World object 1: the terrain, calculated where it stands.
    auto* land = new CObject3D();
    land->Init((kGrid + 1) * (kGrid + 1), 2 * kGrid * kGrid);
    for (int i = 0; i <= kGrid; i++)
      for (int j = 0; j <= kGrid; j++)
        land->Vertices[i * (kGrid + 1) + j].Stok = {(float)i, TerrainHeight(float(i), float(j)), (float)j};
    int f = 0;
    for (int i = 0; i < kGrid; i++)
      for (int j = 0; j < kGrid; j++) {
        const int a = i * (kGrid + 1) + j, b = a + kGrid + 1;
        land->Faces[f++].Init(a, b, b + 1);
        land->Faces[f++].Init(a, b + 1, a + 1);
      }
    land->SetFaces();
    land->Calculate();
    for (int k = 0; k < kRays; k++) {
      const float s[3] = {across(rng), 30, across(rng)}, e[3] = {across(rng), -10, across(rng)};
      for (int c = 0; c < 3; c++) starts.push_back(s[c]), dirs.push_back(e[c] - s[c]);
    }
    scene->WorldObjects[0] = cloud;
    scene->WorldObjects[1] = land;
    scene->nbWorldObjects = 2;
    ActualScene = scene.get();
  }
};

World& world() {
  static World w;
  return w;
}

Variable vec(float* p) {
  Variable v;
  v.type = VAR_STRUCT;
  v.data_float = p;
  v.length = 12;
  return v;
}

Variable num(int n) {
  Variable v;
  v.type = VAR_INT;
  v.value_int = n;
  return v;
}

IntCallback row(const char* name) { return Translate[qor::registry::find_builtin(name)].fn_int; }

// One closest-vertex query a pass through the queries (the full scan: no
// cell codes).
void BM_CloserVertex(benchmark::State& st) {
  World& w = world();
  const IntCallback f = row("getCloserVertex");
  size_t k = 0;
  for (auto _ : st) {
    Variable args[2] = {num(0), vec(&w.queries[3 * k])};
    benchmark::DoNotOptimize(f(args));
    k = (k + 1) % kQueries;
  }
}

// The face tree's build over the terrain.
void BM_FaceTreeBuild(benchmark::State& st) {
  CObject3D* land = world().scene->WorldObjects[1];
  face_tree::FaceBVH tree;
  for (auto _ : st) {
    tree.Build(*land);
    benchmark::DoNotOptimize(tree.NodeCount());
  }
}

// All 100,000 rays through the row, the tree built before the timing.
void BM_Rays(benchmark::State& st) {
  World& w = world();
  const IntCallback f = row("intersectionWO");
  face_tree::FaceTreeOf(*w.scene->WorldObjects[1]);
  float out[3];
  for (auto _ : st) {
    int hits = 0;
    for (int k = 0; k < kRays; k++) {
      Variable args[4] = {num(1), vec(&w.starts[3 * k]), vec(&w.dirs[3 * k]), vec(out)};
      hits += f(args);
    }
    benchmark::DoNotOptimize(hits);
  }
}

// The first queries' answers against a scan of every vertex: the vertex
// given is at the least distance (another at the same distance may be
// the one given).
void CheckCloserVertex() {
  World& w = world();
  const IntCallback f = row("getCloserVertex");
  const CObject3D* cloud = w.scene->WorldObjects[0];
  int wrong = 0;
  for (int k = 0; k < kChecked && k < kQueries; k++) {
    const CVector q{w.queries[3 * size_t(k)], w.queries[3 * size_t(k) + 1], w.queries[3 * size_t(k) + 2]};
    auto d2 = [&](int i) {
      const CVector d = cloud->Vertices[i].Stok - q;
      return double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    };
    double best = 1e30;
    for (int i = 0; i < cloud->nVertices; i++) best = std::min(best, d2(i));
    Variable args[2] = {num(0), vec(&w.queries[3 * size_t(k)])};
    const int got = f(args);
    wrong += got < 0 || got >= cloud->nVertices || d2(got) > best * (1 + 1e-6);
  }
  qor_bench::Check(wrong == 0, "closest vertex: %d of %d answers farther than the nearest vertex", wrong, kChecked);
}

// Every ray crosses the terrain (from y = 30 to y = -10 over it): each
// hits it, at a point of its segment whose height is the terrain's there.
void CheckRays() {
  World& w = world();
  const IntCallback f = row("intersectionWO");
  int missed = 0, wrong = 0;
  for (int k = 0; k < kChecked && k < kRays; k++) {
    float out[3];
    Variable args[4] = {num(1), vec(&w.starts[3 * size_t(k)]), vec(&w.dirs[3 * size_t(k)]), vec(out)};
    if (!f(args)) {
      missed++;
      continue;
    }
    const float t = (w.starts[3 * size_t(k) + 1] - out[1]) / -w.dirs[3 * size_t(k) + 1];
    const float x = w.starts[3 * size_t(k)] + t * w.dirs[3 * size_t(k)], z = w.starts[3 * size_t(k) + 2] + t * w.dirs[3 * size_t(k) + 2];
    wrong += !(t >= 0 && t <= 1) || std::abs(x - out[0]) > 1e-3f || std::abs(z - out[2]) > 1e-3f ||
             std::abs(out[1] - TerrainHeight(out[0], out[2])) > 0.02f;
  }
  qor_bench::Check(missed == 0 && wrong == 0, "rays: %d of %d missed the terrain, %d hit off it", missed, kChecked,
                   wrong);
}

BENCHMARK(BM_CloserVertex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceTreeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckCloserVertex();
  CheckRays();
  // The peers time the full sizes alone.
  if (qor_bench::Smoke()) return qor_bench::Exit();
  std::map<std::string, double> peer;
  if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/spatial_queries_numpy.py 2>/dev/null", "r")) {
    char name[64];
    double t = 0;
    while (fscanf(py, "%63s %lf", name, &t) == 2) peer[name] = t;
    pclose(py);
  }
  const double vertex = rep.run_seconds["BM_CloserVertex"], build = rep.run_seconds["BM_FaceTreeBuild"],
               rays = rep.run_seconds["BM_Rays"] / kRays;
  printf("\nSpatial queries against their peers (peer time / ours, above 1 is ahead):\n");
  if (peer["kdtree_query"] > 0 && vertex > 0)
    printf("  closest vertex   %10.3f us ours, %10.3f us cKDTree.query (build %.1f ms apart): %.4fx (aim 1x)\n",
           vertex * 1e6, peer["kdtree_query"] * 1e6, peer["kdtree_build"] * 1e3, peer["kdtree_query"] / vertex);
  if (peer["ray_brute"] > 0 && rays > 0)
    printf("  ray, %6.0f faces %8.3f us ours, %10.1f us numpy brute force: %.0fx (aim 50x); tree build %.1f ms\n",
           peer["faces"], rays * 1e6, peer["ray_brute"] * 1e6, peer["ray_brute"] / rays, build * 1e3);
  return qor_bench::Exit();
}
