// Every built-in and golden effect translated for the OpenGL family and as
// HLSL programs, checked by glslang (desktop GLSL 1.20; its HLSL front end).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/api/builtin_effects.h"
#include "tests/render/shader/gl/compat_context.h"
#include "render/shader/vertexprogram.h"
#include "tests/support/glslang_check.h"
#include "tests/support/support.h"

namespace {

// Every technique acceptable; 0x1 the OpenGL family, 0x2 the Direct3D family
// with 0x80000 its shader-model-4 form.
constexpr unsigned kGLFlags = 0x1 | 0x800 | 0x1000 | 0x2000 | 0x40000;
constexpr unsigned kHLSLFlags = 0x2 | 0x800 | 0x1000 | 0x2000 | 0x40000 | 0x80000;

struct Deleter {
  void operator()(CVertexProgram* vp) const {
    vp->Free();
    delete vp;
  }
};
using Translator = std::unique_ptr<CVertexProgram, Deleter>;

std::string take(char* text) {
  std::string s = text ? text : "";
  free(text);
  return s;
}

struct Effect {
  std::string name, text, label;
};

std::vector<Effect> all_effects() {
  std::vector<Effect> out;
  for (int i = 0; i < BUILTIN_COUNT; i++) out.push_back({std::string("builtin_") + std::to_string(i), BUILTIN[i].text, BUILTIN[i].name});
  std::vector<std::string> golden;
  for (const auto& e : std::filesystem::directory_iterator(QOR_SOURCE_DIR "/tests/render/shader/golden"))
    if (e.path().extension() == ".fx") golden.push_back(e.path().string());
  std::sort(golden.begin(), golden.end());
  for (const std::string& p : golden)
    out.push_back({std::filesystem::path(p).stem().string(), qor_test::read_text(p), ""});
  return out;
}

Translator translate(const std::string& text, unsigned flags, bool& ok) {
  Translator vp(new CVertexProgram());
  vp->reset(-1);
  ok = vp->read_shader(text.c_str(), flags);
  return vp;
}

std::string with_version(const std::string& text) { return "#version 120\n" + text; }

TEST(TranslatedPrograms, OpenGLFamilyProgramsPassTheValidator) {
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  std::vector<std::pair<std::string, std::string>> shaders;
  for (const Effect& e : all_effects()) {
    SCOPED_TRACE(e.name);
    bool ok = false;
    Translator vp = translate(e.text, kGLFlags, ok);
    ASSERT_TRUE(ok) << vp->error_text << " " << vp->error_unknown_name;
    for (int p = 0; p < vp->get_pass_count(); p++) {
      std::string vert = take(vp->get_string_vsh(p));
      std::string frag = take(vp->get_string_psh(p));
      ASSERT_FALSE(vert.empty());
      ASSERT_FALSE(frag.empty());
      EXPECT_EQ(take(vp->get_string_psh(p)), frag) << "a second call gives the same text";
      std::string name = e.name + "_" + std::to_string(p);
      shaders.push_back({with_version(vert), name + ".vert"});
      shaders.push_back({with_version(frag), name + ".frag"});
    }
  }
  EXPECT_EQ(qor_test::glslang_check(shaders), "");
}

}  // namespace

namespace {

// glslang's HLSL front end (it compiles HLSL to SPIR-V only): the stand-alone
// vertex and pixel programs of every pass, with their entry points. Effects
// that translate to the same program text for the same stage and entry
// point are compiled once (glslang answers the same for the same input):
// a failure names every program of that text.
std::string hlsl_check(const std::vector<std::pair<std::string, std::string>>& programs) {
  struct Unit {
    std::string text, entry;
    bool vertex;
    std::vector<std::string> names;
  };
  std::vector<Unit> units;
  std::map<std::string, size_t> unit_of;
  for (const auto& [text, name] : programs) {
    const bool vertex = name.find(".vert") != std::string::npos;
    const std::string pass = name.substr(name.rfind('_') + 1, 1);
    const std::string entry = (vertex ? "RenderPassVS" : "RenderPassPS") + pass;
    const auto [at, added] = unit_of.emplace(entry + (vertex ? " vert\n" : " frag\n") + text, units.size());
    if (added) units.push_back({text, entry, vertex, {}});
    units[at->second].names.push_back(name);
  }
  std::string log;
  for (const Unit& u : units) {
    const std::string result = qor_test::glslang_hlsl_check(u.text, u.names.front(), u.entry, u.vertex);
    if (result.empty()) continue;
    std::string names;
    for (const std::string& n : u.names) names += " " + n;
    log += "the same text as" + names + ":\n" + result;
  }
  return log;
}

TEST(TranslatedPrograms, HLSLProgramsPassTheHLSLFrontEnd) {
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  std::vector<std::pair<std::string, std::string>> programs;
  // Not checked: the passes whose pixel code comes from the render states.
  int checked = 0;
  for (const Effect& e : all_effects()) {
    SCOPED_TRACE(e.name);
    bool ok = false;
    Translator vp = translate(e.text, kHLSLFlags, ok);
    ASSERT_TRUE(ok) << vp->error_text << " " << vp->error_unknown_name;
    for (int p = 0; p < vp->get_pass_count(); p++) {
      if (vp->render_state_route[p]) continue;
      checked++;
      std::string vs = take(vp->get_string_mega_vs(p));
      std::string ps = take(vp->get_string_mega_ps(p));
      ASSERT_NE(vs.find("RenderPassVS" + std::to_string(p)), std::string::npos) << vs;
      std::string name = e.name + "_" + std::to_string(p);
      programs.push_back({vs, name + ".vert.hlsl"});
      if (ps.find("RenderPassPS") != std::string::npos) programs.push_back({ps, name + ".frag.hlsl"});
    }
  }
  EXPECT_EQ(hlsl_check(programs), "");
  EXPECT_GT(checked, 50);
}

// The HLSL effect file of every effect (its header, functions and entry
// points, without the technique block that glslang does not read) compiles
// for each pass's entry points.
TEST(TranslatedPrograms, HLSLEffectFilesPassTheHLSLFrontEnd) {
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  std::vector<std::pair<std::string, std::string>> programs;
  int checked = 0;
  for (const Effect& e : all_effects()) {
    SCOPED_TRACE(e.name);
    bool ok = false;
    Translator vp = translate(e.text, kHLSLFlags, ok);
    ASSERT_TRUE(ok) << vp->error_text << " " << vp->error_unknown_name;
    bool render_states = false;
    for (int p = 0; p < vp->get_pass_count(); p++) render_states = render_states || vp->render_state_route[p];
    if (render_states) continue;  // written in Metal only
    std::string text = take(vp->get_string_vsh(0));
    const size_t technique = text.find("technique10");
    ASSERT_NE(technique, std::string::npos) << text;
    text = text.substr(0, technique);
    EXPECT_NE(text.find("struct VS_INPUT"), std::string::npos) << text;
    for (int p = 0; p < vp->get_pass_count(); p++) {
      checked++;
      const std::string name = e.name + "_fx_" + std::to_string(p);
      programs.push_back({text, name + ".vert.hlsl"});
      if (text.find("RenderPassPS" + std::to_string(p)) != std::string::npos)
        programs.push_back({text, name + ".frag.hlsl"});
    }
  }
  EXPECT_EQ(hlsl_check(programs), "");
  EXPECT_GT(checked, 50);
}

}  // namespace

namespace {

// The checks above pass only when glslang refuses nothing: a broken text
// must come back with glslang's own error (the validator's words), and a
// sound one with none. Texts without a #version are ES 1.00 texts, where a
// float without a default precision is an error.
TEST(GlslangCheck, RefusesBrokenTextsWithGlslangsError) {
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  struct GlslCase {
    const char *text, *name, *error;  // error: "" when the text compiles
  };
  const GlslCase glsl[] = {
      {"#version 120\nvoid main() { gl_Position = vec4(0.0); }\n", "sound.vert", ""},
      {"#version 120\nvoid main() { float f = 1.0; gl_FragColor = vec4(f); }\n", "sound.frag", ""},
      {"#version 120\nvoid main() { gl_FragColor = vec4(missing); }\n", "undeclared.frag",
       "'missing' : undeclared identifier"},
      {"#version 120\nvoid main() { gl_Position = vec4(0.0) }\n", "syntax.vert", "syntax error"},
      {"void main() { float f = 1.0; gl_FragColor = vec4(f); }\n", "es100.frag",
       "'float' : type requires declaration of default precision qualifier"},
  };
  for (const GlslCase& c : glsl) {
    SCOPED_TRACE(c.name);
    const std::string log = qor_test::glslang_check({{c.text, c.name}});
    if (*c.error) EXPECT_NE(log.find(c.error), std::string::npos) << log;
    else EXPECT_EQ(log, "");
  }
  // Several texts at once: one broken text fails the check, named.
  const std::string log = qor_test::glslang_check({{glsl[0].text, glsl[0].name}, {glsl[2].text, glsl[2].name}});
  EXPECT_NE(log.find("undeclared.frag"), std::string::npos) << log;
  EXPECT_NE(log.find(glsl[2].error), std::string::npos) << log;

  struct HlslCase {
    const char *text, *entry;
    bool vertex;
    const char* error;
  };
  const HlslCase hlsl[] = {
      {"float4 RenderPassPS0(float4 c : COLOR0) : SV_Target { return c; }\n", "RenderPassPS0", false, ""},
      {"float4 RenderPassVS0(float4 p : POSITION) : SV_Position { return p; }\n", "RenderPassVS0", true, ""},
      {"float4 RenderPassPS0(float4 c : COLOR0) : SV_Target { return c * missing; }\n", "RenderPassPS0", false,
       "'missing' : unknown variable"},
      {"float4 RenderPassVS0(float4 p : POSITION) : SV_Position { float2 q = p; return q; }\n", "RenderPassVS0", true,
       "'return' : type does not match, or is not convertible to, the function's return type"},
  };
  for (const HlslCase& c : hlsl) {
    SCOPED_TRACE(c.text);
    const std::string hlsl_log = qor_test::glslang_hlsl_check(c.text, "case", c.entry, c.vertex);
    if (*c.error) {
      EXPECT_EQ(hlsl_log.rfind("case: ", 0), 0u) << hlsl_log;
      EXPECT_NE(hlsl_log.find(c.error), std::string::npos) << hlsl_log;
    } else {
      EXPECT_EQ(hlsl_log, "");
    }
  }
}

}  // namespace

// --- Mesa: the OpenGL-family programs compile, link and draw ---------------------

namespace {

TEST(TranslatedPrograms, MesaCompilesAndLinksTheOpenGLFamilyPrograms) {
  CompatContext gl;
  if (!gl.open()) QOR_SKIP_OR_FAIL("no compatibility-profile context from Mesa");
  int linked = 0;
  for (const Effect& e : all_effects()) {
    bool ok = false;
    Translator vp = translate(e.text, kGLFlags, ok);
    ASSERT_TRUE(ok) << e.name;
    for (int p = 0; p < vp->get_pass_count(); p++) {
      std::string vert = with_version(take(vp->get_string_vsh(p)));
      std::string frag = with_version(take(vp->get_string_psh(p)));
      EXPECT_EQ(gl.link(vert, frag), "") << e.name << " pass " << p << "\n" << vert << "\n" << frag;
      linked++;
    }
  }
  EXPECT_GT(linked, 60);
}

}  // namespace

namespace {

// A lit and textured quad drawn by the translated OpenGL-family programs on
// Mesa: the texel times the vertex colour, read back from the target.
TEST(TranslatedPrograms, MesaDrawsTheOpenGLFamilyPrograms) {
  CompatContext gl;
  if (!gl.open()) QOR_SKIP_OR_FAIL("no compatibility-profile context from Mesa");
  bool ok = false;
  Translator vp = translate(
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n[DEFINES]\n\tMATRIX MODEL;\n\tTEXTURE Tex;\n"
      "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"
      "\t[MAPPING0]\n\t\toTexture0 = iTexture0;\n"
      "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tOut = c * Diffuse;\n"
      "\t[RENDER_STATE]\n\t\tTEXTURE[0] Tex\n[END]\n",
      kGLFlags, ok);
  ASSERT_TRUE(ok) << vp->error_text;
  const std::string vert = with_version(take(vp->get_string_vsh(0)));
  const std::string frag = with_version(take(vp->get_string_psh(0)));

  constexpr int kSize = 4;
  std::vector<uint8_t> texel = {200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255};
  GLuint tex = gl.texture(texel.data(), 2, 2, false);
  std::string log;
  GLuint program = gl.program(vert, frag, log);
  ASSERT_NE(program, 0u) << log << vert << frag;
  gl.UseProgram(program);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gl.UniformMatrix4fv(gl.GetUniformLocation(program, "MODEL"), 1, GL_FALSE, identity);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, tex);
  gl.Uniform1i(gl.GetUniformLocation(program, "Tex"), 0);
  // Two triangles over the target.
  const float pos[6][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
  const float col[6][4] = {{0.5f, 1, 1, 1}, {0.5f, 1, 1, 1}, {0.5f, 1, 1, 1},
                           {0.5f, 1, 1, 1}, {0.5f, 1, 1, 1}, {0.5f, 1, 1, 1}};
  const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  std::vector<uint8_t> px = gl.draw(
      program, {{"VertexPosition", 4, &pos[0][0]}, {"VertexColor", 4, &col[0][0]}, {"MultiTexCoord0", 2, &uv[0][0]}},
      6, kSize, kSize);
  gl.DeleteProgram(program);
  gl.DeleteTextures(1, &tex);

  const int want[4] = {100, 100, 50, 255};
  for (int i = 0; i < kSize * kSize; i++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(px[4 * i + c], want[c], 1) << "pixel " << i << " channel " << c;
}

}  // namespace

namespace {

// Every pass's programs carry the shader functions once: a second pass does
// not define them again (a GLSL redefinition error).
TEST(TranslatedPrograms, EachPassDefinesItsFunctionsOnce) {
  CompatContext gl;
  if (!gl.open()) QOR_SKIP_OR_FAIL("no compatibility-profile context from Mesa");
  const std::string lit = "\tlit(float3 n)\n\t{\n\t\tr = n | LIGHT;\n\t\tr;\n\t};\n";
  const std::string tinted = "\ttinted(float4 c)\n\t{\n\t\tt = c * TINT;\n\t\tt;\n\t};\n";
  const std::string head = "[VERTEXFORMAT]\n\tXYZ NORMAL\n[DEFINES]\n\tMATRIX MODEL;\n\tVECTOR LIGHT;\n\tPSVECTOR TINT;\n";
  const std::string pass0 =
      "[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = lit(iNorm);\n"
      "\t[SHADER]\n\t\tOut = tinted(Diffuse);\n";
  const std::string pass1 =
      "[PASS1]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = lit(iNorm) * 0.5;\n"
      "\t[SHADER]\n\t\tOut = tinted(Diffuse) * 2.0;\n";
  const std::string plain0 =
      "[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = iNorm;\n"
      "\t[SHADER]\n\t\tOut = Diffuse;\n";
  const std::string functions = "[FUNCTIONS]\n" + lit + "[PSFUNCTIONS]\n" + tinted;
  const std::string effects[] = {
      // The functions of the effect, before its technique.
      head + functions + "[TECHNIQUE]\n" + pass0 + pass1 + "[END]\n",
      // Functions read with the second pass only: the first pass's program
      // does not carry them.
      head + "[TECHNIQUE]\n" + plain0 + pass1 + functions + "[END]\n",
  };
  const int defined[2][2] = {{1, 1}, {0, 1}};  // per effect and pass
  auto count = [](const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
  };
  for (int k = 0; k < 2; k++) {
    const std::string& effect = effects[k];
    SCOPED_TRACE(effect);
    bool ok = false;
    Translator vp = translate(effect, kGLFlags, ok);
    ASSERT_TRUE(ok) << vp->error_text;
    ASSERT_EQ(vp->get_pass_count(), 2);
    for (int p = 0; p < 2; p++) {
      SCOPED_TRACE(p);
      const std::string vert = with_version(take(vp->get_string_vsh(p)));
      const std::string frag = with_version(take(vp->get_string_psh(p)));
      EXPECT_EQ(count(vert, "vec4 lit("), defined[k][p]) << vert;
      EXPECT_EQ(count(frag, "vec4 tinted("), defined[k][p]) << frag;
      EXPECT_EQ(gl.link(vert, frag), "") << vert << "\n" << frag;
    }
  }
}

}  // namespace
