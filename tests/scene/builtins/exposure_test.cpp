// Exposure through its rows on the GPU: calculateExposition against
// numpy's mean luminance of the texture read back, its cycle of 13 calls
// and its guard for an empty surface, and quadExposure's curve against its
// formula.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "render/api/api.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"
#include "tests/support/support.h"

extern int32_t exposition_counter;
extern float exposition_state;

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

namespace {

constexpr int kSize = 16;

class SceneGLExposure : public ::testing::Test {
 protected:
  bool ready = false;
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    ScriptBuiltinsInstall();
    if (Render.SecondaryViewport[0].w <= 0) Render.setupRenderTexture(0, kSize, kSize);
    exposition_counter = 0;
    exposition_state = 100.0f;
    ready = true;
  }
  void TearDown() override {
    if (ready) Render.FreeAllTextures();
  }
  // A smooth texture: a red ramp across, green down, blue constant.
  static int smooth_texture(int shift) {
    std::vector<uint8_t> px(kSize * kSize * 4);
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        uint8_t* p = &px[(y * kSize + x) * 4];
        p[0] = uint8_t(x * 15 + shift), p[1] = uint8_t(y * 12), p[2] = 90, p[3] = 255;
      }
    return Render.AddTexture(kSize, px.data(), kSize, 0);
  }
  static float exposition(int nt) {
    Render.BEGIN();
    const float e = callf("calculateExposition", Args().i(nt));
    Render.END();
    return e;
  }
};

TEST_F(SceneGLExposure, MeanLuminanceMatchesNumpy) {
  const int nt = smooth_texture(0);
  ASSERT_GE(nt, 0);
  const float e = exposition(nt);
  const std::vector<uint8_t> back = scenetest::gpu_texture(Render.Textures, nt);
  ASSERT_EQ(back.size(), size_t(kSize * kSize * 4));
  double sum = 0;
  for (size_t k = 0; k < back.size(); k += 4) sum += 0.3 * back[k] + 0.6 * back[k + 1] + 0.1 * back[k + 2];
  EXPECT_NEAR(e, sum / (kSize * kSize), 1.0);

  // The system's python, where python3-numpy is installed.
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  if (!qor_test::run(python + " -c 'import numpy'")) QOR_SKIP_OR_FAIL("python3-numpy missing");
  const std::string raw = ::testing::TempDir() + "exposure_texture.raw";
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(back.data()), std::streamsize(back.size()));
  const std::string mean = qor_test::run_output_line(
      python + " -c \"import numpy as n; a = n.fromfile('" + raw +
      "', dtype=n.uint8).reshape(-1, 4).astype(float); print((0.3*a[:,0] + 0.6*a[:,1] + 0.1*a[:,2]).mean())\"");
  std::remove(raw.c_str());
  ASSERT_FALSE(mean.empty());
  EXPECT_NEAR(e, std::stof(mean), 1.0f);
}

TEST_F(SceneGLExposure, MeasuresEveryThirteenthCallAndKeepsTheLastOnEmptySurfaces) {
  const int dark = smooth_texture(0), bright = smooth_texture(20);
  const float first = exposition(dark);
  EXPECT_NE(first, 100.0f);
  for (int k = 2; k <= 13; k++) EXPECT_EQ(exposition(bright), first) << "call " << k;
  const float again = exposition(bright);
  EXPECT_GT(again, first) << "the 14th call measures again";

  // An empty measuring surface: the value stays, never NaN.
  exposition_counter = 0;
  const int kept = Render.SecondaryWidth[0];
  Render.SecondaryWidth[0] = 0;
  EXPECT_EQ(exposition(dark), again);
  Render.SecondaryWidth[0] = kept;
  exposition_counter = 0;
  EXPECT_EQ(exposition(9999), again) << "a texture slot without a texture";
}

TEST_F(SceneGLExposure, QuadExposureFollowsItsCurve) {
  std::vector<uint8_t> px(4 * 4 * 4);
  for (int k = 0; k < 16; k++) px[4 * k] = 128, px[4 * k + 1] = 64, px[4 * k + 2] = 32, px[4 * k + 3] = 255;
  const int nt = Render.AddTexture(4, px.data(), 4, 0);
  Render.BEGIN();
  Render.SetViewport(0, 0, 32, 32);
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  EXPECT_EQ(call("quadExposure", Args().i(nt).i(0).i(0).i(32).i(32).f(0.1f).f(1.0f)), 0);
  Render.END();
  Render.FlipDoubleBuffer();
  IMAGE_DATAS img;
  Render.GetScreenRAW(&img);
  const uint8_t* p = img.data + (size_t(16) * img.width + 16) * 4;
  const float r = 128 / 255.0f, g = 64 / 255.0f, b = 32 / 255.0f;
  const float t = 0.1f + (0.3f * r + 0.6f * g + 0.1f * b);
  EXPECT_NEAR(p[0], std::min(1.0f, r * (1 + t)) * 255, 2);
  EXPECT_NEAR(p[1], std::min(1.0f, g * (1 + t)) * 255, 2);
  EXPECT_NEAR(p[2], std::min(1.0f, b * (1 + t)) * 255, 2);
  free(img.data);
}

}  // namespace
