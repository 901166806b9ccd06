#include <climits>
#include <cmath>

#include "batch_fixture.h"
#include "render/api/builtin_effects.h"

namespace {

using Batch2D = BatchTest;

// Draw calls made since the frame began (BEGIN zeroes the counters).
int draws() { return Render.FrameCounters[3]; }

TEST_F(Batch2D, FullBatchDrawsBeforeTheNextQuadAndOrderIsKept) {
  frame(0, 0, 0);
  Render.Quad(0, 0, 32, 32, 0, 0, 1, 1, 0, 0, 1);  // blue everywhere
  for (int i = 1; i < 512; i++) Render.Quad(0, 0, 16, 32, 0, 0, 1, 1, 1, 0, 0);  // red left half
  EXPECT_EQ(Render.QuadCount, 512);
  EXPECT_EQ(draws(), 0);
  Render.Quad(0, 0, 16, 16, 0, 0, 1, 1, 0, 1, 0);  // the 513th: green top-left quarter
  EXPECT_EQ(draws(), 1);
  EXPECT_EQ(Render.QuadCount, 1);
  const Shot s = shot();
  EXPECT_EQ(draws(), 2);
  EXPECT_EQ(Render.FrameCounters[1], 2 * 513);
  EXPECT_TRUE(rgb_near(s, 4, 4, 0, 255, 0));    // the later batch lies over the earlier
  EXPECT_TRUE(rgb_near(s, 4, 28, 255, 0, 0));   // later quads of one batch over earlier ones
  EXPECT_TRUE(rgb_near(s, 28, 16, 0, 0, 255));
  EXPECT_EQ(Render.QuadCount, 0);
  EXPECT_EQ(Render.getState(STATE_DEPTH_MODE), 1);  // plain quads leave the depth test on
}

TEST_F(Batch2D, LinesIn2DAndIn3D) {
  frame(0, 0, 0);
  Render.Line(2, 8.5f, 30, 8.5f, 1, 0, 0);                   // row 8
  Render.LineOffset = 4;
  Render.Line(2.5f, 12, 2.5f, 30, 0, 1, 0, 1);                // column 6 with the offset
  Render.LineOffset = 0;
  Render.Line(20.5f, 12, 20.5f, 30, 1, 1, 0, 0, 0, 1);        // two end colours
  // World space with identity matrices: clip x = 0.5 is column 24.
  Render.Line(CVector{0.53f, -1, 0.5f}, CVector{0.53f, 1, 0.5f}, 0, 1, 1);
  EXPECT_EQ(Render.LineVertexCount3D, 2);
  // A matrix change draws the pending 3D line with the matrices it was added under.
  CMatrix shift;
  shift.Id();
  shift.m[12] = -1;
  Render.LoadWorldMatrix(shift);
  EXPECT_EQ(Render.LineVertexCount3D, 0);
  EXPECT_EQ(Render.LineVertexCount2D, 0);
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 16, 8, 255, 0, 0));
  EXPECT_TRUE(rgb_near(s, 6, 20, 0, 255, 0));
  EXPECT_TRUE(rgb_near(s, 2, 20, 0, 0, 0));
  const uint8_t* top = s.at(20, 13);
  const uint8_t* bottom = s.at(20, 29);
  EXPECT_GT(top[0], bottom[0]);  // red fades toward the second end, blue grows
  EXPECT_LT(top[2], bottom[2]);
  EXPECT_TRUE(rgb_near(s, 24, 16, 0, 255, 255));
  EXPECT_TRUE(rgb_near(s, 8, 16, 0, 0, 0));
  CMatrix id;
  id.Id();
  Render.LoadWorldMatrix(id);
}

TEST_F(Batch2D, TheLineThatFillsTheBatchIsDrawnBeforeItsCallReturns) {
  frame(0, 0, 0);
  for (int i = 0; i < 255; i++) Render.Line(0, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(Render.LineVertexCount2D, 510);
  EXPECT_EQ(draws(), 0);
  Render.Line(0, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(Render.LineVertexCount2D, 0);
  EXPECT_EQ(draws(), 1);
  EXPECT_EQ(Render.FrameCounters[0], 512);
  shot();
}

// A caller that draws without ending frames (a tool, a long capture) keeps
// counting: the counters pass the 32-bit range instead of wrapping.
TEST_F(Batch2D, FrameCountersCountOnPastThe32BitRange) {
  frame(0, 0, 0);
  for (int64_t& c : Render.FrameCounters) c = INT32_MAX;
  for (int i = 0; i < 256; i++) Render.Line(0, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(Render.FrameCounters[0], int64_t(INT32_MAX) + 512);
  EXPECT_EQ(Render.FrameCounters[3], int64_t(INT32_MAX) + 1);
  shot();
}

TEST_F(Batch2D, QuadShapesOnPixels) {
  frame(0, 0, 0);
  // Turned by 90 degrees: 16 x 4 becomes 4 wide, 16 tall about (8, 16).
  Render.QuadRot(8, 16, 8, 2, 90, 0, 0, 1, 1, 1, 1, 1, 1);
  // Top edge moved right by 6: top row spans 18..26, bottom row 12..20.
  Render.QuadTaper(12, 2, 6, 8, 12, 0, 0, 1, 1, 0, 1, 0, 1);
  Render.QuadGradient(12, 18, 20, 6, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1);   // red to blue, left to right
  Render.QuadGradient(12, 25, 20, 7, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0);   // green to black, top to bottom
  Render.QuadDef(0, 0, 4, 0, 4, 2, 0, 2, 0, 0, 1, 1, 1, 0, 1, 1);             // magenta corners given
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 8, 10, 255, 255, 255));
  EXPECT_TRUE(rgb_near(s, 8, 22, 255, 255, 255));
  EXPECT_TRUE(rgb_near(s, 2, 16, 0, 0, 0));  // outside the turned quad
  EXPECT_TRUE(rgb_near(s, 24, 3, 0, 255, 0));
  EXPECT_TRUE(rgb_near(s, 13, 3, 0, 0, 0));
  EXPECT_TRUE(rgb_near(s, 13, 12, 0, 255, 0));
  EXPECT_TRUE(rgb_near(s, 24, 12, 0, 0, 0));
  const uint8_t* left = s.at(13, 20);
  const uint8_t* right = s.at(30, 20);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[2], 50);
  EXPECT_GT(right[2], 200);
  EXPECT_LT(right[0], 50);
  EXPECT_GT(s.at(20, 25)[1], 200);
  EXPECT_LT(s.at(20, 31)[1], 50);
  EXPECT_TRUE(rgb_near(s, 2, 1, 255, 0, 255));
}

TEST_F(Batch2D, TextureCoordinatesPerCorner) {
  const int t = quarters_texture();
  ASSERT_GE(t, 0);
  frame(0, 0, 0);
  Render.SetTexture(t);
  // Mirrored left to right: the top-left corner samples the top-right block.
  Render.QuadFour(0, 0, 32, 16, 1, 0, 0, 0, 0, 0.5f, 1, 0.5f, 1, 1, 1, 1);
  // The standard order over the bottom half of the texture.
  Render.Quad(0, 16, 32, 16, 0, 0.5f, 1, 1, 1, 1, 1, 1);
  const Shot s = shot();
  // Columns 4 and 24, rows 4 and 20 sample inside one block (the sampler
  // filters linearly and wraps).
  EXPECT_TRUE(rgb_near(s, 4, 4, 0, 255, 0));
  EXPECT_TRUE(rgb_near(s, 24, 4, 255, 0, 0));
  EXPECT_TRUE(rgb_near(s, 4, 20, 0, 0, 255));
  EXPECT_TRUE(rgb_near(s, 24, 20, 255, 255, 255));
}

TEST_F(Batch2D, ClipRectangleDropsOnlyQuadsWhollyOutside) {
  Render.SetViewport(8, 8, 24, 24);
  EXPECT_EQ(Render.ClipRect[0], 8);
  struct Case {
    const char* what;
    void (*add)();
    int kept;
  } cases[] = {
      {"right edge on x1", [] { Render.Quad(0, 10, 8, 4, 0, 0, 1, 1, 1, 1, 1); }, 1},
      {"right edge left of x1", [] { Render.Quad(0, 10, 7.9f, 4, 0, 0, 1, 1, 1, 1, 1); }, 0},
      {"left edge on x2", [] { Render.Quad(24, 10, 4, 4, 0, 0, 1, 1, 1, 1, 1); }, 1},
      {"left edge past x2", [] { Render.Quad(24.1f, 10, 4, 4, 0, 0, 1, 1, 1, 1, 1); }, 0},
      {"above y1", [] { Render.Quad(10, 0, 4, 7, 0, 0, 1, 1, 1, 1, 1); }, 0},
      {"below y2", [] { Render.Quad(10, 25, 4, 4, 0, 0, 1, 1, 1, 1, 1); }, 0},
      {"NaN", [] { Render.Quad(NAN, 10, 4, 4, 0, 0, 1, 1, 1, 1, 1); }, 0},
      {"gradient outside", [] { Render.QuadGradient(30, 10, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0); }, 0},
      {"four-uv outside", [] { Render.QuadFour(30, 10, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1); }, 0},
      {"taper compares x + w with x1 + shift", [] { Render.QuadTaper(0, 10, 2, 9, 4, 0, 0, 1, 1, 1, 1, 1, 1); }, 0},
      {"taper inside", [] { Render.QuadTaper(0, 10, 1, 9, 4, 0, 0, 1, 1, 1, 1, 1, 1); }, 1},
      {"corners given: never dropped", [] { Render.QuadDef(0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1); }, 1},
      {"turned: never dropped", [] { Render.QuadRot(0, 0, 1, 1, 30, 0, 0, 1, 1, 1, 1, 1, 1); }, 1},
  };
  for (const Case& c : cases) {
    Render.QuadCount = 0;
    c.add();
    EXPECT_EQ(Render.QuadCount, c.kept) << c.what;
  }
  Render.QuadCount = 0;
  Render.SetViewport(0, 0, kApiW, kApiH);
}

TEST_F(Batch2D, QuadOffsetsAndTheViewportCentre) {
  frame(0, 0, 0);
  Render.Quad(0, 0, 8, 8, 0, 0, 1, 1, 1, 0, 0);
  Render.SetQuadDecals(16, 0);  // only quads added from now on move
  Render.Quad(0, 16, 8, 8, 0, 0, 1, 1, 0, 1, 0);
  Render.SetQuadDecals(0, 0);
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 4, 4, 255, 0, 0));
  EXPECT_TRUE(rgb_near(s, 20, 20, 0, 255, 0));
  EXPECT_TRUE(rgb_near(s, 4, 20, 0, 0, 0));
  EXPECT_TRUE(rgb_near(s, 20, 4, 0, 0, 0));

  // Under a viewport, a quad lands on the same pixels of the target.
  frame(0, 0, 0);
  Render.SetViewport(8, 8, 24, 24);
  Render.Quad(10, 10, 4, 4, 0, 0, 1, 1, 0, 0, 1);
  Render.Flush();
  Render.SetViewport(0, 0, kApiW, kApiH);
  const Shot v = shot();
  EXPECT_TRUE(rgb_near(v, 11, 11, 0, 0, 255));
  EXPECT_TRUE(rgb_near(v, 15, 15, 0, 0, 0));
}

TEST_F(Batch2D, QuadEffectFollowsAlphaTestAndTextureSelection) {
  // The alpha test discards quads whose alpha lies below the reference,
  // with or without a texture.
  Render.AlphaTestEnabled = 1;
  const float kept = Render.AlphaReference;
  Render.AlphaReference = 0.5f;
  const int t = flat_texture(255, 255, 255);
  for (int texture : {RS_NO_TEXTURE, t}) {
    frame(0, 0, 0);
    Render.SetTexture(texture);
    Render.Quad(0, 0, 16, 32, 0, 0, 1, 1, 1, 0, 0, 0.25f);
    Render.Quad(16, 0, 16, 32, 0, 0, 1, 1, 1, 0, 0, 0.75f);
    const Shot s = shot();
    EXPECT_TRUE(rgb_near(s, 8, 16, 0, 0, 0)) << texture;
    EXPECT_TRUE(rgb_near(s, 24, 16, 255, 0, 0)) << texture;
  }
  Render.AlphaTestEnabled = 0;
  Render.AlphaReference = kept;

  // Plain quads ignore the colour's alpha in blend mode ("QUADSBLEND").
  frame(0, 0, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetTexture(t);
  if (Render.getState(STATE_BLENDED_QUADS) == 0) Render.SetParams(PARAM_BLEND, 106);
  Render.Quad(0, 0, 32, 32, 0, 0, 1, 1, 0, 1, 0, 0.0f);
  const Shot b = shot();
  EXPECT_TRUE(rgb_near(b, 16, 16, 0, 255, 0));
  Render.SetParams(PARAM_BLEND, 106);
  Render.SetParams(PARAM_BLEND, 0);
}

// A secondary surface selected as texture is sampled by the quads; the
// "no texture" value and other negative numbers outside -1..-24 never reach
// the surfaces and sample white.
TEST_F(Batch2D, NegativeTextureNumbersAreSecondarySurfacesOnlyFromMinusOneToMinus24) {
  Render.setupRenderTexture(0, 8, 8);
  frame(0, 0, 0);
  Render.SetParams(PARAM_TARGET, 50038);
  Render.ClearVideoAndZBuffer(1, 0, 0, 1);
  Render.SetParams(PARAM_TARGET, 13);
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  Render.SetViewport(0, 0, kApiW, kApiH);
  struct Case {
    int texture;
    int r, g, b;
  } cases[] = {{-1, 255, 0, 0}, {RS_NO_TEXTURE, 255, 255, 255}, {-25, 255, 255, 255}, {INT_MIN, 255, 255, 255}};
  for (int i = 0; i < 4; i++) {
    Render.SetTexture(cases[i].texture);
    Render.Quad(float(8 * i), 0, 8, 32, 0, 0, 1, 1, 1, 1, 1, 1);
  }
  const Shot s = shot();
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(rgb_near(s, 8 * i + 4, 16, cases[i].r, cases[i].g, cases[i].b)) << cases[i].texture;
  // The back end keeps the same rule for ids that reach it directly.
  EXPECT_NE(MTLTargetTextureName(0), 0u);
  EXPECT_EQ(MTLTextureName(-1), MTLTargetTextureName(0));
  for (int id : {-25, RS_NO_TEXTURE, INT_MIN}) EXPECT_EQ(MTLTextureName(id), MTLDefaultTextureName()) << id;
  Render.cleanRenderTexture(0);
}

TEST_F(Batch2D, FlushWhileFlushingAndWhileDrawingIsOff) {
  frame(0, 0, 0);
  Render.Quad(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1);
  Render.Flushing = 1;
  Render.Flush();
  EXPECT_EQ(Render.QuadCount, 1);
  Render.Flushing = 0;
  Render.DrawingEnabled = 0;
  Render.Quad(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1);
  Render.Line(0, 0, 8, 8, 1, 1, 1);
  Render.Quad2(0, 0, 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(Render.QuadCount, 1);
  EXPECT_EQ(Render.LineVertexCount2D, 0);
  EXPECT_EQ(draws(), 0);
  Render.DrawingEnabled = 1;
  // An empty flush draws nothing.
  Render.Flush();
  EXPECT_EQ(draws(), 1);
  Render.Flush();
  EXPECT_EQ(draws(), 1);
  shot();
}

TEST_F(Batch2D, Quad2IsDrawnAtOnceUnderThePendingQuads) {
  const int a = flat_texture(255, 255, 0), b = flat_texture(0, 255, 255);
  frame(0, 0, 0);
  Render.SetTexture(a);
  Render.SetTexture2(b);
  Render.Quad(0, 0, 16, 32, 0, 0, 1, 1, 1, 0, 0);  // pending: lands over the rectangle below
  Render.Quad2(0, 0, 32, 32, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(Render.QuadCount, 1);
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 8, 16, 255, 0, 0));   // yellow x red
  EXPECT_TRUE(rgb_near(s, 24, 16, 0, 255, 0));  // yellow x cyan
}

TEST_F(Batch2D, OverClassEffectDrawsBothBatchesAndKeepsTheDepthState) {
  frame(0, 0, 0);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetOverClassQuadEffect(&effect_hll_quads);
  Render.Quad(0, 0, 32, 32, 0, 0, 1, 1, 1, 0, 1);
  Render.Flush();
  EXPECT_EQ(Render.getState(STATE_DEPTH_MODE), 0);
  Render.SetParams(PARAM_DEPTH, 1);
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 16, 16, 255, 0, 255));
  Render.SetOverClassQuadEffect(nullptr);
}

// Two blended rectangles: each adds the texture over the steps of the loop,
// "QUADGLOW" plain texels, "QUADGLOW2" squared ones. With a texture of one
// colour T, four texels per step and count steps of weight (1 - i / count),
// the result is intensity x 4T x the sum of the weights.
TEST_F(Batch2D, GlowPassDrawsItsRectangleAloneAndKeepsTheOverClassEffect) {
  const int t = flat_texture(64, 32, 16);
  frame(0, 0, 0);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(t);
  Render.Quad(0, 0, 32, 32, 0, 0, 1, 1, 0, 0, 1);  // pending: drawn first, under the glow
  CVertexBuffer* before = Render.OverClassQuadEffect;
  const int count = 4;
  const float intensity = 0.25f;
  Render.Glow(0, 0, 16, 32, 0.01f, count, intensity, 1.0f);
  EXPECT_EQ(Render.OverClassQuadEffect, before);
  EXPECT_EQ(Render.QuadCount, 0);
  Render.GlowPow2(16, 0, 16, 32, 0.01f, count, intensity, 1.0f);
  EXPECT_EQ(Render.OverClassQuadEffect, before);
  Render.SetParams(PARAM_DEPTH, 1);
  const Shot s = shot();
  float weights = 0;
  for (int i = 0; i < count; i++) weights += 1.0f - float(i) / float(count);
  const float texel[3] = {64 / 255.0f, 32 / 255.0f, 16 / 255.0f};
  for (int c = 0; c < 3; c++) {
    const float glow = intensity * 4 * texel[c] * weights;
    const float glow2 = intensity * 4 * texel[c] * texel[c] * weights;
    EXPECT_NEAR(s.at(8, 16)[c], std::lround(255 * std::min(glow, 1.0f)), 3) << c;
    EXPECT_NEAR(s.at(24, 16)[c], std::lround(255 * std::min(glow2, 1.0f)), 3) << c;
  }
  save_picture(s, "batch_glow.png");
}

TEST_F(Batch2D, BlurTmpAddsFourShiftedQuads) {
  frame(0, 0, 0);
  Render.BlurTmp(0, 0, 32, 32, 0.25f, 0.5f, 1, 1, 1, 1);
  ASSERT_EQ(Render.QuadCount, 4);
  const float want[4][4] = {{0.25f, 0.5f, 1, 1}, {0, 0.5f, 0.75f, 1}, {0.25f, 0, 1, 0.5f}, {0, 0, 0.75f, 0.5f}};
  for (int k = 0; k < 4; k++) {
    const float* uv = Render.QuadBatch.TexCoo[0] + 8 * k;
    EXPECT_FLOAT_EQ(uv[0], want[k][0]) << k;  // corner 0: (u1, v1)
    EXPECT_FLOAT_EQ(uv[1], want[k][1]) << k;
    EXPECT_FLOAT_EQ(uv[4], want[k][2]) << k;  // corner 2: (u2, v2)
    EXPECT_FLOAT_EQ(uv[5], want[k][3]) << k;
  }
  shot();
}

// A picture of the batched shapes, left in the build folder.
TEST_F(Batch2D, PictureOfQuads) {
  const int t = quarters_texture();
  frame(0.1f, 0.1f, 0.15f);
  for (int i = 0; i < 8; i++)
    Render.QuadGradient(float(4 * i), 0, 4, 8, 0, 0, 1, 1, i / 7.0f, 0, 1 - i / 7.0f, 1, 1, 1, 1, 1, 0);
  Render.QuadRot(8, 18, 6, 3, 30, 0, 0, 1, 1, 1, 0.6f, 0, 1);
  Render.QuadTaper(18, 10, 6, 8, 10, 0, 0, 1, 1, 0, 0.8f, 0.4f, 1);
  Render.SetTexture(t);
  Render.QuadFour(18, 22, 12, 9, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1);
  Render.SetTexture(RS_NO_TEXTURE);
  Render.Line(1, 31, 31, 21, 1, 1, 0);
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 1, 0, 0, 0, 255, 20));  // the first gradient starts blue
  save_picture(s, "batch_quads.png");
}

}  // namespace
