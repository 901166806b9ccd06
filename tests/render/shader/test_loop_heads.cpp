// Loops in whole effect texts: a loop head is a statement of its own, closed
// by ";" like any other. Written so, it translates in the vertex and pixel
// stages (the OpenGL programs pass glslangValidator); written without its
// ";", it runs into the next statement, and the translation must fail naming
// the joined text rather than drop that statement and report success.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "front_fixture.h"
#include "tests/support/glslang_check.h"
#include "tests/support/support.h"

namespace {

constexpr unsigned kLoopHeadsGL = 0x1 | 0x800 | 0x1000 | 0x2000 | 0x40000;

// An effect whose [POSITION] and [SHADER] bodies are given.
std::string loop_effect(const std::string& position, const std::string& shader) {
  return "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n\tCONST one=1.0,1.0,1.0,1.0;\n"
         "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n" +
         position + "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n\t[SHADER]\n" + shader + "[END]\n";
}

const char* kPlainPosition = "\t\toPos = iPos *4 MODEL;\n";
const char* kPlainShader = "\t\tOut = Diffuse;\n";

// True when a line of the text, without its indentation, is `line`.
bool has_line(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    size_t b = l.find_first_not_of(' ');
    if (b != std::string::npos && l.substr(b) == line) return true;
  }
  return false;
}

}  // namespace

TEST(ShaderLoopHeads, LoopsWithTheirSemicolonTranslateInBothStages) {
  struct Case {
    const char* name;
    std::string position, shader;
    std::vector<std::string> vert, frag;  // lines each GL program must hold
  } cases[] = {
      {"rep in [POSITION]",
       "\t\ttPos = iPos;\n\t\trep(3);\n\t\ttPos.x = tPos.x * 0.5;\n\t\tendrep;\n\t\toPos = tPos *4 MODEL;\n",
       kPlainShader,
       {"for (int a0=0;a0<3;a0++)", "r0.x = r0.x * 0.5;", "gl_Position = MODEL * r0;"},
       {}},
      {"while in [POSITION]",
       "\t\ttPos = iPos;\n\t\twhile (tPos.y > one.x);\n\t\ttPos.y = tPos.y * 0.5;\n\t\tendwhile;\n"
       "\t\toPos = tPos *4 MODEL;\n",
       kPlainShader,
       {"while (r0.y>one.x)", "r0.y = r0.y * 0.5;", "gl_Position = MODEL * r0;"},
       {}},
      {"nested rep in [SHADER]", kPlainPosition,
       "\t\tOut = Diffuse;\n\t\trep(2);\n\t\trep(2);\n\t\tOut.rgb = Out.rgb * 0.5;\n\t\tendrep;\n\t\tendrep;\n",
       {},
       {"for (int a0=0;a0<2;a0++)", "for (int b1=0;b1<2;b1++)", "r0.rgb = r0.rgb * 0.5;"}},
  };
  std::vector<std::pair<std::string, std::string>> shaders;
  for (const Case& c : cases) {
    std::string text = loop_effect(c.position, c.shader);
    for (unsigned flags : {kMetalFlags, kLoopHeadsGL}) {
      Translated t = translate(text, flags);
      ASSERT_TRUE(t.ok) << c.name << ": " << t.vp->error_text << " " << t.vp->error_loop_text;
      ASSERT_EQ(t.vp->get_pass_count(), 1) << c.name;
      if (flags != kLoopHeadsGL) continue;
      std::string vert = take(t.vp->get_string_vsh(0));
      std::string frag = take(t.vp->get_string_psh(0));
      for (const std::string& l : c.vert) EXPECT_TRUE(has_line(vert, l)) << c.name << ": " << l << "\n" << vert;
      for (const std::string& l : c.frag) EXPECT_TRUE(has_line(frag, l)) << c.name << ": " << l << "\n" << frag;
      std::string stem = std::string("loop_heads_") + std::to_string(shaders.size() / 2);
      shaders.push_back({"#version 120\n" + vert, stem + ".vert"});
      shaders.push_back({"#version 120\n" + frag, stem + ".frag"});
    }
  }
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  EXPECT_EQ(qor_test::glslang_check(shaders), "");
}

TEST(ShaderLoopHeads, LoopHeadRunningIntoTheNextStatementFails) {
  struct Case {
    const char* name;
    std::string position, shader;
    const char* loop_text;  // the joined statement the error names
  } cases[] = {
      {"rep without ;",
       "\t\ttPos = iPos;\n\t\trep(3)\n\t\ttPos.x = tPos.x * 0.5;\n\t\tendrep;\n\t\toPos = tPos *4 MODEL;\n",
       kPlainShader, "rep(3)tPos.x=tPos.x*0.5"},
      {"endrep without ;",
       "\t\ttPos = iPos;\n\t\trep(3);\n\t\ttPos.x = tPos.x * 0.5;\n\t\tendrep\n\t\toPos = tPos *4 MODEL;\n",
       kPlainShader, "endrepoPos=tPos*4MODEL"},
      {"neither with ;",
       "\t\ttPos = iPos;\n\t\trep(3)\n\t\ttPos.x = tPos.x * 0.5;\n\t\tendrep\n\t\toPos = tPos *4 MODEL;\n",
       kPlainShader, "rep(3)tPos.x=tPos.x*0.5"},
      {"while without ;",
       "\t\ttPos = iPos;\n\t\twhile (tPos.y > one.x)\n\t\ttPos.y = tPos.y * 0.5;\n\t\tendwhile;\n"
       "\t\toPos = tPos *4 MODEL;\n",
       kPlainShader, "while(tPos.y>one.x)tPos.y=tPos.y*0.5"},
      {"endwhile without ;",
       "\t\ttPos = iPos;\n\t\twhile (tPos.y > one.x);\n\t\ttPos.y = tPos.y * 0.5;\n\t\tendwhile\n"
       "\t\toPos = tPos *4 MODEL;\n",
       kPlainShader, "endwhileoPos=tPos*4MODEL"},
      {"rep without ; in [SHADER]", kPlainPosition,
       "\t\tOut = Diffuse;\n\t\trep(2)\n\t\tOut.rgb = Out.rgb * 0.5;\n\t\tendrep;\n", "rep(2)Out.rgb=Out.rgb*0.5"},
      {"assignment ahead of rep", "\t\ttPos = iPos;\n\t\tx = rep(3);\n\t\tendrep;\n\t\toPos = tPos *4 MODEL;\n",
       kPlainShader, "x=rep(3)"},
  };
  for (const Case& c : cases) {
    for (unsigned flags : {kMetalFlags, kLoopHeadsGL}) {
      Translated t = translate(loop_effect(c.position, c.shader), flags);
      EXPECT_FALSE(t.ok) << c.name;
      EXPECT_EQ(t.vp->translated, 0) << c.name;
      EXPECT_TRUE(t.vp->error_loop) << c.name;
      EXPECT_STREQ(t.vp->error_loop_text, c.loop_text) << c.name;
    }
  }
}
