// The object queries over 8,192 objects through their registry rows:
// worldCloser and addedCloser for one point, and isBoxVisible for every
// object's box (the same work as one vectorised numpy pass over all of
// them, bench/object_queries_numpy.py). Prints the time ratios against
// numpy; the aim is 3x ahead per query.
#include <benchmark/benchmark.h>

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
  std::map<std::string, double> numpy;
  if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/object_queries_numpy.py 2>/dev/null", "r")) {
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
