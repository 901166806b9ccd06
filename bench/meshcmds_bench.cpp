// The mesh commands: Randomize on 1,000,000 vertices beside scipy's cKDTree
// grouping of the same number of points, DiscreteSmooth of a 1024 x 1024
// map for its 84 passes beside scipy's uniform_filter, and the thickness
// completion of a sheet. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/marching_post.h"
#include "mesh/toolbox/randomize.h"
#include "mesh/toolbox/thickness.h"

namespace {

constexpr int kPoints = 1000000;
constexpr int kSide = 1024;
constexpr int kPasses = 84;  // trunc(1024 * 21 / 256)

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

}  // namespace

BENCHMARK(BM_Randomize)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_DiscreteSmooth)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));
// 20 x 20 quads (800 faces) and 100 x 100 (20,000 faces): the ring search
// is quadratic in the face count.
BENCHMARK(BM_CompleteThickness)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  TimeReporter reporter;
  RunBenchmarks(&argc, argv, reporter);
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
