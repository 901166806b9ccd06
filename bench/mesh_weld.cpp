// Weld, vertex ordering and normals of a one-million-vertex mesh, side by
// side with meshoptimizer's vertex remap, and the degenerate-face rebuild of
// a boolean result beside CGAL's removal of degenerate faces. Prints the
// ratios at the end.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair.h>
#include <CGAL/Surface_mesh.h>

#include <array>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/time_reporter.h"
#include "foundation/threadbudget.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/optimize.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/full_weld.h"
#include "mesh/weld.h"
#include "tests/mesh/bsp/solids.h"

namespace {

// A wavy grid of 409 x 409 cells as a triangle soup: 1,003,686 vertices,
// each position shared by up to six vertices.
// A smoke run: 60 x 60 cells, a sphere of 60 x 60 for the boolean.
const int kCells = qor_bench::Size(409, 60), kSphere = qor_bench::Size(318, 60);

CObject3D* MakeSoup() {
  const int n = kCells;
  std::vector<CVector> grid((n + 1) * (n + 1));
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      float x = 10.0f * i / n, z = 10.0f * j / n;
      grid[j * (n + 1) + i].Init(x, 0.3f * std::sin(x) * std::cos(1.3f * z), z);
    }
  CObject3D* o = new CObject3D;
  o->Init(6 * n * n, 2 * n * n);
  memset(o->Vertices, 0, sizeof(CVertex) * o->nVertices);
  memset(o->Faces, 0, sizeof(CFace) * o->nFaces);
  int v = 0, f = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      for (int tri : {a, c, b, b, c, d}) {
        o->Vertices[v].Stok = grid[tri];
        o->Vertices[v].Map.Init(grid[tri].x * 0.1f, grid[tri].z * 0.1f);
        v++;
      }
      o->Faces[f++].Init(v - 6, v - 5, v - 4);
      o->Faces[f++].Init(v - 3, v - 2, v - 1);
    }
  o->SetFaces();
  return o;
}

CObject3D* Soup() {
  static CObject3D* s = MakeSoup();
  return s;
}

void Release(CObject3D* o) {
  o->Free();
  delete o;
}

void BM_MeshoptRemapPositions(benchmark::State& st) {
  CObject3D* o = Soup();
  std::vector<float> pos(3 * (size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++) memcpy(&pos[3 * i], &o->Vertices[i].Stok, 12);
  std::vector<unsigned> remap(o->nVertices);
  for (auto _ : st)
    benchmark::DoNotOptimize(meshopt_generateVertexRemap(remap.data(), nullptr, o->nVertices, pos.data(), o->nVertices, 12));
}

void BM_MeshoptRemapPositionsMaps(benchmark::State& st) {
  CObject3D* o = Soup();
  std::vector<float> pos(5 * (size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++) {
    memcpy(&pos[5 * i], &o->Vertices[i].Stok, 12);
    memcpy(&pos[5 * i + 3], &o->Vertices[i].Map, 8);
  }
  std::vector<unsigned> remap(o->nVertices);
  for (auto _ : st)
    benchmark::DoNotOptimize(meshopt_generateVertexRemap(remap.data(), nullptr, o->nVertices, pos.data(), o->nVertices, 20));
}

// Each run works on a fresh copy: the weld reorders its source in place.
template <class Fn>
void OnCopy(benchmark::State& st, Fn fn) {
  for (auto _ : st) {
    st.PauseTiming();
    CObject3D* c = Soup()->Duplicate2();
    st.ResumeTiming();
    fn(c);
    st.PauseTiming();
    Release(c);
    st.ResumeTiming();
  }
}

// The slice ordering with the whole thread budget and on one thread.
void ReorderY(benchmark::State& st, int threads) {
  qor::set_thread_budget(threads);
  OnCopy(st, [](CObject3D* c) { benchmark::DoNotOptimize(c->ReorderY()); });
  qor::set_thread_budget(0);
}
void BM_ReorderY(benchmark::State& st) { ReorderY(st, 0); }
void BM_ReorderYOneThread(benchmark::State& st) { ReorderY(st, 1); }

// The ordering and the weld search, as a caller runs them: the remap of
// every vertex to its representative, the part that meshoptimizer's remap
// also computes. With the whole thread budget, and on one thread (the
// figure meshoptimizer's one-thread remap compares with on a shared
// machine).
void ReorderAndWeldSearch(benchmark::State& st, int threads) {
  std::vector<int> rep;
  qor::set_thread_budget(threads);
  OnCopy(st, [&](CObject3D* c) {
    int w = c->ReorderY();
    WeldRule rule;
    rule.posTol2 = SMALLF;
    rule.mapTol2 = SMALLF2;
    st.counters["vertices"] = WeldVertices(c, w, rule, rep);
  });
  qor::set_thread_budget(0);
}
void BM_ReorderAndWeldSearch(benchmark::State& st) { ReorderAndWeldSearch(st, 0); }
void BM_ReorderAndWeldSearchOneThread(benchmark::State& st) { ReorderAndWeldSearch(st, 1); }

// The weld search alone, on a copy already in slice order, with the whole
// thread budget (the core count) and on one thread.
void WeldSearch(benchmark::State& st, int threads) {
  static CObject3D* ordered = nullptr;
  static int w = 0;
  if (!ordered) {
    ordered = Soup()->Duplicate2();
    w = ordered->ReorderY();
  }
  std::vector<int> rep;
  WeldRule rule;
  rule.posTol2 = SMALLF;
  rule.mapTol2 = SMALLF2;
  qor::set_thread_budget(threads);
  for (auto _ : st) st.counters["vertices"] = WeldVertices(ordered, w, rule, rep);
  qor::set_thread_budget(0);
}
void BM_WeldSearch(benchmark::State& st) { WeldSearch(st, 0); }
void BM_WeldSearchOneThread(benchmark::State& st) { WeldSearch(st, 1); }

void BM_ConvertLinear(benchmark::State& st) {
  OnCopy(st, [&](CObject3D* c) {
    CObject3D* w = c->ConvertLinear(1);
    st.counters["vertices"] = w->nVertices;
    Release(w);
  });
}

// The full welded copy with its face correspondence: ordering, weld and
// the copy of every attribute.
void BM_FullConvertLinear(benchmark::State& st) {
  std::vector<int> from;
  OnCopy(st, [&](CObject3D* c) {
    CObject3D* w = FullConvertLinear(c, SMALLF, &from);
    st.counters["vertices"] = w->nVertices;
    Release(w);
  });
}

// The toolbox welds: the free weld (mapping kept to 0.001), the weld on
// position alone, and the snap that moves vertices without merging them.
void BM_FreeConvertLinear(benchmark::State& st) {
  OnCopy(st, [&](CObject3D* c) {
    CObject3D* w = ConvertLinear(c);
    st.counters["vertices"] = w ? w->nVertices : 0;
    if (w) Release(w);
  });
}

void BM_ConvertLinearA(benchmark::State& st) {
  OnCopy(st, [&](CObject3D* c) {
    CObject3D* w = ConvertLinearA(c, SMALLF, 100);
    st.counters["vertices"] = w ? w->nVertices : 0;
    if (w) Release(w);
  });
}

void BM_zConvertLinear(benchmark::State& st) {
  OnCopy(st, [&](CObject3D* c) {
    CObject3D* w = zConvertLinear(c, SMALLF, 0);
    st.counters["faces"] = w ? w->nFaces : 0;
    if (w) Release(w);
  });
}

// A boolean result of about 200,000 faces: a finely cut sphere with a box
// taken out of it.
CObject3D* MakeBooleanResult() {
  CObject3D* a = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, kSphere, kSphere));
  CObject3D* b = solids::ToMesh(solids::Box({0.5f, 0.2f, 0.1f}, {1.5f, 0.7f, 0.6f}, 2));
  CBSPVolumic v;
  CObject3D* r = v.Boolean(a, b, 2, 1.0f, -1.0f, true);
  Release(a);
  Release(b);
  return r;
}

CObject3D* BooleanResult() {
  static CObject3D* r = MakeBooleanResult();
  return r;
}

void BM_Degen(benchmark::State& st) {
  CObject3D* src = BooleanResult();
  for (auto _ : st) {
    st.PauseTiming();
    CObject3D* c = src->Duplicate2();
    st.ResumeTiming();
    CObject3D* r = Degen(c);
    st.PauseTiming();
    st.counters["faces in"] = src->nFaces;
    st.counters["faces out"] = r ? r->nFaces : 0;
    if (r) Release(r);
    Release(c);
    st.ResumeTiming();
  }
}

using DegenKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using DegenSurface = CGAL::Surface_mesh<DegenKernel::Point_3>;

// CGAL's mesh of the same faces, built from the polygon soup (corners that
// share a position are one vertex, as after the engine's weld).
void CgalSoup(const CObject3D* o, std::vector<DegenKernel::Point_3>& points, std::vector<std::array<size_t, 3>>& faces) {
  std::vector<float> xyz(3 * (size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++) memcpy(&xyz[3 * (size_t)i], &o->Vertices[i].Stok, 12);
  std::vector<unsigned> remap((size_t)o->nVertices);
  const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, (size_t)o->nVertices, xyz.data(),
                                                    (size_t)o->nVertices, 12);
  points.assign(unique, DegenKernel::Point_3(0, 0, 0));
  for (int i = 0; i < o->nVertices; i++) points[remap[(size_t)i]] = {xyz[3 * (size_t)i], xyz[3 * (size_t)i + 1], xyz[3 * (size_t)i + 2]};
  faces.clear();
  for (int f = 0; f < o->nFaces; f++)
    faces.push_back({remap[(size_t)o->Faces[f].n0], remap[(size_t)o->Faces[f].n2], remap[(size_t)o->Faces[f].n1]});
}

// With the mesh building (the part the engine's weld does) and without.
void CgalDegenerate(benchmark::State& st, bool build) {
  std::vector<DegenKernel::Point_3> points;
  std::vector<std::array<size_t, 3>> faces;
  CgalSoup(BooleanResult(), points, faces);
  for (auto _ : st) {
    if (!build) st.PauseTiming();
    DegenSurface mesh;
    CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, faces, mesh);
    if (!build) st.ResumeTiming();
    CGAL::Polygon_mesh_processing::remove_degenerate_faces(mesh);
    st.counters["faces out"] = double(mesh.number_of_faces());
  }
}
void BM_CgalRemoveDegenerateFaces(benchmark::State& st) { CgalDegenerate(st, false); }
void BM_CgalBuildAndRemoveDegenerateFaces(benchmark::State& st) { CgalDegenerate(st, true); }

double Area(const CObject3D* o) {
  double a = 0;
  for (int f = 0; f < o->nFaces; f++) {
    CVector n;
    n.cross(o->Faces[f].v1->Stok - o->Faces[f].v0->Stok, o->Faces[f].v2->Stok - o->Faces[f].v0->Stok);
    a += 0.5 * n.Norme();
  }
  return a;
}

// The welds against meshoptimizer's remap of the same soup: the weld
// search finds as many vertices as the remap of positions and mappings
// (the same on one thread as on the whole budget, vertex by vertex), the
// plain and full welded copies as many as the remap of positions; the
// degenerate-face pass keeps the boolean result's surface within 1e-4 (it
// also drops slivers of some area that CGAL's exact test keeps: 19 of
// 7,036 faces in the smoke run, 9e-6 of the area).
void CheckWelds() {
  CObject3D* o = Soup();
  const size_t n = (size_t)o->nVertices;
  std::vector<float> pm(5 * n), xyz(3 * n);
  for (size_t i = 0; i < n; i++) {
    memcpy(&pm[5 * i], &o->Vertices[i].Stok, 12);
    memcpy(&pm[5 * i + 3], &o->Vertices[i].Map, 8);
    memcpy(&xyz[3 * i], &o->Vertices[i].Stok, 12);
  }
  std::vector<unsigned> remap(n);
  const size_t with_maps = meshopt_generateVertexRemap(remap.data(), nullptr, n, pm.data(), n, 20);
  const size_t positions = meshopt_generateVertexRemap(remap.data(), nullptr, n, xyz.data(), n, 12);

  CObject3D* ordered = o->Duplicate2();
  const int w = ordered->ReorderY();
  WeldRule rule;
  rule.posTol2 = SMALLF;
  rule.mapTol2 = SMALLF2;
  std::vector<int> all, one;
  qor::set_thread_budget(0);
  const int found = WeldVertices(ordered, w, rule, all);
  qor::set_thread_budget(1);
  const int found_one = WeldVertices(ordered, w, rule, one);
  qor::set_thread_budget(0);
  Release(ordered);
  qor_bench::Check(size_t(found) == with_maps && found_one == found && all == one,
                   "weld search: %d vertices (%d on one thread, %s representatives), meshoptimizer's remap %zu", found,
                   found_one, all == one ? "the same" : "other", with_maps);

  CObject3D* c = o->Duplicate2();
  CObject3D* plain = c->ConvertLinear(1);
  Release(c);
  c = o->Duplicate2();
  std::vector<int> from;
  CObject3D* full = FullConvertLinear(c, SMALLF, &from);
  Release(c);
  qor_bench::Check(size_t(plain->nVertices) == positions && size_t(full->nVertices) == positions &&
                       plain->nFaces == o->nFaces && full->nFaces == o->nFaces,
                   "welded copies: %d and %d vertices (%d and %d faces), meshoptimizer's remap of positions %zu",
                   plain->nVertices, full->nVertices, plain->nFaces, full->nFaces, positions);
  Release(plain);
  Release(full);

  CObject3D* src = BooleanResult();
  CObject3D* d = src->Duplicate2();
  CObject3D* r = Degen(d);
  std::vector<DegenKernel::Point_3> points;
  std::vector<std::array<size_t, 3>> faces;
  CgalSoup(src, points, faces);
  DegenSurface mesh;
  CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, faces, mesh);
  CGAL::Polygon_mesh_processing::remove_degenerate_faces(mesh);
  const double before = Area(src), after = r ? Area(r) : 0;
  qor_bench::Check(r && std::abs(after - before) <= 1e-4 * before && r->nFaces > 0 && r->nFaces <= src->nFaces,
                   "degenerate faces: %d of %d faces kept, CGAL keeps %zu; area %.6f of %.6f", r ? r->nFaces : -1,
                   src->nFaces, size_t(mesh.number_of_faces()), after, before);
  if (r) Release(r);
  Release(d);
}

// The weld that keeps every face at its index.
void BM_ConvertLinearFull(benchmark::State& st) {
  OnCopy(st, [&](CObject3D* c) {
    CObject3D* w = c->ConvertLinearFull(SMALLF, -1);
    st.counters["vertices"] = w ? w->nVertices : 0;
    if (w) Release(w);
  });
}

void BM_CalculateNormals(benchmark::State& st) {
  OnCopy(st, [](CObject3D* c) { c->CalculateNormals(-1); });
}

void BM_CalculateNormalsSmoothingGroups2(benchmark::State& st) {
  OnCopy(st, [](CObject3D* c) { c->CalculateNormalsSmoothingGroups2(); });
}

// Area-weighted normals in the plainest form, for scale.
void BM_PlainNormals(benchmark::State& st) {
  OnCopy(st, [](CObject3D* c) {
    for (int i = 0; i < c->nVertices; i++) c->Vertices[i].Norm.Init(0, 0, 0);
    for (int i = 0; i < c->nFaces; i++) {
      CFace& f = c->Faces[i];
      CVector n;
      n.cross(f.v2->Stok - f.v0->Stok, f.v1->Stok - f.v0->Stok);
      for (CVertex* v : {f.v0, f.v1, f.v2}) v->Norm = v->Norm + n;
    }
    for (int i = 0; i < c->nVertices; i++) c->Vertices[i].Norm.Normalise();
  });
}

// Rows on the whole thread budget show the CPU time of every thread of the
// process: on a shared machine it tells the work done from the wait for
// cores.
BENCHMARK(BM_MeshoptRemapPositions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshoptRemapPositionsMaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReorderY)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ReorderYOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReorderAndWeldSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ReorderAndWeldSearchOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WeldSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WeldSearchOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertLinearFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullConvertLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreeConvertLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertLinearA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_zConvertLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Degen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CgalRemoveDegenerateFaces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CgalBuildAndRemoveDegenerateFaces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalculateNormals)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalculateNormalsSmoothingGroups2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainNormals)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The best run of each benchmark (repetitions' aggregate rows are not
  // times to compare).
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckWelds();
  // The time of b over the time of a: above 1 means a is faster.
  auto ratio = [&](const char* a, const char* b) {
    const double x = rep.Of(a), y = rep.Of(b);
    if (std::isnan(x) || std::isnan(y) || x <= 0) return;
    printf("%-40s vs %-32s = %.3gx\n", a, b, y / x);
  };
  printf("\nRatios (1,003,686 vertices; the second's time over the first's, above 1 means the first is faster):\n");
  const double whole = rep.Of("BM_ReorderAndWeldSearch"), meshopt = rep.Of("BM_MeshoptRemapPositions");
  if (!std::isnan(whole) && !std::isnan(meshopt) && whole > 0)
    printf("whole weld (ReorderY + WeldVertices, thread budget) vs meshopt_generateVertexRemap = %.2fx\n",
           meshopt / whole);
  ratio("BM_WeldSearch", "BM_MeshoptRemapPositions");
  ratio("BM_WeldSearch", "BM_MeshoptRemapPositionsMaps");
  ratio("BM_WeldSearchOneThread", "BM_MeshoptRemapPositions");
  ratio("BM_ReorderAndWeldSearch", "BM_MeshoptRemapPositions");
  ratio("BM_ReorderAndWeldSearch", "BM_MeshoptRemapPositionsMaps");
  ratio("BM_ReorderAndWeldSearchOneThread", "BM_MeshoptRemapPositions");
  ratio("BM_ReorderAndWeldSearchOneThread", "BM_MeshoptRemapPositionsMaps");
  ratio("BM_ConvertLinear", "BM_MeshoptRemapPositions");
  ratio("BM_ConvertLinear", "BM_MeshoptRemapPositionsMaps");
  ratio("BM_ConvertLinearFull", "BM_MeshoptRemapPositions");
  // The toolbox welds against the remap they stand beside (aim: within 1.5x).
  ratio("BM_FreeConvertLinear", "BM_MeshoptRemapPositionsMaps");
  ratio("BM_FullConvertLinear", "BM_MeshoptRemapPositions");
  ratio("BM_ConvertLinearA", "BM_MeshoptRemapPositions");
  ratio("BM_zConvertLinear", "BM_MeshoptRemapPositions");
  printf("\nDegenerate faces of a boolean result (about 200,000 faces):\n");
  ratio("BM_Degen", "BM_CgalRemoveDegenerateFaces");
  ratio("BM_Degen", "BM_CgalBuildAndRemoveDegenerateFaces");
  ratio("BM_ReorderY", "BM_MeshoptRemapPositions");
  ratio("BM_ReorderY", "BM_ReorderYOneThread");
  ratio("BM_CalculateNormals", "BM_MeshoptRemapPositions");
  ratio("BM_CalculateNormals", "BM_PlainNormals");
  ratio("BM_CalculateNormalsSmoothingGroups2", "BM_MeshoptRemapPositions");
  ratio("BM_CalculateNormalsSmoothingGroups2", "BM_PlainNormals");
  return qor_bench::Exit();
}
