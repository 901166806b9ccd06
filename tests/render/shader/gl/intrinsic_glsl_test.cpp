// The intrinsic table (tests/render/shader/intrinsic_cases.h) translated for
// the OpenGL family: each case's statements in a pixel program compiled by
// Mesa and drawn into one pixel; the value read back is the table's value,
// the one the live road's Metal lines give.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/shader/vertexprogram.h"
#include "tests/render/shader/gl/compat_context.h"
#include "tests/render/shader/intrinsic_cases.h"

namespace {

constexpr unsigned kGlslFamilyFlags = 0x1 | 0x800 | 0x1000 | 0x2000 | 0x40000;

// The cases that read textures, the matrix, the shadow or texture-space
// library, the secondary surface or that discard have checks of their own.
bool glsl_drawn_case(const IntrinsicCase& c) {
  if (!c.checked) return false;
  for (const char* word : {"sample", "gather", "fsr", "Inside", "Shadow", "TextureSpace", "VS", "WORLD",
                           "secondary", "Secondary", "Bounds", "Polynomial"})
    if (strstr(c.effect, word)) return false;
  return true;
}

std::string glsl_case_effect(const IntrinsicCase& c) {
  std::string t = "[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n";
  for (const char* name : {"A", "B", "C", "S", "O"}) t += std::string("\tPSVECTOR ") + name + ";\n";
  t += "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n\t[SHADER]\n\t\t";
  for (const char* p = c.effect; *p; p++) t += *p == ' ' ? std::string(";\n\t\t") : std::string(1, *p);
  return t + ";\n\t\tOut = b * S + O;\n[END]\n";
}

int glsl_component(char c) { return c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : 3; }

std::string glsl_take(char* text) {
  std::string s = text ? text : "";
  free(text);
  return s;
}

TEST(IntrinsicGlsl, OpenGLFamilyLinesComputeTheTableValues) {
  CompatContext gl;
  if (!gl.open()) QOR_SKIP_OR_FAIL("no compatibility-profile context from Mesa");
  int drawn = 0;
  for (const IntrinsicCase& c : kIntrinsicCases) {
    if (!glsl_drawn_case(c)) continue;
    SCOPED_TRACE(c.effect);
    const std::string text = glsl_case_effect(c);
    CVertexProgram* vp = new CVertexProgram();
    vp->reset(-1);
    const bool ok = vp->read_shader(text.c_str(), kGlslFamilyFlags);
    const std::string error = vp->error_text;
    const std::string vert = ok ? "#version 120\n" + glsl_take(vp->get_string_vsh(0)) : "";
    const std::string frag = ok ? "#version 120\n" + glsl_take(vp->get_string_psh(0)) : "";
    vp->Free();
    delete vp;
    if (!ok) {
      ADD_FAILURE() << "translation failed at " << error;
      continue;
    }
    // The checked values mapped into 0.1 .. 0.9 when they do not fit 0..1.
    float lo = 1e30f, hi = -1e30f;
    for (const char* k = c.checked; *k; k++) {
      lo = std::fmin(lo, c.want[glsl_component(*k)]);
      hi = std::fmax(hi, c.want[glsl_component(*k)]);
    }
    float scale = 1, offset = 0;
    if (lo < 0 || hi > 1) {
      scale = hi > lo ? 0.8f / (hi - lo) : 1.0f;
      offset = 0.1f - lo * scale;
    }
    std::string log;
    GLuint program = gl.program(vert, frag, log);
    if (program == 0) {
      ADD_FAILURE() << log << frag;
      continue;
    }
    gl.UseProgram(program);
    gl.Uniform4fv(gl.GetUniformLocation(program, "A"), 1, kIntrinsicA);
    gl.Uniform4fv(gl.GetUniformLocation(program, "B"), 1, kIntrinsicB);
    gl.Uniform4fv(gl.GetUniformLocation(program, "C"), 1, kIntrinsicC);
    const float s[4] = {scale, scale, scale, scale}, o[4] = {offset, offset, offset, offset};
    gl.Uniform4fv(gl.GetUniformLocation(program, "S"), 1, s);
    gl.Uniform4fv(gl.GetUniformLocation(program, "O"), 1, o);
    const float pos[9] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
    const float uv[6] = {0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> px =
        gl.draw(program, {{"VertexPosition", 3, pos}, {"MultiTexCoord0", 2, uv}}, 3, 1, 1);
    gl.DeleteProgram(program);
    drawn++;
    for (const char* k = c.checked; *k; k++) {
      const int n = glsl_component(*k);
      EXPECT_NEAR(px[n] / 255.0f, c.want[n] * scale + offset, 2.5f / 255)
          << "component " << *k << " (value " << c.want[n] << ")\n" << frag;
    }
  }
  EXPECT_GT(drawn, 60);
}

}  // namespace
