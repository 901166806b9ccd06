// quadMerge8x16y on the GPU: two seamless 8x16y frames (their borders
// cross-faded with seeded jitter) blended over the whole surface by Mesa,
// read back and held against the CPU form of the 8x16y interpolation and
// against numpy fed the same generator draws.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/frame_resample.h"
#include "formats/image.h"
#include "render/api/api.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"
#include "tests/support/support.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

constexpr int kMergeSize = 32;  // the EGL surface's size
constexpr uint32_t kMergeSeed0 = 7, kMergeSeed1 = 8;

class SceneGLMerge8x16y : public ::testing::Test {
 protected:
  bool ready = false;
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    ScriptBuiltinsInstall();
    ready = true;
  }
  void TearDown() override {
    if (ready) Render.FreeAllTextures();
  }
  // One full-surface draw of the row, the surface read back (top row first).
  static std::vector<uint8_t> merged(int nt, int nt2, float t, int* result) {
    Render.BEGIN();
    Render.SetViewport(0, 0, kMergeSize, kMergeSize);
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    *result = call("quadMerge8x16y", Args().i(nt).i(nt2).f(t));
    Render.Flush();
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    std::vector<uint8_t> px;
    if (img.data && img.width == kMergeSize && img.height == kMergeSize)
      px.assign(img.data, img.data + size_t(kMergeSize) * kMergeSize * 4);
    free(img.data);
    return px;
  }
};

// An 8x16y frame: x in R, y = B + G / 255 with B kept above 0 (a y of 0
// is stored as G = 255 by the CPU form's fraction).
std::vector<uint8_t> xy_frame(int seed) {
  std::vector<uint8_t> px(size_t(kMergeSize) * kMergeSize * 4);
  for (int y = 0; y < kMergeSize; y++)
    for (int x = 0; x < kMergeSize; x++) {
      uint8_t* p = &px[(size_t(y) * kMergeSize + x) * 4];
      p[0] = uint8_t((x * 37 + y * 11 + seed * 53) & 255);
      p[1] = uint8_t((x * 91 + y * 29 + seed * 17) & 255);
      p[2] = uint8_t(1 + ((x * 5 + y * 13 + seed * 7) % 250));
      p[3] = 255;
    }
  return px;
}

double y_value(const uint8_t* p) { return double(p[2]) + double(p[1]) / 255.0; }

void save_raw(const std::string& path, const std::vector<uint8_t>& px) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
}

TEST_F(SceneGLMerge8x16y, BlendsSeamlessFramesAsTheCpuFormAndNumpyDo) {
  const std::vector<uint8_t> in0 = xy_frame(1), in1 = xy_frame(4);
  std::vector<uint8_t> f0 = in0, f1 = in1;
  FrameJitter j0(kMergeSeed0), j1(kMergeSeed1);
  ASSERT_TRUE(RaccordXYTex(f0.data(), kMergeSize, kMergeSize, true, true, j0));
  ASSERT_TRUE(RaccordXYTex(f1.data(), kMergeSize, kMergeSize, true, true, j1));
  const int nt = Render.AddTexture(kMergeSize, f0.data(), kMergeSize, 0);
  const int nt2 = Render.AddTexture(kMergeSize, f1.data(), kMergeSize, 0);
  ASSERT_GE(nt, 0);
  ASSERT_GE(nt2, 0);
  ASSERT_EQ(scenetest::gpu_texture(Render.Textures, nt), f0);
  ASSERT_EQ(scenetest::gpu_texture(Render.Textures, nt2), f1);

  // t = 3.75 blends with weight 0.75; t = 2 gives the first frame back.
  struct Case {
    float t, weight;
  } cases[] = {{3.75f, 0.75f}, {0.25f, 0.25f}, {2.0f, 0.0f}};
  for (const Case& c : cases) {
    int result = -1;
    const std::vector<uint8_t> gpu = merged(nt, nt2, c.t, &result);
    EXPECT_EQ(result, 0) << c.t;
    ASSERT_EQ(gpu.size(), f0.size()) << c.t;
    std::vector<uint8_t> want(f0.size());
    InterpolateFrames8x16y(f0.data(), f1.data(), c.weight, want.data(), size_t(kMergeSize) * kMergeSize);
    // The GPU rounds where the CPU form truncates: x within one step, y
    // within one and a half of its 255ths.
    int bad = 0;
    double worst = 0;
    for (size_t k = 0; k < gpu.size(); k += 4) {
      const double dy = std::fabs(y_value(&gpu[k]) - y_value(&want[k]));
      worst = std::fmax(worst, dy);
      if (std::abs(int(gpu[k]) - int(want[k])) > 1 || dy > 1.5 / 255 + 1e-4 || gpu[k + 3] != 255) bad++;
    }
    EXPECT_EQ(bad, 0) << "t " << c.t << ", worst y " << worst * 255 << "/255";
    // The two frames differ nearly everywhere, so the weight shows.
    if (c.weight > 0) {
      EXPECT_NE(gpu, merged(nt, nt2, 2.0f, &result)) << c.t;
    }
  }

  // Texture numbers without a texture draw what they sample and answer 0;
  // a weight that is not a number draws nothing.
  int result = -1;
  merged(-1, 99999, 1.5f, &result);
  EXPECT_EQ(result, 0);
  merged(nt, nt2, std::nanf(""), &result);
  EXPECT_EQ(result, -1);

  // numpy, fed the same generator draws, builds the same two frames and
  // their blend: the CPU form the GPU was held against, byte for byte.
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy missing");
  const std::string dir = ::testing::TempDir() + "merge8x16y_";
  save_raw(dir + "in0.raw", in0);
  save_raw(dir + "in1.raw", in1);
  ASSERT_TRUE(qor_test::run(python + " " QOR_SOURCE_DIR "/tests/formats/frame_reference.py mergexy " + dir +
                            "in0.raw " + dir + "out.raw " + dir + "in1.raw " + std::to_string(kMergeSize) + " " +
                            std::to_string(kMergeSize) + " " + std::to_string(kMergeSeed0) + " " +
                            std::to_string(kMergeSeed1) + " 0.75"));
  std::ifstream back(dir + "out.raw", std::ios::binary);
  const std::vector<uint8_t> numpy((std::istreambuf_iterator<char>(back)), {});
  std::vector<uint8_t> want(f0.size());
  InterpolateFrames8x16y(f0.data(), f1.data(), 0.75f, want.data(), size_t(kMergeSize) * kMergeSize);
  EXPECT_EQ(numpy, want);
  for (const char* f : {"in0.raw", "in1.raw", "out.raw"}) std::remove((dir + f).c_str());
}

}  // namespace
