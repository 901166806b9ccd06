// The union of two closed meshes of about 20,000 faces each, assembled
// from two booleans, beside CGAL's corefinement union of the same meshes.
// One core; prints the time ratio at the end.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/cgal_mesh.h"
#include "bench/in_turns.h"
#include "bench/mesh_dump.h"
#include "bench/mesh_measures.h"
#include "mesh/bsp/bspvolumic.h"
#include "tests/mesh/bsp/solids.h"
#include "bench/smoke.h"

namespace {

using EK = CGAL::Exact_predicates_exact_constructions_kernel;
using Surface = CGAL::Surface_mesh<EK::Point_3>;

// 2 * 100 + 98 * 100 * 2 = 19,800 faces each.
solids::Soup SphereA() { return solids::Sphere({0, 0, 0}, 1, 100, 100); }
solids::Soup SphereB() { return solids::Sphere({0.7f, 0.25f, 0.1f}, 0.9f, 100, 100); }

// With QOR_BENCH_DUMP set, writes the result of every combination the
// boolean takes (both orders, codes 1 and 2, x = +-1, exact and box mode),
// so that two builds' results can be compared byte for byte.
void DumpCombinations() {
  const char* dir = getenv("QOR_BENCH_DUMP");
  if (!dir || !*dir) return;
  CObject3D* A = solids::ToMesh(SphereA());
  CObject3D* B = solids::ToMesh(SphereB());
  for (int order = 0; order < 2; order++)
    for (int code = 1; code <= 2; code++)
      for (float x : {-1.0f, 1.0f})
        for (bool exact : {true, false}) {
          CBSPVolumic v;
          CObject3D* r = order ? v.Boolean(B, A, code, 1.0f, x, exact) : v.Boolean(A, B, code, 1.0f, x, exact);
          char name[64];
          std::snprintf(name, sizeof name, "boolean_%s_code%d_x%+d_%s", order ? "BA" : "AB", code, (int)x,
                        exact ? "exact" : "box");
          if (r) BenchDumpMesh(*r, name);
          solids::Release(r);
        }
  solids::Release(A);
  solids::Release(B);
}

// The union's two halves enclose together the volume of CGAL's union of the
// same meshes (the faces are those of the inputs cut along their crossing,
// so both measure the same polyhedron up to float rounding).
void CheckUnion() {
  CObject3D* A = solids::ToMesh(SphereA());
  CObject3D* B = solids::ToMesh(SphereB());
  CBSPVolumic v;
  CObject3D* a = v.Boolean(A, B, 2, 1.0f, -1.0f, true);
  CObject3D* b = v.Boolean(B, A, 2, 1.0f, 1.0f, true);
  const double ours = qor_bench::StoredVolume(a) + qor_bench::StoredVolume(b);
  Surface sa = ToCgal<EK>(A), sb = ToCgal<EK>(B), out;
  const bool made = CGAL::Polygon_mesh_processing::corefine_and_compute_union(sa, sb, out);
  const double peer = made ? CGAL::to_double(CGAL::Polygon_mesh_processing::volume(out)) : 0;
  qor_bench::Check(a && b && made && std::fabs(ours - peer) <= 1e-4 * peer,
                   "boolean union: halves enclose %.6f, CGAL's union %.6f", ours, peer);
  solids::Release(a);
  solids::Release(b);
  solids::Release(A);
  solids::Release(B);
}

// One union by the boolean: the two halves.
void BspUnion(CObject3D* A, CObject3D* B) {
  CBSPVolumic v;
  CObject3D* a = v.Boolean(A, B, 2, 1.0f, -1.0f, true);
  CObject3D* b = v.Boolean(B, A, 2, 1.0f, 1.0f, true);
  benchmark::DoNotOptimize(a);
  solids::Release(a);
  solids::Release(b);
}

// CGAL's union of the meshes made CGAL's, the making untimed; seconds.
double CgalUnionSeconds(CObject3D* A, CObject3D* B) {
  Surface a = ToCgal<EK>(A), b = ToCgal<EK>(B), out;
  return qor_bench::SecondsPerCall(
      1, [&] { benchmark::DoNotOptimize(CGAL::Polygon_mesh_processing::corefine_and_compute_union(a, b, out)); });
}

void BM_BspUnion(benchmark::State& state) {
  CObject3D* A = solids::ToMesh(SphereA());
  CObject3D* B = solids::ToMesh(SphereB());
  for (auto _ : state) BspUnion(A, B);
  solids::Release(A);
  solids::Release(B);
}

void BM_CgalUnion(benchmark::State& state) {
  CObject3D* A = solids::ToMesh(SphereA());
  CObject3D* B = solids::ToMesh(SphereB());
  for (auto _ : state) {
    state.PauseTiming();
    Surface a = ToCgal<EK>(A), b = ToCgal<EK>(B), out;
    state.ResumeTiming();
    benchmark::DoNotOptimize(CGAL::Polygon_mesh_processing::corefine_and_compute_union(a, b, out));
  }
  solids::Release(A);
  solids::Release(B);
}

// The figure of the aims table: the two unions in turns.
qor_bench::Turns UnionInTurns() {
  CObject3D* A = solids::ToMesh(SphereA());
  CObject3D* B = solids::ToMesh(SphereB());
  const qor_bench::Turns t = qor_bench::InTurns(
      7, [&] { return qor_bench::SecondsPerCall(1, [&] { BspUnion(A, B); }); },
      [&] { return CgalUnionSeconds(A, B); });
  solids::Release(A);
  solids::Release(B);
  return t;
}

BENCHMARK(BM_BspUnion)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1));
BENCHMARK(BM_CgalUnion)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  DumpCombinations();
  CheckUnion();
  qor_bench::RunSpecified();
  const qor_bench::Turns t = UnionInTurns();
  qor_bench::PrintTurns("boolean union", "CGAL", t);
  if (t.ratio > 0) std::printf("boolean union, 2 x 19,800 faces: bsp / CGAL time = %.2f (aim <= 2)\n", t.ratio);
  return qor_bench::Exit();
}
