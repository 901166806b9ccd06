// The vertex tree's nearest vertex against the full scan it replaces, over
// seeded clouds with repeated positions (ties), positions that are not
// finite, vertices beyond the distance limit and queries inside and far
// outside the cloud.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "mesh/point_tree.h"
#include "tests/mesh/point_scan.h"

TEST(PointTree, NearestIsTheScans) {
  std::mt19937 rng(31);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  int disagreements = 0, ties = 0, misses = 0;
  for (int round = 0; round < 40; round++) {
    const int n = 1 + int(rng() % 3000);
    const bool calc = round % 2;
    // Small integer grids make many exact ties; the others spread.
    const bool grid = round % 3 == 0;
    std::uniform_real_distribution<float> u(-50, 50);
    std::uniform_int_distribution<int> g(-4, 4);
    std::vector<CVertex> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      const CVector p = grid ? CVector{float(g(rng)), float(g(rng)), float(g(rng))} : CVector{u(rng), u(rng), u(rng)};
      (calc ? v[size_t(i)].Calc : v[size_t(i)].Stok) = p;
      (calc ? v[size_t(i)].Stok : v[size_t(i)].Calc) = CVector{1e6f, 0, 0};  // the other source is never read
    }
    for (int k = 0; k < n / 50; k++) {
      CVector& p = calc ? v[rng() % size_t(n)].Calc : v[rng() % size_t(n)].Stok;
      p = rng() % 2 ? CVector{nan, 0, 0} : CVector{inf, 1, 1};
    }
    PointTree tree;
    tree.Build(v.data(), n, calc);
    for (int q = 0; q < 200; q++) {
      CVector p{u(rng), u(rng), u(rng)};
      if (grid && q % 2) p = {float(g(rng)) + 0.5f, float(g(rng)), float(g(rng)) - 0.5f};  // halfway: ties
      if (q % 10 == 0) p = p * 1000.0f;                                                     // far outside
      const float limit = q % 7 == 0 ? 4.0f : 10000000.0f;
      const int want = point_scan::Nearest(v, p, limit, calc);
      const int got = tree.Nearest(p, limit);
      disagreements += want != got;
      misses += want < 0;
      if (want >= 0 && grid) ties++;
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(misses, 0);
  EXPECT_GT(ties, 0);
  PointTree none;
  none.Build(nullptr, 0, false);
  EXPECT_EQ(none.Nearest({0, 0, 0}, 1e7f), -1);
}

// Within about 1e-19 of the query the float squared distances underflow:
// vertices at different distances square to the same float (0 or one
// subnormal step), and the lowest number must still win the tie. Vertex 5
// lies in the nearer leaf and squares to 0; vertex 0, in the other leaf,
// squares to 0 too.
TEST(PointTree, TiesWhereSquaredDistancesUnderflow) {
  std::vector<CVertex> v(16);
  // Eight vertices on each side of the query, split into two leaves.
  for (int i = 0; i < 16; i++) v[size_t(i)].Stok = {(i == 5 || (i >= 8 && i < 15) ? -1.0f : 1.0f) * float(1 + i), 0, 0};
  v[5].Stok = {-1e-23f, 0, 0};
  v[0].Stok = {2e-23f, 0, 0};
  PointTree tree;
  tree.Build(v.data(), 16, false);
  EXPECT_EQ(point_scan::Nearest(v, {0, 0, 0}, 1e7f, false), 0);
  EXPECT_EQ(tree.Nearest({0, 0, 0}, 1e7f), 0);
  // Seeded clouds at the scales where the squares are subnormal or flush
  // to zero, queried at and between their points.
  std::mt19937 rng(7);
  int disagreements = 0;
  for (const float scale : {1e-18f, 1e-19f, 1e-20f, 1e-22f, 1e-23f, 1e-30f}) {
    std::uniform_real_distribution<float> u(-4, 4);
    for (int round = 0; round < 20; round++) {
      const int n = 2 + int(rng() % 200);
      std::vector<CVertex> c(static_cast<size_t>(n));
      for (CVertex& x : c) x.Stok = CVector{u(rng), u(rng), u(rng)} * scale;
      PointTree t;
      t.Build(c.data(), n, false);
      for (int q = 0; q < 50; q++) {
        const CVector p = q % 3 == 0 ? c[rng() % size_t(n)].Stok : CVector{u(rng), u(rng), u(rng)} * scale;
        disagreements += point_scan::Nearest(c, p, 1e7f, false) != t.Nearest(p, 1e7f);
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
}
