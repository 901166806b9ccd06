// The FSR passes of the class form, translated, converted and drawn: the
// upscaler and the sharpener of a two-pass effect read back against the CPU
// model of the same texts. Only pixels whose taps stay inside the image are
// compared (the model clamps at the edges, the samplers wrap).
#include <cmath>
#include <vector>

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
