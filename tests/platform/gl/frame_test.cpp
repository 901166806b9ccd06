// Frame cycle, clears, targets and read-back on real GL pixels.
#include "platform/gl/metal_renderer.h"
#include "draw_helpers.h"
#include "platform/gl/gl.h"

using FrameTest = GLTest;

TEST_F(FrameTest, ClearsAreLoadActionsThatIgnoreScissorAndMasks) {
  MTLBegin();
  MTLSetScissor(0, 0, 4, 4);
  MTLColorMask(false, false, false, false);
  MTLClearVideoAndZbuffer(1, 0, 0);  // three arguments: alpha 0
  EXPECT_RGBA(screen(31, 31), 255, 0, 0, 0);
  MTLClearVideoAndZbuffer(0, 0, 1, 1);
  EXPECT_RGBA(screen(20, 5), 0, 0, 255, 255);
  // Depth-only and stencil-only clears keep the colour.
  MTLClearZBuffer();
  MTLClearStencil();
  EXPECT_RGBA(screen(20, 5), 0, 0, 255, 255);
  MTLEnd();
  MTLFlipDoubleBuffer();
}

TEST_F(FrameTest, ReadBackIsTopRowFirstAndSized) {
  TestEffect e;
  make_colour_effect(e);
  TestMesh top;
  quad(top, -1, 0, 1, 1, 0.5f, kRed);  // upper half of clip space
  attach(e, top);
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLDrawPrimitives(&top.vb, &top.vb);
  uint8_t* p = MTLGetRawScreen();
  EXPECT_EQ(MTL_primary_x, kW);
  EXPECT_EQ(MTL_primary_y, kH);
  EXPECT_RGBA(GLTest::at(p, kW, 3, 0), 255, 0, 0, 255);
  EXPECT_RGBA(GLTest::at(p, kW, 3, kH - 1), 0, 0, 0, 255);
  free(p);
  MTLFlipDoubleBuffer();
  EXPECT_EQ(MTLGetScreenX(), kW);
  EXPECT_EQ(MTLGetScreenY(), kH);
}

TEST_F(FrameTest, BeginTwiceKeepsTheFrame) {
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 1, 0, 1);
  EXPECT_TRUE(MTLBegin());  // must not reopen or clear anything
  EXPECT_RGBA(screen(1, 1), 0, 255, 0, 255);
  MTLFlipDoubleBuffer();
}

TEST_F(FrameTest, CallsOutsideAFrameAreIgnored) {
  MTLClearVideoAndZbuffer(1, 1, 1, 1);  // not started: nothing
  MTLSetRenderTarget(50038);
  EXPECT_EQ(kernelMETALRender->_rendertarget, -1);
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLEnd();
  MTLClearVideoAndZbuffer(1, 1, 1, 1);
  EXPECT_RGBA(screen(0, 0), 0, 0, 0, 255);
  MTLFlipDoubleBuffer();
}

TEST_F(FrameTest, SecondaryTargetsRenderAndAreSampled) {
  MTLSetupRenderToTexture(0, 16, 8);
  MTLSetupRenderToTexture(5, 4, 4);
  TestEffect colour, tex;
  make_colour_effect(colour);
  make_texture_effect(tex);
  TestMesh left, full;
  quad(left, -1, -1, 0, 1, 0.5f, kRed);
  attach(colour, left);
  textured_quad(full, -1, -1, 1, 1);
  attach(tex, full);

  MTLBegin();
  MTLSetRenderTarget(50038);
  EXPECT_EQ(kernelMETALRender->_rendertarget, 0);
  MTLClearVideoAndZbuffer(0, 0, 1, 1);
  MTLDrawPrimitives(&left.vb, &left.vb);
  // Target 5: cleared green, then a depth-only clear keeps the colour.
  MTLSetRenderTarget(50043);
  MTLClearVideoAndZbuffer(0, 1, 0, 1);
  MTLClearZBuffer();
  uint8_t* t5 = MTLGetRawSecondary(5);
  EXPECT_RGBA(GLTest::at(t5, 4, 2, 2), 0, 255, 0, 255);
  free(t5);
  uint8_t* t0 = MTLGetRawSecondaryFast(0);
  EXPECT_RGBA(GLTest::at(t0, 16, 1, 1), 255, 0, 0, 255);
  EXPECT_RGBA(GLTest::at(t0, 16, 14, 1), 0, 0, 255, 255);
  free(t0);

  // The screen samples target 0 (texture id -1) across the whole window.
  MTLSetRenderTarget(13);
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  texture_param(tex, -1);
  full.vb.dirty = 1;
  MTLDrawPrimitives(&full.vb, &full.vb);
  EXPECT_RGBA(screen(2, 16), 255, 0, 0, 255);
  EXPECT_RGBA(screen(29, 16), 0, 0, 255, 255);
  MTLFlipDoubleBuffer();
}

// A target is made at its first use, at the size of its first set-up.
TEST_F(FrameTest, ATargetSetUpAgainKeepsItsSizeUntilCleaned) {
  MTLSetupRenderToTexture(2, 8, 8);
  EXPECT_EQ(kernelMETALRender->secondary[2].fbo, 0u) << "nothing is made before the target is used";
  MTLSetupRenderToTexture(2, 16, 16);
  EXPECT_NE(MTLTargetTextureName(2), 0u);
  EXPECT_EQ(kernelMETALRender->secondary[2].width, 8);
  MTLSetupRenderToTexture(2, 32, 32);
  EXPECT_EQ(kernelMETALRender->secondary[2].width, 8);
  MTLCleanRenderToTexture(2);
  EXPECT_EQ(kernelMETALRender->secondaryW[2], -1);
  EXPECT_EQ(kernelMETALRender->secondary[2].fbo, 0u);
  MTLSetupRenderToTexture(2, 16, 16);
  EXPECT_NE(MTLTargetTextureName(2), 0u);
  EXPECT_EQ(kernelMETALRender->secondary[2].width, 16);
}

TEST_F(FrameTest, RenderTargetIdsOutsideTheSecondaryRangeSelectTheScreen) {
  for (int n : {0, 23}) MTLSetupRenderToTexture(n, 4, 4);
  MTLBegin();
  struct Case {
    int id, target;
  } cases[] = {{50038, 0}, {50061, 23}, {50037, -1}, {50062, -1}, {13, -1}};
  for (const Case& c : cases) {
    MTLSetRenderTarget(50038);
    MTLSetRenderTarget(c.id);
    EXPECT_EQ(kernelMETALRender->_rendertarget, c.target) << c.id;
  }
  MTLFlipDoubleBuffer();
}

TEST_F(FrameTest, ViewportPlacesDrawingFromTheTopLeft) {
  TestEffect e;
  make_colour_effect(e);
  TestMesh all;
  quad(all, -1, -1, 1, 1, 0.5f, kRed);
  attach(e, all);
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetViewport(0, 0, 8, 4);  // the scissor follows
  MTLDrawPrimitives(&all.vb, &all.vb);
  EXPECT_RGBA(screen(7, 3), 255, 0, 0, 255);
  EXPECT_RGBA(screen(8, 3), 0, 0, 0, 255);
  EXPECT_RGBA(screen(7, 4), 0, 0, 0, 255);
  MTLFlipDoubleBuffer();
}

// A window on a screen of backing scale 2: one drawable pixel per point
// unless retina is above 1.5.
TEST_F(FrameTest, RetinaFollowsTheBackingScaleOnlyAboveOnePointFive) {
  struct Scaled : GLContext {
    GLContext* real;
    explicit Scaled(GLContext* r) : real(r) {}
    bool make_current() override { return real->make_current(); }
    void drawable_size(int& w, int& h) const override { w = 64, h = 32; }
    void present(GLuint, int, int) override {}
    float backing_scale() const override { return 2.0f; }
  } scaled(test_context());
  MTLDestroyRenderer();
  ASSERT_TRUE(MTLCreateRenderer(&scaled));
  EXPECT_EQ(MTLGetScreenX(), 32);
  EXPECT_EQ(MTLGetScreenY(), 16);
  MTLActiveRetina(2.0f);
  EXPECT_EQ(MTLGetScreenX(), 64);
  EXPECT_EQ(MTLGetScreenY(), 32);
  MTLBegin();
  MTLClearVideoAndZbuffer(1, 0, 0, 1);
  uint8_t* p = MTLGetRawScreen();
  EXPECT_EQ(MTL_primary_x * MTL_primary_y, 64 * 32);
  free(p);
  MTLFlipDoubleBuffer();
  MTLActiveRetina(1.0f);
  EXPECT_EQ(MTLGetScreenX(), 32);
  MTLDestroyRenderer();
  ASSERT_TRUE(MTLCreateRenderer(test_context()));
}

namespace {

// Pixels of the bound target whose stencil is not zero.
int stencil_marks(int w, int h) {
  glFinish();
  std::vector<uint8_t> s(size_t(w) * size_t(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
  int n = 0;
  for (uint8_t v : s) n += v != 0;
  return n;
}

}  // namespace

// A stencil clear with nothing drawn since the last clear of the same target
// is not sent again; one after a draw on that target always is, whatever
// other targets were cleared or drawn on meanwhile.
TEST_F(FrameTest, StencilClearsLeaveNoMarkOfWhatWasDrawnBefore) {
  TestEffect colour;
  make_colour_effect(colour);
  TestMesh left;
  quad(left, -1, -1, 0, 1, 0.5f, kRed);
  attach(colour, left);
  MTLSetupRenderToTexture(0, 8, 8);
  auto mark = [&] {
    MTLSetZBufferStencil(1, 0);
    MTLSetZBufferStencil(12, 24);  // always, replace with 1
    left.vb.dirty = 1;
    MTLDrawPrimitives(&left.vb, &left.vb);
    MTLSetZBufferStencil(12, 265);
  };
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  mark();
  ASSERT_GT(stencil_marks(kW, kH), 0) << "the mark writes the stencil";
  MTLClearStencil();
  EXPECT_EQ(stencil_marks(kW, kH), 0);
  const uint64_t draws = kernelMETALRender->draws_sent;
  MTLClearStencil();  // nothing drawn since: nothing to clear
  EXPECT_EQ(kernelMETALRender->stencil_zero_at, draws);
  EXPECT_EQ(stencil_marks(kW, kH), 0);
  mark();
  MTLClearStencil();
  EXPECT_EQ(stencil_marks(kW, kH), 0) << "a draw between two clears";

  // The screen's stencil clean, target 0 marked, the screen cleared again
  // (no draw on it), then target 0: its mark goes.
  MTLSetRenderTarget(50038);
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  mark();
  EXPECT_GT(stencil_marks(8, 8), 0);
  MTLSetRenderTarget(13);
  MTLClearStencil();
  MTLSetRenderTarget(50038);
  MTLClearStencil();
  EXPECT_EQ(stencil_marks(8, 8), 0) << "the target drawn on between";
  MTLSetRenderTarget(13);
  EXPECT_EQ(stencil_marks(kW, kH), 0);
  MTLEnd();
  MTLFlipDoubleBuffer();
}
