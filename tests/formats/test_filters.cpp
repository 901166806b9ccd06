#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/filters.h"
#include "peer.h"

namespace {

TEST(BumpSmooth, KernelsRenormaliseAtTheEdges) {
  std::vector<uint8_t> flat(7 * 5, 123);
  BumpMapSmooth(flat.data(), 7, 5);
  EXPECT_EQ(flat, std::vector<uint8_t>(7 * 5, 123));
  BumpMapBigSmooth(flat.data(), 7, 5);
  EXPECT_EQ(flat, std::vector<uint8_t>(7 * 5, 123));

  std::vector<uint8_t> dot(5 * 5, 0);
  dot[2 * 5 + 2] = 200;
  BumpMapSmooth(dot.data(), 5, 5);
  EXPECT_EQ(dot[2 * 5 + 2], 80);
  EXPECT_EQ(dot[1 * 5 + 2], 20);
  EXPECT_EQ(dot[2 * 5 + 1], 20);
  EXPECT_EQ(dot[1 * 5 + 1], 10);
  EXPECT_EQ(dot[0], 0);

  std::vector<uint8_t> corner(3 * 3, 0);
  corner[0] = 130;
  BumpMapSmooth(corner.data(), 3, 3);
  EXPECT_EQ(corner[0], 130 * 8 / 13);

  std::vector<uint8_t> big(9 * 9, 0);
  big[4 * 9 + 4] = 255;
  BumpMapBigSmooth(big.data(), 9, 9);
  EXPECT_EQ(big[4 * 9 + 4], 255 * 9 / 152);  // the 7 x 7 weights sum to 152
}

TEST(MinimalColors, MergesTheClosestPairFirst) {
  // Pure red, pure green, dark red: the reds merge into (227, 0, 0).
  std::vector<uint8_t> px = {255, 0, 0, 10, 0, 255, 0, 20, 200, 0, 0, 30, 0, 0, 255, 0};
  unsigned char* out = MinimalColors(px.data(), 4, 1, 2);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16),
            (std::vector<uint8_t>{227, 0, 0, 10, 0, 255, 0, 20, 227, 0, 0, 30, 227, 0, 0, 0}))
      << "the blue pixel is transparent: no colour of its own, mapped to the nearest";
  free(out);
  // Nearly equal colours are listed once; every A is kept.
  std::vector<uint8_t> near = {10, 10, 10, 1, 12, 11, 10, 2, 11, 10, 12, 3};
  out = MinimalColors(near.data(), 3, 1, 5);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), (std::vector<uint8_t>{10, 10, 10, 1, 10, 10, 10, 2, 10, 10, 10, 3}));
  free(out);
}

TEST(FsrUpscale, UniformStaysUniform) {
  std::vector<uint8_t> px(11 * 7 * 4);
  for (size_t i = 0; i < px.size(); i += 4) memcpy(&px[i], "\x50\xA0\x0F\xC8", 4);
  unsigned char* up = FSRUpscaleRGBA(px.data(), 11, 7, 23, 17);
  ASSERT_NE(up, nullptr);
  for (size_t i = 0; i < size_t(23) * 17 * 4; i += 4)
    for (int c = 0; c < 4; c++) ASSERT_NEAR(up[i + c], px[size_t(c)], 1) << i / 4;
  free(up);
}

// A vertical edge: EASU alone stays within the input's range (deringing);
// after RCAS the flat sides are reproduced and the step stays within a few
// pixels, sharpened by a bounded overshoot.
TEST(FsrUpscale, EdgesStaySharp) {
  const int w = 16, h = 8, W = 2 * w;
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) memset(&px[(size_t(y) * w + x) * 4], x < 8 ? 40 : 220, 4);
  FSR easu;
  easu.EasuCon(float(w), float(h), float(W), float(2 * h));
  easu.src = px.data();
  easu.width = w;
  easu.height = h;
  for (int x = 2; x < W - 3; x++) {
    float v[4];
    easu.FsrEasuF(v, x, 7);
    ASSERT_GE(v[0], 40 / 255.0f - 1e-6f) << x;
    ASSERT_LE(v[0], 220 / 255.0f + 1e-6f) << x;
  }
  unsigned char* up = FSRUpscaleRGBA2x(px.data(), w, h);
  ASSERT_NE(up, nullptr);
  for (int y = 0; y < 2 * h; y++) {
    const unsigned char* row = up + size_t(y) * W * 4;
    for (int x = 1; x < 12; x++) ASSERT_NEAR(row[4 * x], 40, 1) << x;
    for (int x = 20; x < W - 3; x++) ASSERT_NEAR(row[4 * x], 220, 1) << x;
    EXPECT_LT(row[4 * 14], 60);
    EXPECT_GT(row[4 * 17], 200);
    for (int x = 12; x < 20; x++) {
      EXPECT_GE(row[4 * x], 20);
      EXPECT_LE(row[4 * x], 240);
    }
  }
  free(up);

  std::vector<uint8_t> grey(size_t(w) * h);
  for (int i = 0; i < w * h; i++) grey[size_t(i)] = px[size_t(i) * 4];
  unsigned char* g = FSRUpscaleBUMP2x(grey.data(), w, h);
  ASSERT_NE(g, nullptr);
  EXPECT_NEAR(g[5 * W + 3], 40, 1);
  EXPECT_NEAR(g[5 * W + 28], 220, 1);
  free(g);
  EXPECT_EQ(FSRUpscaleRGBA(px.data(), w, h, 0, 5), nullptr);
}

TEST(FsrUpscale, RcasSharpensAnIsolatedPeak) {
  // On a 2 x 2-block image the RCAS pass alone lowers the neighbours of a
  // bright pixel a little (negative lobe) and never leaves 0..255.
  FSR f;
  f.RcasCon(0.1f);
  EXPECT_NEAR(f.rcasCon[0], 0.933033f, 1e-6f);
  std::vector<uint8_t> img(5 * 5 * 4, 100);
  memset(&img[(2 * 5 + 2) * 4], 200, 4);
  f.src = img.data();
  f.width = f.height = 5;
  float centre[4], side[4], far[4];
  f.FsrRcasF(centre, 2, 2);
  f.FsrRcasF(side, 3, 2);
  f.FsrRcasF(far, 0, 0);
  EXPECT_GT(centre[0], 200.0f / 255 - 1e-6f);
  EXPECT_LT(side[0], 100.0f / 255);
  EXPECT_NEAR(far[0], 100.0f / 255, 1e-6f);
}

}  // namespace
