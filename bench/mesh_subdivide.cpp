// One step of midpoint subdivision and one pass of length-driven
// subdivision on a 500,000-face closed mesh, beside one step of OpenMesh's
// Loop and midpoint subdividers on the same mesh. Prints the ratios.
#include <benchmark/benchmark.h>

#include <OpenMesh/Tools/Subdivider/Uniform/MidpointT.hh>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/mesh_measures.h"
#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/openmesh_peer.h"

namespace {

using OMesh = openmesh_peer::Mesh;

// A closed torus of 500 x 500 quads: 250,000 vertices, 500,000 faces (60
// x 60 in a smoke run).
const int kQuads = qor_bench::Size(500, 60);
CObject3D* Torus() {
  static CObject3D* t = solids::ToMesh(solids::Torus({0, 0, 0}, 2, 0.7f, kQuads, kQuads));
  return t;
}

OMesh ToOpenMesh(const CObject3D* o) {
  OMesh m;
  std::vector<OMesh::VertexHandle> vh;
  vh.reserve((size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++)
    vh.push_back(m.add_vertex(OMesh::Point(o->Vertices[i].Stok.x, o->Vertices[i].Stok.y, o->Vertices[i].Stok.z)));
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    m.add_face(vh[(size_t)f.n0], vh[(size_t)f.n1], vh[(size_t)f.n2]);
  }
  return m;
}

// Both steps split every face four ways, as OpenMesh's Loop step does:
// the same face count and vertex count (the torus's vertices and its
// edges' midpoints) as Loop's, and the surface kept (the new faces lie in
// the old ones) within 1e-5 of its area.
void CheckSteps() {
  OMesh m = ToOpenMesh(Torus());
  openmesh_peer::SubdivideOnce(m);
  const double area = qor_bench::StoredArea(Torus());
  for (bool length : {false, true}) {
    CObject3D* r = length ? Torus()->TesselateLength2(0.001f) : Torus()->Tesselate2();
    const double a = qor_bench::StoredArea(r);
    qor_bench::Check(size_t(r->nFaces) == m.n_faces() && size_t(r->nVertices) == m.n_vertices() &&
                         std::abs(a - area) <= 1e-5 * area,
                     "%s: %d faces and %d vertices, OpenMesh's Loop step %zu and %zu; area %.6f, the torus's %.6f",
                     length ? "TesselateLength2" : "Tesselate2", r->nFaces, r->nVertices, m.n_faces(), m.n_vertices(),
                     a, area);
    solids::Release(r);
  }
}

void BM_Tesselate2(benchmark::State& st) {
  for (auto _ : st) {
    CObject3D* r = Torus()->Tesselate2();
    st.counters["faces"] = r->nFaces;
    solids::Release(r);
  }
}

void BM_TesselateLength2(benchmark::State& st) {
  // Below every edge: each face splits four ways, as the peers do.
  for (auto _ : st) {
    CObject3D* r = Torus()->TesselateLength2(0.001f);
    st.counters["faces"] = r->nFaces;
    solids::Release(r);
  }
}

template <class Subdivider>
void OpenMeshStep(benchmark::State& st) {
  const OMesh base = ToOpenMesh(Torus());
  for (auto _ : st) {
    st.PauseTiming();
    OMesh m = base;
    st.ResumeTiming();
    openmesh_peer::SubdivideOnce<Subdivider>(m);
    st.counters["faces"] = (double)m.n_faces();
  }
}
void BM_OpenMeshLoop(benchmark::State& st) { OpenMeshStep<openmesh_peer::Loop>(st); }
void BM_OpenMeshMidpoint(benchmark::State& st) { OpenMeshStep<OpenMesh::Subdivider::Uniform::MidpointT<OMesh>>(st); }

BENCHMARK(BM_Tesselate2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TesselateLength2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenMeshLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenMeshMidpoint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Torus();  // built before the first timed run
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckSteps();
  std::printf("\nRatios (500,000 faces; peer time over ours, above 1 means ours is faster):\n");
  rep.PrintRatio("Tesselate2 vs LoopT", "BM_Tesselate2", "BM_OpenMeshLoop");
  rep.PrintRatio("Tesselate2 vs MidpointT", "BM_Tesselate2", "BM_OpenMeshMidpoint");
  rep.PrintRatio("TesselateLength2 vs LoopT", "BM_TesselateLength2", "BM_OpenMeshLoop");
  rep.PrintRatio("TesselateLength2 vs MidpointT", "BM_TesselateLength2", "BM_OpenMeshMidpoint");
  return qor_bench::Exit();
}
