// The next point on a shortest route over a 1,024 x 1,024 8-connected grid
// graph with 20 % of its cells blocked, for 100 seeded start and goal
// pairs, against Boost Graph's astar_search on the same graph and
// networkx's astar_path (bench/routes_networkx.py, timed on a few pairs:
// an estimate per search). Prints each peer's time per search over ours:
// 1 or more is at or ahead of the peer.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/route_graph.h"

namespace {

// A smoke run: a 128 x 128 grid and 10 searches.
const int kSide = qor_bench::Size(1024, 128);
const int kPairs = qor_bench::Size(100, 10);
const int kRepeats = qor_bench::Size(2, 1);

// Each search's route length, ours and Boost Graph's (-1: no route).
std::vector<double> ours_length, boost_length;

struct Grid {
  std::vector<uint8_t> blocked;
  std::vector<std::pair<int, int>> links;
  std::vector<std::pair<int, int>> pairs;
};

const Grid& grid() {
  static Grid g = [] {
    Grid r;
    std::mt19937 rng(1024);
    r.blocked.resize(size_t(kSide) * kSide);
    for (auto& b : r.blocked) b = (rng() % 100) < 20 ? 1 : 0;
    auto free = [&](int x, int y) { return x >= 0 && y >= 0 && x < kSide && y < kSide && !r.blocked[size_t(y) * kSide + x]; };
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        if (!free(x, y)) continue;
        const int a = y * kSide + x;
        const int d[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
        for (const auto& k : d)
          if (free(x + k[0], y + k[1])) r.links.push_back({a, (y + k[1]) * kSide + x + k[0]});
      }
    std::vector<int> open;
    for (int i = 0; i < kSide * kSide; i++)
      if (!r.blocked[size_t(i)]) open.push_back(i);
    for (int i = 0; i < kPairs; i++) r.pairs.push_back({open[rng() % open.size()], open[rng() % open.size()]});
    return r;
  }();
  return g;
}

void BM_RouteGraph(benchmark::State& st) {
  const Grid& g = grid();
  qor::route::RouteGraph rg;
  for (int i = 0; i < kSide * kSide; i++) rg.add_point({float(i % kSide), float(i / kSide), 0});
  for (const auto& l : g.links) rg.add_link(l.first, l.second);
  rg.next_on_route(g.pairs[0].first, g.pairs[0].second);  // builds the adjacency
  for (auto _ : st)
    for (const auto& p : g.pairs) benchmark::DoNotOptimize(rg.next_on_route(p.first, p.second));
  ours_length.clear();
  for (const auto& p : g.pairs) {
    double length = -1;
    rg.next_on_route(p.first, p.second, &length);
    ours_length.push_back(length);
  }
}

struct Found {};

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, double>>;

struct Heuristic : boost::astar_heuristic<BoostGraph, double> {
  int goal;
  explicit Heuristic(int g) : goal(g) {}
  double operator()(size_t v) const {
    return std::hypot(double(int(v) % kSide - goal % kSide), double(int(v) / kSide - goal / kSide));
  }
};

struct GoalVisitor : boost::default_astar_visitor {
  size_t goal;
  explicit GoalVisitor(size_t g) : goal(g) {}
  void examine_vertex(size_t v, const BoostGraph&) const {
    if (v == goal) throw Found();
  }
};

void BM_BoostAstar(benchmark::State& st) {
  const Grid& g = grid();
  BoostGraph bg(size_t(kSide) * kSide);
  for (const auto& l : g.links) {
    const int dx = l.first % kSide - l.second % kSide, dy = l.first / kSide - l.second / kSide;
    boost::add_edge(size_t(l.first), size_t(l.second), std::sqrt(double(dx * dx + dy * dy)), bg);
  }
  std::vector<size_t> pred(boost::num_vertices(bg));
  std::vector<double> dist(boost::num_vertices(bg));
  boost_length.clear();
  for (auto _ : st)
    for (const auto& p : g.pairs) {
      bool found = false;
      try {
        boost::astar_search(bg, size_t(p.first), Heuristic(p.second),
                            boost::predecessor_map(pred.data()).distance_map(dist.data()).visitor(GoalVisitor(size_t(p.second))));
      } catch (const Found&) {
        found = true;
      }
      benchmark::DoNotOptimize(pred[size_t(p.second)]);
      if (boost_length.size() < g.pairs.size()) boost_length.push_back(found ? dist[size_t(p.second)] : -1);
    }
}

BENCHMARK(BM_RouteGraph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_BoostAstar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepeats);

double networkx_seconds() {
  const Grid& g = grid();
  const std::string path = "/tmp/bench_routes_grid.bin";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  const int32_t head[3] = {kSide, kSide, kPairs};
  fwrite(head, 4, 3, f);
  fwrite(g.blocked.data(), 1, g.blocked.size(), f);
  for (const auto& p : g.pairs) {
    const int32_t ab[2] = {p.first, p.second};
    fwrite(ab, 4, 2, f);
  }
  fclose(f);
  FILE* py = popen(("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/routes_networkx.py " + path + " 5 2>/dev/null").c_str(), "r");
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
  // Both find routes of the same length (a start equal to its goal has no
  // route for ours, one of length 0 for Boost).
  if (!ours_length.empty() && ours_length.size() == boost_length.size()) {
    int differ = 0;
    for (size_t i = 0; i < ours_length.size(); i++) {
      const double b = grid().pairs[i].first == grid().pairs[i].second ? -1 : boost_length[i];
      differ += std::abs(ours_length[i] - b) > 1e-6 * std::max(1.0, b);
    }
    qor_bench::Check(differ == 0, "%d of %zu route lengths differ from Boost Graph's", differ, ours_length.size());
  }
  // The reporter keeps the times in the benchmarks' unit, milliseconds.
  const double ours = rep.Of("BM_RouteGraph") / 1e3 / kPairs;
  const double boost_s = rep.Of("BM_BoostAstar") / 1e3 / kPairs;
  printf("\nShortest route on a %d x %d grid graph, per search: ours %.2f ms, Boost Graph %.2f ms\n", kSide, kSide,
         ours * 1e3, boost_s * 1e3);
  printf("Boost Graph astar_search / ours = %.2f (1 or more: at or ahead)\n", boost_s / ours);
  const double nx = networkx_seconds();
  if (nx > 0)
    printf("networkx astar_path / ours = %.1f (estimate over 5 searches, %.0f ms each; aim 50)\n", nx / ours, nx * 1e3);
  else
    printf("networkx not available\n");
  return qor_bench::Exit();
}
