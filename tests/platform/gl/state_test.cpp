// Render states drawn with small quads and checked on read-back pixels.
#include "platform/gl/metal_renderer.h"
#include "draw_helpers.h"

class StateTest : public GLTest {
 protected:
  TestEffect e;
  void SetUp() override {
    GLTest::SetUp();
    if (IsSkipped()) return;
    make_colour_effect(e);
  }
  // A quad sharing the test's effect (the first one owns it).
  std::unique_ptr<TestMesh> make(float x0, float y0, float x1, float y1, float z, RGBA c,
                                 bool ccw = false) {
    auto m = std::make_unique<TestMesh>();
    quad(*m, x0, y0, x1, y1, z, c, ccw);
    if (owner) {
      m->vb.program = &e.program;
      m->vb.effect_slot = owner->vb.effect_slot;
      m->vb.shares_program = true;
      m->vb.dirty = 1;
    } else {
      attach(e, *m);
      owner = m.get();
    }
    return m;
  }
  void draw(TestMesh& m) { MTLDrawPrimitives(&m.vb, &m.vb); }
  void frame_start(float r = 0, float g = 0, float b = 0, float a = 1) {
    MTLBegin();
    MTLClearVideoAndZbuffer(r, g, b, a);
  }
  TestMesh* owner = nullptr;
};

TEST_F(StateTest, DebugOutputCountsErrors) {
  glBindBufferBase(GL_UNIFORM_BUFFER, 100000, 0);
  EXPECT_GT(gl_debug_errors, 0);
  gl_debug_errors = 0;
}

TEST_F(StateTest, DepthModes) {
  struct Case {
    const char* what;
    std::vector<int> kinds;  // depth settings before the second quad
    RGBA expected;
  } cases[] = {
      {"less: the far quad is hidden", {1, 256}, kRed},
      {"greater: the far quad wins", {1, 257}, kGreen},
      {"always", {1, 258}, kGreen},
      {"depth off", {0}, kGreen},
      {"less-equal", {1, 259}, kRed},
      {"greater-equal", {1, 260}, kGreen},
  };
  auto near_quad = make(-1, -1, 1, 1, 0.2f, kRed);
  auto far_quad = make(-1, -1, 1, 1, 0.8f, kGreen);
  for (const Case& c : cases) {
    frame_start();
    MTLSetZBufferStencil(1, 1);
    MTLSetZBufferStencil(1, 256);
    draw(*near_quad);
    for (int k : c.kinds) MTLSetZBufferStencil(1, k);
    draw(*far_quad);
    EXPECT_RGBA(screen(16, 16), c.expected.r, c.expected.g, c.expected.b, 255) << c.what;
    MTLFlipDoubleBuffer();
  }
}

TEST_F(StateTest, DepthTestWithoutWrite) {
  auto far_quad = make(-1, -1, 1, 1, 0.8f, kGreen);
  auto mid = make(-1, -1, 1, 1, 0.5f, kBlue);
  frame_start();
  MTLSetZBufferStencil(1, 1);
  MTLSetZBufferStencil(1, 256);
  MTLSetZBufferStencil(1, 17);  // test, no write
  EXPECT_EQ(kernelMETALRender->zbufferstate, 1);
  draw(*far_quad);
  MTLSetZBufferStencil(1, 1);
  draw(*mid);  // passes: the far quad wrote no depth
  EXPECT_RGBA(screen(16, 16), 0, 0, 255, 255);
  // 17 with depth off leaves it off.
  MTLSetZBufferStencil(1, 0);
  MTLSetZBufferStencil(1, 17);
  EXPECT_EQ(kernelMETALRender->zbufferstate, 0);
  MTLFlipDoubleBuffer();
}

TEST_F(StateTest, EffectDepthFunctionIsApplied) {
  auto near_quad = make(-1, -1, 1, 1, 0.2f, kRed);
  frame_start();
  draw(*near_quad);
  TestEffect g;
  make_colour_effect(g);
  g.program.states[0].depth_func = 561;  // GREATER
  TestMesh far_quad;
  quad(far_quad, -1, -1, 1, 1, 0.8f, kGreen);
  attach(g, far_quad);
  MTLDrawPrimitives(&far_quad.vb, &far_quad.vb);
  EXPECT_RGBA(screen(16, 16), 0, 255, 0, 255);
  MTLFlipDoubleBuffer();
}

// Destination (0.4, 0.6, 0.2, 0.8) under source (0.5, 0.25, 1.0, 0.3).
TEST_F(StateTest, BlendModesAddRGBAndTakeAlphaMax) {
  const float d[4] = {0.4f, 0.6f, 0.2f, 0.8f};
  const float s[4] = {0.5f, 0.25f, 1.0f, 0.3f};
  auto factor = [&](int index, int ch) -> float {
    switch (index) {
      case 2: return 1;
      case 3: return s[3];
      case 4: return 1 - s[3];
      case 5: return s[ch];
      case 6: return 1 - s[ch];
      case 7: return d[3];
      case 8: return 1 - d[3];
      case 9: return d[ch];
      case 10: return 1 - d[ch];
      default: return 0;
    }
  };
  auto src = make(-1, -1, 1, 1, 0.5f, {128, 64, 255, 77});
  MTLSetZBufferStencil(1, 0);
  for (int si = 1; si <= 10; si++)
    for (int di = 1; di <= 10; di++) {
      frame_start(d[0], d[1], d[2], d[3]);
      MTLSetAlphaBlending(true, si, di);
      draw(*src);
      RGBA c = screen(16, 16);
      const float sv[4] = {128 / 255.f, 64 / 255.f, 1.0f, 77 / 255.f};
      int got[3] = {c.r, c.g, c.b};
      for (int ch = 0; ch < 3; ch++) {
        float want = sv[ch] * factor(si, ch) + d[ch] * factor(di, ch);
        want = want > 1 ? 1 : want;
        EXPECT_NEAR(got[ch], want * 255, 3) << si << " " << di << " channel " << ch;
      }
      EXPECT_NEAR(c.a, 0.8f * 255, 2) << "alpha is the max of both";
      MTLSetAlphaBlending(false, si, di);
      MTLFlipDoubleBuffer();
    }
}

TEST_F(StateTest, CullModesWithClockwiseFrontFaces) {
  auto cw = make(-1, -1, 0, 1, 0.5f, kRed);
  auto ccw = make(0, -1, 1, 1, 0.5f, kGreen, true);
  struct Case {
    int mode;
    bool left, right;
  } cases[] = {{0, true, true}, {4, true, false}, {5, false, true}};
  for (const Case& c : cases) {
    frame_start();
    MTLSetCull(c.mode);
    draw(*cw);
    draw(*ccw);
    RGBA l = screen(4, 16), r = screen(28, 16);
    EXPECT_EQ(l.r > 128, c.left) << "mode " << c.mode;
    EXPECT_EQ(r.g > 128, c.right) << "mode " << c.mode;
    MTLFlipDoubleBuffer();
  }
  // Cull values other than 0, 4, 5 change nothing.
  MTLSetCull(5);
  for (int v : {1, 2, 3}) MTLSetCull(v);
  EXPECT_EQ(kernelMETALRender->cull, 2);
}

// Stencil-shadow counting: front faces increment and back faces decrement,
// with wrap; the neutral kinds restore drawing.
TEST_F(StateTest, TwoSidedStencilWithWrap) {
  auto front = make(-1, -1, 0, 1, 0.5f, kRed);
  auto back = make(0, -1, 1, 1, 0.5f, kRed, true);
  auto cover = make(-1, -1, 1, 1, 0.5f, kGreen);
  frame_start();
  MTLSetZBufferStencil(1, 0);
  MTLColorMask(false, false, false, false);
  MTLSetZBufferStencil(12, 107);
  EXPECT_EQ(kernelMETALRender->cull, 0);
  draw(*front);  // 0 -> 1
  draw(*back);   // 0 -> 255 (wrapped)
  MTLColorMask(true, true, true, true);
  MTLSetZBufferStencil(12, 26);  // equal to 1: only the front half
  draw(*cover);
  EXPECT_RGBA(screen(4, 16), 0, 255, 0, 255);
  EXPECT_RGBA(screen(28, 16), 0, 0, 0, 255);
  MTLClearVideoAndZbuffer(0, 0, 0, 1);  // stencil back to 0
  // A new pass forgets the depth state (-1): the next setting applies again.
  EXPECT_EQ(kernelMETALRender->zbufferstate, -1);
  MTLSetZBufferStencil(1, 0);
  MTLSetZBufferStencil(12, 107);
  MTLColorMask(false, false, false, false);
  draw(*back);
  MTLColorMask(true, true, true, true);
  MTLSetZBufferStencil(12, 29);  // not equal to 0: only the wrapped half
  draw(*cover);
  EXPECT_RGBA(screen(4, 16), 0, 0, 0, 255);
  EXPECT_RGBA(screen(28, 16), 0, 255, 0, 255);
  MTLSetZBufferStencil(12, 265);  // neutral
  draw(*cover);
  EXPECT_RGBA(screen(4, 16), 0, 255, 0, 255);
  MTLFlipDoubleBuffer();
}

TEST_F(StateTest, StencilModeOfTheEffectSelectsTheShadowMethod) {
  for (int algo : {0, 1, 2}) {
    MTLSetAlgo(algo);
    MTLRenderStateBlock b;
    b.stencil_mode = 666;
    kernelMETALRender->RenderState(&b);
    const MTLStencilDescriptor& f = kernelMETALRender->depthStateDesc.front;
    if (algo == 1) EXPECT_EQ(f.depth_fail, OpIncrementWrap);  // z-fail (108)
    else EXPECT_EQ(f.pass, OpIncrementWrap);                   // z-pass (107)
    EXPECT_FALSE(kernelMETALRender->writeColor);
  }
}

TEST_F(StateTest, DepthBiasPullsCoplanarDrawingForward) {
  auto first = make(-1, -1, 1, 1, 0.5f, kRed);
  auto second = make(-1, -1, 1, 1, 0.5f, kGreen);
  frame_start();
  MTLSetZBufferStencil(1, 1);
  MTLSetZBufferStencil(1, 256);
  draw(*first);
  draw(*second);  // equal depth fails "less"
  EXPECT_RGBA(screen(16, 16), 255, 0, 0, 255);
  MTLZBias(3);
  draw(*second);
  EXPECT_RGBA(screen(16, 16), 0, 255, 0, 255);
  MTLZBias(0);
  MTLFlipDoubleBuffer();
}

TEST_F(StateTest, FillModeLines) {
  auto all = make(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, kRed);
  frame_start();
  MTLFillMode(333);
  draw(*all);
  EXPECT_RGBA(screen(13, 16), 0, 0, 0, 255);  // inside: empty
  int edge = 0;
  for (int y = 6; y < 26; y++) edge += screen(8, y).r > 128 || screen(7, y).r > 128;
  EXPECT_GT(edge, 10);
  MTLFillMode(334);
  draw(*all);
  EXPECT_RGBA(screen(13, 16), 255, 0, 0, 255);
  MTLFlipDoubleBuffer();
}

TEST_F(StateTest, PipelineKeys) {
  MTLPipelineDescriptor d;
  d.blending = true;
  d.src = 2;  // SourceColor
  d.dst = 3;
  EXPECT_EQ(METALRenderer::CrcPipelinesStates(d), 256 + 2 + 48);
  d.blending = false;
  d.write_mask = false;
  EXPECT_EQ(METALRenderer::CrcPipelinesStates(d), 512);
  d.blending = true;
  d.src = 1;
  d.dst = 2;
  EXPECT_EQ(METALRenderer::CrcPipelinesStates(d), 801);
}

// Every key of every pass gets its own pipeline state: far more than 64.
TEST_F(StateTest, PipelineCacheHoldsEveryKeyOfEveryPass) {
  TestEffect two;
  make_colour_effect(two, 2);
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  attach(two, m);
  MTLEffect* fx = kernelMETALRender->effectsstack[m.vb.effect_slot];
  ASSERT_NE(fx, nullptr);
  MTLPipelineDescriptor d;
  for (int pass = 0; pass < 2; pass++)
    for (int key = 0; key < MTL_PIPELINE_KEYS; key++) {
      const MTLPipelineState& ps = fx->pipeline(pass, key, d);
      EXPECT_EQ(ps.program, fx->programs[pass]);
    }
  EXPECT_EQ(fx->pipelineStates.size(), 2u * MTL_PIPELINE_KEYS);
  const MTLPipelineState* first = &fx->pipeline(0, 5, d);
  EXPECT_EQ(first, &fx->pipeline(0, 5, d)) << "a key is looked up, not made again";
  // Keys outside the table fall back on key 0 instead of writing past it.
  EXPECT_EQ(&fx->pipeline(0, 5000, d), &fx->pipeline(0, 0, d));
}
