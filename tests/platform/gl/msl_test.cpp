// The Metal-to-GLSL converter: the translator's forms convert, the GLSL
// passes glslangValidator and draws what the Metal means; anything else is
// refused with a message and a line.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "platform/gl/metal_renderer.h"
#include "draw_helpers.h"
#include "platform/gl/msl/msl_internal.h"
#include "platform/gl/msl/msl_memo.h"
#include "tests/support/glslang_check.h"
#include "tests/support/support.h"

namespace {

const std::string kPad(32, ' '), kPad29(29, ' ');

std::string header(const std::vector<std::string>& constants, const std::vector<std::string>& ps,
                   const std::vector<std::string>& records) {
  std::vector<std::string> l = {"", "#include <metal_stdlib>", "#include <simd/simd.h>",
                                "using namespace metal;", "", "struct constants_t", "{"};
  for (auto& c : constants) l.push_back(c);
  l.insert(l.end(), {"};", ""});
  if (!ps.empty()) {
    l.insert(l.end(), {"struct constants_ps", "{"});
    for (auto& c : ps) l.push_back(c);
    l.insert(l.end(), {"};", ""});
  }
  for (auto& r : records) l.push_back(r);
  return join(l);
}

// Class forms of both stages: a vertex texture lifting the vertex, skinning
// variables, member functions; a pixel matrix rebuilt from its columns.
std::string class_text() {
  std::string h = header({"simd::float4x4 WORLD;"}, {"simd::float4 Tint;"},
                         {"", "constant float4  MA = { 0.5000,0.0000,0.0000,0.0000 };",
                          "constant float4  MB = { 0.0000,0.5000,0.0000,0.0000 };",
                          "constant float4  MC = { 0.0000,0.0000,0.5000,0.0000 };",
                          "constant float4  MD = { 0.0000,0.0000,0.0000,1.0000 };", "",
                          "typedef struct", "{", "float4 Out[[color(0)]];", "} PS_OUTPUT;", "",
                          "typedef struct", "{", "float4 p0 [[position]];", "float4 t0;",
                          "} VS_OUTPUT0;", "", "", "", "typedef struct", "{", "packed_float3 v0;",
                          "packed_float4 v1;", "packed_float3 v3;", "packed_float2 v7;", "} VS_INPUT;", ""});
  std::vector<std::string> l = {
      "struct VertexShader0", "{", "constant constants_t &cb;", "", "texture2d<float> Lift;",
      "sampler s0;", "#define WORLD cb.WORLD", "", "int4 WInd;", "float4 Weights;",
      "thread VS_INPUT &indexed;", "",
      "VertexShader0(thread VS_INPUT &v,constant constants_t& c,", "thread texture2d<float>& tex0,",
      "thread sampler& smp0) :", "indexed(v),", "cb(c),", "Lift(tex0),", "s0(smp0)", "{", "};", "",
      "float4 lift(float4 p)", "{", "float4 r0;", "r0 = p;",
      "r0.y = r0.y - Lift.sample(s0, float2(0.5f, 0.5f)).x;", "return r0;", "}", "",
      "VS_OUTPUT0 main()", "{", "VS_OUTPUT0 o;", "Weights = float4(indexed.v1);",
      "o.p0 = WORLD * lift(float4(float3(indexed.v0),1.0));",
      "o.t0 = float4(float2(indexed.v7), Weights.x, 1.0f);", "return o;", "}", "};", "",
      "vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],",
      kPad + "constant constants_t& constants[[ buffer(1) ]],",
      kPad + "texture2d<float> Lift[[texture(0)]],", kPad + "sampler texsampler0[[sampler(1)]],",
      kPad + "unsigned int vid[[ vertex_id ]])", "{", "VS_INPUT vert(vertex_array[vid]);",
      "VertexShader0 vs(vert,constants,", "Lift,", "texsampler0);", "return vs.main();", "}", "",
      "struct PixelShader0", "{", "thread VS_OUTPUT0 &pixel;", "constant constants_ps& ps;",
      "texture2d<float> Base;", "#define Tint ps.Tint", "sampler s0;", "sampler s1;", "float4x4  M;", "",
      "PixelShader0(thread VS_OUTPUT0& in,", "constant constants_ps& c,",
      "thread texture2d<float>& tex0,", "thread sampler& smp0,", "thread sampler& smp1) :",
      "pixel(in),", "ps(c),", "Base(tex0),", "s0(smp0),", "s1(smp1)", "{", "M=float4x4(MA,MB,MC,MD);",
      "};", "", "float4 shade(float4 c)", "{", "return c * Tint;", "}", "", "", "", "PS_OUTPUT main()", "{",
      "PS_OUTPUT o;", "", "float4 r0;", "r0 = float4(Base.sample(s1, pixel.t0.xy));",
      "o.Out = shade(M * r0);", "o.Out.b = pixel.t0.z;", "return o;", "}", "};", "",
      "fragment float4 RenderPassPS0(VS_OUTPUT0 in [[stage_in]],",
      kPad29 + "constant constants_ps& constants[[ buffer(0) ]],",
      kPad29 + "texture2d<float> Base[[texture(0)]],", kPad + "sampler texsampler0[[sampler(0)]],",
      kPad + "sampler texsampler1[[sampler(1)]])", "{", "PixelShader0 ps(in,", "constants,", "Base,",
      "texsampler0,texsampler1);", "PS_OUTPUT o=ps.main();", "return float4(o.Out);", "}", ""};
  return h + join(l);
}

// Two vertex streams blended by a constant, a depth output.
std::string morph_text() {
  std::string h = header({"simd::float4 Blend;"}, {},
                         {"", "", "typedef struct", "{", "float4 Out[[color(0)]];",
                          "float Depth[[depth(less)]];", "} PS_OUTPUT;", "", "typedef struct", "{",
                          "float4 p0 [[position]];", "float4 v0;", "} VS_OUTPUT0;", "", "", "",
                          "typedef struct", "{", "packed_float3 v0;", "packed_float3 v3;",
                          "packed_float2 v7;", "} VS_INPUT1;", "", "typedef struct", "{",
                          "packed_float3 v1;", "packed_float3 v4;", "packed_float2 v8;", "} VS_INPUT2;", ""});
  std::vector<std::string> l = {
      "vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT1 *vertex_array[[buffer(0)]],",
      kPad + "const device VS_INPUT2 *vertex_array2[[ buffer(1) ]],",
      kPad + "constant constants_t& constants[[ buffer(2) ]],", kPad + "sampler s0[[sampler(0)]],",
      kPad + "unsigned int vid[[ vertex_id ]])", "{", "#define indexed vertex_array[vid]",
      "#define indexed2 vertex_array2[vid]", "#define Blend constants.Blend", "", "VS_OUTPUT0 o;",
      "o.p0 = mix(float4(float3(indexed.v0),1.0), float4(float3(indexed2.v1),1.0), Blend.x);",
      "o.v0 = float4(float3(indexed.v3), 1.0f);", "return o;", "}", "",
      "fragment PS_OUTPUT RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],",
      kPad + "sampler s0[[sampler(0)]],", kPad + "sampler s1[[sampler(1)]])", "{", "PS_OUTPUT o;",
      "o.Out = saturate(pixel.v0);", "o.Depth = fmod(1.25f, 1.0f);", "return o;", "}", ""};
  return h + join(l);
}


}  // namespace

TEST(MSLConverter, EveryFormConvertsToGLSLThatGlslangAccepts) {
  TestEffect colour, textured, passes;
  make_colour_effect(colour);
  make_texture_effect(textured);
  make_colour_effect(passes, 3);
  struct Case {
    const char* name;
    std::string text;
    int passes;
  } cases[] = {{"flat colour", colour.text, 1}, {"flat texture", textured.text, 1},
               {"three passes", passes.text, 3}, {"class forms", class_text(), 1},
               {"morph and depth", morph_text(), 1}};
  std::vector<std::pair<std::string, std::string>> texts;
  for (const Case& c : cases) {
    MSLConversion out;
    ASSERT_TRUE(msl_to_glsl(c.text.c_str(), c.passes, out))
        << c.name << ": line " << out.error_line << ": " << out.error;
    ASSERT_EQ(int(out.passes.size()), c.passes);
    for (const MSLPass& p : out.passes) {
      texts.push_back({p.vertex, std::to_string(texts.size()) + ".vert"});
      texts.push_back({p.fragment, std::to_string(texts.size()) + ".frag"});
    }
  }
  EXPECT_EQ(qor_test::glslang_check(texts), "");
}

TEST(MSLConverter, RefusesWhatItDoesNotUnderstand) {
  TestEffect e;
  make_texture_effect(e);
  const std::string good = e.text;
  struct Case {
    const char* from;
    const char* to;
    const char* error;
  } cases[] = {
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = lerp(pixel.t0, pixel.t0, 0.5f);", "unknown function 'lerp'"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = mul(pixel.t0, pixel.t0);", "unknown function 'mul'"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = pixel.t0 * Unknown;", "unknown name 'Unknown'"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = pixel.t0.sample(s0, pixel.t0.xy);", "not a texture"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = Base.sample(s9, pixel.t0.xy);", "unknown sampler 's9'"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = pixel.t0 @ 2;", "unexpected character"},
      {"[[texture(0)]]", "[[texture(1)]]", "numbered 0, 1"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = pixel.t0", "without ';'"},
      {"constant constants_t& constants[[ buffer(1) ]]", "constant constants_t& constants[[ buffer(3) ]]", "unexpected parameter"},
      {"RenderPassPS0", "RenderPassPX0", "RenderPassPS0"},
      {"packed_float2 v7;", "packed_half2 v7;", "unknown type 'packed_half2'"},
      {"pixel.t0.xy));", "pixel.t000));", "unknown field 't000'"},
      {"using namespace metal;", "using namespace metal;\nkernel void k() {}", "expected the vertex function"},
      // Preprocessor lines beyond the guards the translator writes.
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "#if 1\no.Out = pixel.t0;\n#endif", "unsupported preprocessor"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "#ifndef X\no.Out = pixel.t0;", "without #endif"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = pixel.t0;\n#endif", "without #ifndef"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = Base;", "used as a value"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = (float4) (pixel.t0);", "cast of"},
      {"o.Out = float4(Base.sample(s0, pixel.t0.xy));", "o.Out = discard_fragment(1);", "unknown function"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, strlen(c.from), c.to);
    MSLConversion out;
    EXPECT_FALSE(msl_to_glsl(text.c_str(), 1, out)) << c.to;
    EXPECT_NE(out.error.find(c.error), std::string::npos) << c.to << " gave: " << out.error;
    EXPECT_GT(out.error_line, 0) << c.to;
    EXPECT_TRUE(out.passes.empty());
  }
  MSLConversion out;
  EXPECT_FALSE(msl_to_glsl(good.c_str(), 2, out)) << "a pass that is not there";
  EXPECT_FALSE(msl_to_glsl((good + "\nextra;\n").c_str(), 1, out));
  EXPECT_NE(out.error.find("after the last pass"), std::string::npos) << out.error;
  EXPECT_FALSE(msl_to_glsl(nullptr, 1, out));
  EXPECT_FALSE(msl_to_glsl("", 1, out));
}

// The memo of converted texts answers as the converter does, for a text
// seen before, for the same text with another pass count and for a
// refusal, also after more distinct texts than it holds have gone through
// it (each a good text after blank lines of its own, which convert the same).
TEST(MSLConverter, TheMemoAnswersAsTheConverter) {
  TestEffect colour, passes;
  make_colour_effect(colour);
  make_colour_effect(passes, 3);
  const std::string refused = colour.text + "\nextra;\n";
  auto same = [](const MSLConversion& a, const MSLConversion& b) {
    if (a.error != b.error || a.error_line != b.error_line || a.passes.size() != b.passes.size()) return false;
    for (size_t p = 0; p < a.passes.size(); p++) {
      const MSLPass &x = a.passes[p], &y = b.passes[p];
      if (x.vertex != y.vertex || x.fragment != y.fragment || x.two_streams != y.two_streams ||
          x.input.size() != y.input.size())
        return false;
      for (size_t f = 0; f < x.input.size(); f++)
        if (x.input[f].name != y.input[f].name || x.input[f].floats != y.input[f].floats) return false;
    }
    return true;
  };
  struct Case {
    std::string text;
    int passes;
  } cases[] = {{colour.text, 1}, {passes.text, 3}, {passes.text, 2}, {refused, 1}, {class_text(), 1}};
  auto check_all = [&] {
    for (const Case& c : cases) {
      MSLConversion direct, memo;
      const bool ok = msl_to_glsl(c.text.c_str(), c.passes, direct);
      EXPECT_EQ(msl_to_glsl_memo(c.text.c_str(), c.passes, memo), ok) << c.passes;
      EXPECT_TRUE(same(memo, direct)) << c.passes;
    }
  };
  check_all();
  check_all();
  for (int k = 0; k <= MSL_MEMO_TEXTS; k++) {
    const std::string text = std::string(size_t(k) + 1, '\n') + colour.text;
    MSLConversion out;
    ASSERT_TRUE(msl_to_glsl_memo(text.c_str(), 1, out)) << k << ": " << out.error;
  }
  check_all();
  MSLConversion out;
  EXPECT_FALSE(msl_to_glsl_memo(nullptr, 1, out));
}

// The class forms draw what the Metal text says: the vertex texture lowers
// the quad, the pixel matrix halves the texel, the skin stream feeds blue.
// The converter's word tables are sorted constant arrays: for every word of
// the sets they replaced, and for near misses, they answer as those sets did.
TEST(MSLConverter, WordTablesAnswerAsTheSetsTheyReplaced) {
  const std::set<std::string> reserved = {
      "input",     "output",   "in",        "out",       "inout",     "sample",    "smooth",
      "flat",      "centroid", "patch",     "filter",    "common",    "partition", "active",
      "superp",    "half",     "fixed",     "unsigned",  "long",      "short",     "double",
      "texture",   "main",     "lowp",      "mediump",   "highp",     "precision", "invariant",
      "layout",    "subroutine", "buffer",  "shared",    "coherent",  "volatile",  "restrict",
      "readonly",  "writeonly", "resource", "namespace", "using",     "sizeof",    "cast",
      "external",  "interface", "union",    "enum",      "typedef",   "template",  "this",
      "goto",      "inline",   "noinline",  "public",    "static",    "extern",    "asm",
      "class",     "default",  "switch",    "case",      "uniform",   "varying",   "attribute",
      "precise",   "discard",  "struct",    "const",     "vec2",      "vec3",      "vec4",
      "mat2",      "mat3",     "mat4",      "ivec2",     "ivec3",     "ivec4",     "dvec4",
      "sampler2D", "noperspective", "void"};
  const std::set<std::string> same = {
      "dot",   "cross", "normalize", "length", "distance", "reflect", "refract", "clamp",
      "mix",   "min",   "max",       "abs",    "sign",     "floor",   "ceil",    "fract",
      "trunc", "round", "sqrt",      "pow",    "exp",      "exp2",    "log",     "log2",
      "sin",   "cos",   "tan",       "asin",   "acos",     "atan",    "sinh",    "cosh",
      "tanh",  "step",  "smoothstep", "degrees", "radians", "any",    "all"};
  const std::map<std::string, std::string> renamed = {
      {"rsqrt", "inversesqrt"}, {"atan2", "atan"}, {"saturate", "qor_saturate"},
      {"fmod", "qor_fmod"}};
  const std::set<std::string> keywords = {"if", "else", "for", "while", "do", "return",
                                           "break", "continue", "true", "false"};
  std::vector<std::string> names = {"",      "Input",  "inputs", "inpu",      "gl_Position", "vec",
                                     "vec5",  "sampler2d", "a",   "zzzz",      "whilee",      "MIX",
                                     "atan2 ", "Atan2",  "fmod_", "writeonlyx", "abs",        "void"};
  for (const auto* table : {&reserved, &same, &keywords}) names.insert(names.end(), table->begin(), table->end());
  for (const auto& [metal, glsl] : renamed) names.insert(names.end(), {metal, glsl});
  for (const std::string& n : names) {
    EXPECT_EQ(msl::is_glsl_reserved(n), reserved.count(n) == 1) << n;
    EXPECT_EQ(msl::is_same_function(n), same.count(n) == 1) << n;
    EXPECT_EQ(msl::is_keyword(n), keywords.count(n) == 1) << n;
    EXPECT_EQ(std::string(msl::renamed_function(n)), renamed.count(n) ? renamed.at(n) : "") << n;
  }
  EXPECT_EQ(msl::glsl_name("input"), "qor_n_input");
  EXPECT_EQ(msl::glsl_name("gl_Thing"), "qor_n_gl_Thing");
  EXPECT_EQ(msl::glsl_name("Input"), "Input");
}

TEST_F(GLTest, ClassFormsDrawThroughTheDriver) {
  TestEffect e;
  e.text = class_text();
  e.names = {"WORLD"};
  e.types = {1};
  e.values = {nullptr};
  e.ps_vectors = {"Tint"};
  e.finish(1);
  TestMesh m;
  m.vb.format = 5;
  m.vb.skinning = true;
  m.pos = {-1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f};
  m.nor.assign(12, 0);
  m.tex[0] = {0, 1, 0, 0, 1, 0, 1, 1};
  m.skin = {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0};
  m.idx = {0, 1, 2, 0, 2, 3};
  m.upload();
  attach(e, m);
  ASSERT_GE(m.vb.effect_slot, 0) << kernelMETALRender->last_error;
  const uint8_t white[4] = {255, 255, 255, 255};
  int tex = MTLAddTexture(white, 1, 1);
  ShaderParameter& base = e.param("Base", 4);
  base.sampler_slot = 0;
  base.texture_id = tex;
  ShaderParameter& lift = e.param("Lift", 5);
  lift.sampler_slot = 0;
  lift.texture_id = tex;  // lowers the quad by 1 (half the target)
  ShaderParameter& tint = e.param("Tint", 0);
  tint.vector[0] = tint.vector[1] = tint.vector[2] = tint.vector[3] = 1.0f;
  m.vb.dirty = 1;
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(16, 4), 0, 0, 0, 255);        // moved off the top half
  EXPECT_RGBA(screen(16, 28), 128, 128, 128, 255);  // 0.5 * white, blue = weight
  MTLFlipDoubleBuffer();
}

TEST_F(GLTest, MorphStreamsAreBlended) {
  TestEffect e;
  e.text = morph_text();
  e.names = {"Blend"};
  e.types = {2};
  e.values = {nullptr};
  e.finish(1);
  TestMesh m;
  m.vb.format = 5;
  m.pos.assign(12, 0);
  m.tex[0].assign(8, 0);
  // Stream 0: the left half; stream 1: the right half; normals red / green.
  m.mpos = {{-1, -1, 0.5f, -1, 1, 0.5f, 0, 1, 0.5f, 0, -1, 0.5f},
            {0, -1, 0.5f, 0, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f}};
  m.mnor = {{1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}};
  m.idx = {0, 1, 2, 0, 2, 3};
  m.upload();
  m.vb.program = &e.program;
  m.vb.effect_slot = MTLSetProgramVertexBuffer(&m.vb);
  ASSERT_GE(m.vb.effect_slot, 0) << kernelMETALRender->last_error;
  e.param("Blend", 0).vector[0] = 1.0f;
  m.vb.dirty = 1;
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  MTLDrawPrimitives(&m.vb, &m.vb);
  EXPECT_RGBA(screen(4, 16), 0, 0, 0, 255);
  EXPECT_RGBA(screen(28, 16), 255, 0, 0, 255);  // stream 1's position, stream 0's normal
  MTLFlipDoubleBuffer();
}

// A morph stream refilled between draws streams through the ring: each draw
// reads its own upload, and the stream survives the ring moving on.
TEST_F(GLTest, MorphStreamsRefilledBetweenDrawsStream) {
  TestEffect e;
  e.text = morph_text();
  e.names = {"Blend"};
  e.types = {2};
  e.values = {nullptr};
  e.finish(1);
  TestMesh m;
  m.vb.format = 5;
  m.pos.assign(12, 0);
  m.tex[0].assign(8, 0);
  const std::vector<float> left = {-1, -1, 0.5f, -1, 1, 0.5f, 0, 1, 0.5f, 0, -1, 0.5f};
  const std::vector<float> right = {0, -1, 0.5f, 0, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f};
  m.mpos = {left, left};
  m.mnor = {{1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}};
  m.idx = {0, 1, 2, 0, 2, 3};
  m.upload();
  m.vb.program = &e.program;
  m.vb.effect_slot = MTLSetProgramVertexBuffer(&m.vb);
  ASSERT_GE(m.vb.effect_slot, 0) << kernelMETALRender->last_error;
  e.param("Blend", 0).vector[0] = 1.0f;  // stream 1's positions, stream 0's normals
  METALRenderer& r = *kernelMETALRender;
  auto frame = [&](bool lap) {
    m.vb.dirty = 1;
    MTLClearVideoAndZbuffer(0, 0, 0, 1);
    if (lap) {
      std::vector<uint8_t> junk(r.stream.segment(), 0x7F);
      for (int i = 0; i <= MTLStreamRing::kSegments; i++) r.stream.write(junk.data(), junk.size(), 256);
    }
    MTLDrawPrimitives(&m.vb, &m.vb);
  };
  MTLBegin();
  MTLSetZBufferStencil(1, 0);
  frame(false);
  EXPECT_RGBA(screen(4, 16), 255, 0, 0, 255);
  EXPECT_RGBA(screen(28, 16), 0, 0, 0, 255);
  m.mpos[1] = right;
  m.mpos_p[1] = m.mpos[1].data();
  MTLUpdateStreamVertexBuffer(&m.vb, 1);
  EXPECT_GE(r.MTL_BufferStream[m.vb.morph_slots[1]], 0) << "a drawn stream is replaced through the ring";
  frame(false);
  EXPECT_RGBA(screen(4, 16), 0, 0, 0, 255);
  EXPECT_RGBA(screen(28, 16), 255, 0, 0, 255);
  frame(true);
  EXPECT_RGBA(screen(28, 16), 255, 0, 0, 255);
  MTLFlipDoubleBuffer();
}
