#include <cstring>

#include "tests/render/shader/shader_fixture.h"

namespace {

struct Functions : MetalShader {
  Macro* define(Macro* table, int index, const char* name, const char* parameters,
                const char* body, std::initializer_list<int> types, int return_type) {
    Macro& m = table[index];
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.name, sizeof m.name, "%s", name);
    std::snprintf(m.parameters, sizeof m.parameters, "%s", parameters);
    std::snprintf(m.body, sizeof m.body, "%s", body);
    int k = 0;
    for (int t : types) m.parameter_types[k++] = t;
    m.return_type = return_type;
    return &m;
  }
  void add_macro(const char* name, const char* parameters, const char* body) {
    Macro m;
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.name, sizeof m.name, "%s", name);
    std::snprintf(m.parameters, sizeof m.parameters, "%s", parameters);
    std::snprintf(m.body, sizeof m.body, "%s", body);
    vp->macros.Add(m);
  }
};

TEST_F(Functions, MetalFunctionPassesInOutParametersByReference) {
  Macro* f = define(vp->vs_functions, 0, "f", "a,b", "c=a+b\nc.xyz", {3, 7}, 3);
  vp->vs_function_count = 1;
  const char* name = vp->compile_function(f, &list);
  EXPECT_STREQ(name, "f");
  EXPECT_STREQ(vp->function_header, "float3 f(float3 a,thread float3& b)");
  Lines want = {"r0.xyz = a + b;", "return r0.xyz;"};
  EXPECT_EQ(lines_of(list), want);
  EXPECT_FALSE(any_error());
  for (auto& p : vp->function_parameters) EXPECT_EQ(p[0], 0);
}

TEST_F(Functions, HlslKeepsInout) {
  vp->metal_output = 0;
  Macro* f = define(vp->vs_functions, 0, "f", "a,b", "a", {3, 8}, 3);
  vp->compile_function(f, &list);
  EXPECT_STREQ(vp->function_header, "float3 f(float3 a,inout float4 b)");
}

TEST_F(Functions, CallLineTakesTheReturnWidth) {
  define(vp->vs_functions, 0, "f", "a,b", "a", {3, 1}, 3);
  define(vp->vs_functions, 23, "last", "a", "a", {4}, 4);
  for (int i = 1; i < 23; i++) vp->vs_functions[i].name[0] = 0;  // records that hold no function
  vp->vs_function_count = 24;
  Lines got = run("x=iPos\ny=f(x,x.x)\nz.xy=f(x,k.y)\nw=last(x*k)\nv=last(x.xy)");
  // Arguments take their parameter's width: Metal converts no vector to another.
  // A masked destination takes the components it names.
  Lines want = {"r0 = indexed.v0;", "r1.xyz = f(r0.xyz,r0.x);", "r2.xy = f(r0.xyz,k.y).xy;",
                "r5 = r0 * k;", "r3 = last(r5);", "r4 = last(float4(r0.xy,0.0f,0.0f));"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(vp->vsfnnum("last(x)"), 23);
  EXPECT_EQ(vp->vsfnnum("nothing(x)"), -1);
  EXPECT_EQ(vp->vsfnnum("f"), -1);
}

TEST_F(Functions, CallArgumentErrors) {
  define(vp->vs_functions, 0, "f", "u,v", "u", {4, 2}, 4);
  vp->vs_function_count = 1;
  run("x=iPos\ny=f(x)");
  EXPECT_TRUE(vp->error_parameters);
  EXPECT_STREQ(vp->error_unknown_name, "forgetten : \"v\"");
  EXPECT_STREQ(vp->error_parameters_text, "f(x)");
  EXPECT_STREQ(vp->error_text, "y=f(x)");
}

TEST_F(Functions, ResultMustBeOneOperand) {
  struct Case {
    const char* body;
    bool error;
  } cases[] = {{"c=a\nc.xyz", false}, {"a+b", true}, {"r0.x.y", true}, {"f(a)", true}};
  for (const Case& c : cases) {
    list.Free();
    vp->reset(-1);
    SetUp();
    Macro* f = define(vp->vs_functions, 0, "f", "a,b", c.body, {3, 3}, 3);
    vp->compile_function(f, &list);
    EXPECT_EQ(vp->error_syntax != 0, c.error) << c.body;
  }
}

TEST_F(Functions, MoreThanFourParametersOrOpenLoopsFail) {
  Macro* f = define(vp->vs_functions, 0, "f", "a,b,c,d,e", "a", {4, 4, 4, 4}, 4);
  vp->compile_function(f, &list);
  EXPECT_TRUE(vp->error_syntax);
  list.Free();
  vp->reset(-1);
  SetUp();
  f = define(vp->vs_functions, 0, "g", "a", "rep(2)\nc=a\nc", {4}, 4);
  vp->compile_function(f, &list);
  EXPECT_TRUE(vp->error_loop);
}

TEST_F(Functions, MacroMovesArgumentsIntoItsParameters) {
  add_macro("mm", "p,q", "p=p+q\np");
  Lines got = run("x=iPos\ny=mm(x,k)");
  Lines want = {"r0 = indexed.v0;", "r2 = r0;", "r3 = k;", "r2 = r2 + r3;", "r1 = r2;"};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(any_error());
}

TEST_F(Functions, MacroArgumentErrors) {
  struct Case {
    const char* parameters;
    const char* body;
    const char* call;
  } cases[] = {
      {"p,q", "p=p+q\np", "y=mm(x,k,x)"},  // more arguments than parameters
      {"p,q", "p=p+q", "y=mm(x,k)"},       // no result statement
      {"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q", "a", "y=mm(x)"},  // 17 parameters
  };
  for (const Case& c : cases) {
    list.Free();
    vp->reset(-1);
    SetUp();
    vp->macros.Free();
    add_macro("mm", c.parameters, c.body);
    std::string text = std::string("x=iPos\n") + c.call;
    run(text.c_str());
    EXPECT_TRUE(vp->error_syntax) << c.call;
    EXPECT_EQ(error_line_in(text), 2) << c.call;
  }
}

TEST_F(Functions, SamplerAndCoordinateHelpers) {
  vp->texture_names[2] = strdup("shadow");
  EXPECT_EQ(vp->getsmp("shadow"), 2);
  EXPECT_EQ(vp->getsmp("none"), 0);
  EXPECT_EQ(vp->correct_modifier_texture2d("t.xy"), 1);
  EXPECT_EQ(vp->correct_modifier_texture2d("t"), 1);
  EXPECT_EQ(vp->correct_modifier_texture2d("t.x"), 0);
  EXPECT_EQ(vp->correct_modifier_texture2d("t.xyz"), 0);
}

TEST_F(Functions, AssemblyCallMovesArgumentsIntoRegisters) {
  vp->model3 = 0;
  vp->extended_registers = 0;
  vp->statement_mode = 0;
  Macro* f = define(vp->vs_functions, 0, "f", "a,b", "a", {1, 3}, 4);
  vp->affectparameters("f(k,k.xyz)", f, &list);
  Lines want = {"mov r0.xyzw,k.x", "mov r1.xyz,k.xyz"};
  EXPECT_EQ(lines_of(list), want);
  EXPECT_EQ(f->param_register[0], 0);
  EXPECT_EQ(f->param_register[1], 1);
}

}  // namespace
