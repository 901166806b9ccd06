// The warp along a closed curve (TransformWarpObjectY) of 1,000,000
// vertices along the default 37-point shape, beside the same warp
// vectorised in numpy on one core (bench/edit_warp_numpy.py). The mesh is
// a vertex cloud, so the timing is the warp's own (no face normals). Prints
// the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/editing/warp.h"
#include "mesh/object3d.h"

namespace {

constexpr int kVertices = 1000000;

std::vector<CVector> circle() {
  std::vector<CVector> c;
  for (int i = 0; i < 37; i++) {
    const float a = float(i) * 3.14159265f / 18.0f;
    c.push_back({8.0f * std::cos(a), 0.0f, 8.0f * std::sin(a)});
  }
  return c;
}

void BM_TransformWarpObjectY(benchmark::State& st) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<CVector> source(kVertices);
  for (CVector& p : source) p = {u(rng), u(rng), u(rng)};
  CObject3D o;
  o.Init(kVertices, 0);
  const std::vector<CVector> curve = circle();
  for (auto _ : st) {
    st.PauseTiming();
    for (int v = 0; v < kVertices; v++) o.Vertices[v].Stok = source[size_t(v)];
    st.ResumeTiming();
    TransformWarpObjectY(&o, curve.data(), int(curve.size()));
    benchmark::DoNotOptimize(o.Vertices[0].Stok);
  }
  o.Free();
}
BENCHMARK(BM_TransformWarpObjectY)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  double peer = 0;
  if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/edit_warp_numpy.py 1000000 2>/dev/null", "r")) {
    char what[16];
    double t = 0;
    if (std::fscanf(py, "%15s %lf", what, &t) == 2 && std::strcmp(what, "warp") == 0) peer = t * 1e3;
    pclose(py);
  }
  const double ours = rep.Of("BM_TransformWarpObjectY");
  std::printf("\nWarp along the shaping curve (times in ms, ratio peer / ours: above 1 is faster):\n");
  if (ours > 0 && peer > 0)
    std::printf("  %-36s %9.2f ours, %9.2f peer: %.2fx\n", "TransformWarpObjectY vs numpy", ours, peer, peer / ours);
  return qor_bench::Exit();
}
