// The greedy point-set triangulation of the scripts against scipy's
// Delaunay (Qhull, bench/triangulation_scipy.py) on the same seeded points
// in a square: 50 and 100 points (ours grows by about the third power of
// the count, so the 2,000 points the aim names are out of its reach) and
// 2,000 points for scipy alone. Prints ours over scipy's for each size
// that both ran (the aim: within 5x), and beside it the rounds as written
// (each round tests every triple again), which must give the same
// triangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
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

// The two sizes (a smoke run: 20 and 30 points).
const int kSizes[2] = {qor_bench::Size(50, 20), qor_bench::Size(100, 30)};
// Ours the best of as many runs as scipy's (bench/triangulation_scipy.py
// is asked for 20).
const int kRepeats = qor_bench::Size(20, 1);
// Our triangle count at each size.
std::map<int, std::set<std::array<int32_t, 3>>> ours_triangles;

void BM_Triangulate(benchmark::State& st) {
  const std::vector<float> p = points(int(st.range(0)));
  std::vector<int32_t> tris;
  for (auto _ : st) {
    tris.clear();
    benchmark::DoNotOptimize(qor::tri::TriangulatePoints(p.data(), int32_t(st.range(0)), tris));
  }
  // A triangle and its reverse both come out: count each corner set once.
  std::set<std::array<int32_t, 3>> distinct;
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    std::array<int32_t, 3> k = {tris[t], tris[t + 1], tris[t + 2]};
    std::sort(k.begin(), k.end());
    distinct.insert(k);
  }
  ours_triangles[int(st.range(0))] = distinct;
}

std::map<int, std::vector<int32_t>> swept, rounds;

void BM_TriangulateRounds(benchmark::State& st) {
  const int n = int(st.range(0));
  const std::vector<float> p = points(n);
  std::vector<int32_t> tris;
  for (auto _ : st) benchmark::DoNotOptimize(qor::tri::TriangulatePointsByRounds(p.data(), int32_t(n), tris));
  rounds[n] = tris;
  qor::tri::TriangulatePoints(p.data(), int32_t(n), swept[n]);
}

BENCHMARK(BM_TriangulateRounds)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(BM_Triangulate)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepeats);

// scipy's best time in seconds (0 when it did not run) and its triangles.
double scipy_seconds(int n, std::set<std::array<int32_t, 3>>* triangles = nullptr) {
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
  int listed = 0;
  if (py) {
    if (fscanf(py, "%lf %d", &s, &listed) != 2) s = 0;
    std::array<int32_t, 3> t;
    for (int k = 0; k < listed && fscanf(py, "%d %d %d", &t[0], &t[1], &t[2]) == 3; k++)
      if (triangles) triangles->insert(t);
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
  for (int n : kSizes) {
    const double ours = rep.run_seconds["BM_Triangulate/" + std::to_string(n) + "/iterations:1/repeats:" +
                                        std::to_string(kRepeats) + "/real_time"];
    std::set<std::array<int32_t, 3>> delaunay;
    const double theirs = scipy_seconds(n, &delaunay);
    // The greedy rounds are not Delaunay's (their triangles differ), but
    // both triangulations reach every point, as Qhull's does.
    if (ours_triangles.count(n)) {
      std::vector<int> used(size_t(n), 0), peer_used(size_t(n), 0);
      int outside = 0;
      for (const auto& t : ours_triangles[n])
        for (int32_t v : t) v >= 0 && v < n ? used[size_t(v)] = 1 : outside++;
      for (const auto& t : delaunay)
        for (int32_t v : t)
          if (v >= 0 && v < n) peer_used[size_t(v)] = 1;
      qor_bench::Check(outside == 0 && !ours_triangles[n].empty() && used == peer_used,
                       "%d points: ours reach %d, Delaunay's %d, %d corners out of range", n,
                       int(std::count(used.begin(), used.end(), 1)), int(std::count(peer_used.begin(), peer_used.end(), 1)),
                       outside);
    }
    const double written = rep.run_seconds["BM_TriangulateRounds/" + std::to_string(n) + "/iterations:1/real_time"];
    if (rounds.count(n)) {
      qor_bench::Check(swept[n] == rounds[n], "%d points: the sweep's %zu triangles differ from the rounds' %zu", n,
                       swept[n].size() / 3, rounds[n].size() / 3);
      if (written > 0 && ours > 0)
        printf("%d points: the rounds as written %.1f ms, ours %.1f ms: %.0fx faster, the same triangles\n", n,
               written * 1e3, ours * 1e3, written / ours);
    }
    if (theirs > 0 && ours > 0)
      printf("%d points: ours %.1f ms, scipy Delaunay %.3f ms, ours / scipy = %.0f (aim: 5 or less)\n", n, ours * 1e3,
             theirs * 1e3, ours / theirs);
    else
      printf("%d points: ours %.1f ms, scipy not available\n", n, ours * 1e3);
  }
  const double big = qor_bench::Smoke() ? 0 : scipy_seconds(2000);
  if (big > 0) printf("2000 points: scipy Delaunay %.3f ms; ours not run (at its growth, far beyond a run)\n", big * 1e3);
  return qor_bench::Exit();
}
