// The FSR helper texts, compiled against a model of the shading language and
// run on small images: what they compute must hold for the published filters
// (constant images stay constant, edges do not ring, sharpening raises local
// contrast and vanishes at zero strength).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fsr/fsr_model.h"
#include "render/shader/vertexprogram.h"

namespace {

texture2d<float> image(int w, int h, float4 (*f)(int, int)) {
  texture2d<float> t;
  t.width = w;
  t.height = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) t.texels.push_back(f(x, y));
  return t;
}

float4 size_vector(float w, float h) { return float4(w, h, 1.0f / w, 1.0f / h); }

}  // namespace

TEST(FrontFsr, TextsFitCodeLines) {
  const FsrTextSet& g = shader_functions_FSR_glsl;
  const char* texts[] = {shader_functions_FSR_header, shader_functions_FSR_EASU,
                         shader_functions_FSR_RCAS,   shader_functions_FSR_header_01,
                         shader_functions_FSR_RCAS_0, shader_functions_FSR_RCAS_0_warp_samplebump,
                         shader_functions_FSR_RCAS_1, g.header, g.easu, g.rcas, g.header_01, g.rcas_0,
                         g.rcas_0_warp_samplebump, g.rcas_1};
  for (const char* t : texts) {
    const char* p = t;
    while (*p) {
      const char* nl = strchr(p, '\n');
      size_t n = nl ? static_cast<size_t>(nl - p) : strlen(p);
      EXPECT_LT(n, 255u) << std::string(p, n);
      p += n + (nl ? 1 : 0);
    }
  }
  EXPECT_NE(strstr(shader_functions_FSR_RCAS_0_warp_samplebump, "%s"), nullptr);
  EXPECT_NE(strstr(g.rcas_0_warp_samplebump, "%s"), nullptr);
}

TEST(FrontFsr, EasuKeepsConstantsAndDoesNotRing) {
  PixelShaderModel ps;
  ps.source0 = image(8, 8, [](int, int) { return float4(0.25f, 0.5f, 0.75f, 1.0f); });
  ps.FsrEasuCon(8, 8, 8, 8, 16, 16);
  for (uint32_t y = 0; y < 16; y++)
    for (uint32_t x = 0; x < 16; x++) {
      float3 c = ps.FsrEasuF({x, y});
      EXPECT_NEAR(c.r, 0.25f, 1e-5f);
      EXPECT_NEAR(c.g, 0.5f, 1e-5f);
      EXPECT_NEAR(c.b, 0.75f, 1e-5f);
    }

  // A vertical edge: upscaled values stay within the two sides and rise
  // monotonically across it.
  ps.source0 = image(8, 8, [](int x, int) { return x < 4 ? float4(0.1f, 0.1f, 0.1f, 1) : float4(0.9f, 0.9f, 0.9f, 1); });
  float last = 0.0f;
  for (uint32_t x = 0; x < 16; x++) {
    float v = ps.FsrEasuF({x, 7}).g;
    EXPECT_GE(v, 0.1f - 1e-5f);
    EXPECT_LE(v, 0.9f + 1e-5f);
    EXPECT_GE(v, last - 1e-5f) << x;
    last = v;
  }
  EXPECT_NEAR(ps.FsrEasuF({0, 7}).g, 0.1f, 1e-4f);
  EXPECT_NEAR(ps.FsrEasuF({15, 7}).g, 0.9f, 1e-4f);
}

TEST(FrontFsr, RcasSharpensAndVanishesAtZeroStrength) {
  PixelShaderModel ps;
  ps.SIZEDEST = size_vector(5, 5);
  ps.source0 = image(5, 5, [](int x, int y) {
    return (x == 2 && y == 2) ? float4(0.8f, 0.8f, 0.8f, 0.5f) : float4(0.4f, 0.4f, 0.4f, 0.5f);
  });
  ps.FsrRcasCon(0.0f);  // full strength
  float3 centre = ps.FsrRcasF({2, 2});
  EXPECT_GT(centre.g, 0.8f);
  EXPECT_LE(centre.g, 1.0f);
  float3 flat = ps.FsrRcasF({0, 0});
  EXPECT_NEAR(flat.g, 0.4f, 1e-5f);

  // 2^-sharpness scales the lobe: larger values sharpen less.
  ps.FsrRcasCon(2.0f);
  float3 softer = ps.FsrRcasF({2, 2});
  EXPECT_GT(softer.g, 0.8f);
  EXPECT_LT(softer.g, centre.g);

  ps.fsrRcasCon = 0.0f;
  EXPECT_NEAR(ps.FsrRcasF({2, 2}).g, 0.8f, 1e-6f);

  // All-black and all-white images give no division by zero.
  ps.source0 = image(5, 5, [](int, int) { return float4(0, 0, 0, 1); });
  EXPECT_EQ(ps.FsrRcasF({2, 2}).g, 0.0f);
  ps.source0 = image(5, 5, [](int, int) { return float4(1, 1, 1, 1); });
  EXPECT_NEAR(ps.FsrRcasF({2, 2}).g, 1.0f, 1e-6f);
}

TEST(FrontFsr, StageReadsAndTiledSample) {
  PixelShaderModel ps;
  ps.SIZEDEST0 = size_vector(4, 4);
  ps.SIZEDEST1 = size_vector(4, 4);
  ps.source0 = image(4, 4, [](int, int) { return float4(0.3f, 0.6f, 0.9f, 0.7f); });
  ps.source1 = image(4, 4, [](int x, int) { return float4(0.1f * static_cast<float>(x), 0, 0, 1); });
  float4 a = ps.FsrRcasF0(float2(1, 1), 0.0025f);
  EXPECT_NEAR(a.g, 0.6f, 1e-5f);
  EXPECT_NEAR(a.a, 0.7f, 1e-6f);
  float4 b = ps.FsrRcasF1(float2(2, 1), 0.0025f);
  EXPECT_NEAR(b.r, 0.2f, 1e-5f);  // a linear ramp has no curvature to sharpen
  // The tiled read wraps its coordinates into the tile.
  float4 t = ps.TiledSample0(float2(1.3f, -0.7f));
  EXPECT_NEAR(t.b, 0.9f, 1e-5f);
}
