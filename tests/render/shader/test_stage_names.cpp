// Names across the programs of a pass.
// - A parameter named "r" and a digit is a register to the translator, and
//   the OpenGL and Metal programs count loops in a0, b1, c2 and d3: a
//   parameter declared under one of those names would be hidden by the
//   local, and reading it would read the register. Such a declaration fails;
//   every other name (the assembly register names c0, v0 and t0, swizzle
//   letters, near misses) is read as the parameter it is.
// - Each stage's program declares the float variables it assigns.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "front_fixture.h"
#include "tests/support/glslang_check.h"
#include "tests/support/support.h"

namespace {

constexpr unsigned kStageNamesGL = 0x1 | 0x800 | 0x1000 | 0x2000 | 0x40000;

// A vector parameter `name` read in [POSITION] inside a loop, and a pixel
// vector `pixel` read in [SHADER].
std::string named_effect(const std::string& name, const std::string& pixel) {
  return "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n\tVECTOR " + name + ";\n\tPSVECTOR " + pixel +
         ";\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\ttP = iPos;\n\t\trep(2);\n\t\ttP.x = tP.x + " + name +
         ".y;\n\t\tendrep;\n\t\toPos = tP *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n\t[SHADER]\n"
         "\t\tOut = Diffuse;\n\t\tOut.x = Out.x * " +
         pixel + ".z;\n[END]\n";
}

}  // namespace

TEST(ShaderStageNames, RegisterAndCounterNamesAreRefused) {
  const char* declarations[] = {"VECTOR r0",   "VECTOR r31",       "MATRIX r7",    "DWORD r2",
                                "VECTOR a0",   "CONST b1=1.0,2.0", "VECTOR c2[4]", "PSVECTOR d3",
                                "PSVECTOR r0", "PSCONST r4=1.0",   "TEXTURE r5", "VECTOR r32", "VECTOR r2x"};
  for (const char* d : declarations) {
    std::string text = "[VERTEXFORMAT]\n\tXYZ\n[DEFINES]\n\t" + std::string(d) +
                       ";\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n\t[SHADER]\n\t\tOut = 1.0;\n[END]\n";
    for (unsigned flags : {kMetalFlags, kStageNamesGL}) {
      Translated t = translate(text, flags);
      EXPECT_FALSE(t.ok) << d;
      EXPECT_TRUE(t.vp->error_syntax) << d;
      EXPECT_EQ(line_of(text, t.vp->error_text), 3) << d << ": " << t.vp->error_text;
    }
  }
}

TEST(ShaderStageNames, OtherNamesReadTheParameter) {
  std::vector<std::pair<std::string, std::string>> shaders;
  for (const char* name : {"z", "x", "w", "c0", "v0", "t0", "a1", "rr", "ra0", "oPos0"}) {
    // The pixel stage reads its own vector, named apart from the vertex one.
    std::string pixel = std::string("p") + name;
    std::string text = named_effect(name, pixel);
    Translated t = translate(text, kStageNamesGL);
    ASSERT_TRUE(t.ok) << name << ": " << t.vp->error_text << " " << t.vp->error_unknown_name;
    std::string vert = take(t.vp->get_string_vsh(0));
    std::string frag = take(t.vp->get_string_psh(0));
    EXPECT_NE(vert.find("uniform vec4 " + std::string(name) + ";"), std::string::npos) << vert;
    EXPECT_NE(vert.find("r0.x + " + std::string(name) + ".y;"), std::string::npos) << vert;
    EXPECT_NE(frag.find("* " + pixel + ".z;"), std::string::npos) << frag;
    shaders.push_back({"#version 120\n" + vert, std::string("owned_") + name + ".vert"});
    shaders.push_back({"#version 120\n" + frag, std::string("owned_") + name + ".frag"});
    Translated m = translate(text, kMetalFlags);
    EXPECT_TRUE(m.ok) << name << ": " << m.vp->error_text;
  }
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  EXPECT_EQ(qor_test::glslang_check(shaders), "");
}

// A float (or matrix) variable of one name assigned in both stages of a
// pass: each program is compiled alone, so each declares it.
TEST(ShaderStageNames, EachStageDeclaresItsOwnFloats) {
  const std::string text =
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n"
      "\t\tk = 1.0;\n\t\tu = iPos;\n\t\tu.x = u.x * k;\n\t\toPos = u *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"
      "\t[SHADER]\n\t\tk = 0.5;\n\t\tOut = Diffuse;\n\t\tOut.x = Out.x * k;\n[END]\n";
  Translated gl = translate(text, kStageNamesGL);
  ASSERT_TRUE(gl.ok) << gl.vp->error_text;
  std::string vert = take(gl.vp->get_string_vsh(0));
  std::string frag = take(gl.vp->get_string_psh(0));
  EXPECT_NE(vert.find("float k;"), std::string::npos) << vert;
  EXPECT_NE(frag.find("float k;"), std::string::npos) << frag;
  if (qor_test::have_glslang()) {
    EXPECT_EQ(qor_test::glslang_check({{"#version 120\n" + vert, "stage_floats.vert"},
                                       {"#version 120\n" + frag, "stage_floats.frag"}}),
              "");
  }
  // Metal: both programs live in one text, each function with its own
  // declaration.
  Translated metal = translate(text, kMetalFlags);
  ASSERT_TRUE(metal.ok) << metal.vp->error_text;
  std::string both = take(metal.vp->get_string_vsh(0));
  size_t pixel = both.find("fragment float4 RenderPassPS0");
  ASSERT_NE(pixel, std::string::npos) << both;
  EXPECT_NE(both.find("float k;"), std::string::npos);
  EXPECT_NE(both.find("float k;", pixel), std::string::npos) << both.substr(pixel);
}
