// The FSR passes of the class form, translated, converted and drawn: the
// upscaler and the sharpener of a two-pass effect read back against the CPU
// model of the same texts. Only pixels whose taps stay inside the image are
// compared (the model clamps at the edges, the samplers wrap).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/support.h"

#include "tests/render/shader/gl/translated_effect.h"
// Last: the model defines the shading language's "thread" away.
#include "fsr/fsr_model.h"

namespace {

const char kFsrEffect[] =
    "[VERTEXFORMAT]\n\tXYZ TEX0\n"
    "[DEFINES]\n\tTEXTURE Base;\n\tPSVECTOR RCAS;\n"
    "[TECHNIQUE]\n\tFSR\n"
    "[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tOut = fsrEASU(Tex0);\n\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n"
    "[PASS1]\n\t[POSITION]\n\t\toPos = iPos;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tOut = fsrRCAS(RCAS.x,Tex0);\n\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n"
    "[END]\n";

constexpr int kSource = 8, kUp = 16;

uint8_t source_byte(int x, int y, int c) {
  const int v[3] = {x * 36, y * 36, ((x * 3 + y * 5) % 7) * 40};
  return uint8_t(c < 3 ? v[c] : 255);
}

class FsrEffects : public GLTest {
 protected:
  // Draws pass `pass` over a size x size viewport and compares the pixels
  // from..to (both ways) with `model`.
  template <typename Model>
  void compare(TestMesh& m, int pass, int size, int from, int to, Model model) {
    MTLBegin();
    MTLClearVideoAndZbuffer(0, 0, 0, 1);
    MTLSetViewport(0, 0, float(size), float(size));
    MTLSetZBufferStencil(1, 0);
    MTLDrawPrimitivesRangePass(pass, &m.vb, 0, 0, 0, 6, &m.vb);
    uint8_t* p = MTLGetRawScreen();
    for (int y = from; y <= to; y++)
      for (int x = from; x <= to; x++) {
        float3 want = model(uint32_t(x), uint32_t(y));
        RGBA got = at(p, MTL_primary_x, x, y);
        EXPECT_NEAR(got.r, want.r * 255, 2.5) << "pass " << pass << " at " << x << ", " << y;
        EXPECT_NEAR(got.g, want.g * 255, 2.5) << "pass " << pass << " at " << x << ", " << y;
        EXPECT_NEAR(got.b, want.b * 255, 2.5) << "pass " << pass << " at " << x << ", " << y;
      }
    free(p);
    MTLFlipDoubleBuffer();
  }
};

}  // namespace

TEST_F(FsrEffects, UpscalerAndSharpenerMatchTheModel) {
  TranslatedEffect t;
  std::string error;
  ASSERT_TRUE(t.translate(kFsrEffect, error)) << error;
  ASSERT_EQ(t.vp->get_pass_count(), 2);
  TestMesh m;
  textured_quad(m, -1, -1, 1, 1);
  m.vb.program = &t.effect.program;
  m.vb.effect_slot = MTLSetProgramVertexBuffer(&m.vb);
  ASSERT_GE(m.vb.effect_slot, 0) << MTLLastError();

  std::vector<uint8_t> rgba;
  PixelShaderModel model;
  model.source0.width = model.source0.height = kSource;
  for (int y = 0; y < kSource; y++)
    for (int x = 0; x < kSource; x++) {
      float4 texel;
      for (int c = 0; c < 4; c++) {
        rgba.push_back(source_byte(x, y, c));
        texel[c] = source_byte(x, y, c) / 255.0f;
      }
      model.source0.texels.push_back(texel);
    }
  t.texture("Base", MTLAddTexture(rgba.data(), kSource, kSource));

  // The upscaler: 8 x 8 to 16 x 16.
  set_vector(t.effect, "SIZETEX", {kSource, kSource, 1.0f / kSource, 1.0f / kSource});
  set_vector(t.effect, "SIZEDEST", {kUp, kUp, 1.0f / kUp, 1.0f / kUp});
  set_vector(t.effect, "RCAS", {0.5f, 0, 0, 0});
  m.vb.dirty = 1;
  model.FsrEasuCon(kSource, kSource, kSource, kSource, kUp, kUp);
  compare(m, 0, kUp, 3, 12, [&](uint32_t x, uint32_t y) { return model.FsrEasuF({x, y}); });

  // The sharpener at the source size.
  set_vector(t.effect, "SIZEDEST", {kSource, kSource, 1.0f / kSource, 1.0f / kSource});
  m.vb.dirty = 1;
  model.SIZEDEST = float4(kSource, kSource, 1.0f / kSource, 1.0f / kSource);
  model.FsrRcasCon(0.5f);
  compare(m, 1, kSource, 1, kSource - 2, [&](uint32_t x, uint32_t y) { return model.FsrRcasF({x, y}); });
  MTLFreeProgramVertexBuffer(&m.vb);
}

// The upscaler against a plain resampler no one here wrote: a smooth
// 16 x 16 image doubled (to the test surface's size) by the effect's first pass and by ImageMagick's
// "-filter Lanczos2 -resize" agree to 30 dB PSNR or better away from the
// borders (four pixels, where the samplers wrap and ImageMagick clamps).
TEST_F(FsrEffects, UpscalerAgreesWithLanczos2OfSmoothImages) {
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick's convert is needed");
  constexpr int kIn = 16, kOut = 32, kBorder = 4;
  TranslatedEffect t;
  std::string error;
  ASSERT_TRUE(t.translate(kFsrEffect, error)) << error;
  TestMesh m;
  textured_quad(m, -1, -1, 1, 1);
  m.vb.program = &t.effect.program;
  m.vb.effect_slot = MTLSetProgramVertexBuffer(&m.vb);
  ASSERT_GE(m.vb.effect_slot, 0) << MTLLastError();
  const std::string dir = "/tmp/qor_fsr_lanczos_" + std::to_string(getpid());
  ASSERT_TRUE(qor_test::run("mkdir -p " + dir));
  // Two smooth images: slow waves across both axes, and a radial ramp.
  auto waves = [](int x, int y, int c) {
    return 127.5 + 100.0 * std::sin(0.35 * x + 0.7 * c) * std::cos(0.25 * y - 0.4 * c);
  };
  auto ramp = [](int x, int y, int c) {
    const double dx = x - 7.5, dy = y - 7.5;
    return 40.0 + 10.0 * std::sqrt(dx * dx + dy * dy) + 20.0 * c;
  };
  for (int image = 0; image < 2; image++) {
    SCOPED_TRACE(image);
    std::vector<uint8_t> rgba, rgb;
    for (int y = 0; y < kIn; y++)
      for (int x = 0; x < kIn; x++)
        for (int c = 0; c < 4; c++) {
          const double v = c == 3 ? 255.0 : image == 0 ? waves(x, y, c) : ramp(x, y, c);
          const uint8_t b = uint8_t(std::lround(v < 0 ? 0 : v > 255 ? 255 : v));
          rgba.push_back(b);
          if (c < 3) rgb.push_back(b);
        }
    FILE* in = std::fopen((dir + "/in.ppm").c_str(), "wb");
    ASSERT_TRUE(in);
    std::fprintf(in, "P6\n%d %d\n255\n", kIn, kIn);
    std::fwrite(rgb.data(), 1, rgb.size(), in);
    std::fclose(in);
    ASSERT_TRUE(qor_test::run("convert " + dir + "/in.ppm -filter Lanczos2 -resize " + std::to_string(kOut) + "x" +
                              std::to_string(kOut) + "! -depth 8 rgb:" + dir + "/out.rgb"));
    const std::vector<uint8_t> want = qor_test::read_bytes(dir + "/out.rgb");
    ASSERT_EQ(want.size(), size_t(kOut) * kOut * 3);

    const int texture = MTLAddTexture(rgba.data(), kIn, kIn);
    t.texture("Base", texture);
    set_vector(t.effect, "SIZETEX", {kIn, kIn, 1.0f / kIn, 1.0f / kIn});
    set_vector(t.effect, "SIZEDEST", {kOut, kOut, 1.0f / kOut, 1.0f / kOut});
    m.vb.dirty = 1;
    MTLBegin();
    MTLClearVideoAndZbuffer(0, 0, 0, 1);
    MTLSetViewport(0, 0, float(kOut), float(kOut));
    MTLSetZBufferStencil(1, 0);
    MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
    uint8_t* p = MTLGetRawScreen();
    double sum = 0;
    int n = 0;
    for (int y = kBorder; y < kOut - kBorder; y++)
      for (int x = kBorder; x < kOut - kBorder; x++) {
        // Rows as the texture's: the read-back's and ImageMagick's first row
        // are both the image's first.
        const RGBA got = at(p, MTL_primary_x, x, y);
        const uint8_t* w = &want[(size_t(y) * kOut + x) * 3];
        const double d[3] = {double(got.r) - w[0], double(got.g) - w[1], double(got.b) - w[2]};
        for (double e : d) sum += e * e, n++;
      }
    free(p);
    MTLFlipDoubleBuffer();
    MTLFreeTexture(texture);
    const double mse = sum / n;
    const double psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
    RecordProperty(image == 0 ? "psnr_waves" : "psnr_ramp", std::to_string(psnr));
    EXPECT_GE(psnr, 30.0) << "mean squared error " << mse;
  }
  qor_test::run("rm -rf " + dir);
  MTLFreeProgramVertexBuffer(&m.vb);
}
