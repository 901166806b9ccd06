// Stages and their Metal text: stage names, the vertex records of every
// vertex format, the entry points and bindings, the pass assembly as one
// unit, the three fragment forms, the alpha test and the bounded lines.
#include <gtest/gtest.h>

#include <string>

#include "tests/render/shader/front_fixture.h"

namespace {

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// A one-pass effect over `format` whose vertex stage writes `vertex` and whose
// pixel stage is `pixel` (no [SHADER] when empty).
std::string effect(const std::string& format, const std::string& defines, const std::string& vertex,
                   const std::string& pixel, const std::string& states = "") {
  std::string t = "[VERTEXFORMAT]\n" + format + "\n[DEFINES]\nMATRIX MODEL;\n" + defines +
                  "\n[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos = iPos *4 MODEL;\n" + vertex;
  if (!pixel.empty()) t += "\n[SHADER]\n" + pixel;
  if (!states.empty()) t += "\n[RENDER_STATE]\n" + states;
  return t + "\n[END]\n";
}

struct Metal {
  Translated t;
  std::string text;
};

Metal metal_of(const std::string& fx, int mesh_kind = -1) {
  Translated t = translate(fx, kMetalFlags, mesh_kind);
  std::string text = t.ok ? take(t.vp->get_string_vsh(0)) : "";
  return {std::move(t), text};
}

// Packed sizes of the VS_INPUT fields.
int field_bytes(const std::string& line) {
  if (line.rfind("packed_float2", 0) == 0) return 8;
  if (line.rfind("packed_float3", 0) == 0) return 12;
  if (line.rfind("packed_float4", 0) == 0) return 16;
  return 0;
}

}  // namespace

TEST(StageNames, MetalGroupFillsTheThreeTables) {
  Program vp = new_program();
  vp->setIO(0x1000000);
  ASSERT_EQ(vp->stage_output_count, 23);
  EXPECT_STREQ(vp->stage_outputs[22].name, "Tex7");
  EXPECT_STREQ(vp->stage_outputs[22].translation, "pixel.t7");
  EXPECT_STREQ(vp->stage_outputs[1].translation, "o.PSize");
  EXPECT_EQ(vp->pixel_output_count, 11);
  ASSERT_EQ(vp->stage_input_count, 12);
  EXPECT_STREQ(vp->stage_inputs[11].name, "Address");
  EXPECT_STREQ(vp->stage_inputs[11].translation, "a0.x");

  Program d3d = new_program();
  d3d->setIO(0x2);
  ASSERT_EQ(d3d->stage_input_count, 1);
  EXPECT_STREQ(d3d->stage_inputs[0].translation, "a0.x");
  EXPECT_EQ(d3d->stage_output_count, 22);
  EXPECT_STREQ(d3d->pixel_outputs[10].translation, "it7");

  Program gl = new_program();
  gl->depth_output = 1;
  gl->setIO(0x1);
  EXPECT_EQ(gl->stage_input_count, 13);
  ASSERT_EQ(gl->stage_output_count, 23);
  EXPECT_STREQ(gl->stage_outputs[22].translation, "gl_FragDepth");
  EXPECT_EQ(gl->pixel_output_count, 0);
}

// Every vertex format: the comment, the record fields in their packed order,
// its stride, and the stage-input reads; the same for every mesh kind.
TEST(VertexStageHeader, RecordsOfEveryVertexFormat) {
  struct Case {
    const char* format;
    const char* comment;
    std::vector<std::string> fields;
    int stride;
  } cases[] = {
      {"XYZ", " XYZ", {"packed_float3 v0;"}, 12},
      {"XYZ NORMAL", " XYZ NORMAL", {"packed_float3 v0;", "packed_float3 v3;"}, 24},
      {"XYZ DIFFUSE", " XYZ DIFFUSE", {"packed_float3 v0;", "packed_float4 v5;"}, 28},
      {"XYZ SPECULAR", " XYZ SPECULAR", {"packed_float3 v0;", "packed_float4 v6;"}, 28},
      {"XYZ TEX0", " XYZ TEX0", {"packed_float3 v0;", "packed_float2 v7;"}, 20},
      {"XYZ TEX0 TEX1 TEX2 TEX3", " XYZ TEX0 TEX1 TEX2 TEX3",
       {"packed_float3 v0;", "packed_float2 v7;", "packed_float2 v8;", "packed_float2 v9;", "packed_float2 v10;"}, 44},
      {"XYZ IMPOSTOR", " XYZ TEX1 TEX2", {"packed_float3 v0;", "packed_float2 v8;", "packed_float2 v9;"}, 28},
      {"TEX0 NORMAL XYZ DIFFUSE BLEND", " XYZ BLEND NORMAL DIFFUSE TEX0",
       {"packed_float3 v0;", "packed_float4 v1;", "packed_float3 v3;", "packed_float4 v5;", "packed_float2 v7;"}, 64},
  };
  for (int kind : {-1, 0, 1, 2, 55}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.format) + " mesh " + std::to_string(kind));
      Metal m = metal_of(effect(c.format, "", "", "Out = Position;"), kind);
      ASSERT_TRUE(m.t.ok) << m.t.vp->error_text;
      EXPECT_NE(m.text.find(std::string("// VERTEXBUFFER FORMAT : ") + c.comment + "\n"), std::string::npos);
      std::vector<std::string> in = lines_of(m.t.vp->input_struct_lines);
      ASSERT_EQ(in.size(), c.fields.size() + 3);
      EXPECT_EQ(in.front(), "typedef struct");
      EXPECT_EQ(in.back(), "} VS_INPUT;");
      int stride = 0;
      for (size_t i = 0; i < c.fields.size(); i++) {
        EXPECT_EQ(in[i + 2], c.fields[i]);
        stride += field_bytes(in[i + 2]);
      }
      EXPECT_EQ(stride, c.stride);
      EXPECT_STREQ(m.t.vp->is_input("iTexture1"), "float2(indexed.v8)");  // whatever is present
      EXPECT_EQ(m.t.vp->is_input("Address"), nullptr);
      bool blend = std::string(c.format).find("BLEND") != std::string::npos;
      EXPECT_EQ(m.t.vp->stage_input_count, blend ? 10 : 8);
      if (blend) {
        EXPECT_STREQ(m.t.vp->is_input("iWeights"), "Weights");
        EXPECT_STREQ(m.t.vp->is_input("iWIndices"), "WInd");
      }
      EXPECT_EQ(count_of(m.text, "vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],"), 1);
      EXPECT_EQ(count_of(m.text, "constant constants_t& constants[[ buffer(1) ]],"), 1);
      EXPECT_EQ(count_of(m.text, "fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],"), 1);
    }
  }
}

TEST(VertexStageHeader, MorphHasTwoStreamsAndFiveReads) {
  Metal m = metal_of(effect("MORPH XYZ DIFFUSE", "", "oTexture0.xy = iTexture0.xy;", "Out = Tex0;"), 1);
  ASSERT_TRUE(m.t.ok);
  EXPECT_EQ(lines_of(m.t.vp->input_struct_lines),
            (std::vector<std::string>{"typedef struct", "{", "packed_float3 v0;", "packed_float3 v3;",
                                      "packed_float2 v7;", "} VS_INPUT1;", "", "typedef struct", "{",
                                      "packed_float3 v1;", "packed_float3 v4;", "packed_float2 v8;", "} VS_INPUT2;"}));
  EXPECT_NE(m.text.find("// VERTEXBUFFER FORMAT :  MORPH\n"), std::string::npos);
  EXPECT_EQ(m.t.vp->stage_input_count, 5);
  EXPECT_EQ(m.t.vp->is_input("iDiffuse"), nullptr);
  EXPECT_STREQ(m.t.vp->is_input("iPos2"), "float4(float3(indexed2.v1),1.0)");
  for (const char* line : {"const device VS_INPUT2 *vertex_array2[[ buffer(1) ]],",
                           "constant constants_t& constants[[ buffer(2) ]],", "#define indexed2 vertex_array2[vid]"})
    EXPECT_EQ(count_of(m.text, line), 1) << line;
}

TEST(VertexStageHeader, ConstantsAndTheirMembers) {
  Metal m = metal_of(effect("XYZ", "VECTOR V;\nVECTOR ARR[3];\nDWORD D;\nCONST K = 1,2,3,4;\nPSVECTOR P;",
                            "oDiffuse = V + ARR[1] + K;", "Out = P;"));
  ASSERT_TRUE(m.t.ok) << m.t.vp->error_text;
  EXPECT_NE(m.text.find("struct constants_t\n{\n  simd::float4x4 MODEL;\n  simd::float4 V;\n  simd::float4 ARR[3];\n"
                        "  simd::float4 D;\n};\n"),
            std::string::npos);
  EXPECT_NE(m.text.find("struct constants_ps\n{\n  simd::float4 P;\n};\n"), std::string::npos);
  EXPECT_EQ(count_of(m.text, "constant float4 K = {"), 1);
  EXPECT_EQ(count_of(m.text, "#define K "), 0);
  EXPECT_EQ(count_of(m.text, "#define ARR constants.ARR"), 1);
  EXPECT_EQ(count_of(m.text, "#define P constants.P"), 1);
}

// The built-in scalars translate to the trigonometric constants; the text
// declares exactly the constants some pass reads, once.
TEST(VertexStageHeader, BuiltinConstantsDeclaredWhenRead) {
  Metal unused = metal_of(effect("XYZ", "", "", "Out = Position;"));
  ASSERT_TRUE(unused.t.ok);
  EXPECT_EQ(count_of(unused.text, "trigo_"), 0);

  std::string fx =
      "[VERTEXFORMAT]\nXYZ\n[DEFINES]\nMATRIX MODEL;\n[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos = iPos *4 MODEL;\n"
      "[MAPPING0]\noTexture0.xy = iPos.xy * SCALAR_HALF;\n[SHADER]\nOut = Position;\n"
      "[PASS1]\n[POSITION]\noPos = iPos;\n[MAPPING0]\noTexture0.xy = iPos.xy * SCALAR_PI;\n[SHADER]\nOut = Position;\n";
  Metal used = metal_of(fx);
  ASSERT_TRUE(used.t.ok) << used.t.vp->error_text << " / " << used.t.vp->error_unknown_name;
  EXPECT_EQ(count_of(used.text, "constant float4 trigo_cst2 = {"), 1);
  EXPECT_EQ(count_of(used.text, "constant float4 trigo_cst = {"), 1);
  EXPECT_EQ(count_of(used.text, "constant float4 trigo_mod"), 0);
  EXPECT_LT(used.text.find("constant float4 trigo_cst ="), used.text.find("RenderPassVS0"));
}

TEST(VertexStage, ClassFormWithVertexTextures) {
  std::string fx =
      "[VERTEXFORMAT]\nXYZ\n[DEFINES]\nMATRIX MODEL;\nTEXTUREVS a;\nTEXTUREVS b;\n"
      "[FUNCTIONS]\nf(float4 p)\n{\n q = p + p;\n q;\n};\n"
      "[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos = f(iPos) *4 MODEL;\n[SHADER]\nOut = Position;\n";
  Metal m = metal_of(fx);
  ASSERT_TRUE(m.t.ok) << m.t.vp->error_text << m.t.vp->error_unknown_name;
  const std::string pad(32, ' ');
  const char* in_order[] = {"struct VertexShader0", "constant constants_t &cb;", "texture2d<float> a;",
                            "texture2d<float> b;", "sampler s0;", "#define MODEL cb.MODEL", "thread VS_INPUT &indexed;",
                            "VertexShader0(thread VS_INPUT &v,constant constants_t& c,", "thread texture2d<float>& tex0,",
                            "thread texture2d<float>& tex1,", "thread sampler& smp0) :", "indexed(v),", "cb(c),",
                            "a(tex0),", "b(tex1),", "s0(smp0)", "float4 f(float4 p)", "VS_OUTPUT0 main()",
                            "return o;", "};", "vertex VS_OUTPUT0 RenderPassVS0("};
  size_t at = 0;
  for (const char* line : in_order) {
    size_t found = m.text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
  for (std::string line : {pad + "texture2d<float> a[[texture(0)]],", pad + "texture2d<float> b[[texture(1)]],",
                           pad + "sampler texsampler0[[sampler(1)]],", std::string("VertexShader0 vs(vert,constants,\n  a,\n  b,\n  texsampler0);")})
    EXPECT_EQ(count_of(m.text, line), 1) << line;
}

// Passes are assembled once into one text: every call returns it whole, each
// shared record and each entry function stands once.
TEST(PassAssembly, MultiPassTextIsOneUnit) {
  std::string fx =
      "[VERTEXFORMAT]\nXYZ DIFFUSE\n[DEFINES]\nMATRIX MODEL;\nPSVECTOR P;\n[TECHNIQUE]\n"
      "[PASS0]\n[POSITION]\noPos = iPos *4 MODEL;\n[SHADER]\nOut = P;\n"
      "[PASS1]\n[POSITION]\noPos = iPos *4 MODEL;\n[DIFFUSE]\noDiffuse = iDiffuse;\n"
      "[PASS2]\n[FUNCTIONS]\ng(float4 p)\n{\n q = p + p;\n q;\n};\n[POSITION]\noPos = g(iPos);\n[SHADER]\nOut = P;\n";
  Metal m = metal_of(fx);
  ASSERT_TRUE(m.t.ok) << m.t.vp->error_text;
  ASSERT_EQ(m.t.vp->get_pass_count(), 3);
  EXPECT_EQ(take(m.t.vp->get_string_vsh(1)), m.text);
  EXPECT_EQ(take(m.t.vp->get_string_vsh(2)), m.text);
  for (const char* once : {"struct constants_t", "struct constants_ps", "} PS_OUTPUT;", "} VS_INPUT;", "} VS_OUTPUT0;",
                           "} VS_OUTPUT1;", "} VS_OUTPUT2;", " RenderPassVS0(", " RenderPassVS1(", " RenderPassVS2(",
                           " RenderPassPS0(", " RenderPassPS1(", " RenderPassPS2(", "#include <metal_stdlib>"})
    EXPECT_EQ(count_of(m.text, once), 1) << once;
  // Pass 1 has no [SHADER]: its fragment function comes from the render states.
  EXPECT_EQ(count_of(m.text, "fragment PS_OUTPUT RenderPassPS1(VS_OUTPUT1 pixel [[stage_in]],"), 1);
  // Passes 0 and 1 share their forms; pass 2 is a class form, so the flat
  // names of pass 1 are undefined before it, and only there.
  size_t undef = m.text.find("#undef indexed\n");
  ASSERT_NE(undef, std::string::npos);
  EXPECT_GT(undef, m.text.find("RenderPassPS1("));
  EXPECT_LT(undef, m.text.find("struct VertexShader2"));
  EXPECT_EQ(count_of(m.text, "#undef indexed\n"), 1);
  EXPECT_EQ(count_of(m.text, "#undef MODEL\n"), 1);
  EXPECT_EQ(count_of(m.text, "#undef P\n"), 1);
}

TEST(PassAssembly, JoinIndentsByBraces) {
  Program vp = new_program();
  vp->metal_output = 1;
  EXPECT_EQ(take(vp->get_string_vsh(0)), "\n\n\n");
  for (const char* line : {"a", "{", "b", "{", "c", "};", "d", "}", "e"}) vp->AddInst2(&vp->vertex_header_lines, line);
  std::string text = take(vp->get_string_vsh(0));
  EXPECT_EQ(text, "a\n{\n  b\n  {\n    c\n  };\n  d\n}\ne\n\n\n\n");
}

TEST(PixelStage, ThreeFragmentForms) {
  Metal flat = metal_of(effect("XYZ", "TEXTURE Base;\nTEXTURE Detail;", "", "Out = Position;"));
  ASSERT_TRUE(flat.t.ok);
  const std::string pad29(29, ' ');
  EXPECT_EQ(count_of(flat.text, "fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],\n" + pad29 +
                                    "texture2d<float> Base[[texture(0)]],\n" + pad29 +
                                    "texture2d<float> Detail[[texture(1)]],\n"),
            1);
  EXPECT_EQ(count_of(flat.text, "return float4(o.Out);"), 1);
  EXPECT_EQ(count_of(flat.text, "constants_ps"), 0);

  Metal cls = metal_of(effect("XYZ", "TEXTURE Base;\nTEXTURE Detail;\nPSVECTOR T;", "", "Out = h(Position);") +
                       "[PSFUNCTIONS]\nh(float4 c)\n{\n d = c * T;\n d;\n};\n");
  ASSERT_TRUE(cls.t.ok) << cls.t.vp->error_text << " / " << cls.t.vp->error_unknown_name << int(cls.t.vp->error_semicolon) << int(cls.t.vp->error_obsolete) << int(cls.t.vp->error_modifiers);
  for (const char* line : {"struct PixelShader0", "thread VS_OUTPUT0 &pixel;", "constant constants_ps& ps;",
                           "#define T ps.T", "thread texture2d<float>& tex0,", "Base(tex0),", "Detail(tex1),",
                           "float4 h(float4 c)", "PS_OUTPUT main()",
                           "fragment float4 RenderPassPS0(VS_OUTPUT0 in [[stage_in]],", "PixelShader0 ps(in,",
                           "texsampler0,texsampler1);", "PS_OUTPUT o=ps.main();"})
    EXPECT_EQ(count_of(cls.text, line), 1) << line;

  Metal states = metal_of(effect("XYZ DIFFUSE", "", "oDiffuse = iDiffuse;", "", "COLOROP[0] SELECTARG1\nCOLORARG1[0] DIFFUSE"));
  ASSERT_TRUE(states.t.ok) << states.t.vp->error_text;
  EXPECT_EQ(count_of(states.text, "fragment PS_OUTPUT RenderPassPS0(VS_OUTPUT0 pixel [[stage_in]],\n" +
                                      std::string(32, ' ') + "sampler texsampler0[[sampler(0)]],"),
            1);
  EXPECT_NE(states.text.find("  o.Out = r0;\n  return o;\n}\n"), std::string::npos);
}

TEST(PixelStage, DepthReturnsTheWholeRecord) {
  std::string fx = effect("XYZ", "", "", "Out = Position;\nDepth = Position.z;");
  fx.replace(fx.find("[TECHNIQUE]"), 11, "[TECHNIQUE] DEPTH");
  Metal m = metal_of(fx);
  ASSERT_TRUE(m.t.ok) << m.t.vp->error_text;
  EXPECT_EQ(count_of(m.text, "float Depth[[depth(less)]];"), 1);
  EXPECT_EQ(count_of(m.text, "fragment PS_OUTPUT RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],"), 1);
  EXPECT_STREQ(m.t.vp->is_output("Depth"), "o.Depth");
}

// The alpha test: literal and parameter references, on both routes.
TEST(AlphaTest, ConditionLines) {
  struct Case {
    const char* states;
    bool shader;
    const char* condition;  // nullptr: no alpha test
  } cases[] = {
      {"ALPHATEST TRUE\nALPHAREF 128\nALPHAFUNC GREATER", true, "if (o.Out.a<=0.502f)"},
      {"ALPHATEST TRUE", true, "if (o.Out.a<0.063f)"},
      {"ALPHATEST TRUE\nALPHAREF 255\nALPHAFUNC LESS", true, "if (o.Out.a>=1.000f)"},
      {"ALPHATEST TRUE\nALPHAREF 0\nALPHAFUNC LEQUAL", true, "if (o.Out.a>0.000f)"},
      {"ALPHATEST TRUE\nALPHAREF VAR\nALPHAFUNC LESS", true, "if (o.Out.a>=REFALPHA.x)"},
      {"ALPHATEST FALSE\nALPHAREF 128", true, nullptr},
      {"ALPHATEST TRUE\nALPHAREF 64\nALPHAFUNC GEQUAL", false, "if (r0.a<0.251f)"},
      {"ALPHATEST TRUE\nALPHAREF VAR", false, "if (r0.a<REFALPHA.x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.states);
    Metal m = metal_of(effect("XYZ DIFFUSE", "", "oDiffuse = iDiffuse;", c.shader ? "Out = Diffuse;" : "", c.states));
    ASSERT_TRUE(m.t.ok) << m.t.vp->error_text;
    if (!c.condition) {
      EXPECT_EQ(count_of(m.text, "discard_fragment"), 0);
      continue;
    }
    EXPECT_NE(m.text.find(std::string(c.condition) + "\n  {\n    discard_fragment();\n  }\n"), std::string::npos);
    if (std::string(c.condition).find("REFALPHA") != std::string::npos) {
      EXPECT_EQ(count_of(m.text, "simd::float4 REFALPHA;"), 1);
      EXPECT_EQ(count_of(m.text, "#define REFALPHA constants.REFALPHA"), 1);
    }
  }
}

TEST(PixelStageHeader, InterpolatorFieldsFollowTheWrittenOutputs) {
  std::string fx = effect("XYZ TEX0 TEX1", "", "[MAPPING0]\noTexture0.xy = iTexture0.xy;\n[MAPPING1]\noTexture1.xy = iTexture1.xy;",
                          "Out = Tex0;");
  Metal m = metal_of(fx);
  ASSERT_TRUE(m.t.ok) << m.t.vp->error_text;
  EXPECT_NE(m.text.find("typedef struct\n{\n  float4 p0 [[position]];\n  float4 t0;\n  float4 t1;\n} VS_OUTPUT0;"),
            std::string::npos);
  EXPECT_EQ(m.t.vp->vertex_output_flags[0], 0x4 | 0x40 | 0x80);
  fx.replace(fx.find("[TECHNIQUE]"), 11, "[TECHNIQUE] POINTS");
  Metal points = metal_of(fx);
  ASSERT_TRUE(points.t.ok);
  EXPECT_NE(points.text.find("float4 p0 [[position]];\n  float PSize[[point_size]];\n  float4 t0;"), std::string::npos);
}

// Names too long for a line fail the translation with an error, whatever
// line they would have overrun.
TEST(BoundedLines, LongTextureAndConstantNamesFail) {
  std::string long_name(230, 'n');
  for (std::string decl : {"TEXTURE " + long_name + ";", "TEXTUREVS " + long_name + ";", "PSVECTOR " + long_name + ";",
                           "VECTOR " + long_name + ";"}) {
    SCOPED_TRACE(decl.substr(0, 12));
    Translated t = translate(effect("XYZ", decl, "", "Out = Position;"));
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.vp->error_syntax);
  }
  Translated fits = translate(effect("XYZ", "TEXTURE " + std::string(120, 'n') + ";", "", "Out = Position;"));
  EXPECT_TRUE(fits.ok);
}

// FSR techniques take the class form with the FSR texts as members: the size
// vectors they read join the pixel constants (once, also when the effect
// declares one), the texts read the stage-0 texture by its name, and each
// pass's struct gets its own copy of the shared filter.
TEST(FsrClassForm, SizeVectorsTexturesAndSharedFilterPerPass) {
  const std::string pass = "[POSITION]\noPos = iPos;\n[MAPPING0]\noTexture0.xy = iTexture0.xy;\n";
  const std::string fx = "[VERTEXFORMAT]\nXYZ TEX0\n[DEFINES]\nTEXTURE Base;\nPSVECTOR SIZETEX;\n"
                         "[TECHNIQUE]\nFSR\n[PASS0]\n" + pass +
                         "[SHADER]\nOut = fsrEASU(Tex0);\n[RENDER_STATE]\nTEXTURE[0] Base\n"
                         "[PASS1]\n" + pass + "[SHADER]\nOut = gatherRed(0,Tex0);\n"
                         "[RENDER_STATE]\nTEXTURE[0] Base\n[END]\n";
  Metal m = metal_of(fx);
  ASSERT_TRUE(m.t.ok) << m.t.vp->error_text;
  EXPECT_EQ(m.t.vp->ps_vector_count, 2);
  EXPECT_EQ(count_of(m.text, "simd::float4 SIZETEX;"), 1);
  EXPECT_EQ(count_of(m.text, "simd::float4 SIZEDEST;"), 1);
  EXPECT_LT(m.text.find("struct constants_ps"), m.text.find("RenderPassVS0"));
  EXPECT_EQ(count_of(m.text, "#define SIZETEX ps.SIZETEX"), 2);
  // The edge-adaptive texts stay selected for the later pass of the effect.
  EXPECT_EQ(count_of(m.text, "return Base.sample(s1, (p + 0.5f) * fsrEasuCon1.xy).rgb;"), 2);
  EXPECT_EQ(count_of(m.text, "FSR_SOURCE"), 0);
  EXPECT_EQ(count_of(m.text, "#undef FSR_RCAS_CORE"), 2);
  EXPECT_EQ(count_of(m.text, "struct PixelShader"), 2);
  // An effect without FSR reads declares no size vectors.
  Metal plain = metal_of(effect("XYZ TEX0", "TEXTURE Base;", "", "Out = sample(0,Tex0);", "TEXTURE[0] Base"));
  ASSERT_TRUE(plain.t.ok);
  EXPECT_EQ(plain.t.vp->ps_vector_count, 0);
  EXPECT_EQ(count_of(plain.text, "constants_ps"), 0);
}
