#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gl/metal_renderer.h"
#include "gl_fixture.h"

namespace {

// Every bridge entry without a back end: nothing happens, nothing crashes,
// and the answer is the entry's failure value. The player runs on like this
// when GL fails.
TEST(BridgeWithoutBackEnd, EveryEntryAnswersItsFailureValue) {
  MTLDestroyRenderer();
  ASSERT_FALSE(MTLHasRenderer());
  EXPECT_FALSE(MTLCreateRenderer(nullptr));
  EXPECT_FALSE(MTLHasRenderer());
  MTLViewSizeChanged();
  EXPECT_EQ(MTLGetScreenX(), 0);
  EXPECT_EQ(MTLGetScreenY(), 0);
  MTLActiveRetina(2.0f);
  MTLZBias(3);
  MTLFillMode(1);
  MTLSetViewport(0, 0, 10, 10);
  MTLSetScissor(0, 0, 10, 10);
  MTLClearVideoAndZbuffer(1, 0, 0);
  MTLClearVideoAndZbuffer(1, 0, 0, 1);
  MTLClearZBuffer();
  MTLClearStencil();
  MTLVertexBuffer vb;
  MTLDrawPrimitives(&vb, &vb);
  MTLDrawPrimitivesRangePass(0, &vb, 0, 0, 0, 3, &vb);
  MTLDrawPrimitivesRangePassStrip(0, &vb, 0, 0, 0, 3, &vb);
  MTLDrawPrimitivesLines(&vb, &vb);
  MTLSetRenderTarget(MTL_FIRST_SECONDARY_ID);
  EXPECT_FALSE(MTLBegin());
  MTLEnd();
  MTLFlipDoubleBuffer();
  MTLFinish();
  MTLSetTexture(0, 1);
  MTLSetupRenderToTexture(0, 8, 8);
  MTLCleanRenderToTexture(0);
  const uint8_t rgba[4 * 4 * 4] = {};
  MTLUpdateTexture(0, 0, 0, 4, 4, rgba);
  EXPECT_EQ(MTLAddTexture(rgba, 4, 4), -1);
  EXPECT_EQ(MTLAddTextureMipMap(rgba, 4, 4, 2), -1);
  MTLFreeTexture(0);
  MTLSetCull(4);
  MTLSetZBufferStencil(1, 1);
  MTLCreateBuffer(&vb);
  MTLUpdateIndexBuffer(&vb);
  MTLUpdateVertexBuffer(&vb);
  MTLUpdateStreamVertexBuffer(&vb, 1);
  MTLSetAlphaBlending(true, 1, 2);
  MTLColorMask(true, false, true, false);
  EXPECT_EQ(MTLSetProgramVertexBuffer(&vb), -1);
  vb.effect_slot = 3;
  MTLFreeProgramVertexBuffer(&vb);
  EXPECT_EQ(vb.effect_slot, -1);
  MTLFreeBuffer(&vb);
  MTLSetAlgo(1);
  EXPECT_EQ(MTLGetRawScreen(), nullptr);
  EXPECT_EQ(MTLGetRawSecondary(0), nullptr);
  EXPECT_EQ(MTLGetRawSecondaryFast(0), nullptr);
  int w = 7, h = 7;
  EXPECT_EQ(MTLGetRawTexture(0, 0, &w, &h), nullptr);
  EXPECT_EQ(w + h, 0);
  MTLDrawingState d;
  d.cull = 5;
  d.blend_calls = 9;
  EXPECT_FALSE(MTLGetDrawingState(&d));
  EXPECT_EQ(d.cull, 0);
  EXPECT_EQ(d.blend_calls, 0u);
  EXPECT_FALSE(MTLGetDrawingState(nullptr));
  EXPECT_FALSE(MTLEffectLoaded(0));
  EXPECT_STREQ(MTLLastError(), "");
  EXPECT_EQ(MTLTextureName(-1), 0u);
  EXPECT_EQ(MTLDefaultTextureName(), 0u);
  EXPECT_EQ(MTLTargetTextureName(0), 0u);
  MTLDestroyRenderer();
}

using BridgeTest = GLTest;

// The read-back of the recorded state counts the calls that reached the
// back end, and names that lie outside its tables answer nothing.
TEST_F(BridgeTest, DrawingStateFollowsTheCalls) {
  MTLDrawingState before, after;
  ASSERT_TRUE(MTLGetDrawingState(&before));
  MTLSetAlphaBlending(true, 1, 2);
  MTLSetCull(4);
  MTLSetZBufferStencil(1, 1);
  ASSERT_TRUE(MTLGetDrawingState(&after));
  EXPECT_TRUE(after.blend);
  EXPECT_EQ(after.blend_calls, before.blend_calls + 1);
  EXPECT_EQ(after.cull, 1);
  EXPECT_EQ(after.cull_calls, before.cull_calls + 1);
  EXPECT_EQ(after.depth_stencil_calls, before.depth_stencil_calls + 1);
  MTLSetAlphaBlending(false, 0, 0);
  MTLSetCull(0);
  for (int slot : {-1, MTL_EFFECT_SLOTS, 1 << 30}) EXPECT_FALSE(MTLEffectLoaded(slot)) << slot;
  for (int n : {-1, MTL_SECONDARY_TARGETS}) EXPECT_EQ(MTLTargetTextureName(n), 0u) << n;
  EXPECT_NE(MTLDefaultTextureName(), 0u);
  EXPECT_EQ(MTLTextureName(1 << 30), MTLDefaultTextureName());
}

// Texture read-back through the bridge: each mip level at its own size, and
// null for a handle or a level that names nothing.
TEST_F(BridgeTest, TexturesReadBackLevelByLevel) {
  std::vector<uint8_t> px(8 * 4 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = uint8_t(i / 4);
    px[i + 1] = 200;
    px[i + 3] = 255;
  }
  const int plain = MTLAddTexture(px.data(), 8, 4);
  const int mip = MTLAddTextureMipMap(px.data(), 8, 4, 4);
  ASSERT_GE(plain, 0);
  ASSERT_GE(mip, 0);
  int w = 0, h = 0;
  uint8_t* got = MTLGetRawTexture(plain, 0, &w, &h);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(std::vector<uint8_t>(got, got + px.size()), px);
  free(got);
  got = MTLGetRawTexture(mip, 2, &w, &h);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(got[1], 200);
  free(got);
  EXPECT_EQ(MTLGetRawTexture(plain, 1, &w, &h), nullptr);  // one level only
  EXPECT_EQ(MTLGetRawTexture(-1, 0, &w, &h), nullptr);
  EXPECT_EQ(MTLGetRawTexture(MTL_TEXTURE_SLOTS, 0, &w, &h), nullptr);
  MTLFreeTexture(plain);
  EXPECT_EQ(MTLGetRawTexture(plain, 0, &w, &h), nullptr);
  EXPECT_EQ(w + h, 0);
  MTLFreeTexture(mip);
}

// A texture's mip chain against the driver's own mip generation of the same
// pixels, level by level, at even, odd and one-texel sides: llvmpipe's
// linear blit gives the same bytes; another driver may round a channel by
// one.
TEST_F(BridgeTest, MipLevelsAreTheDriversLinearReduction) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const bool software = renderer && std::strstr(renderer, "llvmpipe");
  std::mt19937 random(7);
  for (auto [w, h] : {std::pair{64, 64}, {5, 3}, {100, 37}, {1, 9}, {33, 2}}) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (uint8_t& b : px) b = uint8_t(random());
    const int ours = MTLAddTextureMipMap(px.data(), w, h, 0);
    ASSERT_GE(ours, 0);
    int levels = 1;
    for (int s = std::max(w, h); s > 1; s >>= 1) levels++;
    GLuint theirs = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &theirs);
    glTextureStorage2D(theirs, levels, GL_RGBA8, w, h);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(theirs, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glGenerateTextureMipmap(theirs);
    for (int l = 1; l < levels; l++) {
      int lw = 0, lh = 0;
      uint8_t* got = MTLGetRawTexture(ours, l, &lw, &lh);
      ASSERT_NE(got, nullptr) << w << "x" << h << " level " << l;
      EXPECT_EQ(lw, std::max(1, w >> l));
      EXPECT_EQ(lh, std::max(1, h >> l));
      std::vector<uint8_t> want(size_t(lw) * size_t(lh) * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTextureImage(theirs, l, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(want.size()), want.data());
      int worst = 0;
      size_t differ = 0;
      for (size_t i = 0; i < want.size(); i++) {
        const int d = std::abs(int(got[i]) - int(want[i]));
        worst = std::max(worst, d);
        differ += d != 0;
      }
      free(got);
      EXPECT_LE(worst, 1) << w << "x" << h << " level " << l;
      if (software) {
        EXPECT_EQ(differ, 0u) << w << "x" << h << " level " << l;
      }
    }
    glDeleteTextures(1, &theirs);
    MTLFreeTexture(ours);
  }
}

}  // namespace
