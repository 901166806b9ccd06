// The cut of a prop's mesh into two capped pieces (the worker of
// destroyAdded) beside CGAL's clip of the same closed mesh by the same
// planes, keeping both sides closed. A sphere of 4,900 faces, seeded planes
// through its centre (QOR_DESTRUCTION_CUTS of them, 1,000 by default, 3 in
// a smoke run); the first pieces' volumes are checked against CGAL's. One
// core; prints the time ratio at the end.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench/cgal_mesh.h"
#include "mesh/bsp/plane_cut.h"
#include "tests/mesh/bsp/solids.h"
#include "bench/smoke.h"

namespace {

using IK = CGAL::Exact_predicates_inexact_constructions_kernel;
using Surface = CGAL::Surface_mesh<IK::Point_3>;

// 2 * 50 + 48 * 50 * 2 = 4,900 faces.
solids::Soup Mesh() { return solids::Sphere({0, 0, 0}, 1, 50, 50); }

int Cuts() {
  const int fallback = qor_bench::Size(1000, 3);
  const char* e = std::getenv("QOR_DESTRUCTION_CUTS");
  const int n = e ? std::atoi(e) : fallback;
  return n > 0 ? n : fallback;
}

// The planes whose pieces are checked against CGAL's clip: the two pieces
// together enclose the whole, and each encloses what CGAL keeps on its side
// (the pieces are moved to their own centres, which keeps their volumes).
constexpr int kChecked = 3;
constexpr double kVolumeTolerance = 1e-3;

void CheckPieces(const CObject3D* S, const CVector& N, const CObject3D* a, const CObject3D* b) {
  namespace PMP = CGAL::Polygon_mesh_processing;
  const double whole = solids::Volume(S);
  const double va = a ? solids::Volume(a) : 0, vb = b ? solids::Volume(b) : 0;
  qor_bench::Check(std::abs(va + vb - whole) <= kVolumeTolerance * whole,
                   "plane (%g %g %g): the pieces enclose %.6f + %.6f, the whole %.6f", N.x, N.y, N.z, va, vb, whole);
  double sides[2];
  for (int i = 0; i < 2; i++) {
    const float side = i == 0 ? 1.0f : -1.0f;
    Surface m = ToCgal<IK>(S);
    PMP::clip(m, IK::Plane_3(side * N.x, side * N.y, side * N.z, 0), CGAL::parameters::clip_volume(true));
    sides[i] = CGAL::to_double(PMP::volume(m));
  }
  // Which piece lies on which side is the cut's own choice: compare as sets.
  const double lo = std::min(va, vb), hi = std::max(va, vb);
  const double clo = std::min(sides[0], sides[1]), chi = std::max(sides[0], sides[1]);
  qor_bench::Check(std::abs(lo - clo) <= kVolumeTolerance * whole && std::abs(hi - chi) <= kVolumeTolerance * whole,
                   "plane (%g %g %g): pieces %.6f and %.6f, CGAL keeps %.6f and %.6f", N.x, N.y, N.z, lo, hi, clo,
                   chi);
}

std::vector<CVector> Planes(int n) {
  std::mt19937 rng(106);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<CVector> p;
  for (int i = 0; i < n; i++) p.push_back({u(rng), u(rng), u(rng)});
  return p;
}

std::map<std::string, double> seconds;

void BM_PlaneCut(benchmark::State& state) {
  CObject3D* S = solids::ToMesh(Mesh());
  const std::vector<CVector> planes = Planes(Cuts());
  for (auto _ : state) {
    for (const CVector& N : planes) {
      CObject3D *a = nullptr, *b = nullptr;
      CuttingPlane(S, N.x, N.y, N.z, &a, &b);
      benchmark::DoNotOptimize(a);
      solids::Release(a);
      solids::Release(b);
    }
  }
  for (int i = 0; i < kChecked && i < int(planes.size()); i++) {
    CObject3D *a = nullptr, *b = nullptr;
    CuttingPlane(S, planes[i].x, planes[i].y, planes[i].z, &a, &b);
    CheckPieces(S, planes[i], a, b);
    solids::Release(a);
    solids::Release(b);
  }
  solids::Release(S);
}

// Both sides, as the cut gives both pieces: the mesh clipped by the plane
// and by its opposite, each closed.
void BM_CgalClip(benchmark::State& state) {
  CObject3D* S = solids::ToMesh(Mesh());
  const Surface whole = ToCgal<IK>(S);
  const std::vector<CVector> planes = Planes(Cuts());
  namespace PMP = CGAL::Polygon_mesh_processing;
  for (auto _ : state) {
    for (const CVector& N : planes) {
      for (float side : {1.0f, -1.0f}) {
        Surface m = whole;
        benchmark::DoNotOptimize(PMP::clip(m, IK::Plane_3(side * N.x, side * N.y, side * N.z, 0),
                                           CGAL::parameters::clip_volume(true)));
      }
    }
  }
  solids::Release(S);
}

BENCHMARK(BM_PlaneCut)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CgalClip)->Unit(benchmark::kMillisecond)->Iterations(1);

class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
};

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  Ratios reporter;
  qor_bench::RunSpecified(&reporter);
  const double cut = seconds["BM_PlaneCut/iterations:1"], cgal = seconds["BM_CgalClip/iterations:1"];
  if (cut > 0 && cgal > 0)
    std::printf("plane cuts, %d of 4,900 faces: CGAL / cut time = %.2f (aim >= 0.5)\n", Cuts(), cgal / cut);
  return qor_bench::Exit();
}
