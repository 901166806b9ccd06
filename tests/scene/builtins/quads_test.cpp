// The quad family through its rows on the GPU: each member covers its
// rectangle with the texture tinted by its colour, the quad colours persist,
// MACHINE_STATE 0 leaves the render states alone, and the six-argument
// untextured form ignores rhw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/image.h"
#include "render/api/api.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"

extern float QUADS_R, QUADS_G, QUADS_B, QUADS_A;
extern int32_t MACHINE_STATE;

using builtin_test::Args;
using builtin_test::call;

namespace {

constexpr int kSize = 32;

class SceneGLQuads : public ::testing::Test {
 protected:
  int white = -1;
  bool ready = false;
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    ScriptBuiltinsInstall();
    std::vector<uint8_t> px(4 * 4 * 4, 255);
    white = Render.AddTexture(4, px.data(), 4, 0);
    ASSERT_GE(white, 0);
    call("setColorQuadRGBA", Args().f(1).f(1).f(1).f(1));
    MACHINE_STATE = 1;
    // The batched quads face the other way from the meshes: only the
    // counter-clockwise cull state keeps them.
    Render.SetParams(PARAM_CULL, 5);
    ready = true;
  }
  void TearDown() override {
    if (!ready) return;
    Render.FreeAllTextures();
    call("setColorQuadRGBA", Args().f(1).f(1).f(1).f(1));
    MACHINE_STATE = 1;
  }

  // Runs the row between a cleared frame and its read-back.
  std::vector<uint8_t> frame(const char* row, Args a) {
    Render.BEGIN();
    Render.SetViewport(0, 0, kSize, kSize);
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    EXPECT_EQ(call(row, a), 0) << row;
    Render.Flush();
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    std::vector<uint8_t> px(img.data, img.data + size_t(img.width) * img.height * 4);
    free(img.data);
    return px;
  }
  static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * kSize + x) * 4]; }
};

TEST_F(SceneGLQuads, MembersCoverTheirRectangleWithTheirColour) {
  struct Case {
    const char* row;
    Args args;
    int r, g, b;
  } cases[] = {
      {"Quad", Args().i(white).i(8).i(8).i(16).i(16).f(0).f(0).f(1).f(1), 255, 255, 255},
      {"quadNA", Args().i(white).i(8).i(8).i(16).i(16).f(0).f(0).f(1).f(1), 255, 255, 255},
      {"QuadBlendColor", Args().i(white).i(8).i(8).i(16).i(16).f(1).f(0).f(0).f(1), 255, 0, 0},
      {"QuadFour", Args().i(white).i(8).i(8).i(16).i(16).f(0).f(0).f(1).f(0).f(1).f(1).f(0).f(1), 255, 255, 255},
      {"QuadZ", Args().i(white).i(8).i(8).f(0.5f).f(1).i(16).i(16).f(0).f(0).f(1).f(1), 255, 255, 255},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::vector<uint8_t> px = frame(c.row, c.args);
    const uint8_t* in = at(px, 16, 16);
    EXPECT_NEAR(in[0], c.r, 1);
    EXPECT_NEAR(in[1], c.g, 1);
    EXPECT_NEAR(in[2], c.b, 1);
    EXPECT_EQ(at(px, 4, 4)[0], 0) << "outside the rectangle";
    EXPECT_EQ(at(px, 27, 27)[0], 0);
  }
}

TEST_F(SceneGLQuads, ColoursPersistAndTheStatesFollowTheSwitch) {
  EXPECT_EQ(call("setColorQuad", Args().f(0).f(1).f(0)), 0);
  EXPECT_EQ(QUADS_A, 1.0f) << "the three-value form sets alpha 1";
  std::vector<uint8_t> px = frame("Quad", Args().i(white).i(0).i(0).i(kSize).i(kSize).f(0).f(0).f(1).f(1));
  EXPECT_EQ(at(px, 16, 16)[0], 0);
  EXPECT_EQ(at(px, 16, 16)[1], 255);

  MACHINE_STATE = 0;
  Render.SetParams(PARAM_BLEND, 0);
  const int depth_before = Render.getState(STATE_DEPTH_MODE);
  const int alpha_before = Render.AlphaTestEnabled;
  call("QuadBlend", Args().i(white).i(0).i(0).i(8).i(8).f(0).f(0).f(1).f(1));
  EXPECT_EQ(Render.getState(STATE_DEPTH_MODE), depth_before) << "no state change with MACHINE_STATE 0";
  EXPECT_EQ(Render.AlphaTestEnabled, alpha_before);
  EXPECT_GT(Render.QuadCount, 0) << "and no flush";
  Render.Flush();
}

// The five-argument form takes (x, y, z, w, h), the six-argument one
// (x, y, z, rhw, w, h) with rhw ignored: both cover the same pixels.
TEST_F(SceneGLQuads, UntexturedFormsCoverTheSamePixels) {
  Render.SetTexture(white);
  const std::vector<uint8_t> five = frame("QuadBlendZNoMapNoTex", Args().i(4).i(4).f(0.5f).i(12).i(20));
  const std::vector<uint8_t> six = frame("quadBlendZNoMapNoTex", Args().i(4).i(4).f(0.5f).f(7.0f).i(12).i(20));
  EXPECT_EQ(five, six);
  EXPECT_EQ(at(five, 10, 10)[0], 255);
  EXPECT_EQ(at(five, 20, 10)[0], 0);
}

}  // namespace
