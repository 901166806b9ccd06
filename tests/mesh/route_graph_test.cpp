// The route graph: the square graph and the other edge cases, the
// subdivision counts, banks, every refusal, the answer of an exhaustive
// search over every route on small graphs, and networkx's shortest routes
// on random graphs.
#include "mesh/route_graph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using qor::route::Link;
using qor::route::Point;
using qor::route::RouteGraph;

RouteGraph square(bool with_12 = true) {
  RouteGraph g;
  for (Point p : {Point{0, 0, 0}, Point{10, 0, 0}, Point{10, 10, 0}, Point{0, 10, 0}}) {
    EXPECT_TRUE(g.add_point(p));
  }
  EXPECT_TRUE(g.add_link(0, 1));
  if (with_12) {
    EXPECT_TRUE(g.add_link(1, 2));
  }
  EXPECT_TRUE(g.add_link(2, 3));
  EXPECT_TRUE(g.add_link(3, 0));
  return g;
}

TEST(RouteGraph, SquareAndEmptyCases) {
  RouteGraph g = square();
  double len = 0;
  EXPECT_EQ(g.solve({0.5f, 0.2f, 0}, {9.5f, 9.9f, 0}, &len), 1);
  EXPECT_NEAR(len, 20.0, 1e-9);
  RouteGraph h = square(false);
  EXPECT_EQ(h.solve({0, 0, 0}, {10, 10, 0}), 3);
  EXPECT_EQ(g.solve({0.1f, 0, 0}, {0.2f, 0, 0}), -1);  // same nearest point
  EXPECT_EQ(g.closest({2e6f, 0, 0}), -1);
  EXPECT_EQ(g.closest({9, 1, 0}), 1);
  g.clear_links();
  EXPECT_EQ(g.solve({0, 0, 0}, {10, 10, 0}), -1);
  RouteGraph empty;
  EXPECT_EQ(empty.solve({0, 0, 0}, {1, 1, 0}), -1);
  EXPECT_EQ(empty.closest({0, 0, 0}), -1);
}

TEST(RouteGraph, Subdivision) {
  RouteGraph g;
  g.add_point({0, 0, 0});
  g.add_point({1, 0, 0});
  g.add_point({4, 0, 0});
  g.add_link(0, 1);  // length 1: k = 2
  g.add_link(1, 2);  // length 3: k = 6
  ASSERT_TRUE(g.subdivide(0));
  EXPECT_EQ(g.npoints(), 3 + 6);
  EXPECT_EQ(g.nlinks(), 8);
  EXPECT_EQ(g.link(0)->a, 0);
  EXPECT_EQ(g.link(0)->b, 3);
  EXPECT_EQ(g.link(1)->a, 3);
  EXPECT_EQ(g.link(1)->b, 1);
  EXPECT_EQ(g.link(2)->a, 1);
  EXPECT_EQ(g.link(2)->b, 4);
  EXPECT_EQ(g.link(7)->b, 2);
  EXPECT_FLOAT_EQ(g.point(3)->x, 0.5f);
  EXPECT_FLOAT_EQ(g.point(4)->x, 1.5f);

  struct Case {
    int prm;
    int points, links;
  } cases[] = {{-1, 3 + 2, 1 + 3}, {-2, 3, 2}};
  for (const Case& c : cases) {
    RouteGraph h;
    h.add_point({0, 0, 0});
    h.add_point({1, 0, 0});
    h.add_point({4, 0, 0});
    h.add_link(0, 1);
    h.add_link(1, 2);
    ASSERT_TRUE(h.subdivide(c.prm));
    EXPECT_EQ(h.npoints(), c.points) << c.prm;
    EXPECT_EQ(h.nlinks(), c.links) << c.prm;
  }
  RouteGraph z;
  z.add_point({0, 0, 0});
  z.add_point({0, 0, 0});
  z.add_point({5, 0, 0});
  z.add_link(0, 1);
  z.add_link(1, 2);
  ASSERT_TRUE(z.subdivide(0));
  EXPECT_EQ(z.npoints(), 3);
  EXPECT_EQ(z.nlinks(), 2);
  // A subdivision past the tables changes nothing.
  RouteGraph big;
  big.add_point({0, 0, 0});
  big.add_point({1, 0, 0});
  big.add_point({1000, 0, 0});
  big.add_link(0, 1);
  big.add_link(1, 2);
  EXPECT_FALSE(big.subdivide(2000));
  EXPECT_EQ(big.npoints(), 3);
  EXPECT_EQ(big.nlinks(), 2);
}

TEST(RouteGraph, BanksAndRefusals) {
  RouteGraph g = square();
  ASSERT_TRUE(g.push(5));
  g.clear_links();
  g.add_point({3, 3, 3});
  g.subdivide(0);
  ASSERT_TRUE(g.pop(5));
  ASSERT_EQ(g.npoints(), 4);
  ASSERT_EQ(g.nlinks(), 4);
  EXPECT_EQ(g.point(2)->x, 10.0f);
  EXPECT_EQ(g.link(3)->a, 3);
  EXPECT_EQ(g.solve({0, 0, 0}, {10, 10, 0}), 1);
  for (int bank : {-1, 64, 1000}) {
    EXPECT_FALSE(g.push(bank));
    EXPECT_FALSE(g.pop(bank));
  }
  ASSERT_TRUE(g.pop(63));  // never pushed: empty
  EXPECT_EQ(g.npoints(), 0);
  g = square();
  EXPECT_FALSE(g.add_link(0, 4));
  EXPECT_FALSE(g.add_link(-1, 0));
  EXPECT_EQ(g.nlinks(), 4);
  EXPECT_EQ(g.point(4), nullptr);
  EXPECT_EQ(g.link(4), nullptr);
  EXPECT_EQ(g.link(-1), nullptr);
  EXPECT_EQ(g.next_on_route(0, 9), -1);
  // Links left after the points are cleared lead nowhere.
  g.clear_points();
  g.add_point({0, 0, 0});
  g.add_point({1, 0, 0});
  EXPECT_EQ(g.next_on_route(0, 1), 1);
  EXPECT_TRUE(g.subdivide(0));
}

TEST(RouteGraph, LongRoutesAreFound) {
  RouteGraph g;
  for (int i = 0; i < 400; i++) g.add_point({float(i), 0, 0});
  for (int i = 0; i + 1 < 400; i++) g.add_link(i, i + 1);
  double len = 0;
  EXPECT_EQ(g.solve({0, 0, 0}, {399, 0, 0}, &len), 1);
  EXPECT_NEAR(len, 399.0, 1e-6);
}

TEST(RouteGraph, TableLimits) {
  RouteGraph g;
  for (int i = 0; i < qor::route::kMaxPoints; i++) ASSERT_TRUE(g.add_point({float(i), 0, 0}));
  EXPECT_FALSE(g.add_point({0, 0, 0}));
  EXPECT_EQ(g.npoints(), qor::route::kMaxPoints);
}

// Every route using each link at most once, as the exhaustive search of
// the points and links walks them: float lengths, strict improvement, the
// winner of the first level is the answer.
struct Exhaustive {
  const std::vector<Point>& p;
  const std::vector<Link>& l;
  int dest;
  int winner = -1;
  float len(const Link& k) const {
    const float dx = p[k.b].x - p[k.a].x, dy = p[k.b].y - p[k.a].y, dz = p[k.b].z - p[k.a].z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  float walk(int depth, int cur, std::vector<int> usable, float done) {
    if (depth >= 128) return -1;
    if (cur == dest) return done;
    if (usable.empty()) return -1;
    float best = 1000000;
    int win = -1;
    for (size_t i = 0; i < usable.size(); i++) {
      const Link& k = l[usable[i]];
      int next;
      if (k.a == cur) next = k.b;
      else if (k.b == cur) next = k.a;
      else continue;
      std::vector<int> rest = usable;
      rest.erase(rest.begin() + long(i));
      const float r = walk(depth + 1, next, rest, done + len(k));
      if (r >= 0 && r < best) {
        best = r;
        win = next;
      }
    }
    if (depth == 0) winner = win;
    return win >= 0 ? best : -1;
  }
};

struct RandomGraph {
  std::vector<Point> pts;
  std::vector<Link> links;
  int a = 0, c = 0;
};

RandomGraph random_graph(std::mt19937& rng, int np, int nl) {
  RandomGraph r;
  std::uniform_real_distribution<float> pos(0, 100);
  for (int i = 0; i < np; i++) r.pts.push_back({pos(rng), pos(rng), pos(rng) * 0.1f});
  std::uniform_int_distribution<int> pick(0, np - 1);
  for (int i = 0; i < nl; i++) {
    int u = pick(rng), v = pick(rng);
    if (u == v) v = (v + 1) % np;
    r.links.push_back({u, v});
  }
  r.a = pick(rng);
  r.c = pick(rng);
  return r;
}

RouteGraph build(const RandomGraph& r) {
  RouteGraph g;
  for (const Point& p : r.pts) g.add_point(p);
  for (const Link& k : r.links) g.add_link(k.a, k.b);
  return g;
}

TEST(RouteGraph, MatchesExhaustiveSearchOnSmallGraphs) {
  std::mt19937 rng(117);
  int routes = 0;
  for (int t = 0; t < 3000; t++) {
    const int np = 3 + int(rng() % 6);
    const int nl = 1 + int(rng() % 12);
    RandomGraph r = random_graph(rng, np, nl);
    RouteGraph g = build(r);
    Exhaustive ex{r.pts, r.links, r.c};
    ex.walk(0, r.a, [&] {
      std::vector<int> all;
      for (int i = 0; i < nl; i++) all.push_back(i);
      return all;
    }(), 0.0f);
    const int want = r.a == r.c ? -1 : ex.winner;
    ASSERT_EQ(g.next_on_route(r.a, r.c), want) << "graph " << t;
    routes += want >= 0;
  }
  EXPECT_GT(routes, 1000);
}

// Random graphs of 20 to 500 points with one to two links a point, each
// routed from a random point to another as networkx's Dijkstra routes it
// (the python run is most of this case's time: building the graphs and
// routing them take about a millisecond each in networkx).
TEST(RouteGraph, MatchesNetworkx) {
  std::mt19937 rng(2917);
  const int count = getenv("QOR_RG") ? atoi(getenv("QOR_RG")) : 500;
  std::vector<RandomGraph> graphs;
  const std::string path = testing::TempDir() + "route_graphs.bin";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(&count, 4, 1, f);
  for (int t = 0; t < count; t++) {
    const int np = 20 + int(rng() % 481);
    const int nl = np + int(rng() % (np + 1));
    graphs.push_back(random_graph(rng, np, nl));
    const RandomGraph& r = graphs.back();
    const int32_t head[4] = {np, nl, r.a, r.c};
    fwrite(head, 4, 4, f);
    fwrite(r.pts.data(), sizeof(Point), r.pts.size(), f);
    fwrite(r.links.data(), sizeof(Link), r.links.size(), f);
  }
  fclose(f);
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/route_reference.py '" + path + "' 2>/dev/null");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-networkx missing");
  std::istringstream in(out);
  int found = 0;
  for (int t = 0; t < count; t++) {
    double want_len;
    int want_next;
    ASSERT_TRUE(in >> want_len >> want_next) << t;
    RouteGraph g = build(graphs[t]);
    double len = -1;
    const int got = g.next_on_route(graphs[t].a, graphs[t].c, &len);
    ASSERT_EQ(got, want_next) << "graph " << t;
    if (want_next >= 0) {
      EXPECT_NEAR(len, want_len, 1e-5 * want_len) << "graph " << t;
      found++;
    }
  }
  EXPECT_GT(found, count / 2);
}

}  // namespace
