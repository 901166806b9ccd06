#include <cstdlib>
#include <cstring>
#include <string>

#include "render/shader/backend.h"
#include "tests/render/shader/shader_fixture.h"

namespace {

int occurrences(const char* text, const char* word) {
  int n = 0;
  for (const char* p = text ? std::strstr(text, word) : nullptr; p; p = std::strstr(p + 1, word)) ++n;
  return n;
}

struct Library : MetalShader {
  char* functions = nullptr;
  char* position = nullptr;
  void TearDown() override {
    std::free(functions);
    std::free(position);
    MetalShader::TearDown();
  }
};

TEST_F(Library, EachFunctionIsAddedOncePerSampler) {
  vp->parse_inner_func(
      "a=ShadowMappingSimple(0,p,z)\nb=ShadowMappingSimple(1,p,z)\nc=ShadowMappingSimple(0,q,z)\n"
      "d=Polynomial(c,k,a,b,e)\ne=Polynomial(d,k,a,b,e)",
      functions);
  ASSERT_NE(functions, nullptr);
  EXPECT_EQ(occurrences(functions, "floatlibcalcsimpleshadow0("), 1);
  EXPECT_EQ(occurrences(functions, "floatlibcalcsimpleshadow1("), 1);
  EXPECT_EQ(occurrences(functions, "sample(1,pos.xy)"), 1);
  EXPECT_EQ(occurrences(functions, "vec3libpolynomial("), 1);
  EXPECT_FALSE(any_error());
}

TEST_F(Library, TheLongestMatchingNameDecides) {
  struct Case {
    const char* call;
    const char* present;
    const char* absent;
  } cases[] = {
      {"s=ShadowMappingSoftExtended(2,p,z,b)", "libcalcshadowsoftX2(", "floatlibcalcshadowsoft2("},
      {"s=ShadowMappingSoft(2,p,z)", "floatlibcalcshadowsoft2(", "libsoftcalcshadowX2("},
      {"s=TextureSpaceSimple(3,p,m)", "vec3libsimplemouss3(", "vec3libmouss3("},
      {"s=TextureSpace(3,p,d,m,t)", "vec3libmouss3(", "libsimplemouss3("},
      {"s=ShadowMappingBilinear(4,p,z,size)", "floatlibshadowbilinear4(", "libcalcsimpleshadow4("},
  };
  for (const Case& c : cases) {
    std::free(functions);
    functions = nullptr;
    vp->reset(-1);
    vp->parse_inner_func(c.call, functions);
    ASSERT_NE(functions, nullptr) << c.call;
    EXPECT_EQ(occurrences(functions, c.present), 1) << c.call;
    EXPECT_EQ(occurrences(functions, c.absent), 0) << c.call;
  }
  // The bilinear lookup scales by the call's texel-size argument.
  EXPECT_GT(occurrences(functions, "size.xx"), 0);
}

TEST_F(Library, WrongArgumentCountAddsNothingAndSamplerMustFitTheFlags) {
  vp->parse_inner_func("a=ShadowMappingSimple(0,p)\nb=Polynomial(c,k)", functions);
  EXPECT_EQ(functions, nullptr);
  EXPECT_FALSE(any_error());
  vp->parse_inner_func("x=iPos\nb=ShadowMappingSimple(16,p,z)", functions);
  EXPECT_EQ(functions, nullptr);
  EXPECT_TRUE(vp->error_syntax);
  EXPECT_EQ(error_line_in("x=iPos\nb=ShadowMappingSimple(16,p,z)"), 2);
  vp->reset(-1);
  vp->parse_inner_func("b=ShadowMappingSimple(-1,p,z)", functions);
  EXPECT_TRUE(vp->error_syntax);
}

TEST_F(Library, PolynomialCompilesToMetal) {
  vp->parse_inner_func("c=Polynomial(c,k,a,b,d)", functions);
  vp->parse_script_ps_functions(functions);
  ASSERT_EQ(vp->ps_function_count, 1);
  vp->pixel_stage = 1;
  EXPECT_STREQ(vp->compile_psfunction(&vp->ps_functions[0], &list), "libpolynomial");
  EXPECT_STREQ(vp->function_header, "float3 libpolynomial(float3 col,float4 koef)");
  Lines want = {"r0.rgb = col.rgb + koef.xxx;", "r0.rgb = r0.rgb * col.rgb;",
                "r0.rgb = r0.rgb + koef.yyy;",  "r0.rgb = r0.rgb * col.rgb;",
                "r0.rgb = r0.rgb + koef.zzz;",  "r0.rgb = r0.rgb * col.rgb;",
                "r0.rgb = r0.rgb + koef.www;",  "return r0.rgb;"};
  EXPECT_EQ(lines_of(list), want);
  EXPECT_FALSE(any_error());
}

TEST_F(Library, PositionCallsBecomeStatements) {
  position = strdup("p=WeightedCalculate(iPos,PALETTE)\nq=iPos\nn=VectorTangentSpace(t,b)");
  vp->parse_inner_func_position(position);
  EXPECT_STREQ(position,
               "p=iWeights.xxxx*iPos*4PALETTE[iWIndices.x]+iWeights.yyyy*iPos*4PALETTE[iWIndices.y]\n"
               "tmp=iWeights.zzzz*iPos*4PALETTE[iWIndices.z]+iWeights.wwww*iPos*4PALETTE[iWIndices.w]\n"
               "p=p+tmp\n"
               "q=iPos\n"
               "t=tgt(vec4(0,-1,0,0),n)\nt=normalise(t)\nb=n^t\n");

  std::free(position);
  position = strdup("p=WeightedCalculatePartial(iPos,PALETTE)\nn=WeightedNormalCalculate(iNorm)");
  vp->parse_inner_func_position(position);
  EXPECT_STREQ(position,
               "p=iWeights.xxxx*iPos*4PALETTE[iWIndices.x]+iWeights.yyyy*iPos*4PALETTE[iWIndices.y]\n");

  // Nothing to rewrite: the text is kept as it is.
  std::free(position);
  position = strdup("q=iPos");
  char* before = position;
  vp->parse_inner_func_position(position);
  EXPECT_EQ(position, before);
}

TEST_F(Library, ScriptFunctionReading) {
  int pos = 0;
  char* text = vp->str_get_scriptfns("float f(float a)\n{\n\tb = a;\n\tb;\n}\n", &pos);
  EXPECT_EQ(text, nullptr);  // a closing brace line needs its ';'
  pos = 0;
  const char* two = "float f(float a)\n{\n b = a;\n b;\n};\n[PSFUNCTIONS]\n";
  text = vp->str_get_scriptfns(two, &pos);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(occurrences(text, "floatf(floata){"), 1);
  EXPECT_STREQ(two + pos, "[PSFUNCTIONS]\n");
  std::free(text);
  pos = 0;
  std::string wide = "float f(float a)\n{\n b = " + std::string(300, 'a') + ";\n};\n";
  EXPECT_EQ(vp->str_get_scriptfns(wide.c_str(), &pos), nullptr);
  EXPECT_TRUE(vp->error_syntax);
}

TEST(ShaderText, ArgumentSplitting) {
  nstrings = 0;
  char* out[8];
  ASSERT_EQ(multiple_argument_parse_virg("a,f(b,c),d", out, 8), 3);
  EXPECT_STREQ(out[1], "f(b,c)");
  EXPECT_EQ(multiple_argument_parse_virg("a,b,", out, 8), 2);
  ASSERT_EQ(multiple_argument_parse_virg("a,,b", out, 8), 3);
  EXPECT_STREQ(out[1], "");
  EXPECT_EQ(multiple_argument_parse_virg("", out, 8), 0);
  EXPECT_EQ(multiple_argument_parse_virg("a,b,c", out, 2), -1);
  std::string wide = "a," + std::string(70, 'b');
  EXPECT_EQ(multiple_argument_parse_virg(wide.c_str(), out, 8), -1);
  EXPECT_STREQ(suppressparameters("f(a,b)"), "f(...)");
  EXPECT_STREQ(suppressparameters("g"), "g");
}

}  // namespace

TEST_F(Library, TextureSpaceLookupCompilesToMetal) {
  char tex[8] = "Tex3";
  RS.textures[3] = tex;
  vp->parse_inner_func("c=TextureSpaceSimple(3,p,m)", functions);
  ASSERT_NE(functions, nullptr);
  vp->parse_script_ps_functions(functions);
  ASSERT_EQ(vp->ps_function_count, 1);
  vp->pixel_stage = 1;
  EXPECT_STREQ(vp->compile_psfunction(&vp->ps_functions[0], &list), "libsimplemouss3");
  std::string all;
  for (const std::string& l : lines_of(list)) all += l + "\n";
  EXPECT_FALSE(any_error()) << vp->error_text << " / " << vp->error_unknown_name << "\n" << all;
  EXPECT_EQ(all.find("#endif"), std::string::npos) << all;
  // The whole lookup sits inside the test of the radius; the result follows it.
  EXPECT_NE(all.find("if (mouss.w>1.0f)\n{\nr1.x = pos.x - mouss.x;\n"), std::string::npos) << all;
  EXPECT_NE(all.find("r0.rgb = r0.rgb * r0.a;\n}\nreturn r0.rgb;"), std::string::npos) << all;
  RS.textures[3] = nullptr;
}
