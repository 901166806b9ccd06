#include <gtest/gtest.h>

#include "front_fixture.h"

TEST(FrontMacros, TypeWordLength) {
  struct {
    const char* text;
    int length;
  } cases[] = {{"random", 0},     {"floatrandom", 5}, {"float4x", 6},  {"vector3v", 7},
               {"vec2pos", 4},    {"iofloatv", 7},    {"iofloat3v", 8}, {"iovector4v", 9},
               {"iovec2v", 6},    {"iovec4", 6},      {"vec", 0}};
  for (const auto& c : cases) EXPECT_EQ(startname(c.text), c.length) << c.text;
}

TEST(FrontMacros, FunctionHeadersGiveTypesAndNames) {
  Program vp = new_program();
  vp->parse_script_ps_functions(
      "shade(vec2pos,floats){c=sample(0,pos)\nc*s\n}\n"
      "floatrandom(vec4x){r0.x=x.x\nr0.x\n}\n"
      "vec4tint(iovec3c,float2uv,iofloatk){c=c\n}\n");
  ASSERT_EQ(vp->ps_function_count, 3);
  const Macro& shade = vp->ps_functions[0];
  EXPECT_STREQ(shade.name, "shade");
  EXPECT_EQ(shade.return_type, 4);
  EXPECT_STREQ(shade.parameters, "pos,s");
  EXPECT_EQ(shade.parameter_types[0], 2);
  EXPECT_EQ(shade.parameter_types[1], 1);
  EXPECT_STREQ(shade.body, "c=sample(0,pos)\nc*s\n");
  EXPECT_STREQ(shade.header, "shade(vec2pos,floats)");
  const Macro& random = vp->ps_functions[1];
  EXPECT_STREQ(random.name, "random");
  EXPECT_EQ(random.return_type, 1);
  EXPECT_STREQ(random.parameters, "x");
  EXPECT_EQ(random.parameter_types[0], 4);
  const Macro& tint = vp->ps_functions[2];
  EXPECT_STREQ(tint.name, "tint");
  EXPECT_STREQ(tint.parameters, "c,uv,k");
  EXPECT_EQ(tint.parameter_types[0], 7);
  EXPECT_EQ(tint.parameter_types[1], 2);
  EXPECT_EQ(tint.parameter_types[2], 5);

  // Functions of later passes add to the table; a null text adds nothing.
  vp->parse_script_ps_functions(nullptr);
  vp->parse_script_vs_functions("f(floata){a\n}\n");
  EXPECT_EQ(vp->vs_function_count, 1);
  EXPECT_EQ(vp->ps_function_count, 3);
}

TEST(FrontMacros, NestedBracesAndUnclosedFunctions) {
  Program vp = new_program();
  vp->parse_script_vs_functions("f(floata){#if(a>0)\nb=1\n#endif\n{x}\n}\ng(floatb){b\n");
  ASSERT_EQ(vp->vs_function_count, 1);  // g is never closed
  EXPECT_STREQ(vp->vs_functions[0].body, "#if(a>0)\nb=1\n#endif\n{x}\n");
}

TEST(FrontMacros, FunctionLimitsAreErrors) {
  struct {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"five parameters", "f(floata,floatb,floatc,floatd,floate){a\n}\n", "more than four function parameters"},
      {"no parameter list", "f{a\n}\n", "function header without parameter list"},
      {"long body", "f(floata){" + std::string(9000, 'a') + "\n}\n", "function body too long"},
      {"long name", std::string(1100, 'n') + "(floata){a\n}\n", "function header too long"},
  };
  for (const auto& c : cases) {
    Program vp = new_program();
    vp->parse_script_vs_functions(c.text.c_str());
    EXPECT_EQ(vp->error_syntax, 1) << c.name;
    EXPECT_STREQ(vp->error_unknown_name, c.why) << c.name;
  }
  std::string many;
  for (int i = 0; i < 25; i++) many += "f" + std::to_string(i) + "(floata){a\n}\n";
  Program vp = new_program();
  vp->parse_script_ps_functions(many.c_str());
  EXPECT_EQ(vp->ps_function_count, 24);
  EXPECT_EQ(vp->error_syntax, 1);
  EXPECT_STREQ(vp->error_text, "f24(floata)");
}

TEST(FrontMacros, MacrosAreRecordedInOrder) {
  Program vp = new_program();
  vp->Translate_Macros("add(a,b){r0=a+b\nr0\n}mul(a,b){r0=a*b\n{r1=r0\n}\nr0\n}");
  ASSERT_EQ(vp->macros.count, 2);
  EXPECT_EQ(vp->macros.cached_index, -1);
  EXPECT_STREQ(vp->macros[0]->data.name, "add");
  EXPECT_STREQ(vp->macros[0]->data.parameters, "a,b");
  EXPECT_STREQ(vp->macros[0]->data.body, "r0=a+b\nr0\n");
  EXPECT_STREQ(vp->macros[1]->data.name, "mul");
  EXPECT_STREQ(vp->macros[1]->data.body, "r0=a*b\n{r1=r0\n}\nr0\n");

  Program bad = new_program();
  bad->Translate_Macros("m{x\n}");
  EXPECT_EQ(bad->error_syntax, 1);
}

TEST(FrontMacros, MacroSectionThroughTheDriver) {
  Translated t = translate("[MACROS]\n half(x)\n {\n  r0 = x * 0.5;\n  r0;\n }\n[TECHNIQUE]\n");
  ASSERT_TRUE(t.ok) << t.vp->error_text;
  ASSERT_EQ(t.vp->macros.count, 1);
  EXPECT_STREQ(t.vp->macros[0]->data.name, "half");
  EXPECT_STREQ(t.vp->macros[0]->data.body, "r0=x*0.5\nr0\n");
}

TEST(FrontMacros, RegisterAssignment) {
  Program vp = new_program();
  CodeList list;
  vp->AddInst2(&list, "r1 = r3.x + 1");
  vp->AddInst2(&list, " r3 .xy = r1.xy");
  vp->AddInst2(&list, "if (r2 > 0)");
  vp->AddInst2(&list, "r12.x = dot(a=b)");
  EXPECT_TRUE(vp->IsRegisterIn(3, &list));
  EXPECT_TRUE(vp->IsRegisterIn(1, &list));
  EXPECT_TRUE(vp->IsRegisterIn(12, &list));
  EXPECT_FALSE(vp->IsRegisterIn(2, &list));
  EXPECT_FALSE(vp->IsRegisterIn(0, &list));
}

namespace {

// An effect whose macro m<d> calls m<d-1> `fanout` times: m<depth> expands
// fanout^depth macros in all. Distinct names, so no recursion is involved.
std::string fan_out_effect(int fanout, int depth) {
  std::string text = "[MACROS]\n m0(a)\n {\n  r0 = a * 2;\n  r0;\n }\n";
  for (int d = 1; d <= depth; d++) {
    text += " m" + std::to_string(d) + "(a)\n {\n";
    for (int k = 0; k < fanout; k++) text += "  r1 = m" + std::to_string(d - 1) + "(a);\n";
    text += "  r1;\n }\n";
  }
  text += "[TECHNIQUE]\n[PASS0]\n[POSITION]\n oPos = iPos;\n[SHADER]\n r2 = m" + std::to_string(depth) +
          "(iDiffuse);\n Out = r2;\n";
  return text;
}

}  // namespace

// Fan-out multiplies expansions without any recursion: a translation has a
// budget of macro work and fails past it, whatever the shape of the chain.
TEST(FrontMacros, ExpansionBudget) {
  Translated small = translate(fan_out_effect(3, 3));
  EXPECT_TRUE(small.ok) << small.vp->error_text << " " << small.vp->error_unknown_name;
  for (auto [fanout, depth] : {std::pair{8, 7}, std::pair{200, 2}}) {
    Translated big = translate(fan_out_effect(fanout, depth));
    EXPECT_FALSE(big.ok) << fanout << "^" << depth;
    EXPECT_EQ(big.vp->error_syntax, 1);
    EXPECT_STREQ(big.vp->error_unknown_name, "macro expansion budget exceeded");
    // The budget is per translation: the object translates again once freed and reset.
    big.vp->Free();
    big.vp->reset();
    EXPECT_TRUE(big.vp->read_shader(fan_out_effect(3, 3).c_str(), kMetalFlags)) << big.vp->error_unknown_name;
  }
}
