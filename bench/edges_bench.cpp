// Edge buffers of a 200,000-face closed mesh beside meshoptimizer's
// adjacency index buffer of the same mesh (both pair every edge with the
// face across it). Without a GPU back end the uploads are skipped, so the
// builder's CPU work is what is timed. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "tests/mesh/bsp/solids.h"
#include "bench/smoke.h"

namespace {

// A torus of 317 x 316 quads: 200,344 faces, every edge shared (a smoke
// run: 40 x 40 quads).
CObject3D* Mesh() {
  static CObject3D* m = solids::ToMesh(solids::Torus({0, 0, 0}, 3, 1, qor_bench::Size(317, 40), qor_bench::Size(316, 40)));
  return m;
}

// Every edge of the closed torus pairs two faces: 3F/2 edges, two
// triangles each, whatever the caps.
void CheckEdges(const CVertexBuffer& vb, const CObject3D* m, const char* what) {
  qor_bench::Check(vb.EdgeTriangles == 3 * m->nFaces && vb.EdgeVertices == 6 * m->nFaces,
                   "%s: %d edge triangles and %d vertices for %d faces (%d and %d due)", what, vb.EdgeTriangles,
                   vb.EdgeVertices, m->nFaces, 3 * m->nFaces, 6 * m->nFaces);
}

// With QOR_BENCH_DUMP set, writes the arrays of the buffers both builders
// make (with and without caps, with the source maps), so that two builds'
// buffers can be compared byte for byte.
void DumpBuffers() {
  const char* dir = getenv("QOR_BENCH_DUMP");
  if (!dir || !*dir) return;
  for (int caps = 0; caps < 2; caps++) {
    CVertexBuffer vb;
    vb.CreateDegeneratedEdgesDynamicMerged(Mesh(), 0x100D | 0x2000 | (caps ? 0 : int(VB_NO_CAPS)));
    const std::string path = std::string(dir) + (caps ? "/edges_caps.bin" : "/edges_nocaps.bin");
    if (FILE* f = fopen(path.c_str(), "wb")) {
      const size_t n = size_t(vb.nVertices);
      const int counts[4] = {vb.nVertices, vb.nIndices, vb.EdgeVertices, vb.EdgeTriangles};
      fwrite(counts, sizeof counts, 1, f);
      if (vb.Positions) fwrite(vb.Positions, sizeof(float), 3 * n, f);
      if (vb.Normals) fwrite(vb.Normals, sizeof(float), 3 * n, f);
      if (vb.TexCoo[0]) fwrite(vb.TexCoo[0], sizeof(float), 2 * n, f);
      if (vb.VertexSource) fwrite(vb.VertexSource, sizeof(int32_t), n, f);
      if (vb.NormalSource) fwrite(vb.NormalSource, sizeof(int32_t), n, f);
      if (vb.Indices) fwrite(vb.Indices, sizeof(uint32_t), size_t(vb.nIndices), f);
      fclose(f);
    }
    vb.Release();
  }
}

void BM_CreateDegeneratedEdgesDynamicMerged(benchmark::State& state) {
  CObject3D* m = Mesh();
  for (auto _ : state) {
    CVertexBuffer vb;
    vb.CreateDegeneratedEdgesDynamicMerged(m, 0x100D | 0x2000);
    benchmark::DoNotOptimize(vb.EdgeVertices);
    state.PauseTiming();
    CheckEdges(vb, m, "edges with caps");
    state.ResumeTiming();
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
    state.PauseTiming();
    CheckEdges(vb, m, "edges without caps");
    state.ResumeTiming();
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
  // meshoptimizer finds a face across every edge too: no edge's far
  // corner is one of its own triangle's (what it writes for an open edge).
  int open = 0;
  for (size_t t = 0; t < idx.size() / 3; t++)
    for (int e = 0; e < 3; e++) {
      const unsigned far = out[6 * t + 2 * size_t(e) + 1];
      open += far == idx[3 * t] || far == idx[3 * t + 1] || far == idx[3 * t + 2];
    }
  qor_bench::Check(open == 0, "meshoptimizer's adjacency: %d open edges on the closed torus", open);
}

BENCHMARK(BM_CreateDegeneratedEdgesDynamicMerged)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_CreateDegeneratedEdgesDynamicMergedNoCaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_MeshoptAdjacency)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  DumpBuffers();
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
