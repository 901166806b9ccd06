#include "tests/render/shader/shader_fixture.h"

namespace {

struct StatementCase {
  const char* text;
  Lines lines;
};

// Each case: a prepared section text and the exact Metal lines it gives.
// "a=iPos" first binds a to r0.
const StatementCase kArithmetic[] = {
    {"a=iPos b=a+k", {"r0 = indexed.v0;", "r1 = r0 + k;"}},
    {"a=iPos b.xy=a.xy-k.xy", {"r0 = indexed.v0;", "r1.xy = r0.xy - k.xy;"}},
    {"a=iPos b=a*k.x", {"r0 = indexed.v0;", "r1 = r0 * k.x;"}},
    {"a=iPos b=a/k.x", {"r0 = indexed.v0;", "r1 = r0 / k.x;"}},
    {"a=iPos b=a*4", {"r0 = indexed.v0;", "r1 = r0 * 4.0f;"}},
    {"a=iPos b=a*4.5", {"r0 = indexed.v0;", "r1 = r0 * 4.5f;"}},
    // An unmasked result of a one-component product takes one component.
    {"a=iPos b=a.x*k.y", {"r0 = indexed.v0;", "r1.x = r0.x * k.y;"}},
    // The widest operand decides: a float4 times a scalar stays a float4.
    {"a=iPos b=k.x*a", {"r0 = indexed.v0;", "r1 = k.x * r0;"}},
    // A narrower destination takes the operands cut to its width.
    {"a=iPos b.xyz=a*k.x", {"r0 = indexed.v0;", "r1.xyz = r0.xyz * k.x;"}},
    {"a=iPos b.x=a|k", {"r0 = indexed.v0;", "r1.x = dot(r0.xyz,k.xyz);"}},
    {"a=iPos b=a|k", {"r0 = indexed.v0;", "r2.x = dot(r0.xyz,k.xyz);", "r1 = r2.xxxx;"}},
    {"a=iPos b=a^k", {"r0 = indexed.v0;", "r1.xyz = cross( r0.xyz , k.xyz );", "r1.w = 0.0f;"}},
    {"a=iPos b=(a+k)", {"r0 = indexed.v0;", "r1 = r0 + k;"}},
    {"a=iPos b=a*(k+a)", {"r0 = indexed.v0;", "r2 = k + r0;", "r1 = r0 * r2;"}},
    {"a=iPos b=-a", {"r0 = indexed.v0;", "r1 = -r0;"}},
    {"a=iPos b.x=1-a.x", {"r0 = indexed.v0;", "r1.x = 1.0f - r0.x;"}},
    // Two components into four: the last letter repeats, as a register swizzle would.
    {"a=iPos b=a.xy", {"r0 = indexed.v0;", "r1 = r0.xyyy;"}},
    {"a=iPos a=a", {"r0 = indexed.v0;"}},
};

const StatementCase kMatrixProducts[] = {
    {"p=iPos*4WORLD", {"r0 = WORLD * float4(indexed.v0, 1.0);"}},
    {"a=iPos p=a*4WORLD", {"r0 = indexed.v0;", "r1 = WORLD * r0;"}},
    // The product never overwrites its own input: a temporary takes it.
    {"a=iPos a=a*4WORLD", {"r0 = indexed.v0;", "r1 = WORLD * r0;", "r0 = r1;"}},
    {"n=iNorm*3WORLD",
     {"r0 = float4( indexed.v1.xyz , 0.0f);", "r0 = WORLD * r0;", "r0.w = 0.0f;"}},
    // Metal has no mul(): the *2 product is written like the *4 one.
    {"a=iPos t=a*2WORLD",
     {"r0 = indexed.v0;", "r2.xy = r0.xy;", "r2.zw = float2(0.0f,0.0f);", "r1 = WORLD * r2;",
      "r1.zw = float2(0.0f,0.0f);"}},
    // A masked destination takes the four-component product through a temporary.
    {"a=iPos b.xyz=a*4WORLD", {"r0 = indexed.v0;", "r2 = WORLD * r0;", "r1.xyz = r2.xyz;"}},
    {"p=iPos*4PALETTE[iWIndices.x]", {"r0 = PALETTE[WInd.x] * float4(indexed.v0, 1.0);"}},
    {"p=iPos*4PALETTE[2]", {"r0 = PALETTE[2] * float4(indexed.v0, 1.0);"}},
};

const StatementCase kConstructors[] = {
    {"a=vec2(k.x,k.y)", {"r0.xy = float2( k.x, k.y );"}},
    {"a=vector3(k.x,k.y,k.z)", {"r0.xyz = float3( k.x, k.y, k.z );"}},
    {"a=vec4(k.x,k.y,k.z,1)", {"r0 = float4( k.x, k.y, k.z, 1.0f );"}},
    // Vector arguments are cut to the scalar a component needs.
    {"a=vec2(k,k.y)", {"r0.xy = float2( k.x, k.y );"}},
    {"M=mat4(k.x,k.y)",
     {"float4x4 M = float4x4( k.x, k.y, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, "
      "0.0f, 0.0f, 0.0f, 0.0f, 0.0f );"}},
    // A second assignment does not declare the matrix again.
    {"M=matrix(k.x) M=mat4(k.y)",
     {"float4x4 M = float4x4( k.x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, "
      "0.0f, 0.0f, 0.0f, 0.0f, 0.0f );",
      "M = float4x4( k.y, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, "
      "0.0f, 0.0f, 0.0f, 0.0f );"}},
    {"f=1.5 g=f*2.0", {"float f;", "f = 1.5f;", "r0.x = f * 2.0f;"}},
    // The float is declared by its own line, once.
    {"h=float(k.y) h=float(k)", {"float h;", "h = float( k.y );", "h = float( k.x );"}},
};

const StatementCase kIntrinsics[] = {
    {"a=iPos b.x=cmp(a.x,k.x,k.y)", {"r0 = indexed.v0;", "r1.x = ( r0.x >= 0.0f ) ? k.x : k.y;"}},
    // A vector condition does not fit a ternary: select() works per component.
    {"a=iPos b.xy=cmp(a.xy,k,k.z)",
     {"r0 = indexed.v0;", "r1.xy = select( k.zz , k.xy , r0.xy >= 0.0f );"}},
    // One line per component; a literal takes no component selection.
    {"a=iPos b=cmp(a,k,1.0)",
     {"r0 = indexed.v0;", "r1.x = ( r0.x >= 0.0f ) ? k.x : 1.0f;",
      "r1.y = ( r0.y >= 0.0f ) ? k.y : 1.0f;", "r1.z = ( r0.z >= 0.0f ) ? k.z : 1.0f;",
      "r1.w = ( r0.w >= 0.0f ) ? k.w : 1.0f;"}},
    {"a=iPos b=compare(a.x,k)", {"r0 = indexed.v0;", "r1 = ( r0.x >= 0.0f ) ? k : k;"}},
    {"a=iPos b=sge(a,0.5)",
     {"r0 = indexed.v0;", "r1.x = ( r0.x >= 0.5f ) ? 1.0f : 0.0f;",
      "r1.y = ( r0.y >= 0.5f ) ? 1.0f : 0.0f;", "r1.z = ( r0.z >= 0.5f ) ? 1.0f : 0.0f;",
      "r1.w = ( r0.w >= 0.5f ) ? 1.0f : 0.0f;"}},
    {"a=iPos b.x=slt(a.x,k.x)", {"r0 = indexed.v0;", "r1.x = ( r0.x < k.x ) ? 1.0f : 0.0f;"}},
    {"a=iPos b.xy=sge(a.xy,k.xy)",
     {"r0 = indexed.v0;", "r1.xy = select( float2(0.0f) , float2(1.0f) , r0.xy >= k.xy );"}},
    // An expression argument is compiled into a temporary first.
    {"a=iPos b.x=sge(a.x+k.x,k.y)",
     {"r0 = indexed.v0;", "r2.x = r0.x + k.x;", "r1.x = ( r2.x >= k.y ) ? 1.0f : 0.0f;"}},
};

void expect_cases(MetalShader& t, const StatementCase& c) {
  t.list.Free();
  t.vp->reset(-1);
  t.SetUp();
  Lines got = t.run(c.text);
  EXPECT_EQ(got, c.lines) << c.text;
  EXPECT_FALSE(t.any_error()) << c.text << " error_text " << t.vp->error_text;
}

TEST_F(MetalShader, ArithmeticForms) {
  for (const auto& c : kArithmetic) expect_cases(*this, c);
}

// Stage fields are structure members, never selections: "o.t0" and
// "pixel.t1" are float4 values, and an input read as "float2(indexed.v7)" is
// a float2. Each value takes the width of what it is assigned to.
TEST_F(MetalShader, StageFieldsTakeTheDestinationWidth) {
  struct Case {
    bool pixel;
    const char* text;
    Lines lines;
  } cases[] = {
      {false, "oTexture0=iTexture0", {"o.t0 = float2(indexed.v7).xyyy;"}},
      {false, "oTexture0.xy=iTexture0", {"o.t0.xy = float2(indexed.v7);"}},
      {false, "oTexture0.x=iTexture0", {"o.t0.x = float2(indexed.v7).x;"}},
      {false, "a=iTexture0*k.x", {"r0.xy = float2(indexed.v7) * k.x;"}},
      {true, "a.xy=Tex0+Tex1", {"r0.xy = pixel.t0.xy + pixel.t1.xy;"}},
      {true, "a.xy=Tex0 b=Diffuse*Tex0", {"r0.xy = pixel.t0.xy;", "r1 = pixel.v0 * pixel.t0;"}},
      {true, "a.xy=Diffuse*Tex0", {"r0.xy = pixel.v0.xy * pixel.t0.xy;"}},
      // The built-in scalars read the program-wide trigonometric constants.
      // The copy of a written field into an unmasked destination.
      {false, "a=iPos b=fract(a.xy)",
       {"r0 = indexed.v0;", "r1.xy = fract( r0.xy );", "r1 = r1.xyyy;"}},
      {false, "a.x=SCALAR_HALF", {"r0.x = trigo_cst2.w;"}},
      {true, "Out.x=SCALAR_HALF", {"o.Out.x = trigo_cst2.w;"}},
  };
  for (const auto& c : cases) {
    list.Free();
    vp->reset(-1);
    SetUp();
    vp->new_constant("trigo_cst2", VP_TYPE_VECTOR);
    vp->new_input_register("iTexture0", "float2(indexed.v7)");
    vp->new_output_register("oTexture0", "o.t0");
    vp->new_input_register("Tex0", "pixel.t0");
    vp->new_input_register("Tex1", "pixel.t1");
    vp->new_input_register("Diffuse", "pixel.v0");
    vp->new_output_register("Out", "o.Out");
    vp->pixel_stage = c.pixel ? 1 : 0;
    EXPECT_EQ(run(c.text), c.lines) << c.text;
    EXPECT_FALSE(any_error()) << c.text << " error_text " << vp->error_text;
  }
  EXPECT_EQ(vp->constant_use[0].trigo_cst2, 1);  // the header declares it
}

TEST_F(MetalShader, MatrixProducts) {
  for (const auto& c : kMatrixProducts) expect_cases(*this, c);
}

TEST_F(MetalShader, ConstructorsAndDeclarations) {
  for (const auto& c : kConstructors) expect_cases(*this, c);
}

TEST_F(MetalShader, ComparisonIntrinsicsGiveValidMetal) {
  for (const auto& c : kIntrinsics) expect_cases(*this, c);
}

TEST_F(MetalShader, OperandTranslation) {
  struct Case {
    const char* operand;
    const char* text;
  } cases[] = {
      {"2", "2.0f"},           {"0.5", "0.5f"},       {"-3", "-3.0f"},
      {"1.5f", "1.5f"},        {"2f", "2.0f"},        {"SCALAR_PI", "trigo_cst.w"},
      {"ZSCALE", "0.00002f"},  {"-r2.xyz", "-r2.xyz"}, {"1-r0.x", "1 - r0.x"},
      {"iPos", "indexed.v0"},  {"oPos.xy", "o.Pos.xy"}, {"PALETTE[iWIndices.x]", "PALETTE[WInd.x]"},
      {"k.w", "k.w"},
  };
  vp->current_pass = 1;
  for (const Case& c : cases) {
    nstrings = 0;
    EXPECT_STREQ(vp->var(c.operand, 0), c.text) << c.operand;
  }
  EXPECT_EQ(vp->constant_use[1].trigo_cst, 1);
  EXPECT_EQ(vp->used_registers[2], 1);
  EXPECT_EQ(vp->reserved_registers[2], 1);
  EXPECT_FALSE(any_error());

  // A new name takes the lowest free register and keeps it.
  vp->reserved_registers[0] = vp->reserved_registers[1] = vp->reserved_registers[2] = 0;
  vp->reserved_registers[3] = 1;
  nstrings = 0;
  EXPECT_STREQ(vp->var("pos", 1), "r0");
  EXPECT_STREQ(vp->var("pos.xy", 0), "r0.xy");
  EXPECT_STREQ(vp->var("-pos", 0), "-r0");
  EXPECT_FALSE(vp->error_syntax);
  EXPECT_STREQ(vp->var("other", 0), "r1");  // unknown without create: an error
  EXPECT_TRUE(vp->error_syntax);
}

// Statement errors: each sets its flag and leaves the failing statement in
// error_text, from which the effect's owner gives the line of the message.
TEST_F(MetalShader, StatementErrorsNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    uint8_t CVertexProgram::*flag;
  } cases[] = {
      {"a=iPos\nb=a.xy+k", 2, &CVertexProgram::error_modifiers},
      {"a=iPos\nb.x=a.xyz", 2, &CVertexProgram::error_modifiers},
      {"a=iPos\na.xx=a", 2, &CVertexProgram::error_modifiers},
      {"a=iPos\nb=c", 2, &CVertexProgram::error_syntax},
      {"a=iPos\nb=nofunction(a)", 2, &CVertexProgram::error_syntax},
      {"a=iPos\nb=vec2(k.x)", 2, &CVertexProgram::error_syntax},
      {"a=iPos\nb=dot5(a,k)\nc=a", 2, &CVertexProgram::error_syntax},  // no such intrinsic
      {"a=iPos\nb=cmp(a)", 2, &CVertexProgram::error_syntax},
      {"a=iPos\n#endif", 2, &CVertexProgram::error_syntax},
      {"a=iPos\n#else\nb=a", 2, &CVertexProgram::error_syntax},
      {"a=iPos\n#if(a.x>k.x)\nb=a", 2, &CVertexProgram::error_syntax},
      {"a=iPos\nendrep", 2, &CVertexProgram::error_loop},
      {"a=iPos\ncall", 2, &CVertexProgram::error_syntax},
      {"a=iPos\nb=r40", 2, &CVertexProgram::error_syntax},
      {"a=iPos\nb=", 2, &CVertexProgram::error_syntax},
      {"a=iPos\nb=a.xyzwx", 2, &CVertexProgram::error_modifiers},
      // A selection of a selection, read or written.
      {"a=iPos\nb=a.xy.x", 2, &CVertexProgram::error_syntax},
      {"a=iPos\nb=a*a.zw.y", 2, &CVertexProgram::error_syntax},
      {"a=iPos\na.xy.x=k", 2, &CVertexProgram::error_syntax},
      {"a=iPos\nif(a.x)break", 2, &CVertexProgram::error_syntax},
      {"rep(1)\nrep(2)\nrep(3)\nrep(4)\nrep(5)\nendrep\nendrep\nendrep\nendrep\nendrep", 5,
       &CVertexProgram::error_loop},
      {"a=iPos\nrep(n)\nendrep", 2, &CVertexProgram::error_syntax},
      // An operand longer than a 64-byte pool slot.
      {"a=iPos\nb=a+abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopq", 2,
       &CVertexProgram::error_syntax},
  };
  for (const auto& c : cases) {
    list.Free();
    vp->reset(-1);
    SetUp();
    run(c.text);
    EXPECT_TRUE((*vp).*c.flag) << c.text;
    EXPECT_EQ(error_line_in(c.text), c.line) << c.text << " error_text " << vp->error_text;
  }
}

TEST_F(MetalShader, FloatNameTableFullIsAnError) {
  std::string text;
  for (int i = 0; i < VP_LOCAL_NAMES; ++i) text += "f" + std::to_string(i) + "=1.0\n";
  run(text.c_str());
  EXPECT_FALSE(any_error());
  list.Free();
  run("g=2.0");
  EXPECT_TRUE(vp->error_syntax);
  EXPECT_STREQ(vp->error_text, "g=2.0");
  list.Free();
  vp->reset(-1);
  SetUp();
  run("abcdefghijklmnopqrstuvwxyzabcdefgh=1.0");  // 34 characters: no table entry holds it
  EXPECT_TRUE(vp->error_syntax);
}

}  // namespace

namespace {

TEST_F(MetalShader, IntrinsicArgumentConventions) {
  run("a=iPos");
  nstrings = 0;
  char* out[4];
  ASSERT_TRUE(vp->fixed_operands("Lighting(a,k,iPos)", 3, out));
  EXPECT_STREQ(out[0], "r0");
  EXPECT_STREQ(out[2], "indexed.v0");
  EXPECT_FALSE(vp->fixed_operands("Lighting(a,k,iPos,a)", 3, out));
  EXPECT_FALSE(vp->fixed_operands("Lighting()", 0, out));

  // The first statement with a parameters error is the one the message names.
  EXPECT_STREQ(vp->parameters_error("Lighting(p,n,l,c,x)"), "");
  EXPECT_STREQ(vp->parameters_error("Lighting(p)"), "");
  EXPECT_TRUE(vp->error_parameters);
  EXPECT_TRUE(vp->error_syntax);
  EXPECT_STREQ(vp->error_parameters_text, "Lighting(p,n,l,c,x)");

  char* w = vp->written_field("r1", "a.xy");
  EXPECT_STREQ(w, "r1.xy");
  EXPECT_STREQ(vp->written_field("r1.z", "a.xy"), "r1.z");
}

TEST_F(MetalShader, EmulationRecordsInstructionsInsteadOfText) {
  auto emulator = std::make_unique<CEmulatedVertexProgram>();
  vp->target_family = TARGET_EMULATION;
  vp->emulator = emulator.get();
  Lines got = run("a=iPos\nb=a/k.x\nc=a*4WORLD");
  EXPECT_TRUE(got.empty());
  ASSERT_EQ(emulator->count, 4);
  EXPECT_EQ(emulator->code[0].op, 0);  // a = iPos
  EXPECT_EQ(emulator->code[1].op, 4);  // reciprocal of the divisor
  EXPECT_EQ(emulator->code[2].op, 3);  // then the product
  EXPECT_EQ(emulator->code[2].dst, &emulator->temps[1]);
  EXPECT_EQ(emulator->code[3].op, 8);  // the 4x4 product
  vp->emulator = nullptr;
}

}  // namespace
