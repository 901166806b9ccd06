// The record of the GL state sent: draws with the state changed in random
// order give the same pixels with the record as with every call sent (and
// the depth and stencil tests always on), and the record spares calls.
#include <cstdlib>
#include <random>

#include "glstate_scene.h"

namespace {

// Mesa gives each new texture and buffer a name never used before unless
// asked to reuse them, as other drivers do; a binding left to the name of a
// deleted object then shows. Read when the test context is made (the first
// test), so it holds for the whole binary.
const bool names_reused = setenv("force_gl_names_reuse", "true", 0) == 0;

class GLStateTest : public GLTest {
 protected:
  glstate_scene::GLStateScene scene;
  void SetUp() override {
    GLTest::SetUp();
    if (IsSkipped()) return;
    scene.make();
  }
  // One frame of `steps` random steps from the seed.
  std::vector<uint8_t> frame(uint32_t seed, int steps, bool record) {
    auto pick = [rng = std::mt19937(seed)](int n) mutable { return int(rng() % uint32_t(n)); };
    std::vector<uint8_t> pixels = scene.frame(pick, steps, record);
    EXPECT_FALSE(pixels.empty()) << "the render target cannot be read";
    return pixels;
  }
};

TEST_F(GLStateTest, RandomStateChangesDrawAsWithEveryCallSent) {
  EXPECT_TRUE(names_reused);
  uint64_t with_record = 0, every_call = 0;
  int drawn = 0;
  for (uint32_t seed = 1; seed <= 300; seed++) {
    const uint64_t before = kernelMETALRender->glstate.calls;
    const std::vector<uint8_t> a = frame(seed, 60, true);
    const uint64_t middle = kernelMETALRender->glstate.calls;
    const std::vector<uint8_t> b = frame(seed, 60, false);
    with_record += middle - before;
    every_call += kernelMETALRender->glstate.calls - middle;
    ASSERT_EQ(a, b) << "seed " << seed;
    for (size_t i = 0; i < a.size(); i += 4)
      if (a[i] || a[i + 1] || a[i + 2]) {
        drawn++;
        break;
      }
  }
  EXPECT_GT(drawn, 250) << "most frames draw something";
  EXPECT_LT(with_record * 2, every_call) << "the record spares calls";
}

// A draw that repeats the one before sends no state at all, constants
// included; a frame's start forgets what GL holds.
TEST_F(GLStateTest, RepeatedDrawSendsNoState) {
  scene.reset_parameters();
  TestMesh& q = *scene.quads[0];
  MTLBegin();
  scene.reset_state();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLDrawPrimitives(&q.vb, &q.vb);
  const uint64_t first = kernelMETALRender->glstate.calls;
  q.vb.dirty = 1;  // the same constants, written again by the engine
  MTLDrawPrimitives(&q.vb, &q.vb);
  EXPECT_EQ(kernelMETALRender->glstate.calls, first);
  MTLFlipDoubleBuffer();
  MTLBegin();
  MTLDrawPrimitives(&q.vb, &q.vb);
  EXPECT_GT(kernelMETALRender->glstate.calls, first);
  EXPECT_RGBA(screen(16, 16), 255, 40, 0, 255);
  MTLFlipDoubleBuffer();
}

}  // namespace
