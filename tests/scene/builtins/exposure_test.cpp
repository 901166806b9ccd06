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
#include "tests/support/peer_server.h"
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
    measuring_size(kSize, kSize);
    exposition_counter = 0;
    exposition_state = 100.0f;
    ready = true;
  }
  void TearDown() override {
    if (ready) Render.FreeAllTextures();
  }
  // Secondary surface 1, where the grey copy is drawn, at w x h.
  static void measuring_size(int w, int h) {
    if (Render.SecondaryWidth[0] == w && Render.SecondaryHeight[0] == h && Render.SecondaryViewport[0].w > 0) return;
    Render.cleanRenderTexture(0);
    Render.setupRenderTexture(0, w, h);
  }
  // A smooth texture: a red ramp across, green down, blue constant.
  static int smooth_texture(int shift, int size = kSize) {
    std::vector<uint8_t> px(size_t(size) * size * 4);
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        uint8_t* p = &px[(size_t(y) * size + x) * 4];
        p[0] = uint8_t(x * 240 / size + shift), p[1] = uint8_t(y * 192 / size), p[2] = 90, p[3] = 255;
      }
    return Render.AddTexture(size, px.data(), size, 0);
  }
  // Hashed bytes at an odd size, so no row or column divides evenly.
  static int noise_texture(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t((i * 2654435761u) >> 24);
    return Render.AddTexture(w, h, px.data(), w, h, 0);
  }
  static float exposition(int nt) {
    Render.BEGIN();
    const float e = callf("calculateExposition", Args().i(nt));
    Render.END();
    return e;
  }
  // numpy's mean of 0.3 r + 0.6 g + 0.1 b over RGBA pixels; NaN without
  // python3-numpy.
  static double numpy_mean(const std::vector<uint8_t>& px) {
    if (!qor_test::have_python_modules("numpy")) return std::nan("");
    const std::string raw = ::testing::TempDir() + "exposure_texture.raw";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    // Through the process's one session of such programs: numpy imported once.
    const std::string mean = qor_test::without_trailing_newlines(qor_peer::RunCode(
                           "import numpy as n; a = n.fromfile('" + raw +
                           "', dtype=n.uint8).reshape(-1, 4).astype(float); print((0.3*a[:,0] + 0.6*a[:,1] + 0.1*a[:,2]).mean())")
                           .out);
    std::remove(raw.c_str());
    return mean.empty() ? std::nan("") : std::stod(mean);
  }
};

// Textures no larger than the measuring surface are read back whole; a
// larger one goes through the grey copy at the surface's size (here an
// exact halving, so each copied pixel is the mean of a 2 x 2 block).
TEST_F(SceneGLExposure, MeanLuminanceMatchesNumpy) {
  struct Case {
    const char* what;
    int texture;
  } cases[] = {
      {"smooth 16 x 16", smooth_texture(0)},
      {"noise 13 x 7", noise_texture(13, 7)},
      {"noise 16 x 16", noise_texture(16, 16)},
      {"smooth 32 x 32 through the grey copy", smooth_texture(0, 2 * kSize)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.texture, 0);
    exposition_counter = 0;
    const float e = exposition(c.texture);
    const std::vector<uint8_t> back = scenetest::gpu_texture(Render.Textures, c.texture);
    ASSERT_FALSE(back.empty());
    double sum = 0;
    for (size_t k = 0; k < back.size(); k += 4) sum += 0.3 * back[k] + 0.6 * back[k + 1] + 0.1 * back[k + 2];
    EXPECT_NEAR(e, sum / double(back.size() / 4), 1.0);
    const double reference = numpy_mean(back);
    if (std::isnan(reference)) QOR_SKIP_OR_FAIL("python3-numpy missing");
    EXPECT_NEAR(e, reference, 1.0);
  }
}

// A secondary surface as the source is read back from its own target.
TEST_F(SceneGLExposure, MeasuresASecondarySurface) {
  constexpr int kSecond = 50039, kSide = 8;  // SECONDARY2
  if (Render.SecondaryWidth[1] != kSide || Render.SecondaryViewport[1].w <= 0) {
    Render.cleanRenderTexture(1);
    Render.setupRenderTexture(1, kSide, kSide);
  }
  Render.BEGIN();
  const int target = Render.getState(STATE_RENDER_TARGET);
  Render.SetParams(PARAM_TARGET, kSecond);
  Render.ClearVideoAndZBuffer(0.8f, 0.4f, 0.2f, 1.0f);
  Render.SetParams(PARAM_TARGET, target);
  Render.END();
  const float e = exposition(kSecond);
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  Render.GetDataSecondaryFast(kSecond, &px, &w, &h);
  ASSERT_TRUE(px);
  const std::vector<uint8_t> back(px, px + size_t(w) * size_t(h) * 4);
  free(px);
  EXPECT_NEAR(e, 0.3 * 204 + 0.6 * 102 + 0.1 * 51, 1.5) << "the cleared colour";
  const double reference = numpy_mean(back);
  if (std::isnan(reference)) QOR_SKIP_OR_FAIL("python3-numpy missing");
  EXPECT_NEAR(e, reference, 1.0);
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
