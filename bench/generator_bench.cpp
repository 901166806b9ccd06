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

// The results against the grid's own: the welded soup has as many
// vertices as meshoptimizer's remap finds and each face keeps its corners'
// positions; the links of the indexed grid pair its 3n^2 - 2n inner edges
// both ways; each sort leaves its keys in order, nearest first.
void CheckResults() {
  CObject3D* soup = Soup();
  std::vector<float> pos(3 * (size_t)soup->nVertices);
  for (int i = 0; i < soup->nVertices; i++) memcpy(&pos[3 * (size_t)i], &soup->Vertices[i].Stok, 12);
  std::vector<unsigned> remap((size_t)soup->nVertices);
  const size_t unique =
      meshopt_generateVertexRemap(remap.data(), nullptr, (size_t)soup->nVertices, pos.data(), (size_t)soup->nVertices, 12);
  CGenerator w;
  w.AddMinimizedVerticesIndexing(soup, 1e-6f);
  int moved = w.nFaces == soup->nFaces ? 0 : -1;
  for (int f = 0; moved >= 0 && f < w.nFaces; f++) {
    const CFace &a = w.Faces[f], &b = soup->Faces[f];
    const auto same = [](const CVector& x, const CVector& y) { return (x - y).Norme() <= 1e-5f; };
    moved += !(same(w.Vertices[a.n0].Stok, b.v0->Stok) && same(w.Vertices[a.n1].Stok, b.v1->Stok) &&
               same(w.Vertices[a.n2].Stok, b.v2->Stok));
  }
  qor_bench::Check(size_t(w.nVertices) == unique && moved == 0,
                   "welded soup: %d vertices, meshoptimizer's remap %zu; %d faces with corners moved", w.nVertices,
                   unique, moved);

  CGenerator t;
  t.Add(Indexed());
  t.SetTopo();
  long links = 0, one_way = 0;
  for (int f = 0; f < t.nFaces; f++)
    for (int g : {t.Faces[f].nf01, t.Faces[f].nf12, t.Faces[f].nf20}) {
      if (g < 0) continue;
      links++;
      const CFace& o = t.Faces[g];
      one_way += g >= t.nFaces || !(o.nf01 == f || o.nf12 == f || o.nf20 == f);
    }
  const long inner = 3L * kCells * kCells - 2L * kCells;
  qor_bench::Check(links == 2 * inner && one_way == 0, "neighbour links: %ld, the grid's inner edges twice %ld; %ld one way",
                   links, 2 * inner, one_way);

  for (bool centroid : {false, true}) {
    CGenerator g;
    g.Add(Soup());
    g.SetFaces();
    const CVector p{3, 5, 7};
    if (centroid) g.Tric(p);
    else g.Tri(p);
    int out_of_order = 0;
    double last = -1;
    for (int f = 0; f < g.nFaces; f++) {
      const CFace& F = g.Faces[f];
      double key = 0;
      CVector c{0, 0, 0};
      for (int k : {F.n0, F.n1, F.n2}) {
        const CVector d = g.Vertices[k].Stok - p;
        key = std::fmax(key, std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z));
        c = c + g.Vertices[k].Stok;
      }
      if (centroid) {
        const CVector d = c * (1.0f / 3) - p;
        key = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
      }
      out_of_order += key < last - 1e-4;
      last = key;
    }
    qor_bench::Check(g.nFaces == Soup()->nFaces && out_of_order == 0, "%s: %d of %d faces out of order", centroid ? "Tric" : "Tri",
                     out_of_order, g.nFaces);
  }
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
  CheckResults();
  const auto ref = rep.seconds.find("BM_MeshoptRemap");
  if (ref == rep.seconds.end() || ref->second <= 0) return qor_bench::Exit();
  printf("\nRatios to meshoptimizer's vertex remap (49,928 faces, 149,784 soup vertices):\n");
  for (const char* name : {"BM_SetTopo", "BM_AddMinimizedVerticesIndexing", "BM_Tri", "BM_Tric"}) {
    auto it = rep.seconds.find(name);
    if (it != rep.seconds.end()) printf("  %-34s %.2fx\n", name, it->second / ref->second);
  }
  return qor_bench::Exit();
}
