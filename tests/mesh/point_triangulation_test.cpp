// Greedy triangulation and the triangle helpers: the small cases, the
// emptiness test's shrink, collinear circles, and scipy's Delaunay
// triangles and numpy's areas and circumcentres.
#include "mesh/point_triangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using qor::tri::SquareCircumCenter;
using qor::tri::TriangleArea;
using qor::tri::TriangulatePoints;

std::vector<int32_t> triangulate(const std::vector<float>& xyz) {
  std::vector<int32_t> t;
  const int32_t n = TriangulatePoints(xyz.data(), int32_t(xyz.size() / 3), t);
  EXPECT_EQ(size_t(n) * 3, t.size());
  return t;
}

TEST(PointTriangulation, SmallSets) {
  struct Case {
    const char* what;
    std::vector<float> xyz;
    std::vector<int32_t> want;
  } cases[] = {
      {"right triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 1}},
      {"collinear", {0, 0, 0, 1, 0, 0, 2, 0, 0}, {}},
      {"too small", {0, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0}, {}},
      {"unit square", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 1}},
      {"no points", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(triangulate(c.xyz), c.want) << c.what;
}

TEST(PointTriangulation, ShrunkenCircleBlocks) {
  // The circle of (0,0,0), (2,0,0), (0,2,0): centre (1,1,0), r2 = 2. A
  // point above the centre at squared distance 1.8 (< 0.94 * 2) keeps that
  // triangle out for good.
  auto has_first = [](const std::vector<float>& xyz) {
    std::vector<int32_t> t = triangulate(xyz);
    for (size_t i = 0; i < t.size(); i += 3) {
      std::array<int32_t, 3> k = {t[i], t[i + 1], t[i + 2]};
      std::sort(k.begin(), k.end());
      if (k == std::array<int32_t, 3>{0, 1, 2}) return true;
    }
    return false;
  };
  EXPECT_FALSE(has_first({0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 1, std::sqrt(1.8f)}));
  // A point on the circle does not block either: the first triangle is (0, 1, 2).
  const std::vector<int32_t> t = triangulate({0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0});
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(std::vector<int32_t>(t.begin(), t.begin() + 3), (std::vector<int32_t>{0, 1, 2}));
}

TEST(PointTriangulation, Helpers) {
  EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {2, 0, 0}, {0, 2, 0}), 2.0f);
  CVector c{9, 9, 9};
  float r2 = 0;
  ASSERT_TRUE(SquareCircumCenter({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, c, r2));
  EXPECT_FLOAT_EQ(c.x, 1);
  EXPECT_FLOAT_EQ(c.y, 1);
  EXPECT_FLOAT_EQ(c.z, 0);
  EXPECT_FLOAT_EQ(std::sqrt(r2), std::sqrt(2.0f));
  c = {9, 9, 9};
  EXPECT_FALSE(SquareCircumCenter({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, c, r2));
  EXPECT_FALSE(SquareCircumCenter({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, c, r2));
  EXPECT_EQ(c.x, 9);
}

TEST(PointTriangulation, MatchesScipyAndNumpy) {
  std::mt19937 rng(1150);
  const int sets = 1000, npts = 6;
  std::vector<std::vector<float>> all;
  std::vector<std::vector<int32_t>> ours;
  const std::string path = testing::TempDir() + "triangulation_sets.bin";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(&sets, 4, 1, f);
  fwrite(&npts, 4, 1, f);
  std::uniform_real_distribution<float> pos(0, 10);
  for (int s = 0; s < sets; s++) {
    std::vector<float> xyz;
    for (int i = 0; i < npts; i++) xyz.insert(xyz.end(), {pos(rng), pos(rng), 0});
    fwrite(xyz.data(), 4, xyz.size(), f);
    all.push_back(xyz);
    ours.push_back(triangulate(xyz));
    const int32_t nt = int32_t(ours.back().size() / 3);
    fwrite(&nt, 4, 1, f);
    fwrite(ours.back().data(), 4, ours.back().size(), f);
  }
  const int ntri = 500;
  std::vector<std::array<CVector, 3>> tris;
  std::uniform_real_distribution<float> any(-100, 100);
  for (int t = 0; t < ntri; t++) {
    std::array<CVector, 3> k;
    for (CVector& v : k) v = {any(rng), any(rng), any(rng)};
    if (t % 50 == 0) k[2] = k[0] + (k[1] - k[0]) * 2.0f;  // collinear
    tris.push_back(k);
  }
  fwrite(&ntri, 4, 1, f);
  for (const auto& k : tris) fwrite(k.data(), 4, 9, f);
  fclose(f);
  const std::string out = qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                               "/tests/mesh/triangulation_reference.py '" + path + "' 2>/dev/null");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-scipy missing");
  std::istringstream in(out);
  int checked = 0;
  for (int s = 0; s < sets; s++) {
    std::string word;
    ASSERT_TRUE(in >> word);
    if (word == "skip") continue;
    int n;
    ASSERT_TRUE(in >> n);
    std::set<std::array<int32_t, 3>> want;
    for (int i = 0; i < n; i++) {
      std::array<int32_t, 3> k;
      ASSERT_TRUE(in >> k[0] >> k[1] >> k[2]);
      want.insert(k);
    }
    const std::vector<int32_t>& got = ours[s];
    EXPECT_FALSE(got.empty()) << "set " << s;
    for (size_t i = 0; i < got.size(); i += 3) {
      std::array<int32_t, 3> k = {got[i], got[i + 1], got[i + 2]};
      std::sort(k.begin(), k.end());
      EXPECT_TRUE(want.count(k)) << "set " << s << " triangle " << k[0] << " " << k[1] << " " << k[2];
    }
    checked++;
  }
  EXPECT_GT(checked, sets / 10) << "sets checked";
  for (int t = 0; t < ntri; t++) {
    float area, cx, cy, cz, r;
    ASSERT_TRUE(in >> area >> cx >> cy >> cz >> r);
    const auto& k = tris[t];
    const float scale = 1e4f;  // coordinates up to 100: areas up to 1e4
    EXPECT_NEAR(TriangleArea(k[0], k[1], k[2]), area, 1e-6 * scale) << t;
    CVector c = (k[0] + k[1] + k[2]) * (1.0f / 3.0f);
    float r2 = 0;
    const bool ok = SquareCircumCenter(k[0], k[1], k[2], c, r2);
    EXPECT_EQ(ok, r >= 0) << t;
    if (!ok || r < 0) continue;
    const double tol = 1e-6 * std::max(1.0, double(r));
    EXPECT_NEAR(c.x, cx, tol * 10) << t;
    EXPECT_NEAR(c.y, cy, tol * 10) << t;
    EXPECT_NEAR(c.z, cz, tol * 10) << t;
    EXPECT_NEAR(std::sqrt(r2), r, tol * 10) << t;
  }
}

}  // namespace

// The sweep over the admissible triangles gives the rounds' triangles in
// the rounds' order, over seeded sets: spread points in a square and in a
// cube, points of a small integer grid (many triangles of one area: the
// tie rule), points on a circle (every triangle has the same circle),
// repeated points and points in a line.
TEST(PointTriangulation, SweepGivesTheRoundsTriangles) {
  std::mt19937 rng(77);
  int sets = 0, triangles = 0;
  for (int round = 0; round < 240; round++) {
    const int n = 3 + int(rng() % (round % 8 == 0 ? 36 : 18));
    const int kind = round % 6;
    std::uniform_real_distribution<float> u(0, 10);
    std::vector<float> xyz;
    for (int i = 0; i < n; i++) {
      float x = u(rng), y = u(rng), z = 0;
      if (kind == 1) z = u(rng);
      if (kind == 2) x = float(rng() % 4), y = float(rng() % 4);
      if (kind == 3) {
        const float a = float(rng() % 12) * 0.5235988f;
        x = 5 + 4 * std::cos(a), y = 5 + 4 * std::sin(a);
      }
      if (kind == 4 && i > 0 && rng() % 3 == 0) x = xyz[0], y = xyz[1];
      if (kind == 5 && i % 2) y = 0.5f * x;
      xyz.insert(xyz.end(), {x, y, z});
    }
    std::vector<int32_t> rounds, swept;
    qor::tri::TriangulatePointsByRounds(xyz.data(), n, rounds);
    TriangulatePoints(xyz.data(), n, swept);
    EXPECT_EQ(swept, rounds) << "set " << round << " (kind " << kind << ", " << n << " points)";
    sets++;
    triangles += int(rounds.size() / 3);
  }
  EXPECT_EQ(sets, 240);
  EXPECT_GT(triangles, 1000);
}

// The same over sets where the first, cheaper passes of the sweep decide
// near their margins: points at the scale and spacing of the benchmark
// (thousandths in a 1000 square), below the smallest area, far from the
// origin, in one plane off z = 0 and in a tilted plane, on a lattice
// (many cocircular fours), on two concentric circles, in tight clusters
// (thin triangles) and in 3D.
TEST(PointTriangulation, SweepGivesTheRoundsTrianglesNearTheMargins) {
  std::mt19937 rng(2027);
  std::uniform_real_distribution<float> u(0, 1);
  const int kinds = 9;
  int triangles = 0;
  for (int round = 0; round < 360; round++) {
    const int kind = round % kinds;
    const int n = 3 + int(rng() % (round % 10 == 0 ? 34 : 20));
    std::vector<float> xyz;
    for (int i = 0; i < n; i++) {
      float x = u(rng) * 10, y = u(rng) * 10, z = 0;
      switch (kind) {
        case 0: x = float(rng() % 1000000) / 1000.0f, y = float(rng() % 1000000) / 1000.0f; break;
        case 1: x *= 0.05f, y *= 0.05f; break;
        case 2: x += 100000.0f, y -= 50000.0f; break;
        case 3: z = 3.5f; break;
        case 4: z = 0.3f * x - 0.2f * y; break;
        case 5: x = float(rng() % 6), y = float(rng() % 6), z = 1; break;
        case 6: {
          const float a = float(rng() % 16) * 0.3926991f, r = rng() % 2 ? 2.0f : 4.0f;
          x = 5 + r * std::cos(a), y = 5 + r * std::sin(a);
          break;
        }
        case 7: {
          const float cx = float(rng() % 3) * 4, cy = float(rng() % 3) * 4;
          x = cx + u(rng) * 1e-3f, y = cy + u(rng) * 1e-3f;
          break;
        }
        default: z = u(rng) * 10; break;
      }
      xyz.insert(xyz.end(), {x, y, z});
    }
    std::vector<int32_t> rounds, swept;
    qor::tri::TriangulatePointsByRounds(xyz.data(), n, rounds);
    TriangulatePoints(xyz.data(), n, swept);
    EXPECT_EQ(swept, rounds) << "set " << round << " (kind " << kind << ", " << n << " points)";
    triangles += int(rounds.size() / 3);
  }
  EXPECT_GT(triangles, 2000);
}
