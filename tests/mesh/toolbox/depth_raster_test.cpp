// The depth-grid rasteriser and the cone averages (against scipy's
// ndimage.correlate of the same cone).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "mesh/toolbox/depth_raster.h"
#include "depth_fixtures.h"
#include "peers.h"

namespace depth_raster_test {

constexpr float kFill = 100.0f;

std::vector<float> Grid(int n, float v = kFill) { return std::vector<float>(size_t(n) * size_t(n), v); }

// The right triangle of corners (0,0), (10,0), (0,10) at depth z.
struct RightTriangle {
  CVector a, b, c;
  explicit RightTriangle(float z = 5) : a{0, 0, z}, b{10, 0, z}, c{0, 10, z} {}
};

TEST(DepthRaster, RightTriangleCoversRowsAboveTheBottomUpToTheHypotenuse) {
  auto g = Grid(16);
  RightTriangle t;
  EXPECT_TRUE(TriZ(t.a, t.b, t.c, g.data(), 16, TRIZ_NEAREST, 0));
  for (int j = 0; j < 16; j++)
    for (int i = 0; i < 16; i++) {
      const bool inside = j <= 9 && i < 10 - j;
      EXPECT_EQ(g[size_t(j * 16 + i)], inside ? 5.0f : kFill) << i << "," << j;
    }
}

TEST(DepthRaster, ModesOverCoveredEmptyAndCulledTriangles) {
  // For each mode: the answer on a triangle whose cells are all hidden,
  // on one covering no cell, and on a culled one; and whether the grid
  // changed.
  struct Case {
    int mode;
    bool hidden, empty, culled;
  } cases[] = {
      {TRIZ_NEAREST, true, true, true},     {TRIZ_FARTHEST, true, true, true},
      {TRIZ_ALL_HIDDEN, true, true, true},  {TRIZ_MOSTLY_HIDDEN, true, false, true},
      {TRIZ_PARTLY_SEEN, false, true, true}, {TRIZ_ANY_SEEN, false, false, true},
      {7, true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    auto g = Grid(16, 1.0f);  // every cell nearer than the triangle at 5
    RightTriangle t;
    EXPECT_EQ(TriZ(t.a, t.b, t.c, g.data(), 16, k.mode, 0), k.hidden);
    const bool changed = g[0] != 1.0f;
    EXPECT_EQ(changed, k.mode == TRIZ_FARTHEST);  // the only mode that raises a cell
    // All three corners on one row: no cell.
    EXPECT_EQ(TriZ({0, 3, 1}, {9, 3, 1}, {4, 3, 1}, g.data(), 16, k.mode, 0), k.empty);
    // Culled by one of the two signs: true, nothing written.
    auto h = Grid(16);
    const bool plus = TriZ(t.a, t.b, t.c, h.data(), 16, k.mode, 1);
    const bool minus = TriZ(t.a, t.b, t.c, h.data(), 16, k.mode, -1);
    EXPECT_TRUE(TriZCull(t.a, t.b, t.c, 1) != TriZCull(t.a, t.b, t.c, -1));
    EXPECT_TRUE(TriZCull(t.a, t.b, t.c, 0) && TriZCull(t.a, t.b, t.c, SMALLF));
    EXPECT_EQ(TriZCull(t.a, t.b, t.c, 1) ? minus : plus, k.culled);
  }
}

TEST(DepthRaster, CullSignsDrawExactlyOneWinding) {
  RightTriangle t;
  for (float cull : {1.0f, -1.0f}) {
    auto g1 = Grid(16), g2 = Grid(16);
    TriZ(t.a, t.b, t.c, g1.data(), 16, TRIZ_NEAREST, cull);
    TriZ(t.a, t.c, t.b, g2.data(), 16, TRIZ_NEAREST, cull);  // the other winding
    EXPECT_NE(g1[0] == 5.0f, g2[0] == 5.0f) << cull;
  }
  auto g1 = Grid(16), g2 = Grid(16);
  TriZ(t.a, t.b, t.c, g1.data(), 16, TRIZ_NEAREST, 0);
  TriZ(t.a, t.c, t.b, g2.data(), 16, TRIZ_NEAREST, 0);
  EXPECT_EQ(g1, g2);
}

TEST(DepthRaster, TestAfterDrawAndOneDeeper) {
  auto g = Grid(16);
  RightTriangle t, deeper(6);
  TriZ(t.a, t.b, t.c, g.data(), 16, TRIZ_NEAREST, 0);
  EXPECT_FALSE(TriZ(t.a, t.b, t.c, g.data(), 16, TRIZ_ALL_HIDDEN, 0));
  EXPECT_TRUE(TriZ(t.a, t.b, t.c, g.data(), 16, TRIZ_ANY_SEEN, 0));
  EXPECT_TRUE(TriZ(deeper.a, deeper.b, deeper.c, g.data(), 16, TRIZ_ALL_HIDDEN, 0));
  EXPECT_FALSE(TriZ(deeper.a, deeper.b, deeper.c, g.data(), 16, TRIZ_ANY_SEEN, 0));
}

TEST(DepthRaster, NearestKeepsTheSmallerAndReplacesNaN) {
  auto g = Grid(16);
  g[0] = std::numeric_limits<float>::quiet_NaN();
  g[1] = 2.0f;
  RightTriangle t;
  TriZ(t.a, t.b, t.c, g.data(), 16, TRIZ_NEAREST, 0);
  EXPECT_EQ(g[0], 5.0f);
  EXPECT_EQ(g[1], 2.0f);
  TriZ(t.a, t.b, t.c, g.data(), 16, TRIZ_FARTHEST, 0);
  EXPECT_EQ(g[1], 5.0f);
}

TEST(DepthRaster, ColumnsLeftOfTheGridStillAdvanceTheDepth) {
  // A depth ramp from x = -8 (depth 0) to x = 8 (depth 16) on row 0..3:
  // column i holds depth i + 8 whether or not the left part is on the grid.
  auto g = Grid(16);
  TriZ({-8, 0, 0}, {8, 0, 16}, {-8, 4, 0}, g.data(), 16, TRIZ_NEAREST, 0);
  auto full = Grid(32);
  TriZ({0, 0, 0}, {16, 0, 16}, {0, 4, 0}, full.data(), 32, TRIZ_NEAREST, 0);
  for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(g[size_t(i)], full[size_t(i + 8)]) << i;
  EXPECT_FLOAT_EQ(g[0], 8.0f);
}

TEST(DepthRaster, NaNInfiniteAndHugeCornersCoverNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const CVector bad[] = {{nan, 2, 1}, {2, nan, 1}, {inf, 2, 1}, {2, -inf, 1}, {3e9f, 2, 1}, {2, -3e9f, 1}};
  for (const CVector& c : bad) {
    auto g = Grid(16);
    EXPECT_TRUE(TriZ({0, 0, 1}, {10, 0, 1}, c, g.data(), 16, TRIZ_NEAREST, 1));
    EXPECT_TRUE(TriZ({0, 0, 1}, {10, 0, 1}, c, g.data(), 16, TRIZ_ALL_HIDDEN, 1));
    EXPECT_FALSE(TriZ({0, 0, 1}, {10, 0, 1}, c, g.data(), 16, TRIZ_MOSTLY_HIDDEN, 1));
    EXPECT_FALSE(TriZ({0, 0, 1}, {10, 0, 1}, c, g.data(), 16, TRIZ_ANY_SEEN, 1));
    EXPECT_EQ(g, Grid(16));
  }
  // Far but in range: drawn clipped, quickly.
  auto g = Grid(16);
  TriZ({-2e9f, -2e9f, 1}, {2e9f, -2e9f, 1}, {0, 2e9f, 1}, g.data(), 16, TRIZ_NEAREST, 0);
  EXPECT_EQ(g[8 * 16 + 8], 1.0f);
}

// The banded draw-then-test against the same TriZ calls on a whole grid:
// random overlapping triangles (some reaching past the grid's edges, one
// with a NaN corner, one covering no cell), drawn from one corner set and
// tested from another, for every test mode and both cull signs. A side of
// 1000 makes 16 bands, so triangles cross band edges.
TEST(DepthRaster, BandedDrawThenTestEqualsWholeGridCalls) {
  constexpr int kSide = 1000, kCount = 300;
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> at(-50, kSide + 50), d(-120, 120), z(0, 1), nudge(-3, 3);
  std::vector<CVector> draw, test;
  for (int i = 0; i < kCount; i++) {
    const float x = at(rng), y = at(rng);
    for (int k = 0; k < 3; k++) {
      const CVector c = k == 0 ? CVector{x, y, z(rng)} : CVector{x + d(rng), y + d(rng), z(rng)};
      draw.push_back(c);
      test.push_back(i % 3 ? c : CVector{c.x + nudge(rng), c.y + nudge(rng), c.z});
    }
  }
  draw[3].x = test[3].x = std::numeric_limits<float>::quiet_NaN();
  draw[6] = draw[7] = draw[8] = test[6] = test[7] = test[8] = {5.5f, 5.5f, 0.5f};
  for (float cull : {0.0f, 1.0f, -1.0f})
    for (int mode : {TRIZ_ALL_HIDDEN, TRIZ_MOSTLY_HIDDEN, TRIZ_PARTLY_SEEN, TRIZ_ANY_SEEN}) {
      SCOPED_TRACE(testing::Message() << "cull " << cull << " mode " << mode);
      auto g = Grid(kSide, 0.7f);
      for (int i = 0; i < kCount; i++) TriZ(draw[3 * i], draw[3 * i + 1], draw[3 * i + 2], g.data(), kSide, TRIZ_NEAREST, cull);
      std::unique_ptr<bool[]> banded(new bool[kCount]);
      TriZDrawThenTest(draw.data(), test.data(), kCount, kSide, 0.7f, mode, cull, banded.get());
      int differing = 0, yes = 0;
      for (int i = 0; i < kCount; i++) {
        const bool whole = TriZ(test[3 * i], test[3 * i + 1], test[3 * i + 2], g.data(), kSide, mode, cull);
        differing += whole != banded[i];
        yes += whole;
      }
      EXPECT_EQ(differing, 0);
      // Both answers occur, so the comparison is not of a constant.
      EXPECT_GT(yes, 0);
      EXPECT_LT(yes, kCount);
    }
}

// ---- averages ----

std::vector<float> Random(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-5, 5);
  std::vector<float> g(size_t(w) * size_t(h));
  for (float& v : g) v = d(rng);
  return g;
}

// scipy's average of every cell of g.
std::vector<double> Scipy(const std::vector<float>& g, int w, int h, const char* kind, int radius) {
  std::ostringstream text;
  text.precision(9);
  text << w << " " << h << "\n";
  for (float v : g) text << v << "\n";
  const std::string in = toolbox_test::temp_file("depth_grid_in.txt", text.str());
  const std::string out = testing::TempDir() + "depth_grid_out.txt";
  depth_test::Peer("correlate " + in + " " + out + " " + kind + " " + std::to_string(radius));
  std::ifstream f(out);
  std::vector<double> r;
  double v;
  while (f >> v) r.push_back(v);
  return r;
}

TEST(DepthAverages, WrappedAndClippedConesEqualScipy) {
  if (!toolbox_test::have_module("scipy")) QOR_SKIP_OR_FAIL("python3-scipy missing");
  const int w = 40, h = 30, r = 6;
  const auto g = Random(w, h, 7);
  const auto wrap = Scipy(g, w, h, "wrap", r), clip = Scipy(g, w, h, "clip", r);
  ASSERT_EQ(wrap.size(), g.size());
  ASSERT_EQ(clip.size(), g.size());
  std::vector<float> sw(g.size()), sc(g.size());
  SmoothGridWrapped(g.data(), sw.data(), w, h, r);
  SmoothGridClipped(g.data(), sc.data(), w, h, r);
  const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b)); };
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      const size_t k = size_t(j * w + i);
      ASSERT_TRUE(near(moyennefloat(g.data(), i, j, r, r, w, h), wrap[k])) << i << "," << j;
      ASSERT_TRUE(near(moyennefloatclip(g.data(), i, j, r, r, w, h), clip[k])) << i << "," << j;
      ASSERT_TRUE(near(sw[k], wrap[k])) << i << "," << j;
      ASSERT_TRUE(near(sc[k], clip[k])) << i << "," << j;
    }
}

TEST(DepthAverages, CornerCellsWrapOrClip) {
  // One hot cell in the far corner: the wrapped average at (0, 0) sees it,
  // the clipped one does not.
  std::vector<float> g(64, 0.0f);
  g[63] = 1.0f;
  EXPECT_GT(moyennefloat(g.data(), 0, 0, 2, 2, 8, 8), 0.0f);
  EXPECT_EQ(moyennefloatclip(g.data(), 0, 0, 2, 2, 8, 8), 0.0f);
  // A window wider than the grid wraps more than once and stays inside it.
  EXPECT_TRUE(std::isfinite(moyennefloat(g.data(), 0, 0, 20, 20, 8, 8)));
}

TEST(DepthAverages, ZeroAndNegativeRadiiGiveNaN) {
  std::vector<float> g(64, 1.0f);
  for (int r : {0, -1}) {
    EXPECT_TRUE(std::isnan(moyennefloat(g.data(), 3, 3, r, 2, 8, 8))) << r;
    EXPECT_TRUE(std::isnan(moyennefloatclip(g.data(), 3, 3, 2, r, 8, 8))) << r;
  }
}

}  // namespace depth_raster_test
