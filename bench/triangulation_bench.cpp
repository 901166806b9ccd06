// The greedy point-set triangulation of the scripts against scipy's
// Delaunay (Qhull, bench/triangulation_scipy.py) on the same seeded points
// in a square: 50 and 100 points (ours grows by about the fifth power of
// the count, so the 2,000 points the aim names are out of its reach) and
// 2,000 points for scipy alone. Prints ours over scipy's for each size
// that both ran (the aim: within 5x).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/point_triangulation.h"

namespace {

std::vector<float> points(int n) {
  std::mt19937 rng(2000);
  std::vector<float> p;
  for (int i = 0; i < n; i++) {
    p.push_back(float(rng() % 1000000) / 1000.0f);
    p.push_back(float(rng() % 1000000) / 1000.0f);
    p.push_back(0);
  }
  return p;
}

void BM_Triangulate(benchmark::State& st) {
  const std::vector<float> p = points(int(st.range(0)));
  std::vector<int32_t> tris;
  for (auto _ : st) {
    tris.clear();
    benchmark::DoNotOptimize(qor::tri::TriangulatePoints(p.data(), int32_t(st.range(0)), tris));
  }
}

BENCHMARK(BM_Triangulate)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

double scipy_seconds(int n) {
  const std::vector<float> p = points(n);
  const std::string path = "/tmp/bench_triangulation_" + std::to_string(n) + ".bin";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  const int32_t count = n;
  fwrite(&count, 4, 1, f);
  fwrite(p.data(), 4, p.size(), f);
  fclose(f);
  FILE* py = popen(("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/triangulation_scipy.py " + path + " 20 2>/dev/null").c_str(), "r");
  double s = 0;
  if (py) {
    if (fscanf(py, "%lf", &s) != 1) s = 0;
    pclose(py);
  }
  std::remove(path.c_str());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  printf("\n");
  for (int n : {50, 100}) {
    const double ours = rep.run_seconds["BM_Triangulate/" + std::to_string(n) + "/iterations:1/repeats:2/real_time"];
    const double theirs = scipy_seconds(n);
    if (theirs > 0 && ours > 0)
      printf("%d points: ours %.1f ms, scipy Delaunay %.3f ms, ours / scipy = %.0f (aim: 5 or less)\n", n, ours * 1e3,
             theirs * 1e3, ours / theirs);
    else
      printf("%d points: ours %.1f ms, scipy not available\n", n, ours * 1e3);
  }
  const double big = scipy_seconds(2000);
  if (big > 0) printf("2000 points: scipy Delaunay %.3f ms; ours not run (at its growth, far beyond a run)\n", big * 1e3);
  return qor_bench::Exit();
}
