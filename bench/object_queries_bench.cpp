// The object queries over 8,192 objects through their registry rows:
// worldCloser and addedCloser for one point, and isBoxVisible for every
// object's box (the same work as one vectorised numpy pass over all of
// them, bench/object_queries_numpy.py). Prints the time ratios against
// numpy; the aim is 3x ahead per query.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

namespace {

constexpr int kObjects = QOR_MAX_OBJECTS;

struct Boxes {
  std::vector<float> lo, hi;
};

// A scene of 8,192 world and 8,192 shown added objects with the boxes of
// the numpy side (the same sizes and spread, not the same draws), and a
// view pyramid looking along +z from (0, 0, -50).
struct World {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  Boxes boxes;
  World() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> where(-100, 100), size(0.5f, 8);
    for (int i = 0; i < kObjects; i++) {
      const CVector c{where(rng), where(rng), where(rng)}, h{size(rng), size(rng), size(rng)};
      for (CObject3D** table : {scene->WorldObjects, scene->AddedObjects}) {
        CObject3D* o = new CObject3D();
        o->Coo = c;
        o->M.Id();
        o->XMin = c.x - h.x, o->XMax = c.x + h.x, o->YMin = c.y - h.y, o->YMax = c.y + h.y;
        o->ZMin = c.z - h.z, o->ZMax = c.z + h.z;
        table[i] = o;
      }
      scene->AddedVisible[i] = 1;
      for (float v : {c.x - h.x, c.y - h.y, c.z - h.z}) boxes.lo.push_back(v);
      for (float v : {c.x + h.x, c.y + h.y, c.z + h.z}) boxes.hi.push_back(v);
    }
    scene->nbWorldObjects = scene->nbAddedObjects = kObjects;
    scene->RenderApi = &Render;
    Camera = {0, 0, -50};
    Render.ViewMatrix.Id();
    Render.ViewMatrix.View(Camera, {0, 0, 1}, 0);
    Render.ProjMatrix.Id();
    Render.ProjMatrixCopy.Id();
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

IntCallback row(const char* name) { return Translate[qor::registry::find_builtin(name)].fn_int; }

// The closest object of one table to a fixed point, through its row.
void closer(benchmark::State& st, const char* name) {
  world();
  float p[3] = {1.5f, 2.0f, -3.0f};
  Variable args[2] = {vec(p), {}};
  const IntCallback f = row(name);
  for (auto _ : st) benchmark::DoNotOptimize(f(args));
}

void BM_WorldCloser(benchmark::State& st) { closer(st, "worldCloser"); }
void BM_AddedCloser(benchmark::State& st) { closer(st, "addedCloser"); }

void BM_IsBoxVisible(benchmark::State& st) {
  World& w = world();
  const IntCallback f = row("isBoxVisible");
  for (auto _ : st) {
    int seen = 0;
    for (int i = 0; i < kObjects; i++) {
      Variable args[2] = {vec(&w.boxes.lo[3 * i]), vec(&w.boxes.hi[3 * i])};
      seen += f(args);
    }
    benchmark::DoNotOptimize(seen);
  }
}

// Both closest-object rows at 500 points against the rule the numpy side
// vectorises, taken box by box: worldCloser the first world object whose
// box strictly holds the point, addedCloser the shown added object
// nearest the point (by its centre) whose box holds it in x and z with the
// point below its top (y), -1 for none.
void CheckCloser() {
  World& w = world();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> where(-100, 100);
  const IntCallback world_row = row("worldCloser"), added_row = row("addedCloser");
  int wrong_world = 0, wrong_added = 0, found = 0;
  for (int k = 0; k < 500; k++) {
    float p[3] = {where(rng), where(rng), where(rng)};
    int first = -1, nearest = -1;
    double best = 1e30;
    for (int i = 0; i < kObjects; i++) {
      const float* lo = &w.boxes.lo[3 * size_t(i)];
      const float* hi = &w.boxes.hi[3 * size_t(i)];
      if (first < 0 && lo[0] < p[0] && p[0] < hi[0] && lo[1] < p[1] && p[1] < hi[1] && lo[2] < p[2] && p[2] < hi[2])
        first = i;
      if (lo[0] < p[0] && p[0] < hi[0] && lo[2] < p[2] && p[2] < hi[2] && p[1] < hi[1]) {
        const CVector c = w.scene->AddedObjects[i]->Coo;
        const double d = std::pow(c.x - p[0], 2) + std::pow(c.y - p[1], 2) + std::pow(c.z - p[2], 2);
        if (d < best) best = d, nearest = i;
      }
    }
    Variable args[2] = {vec(p), {}};
    wrong_world += world_row(args) != first;
    wrong_added += added_row(args) != nearest;
    found += first >= 0;
  }
  qor_bench::Check(wrong_world == 0 && wrong_added == 0 && found > 0,
                   "closest objects at 500 points: worldCloser %d wrong, addedCloser %d wrong (%d points in a box)",
                   wrong_world, wrong_added, found);
}

BENCHMARK(BM_WorldCloser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddedCloser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IsBoxVisible)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckCloser();
  std::map<std::string, double> numpy;
  // The numpy side's 200 passes time the queries alone: not in a smoke run.
  if (FILE* py = qor_bench::Smoke() ? nullptr : popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/object_queries_numpy.py 2>/dev/null", "r")) {
    char name[64];
    double t = 0;
    while (fscanf(py, "%63s %lf", name, &t) == 2) numpy[name] = t;
    pclose(py);
  }
  printf("\nObject queries against one vectorised numpy pass (numpy time / ours, above 1 is ahead):\n");
  for (const char* q : {"worldCloser", "addedCloser", "isBoxVisible"}) {
    const double ours = rep.run_seconds[std::string("BM_") + (char)toupper(q[0]) + (q + 1)];
    if (ours > 0 && numpy[q] > 0) printf("  %-13s %8.1f us ours, %8.1f us numpy: %.1fx\n", q, ours * 1e6, numpy[q] * 1e6, numpy[q] / ours);
  }
  return qor_bench::Exit();
}
