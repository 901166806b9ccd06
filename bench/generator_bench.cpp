// The accumulator on a 50,000-face pool: neighbour links, the welding
// append and the distance sort, side by side with meshoptimizer's vertex
// remap of the same soup. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "bench/smoke.h"

namespace {

constexpr int kCells = 158;  // 2 x 158 x 158 = 49,928 faces

// A wavy grid, indexed (shared corners) or as a triangle soup.
CObject3D* MakeGrid(bool soup) {
  const int n = kCells;
  std::vector<CVector> grid((size_t)(n + 1) * (n + 1));
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      const float x = 10.0f * i / n, z = 10.0f * j / n;
      grid[(size_t)j * (n + 1) + i] = CVector{x, 0.3f * std::sin(x) * std::cos(1.3f * z), z};
    }
  CObject3D* o = new CObject3D;
  o->Init(soup ? 6 * n * n : (n + 1) * (n + 1), 2 * n * n);
  memset(o->Vertices, 0, sizeof(CVertex) * o->nVertices);
  memset(o->Faces, 0, sizeof(CFace) * o->nFaces);
  if (!soup)
    for (size_t i = 0; i < grid.size(); i++) o->Vertices[i].Stok = grid[i];
  int v = 0, f = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      const int tri[6] = {a, c, b, b, c, d};
      for (int t = 0; t < 2; t++) {
        int k[3];
        for (int q = 0; q < 3; q++) {
          k[q] = soup ? v : tri[3 * t + q];
          if (soup) o->Vertices[v++].Stok = grid[tri[3 * t + q]];
        }
        o->Faces[f++].Init(k[0], k[1], k[2]);
      }
    }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->CalculateFaceNormals();
  o->Calculate();
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].NormCalc = o->Faces[i].Norm;
  return o;
}

CObject3D* Soup() {
  static CObject3D* s = MakeGrid(true);
  return s;
}

CObject3D* Indexed() {
  static CObject3D* s = MakeGrid(false);
  return s;
}

void BM_MeshoptRemap(benchmark::State& st) {
  CObject3D* o = Soup();
  std::vector<float> pos(3 * (size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++) memcpy(&pos[3 * (size_t)i], &o->Vertices[i].Stok, 12);
  std::vector<unsigned> remap((size_t)o->nVertices);
  for (auto _ : st)
    st.counters["vertices"] = (double)meshopt_generateVertexRemap(remap.data(), nullptr, (size_t)o->nVertices,
                                                                   pos.data(), (size_t)o->nVertices, 12);
}

void BM_SetTopo(benchmark::State& st) {
  CGenerator g;
  g.Add(Indexed());
  for (auto _ : st) g.SetTopo();
  st.counters["faces"] = g.nFaces;
}

void BM_AddMinimizedVerticesIndexing(benchmark::State& st) {
  CGenerator g;
  for (auto _ : st) {
    g.nVertices = g.nFaces = 0;
    g.AddMinimizedVerticesIndexing(Soup(), 1e-6f);
  }
  st.counters["vertices"] = g.nVertices;
}

void BM_Tri(benchmark::State& st) {
  CGenerator g;
  g.Add(Soup());
  g.SetFaces();
  // Alternate the viewpoint so that every run sorts anew.
  const CVector p[2] = {CVector{0, 5, 0}, CVector{10, 5, 10}};
  int k = 0;
  for (auto _ : st) g.Tri(p[k++ & 1]);
}

void BM_Tric(benchmark::State& st) {
  CGenerator g;
  g.Add(Soup());
  g.SetFaces();
  const CVector p[2] = {CVector{0, 5, 0}, CVector{10, 5, 10}};
  int k = 0;
  for (auto _ : st) g.Tric(p[k++ & 1]);
}

BENCHMARK(BM_MeshoptRemap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetTopo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddMinimizedVerticesIndexing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tri)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tric)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  const auto ref = rep.seconds.find("BM_MeshoptRemap");
  if (ref == rep.seconds.end() || ref->second <= 0) return 0;
  printf("\nRatios to meshoptimizer's vertex remap (49,928 faces, 149,784 soup vertices):\n");
  for (const char* name : {"BM_SetTopo", "BM_AddMinimizedVerticesIndexing", "BM_Tri", "BM_Tric"}) {
    auto it = rep.seconds.find(name);
    if (it != rep.seconds.end()) printf("  %-34s %.2fx\n", name, it->second / ref->second);
  }
  return qor_bench::Exit();
}
