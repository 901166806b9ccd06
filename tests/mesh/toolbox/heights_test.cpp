// Height smoothing, border merging and the vertical probe; the smoothing
// grids against scipy's ndimage.correlate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "depth_fixtures.h"
#include "mesh/toolbox/depth_raster.h"
#include "mesh/toolbox/heights.h"
#include "peers.h"

namespace heights_test {

using depth_test::Dispose;
using depth_test::MakeMesh;
using depth_test::Tri;

// An n x n vertex terrain over x, z in [0, n - 1] with heights h(i, j).
template <class H>
CObject3D* Terrain(int n, H h) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) p.push_back({float(i), h(i, j), float(j)});
  for (int j = 0; j + 1 < n; j++)
    for (int i = 0; i + 1 < n; i++) {
      const int a = j * n + i;
      f.push_back({a, a + n, a + 1});
      f.push_back({a + 1, a + n, a + n + 1});
    }
  return MakeMesh(p, f);
}

float Y(const CObject3D* o, int i) { return o->Vertices[i].Stok.y; }

TEST(HeightSmoothing, GridsEqualScipyAtTheOperationsSizes) {
  if (!toolbox_test::have_module("scipy")) QOR_SKIP_OR_FAIL("python3-scipy missing");
  const struct {
    int n, r;
    const char* kind;
  } cases[] = {{512, 24, "wrap"}, {256, 16, "clip"}};
  for (const auto& c : cases) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(0, 10);
    std::vector<float> g(size_t(c.n) * size_t(c.n)), out(g.size());
    for (float& v : g) v = d(rng);
    // The grid goes to the peer in binary (int32 sides, float32 cells) and
    // its averages come back as float64.
    std::string bytes(8 + 4 * g.size(), '\0');
    const int32_t sides[2] = {c.n, c.n};
    std::memcpy(bytes.data(), sides, 8);
    std::memcpy(bytes.data() + 8, g.data(), 4 * g.size());
    const std::string in = toolbox_test::temp_file("heights_in.f32", bytes);
    const std::string ref = testing::TempDir() + "heights_out.f64";
    depth_test::Peer("correlate32 " + in + " " + ref + " " + c.kind + " " + std::to_string(c.r));
    if (c.kind[0] == 'w') {
      SmoothGridWrapped(g.data(), out.data(), c.n, c.n, c.r);
    } else {
      SmoothGridClipped(g.data(), out.data(), c.n, c.n, c.r);
    }
    const std::vector<uint8_t> got = qor_test::read_bytes(ref);
    ASSERT_EQ(got.size(), 8 * g.size()) << c.kind;
    std::vector<double> want(g.size());
    std::memcpy(want.data(), got.data(), got.size());
    size_t bad = 0;
    for (size_t k = 0; k < g.size(); k++) bad += !(std::fabs(out[k] - want[k]) <= 1e-4 * std::fabs(want[k]));
    EXPECT_EQ(bad, 0u) << c.kind;
  }
}

TEST(HeightSmoothing, BordersBlendAcrossTheWrapAndTheMiddleStays) {
  // Flat at 0 but the last column (x = 32) at 10: the wrapped smoothing
  // pulls the first column up too. The middle vertex is more than 24 cells
  // from every border and keeps its height.
  const int n = 33;
  CObject3D* o = Terrain(n, [](int i, int j) { return i == 32 ? 10.0f : (i == 16 && j == 16 ? 3.0f : 0.0f); });
  o->Modified = 0;
  MergeBordersFromObject(o, 0);
  EXPECT_EQ(o->Modified, 1);
  EXPECT_EQ(Y(o, 16 * n + 16), 3.0f);
  EXPECT_GT(Y(o, 16 * n + 0), 0.0f);    // left border, pulled up by the right
  EXPECT_LT(Y(o, 16 * n + 32), 10.0f);  // right border, pulled down
  for (int v = 0; v < o->nVertices; v++) EXPECT_EQ(o->Vertices[v].tag, 1);
  // Outer-ring vertices take the blend twice: (8 s + y) / 9 with s the
  // smoothed cell; the border vertex's s lies between its old height and
  // the far border's, so the pull is strong but not complete.
  EXPECT_LT(Y(o, 16 * n + 0), 10.0f);
  Dispose(o);
}

TEST(HeightSmoothing, PatchRestrictsTheWork) {
  const int n = 9;
  CObject3D* o = Terrain(n, [](int i, int) { return float(i); });
  // Mark the faces of the left half only.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = o->Faces[f].v0->Stok.x < 4 ? 1 : 0;
  MergeBordersFromObject(o, 0);
  for (int v = 0; v < o->nVertices; v++) {
    const CVertex& V = o->Vertices[v];
    if (V.Stok.x > 4) {
      EXPECT_EQ(V.tag, 0);
      EXPECT_EQ(V.Stok.y, V.Stok.x) << v;  // outside the patch: untouched
    } else if (V.Stok.x < 4) {
      EXPECT_EQ(V.tag, 1);
    }
  }
  Dispose(o);
}

TEST(HeightSmoothing, VerticalSmoothingFlattensASpike) {
  const int n = 9;
  CObject3D* o = Terrain(n, [](int i, int j) { return i == 4 && j == 4 ? 8.0f : 0.0f; });
  SmoothVertical(o, 0);
  EXPECT_LT(Y(o, 4 * n + 4), 8.0f);
  EXPECT_GT(Y(o, 4 * n + 4), 0.0f);
  Dispose(o);
}

TEST(HeightSmoothing, PatchWithoutExtentIsRefused) {
  // A wall in the y-z plane: no extent along x, the grid columns would be
  // 0 / 0. Heights stay, the object is still marked.
  CObject3D* o = MakeMesh({{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}}, {{0, 1, 2}, {1, 3, 2}});
  for (auto op : {MergeBordersFromObject, SmoothVertical}) {
    o->Modified = 0;
    op(o, 1);
    EXPECT_EQ(o->Modified, 1);
    for (int v = 0; v < 4; v++) EXPECT_FALSE(std::isnan(Y(o, v)));
    EXPECT_EQ(Y(o, 1), 1.0f);
    EXPECT_EQ(Y(o, 0), 0.0f);
  }
  CObject3D* empty = MakeMesh({}, {});
  MergeBordersFromObject(empty, 1);
  EXPECT_EQ(empty->Modified, 1);
  Dispose(empty);
  Dispose(o);
}

TEST(VerticalProbe, LowestCrossingOtherThanTheSkippedFace) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  depth_test::AddSquareY(p, f, 0, 0, 2, 1);
  depth_test::AddSquareY(p, f, 0, 0, 2, 3);
  CObject3D* o = MakeMesh(p, f);
  o->Radius = 10;
  EXPECT_FLOAT_EQ(GetUpperObject(o, 0.5f, 1.5f, -1), 1.0f);
  // 0.5, 1.5 lies in the second triangle of each square (faces 1 and 3).
  EXPECT_FLOAT_EQ(GetUpperObject(o, 0.5f, 1.5f, 1), 3.0f);
  EXPECT_EQ(GetUpperObject(o, 5, 5, -1), 1000000.0f);
  CObject3D* none = MakeMesh({}, {});
  EXPECT_EQ(GetUpperObject(none, 0, 0, -1), 1000000.0f);
  Dispose(none);
  Dispose(o);
}

}  // namespace heights_test
