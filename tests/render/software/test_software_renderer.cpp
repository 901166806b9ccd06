// The software rasteriser: surfaces and their limits, pixels, the depth
// lookup, border filling, lines, text, the triangle walker and the span
// filler's rules.
#include <gtest/gtest.h>

#include <vector>

#include "render/software/software_renderer.h"

namespace {

struct Surface {
  CSoftwareRenderer r;
  Surface(int w, int h, int mode = 0, float z = 100.0f) {
    r.SetScreen(w, h);
    EXPECT_EQ(r.AddSurface(), 0);
    r.SetRenderTarget(0);
    r.SetParams(1, mode);
    r.Clear(0, z);
  }
  int Count(uint32_t value) const {
    int n = 0;
    for (int y = 0; y < r.height; y++)
      for (int x = 0; x < r.width; x++) n += r.GetValue(x, y) == value;
    return n;
  }
};

TEST(SoftwareSurfaces, SlotsTargetsAndSizes) {
  CSoftwareRenderer r;
  r.SetScreen(4, 3);
  for (int i = 0; i < SOFT_SURFACES; i++) EXPECT_EQ(r.AddSurface(), i);
  EXPECT_EQ(r.AddSurface(), -1) << "a seventeenth surface is refused";
  r.SetScreen(400, 300);
  EXPECT_EQ(r.width, 4) << "no resize while surfaces exist";
  for (int slot : {-1, 16, 1000}) {
    r.SetRenderTarget(slot);
    EXPECT_EQ(r.target, nullptr) << slot;
    r.SetValue(0, 0, 5);
    EXPECT_EQ(r.GetValue(0, 0), 0u);
  }
  r.SetRenderTarget(3);
  r.Clear(9, 2.5f);
  EXPECT_EQ(r.GetValue(3, 2), 9u);
  EXPECT_EQ(r.GetValue(4, 2), 0u);
  EXPECT_EQ(r.GetZ(-1, 0), 0.0f);
  r.SetParams(2, 1);
  EXPECT_EQ(r.zmode, 0);
  r.Free();
  EXPECT_EQ(r.target, nullptr);
  r.SetScreen(8, 8);
  EXPECT_EQ(r.width, 8);
  EXPECT_EQ(r.AddSurface(), 0);
  // Clear without a target still resets an installed coordinate buffer.
  CSoftwareRenderer c;
  c.SetScreen(2, 2);
  c.coo = new CVector2[4];
  c.Clear(7, 3.5f);
  EXPECT_EQ(c.GetCoo(1, 1).x, -666.0f);
  EXPECT_EQ(c.GetValue(0, 0), 0u);
}

TEST(SoftwareSurfaces, DepthAroundBordersLinesAndText) {
  Surface s(10, 10);
  CSoftwareRenderer& r = s.r;
  EXPECT_EQ(r.GetZaround(9, 5), 0.0f) << "the first neighbour is outside";
  r.target[7 * 10 + 5].z = 3.0f;
  EXPECT_EQ(r.GetZaround(5, 5), 3.0f) << "two rows below";
  // borders: 5 0 0 0 9 between empty rows becomes 5 5 5 9 9.
  Surface b(7, 3);
  for (int x = 0; x < 7; x++) b.r.SetValue(x, 1, 0);
  b.r.SetValue(1, 1, 5);
  b.r.SetValue(5, 1, 9);
  b.r.borders();
  std::vector<uint32_t> row;
  for (int x = 1; x <= 5; x++) row.push_back(b.r.GetValue(x, 1));
  EXPECT_EQ(row, (std::vector<uint32_t>{5, 5, 5, 9, 9}));
  EXPECT_EQ(b.r.GetValue(0, 0), 0u);
  Surface t(3, 3);
  t.r.SetValue(1, 0, 4);
  t.r.borders();
  EXPECT_EQ(t.Count(4), 2) << "only the centre of a 3 x 3 surface changes";
  // Lines leave out their end point.
  Surface l(6, 6);
  l.r.Line(0, 0, 3, 0, 1, 2, 3);
  const uint32_t c = 0xFF010203u;
  EXPECT_EQ(l.r.GetValue(2, 0), c);
  EXPECT_EQ(l.r.GetValue(3, 0), 0u);
  l.r.Line(2, 2, 2, 2, 1, 2, 3);
  EXPECT_EQ(l.Count(c), 3);
  // Text: "A" and a backquote, 8 columns apart; a character past 126 is blank.
  Surface p(20, 10);
  p.r.Print(0, 0, "A`\x80", 255, 255, 255);
  const uint8_t A[9] = {0x00, 0x1C, 0x36, 0x36, 0x36, 0x3E, 0x36, 0x36, 0x00};
  const uint8_t bq[9] = {0x00, 0x10, 0x18, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
  for (int j = 0; j < 9; j++)
    for (int k = 0; k < 7; k++) {
      EXPECT_EQ(p.r.GetValue(k, j) != 0, ((A[j] >> (6 - k)) & 1) != 0) << j << " " << k;
      EXPECT_EQ(p.r.GetValue(8 + k, j) != 0, ((bq[j] >> (6 - k)) & 1) != 0) << j << " " << k;
    }
  EXPECT_EQ(schr(' '), 0);
  EXPECT_EQ(schr('~'), 94);
  EXPECT_EQ(schr('\t'), 0);
  for (int g = 0; g < 95; g++)
    for (int k = 0; k < 7; k++) {
      EXPECT_EQ(softrenderbinaryfont[size_t(g * 63 + k)], 0) << "blank top row of glyph " << g;
      EXPECT_EQ(softrenderbinaryfont[size_t(g * 63 + 56 + k)], 0) << "blank bottom row of glyph " << g;
    }
}

TEST(SoftwareTriangles, WindingRowsAndClipping) {
  Surface s(20, 20);
  s.r.Flat({0, 0}, {10, 0}, {0, 10}, 7, 1.0f);
  EXPECT_EQ(s.Count(7), 55);
  for (int y = 0; y < 10; y++) {
    EXPECT_EQ(s.r.GetValue(9 - y, y), 7u) << y;
    EXPECT_EQ(s.r.GetValue(10 - y, y), 0u) << y;
  }
  Surface w(20, 20);
  w.r.Flat({0, 0}, {0, 10}, {10, 0}, 7, 1.0f);
  EXPECT_EQ(w.Count(7), 0) << "the other winding draws nothing";
  Surface a(20, 20);
  a.r.Flat({-5, -3}, {-1, -2}, {-3, -1.5f}, 7, 1.0f);
  EXPECT_EQ(a.Count(7), 0) << "wholly above the surface";
  // Crossing row 0: the rows above are walked, not drawn.
  Surface c(20, 20), full(40, 40);
  c.r.Flat({0, -6}, {12, -6}, {0, 6}, 7, 1.0f);
  full.r.Flat({0, 0}, {12, 0}, {0, 12}, 7, 1.0f);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 20; x++) EXPECT_EQ(c.r.GetValue(x, y), full.r.GetValue(x, y + 6)) << x << " " << y;
  // Truncation of the corners: 2.9 is column 2, -0.5 row 0.
  Surface t(20, 20), u(20, 20);
  t.r.Flat({2.9f, -0.5f}, {12, 0}, {2, 10}, 7, 1.0f);
  u.r.Flat({2, 0}, {12, 0}, {2, 10}, 7, 1.0f);
  EXPECT_EQ(t.Count(7), u.Count(7));
  // Depth test: a nearer triangle wins, a farther one does not.
  Surface d(20, 20);
  d.r.Flat({0, 0}, {10, 0}, {0, 10}, 1, 5.0f);
  d.r.Flat({0, 0}, {10, 0}, {0, 10}, 2, 6.0f);
  EXPECT_EQ(d.r.GetValue(1, 1), 1u);
  d.r.Flat({0, 0}, {10, 0}, {0, 10}, 3, 4.0f);
  EXPECT_EQ(d.r.GetValue(1, 1), 3u);
  // A face drawn in both orders is filled by exactly one of them.
  Surface h(20, 20);
  const CVector P{1, 1, 1.5f}, Q{15, 3, 1.5f}, R{4, 14, 1.5f};
  h.r.PrimitiveFlatZ(P, Q, R, 5);
  const int one = h.Count(5);
  h.r.PrimitiveFlatZ(P, R, Q, 6);
  EXPECT_TRUE((one > 0) != (h.Count(6) > 0));
}

TEST(SoftwareTriangles, DepthRows) {
  // PrimitiveFlatZ skips rows whose edge depth is not above 0; the mapping
  // variant hands them to the filler, whose own test drops them.
  Surface z(20, 20);
  z.r.PrimitiveFlatZ({0, 0, 0}, {10, 0, 0}, {0, 10, 1}, 5);
  EXPECT_EQ(z.r.GetValue(0, 0), 0u);
  EXPECT_EQ(z.r.GetValue(0, 9), 5u);
  EXPECT_NEAR(z.r.GetZ(0, 9), 0.9f, 1e-4f);
}

TEST(SoftwareDot, SquaresCornersAndAverages) {
  struct Case {
    int size, pixels;
  } cases[] = {{1, 4}, {2, 12}, {0, 0}};
  for (const Case& c : cases) {
    Surface s(12, 12);
    s.r.PrimitiveFlatDot({5, 5, 1}, 100, c.size);
    EXPECT_EQ(s.Count(100), c.pixels) << c.size;
    if (c.size == 2) {
      EXPECT_EQ(s.r.GetValue(3, 3), 0u) << "corners stay untouched";
      EXPECT_EQ(s.r.GetValue(4, 3), 100u);
    }
  }
  Surface m(12, 12);
  m.r.SetValue(5, 5, 200);
  m.r.PrimitiveFlatDot({5.5f, 5.5f, 1}, 100, 1);
  EXPECT_EQ(m.r.GetValue(5, 5), 150u);
  EXPECT_EQ(m.r.GetValue(4, 4), 100u);
}

TEST(SoftwareFill, SqueezedRunsTestsAndWriteRules) {
  Surface s(10, 2);
  const CVector2 o{0, 0};
  s.r.Fill(0, -5, 5, 1, 1, 1.0f, 2.0f, 1, 1, o, o, o, o, o, o, FILL_WEIGHTED);
  for (int x = 0; x < 5; x++) EXPECT_NEAR(s.r.GetZ(x, 0), 1.0f + 0.2f * x, 1e-5f) << x;
  EXPECT_EQ(s.r.GetValue(5, 0), 0u);
  s.r.Fill(0, 7, 7, 3, 3, 0.5f, 0.5f, 1, 1, o, o, o, o, o, o, 0);
  s.r.Fill(2, 0, 10, 3, 3, 0.5f, 0.5f, 1, 1, o, o, o, o, o, o, 0);
  EXPECT_EQ(s.Count(3), 0) << "xb = xa, and a row past the surface";
  s.r.SetParams(1, 2);
  s.r.Fill(1, 0, 10, 4, 4, 0.0f, 0.0f, 1, 1, o, o, o, o, o, o, 0);
  EXPECT_EQ(s.Count(4), 0) << "depth 0 is never written";
  s.r.SetParams(1, 0);
  s.r.Fill(1, 0, 10, 4, 4, 100.0f, 100.0f, 1, 1, o, o, o, o, o, o, 0);
  EXPECT_EQ(s.Count(4), 0) << "an equal depth fails mode 0";
  // The alpha map: 0 leaves the pixel, 255 writes white with alpha byte 0.
  Surface a(2, 1, 2);
  const uint8_t alpha[2] = {0, 255};
  a.r.texture = alpha;
  a.r.tex_w = 2, a.r.tex_h = 1;
  const CVector2 t0{0, 0}, t1{1, 0};
  a.r.Fill(0, 0, 2, -1, -1, 1, 1, 1, 1, t0, t1, o, o, o, o, FILL_COORDS | FILL_WEIGHTED | FILL_ALPHAMAP);
  EXPECT_EQ(a.r.GetValue(0, 0), 0u);
  EXPECT_EQ(a.r.GetZ(0, 0), 100.0f);
  EXPECT_EQ(a.r.GetValue(1, 0), 0x00FFFFFFu);
  // Averaging: the first texel over a cleared pixel, then the mean.
  Surface v(1, 1, 2);
  uint8_t texel[4] = {255, 0, 255, 255};
  v.r.texture = texel;
  v.r.tex_w = v.r.tex_h = 1;
  const int blend = FILL_COORDS | FILL_WEIGHTED | FILL_AVERAGE;
  v.r.Fill(0, 0, 1, -1, -1, 1, 1, 1, 1, o, o, o, o, o, o, blend);
  EXPECT_EQ(v.r.GetValue(0, 0), 0xFFFF00FFu);
  texel[0] = 0, texel[1] = 0, texel[2] = 255, texel[3] = 0;
  v.r.Fill(0, 0, 1, -1, -1, 1, 1, 1, 1, o, o, o, o, o, o, blend);
  EXPECT_EQ(v.r.GetValue(0, 0), (127u << 16) | 255u) << "the mean colour, the second texel's alpha";
}

TEST(SoftwareFill, BilinearSamplingWraps) {
  // A 4 x 1 texture of reds 0, 40, 80, 120 (alpha 255): u = 1.0 wraps to
  // column 0; u = -0.3 reads columns 3 and 0 with fu = -0.2.
  uint8_t tex[16];
  for (int i = 0; i < 4; i++) tex[4 * i] = uint8_t(40 * i), tex[4 * i + 1] = tex[4 * i + 2] = 0, tex[4 * i + 3] = 255;
  struct Case {
    float u;
    uint32_t red;
  } cases[] = {{1.0f, 0}, {-0.3f, 144}, {0.375f, 60}};
  for (const Case& c : cases) {
    Surface s(1, 1, 2);
    s.r.texture = tex;
    s.r.tex_w = 4, s.r.tex_h = 1;
    const CVector2 t{c.u, 0};
    s.r.Fill(0, 0, 1, -1, -1, 1, 1, 1, 1, t, t, t, t, t, t, FILL_COORDS | FILL_WEIGHTED);
    EXPECT_EQ((s.r.GetValue(0, 0) >> 16) & 255, c.red) << c.u;
  }
}

}  // namespace
