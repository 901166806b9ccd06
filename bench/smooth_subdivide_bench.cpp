// The smooth subdivision of a 100,000-face closed mesh beside one step of
// OpenMesh's Loop scheme, and the small-face merge and the half
// simplification of a 200,000-face mesh beside meshoptimizer's simplifier
// at half the faces. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/mesh_measures.h"
#include "bench/smoke.h"
#include "bench/time_reporter.h"
#include "mesh/editing/patches.h"
#include "mesh/editing/repair.h"
#include "mesh/editing/simplify.h"
#include "mesh/editing/smooth.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/openmesh_peer.h"

namespace {

using OMesh = openmesh_peer::Mesh;

// Tori of 224 x 224 quads (100,352 faces) and 317 x 316 (200,344 faces),
// every vertex shared.
// A smoke run: tori of 40 x 40 and 60 x 60.
const int kSmall = qor_bench::Size(224, 40), kLargeU = qor_bench::Size(317, 60), kLargeV = qor_bench::Size(316, 60);
CObject3D* Small() {
  static CObject3D* m = solids::ToMesh(solids::Torus({0, 0, 0}, 3, 1, kSmall, kSmall));
  return m;
}
CObject3D* Large() {
  static CObject3D* m = solids::ToMesh(solids::Torus({0, 0, 0}, 3, 1, kLargeU, kLargeV));
  return m;
}

void Arrays(const CObject3D* m, std::vector<unsigned>& idx, std::vector<float>& pos) {
  idx.clear();
  pos.clear();
  for (int f = 0; f < m->nFaces; f++) idx.insert(idx.end(), {unsigned(m->Faces[f].n0), unsigned(m->Faces[f].n1), unsigned(m->Faces[f].n2)});
  for (int i = 0; i < m->nVertices; i++) pos.insert(pos.end(), {m->Vertices[i].Stok.x, m->Vertices[i].Stok.y, m->Vertices[i].Stok.z});
}

void BM_Nurbs(benchmark::State& state) {
  CObject3D* m = Small();
  for (auto _ : state) {
    CObject3D* r = nurbs(m);
    benchmark::DoNotOptimize(r);
    solids::Release(r);
  }
  state.counters["faces"] = m->nFaces;
}

void BM_NurbsLow(benchmark::State& state) {
  CObject3D* m = Small();
  for (auto _ : state) {
    CObject3D* r = nurbslow(m);
    benchmark::DoNotOptimize(r);
    solids::Release(r);
  }
}

// The mesh as OpenMesh's, its faces turned to OpenMesh's counter-clockwise
// outside.
OMesh ToOpenMesh(const CObject3D* m) {
  OMesh om;
  std::vector<OMesh::VertexHandle> vh;
  for (int i = 0; i < m->nVertices; i++) {
    const CVector& p = m->Vertices[i].Stok;
    vh.push_back(om.add_vertex(OMesh::Point(p.x, p.y, p.z)));
  }
  for (int f = 0; f < m->nFaces; f++) om.add_face(vh[size_t(m->Faces[f].n0)], vh[size_t(m->Faces[f].n2)], vh[size_t(m->Faces[f].n1)]);
  return om;
}

void BM_OpenMeshLoop(benchmark::State& state) {
  CObject3D* m = Small();
  const OMesh base = ToOpenMesh(m);
  for (auto _ : state) {
    state.PauseTiming();
    OMesh om = base;
    state.ResumeTiming();
    openmesh_peer::SubdivideOnce(om);
    benchmark::DoNotOptimize(om.n_faces());
  }
}

void BM_MergeSingle(benchmark::State& state) {
  // No face is small at length 0: the whole mesh is searched (the old
  // neighbour scans made this quadratic).
  for (auto _ : state) {
    state.PauseTiming();
    CObject3D* m = Large()->Duplicate2();
    state.ResumeTiming();
    benchmark::DoNotOptimize(MergeSingle(m, 0.0f));
    state.PauseTiming();
    solids::Release(m);
    state.ResumeTiming();
  }
}

void BM_ReduceHalf(benchmark::State& state) {
  CObject3D* m = Large();
  for (auto _ : state) {
    CObject3D* w = ConvertLinear(m);
    CObject3D* r = ReduceSimplyfier(w, 50);
    benchmark::DoNotOptimize(r);
    solids::Release(r);
    solids::Release(w);
  }
}

void BM_MeshoptSimplifyHalf(benchmark::State& state) {
  std::vector<unsigned> idx;
  std::vector<float> pos;
  Arrays(Large(), idx, pos);
  std::vector<unsigned> out(idx.size());
  for (auto _ : state) {
    const size_t n = meshopt_simplify(out.data(), idx.data(), idx.size(), pos.data(), pos.size() / 3, 12, idx.size() / 2, 1.0f, 0, nullptr);
    benchmark::DoNotOptimize(n);
  }
}

// The smooth subdivision against OpenMesh's Loop step on the same torus:
// nine faces for each (the full split) or four (the low one, as Loop),
// and the smoothed surface's area within 3% of Loop's; the merge at
// length 0 leaves every face; the half reduction keeps 40 to 60% of the
// welded faces and the area within 5%, as meshoptimizer's does.
void CheckResults() {
  CObject3D* m = Small();
  OMesh om = ToOpenMesh(m);
  openmesh_peer::SubdivideOnce(om);
  double loop_area = 0;
  for (auto f : om.faces()) {
    auto h = om.halfedge_handle(f);
    const OMesh::Point a = om.point(om.to_vertex_handle(h)), b = om.point(om.to_vertex_handle(om.next_halfedge_handle(h))),
                       c = om.point(om.from_vertex_handle(h));
    loop_area += 0.5 * double(((b - a) % (c - a)).norm());
  }
  for (bool low : {false, true}) {
    CObject3D* r = low ? nurbslow(m) : nurbs(m);
    const double a = r ? qor_bench::StoredArea(r) : 0;
    const size_t faces = low ? size_t(om.n_faces()) : 9 * size_t(m->nFaces);
    qor_bench::Check(r && size_t(r->nFaces) == faces && std::abs(a - loop_area) <= 0.03 * loop_area,
                     "%s: %d faces (%zu wanted; OpenMesh's Loop step %zu); area %.4f, Loop's %.4f",
                     low ? "nurbslow" : "nurbs", r ? r->nFaces : -1, faces, size_t(om.n_faces()), a, loop_area);
    if (r) solids::Release(r);
  }

  CObject3D* c = Large()->Duplicate2();
  MergeSingle(c, 0.0f);
  qor_bench::Check(c->nFaces == Large()->nFaces, "MergeSingle at length 0: %d faces of %d", c->nFaces, Large()->nFaces);
  solids::Release(c);

  CObject3D* w = ConvertLinear(Large());
  CObject3D* r = ReduceSimplyfier(w, 50);
  std::vector<unsigned> idx;
  std::vector<float> pos;
  Arrays(Large(), idx, pos);
  std::vector<unsigned> out(idx.size());
  const size_t mo = meshopt_simplify(out.data(), idx.data(), idx.size(), pos.data(), pos.size() / 3, 12, idx.size() / 2, 1.0f, 0, nullptr) / 3;
  const double area = qor_bench::StoredArea(Large()), got = r ? qor_bench::StoredArea(r) : 0;
  qor_bench::Check(r && r->nFaces >= w->nFaces * 2 / 5 && r->nFaces <= w->nFaces * 3 / 5 && std::abs(got - area) <= 0.05 * area,
                   "half reduction: %d faces of %d (meshoptimizer %zu), area %.4f of %.4f", r ? r->nFaces : -1,
                   w->nFaces, mo, got, area);
  if (r) solids::Release(r);
  solids::Release(w);
}

BENCHMARK(BM_Nurbs)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_NurbsLow)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_OpenMeshLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_MergeSingle)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_ReduceHalf)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_MeshoptSimplifyHalf)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  CheckResults();
  auto ratio = [&](const char* a, const char* b) {
    auto x = rep.seconds.find(a), y = rep.seconds.find(b);
    if (x == rep.seconds.end() || y == rep.seconds.end() || y->second <= 0) return;
    printf("%-24s / %-24s = %.2fx\n", a, b, x->second / y->second);
  };
  printf("\nRatios (subdivision on %d faces, aim within 1.5x of OpenMesh; merge and reduction on %d faces):\n",
         Small()->nFaces, Large()->nFaces);
  ratio("BM_Nurbs", "BM_OpenMeshLoop");
  ratio("BM_NurbsLow", "BM_OpenMeshLoop");
  ratio("BM_MergeSingle", "BM_MeshoptSimplifyHalf");
  ratio("BM_ReduceHalf", "BM_MeshoptSimplifyHalf");
  return qor_bench::Exit();
}
