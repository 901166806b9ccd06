// The mesh commands: Randomize on 1,000,000 vertices beside scipy's cKDTree
// grouping of the same number of points, DiscreteSmooth of a 1024 x 1024
// map for its 84 passes beside scipy's uniform_filter, and the thickness
// completion of a sheet. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/marching_post.h"
#include "mesh/toolbox/randomize.h"
#include "mesh/toolbox/thickness.h"

namespace {

// A smoke run: 50,000 points, a 256 x 256 map (21 passes), sheets of 20
// and 30 quads.
const int kPoints = qor_bench::Size(1000000, 50000);
const int kSide = qor_bench::Size(1024, 256);
const int kPasses = kSide * 21 / 256;  // trunc(1024 * 21 / 256)

// Random points, each one twice (a split seam everywhere).
CObject3D* doubled_points(int n) {
  auto* o = new CObject3D;
  o->Init(n, 0);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  for (int i = 0; i < n / 2; i++) {
    const CVector p{d(rng), d(rng), d(rng)};
    o->Vertices[i].Stok = o->Vertices[n / 2 + i].Stok = p;
    o->Vertices[i].Norm = o->Vertices[n / 2 + i].Norm = {0, 1, 0};
  }
  return o;
}

void BM_Randomize(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CObject3D* o = doubled_points(kPoints);
    state.ResumeTiming();
    Randomize(o, 1.0f);
    state.PauseTiming();
    o->Free();
    delete o;
    state.ResumeTiming();
  }
}

void BM_DiscreteSmooth(benchmark::State& state) {
  std::vector<unsigned char> map(size_t(kSide) * kSide);
  std::mt19937 rng(2);
  for (auto& b : map) b = static_cast<unsigned char>(rng());
  for (auto _ : state)
    for (int p = 0; p < kPasses; p++) DiscreteSmooth(map.data(), kSide, kSide);
  benchmark::DoNotOptimize(map.data());
}

// A sheet of n x n quads rising towards its border.
CObject3D* sheet(int n) {
  auto* o = new CObject3D;
  o->Init((n + 1) * (n + 1), 2 * n * n);
  const float c = float(n) * 0.5f;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++)
      o->Vertices[j * (n + 1) + i].Stok = {float(i), 0.05f * ((i - c) * (i - c) + (j - c) * (j - c)), float(j)};
  int f = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, d = a + n + 1, e = d + 1;
      o->Faces[f++].Init(a, d, b);
      o->Faces[f++].Init(b, d, e);
    }
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

void BM_CompleteThickness(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CObject3D* o = sheet(int(state.range(0)));
    state.ResumeTiming();
    CompleteThickness(o, 1);
    state.PauseTiming();
    o->Free();
    delete o;
    state.ResumeTiming();
  }
}

double peer_ms(const std::string& args) {
  const std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/bench/meshcmds_peers.py " + args + " 2>/dev/null";
  FILE* py = popen(cmd.c_str(), "r");
  double ms = NAN;
  if (py) {
    if (std::fscanf(py, "%lf", &ms) != 1) ms = NAN;
    pclose(py);
  }
  return ms;
}

// Randomize keeps each doubled point with its twin, moves it along its
// normal (y) alone, by no more than 10000 x m / 600000 (m: twice the
// smallest plus the largest extent of the unit box, at most 3).
void CheckRandomize() {
  CObject3D* o = doubled_points(kPoints);
  std::vector<CVector> before(size_t(o->nVertices));
  for (int i = 0; i < o->nVertices; i++) before[size_t(i)] = o->Vertices[i].Stok;
  Randomize(o, 1.0f);
  int apart = 0, off = 0, moved = 0;
  for (int i = 0; i < kPoints / 2; i++) {
    const CVector a = o->Vertices[i].Stok, b = o->Vertices[kPoints / 2 + i].Stok, p = before[size_t(i)];
    apart += !(a.x == b.x && a.y == b.y && a.z == b.z);
    const float dy = a.y - p.y;
    off += !(a.x == p.x && a.z == p.z && std::fabs(dy) <= 10000.0f * 3 / 600000 + 1e-6f);
    moved += dy != 0;
  }
  o->Free();
  delete o;
  qor_bench::Check(apart == 0 && off == 0 && moved > kPoints / 4,
                   "Randomize: %d of %d doubled points parted, %d moved off their normal or too far, %d moved", apart,
                   kPoints / 2, off, moved);
}

// One pass of DiscreteSmooth against the 11 x 11 box average taken cell
// by cell (the window cut at the edges, integer division).
void CheckSmooth() {
  const int w = 97, h = 61;
  std::vector<unsigned char> map(size_t(w) * h), want(map.size());
  std::mt19937 rng(4);
  for (auto& b : map) b = static_cast<unsigned char>(rng());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int sum = 0, count = 0;
      for (int j = std::max(0, y - 5); j <= std::min(h - 1, y + 5); j++)
        for (int i = std::max(0, x - 5); i <= std::min(w - 1, x + 5); i++) sum += map[size_t(j) * w + i], count++;
      want[size_t(y) * w + x] = static_cast<unsigned char>(sum / count);
    }
  DiscreteSmooth(map.data(), w, h);
  int differ = 0;
  for (size_t k = 0; k < map.size(); k++) differ += map[k] != want[k];
  qor_bench::Check(differ == 0, "DiscreteSmooth: %d of %zu cells differ from the box average", differ, map.size());
}

// The completed sheet is a closed surface: each edge between two corner
// positions (to 1e-4) runs as often one way as the other (corners at one
// position may be separate vertices, for the mapping; the weld leaves a
// few back-to-back pairs of one triangle).
void CheckThickness() {
  CObject3D* o = sheet(20);
  const int faces = o->nFaces;
  CompleteThickness(o, 1);
  std::map<std::array<long, 3>, int> keys;
  const auto key = [&](int v) {
    const CVector& p = o->Vertices[v].Stok;
    const std::array<long, 3> k{std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)};
    return keys.emplace(k, int(keys.size())).first->second;
  };
  std::map<std::pair<int, int>, int> edges;
  for (int f = 0; f < o->nFaces; f++) {
    const int v[3] = {key(o->Faces[f].n0), key(o->Faces[f].n1), key(o->Faces[f].n2)};
    for (int e = 0; e < 3; e++) edges[{v[e], v[(e + 1) % 3]}]++;
  }
  int open = 0;
  for (const auto& [e, n] : edges) {
    const auto back = edges.find({e.second, e.first});
    open += back == edges.end() || back->second != n;
  }
  qor_bench::Check(o->nFaces > 2 * faces && open == 0,
                   "CompleteThickness: %d faces from %d, %d edges not once each way", o->nFaces, faces, open);
  o->Free();
  delete o;
}

}  // namespace

BENCHMARK(BM_Randomize)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_DiscreteSmooth)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));
// 20 x 20 quads (800 faces) and 100 x 100 (20,000 faces): the ring search
// is quadratic in the face count.
BENCHMARK(BM_CompleteThickness)->Arg(20)->Arg(qor_bench::Size(100, 30))->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  TimeReporter reporter;
  RunBenchmarks(&argc, argv, reporter);
  CheckRandomize();
  CheckSmooth();
  CheckThickness();
  const double kd = peer_ms("group " + std::to_string(kPoints));
  const double uf = peer_ms("smooth " + std::to_string(kSide) + " " + std::to_string(kPasses));
  const double rz = reporter.Of("BM_Randomize"), ds = reporter.Of("BM_DiscreteSmooth");
  std::printf("Randomize 1,000,000 vertices: %.1f ms, cKDTree grouping %.1f ms, ratio %.2f (aim <= 2)\n", rz, kd,
              rz / kd);
  std::printf("DiscreteSmooth 1024 x 1024, 84 passes: %.1f ms, uniform_filter %.1f ms, ratio %.2f (aim <= 2)\n", ds, uf,
              ds / uf);
  for (const auto& [name, s] : reporter.run_seconds)
    if (name.find("BM_CompleteThickness") == 0) std::printf("%s: %.1f ms\n", name.c_str(), s * 1000.0);
  return qor_bench::Exit();
}
