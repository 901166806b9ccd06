// The warp along a closed curve and its length measures, against a numpy
// reference of the parametrisation and the rebuilding frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/editing/warp.h"
#include "mesh/object3d.h"
#include "tests/support/support.h"

namespace {

void expect_vec(const CVector& got, const CVector& want, float tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

const std::vector<CVector> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST(WarpCurve, MeasuresOfASquare) {
  const CVector* p = kSquare.data();
  EXPECT_FLOAT_EQ(getShapinglen(p, 4), 4.0f);
  expect_vec(getMiddle(p, 4, 0.3f), kSquare[1], 0, "start of the second side");
  expect_vec(getMiddleNext(p, 4, 0.3f), kSquare[2], 0, "its end");
  EXPECT_FLOAT_EQ(getMiddleWeight(p, 4, 0.3f), 0.25f);
  // The last side runs back to the first corner.
  expect_vec(getMiddleNext(p, 4, 0.9f), kSquare[0], 0, "closing side");
  EXPECT_FLOAT_EQ(getMiddleWeight(p, 4, 0.9f), 0.75f);
  // A sum equal to length x f does not qualify: f = 0.25 is on side 2.
  expect_vec(getMiddle(p, 4, 0.25f), kSquare[1], 0, "exact boundary");
  for (float f : {1.0f, 1.5f, NAN}) {
    expect_vec(getMiddle(p, 4, f), {0, 0, 0}, 0, "past the end");
    expect_vec(getMiddleNext(p, 4, f), {0, 0, 0}, 0, "past the end");
    EXPECT_EQ(getMiddleWeight(p, 4, f), 0.0f);
  }
  // Curves of one point and of none: length 0, every measure zero.
  for (int n : {0, 1}) {
    EXPECT_EQ(getShapinglen(p, n), 0.0f);
    expect_vec(getMiddle(p, n, 0.5f), {0, 0, 0}, 0, "short curve");
    expect_vec(getMiddleNext(p, n, 0.0f), {0, 0, 0}, 0, "short curve");
    EXPECT_EQ(getMiddleWeight(p, n, 0.5f), 0.0f);
  }
  EXPECT_EQ(getShapinglen(nullptr, 5), 0.0f);
}

CObject3D* cloud(const std::vector<CVector>& points) {
  auto* o = new CObject3D();
  o->Init(int(points.size()), 0);
  for (size_t i = 0; i < points.size(); i++) o->Vertices[i].Stok = points[i];
  return o;
}

TEST(WarpCurve, EmptyCurveLeavesTheVerticesAndFlatAxisTakesTheMiddle) {
  CObject3D* o = cloud({{1, 2, 3}, {4, 5, 6}});
  o->Modified = 0;
  TransformWarpObjectX(o, kSquare.data(), 0);
  expect_vec(o->Vertices[1].Stok, {4, 5, 6}, 0, "no curve");
  EXPECT_EQ(o->Modified, 1);
  // Every vertex at x = 2: the widened range gives t = 0.5 for both, on the
  // second side of the triangle (lengths 3, 5, 4), which starts at 0.25 of
  // the length from (3, 0, 0). G = (1, 4/3, 0); the direction (-0.6, 0.8, 0)
  // has the base vectors e0 = (-0.8, -0.6, 0) and e1 = (0, 0, 1).
  const std::vector<CVector> triangle = {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}};
  o->Vertices[0].Stok = {2, 0, 0};
  o->Vertices[1].Stok = {2, 1, 3};
  TransformWarpObjectX(o, triangle.data(), 3);
  const float s = 0.25f * 0.02f + 1.99f;  // the axis value where the side starts
  const CVector base = CVector{2, -4.0f / 3.0f, 0} + CVector{-0.8f, -0.6f, 0} * 2.0f;
  expect_vec(o->Vertices[0].Stok, base + CVector{0, 0, -s}, 1e-5f, "flat axis, first vertex");
  expect_vec(o->Vertices[1].Stok, base + CVector{0, 0, 1 - s} + CVector{-0.6f, 0.8f, 0} * 3.0f, 1e-5f,
             "flat axis, second vertex");
  o->Free();
  delete o;
}

// Straight, bent and closed curves, each axis, against the numpy reference.
TEST(WarpCurve, WarpMatchesNumpy) {
  std::vector<CVector> circle;
  for (int i = 0; i < 24; i++) {
    const float a = float(i) * 6.2831853f / 24.0f;
    circle.push_back({5.0f * std::cos(a), 0.3f * float(i % 3), 5.0f * std::sin(a)});
  }
  struct Case {
    const char* what;
    int axis;
    std::vector<CVector> curve;
  };
  const std::vector<Case> cases = {
      {"straight x", 0, {{0, 0, 0}, {10, 0, 0}}},
      {"straight y", 1, {{1, 0, 0}, {1, 4, 2}}},
      {"bent z", 2, {{0, 0, 0}, {3, 0, 0}, {3, 2, 1}, {0, 5, 4}}},
      {"bent y", 1, {{0, -2, 0}, {2, 0, 1}, {-1, 3, 0}}},
      {"closed x", 0, circle},
      {"closed z", 2, circle},
  };
  std::vector<CVector> verts;
  uint32_t seed = 12345;
  const auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65535.0f * 4.0f - 2.0f;
  };
  for (int i = 0; i < 60; i++) verts.push_back({rnd(), rnd() * 1.5f, rnd() * 0.5f});
  std::string input;
  std::vector<std::vector<CVector>> got;
  for (const Case& c : cases) {
    std::ostringstream line;
    line.precision(9);
    line << c.axis << ' ' << c.curve.size();
    for (const CVector& p : c.curve) line << ' ' << p.x << ' ' << p.y << ' ' << p.z;
    line << ' ' << verts.size();
    for (const CVector& p : verts) line << ' ' << p.x << ' ' << p.y << ' ' << p.z;
    input += line.str() + "\n";
    CObject3D* o = cloud(verts);
    TransformWarpObject(o, c.axis, c.curve.data(), int(c.curve.size()));
    got.emplace_back();
    for (int v = 0; v < o->nVertices; v++) got.back().push_back(o->Vertices[v].Stok);
    o->Free();
    delete o;
  }
  const std::string path = testing::TempDir() + "warp_cases.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/editing/warp_reference.py < '" + path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-numpy missing");
  std::istringstream in(out);
  for (size_t c = 0; c < cases.size(); c++)
    for (size_t v = 0; v < verts.size(); v++) {
      CVector want;
      ASSERT_TRUE(in >> want.x >> want.y >> want.z) << cases[c].what;
      expect_vec(got[c][v], want, 1e-5f, std::string(cases[c].what) + ", vertex " + std::to_string(v));
    }
}

}  // namespace
