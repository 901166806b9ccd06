// The upscaler and sharpener passes translated for the OpenGL family, drawn
// on a compatibility context of Mesa's and read back against the CPU form of
// the same filters (formats/fsr.cpp). Only pixels whose taps stay inside the
// image are compared (the CPU form clamps or wraps at the edges its own way).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/filters.h"
#include "render/shader/vertexprogram.h"
#include "tests/render/shader/gl/compat_context.h"
#include "tests/support/glslang_check.h"
#include "tests/support/support.h"

namespace {

constexpr unsigned kFsrGLFlags = 0x1 | 0x800 | 0x1000 | 0x2000 | 0x40000;

const char kFsrGLEffect[] =
    "[VERTEXFORMAT]\n\tXYZ TEX0\n"
    "[DEFINES]\n\tTEXTURE Base;\n\tPSVECTOR RCAS;\n"
    "[TECHNIQUE]\n\tFSR\n"
    "[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tOut = fsrEASU(Tex0);\n\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n"
    "[PASS1]\n\t[POSITION]\n\t\toPos = iPos;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tOut = fsrRCAS(RCAS.x,Tex0);\n\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n"
    "[END]\n";

constexpr int kFsrSource = 8, kFsrUp = 16;

// No channel is 0 or 255 over a whole neighbourhood: there the CPU form
// divides by zero where the shader texts guard the reciprocal.
uint8_t fsr_source_byte(int x, int y, int c) {
  const int v[3] = {x * 36, y * 36, ((x * 3 + y * 5) % 7) * 40};
  return uint8_t(c < 3 ? v[c] : 255);
}

std::string fsr_take(char* text) {
  std::string s = text ? text : "";
  free(text);
  return s;
}

struct FsrPrograms {
  std::string vert[2], frag[2];
};

FsrPrograms fsr_programs(std::string& error) {
  FsrPrograms out;
  CVertexProgram* vp = new CVertexProgram();
  vp->reset(-1);
  if (vp->read_shader(kFsrGLEffect, kFsrGLFlags) && vp->get_pass_count() == 2) {
    for (int p = 0; p < 2; p++) {
      out.vert[p] = "#version 120\n" + fsr_take(vp->get_string_vsh(p));
      out.frag[p] = "#version 120\n" + fsr_take(vp->get_string_psh(p));
    }
  } else {
    error = std::string("translation failed at '") + vp->error_text + "'";
  }
  vp->Free();
  delete vp;
  return out;
}

// Draws the pass over a size x size target with the source texture bound to
// Base; the pixels, bottom row first.
std::vector<uint8_t> fsr_draw(CompatContext& gl, const std::string& vert, const std::string& frag,
                              const std::vector<uint8_t>& rgba, int size, float rcas, std::string& log) {
  GLuint program = gl.program(vert, frag, log);
  if (!program) return {};
  GLuint tex = gl.texture(rgba.data(), kFsrSource, kFsrSource, false);
  gl.UseProgram(program);
  const float sizetex[4] = {kFsrSource, kFsrSource, 1.0f / kFsrSource, 1.0f / kFsrSource};
  const float sizedest[4] = {float(size), float(size), 1.0f / size, 1.0f / size};
  const float sharp[4] = {rcas, 0, 0, 0};
  gl.Uniform4fv(gl.GetUniformLocation(program, "SIZETEX"), 1, sizetex);
  gl.Uniform4fv(gl.GetUniformLocation(program, "SIZEDEST"), 1, sizedest);
  gl.Uniform4fv(gl.GetUniformLocation(program, "RCAS"), 1, sharp);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, tex);
  gl.Uniform1i(gl.GetUniformLocation(program, "Base"), 0);
  const float pos[6][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  std::vector<uint8_t> px =
      gl.draw(program, {{"VertexPosition", 3, &pos[0][0]}, {"MultiTexCoord0", 2, &uv[0][0]}}, 6, size, size);
  gl.DeleteProgram(program);
  gl.DeleteTextures(1, &tex);
  return px;
}

TEST(FsrGlsl, ProgramsPassTheValidator) {
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  std::string error;
  FsrPrograms p = fsr_programs(error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_NE(p.frag[0].find("vec3 FsrEasuF(vec2 ip)"), std::string::npos) << p.frag[0];
  EXPECT_EQ(p.frag[0].find("FsrRcasF("), std::string::npos) << "each pass carries its own filter";
  EXPECT_NE(p.frag[1].find("vec3 FsrRcasF(vec2 ip)"), std::string::npos) << p.frag[1];
  EXPECT_EQ(p.frag[1].find("FsrEasuF("), std::string::npos);
  for (const std::string& f : p.frag) EXPECT_NE(f.find("uniform vec4 SIZEDEST;"), std::string::npos) << f;
  EXPECT_EQ(qor_test::glslang_check({{p.vert[0], "fsr0.vert"}, {p.frag[0], "fsr0.frag"},
                                     {p.vert[1], "fsr1.vert"}, {p.frag[1], "fsr1.frag"}}),
            "");
}

// The texts of the two sharpened texture stages (reached through the stage
// levels), compiled with a main that calls each of them.
TEST(FsrGlsl, StageSharpeningTextsCompile) {
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  const FsrTextSet& t = shader_functions_FSR_glsl;
  std::string warp(t.rcas_0_warp_samplebump);
  warp.replace(warp.find("%s"), 2, valueFSRRCASSample);
  std::string text = std::string("#version 120\nuniform sampler2D FSR_SOURCE0;\nuniform sampler2D FSR_SOURCE1;\n") +
                     "uniform vec4 SIZEDEST0;\nuniform vec4 SIZEDEST1;\n" + t.header_01 + t.rcas_0 + warp + t.rcas_1 +
                     "void main(void)\n{\n  gl_FragColor = TiledSample0(gl_TexCoord[0].xy) + "
                     "FsrRcasF1(floor(gl_FragCoord.xy), 0.5);\n}\n";
  EXPECT_EQ(qor_test::glslang_check({{text, "fsr_stages.frag"}}), "") << text;
}

TEST(FsrGlsl, UpscalerAndSharpenerMatchTheCpuFilters) {
  std::string error;
  FsrPrograms p = fsr_programs(error);
  ASSERT_TRUE(error.empty()) << error;
  CompatContext gl;
  if (!gl.open()) QOR_SKIP_OR_FAIL("no compatibility-profile context from Mesa");
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kFsrSource; y++)
    for (int x = 0; x < kFsrSource; x++)
      for (int c = 0; c < 4; c++) rgba.push_back(fsr_source_byte(x, y, c));
  FSR cpu;
  cpu.src = rgba.data();
  cpu.width = cpu.height = kFsrSource;

  // The upscaler, 8 x 8 to 16 x 16.
  std::string log;
  std::vector<uint8_t> up = fsr_draw(gl, p.vert[0], p.frag[0], rgba, kFsrUp, 0.0f, log);
  ASSERT_FALSE(up.empty()) << log << p.frag[0];
  cpu.EasuCon(kFsrSource, kFsrSource, kFsrUp, kFsrUp);
  int compared = 0;
  for (int y = 3; y <= 12; y++)
    for (int x = 3; x <= 12; x++) {
      float want[4];
      cpu.FsrEasuF(want, x, y);
      const uint8_t* got = &up[(size_t(y) * kFsrUp + x) * 4];
      for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], want[c] * 255.0f, 2.0) << "upscaled " << x << ", " << y;
      EXPECT_EQ(got[3], 255);
      compared++;
    }

  // The sharpener at the source size, strength 0.5 stops.
  std::vector<uint8_t> sharp = fsr_draw(gl, p.vert[1], p.frag[1], rgba, kFsrSource, 0.5f, log);
  ASSERT_FALSE(sharp.empty()) << log << p.frag[1];
  cpu.RcasCon(0.5f);
  int changed = 0;
  for (int y = 1; y <= kFsrSource - 2; y++)
    for (int x = 1; x <= kFsrSource - 2; x++) {
      float want[4];
      cpu.FsrRcasF(want, x, y);
      const uint8_t* got = &sharp[(size_t(y) * kFsrSource + x) * 4];
      for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(got[c], want[c] * 255.0f, 2.0) << "sharpened " << x << ", " << y;
        if (std::abs(int(got[c]) - int(fsr_source_byte(x, y, c))) > 2) changed++;
      }
      compared++;
    }
  EXPECT_EQ(compared, 100 + 36);
  EXPECT_GT(changed, 0) << "the sharpener changed the image";
}

}  // namespace
