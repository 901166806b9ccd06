// The voxel navigation mesh on a 100,352-face relief at resolution 32
// beside its sampling step alone (with the peak memory of the process),
// the wall removal by a hash of sorted index triples beside the walk over
// all face pairs with equal index sums, and the bank reader on a
// 1,002,001-vertex bank beside a raw read of its file. Prints the ratios.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "foundation/bytereader.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/bank_file.h"
#include "mesh/toolbox/small.h"
#include "mesh/toolbox/voxels.h"
#include "bench/smoke.h"

namespace {

// A smoke run: a 64 x 64 relief, 4^3 boxes, a bank of 101 x 101 vertices.
const int kRelief = qor_bench::Size(224, 64), kBoxes = qor_bench::Size(10, 4), kBank = qor_bench::Size(1000, 100);

// An n x n grid of quads over [0, 4] x [0, 4] with a wavy height.
CObject3D* relief(int n) {
  auto* o = new CObject3D();
  o->Init((n + 1) * (n + 1), 2 * n * n);
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) {
      const float x = 4.0f * float(j) / float(n), z = 4.0f * float(i) / float(n);
      o->Vertices[i * (n + 1) + j].Stok = {x, 0.5f * std::sin(2 * x) * std::cos(2 * z), z};
    }
  int f = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
      o->Faces[f++].Init(a, c, b);
      o->Faces[f++].Init(b, c, d);
    }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

void BM_VoxelNavMesh(benchmark::State& state) {
  CObject3D* m = relief(kRelief);
  VoxelNavOptions opt;
  opt.resolution = 32;
  for (auto _ : state) {
    CObject3D* g = m->Duplicate2();
    CObject3D* o = VoxelNavMesh(g, {0, 0, 0}, opt, nullptr);
    benchmark::DoNotOptimize(o);
    DisposeObject(o);
    DisposeObject(g);
  }
  DisposeObject(m);
}

void BM_VoxelSampling(benchmark::State& state) {
  CObject3D* m = relief(kRelief);
  VoxelMap map;
  float s = 0;
  CVector lo{0, -0.5f, 0}, e{4, 1, 4};
  VoxelNavGrid(lo, e, 32, 32, map, s);
  for (auto _ : state) {
    std::vector<uint8_t> grid(size_t(map.cells()), 0);
    VoxelSampleSurface(*m, map, s, [&](size_t i) { grid[i] = 1; }, nullptr);
    benchmark::DoNotOptimize(grid.data());
  }
  DisposeObject(m);
}

// n^3 welded unit boxes: the mesh the wall removal meets.
CObject3D* welded_boxes(int n) {
  auto* all = new CObject3D();
  CObject3D* box = Cube(1, 1, 1);
  all->Init(0, 0);
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++) {
        box->Coo = {float(x), float(y), float(z)};
        box->Calculate();
        CObject3D* placed = box->Duplicate2();
        for (int i = 0; i < placed->nVertices; i++) placed->Vertices[i].Stok = placed->Vertices[i].Calc;
        all->Add(placed);
        DisposeObject(placed);
      }
  DisposeObject(box);
  CObject3D* w = ConvertLinear(all, SMALLF2, 100.0f, 1);
  DisposeObject(all);
  return w;
}

void BM_WallsHash(benchmark::State& state) {
  CObject3D* w = welded_boxes(kBoxes);
  for (auto _ : state) benchmark::DoNotOptimize(VoxelRemoveWalls(w));
  DisposeObject(w);
}

void BM_WallsEqualSumPairs(benchmark::State& state) {
  CObject3D* w = welded_boxes(kBoxes);
  for (auto _ : state) {
    std::vector<int> sum(size_t(w->nFaces));
    for (int f = 0; f < w->nFaces; f++) w->Faces[f].tag = 0, sum[size_t(f)] = w->Faces[f].n0 + w->Faces[f].n1 + w->Faces[f].n2;
    for (int i = 0; i < w->nFaces; i++)
      for (int j = i + 1; j < w->nFaces; j++) {
        if (sum[size_t(i)] != sum[size_t(j)]) continue;
        const CFace &a = w->Faces[i], &b = w->Faces[j];
        const int x[3] = {a.n0, a.n1, a.n2}, y[3] = {b.n0, b.n1, b.n2};
        int eq = 0;
        for (int p : x)
          for (int q : y) eq += p == q;
        if (eq == 3) w->Faces[i].tag = w->Faces[j].tag = 1;
      }
    benchmark::DoNotOptimize(w->Faces[0].tag);
  }
  DisposeObject(w);
}

std::string bank_path() { return "/tmp/qor_bench_bank_" + std::to_string(getpid()) + ".tmp"; }

void write_bank() {
  CObject3D* m = relief(kBank);
  const std::vector<uint8_t> b = BankBytes(*m);
  DisposeObject(m);
  FILE* f = fopen(bank_path().c_str(), "wb");
  if (!f) return;
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

void BM_BankLoad(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    qor::read_whole_file(bank_path().c_str(), bytes, size_t(1) << 31);
    CObject3D* o = ReadBank(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(o);
    DisposeObject(o);
  }
}

void BM_BankRawRead(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    qor::read_whole_file(bank_path().c_str(), bytes, size_t(1) << 31);
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The wall removal against the walk over all face pairs: the same faces
// tagged, the walls between the n^3 boxes (two faces of each of the
// 3 n^2 (n - 1) shared squares' two triangles); the bank read back holds
// the relief's vertices and faces as written; the navigation mesh has
// faces, all within the relief's box.
void CheckResults() {
  CObject3D* w = welded_boxes(kBoxes);
  const int tagged = VoxelRemoveWalls(w);
  std::vector<int> ours(size_t(w->nFaces));
  for (int f = 0; f < w->nFaces; f++) ours[size_t(f)] = w->Faces[f].tag;
  int differ = 0, walk = 0;
  for (int i = 0; i < w->nFaces; i++) {
    int shared = 0;
    const CFace& a = w->Faces[i];
    for (int j = 0; j < w->nFaces && !shared; j++) {
      if (j == i) continue;
      const CFace& b = w->Faces[j];
      int eq = 0;
      for (int p : {a.n0, a.n1, a.n2})
        for (int q : {b.n0, b.n1, b.n2}) eq += p == q;
      shared = eq == 3;
    }
    walk += shared;
    differ += shared != ours[size_t(i)];
  }
  const int walls = 2 * 2 * 3 * kBoxes * kBoxes * (kBoxes - 1);
  qor_bench::Check(differ == 0 && tagged == walk && walk == walls,
                   "wall removal: %d faces tagged, the pair walk %d (%d differ), the boxes' walls %d", tagged, walk,
                   differ, walls);
  DisposeObject(w);

  std::vector<uint8_t> bytes;
  qor::read_whole_file(bank_path().c_str(), bytes, size_t(1) << 31);
  CObject3D* o = ReadBank(bytes.data(), bytes.size());
  CObject3D* m = relief(kBank);
  int off = o && o->nVertices == m->nVertices && o->nFaces == m->nFaces ? 0 : -1;
  for (int i = 0; off >= 0 && i < m->nVertices; i++) {
    const CVector a = o->Vertices[i].Stok, b = m->Vertices[i].Stok;
    off += !(a.x == b.x && a.y == b.y && a.z == b.z);
  }
  for (int f = 0; off >= 0 && f < m->nFaces; f++)
    off += !(o->Faces[f].n0 == m->Faces[f].n0 && o->Faces[f].n1 == m->Faces[f].n1 && o->Faces[f].n2 == m->Faces[f].n2);
  qor_bench::Check(off == 0, "bank: %d vertices or faces read back off the relief's (%d vertices read, %d written)",
                   off, o ? o->nVertices : -1, m->nVertices);
  if (o) DisposeObject(o);
  DisposeObject(m);

  CObject3D* g = relief(kRelief);
  VoxelNavOptions opt;
  opt.resolution = 32;
  CObject3D* nav = VoxelNavMesh(g, {0, 0, 0}, opt, nullptr);
  int outside = 0;
  for (int i = 0; nav && i < nav->nVertices; i++) {
    const CVector p = nav->Vertices[i].Stok;
    outside += !(p.x >= -0.2f && p.x <= 4.2f && p.y >= -0.7f && p.y <= 0.7f && p.z >= -0.2f && p.z <= 4.2f);
  }
  qor_bench::Check(nav && nav->nFaces > 0 && outside == 0, "navigation mesh: %d faces, %d vertices outside the relief's box",
                   nav ? nav->nFaces : -1, outside);
  if (nav) DisposeObject(nav);
  DisposeObject(g);
}

}  // namespace

BENCHMARK(BM_VoxelSampling)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1));
BENCHMARK(BM_VoxelNavMesh)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1));
BENCHMARK(BM_WallsHash)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));
BENCHMARK(BM_WallsEqualSumPairs)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(2, 1));
BENCHMARK(BM_BankRawRead)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));
BENCHMARK(BM_BankLoad)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  write_bank();
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  CheckResults();
  remove(bank_path().c_str());
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const double tool = reporter.Of("BM_VoxelNavMesh"), sampling = reporter.Of("BM_VoxelSampling");
  std::printf("voxel navigation mesh, 100,352 faces at 32: %.1f ms, sampling alone %.1f ms, ratio %.2f (aim <= 2); "
              "peak memory %.0f MB\n",
              tool, sampling, tool / sampling, double(u.ru_maxrss) / 1024.0);
  const double hash = reporter.Of("BM_WallsHash"), pairs = reporter.Of("BM_WallsEqualSumPairs");
  std::printf("wall removal on 1,000 welded boxes: hash %.2f ms, equal-sum pairs %.1f ms, pairs / hash %.1f\n", hash,
              pairs, pairs / hash);
  const double load = reporter.Of("BM_BankLoad"), raw = reporter.Of("BM_BankRawRead");
  std::printf("bank of 1,002,001 vertices: load %.1f ms, raw read %.1f ms, ratio %.2f (aim <= 1.5)\n", load, raw,
              load / raw);
  return qor_bench::Exit();
}
