#include <algorithm>
#include <string>
#include <tuple>

#include "effect_fixture.h"
#include "platform/gl/metal_renderer.h"
#include "render/api/effect_link.h"

// ------------------------------------------------------------ error reports

TEST_F(EffectTest, TranslationErrorsNameTheirLine) {
  struct Case {
    const char* statement;
    const char* message;
  } cases[] = {
      {"Out = FOO;", "Variable undefined in line : 11 : \"Out=FOO\" unknown \"FOO\""},
      {"Out = foo(Diffuse);", "Undefined function in line : 11 : \"Out=foo(Diffuse)\" unknown \"foo(...)\""},
      {"Out.xq = Diffuse;", "Syntax error on modifiers in line : 11 : \"Out.xq=Diffuse\""},
      // A one-component operand is not spread over a vector in a sum.
      {"Out = Diffuse + Diffuse.x;", "Syntax error on modifiers in line : 11 : \"Out=Diffuse+Diffuse.x\""},
      // Reported as r0=r0+FOO, written r0+=FOO.
      {"Out = Diffuse;\n\t\tr0 += FOO;", "Variable undefined in line : 12 : \"r0=r0+FOO\" unknown \"FOO\""},
      // A statement split over two lines is reported on its first line.
      {"Out = Diffuse\n\t\t+ FOO;", "Variable undefined in line : 11 : \"Out=Diffuse+FOO\" unknown \"FOO\""},
  };
  for (const Case& c : cases) {
    VB vb = screen_quad();
    std::string text = pixel_effect(c.statement);
    EXPECT_EQ(take_message(vb->SetVertexProgram(text.c_str())), c.message) << c.statement;
    EXPECT_FALSE(vb->Type & VB_EFFECT);
  }
}

// A function whose closing brace lacks its ';' is named with its parameter
// list shortened; an obsolete local fails the effect only when strict.
TEST_F(EffectTest, SemicolonAndObsoleteMessages) {
  std::string braces =
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n[FUNCTIONS]\n\tlit(float3 n, float3 m)\n\t{\n"
      "\t\tr = n | m;\n\t\tr;\n\t}\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n"
      "\t[SHADER]\n\t\tOut = Diffuse;\n[END]\n";
  VB a = screen_quad();
  EXPECT_EQ(take_message(a->SetVertexProgram(braces.c_str())),
            "Semi colon error in braces in line : 5 : \"lit(...)\"");

  std::string unused = pixel_effect("kept = Diffuse;\n\t\tOut = Diffuse;");
  VB b = screen_quad();
  EXPECT_EQ(take_message(b->SetVertexProgram(unused.c_str())), "") << "reported, but not fatal";
  STRICTSHADER = 1;
  VB c = screen_quad();
  EXPECT_EQ(take_message(c->SetVertexProgram(unused.c_str())),
            "Deprecated unused variable in line : 11 : \"kept=Diffuse\" obsolete : \"kept\"");
  STRICTSHADER = 0;
}

TEST_F(EffectTest, LongMessagesAreCutAt127Characters) {
  VB vb = screen_quad();
  std::string name(200, 'Q');
  std::string text = pixel_effect("Out = " + name + ";");
  std::string m = take_message(vb->SetVertexProgram(text.c_str()));
  EXPECT_EQ(m.size(), 127u);
  EXPECT_EQ(m.rfind("Variable undefined in line : 11 : \"Out=QQQ", 0), 0u) << m;
}

// A failed translation keeps failing: the buffer never gains the effect
// bit, and with sharing on the failed program is not offered to others.
TEST_F(EffectTest, FailedEffectStaysFailed) {
  for (int sharing : {0, 1}) {
    Render.EffectSharing = uint8_t(sharing);
    std::string bad = pixel_effect("Out = FOO;");
    VB a = screen_quad(), b = screen_quad();
    std::string first = take_message(a->SetVertexProgram(bad.c_str()));
    std::string second = take_message(a->SetVertexProgram(bad.c_str()));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(second, first) << "sharing " << sharing;
    EXPECT_FALSE(a->Type & VB_EFFECT);
    EXPECT_EQ(AllocatedShaders.count, 0);
    // Another buffer with the same text translates (and fails) on its own.
    EXPECT_EQ(take_message(b->SetVertexProgram(bad.c_str())), first);
    EXPECT_NE(b->Program, a->Program);
    EXPECT_EQ(b->SharesProgram, 0);
  }
}

// ------------------------------------------------------------ sharing

TEST_F(EffectTest, SharingOffTranslatesEveryText) {
  std::string text = tint_effect();
  VB a = screen_quad(), b = screen_quad();
  ASSERT_EQ(a->SetVertexProgram(text.c_str()), nullptr);
  ASSERT_EQ(b->SetVertexProgram(text.c_str()), nullptr);
  EXPECT_NE(a->Program, b->Program);
  EXPECT_NE(a->mtl.effect_slot, b->mtl.effect_slot);
  EXPECT_EQ(AllocatedShaders.count, 0);
}

TEST_F(EffectTest, SharingJoinsIdenticalTextsOnly) {
  Render.EffectSharing = 1;
  std::string text = tint_effect(), blank = text + " ";
  VB a = screen_quad(), b = screen_quad(), c = screen_quad();
  ASSERT_EQ(a->SetVertexProgram(text.c_str()), nullptr);
  ASSERT_EQ(b->SetVertexProgram(text.c_str()), nullptr);
  ASSERT_EQ(c->SetVertexProgram(blank.c_str()), nullptr);
  EXPECT_EQ(b->Program, a->Program);
  EXPECT_EQ(b->mtl.effect_slot, a->mtl.effect_slot);
  EXPECT_EQ(b->SharesProgram, 1);
  EXPECT_EQ(b->ProgramOwner, a.get());
  EXPECT_EQ(a->ProgramHasUsers, 1);
  EXPECT_TRUE(b->Type & VB_EFFECT);
  EXPECT_NE(c->Program, a->Program);  // differs by a trailing blank
  EXPECT_EQ(AllocatedShaders.count, 2);
  // Values set through one user are the shared program's.
  b->setRGBA("TINT", 1, 0, 0, 1);
  EXPECT_EQ(a->Program->parameter_bindings.first, b->Program->parameter_bindings.first);
}

// The owner goes first: the user inherits the program and its GPU effect,
// still draws with it, and frees both when it goes.
TEST_F(EffectTest, SharedProgramIsReleasedWithItsLastUser) {
  Render.EffectSharing = 1;
  std::string text = tint_effect();
  VB a = screen_quad(), b = screen_quad(), c = screen_quad();
  ASSERT_EQ(a->SetVertexProgram(text.c_str()), nullptr);
  ASSERT_EQ(b->SetVertexProgram(text.c_str()), nullptr);
  ASSERT_EQ(c->SetVertexProgram(text.c_str()), nullptr);
  const int slot = a->mtl.effect_slot;
  CVertexProgram* program = a->Program;

  a.reset();
  ASSERT_EQ(AllocatedShaders.count, 1);
  EXPECT_EQ(AllocatedShaders.first->data.owner, b.get());
  EXPECT_EQ(b->SharesProgram, 0);
  EXPECT_EQ(b->ProgramHasUsers, 1);
  EXPECT_EQ(c->ProgramOwner, b.get());
  EXPECT_EQ(b->Program, program);
  ASSERT_TRUE(MTLEffectLoaded(slot));

  CMatrix id;
  id.Id();
  b->setMatrix("MODEL", id);
  b->setRGBA("SCALE", 1, 1, 1, 1);
  b->setRGBA("TINT", 0, 1, 0, 1);
  Pixel px = draw_centre(*b, *b);
  EXPECT_EQ(px.g, 255);
  EXPECT_EQ(px.r, 0);

  b.reset();  // a user of the new owner is left: the program stays
  ASSERT_TRUE(MTLEffectLoaded(slot));
  EXPECT_EQ(AllocatedShaders.first->data.owner, c.get());
  c.reset();
  EXPECT_FALSE(MTLEffectLoaded(slot));
  EXPECT_EQ(AllocatedShaders.count, 0);
}

// A clone made without the registry is still handed the program when its
// source goes first.
TEST_F(EffectTest, CloneOutlivesItsSource) {
  std::string text = tint_effect();
  VB a = screen_quad(), b = screen_quad();
  ASSERT_EQ(a->SetVertexProgram(text.c_str()), nullptr);
  b->CloneVertexProgram(a.get());
  EXPECT_EQ(b->Program, a->Program);
  EXPECT_EQ(b->SharesProgram, 1);
  EXPECT_EQ(a->ProgramHasUsers, 1);
  const int slot = a->mtl.effect_slot;
  a.reset();
  EXPECT_EQ(b->SharesProgram, 0);
  ASSERT_TRUE(MTLEffectLoaded(slot));
  b.reset();
  EXPECT_FALSE(MTLEffectLoaded(slot));
}

// ------------------------------------------------------------ line tools

TEST(EffectLines, StatementsAreFoundOnTheirLine) {
  const char* text = "A = B;\n\n  x += y*2; # note\nz = w\n\n  + v;\nq = r\n";
  struct Case {
    const char* statement;
    int line;
  } cases[] = {
      {"A=B", 0}, {"x=x+y*2", 2}, {"X+=Y*2", 2}, {"z=w+v", 3}, {"note", -1}, {"q=r", 6}, {"nothing", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(LineDebugReadShader(text, c.statement), c.line) << c.statement;
  EXPECT_EQ(LineDebugReadShaderXX(text, "A=B", 1), -1);
  EXPECT_EQ(LineDebugReadShaderXX(nullptr, "A=B", 0), -1);
  const char* passes = "[PASS0]\nf(x)\n[PASS1]\nf(x)\nk = f(x)\n";
  EXPECT_EQ(LineDebugReadShader2(passes, "f(x)", 0), 1);
  EXPECT_EQ(LineDebugReadShader2(passes, "f(x)", 1), 3);
  EXPECT_EQ(LineDebugReadShader2(passes, "[PASS1]", 1), 2);
}

TEST(EffectLines, SmallLineTools) {
  EXPECT_EQ(LineBug("call(12,3)"), 12);
  EXPECT_EQ(LineBug("a,b(12)"), -1);
  EXPECT_EQ(LineBug("f(x,1)"), -1);
  EXPECT_EQ(LineBug("no brackets"), -1);
  EXPECT_EQ(GetNumberLines("a\n\nb"), 3);
  EXPECT_EQ(GetNumberLines(""), 0);
  EXPECT_EQ(GetNumberLinesFrom("{\n}\nx\n}\n", 2), 4);
  EXPECT_EQ(GetNumberLinesFrom("{\nx\n", 0), 2);
  char b[32] = "X=X-E*2";
  PlusMoinsEgalCase("X=X-E*2", b);
  EXPECT_STREQ(b, "X-=E*2");
  char c[32] = "X=Y+1";
  PlusMoinsEgalCase("X=Y+1", c);
  EXPECT_STREQ(c, "X=Y+1");
}

// Listings and lines are sized from the text: a text of 200 KB and a line
// of 5,000 characters come back whole.
TEST(EffectLines, ListingsAndLinesHoldLongTexts) {
  char* small = addlineinfo("a\nb\r\nc", 1);
  EXPECT_STREQ(small, "0001\ta\r\n0002\tb\r\n0003\tc\r\n");
  free(small);

  std::string text;
  for (int i = 0; i < 20000; i++) text += "line" + std::to_string(i) + "\n";
  char* listing = addlineinfo(text.c_str(), 1);
  std::string l = listing;
  free(listing);
  EXPECT_EQ(l.size(), text.size() + 9999 * 6 + 10001 * 7);  // number, tab, CR
  EXPECT_NE(l.find("9999\tline9998\r\n10000\tline9999\r\n"), std::string::npos);
  char* plain = addlineinfo(text.c_str(), 0);
  EXPECT_EQ(strlen(plain), text.size() + 20000);
  free(plain);

  std::string long_line(5000, 'x');
  std::string two = long_line + "\nend";
  int pos = 0;
  EXPECT_EQ(str_vb_parse(two.c_str(), &pos), long_line);
  EXPECT_EQ(pos, 5001);
  EXPECT_STREQ(str_vb_parse(two.c_str(), &pos), "end");
  EXPECT_EQ(str_vb_parse(two.c_str(), &pos), nullptr);
}

// Lines of the translated text map back to the effect text: a shader
// function to its definition, a stage's code to [SHADER], declarations
// to the pass tag, and lines past the last pass to nothing.
TEST_F(EffectTest, TranslatedLinesMapBackToTheEffect) {
  const std::string text =
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n\tVECTOR LIGHT;\n[FUNCTIONS]\n"
      "\tlit(float4 n)\n\t{\n\t\tr = n * LIGHT;\n\t\tr;\n\t};\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n"
      "\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = lit(iDiffuse);\n\t[SHADER]\n\t\tOut = Diffuse;\n"
      "[PASS1]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[SHADER]\n\t\tOut = 1;\n[END]\n";
  VB vb = screen_quad();
  ASSERT_EQ(take_message(vb->SetVertexProgram(text.c_str())), "");
  std::string out = vb->mtl.program->metal_text;
  auto line_holding = [&](const char* s, int from = 0) {
    int line = 0;
    size_t at = 0;
    for (size_t next; (next = out.find('\n', at)) != std::string::npos; at = next + 1, line++)
      if (line >= from && out.substr(at, next - at).find(s) != std::string::npos) return line;
    return -1;
  };
  int ps1 = line_holding("RenderPassPS1");
  ASSERT_GT(ps1, 0) << out;
  struct Case {
    int output_line;
    int effect_line;
  } cases[] = {
      {line_holding("r0 = n * LIGHT"), 6},
      {line_holding("VertexShader0(thread"), 12},
      {line_holding("struct constants_t"), 12},
      {line_holding("o.Out = pixel.v0"), 17},
      {line_holding("o.Out", ps1), 22},
      {int(std::count(out.begin(), out.end(), '\n')) + 5, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LineDebugCompileVP(text.c_str(), vb->Program, c.output_line, out.c_str()), c.effect_line)
        << "output line " << c.output_line;
}

// An effect attached while EffectLinkAtFirstDraw lives waits for its first
// draw and then draws as one attached at once; a buffer that attaches the
// same text at once, sharing it, gets a program linked there and then.
TEST_F(EffectTest, AttachedForTheFirstDrawDrawsAlike) {
  std::string text = tint_effect();
  CMatrix id;
  id.Id();
  auto tint = [&](CVertexBuffer& vb) {
    vb.setMatrix("MODEL", id);
    vb.setRGBA("SCALE", 1, 1, 1, 1);
    vb.setRGBA("TINT", 0.25f, 1, 0, 1);
  };
  auto waits = [](const CVertexBuffer& vb) { return kernelMETALRender->effectsstack[vb.mtl.effect_slot]->waits; };
  VB now = screen_quad(), later = screen_quad();
  ASSERT_EQ(now->SetVertexProgram(text.c_str()), nullptr);
  {
    EffectLinkAtFirstDraw deferred;
    ASSERT_EQ(later->SetVertexProgram(text.c_str()), nullptr);
  }
  EXPECT_FALSE(EffectLinkAtFirstDraw::on()) << "the scope ends with its object";
  EXPECT_FALSE(waits(*now));
  EXPECT_TRUE(waits(*later));
  tint(*now);
  tint(*later);
  const Pixel a = draw_centre(*now, *now), b = draw_centre(*later, *later);
  EXPECT_FALSE(waits(*later));
  EXPECT_EQ(std::tie(a.r, a.g, a.b, a.a), std::tie(b.r, b.g, b.b, b.a));
  EXPECT_EQ(b.g, 255);

  Render.EffectSharing = 1;
  VB owner = screen_quad(), user = screen_quad();
  {
    EffectLinkAtFirstDraw deferred;
    ASSERT_EQ(owner->SetVertexProgram(text.c_str()), nullptr);
  }
  ASSERT_TRUE(waits(*owner));
  ASSERT_EQ(user->SetVertexProgram(text.c_str()), nullptr);
  EXPECT_EQ(user->SharesProgram, 1);
  EXPECT_FALSE(waits(*owner)) << "linked for the buffer that attached at once";
}
