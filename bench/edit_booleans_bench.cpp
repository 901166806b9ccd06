// The editing toolbox's difference of two 50,000-face spheres (both halves
// as pool jobs, each cleaned) beside CGAL's corefinement difference of the
// same meshes, and the fracture of a sphere into 256 pieces (8 levels) on
// 1, 2 and 4 workers. Prints the ratios at the end.
#include <benchmark/benchmark.h>

// GCC's flow analysis misjudges a temporary inside CGAL's face
// intersection test in this program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/cgal_mesh.h"
#include "bench/mesh_dump.h"
#include "bench/mesh_measures.h"
#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/edit/edit_booleans.h"
#include "scene/preview_buffers.h"
#include "tests/mesh/bsp/solids.h"

namespace {

using EK = CGAL::Exact_predicates_exact_constructions_kernel;

// 2 * 160 + 157 * 160 * 2 = 50,560 faces each (a smoke run: 24 x 24).
const int kRings = qor_bench::Size(159, 23), kSegments = qor_bench::Size(160, 24);
solids::Soup SphereA() { return solids::Sphere({0, 0, 0}, 1, kRings, kSegments); }
solids::Soup SphereB() { return solids::Sphere({0.7f, 0.25f, 0.1f}, 0.9f, kRings, kSegments); }
const int kRuns = qor_bench::Size(2, 1);
// Fracture levels 0 .. 7: 256 pieces (a smoke run: 0 .. 3, 16 pieces).
const int kLevels = qor_bench::Size(7, 3);

// The volume the scene's world objects enclose together, from their
// stored positions (the edit operations write those). The difference's B
// half (status 0) keeps its part inside A with B's faces as they were,
// pointing into A: turned, it closes A's part into A - B.
double WorldVolume(const QOR& s) {
  double v = 0;
  for (int i = 0; i < s.nbWorldObjects; i++) {
    const CObject3D* o = s.WorldObjects[i];
    v += (o && o->Status == 0 ? -1 : 1) * qor_bench::StoredVolume(o);
  }
  return v;
}
double ours_difference = -1, cgal_difference = -1;

QOR& scene() {
  static std::unique_ptr<QOR> s = std::make_unique<QOR>();
  return *s;
}

void clear(QOR& s) {
  for (int i = 0; i < s.nbWorldObjects; i++) {
    solids::Release(s.WorldObjects[i]);
    s.WorldObjects[i] = nullptr;
  }
  s.nbWorldObjects = 0;
}

void BM_BooleanSub(benchmark::State& state) {
  QOR& s = scene();
  CObject3D* A = solids::ToMesh(SphereA());
  CObject3D* B = solids::ToMesh(SphereB());
  A->Status = 2;
  B->Status = 0;
  TOGGLE_ADDED = TOGGLE_SELECTION = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.WorldObjects[0] = A->Duplicate2();
    s.WorldObjects[1] = B->Duplicate2();
    s.nbWorldObjects = 2;
    s.SelectedObject = 0;
    s.PreviousSelectedObject = 1;
    state.ResumeTiming();
    BooleanSub(&s);
    state.PauseTiming();
    ours_difference = WorldVolume(s);
    // With QOR_BENCH_DUMP set, the result's objects, for a byte comparison
    // of two builds.
    for (int i = 0; i < s.nbWorldObjects; i++)
      if (s.WorldObjects[i]) BenchDumpMesh(*s.WorldObjects[i], ("difference_" + std::to_string(i)).c_str());
    clear(s);
    state.ResumeTiming();
  }
  solids::Release(A);
  solids::Release(B);
}

void BM_CgalSub(benchmark::State& state) {
  CObject3D* A = solids::ToMesh(SphereA());
  CObject3D* B = solids::ToMesh(SphereB());
  for (auto _ : state) {
    state.PauseTiming();
    auto a = ToCgal<EK>(A), b = ToCgal<EK>(B);
    CGAL::Surface_mesh<EK::Point_3> out;
    state.ResumeTiming();
    benchmark::DoNotOptimize(CGAL::Polygon_mesh_processing::corefine_and_compute_difference(a, b, out));
    state.PauseTiming();
    cgal_difference = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(out));
    state.ResumeTiming();
  }
  solids::Release(A);
  solids::Release(B);
}

void BM_Fracture(benchmark::State& state) {
  QOR& s = scene();
  CObject3D* rock = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, 10, 16));
  rock->Status = 2;
  const double whole = solids::Volume(rock);
  std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  for (auto _ : state) {
    state.PauseTiming();
    s.WorldObjects[0] = rock->Duplicate2();
    s.nbWorldObjects = 1;
    BrokenNBTH = int(state.range(0));
    SimiliVoronoiIterations = kLevels;
    state.ResumeTiming();
    fnSimiliVoronoi(&s, 0);
    state.PauseTiming();
    state.counters["pieces"] = s.nbWorldObjects;
    // The pieces fill the rock: as many as the levels make, on any number
    // of workers, enclosing its volume together.
    qor_bench::Check(s.nbWorldObjects == 1 << (kLevels + 1) && std::abs(WorldVolume(s) - whole) <= 1e-3 * whole,
                     "fracture on %d workers: %d pieces enclosing %.6f, %d due enclosing %.6f", int(state.range(0)),
                     s.nbWorldObjects, WorldVolume(s), 1 << (kLevels + 1), whole);
    clear(s);
    state.ResumeTiming();
  }
  solids::Release(rock);
}

BENCHMARK(BM_BooleanSub)->Unit(benchmark::kMillisecond)->Iterations(kRuns)->UseRealTime();
BENCHMARK(BM_CgalSub)->Unit(benchmark::kMillisecond)->Iterations(kRuns)->UseRealTime();
BENCHMARK(BM_Fracture)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(kRuns)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  if (ours_difference >= 0 && cgal_difference >= 0)
    qor_bench::Check(std::abs(ours_difference - cgal_difference) <= 1e-3 * cgal_difference,
                     "difference of the spheres: ours encloses %.6f, CGAL's %.6f", ours_difference, cgal_difference);
  std::printf("ratios (peer time / ours; above 1: ours is faster):\n");
  rep.PrintRatio("difference, 2 x 50,560 faces", "BM_BooleanSub", "BM_CgalSub");
  const std::string runs = "/iterations:" + std::to_string(kRuns) + "/real_time";
  const double one = rep.run_seconds["BM_Fracture/workers:1" + runs];
  for (int w : {2, 4}) {
    const double t = rep.run_seconds["BM_Fracture/workers:" + std::to_string(w) + runs];
    if (one > 0 && t > 0) std::printf("  fracture, 256 pieces, %d workers: %.2fx the speed of 1 (aim: 3x on 4)\n", w, one / t);
  }
  return qor_bench::Exit();
}
