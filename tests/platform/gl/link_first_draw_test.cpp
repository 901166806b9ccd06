// Effects made ready at their first draw: the same pixels as an effect
// made at once, nothing compiled before that draw, and a conversion or
// compile failure reported at that draw as at creation.
#include <string>

#include "draw_helpers.h"
#include "platform/gl/metal_renderer.h"
#include "platform/gl/mtl_link.h"

using GLLinkFirstDraw = GLTest;

namespace {

// The effect's report, from its "Error lib" line on (the GL debug output
// of a compile failure comes before it).
std::string error_lines(const std::string& err) {
  const size_t at = err.find("Error lib\n");
  return at == std::string::npos ? err : err.substr(at);
}

bool no_program(const MTLEffect* fx) {
  for (GLuint p : fx->programs)
    if (p) return false;
  return true;
}

}  // namespace

// A red quad over a blue clear, drawn by each way of attaching the effect:
// the same picture; the waiting effect holds no GL program until its draw.
TEST_F(GLLinkFirstDraw, DrawsAsAnEffectLinkedAtOnce) {
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "linked at the first draw" : "linked at once");
    TestEffect e;
    make_colour_effect(e);
    TestMesh m;
    quad(m, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, kRed);
    m.vb.program = &e.program;
    m.vb.effect_slot = deferred ? MTLSetProgramVertexBufferLinkedAtFirstDraw(&m.vb) : MTLSetProgramVertexBuffer(&m.vb);
    ASSERT_GE(m.vb.effect_slot, 0) << kernelMETALRender->last_error;
    identity(e.param("WORLD", 1).matrix);
    m.vb.dirty = 1;
    MTLEffect* fx = kernelMETALRender->effectsstack[m.vb.effect_slot];
    EXPECT_EQ(no_program(fx), deferred);
    EXPECT_EQ(fx->waits, deferred);
    EXPECT_EQ(fx->npass, 1);
    MTLBegin();
    MTLClearVideoAndZbuffer(0, 0, 1, 1);
    MTLDrawPrimitives(&m.vb, &m.vb);
    EXPECT_RGBA(screen(16, 16), 255, 0, 0, 255);
    EXPECT_RGBA(screen(1, 1), 0, 0, 255, 255);
    MTLFlipDoubleBuffer();
    EXPECT_NE(fx->programs[0], 0u);
    EXPECT_FALSE(fx->waits);
    MTLFreeBuffer(&m.vb);
    m.vb.slot_vertex = -1;
  }
}

// A text the converter refuses and one the GL compiler refuses: made
// without a word, each reports at its first draw what creation reports
// (the same stderr lines and last error) and draws nothing; later draws
// and links stay silent failures.
TEST_F(GLLinkFirstDraw, AFailureIsReportedAtTheFirstDrawAsAtCreation) {
  const struct {
    const char* what;
    const char* pixel;
    const char* in_log;
  } cases[] = {
      {"conversion", "o.Out = mystery(pixel.v0);", "unknown function 'mystery'"},
      {"compile", "o.Out = pixel.v0.xyz;", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestEffect bad;
    make_colour_effect(bad);
    bad.text.replace(bad.text.find("o.Out = pixel.v0;"), 17, c.pixel);
    bad.finish(1);
    TestMesh at_once;
    quad(at_once, -1, -1, 1, 1, 0.5f, kRed);
    at_once.vb.program = &bad.program;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MTLSetProgramVertexBuffer(&at_once.vb), -1);
    const std::string at_creation = error_lines(testing::internal::GetCapturedStderr());
    const std::string error_at_creation = MTLLastError();
    ASSERT_EQ(at_creation.rfind("Error lib\n", 0), 0u) << at_creation;
    ASSERT_FALSE(error_at_creation.empty());
    ASSERT_NE(at_creation.find("RenderPassPS0"), std::string::npos) << "the whole text follows";
    if (c.in_log) {
      EXPECT_NE(at_creation.find(c.in_log), std::string::npos) << at_creation;
    }

    TestMesh m;
    quad(m, -1, -1, 1, 1, 0.5f, kRed);
    m.vb.program = &bad.program;
    testing::internal::CaptureStderr();
    m.vb.effect_slot = MTLSetProgramVertexBufferLinkedAtFirstDraw(&m.vb);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_GE(m.vb.effect_slot, 0);
    identity(bad.param("WORLD", 1).matrix);
    m.vb.dirty = 1;
    kernelMETALRender->last_error[0] = 0;

    MTLBegin();
    MTLClearVideoAndZbuffer(0, 0, 1, 1);
    testing::internal::CaptureStderr();
    MTLDrawPrimitives(&m.vb, &m.vb);
    EXPECT_EQ(error_lines(testing::internal::GetCapturedStderr()), at_creation);
    EXPECT_STREQ(MTLLastError(), error_at_creation.c_str());
    EXPECT_RGBA(screen(16, 16), 0, 0, 255, 255) << "the failed effect draws nothing";
    testing::internal::CaptureStderr();
    MTLDrawPrimitives(&m.vb, &m.vb);
    EXPECT_FALSE(MTLLinkEffect(m.vb.effect_slot));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "reported once";
    EXPECT_RGBA(screen(16, 16), 0, 0, 255, 255);
    MTLFlipDoubleBuffer();
    MTLFreeBuffer(&m.vb);
    m.vb.slot_vertex = -1;
  }
  gl_debug_errors = 0;  // the compiler's refusals, reported twice on purpose
}

// MTLLinkEffect makes a waiting effect ready at once; a good effect drawn
// after a failed one draws.
TEST_F(GLLinkFirstDraw, LinkingOnRequest) {
  TestEffect good;
  make_colour_effect(good);
  TestMesh g;
  quad(g, -1, -1, 1, 1, 0.5f, kGreen);
  g.vb.program = &good.program;
  g.vb.effect_slot = MTLSetProgramVertexBufferLinkedAtFirstDraw(&g.vb);
  MTLEffect* fx = kernelMETALRender->effectsstack[g.vb.effect_slot];
  ASSERT_TRUE(fx->waits);
  ASSERT_TRUE(MTLLinkEffect(g.vb.effect_slot));
  EXPECT_FALSE(fx->waits);
  EXPECT_NE(fx->programs[0], 0u);
  identity(good.param("WORLD", 1).matrix);
  g.vb.dirty = 1;
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 1, 1);
  MTLDrawPrimitives(&g.vb, &g.vb);
  EXPECT_RGBA(screen(16, 16), 0, 255, 0, 255);
  MTLFlipDoubleBuffer();
  EXPECT_TRUE(MTLLinkEffect(-1)) << "an empty slot waits for nothing";
  EXPECT_TRUE(MTLLinkEffect(MTL_EFFECT_SLOTS));
  MTLFreeBuffer(&g.vb);
  g.vb.slot_vertex = -1;
}
