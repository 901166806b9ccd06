// The FSR passes through their rows on the GPU: quadFSR sharpens the
// source at the destination's pixels as the engine's CPU sharpener does,
// and the automatic pass leaves quads it does not take to the plain draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/filters.h"
#include "formats/image.h"
#include "render/api/api.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

constexpr int kSize = 16;

class SceneGLFsrQuads : public ::testing::Test {
 protected:
  bool ready = false;
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    ScriptBuiltinsInstall();
    Render.SetParams(PARAM_CULL, 5);
    ready = true;
  }
  void TearDown() override {
    if (!ready) return;
    call("globalFSR", Args().i(0).f(666.0f));
    Render.FreeAllTextures();
  }
  template <class Draw>
  static std::vector<uint8_t> frame(Draw draw) {
    Render.BEGIN();
    Render.SetViewport(0, 0, 32, 32);
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    draw();
    Render.Flush();
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    std::vector<uint8_t> px(img.data, img.data + size_t(img.width) * img.height * 4);
    free(img.data);
    return px;
  }
};

// A smooth image with one sharp step, so the sharpener has work to do.
std::vector<uint8_t> source() {
  std::vector<uint8_t> px(kSize * kSize * 4);
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      uint8_t* p = &px[(y * kSize + x) * 4];
      p[0] = uint8_t(x < 8 ? 60 + x * 4 : 200), p[1] = uint8_t(y * 14), p[2] = uint8_t(120 + (x + y) * 2), p[3] = 255;
    }
  return px;
}

TEST_F(SceneGLFsrQuads, SharpenerMatchesTheCpuSharpener) {
  const std::vector<uint8_t> src = source();
  const int nt = Render.AddTexture(kSize, src.data(), kSize, 0);
  ASSERT_GE(nt, 0);
  const std::vector<uint8_t> texels = scenetest::gpu_texture(Render.Textures, nt);
  ASSERT_EQ(texels.size(), src.size());
  const std::vector<uint8_t> px =
      frame([&] { EXPECT_EQ(call("quadFSR", Args().i(nt).i(kSize).i(kSize).i(kSize).i(kSize).f(0.2f)), 0); });
  FSR cpu;
  cpu.src = texels.data();
  cpu.width = cpu.height = kSize;
  cpu.RcasCon(0.2f);
  int differs = 0;
  for (int y = 1; y < kSize - 1; y++)
    for (int x = 1; x < kSize - 1; x++) {
      float want[4];
      cpu.FsrRcasF(want, x, y);
      const uint8_t* got = &px[(size_t(y) * 32 + x) * 4];
      for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(got[c], want[c] * 255, 2.5) << x << ", " << y << " channel " << c;
        if (std::abs(float(got[c]) - float(texels[(y * kSize + x) * 4 + c])) > 2) differs++;
      }
    }
  EXPECT_GT(differs, 0) << "the step is sharpened";
  EXPECT_EQ(px[(size_t(20) * 32 + 20) * 4], 0) << "the pass covers the destination only";
}

// A full-screen quad of a texture that is not surface 4, 5 or 6 draws as
// usual with the automatic pass on.
TEST_F(SceneGLFsrQuads, AutomaticPassLeavesOtherQuadsAlone) {
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  const int nt = Render.AddTexture(4, white.data(), 4, 0);
  EXPECT_EQ(call("globalFSR", Args().i(1).f(0.2f)), 0);
  const std::vector<uint8_t> px = frame([&] {
    call("QuadNA", Args().i(nt).i(0).i(0).i(Render.GetWidth()).i(Render.GetHeight()).f(0).f(0).f(1).f(1));
  });
  EXPECT_EQ(px[(size_t(16) * 32 + 16) * 4], 255);
}

}  // namespace
