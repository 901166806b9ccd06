// The triangle area, the probe box and the tile cutters (against Pillow's
// crop, flip and half turn of the same tile).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"
#include "peers.h"

namespace {

using toolbox_test::dispose;

TEST(Area, TrianglesAndCollinearPoints) {
  EXPECT_EQ(Area({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0.5f);
  EXPECT_EQ(Area({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0.0f);
  EXPECT_FLOAT_EQ(Area({1, 2, 3}, {4, 2, 3}, {1, 2, 7}), 6.0f);
  EXPECT_FLOAT_EQ(fnc(10), 3.0f);
}

TEST(Probe, InwardBoxOfTheGivenSizes) {
  CObject3D* o = Cube2(2, 4, 6);
  ASSERT_EQ(o->nVertices, 24);
  ASSERT_EQ(o->nFaces, 12);
  EXPECT_STREQ(o->Name, "PROBE");
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    EXPECT_TRUE(o->Vertices[i].Map.x == SMALLF2 || o->Vertices[i].Map.x == 1 - SMALLF2);
  }
  EXPECT_EQ(lo.x, -1.0f);
  EXPECT_EQ(hi.y, 2.0f);
  EXPECT_EQ(lo.z, -3.0f);
  // Every face normal points toward the centre: the probe is seen from
  // inside.
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector c = (F.v0->Stok + F.v1->Stok + F.v2->Stok) * (1.0f / 3);
    EXPECT_LT(F.Norm.x * c.x + F.Norm.y * c.y + F.Norm.z * c.z, 0) << "face " << f;
    EXPECT_EQ(F.tag, 0);
    EXPECT_EQ(F.nT, 0);
  }
  dispose(o);
}

// An image whose pixel k holds bytes (k, k + 64, k + 128, 200 - k).
std::vector<uint8_t> image(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (int k = 0; k < w * h; k++)
    for (int c = 0; c < 4; c++) px[size_t(4 * k + c)] = uint8_t((c == 3 ? 200 - k : k + 64 * c) & 0xff);
  return px;
}

TEST(Cutters, TileOfAFourPixelWideImage) {
  const std::vector<uint8_t> px = image(4, 4);
  std::unique_ptr<uint8_t[]> t(CutXxX(px.data(), 1, 0, 2, 2, 4, 4));
  ASSERT_TRUE(t);
  const int want[4] = {2, 3, 6, 7};
  for (int k = 0; k < 4; k++) EXPECT_EQ(std::memcmp(t.get() + 4 * k, px.data() + 4 * want[k], 4), 0) << k;
}

TEST(Cutters, TilesOutsideTheImageOrEmptyAreRefused) {
  const std::vector<uint8_t> px = image(4, 4);
  struct Case {
    const char* what;
    int tx, ty, w, h;
  } cases[] = {
      {"past the right edge", 2, 0, 2, 2}, {"past the bottom", 0, 2, 2, 2}, {"half past", 1, 1, 3, 1},
      {"negative tile", -1, 0, 2, 2},      {"zero width", 0, 0, 0, 2},      {"negative height", 0, 0, 2, -1},
      {"huge tile index", 1 << 30, 0, 4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutXxX(px.data(), c.tx, c.ty, c.w, c.h, 4, 4), nullptr) << c.what;
    EXPECT_EQ(CutXxXi(px.data(), c.tx, c.ty, c.w, c.h, 4, 4), nullptr) << c.what;
    EXPECT_EQ(CutXxXf(px.data(), c.tx, c.ty, c.w, c.h, 4, 4), nullptr) << c.what;
  }
  EXPECT_EQ(CutXxX(nullptr, 0, 0, 1, 1, 4, 4), nullptr);
}

std::string hex(const uint8_t* p, size_t n, int stride, int take) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t k = 0; k < n; k++)
    for (int c = 0; c < take; c++) {
      const uint8_t b = p[k * size_t(stride) + size_t(c)];
      s += digits[b >> 4];
      s += digits[b & 15];
    }
  return s;
}

TEST(Cutters, PillowCropFlipAndHalfTurn) {
  if (!toolbox_test::have_module("PIL")) QOR_SKIP_OR_FAIL("python3-pil is not installed");
  const int W = 12, H = 10;
  const std::vector<uint8_t> px = image(W, H);
  const std::string raw = toolbox_test::temp_file("cut.rgba", std::string(px.begin(), px.end()));
  struct Tile {
    int tx, ty, w, h;
  } tiles[] = {{0, 0, 4, 5}, {2, 1, 4, 5}, {1, 3, 3, 2}, {5, 9, 2, 1}, {0, 0, 12, 10}};
  for (const Tile& t : tiles) {
    const std::string out = toolbox_test::peer("cut " + raw + " " + std::to_string(W) + " " + std::to_string(H) + " " +
                                               std::to_string(t.tx) + " " + std::to_string(t.ty) + " " +
                                               std::to_string(t.w) + " " + std::to_string(t.h));
    std::istringstream in(out);
    std::string crop, flip, turn;
    ASSERT_TRUE(in >> crop >> flip >> turn) << out;
    const size_t n = size_t(t.w) * size_t(t.h);
    std::unique_ptr<uint8_t[]> a(CutXxX(px.data(), t.tx, t.ty, t.w, t.h, W, H));
    std::unique_ptr<uint8_t[]> b(CutXxXi(px.data(), t.tx, t.ty, t.w, t.h, W, H));
    std::unique_ptr<uint8_t[]> c(CutXxXf(px.data(), t.tx, t.ty, t.w, t.h, W, H));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(hex(a.get(), n, 4, 4), crop) << t.tx << "," << t.ty;
    EXPECT_EQ(hex(b.get(), n, 4, 4), flip) << t.tx << "," << t.ty;
    EXPECT_EQ(hex(c.get(), n, 4, 3), turn) << t.tx << "," << t.ty;
    for (size_t k = 0; k < n; k++) EXPECT_EQ(c[4 * k + 3], 255);
  }
}

}  // namespace
