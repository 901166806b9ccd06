// Edge buffers of a 200,000-face closed mesh beside meshoptimizer's
// adjacency index buffer of the same mesh (both pair every edge with the
// face across it). Without a GPU back end the uploads are skipped, so the
// builder's CPU work is what is timed. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstdio>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "tests/mesh/bsp/solids.h"
#include "bench/smoke.h"

namespace {

// A torus of 317 x 316 quads: 200,344 faces, every edge shared.
CObject3D* Mesh() {
  static CObject3D* m = solids::ToMesh(solids::Torus({0, 0, 0}, 3, 1, 317, 316));
  return m;
}

void BM_CreateDegeneratedEdgesDynamicMerged(benchmark::State& state) {
  CObject3D* m = Mesh();
  for (auto _ : state) {
    CVertexBuffer vb;
    vb.CreateDegeneratedEdgesDynamicMerged(m, 0x100D | 0x2000);
    benchmark::DoNotOptimize(vb.EdgeVertices);
    vb.Release();
  }
  state.counters["faces"] = m->nFaces;
}

void BM_CreateDegeneratedEdgesDynamicMergedNoCaps(benchmark::State& state) {
  CObject3D* m = Mesh();
  for (auto _ : state) {
    CVertexBuffer vb;
    vb.CreateDegeneratedEdgesDynamicMerged(m, 0x100D | VB_NO_CAPS);
    benchmark::DoNotOptimize(vb.EdgeVertices);
    vb.Release();
  }
}

void BM_MeshoptAdjacency(benchmark::State& state) {
  CObject3D* m = Mesh();
  std::vector<unsigned> idx;
  std::vector<float> pos;
  for (int f = 0; f < m->nFaces; f++) idx.insert(idx.end(), {unsigned(m->Faces[f].n0), unsigned(m->Faces[f].n1), unsigned(m->Faces[f].n2)});
  for (int i = 0; i < m->nVertices; i++) pos.insert(pos.end(), {m->Vertices[i].Stok.x, m->Vertices[i].Stok.y, m->Vertices[i].Stok.z});
  std::vector<unsigned> out(idx.size() * 2);
  for (auto _ : state) {
    meshopt_generateAdjacencyIndexBuffer(out.data(), idx.data(), idx.size(), pos.data(), size_t(m->nVertices), 12);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_CreateDegeneratedEdgesDynamicMerged)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_CreateDegeneratedEdgesDynamicMergedNoCaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_MeshoptAdjacency)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  auto ratio = [&](const char* a, const char* b) {
    auto x = rep.seconds.find(a), y = rep.seconds.find(b);
    if (x == rep.seconds.end() || y == rep.seconds.end() || y->second <= 0) return;
    printf("%-46s / %-20s = %.2fx\n", a, b, x->second / y->second);
  };
  printf("\nRatios (%d faces; aim: within 2x):\n", Mesh()->nFaces);
  ratio("BM_CreateDegeneratedEdgesDynamicMerged", "BM_MeshoptAdjacency");
  ratio("BM_CreateDegeneratedEdgesDynamicMergedNoCaps", "BM_MeshoptAdjacency");
  return qor_bench::Exit();
}
