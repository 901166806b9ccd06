// The T-junction repair's question (which open corner lies on this edge,
// nearest its start) asked of the k-d tree beside the full scan of every
// corner that the repair made before (its time grew with the corners times
// the edges, pass after pass: 6.9 s for one cut of merged clouds). The
// corners of a fine grid over a sphere, the edges of a coarse one over the
// same sphere and one through a fine corner in each cell; QOR_EDGE_POINTS_GRID sets
// the fine grid's side (400 by default, 24 in a smoke run). The answers of
// both are compared for every edge; prints the time ratio at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/smoke.h"
#include "bench/time_reporter.h"
#include "mesh/bsp/edge_points.h"

namespace {

constexpr float kEps = 1e-4f;

int Side() {
  const int fallback = qor_bench::Size(400, 24);
  const char* e = std::getenv("QOR_EDGE_POINTS_GRID");
  const int n = e ? std::atoi(e) : fallback;
  return n >= 4 ? n : fallback;
}

CVector OnSphere(float u, float v) {
  const float a = u * 6.2831853f, b = v * 3.1415926f;
  return {std::sin(b) * std::cos(a), std::cos(b), std::sin(b) * std::sin(a)};
}

struct Input {
  std::vector<CVector> corners;
  std::vector<int> ids;
  std::vector<std::pair<CVector, CVector>> edges;
};

// The coarse edges join fine corners four lines apart: the fine corners
// between their ends lie on the sphere, off the straight edge, and are
// missed; a third edge of each cell runs through a fine corner's place,
// which is found.
Input Make(int n) {
  Input in;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) {
      in.corners.push_back(OnSphere(float(i) / float(n), float(j) / float(n)));
      in.ids.push_back(int(in.ids.size()));
    }
  const int step = 4;
  for (int i = 0; i + step <= n; i += step)
    for (int j = 0; j + step <= n; j += step) {
      const CVector a = OnSphere(float(i) / float(n), float(j) / float(n));
      in.edges.push_back({a, OnSphere(float(i + step) / float(n), float(j) / float(n))});
      in.edges.push_back({a, OnSphere(float(i) / float(n), float(j + step) / float(n))});
      // An edge through a fine corner's place: the middle one lies on it.
      const CVector m = OnSphere(float(i + step / 2) / float(n), float(j + step / 2) / float(n));
      in.edges.push_back({m * 2.0f - a, a});
    }
  return in;
}

int Scan(const Input& in, const CVector& a, const CVector& b) {
  const CVector AB = b - a;
  const float len2 = AB.NormeCarree();
  if (!(len2 > 0) || !std::isfinite(len2)) return -1;
  const float tmin = kEps / std::sqrt(len2);
  int best = -1;
  float bestT = 2;
  for (size_t i = 0; i < in.corners.size(); i++) {
    float t;
    if (OnEdge(a, AB, len2, tmin, in.corners[i], kEps, &t) && t < bestT) best = in.ids[i], bestT = t;
  }
  return best;
}

void BM_Tree(benchmark::State& state) {
  const Input in = Make(Side());
  EdgePoints index;
  for (auto _ : state) {
    index.Build(in.corners, in.ids);
    uint64_t tested = 0;
    for (const auto& [a, b] : in.edges) benchmark::DoNotOptimize(index.NearestAlong(a, b, kEps, -1, -1, &tested));
  }
  int found = 0;
  for (const auto& [a, b] : in.edges) {
    uint64_t tested = 0;
    const int t = index.NearestAlong(a, b, kEps, -1, -1, &tested), s = Scan(in, a, b);
    found += t >= 0;
    if (!qor_bench::Check(t == s, "edge (%g %g %g)-(%g %g %g): tree %d, scan %d", a.x, a.y, a.z, b.x, b.y, b.z, t, s))
      break;
  }
  state.counters["found"] = found;
}

void BM_Scan(benchmark::State& state) {
  const Input in = Make(Side());
  for (auto _ : state)
    for (const auto& [a, b] : in.edges) benchmark::DoNotOptimize(Scan(in, a, b));
}

BENCHMARK(BM_Tree)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter reporter;
  RunBenchmarks(&argc, argv, reporter);
  const Input in = Make(Side());
  std::printf("corners on edges, %zu corners, %zu edges (aim: the scan 10x the tree's time or more):\n",
              in.corners.size(), in.edges.size());
  reporter.PrintRatio("tree / scan", "BM_Tree", "BM_Scan");
  return qor_bench::Exit();
}
