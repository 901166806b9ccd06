#include "render/shader/backend.h"
#include "tests/render/shader/shader_fixture.h"

namespace {

TEST_F(MetalShader, LoopsBranchesAndJumps) {
  Lines got = run(
      "a=iPos\nrep(4)\nrep(2)\na=a+k\nbreak\nendrep\nendrep\nwhile(a.x<k.x)\na=a+k\nendwhile\n"
      "#if(a.x>k.y)\na=k\n#else\na=iPos\n#endif\ndiscard\ncontinue");
  Lines want = {"r0 = indexed.v0;",
                "for (int a0=0;a0<4;a0++)",
                "{",
                "for (int b1=0;b1<2;b1++)",
                "{",
                "r0 = r0 + k;",
                "break;",
                "}",
                "}",
                "while (r0.x<k.x)",
                "{",
                "r0 = r0 + k;",
                "}",
                "if (r0.x>k.y)",
                "{",
                "r0 = k;",
                "}",
                "else",
                "{",
                "r0 = indexed.v0;",
                "}",
                "discard_fragment();",
                "continue;"};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(any_error());
  EXPECT_EQ(vp->open_loops, 0);
}

TEST_F(MetalShader, ConditionalJumpsKeepTheirCondition) {
  Lines got = run("a=iPos\nif(a.x>=k.x)break\nif(a.x<k.x)discard\nif(a.y<=k.y)continue");
  Lines want = {"r0 = indexed.v0;", "if (r0.x>=k.x) break;", "if (r0.x<k.x) discard_fragment();",
                "if (r0.y<=k.y) continue;"};
  EXPECT_EQ(got, want);
}

TEST_F(MetalShader, HlslLoopsCarryTheLoopAttribute) {
  vp->metal_output = 0;
  Lines got = run("rep(3)\nendrep\nwhile(k.x>k.y)\nendwhile");
  Lines want = {"[loop] for (int a0=0;a0<3;a0++)", "{", "}", "[loop] while (k.x>k.y)", "{", "}"};
  EXPECT_EQ(got, want);
}

TEST_F(MetalShader, OpenLoopIsReportedAtTheEndOfTheStage) {
  run("rep(2)\na=iPos");
  EXPECT_EQ(vp->open_loops, 1);
  vp->unused_variables();
  EXPECT_TRUE(vp->error_loop);
  EXPECT_STREQ(vp->error_loop_text, "rep(2)");
}

TEST_F(MetalShader, IdentifierHoldingALoopWordIsALoop) {
  // "prep" holds "rep": the statement is taken for a counted loop, and one
  // without a numeric count is refused rather than assigned.
  Lines got = run("x=prep.y");
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(vp->error_syntax);
  EXPECT_EQ(vp->open_loops, 1);
}

TEST(ShaderText, WriteMasks) {
  struct Case {
    const char* d;
    int ok;
  } cases[] = {{"a.xyzw", 1}, {"a.rgba", 1}, {"a.xy", 1}, {"a", 1}, {"a.", 1},
               {"a.xx", 0},   {"a.xr", 0},   {"a.aw", 0}, {"a.q", 0}};
  for (const Case& c : cases) EXPECT_EQ(CorrectModifiers(c.d), c.ok) << c.d;
}

TEST(ShaderText, AdditiveSplit) {
  nstrings = 0;
  char *l, *r;
  EXPECT_EQ(str_operateur_moins("-a+b", &l, &r), 2);
  EXPECT_STREQ(l, "-a");
  EXPECT_STREQ(r, "b");
  EXPECT_EQ(str_operateur_moins("a*(b-c)", &l, &r), 0);
  EXPECT_EQ(str_operateur_moins("t[i-1]", &l, &r), 0);
  EXPECT_EQ(str_operateur_moins("a-b", &l, &r), 1);
  bool overflow = false;
  std::string wide = "a+" + std::string(80, 'b');
  EXPECT_EQ(str_operateur_moins(wide.c_str(), &l, &r, &overflow), 0);
  EXPECT_TRUE(overflow);
}

TEST_F(MetalShader, OperandShapePredicates) {
  struct Case {
    const char* operand;
    int floating, modifiers, syntax;
  } cases[] = {{"1.5f", 1, 0, -1}, {"-2", 1, 0, -1}, {"1e5", 0, 4, 0},  {"f", 0, 4, 0},
               {"r0.xy", 0, 2, 2}, {"r0", 0, 4, 0},  {"o.v0", 0, 4, 0}, {"1.0", 1, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(vp->floating(c.operand), c.floating) << c.operand;
    EXPECT_EQ(static_cast<int>(vp->nb_modifiers(c.operand)), c.modifiers) << c.operand;
    EXPECT_EQ(vp->nb_modifiers_syntax(c.operand), c.syntax) << c.operand;
  }
  EXPECT_EQ(vp->floating(""), 1);
  std::snprintf(vp->function_parameters[0], 64, "f");
  vp->param_types[0] = 1;
  EXPECT_EQ(vp->floating("f"), 1);
  run("g=1.0");
  EXPECT_EQ(vp->nb_modifiers_syntax("g"), 1);
}

TEST_F(MetalShader, ConditionTranslation) {
  run("a=iPos");
  EXPECT_STREQ(vp->result_parse_condition("a.x>k.y&&iPos.x<1.0"), "r0.x>k.y&&indexed.v0.x<1.0f");
  EXPECT_STREQ(vp->result_parse_condition(""), "");
  // A condition whose translation outgrows its buffer is an error, not a cut text.
  std::string wide;
  for (int i = 0; i < 120; ++i) wide += "iPos.x>0.5&&";
  wide += "k.x>0";
  EXPECT_STREQ(vp->result_parse_condition(wide.c_str()), "");
  EXPECT_TRUE(vp->error_syntax);
}

TEST_F(MetalShader, ForcedSamplingRegister) {
  EXPECT_STREQ(vp->test_force_register("sample(3,t.xy)"), "r3");
  EXPECT_STREQ(vp->test_force_register("(sample(9,t.xy))"), "r0");
  EXPECT_EQ(vp->test_force_register("tex(3,t)"), nullptr);
}

}  // namespace
