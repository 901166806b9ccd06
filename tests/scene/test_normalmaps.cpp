// Normal, flat-height and horizon maps of bump slots against a python3
// reference written from their description, the smoother against
// ImageMagick's binomial convolution, and the derived textures on the GPU.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gl_scene.h"
#include "scene/classQOR.h"
#include "scene/normalmaps.h"
#include "scene/slots_internal.h"
#include "scene_peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using scenetest::gpu_texture;

namespace {

std::vector<uint8_t> field(int w, int h, int kind) {
  std::vector<uint8_t> f((size_t)w * h);
  uint32_t seed = 11;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      seed = seed * 1103515245u + 12345u;
      uint8_t v = 0;
      switch (kind) {
        case 0: v = (uint8_t)(seed >> 16); break;                       // noise
        case 1: v = (uint8_t)(x < w / 2 ? 40 : 41); break;              // a one-level step
        case 2: v = (uint8_t)(x < w / 3 ? 30 : y < h / 2 ? 90 : 200); break;  // plateaus
        default: v = (uint8_t)((x * 9 + y * 5) % 256); break;           // ramps that wrap
      }
      f[(size_t)y * w + x] = v;
    }
  return f;
}

// normalmap_reference.py run on the arguments, through the process's one
// session of it; true when it succeeded.
bool reference(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/normalmap_reference.py", args).status == 0;
}

using speer::expect_near;

}  // namespace

TEST(NormalMaps, FastInverseSquareRootStaysWithinItsError) {
  for (float x = 1e-4f; x < 1e6f; x *= 1.37f) {
    const double rel = std::fabs((double)normalinvsqrtf(x) * std::sqrt((double)x) - 1.0);
    ASSERT_LT(rel, 5e-6) << x;  // two Newton steps from 0x5F3759DF
  }
}

TEST(NormalMaps, FlatFieldAndPlateaus) {
  std::vector<uint8_t> flat(12 * 9, 100);
  uint8_t* n = getnormalmapfromheightfield(flat.data(), 12, 9);
  ASSERT_NE(n, nullptr);
  for (int i = 0; i < 12 * 9; i++) {
    ASSERT_EQ(n[4 * i], 128);
    ASSERT_EQ(n[4 * i + 1], 128);
    ASSERT_EQ(n[4 * i + 2], 254);
    ASSERT_EQ(n[4 * i + 3], 68);
  }
  free(n);
  // A step of one level keeps no plateau point: its slope spreads over the
  // run after it (the line wraps back to the first value); a step of two
  // keeps both sides flat up to the step.
  constexpr float s = 25.f / 255;
  const struct {
    uint8_t line[8];
    float slopes[8];
  } cases[] = {
      {{5, 5, 5, 6, 6, 6, 6, 6}, {0, 0, 0, -s / 5, -s / 5, -s / 5, -s / 5, -s / 5}},
      {{5, 5, 5, 7, 7, 7, 7, 7}, {0, 0, 2 * s, 0, 0, 0, 0, -2 * s}},
      {{9, 9, 9, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    float out[8];
    linesmooth(c.line, 8, out);
    for (int i = 0; i < 8; i++) EXPECT_NEAR(out[i], c.slopes[i], 1e-6) << i;
  }
  float one;
  const uint8_t single = 7;
  linesmooth(&single, 1, &one);
  EXPECT_EQ(one, 0.0f);
}

TEST(NormalMaps, NormalAndHorizonMapsEqualThePythonReference) {
  const std::string dir = speer::scratch("normal_maps");
  const int w = 23, h = 17;
  for (int kind = 0; kind < 4; kind++) {
    SCOPED_TRACE(kind);
    const std::vector<uint8_t> f = field(w, h, kind);
    speer::save(dir + "/h.raw", f);
    const std::string size = " " + std::to_string(w) + " " + std::to_string(h) + " ";
    ASSERT_TRUE(reference("normal " + dir + "/h.raw" + size + dir + "/n.raw"));
    uint8_t* n = getnormalmapfromheightfield(f.data(), w, h);
    expect_near(std::vector<uint8_t>(n, n + (size_t)w * h * 4), speer::load(dir + "/n.raw"), 1);
    free(n);
    ASSERT_TRUE(reference("horizon " + dir + "/h.raw" + size + dir + "/z.raw"));
    uint8_t* z = HorizonMap(f.data(), w, h);
    expect_near(std::vector<uint8_t>(z, z + (size_t)w * h * 4), speer::load(dir + "/z.raw"), 1);
    free(z);
  }
}

TEST(NormalMaps, SmoothEqualsImageMagickBinomialWithBlackOutside) {
  if (!speer::have("convert")) QOR_SKIP_OR_FAIL("ImageMagick missing");
  const std::string dir = speer::scratch("smooth");
  const int w = 19, h = 13;
  std::vector<uint8_t> f = field(w, h, 0);
  std::string pgm = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
  std::vector<uint8_t> file(pgm.begin(), pgm.end());
  file.insert(file.end(), f.begin(), f.end());
  speer::save(dir + "/in.pgm", file);
  ASSERT_TRUE(speer::sh("convert " + dir + "/in.pgm -virtual-pixel black -define convolve:scale='!' "
                        "-morphology Convolve Binomial:1 -depth 8 gray:" + dir + "/out.gray"));
  Smooth(f.data(), w, h);
  expect_near(f, speer::load(dir + "/out.gray"), 1);
}

class BumpTextures : public scenetest::GpuScene {};

TEST_F(BumpTextures, DerivedTexturesFollowTheBumpMode) {
  const int w = 16, h = 12;
  const std::vector<uint8_t> f = field(w, h, 3);
  q->BumpMode = 1;
  q->BumpLitTextures = 1;
  q->CreateBumpMap(4, f.data(), w, h);
  uint8_t* n = getnormalmapfromheightfield(f.data(), w, h);
  EXPECT_EQ(gpu_texture(Render.Textures, 4 + TEX_NORMAL_MAP), std::vector<uint8_t>(n, n + (size_t)w * h * 4));
  free(n);
  std::vector<uint8_t> smoothed = f;
  for (int i = 0; i < 4; i++) Smooth(smoothed.data(), w, h);
  const std::vector<uint8_t> flat = gpu_texture(Render.Textures, 4 + TEX_FLAT_HEIGHT);
  ASSERT_EQ(flat.size(), (size_t)w * h * 4);
  for (int i = 0; i < w * h; i++) {
    ASSERT_EQ(flat[4 * i + 2], 255);
    ASSERT_EQ(flat[4 * i + 3], smoothed[i]);
  }
  uint8_t* z = HorizonMap(smoothed.data(), w, h);
  EXPECT_EQ(gpu_texture(Render.Textures, 4 + TEX_HORIZON), std::vector<uint8_t>(z, z + (size_t)w * h * 4));
  free(z);
  EXPECT_FALSE(Render.IsActiveTexture(4 + TEX_BUMP_LIT));  // no vegetation: no lit texture
  q->BumpMode = 0;
  q->CreateBumpMap(4, f.data(), w, h);
  EXPECT_TRUE(Render.IsActiveTexture(4 + TEX_NORMAL_MAP));
  EXPECT_FALSE(Render.IsActiveTexture(4 + TEX_FLAT_HEIGHT));
  EXPECT_FALSE(Render.IsActiveTexture(4 + TEX_HORIZON));
  q->BumpMappingEnabled = 0;
  q->FreeBumpMap(4);
  q->CreateBumpMap(4, f.data(), w, h);
  EXPECT_FALSE(Render.IsActiveTexture(4 + TEX_NORMAL_MAP));
}
