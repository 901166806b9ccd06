// The translator's outputs besides Metal: the stand-alone HLSL programs and
// the HLSL pixel main function, the OpenGL-family programs and the CPU
// emulation records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/shader/emulator_program.h"
#include "render/shader/stages.h"
#include "tests/render/shader/front_fixture.h"
#include "tests/support/support.h"

namespace {

constexpr unsigned kAnyTechnique = 0x800 | 0x1000 | 0x2000 | 0x40000;
constexpr unsigned kHLSL = 0x2 | 0x80000 | kAnyTechnique;
constexpr unsigned kGL = 0x1 | kAnyTechnique;
constexpr unsigned kEmulation = 0x4000 | kAnyTechnique;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    size_t b = l.find_first_not_of(' ');
    out.push_back(b == std::string::npos ? "" : l.substr(b));
  }
  return out;
}

// The lines from the one equal to `first` up to the next "};" or "}".
std::vector<std::string> block(const std::string& text, const std::string& first) {
  std::vector<std::string> all = lines(text), out;
  auto it = std::find(all.begin(), all.end(), first);
  for (; it != all.end(); ++it) {
    out.push_back(*it);
    if (*it == "};" || *it == "}") break;
  }
  return out;
}

int index_of(const std::vector<std::string>& all, const std::string& line) {
  auto it = std::find(all.begin(), all.end(), line);
  return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

const char* kPlain =
    "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n"
    "[TECHNIQUE]\n[PASS0]\n"
    "\t[POSITION]\n\t\toPos = iPos;\n"
    "\t[MAPPING0]\n\t\toTexture0 = iTexture0;\n"
    "\t[SHADER]\n\t\tOut = Tex0;\n[END]\n";

TEST(HLSLPrograms, DeclarationBlocks) {
  Translated t = translate(kPlain, kHLSL);
  ASSERT_TRUE(t.ok) << t.vp->error_text;
  const std::string vs = take(t.vp->get_string_mega_vs(0));
  const std::string ps = take(t.vp->get_string_mega_ps(0));
  // No vertex parameter: the block is there, empty; no pixel vector: no block.
  EXPECT_EQ(block(vs, "cbuffer vs_constants : register(b0)"),
            (std::vector<std::string>{"cbuffer vs_constants : register(b0)", "{", "};"}));
  EXPECT_EQ(ps.find("cbuffer"), std::string::npos);
  // Position and the first coordinates only.
  EXPECT_EQ(block(vs, "struct VS_OUTPUT0"),
            (std::vector<std::string>{"struct VS_OUTPUT0", "{", "float4 p0 : SV_POSITION;",
                                      "float4 t0 : TEXCOORD0;", "};"}));
  EXPECT_EQ(block(ps, "struct VS_OUTPUT0"), block(vs, "struct VS_OUTPUT0"));
  EXPECT_EQ(block(vs, "struct VS_INPUT"),
            (std::vector<std::string>{"struct VS_INPUT", "{", "float4 v0 : POSITION;", "float4 v5 : COLOR0;",
                                      "float2 v7 : TEXCOORD0;", "};"}));
  EXPECT_EQ(block(ps, "struct PS_OUTPUT"),
            (std::vector<std::string>{"struct PS_OUTPUT", "{", "float4 Out : SV_Target;", "};"}));
  // The pixel main function, without statics or copies.
  std::vector<std::string> main = block(ps, "PS_OUTPUT RenderPassPS0(VS_OUTPUT0 i)");
  ASSERT_GE(main.size(), 4u);
  EXPECT_EQ(main[1], "{");
  EXPECT_EQ(main[2], "PS_OUTPUT o;");
  EXPECT_EQ(main[main.size() - 2], "return o;");
  EXPECT_EQ(ps.find("static float4"), std::string::npos);
  // Two blanks per brace level.
  EXPECT_NE(ps.find("\n  PS_OUTPUT o;\n"), std::string::npos);
}

TEST(HLSLPrograms, ConstantsAndTextures) {
  Translated t = translate(
      "[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n\tMATRIX BONES[8];\n\tVECTOR TINTS[3];\n\tMATRIX MODEL;\n"
      "\tVECTOR V;\n\tPSVECTOR P;\n\tTEXTURE Tex;\n\tTEXTUREVS Height;\n"
      "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n"
      "\t[MAPPING0]\n\t\toTexture0 = iTexture0;\n"
      "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tOut = c * P;\n"
      "\t[RENDER_STATE]\n\t\tTEXTURE[0] Tex\n[END]\n",
      kHLSL);
  ASSERT_TRUE(t.ok) << t.vp->error_text << " " << t.vp->error_unknown_name;
  const std::string vs = take(t.vp->get_string_mega_vs(0));
  const std::string ps = take(t.vp->get_string_mega_ps(0));
  std::vector<std::string> cb = block(vs, "cbuffer vs_constants : register(b0)");
  EXPECT_NE(index_of(cb, "float4x4 BONES[8];"), -1) << vs;
  EXPECT_NE(index_of(cb, "float4 TINTS[3];"), -1);
  EXPECT_NE(index_of(cb, "float4x4 MODEL;"), -1);
  EXPECT_NE(index_of(cb, "float4 V;"), -1);
  EXPECT_NE(vs.find("Texture2D Height : register(t0);\n\nSamplerState smpvs : register(s0);"), std::string::npos);
  // The trigonometric constants only when a pass reads them.
  EXPECT_EQ(vs.find("trigo_"), std::string::npos);
  EXPECT_EQ(block(ps, "cbuffer ps_constants : register(b0)"),
            (std::vector<std::string>{"cbuffer ps_constants : register(b0)", "{", "float4 P;", "};"}));
  EXPECT_NE(ps.find("Texture2D Tex : register(t0);"), std::string::npos);
  EXPECT_NE(ps.find("SamplerState smp : register(s0);"), std::string::npos);
  EXPECT_NE(ps.find(".Sample(smp, "), std::string::npos) << ps;
}

// The statics of the pixel main function and the order of its copies: the
// shader function reads the interpolated colour and coordinates.
TEST(HLSLPrograms, StaticsAndCopies) {
  const char* text =
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n"
      "[PSFUNCTIONS]\n\tshade(float4 c)\n\t{\n\t\tt = c * Diffuse;\n\t\tt = t * Tex0;\n\t\tt;\n\t};\n"
      "[TECHNIQUE]\n\t%s\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"
      "\t[MAPPING0]\n\t\toTexture0 = iTexture0;\n"
      "\t[SHADER]\n\t\tOut = shade(Diffuse);\n%s[END]\n";
  struct Case {
    const char* words;
    const char* depth_line;
    std::vector<std::string> statics, copies;
  } cases[] = {
      {"", "", {"static float4 it0;", "static float4 iv0;"}, {"iv0 = i.v0;", "it0 = i.t0;"}},
      {"DEPTH", "\t\tDepth = Tex0.x;\n",
       {"static float4 it0;", "static float4 iv0;", "static float4 ip0;"},
       {"ip0 = i.p0;", "iv0 = i.v0;", "it0 = i.t0;"}},
  };
  for (const Case& c : cases) {
    char buf[2048];
    snprintf(buf, sizeof buf, text, c.words, c.depth_line);
    std::string fx = buf;
    Translated t = translate(fx, kHLSL);
    ASSERT_TRUE(t.ok) << c.words << ": " << t.vp->error_text << " " << t.vp->error_unknown_name;
    const std::string ps = take(t.vp->get_string_mega_ps(0));
    std::vector<std::string> all = lines(ps);
    int at = index_of(all, c.statics[0]);
    ASSERT_GE(at, 0) << ps;
    for (size_t k = 0; k < c.statics.size(); k++) EXPECT_EQ(all[at + k], c.statics[k]) << c.words;
    int main = index_of(all, "PS_OUTPUT RenderPassPS0(VS_OUTPUT0 i)");
    ASSERT_GE(main, 0);
    EXPECT_EQ(all[main + 2], "PS_OUTPUT o;");
    for (size_t k = 0; k < c.copies.size(); k++) EXPECT_EQ(all[main + 3 + k], c.copies[k]) << c.words;
    // The effect file's own header takes the statics of pass 0.
    std::vector<std::string> header = lines_of(t.vp->vertex_header_lines);
    for (const std::string& s : c.statics) EXPECT_NE(index_of(header, s), -1) << s;
  }
  // Without shader functions reading the record and without DEPTH: nothing.
  Translated t = translate(kPlain, kHLSL);
  const std::string ps = take(t.vp->get_string_mega_ps(0));
  EXPECT_EQ(ps.find("static float4 i"), std::string::npos);
  EXPECT_EQ(ps.find("it0 = i.t0;"), std::string::npos);
}

TEST(GLPrograms, RegistersStatementsAndFragmentProgram) {
  // "diffuseTint" and "transformed" hold the letters of "if" and "for".
  Translated t = translate(
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tVECTOR diffuseTint;\n\tVECTOR transform;\n"
      "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n"
      "\t[DIFFUSE]\n\t\tc = iDiffuse * diffuseTint;\n\t\tif (c.x<0.5) c = transform;\n\t\toDiffuse = c;\n"
      "\t[SHADER]\n\t\tk = Diffuse;\n\t\tif (k.x<0.5) {\n\t\t\tk.x = 0.5;\n\t\t\tk.y = 0.25;\n\t\t}\n\t\tOut = k;\n[END]\n",
      kGL);
  ASSERT_TRUE(t.ok) << t.vp->error_text << " " << t.vp->error_unknown_name;
  const std::string vert = take(t.vp->get_string_vsh(0));
  const std::string frag = take(t.vp->get_string_psh(0));
  std::vector<std::string> v = lines(vert), f = lines(frag);
  // r29 to r31 always, and the registers used, in ascending order.
  int r29 = index_of(v, "vec4 r29;");
  ASSERT_GE(r29, 1) << vert;
  EXPECT_EQ(v[r29 + 1], "vec4 r30;");
  EXPECT_EQ(v[r29 + 2], "vec4 r31;");
  EXPECT_EQ(v[r29 - 1].rfind("vec4 r", 0), 0u);
  bool statement_found = false;
  for (const std::string& l : v) {
    if (l.find("diffuseTint") != std::string::npos) {
      EXPECT_EQ(l.back(), ';') << l;
      statement_found = true;
    }
    if (l.rfind("if", 0) == 0) {
      EXPECT_NE(l.back(), ';') << l;
    }
  }
  EXPECT_TRUE(statement_found) << vert;
  // The fragment program: main, the braces without ";", the output line.
  EXPECT_NE(index_of(f, "void main(void)"), -1) << frag;
  EXPECT_NE(index_of(f, "{"), -1);
  EXPECT_EQ(f.back(), "}");
  bool output = false;
  for (const std::string& l : f) {
    if (l.rfind("gl_FragColor = ", 0) == 0) output = l.back() == ';';
    if (l == "{" || l == "}") continue;
    if (l.rfind("if", 0) == 0) {
      EXPECT_NE(l.back(), ';') << l;
    }
  }
  EXPECT_TRUE(output) << frag;
  EXPECT_EQ(take(t.vp->get_string_psh(0)), frag);
  // Nested braces: two blanks per level.
  EXPECT_NE(frag.find("\n  if ("), std::string::npos) << frag;
  EXPECT_NE(frag.find("\n  {\n    "), std::string::npos) << frag;
}

TEST(GLPrograms, TechniqueWithoutShaderStillHasAFragmentProgram) {
  Translated t = translate(
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n"
      "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n[END]\n",
      kGL);
  ASSERT_TRUE(t.ok) << t.vp->error_text;
  EXPECT_EQ(t.vp->shaders_technique, 0);
  const std::string frag = take(t.vp->get_string_psh(0));
  EXPECT_NE(frag.find("gl_FragColor = gl_Color;"), std::string::npos) << frag;
  // The Direct3D family keeps no fragment program for such techniques.
  Translated d = translate(kPlain, kHLSL);
  d.vp->shaders_technique = 0;
  EXPECT_EQ(d.vp->get_string_psh(0), nullptr);
}

TEST(GLPrograms, MixSatClampsInGLSL) {
  Translated t = translate(
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tPSVECTOR A;\n\tPSVECTOR B;\n[TECHNIQUE]\n[PASS0]\n"
      "\t[POSITION]\n\t\toPos = iPos;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"
      "\t[SHADER]\n\t\tOut = mix_sat(A,B,Diffuse);\n[END]\n",
      kGL);
  ASSERT_TRUE(t.ok) << t.vp->error_text;
  const std::string frag = take(t.vp->get_string_psh(0));
  EXPECT_EQ(frag.find("saturate"), std::string::npos) << frag;
  EXPECT_NE(frag.find("clamp( mix( "), std::string::npos) << frag;
}

TEST(Emulation, RecordsPerPassWithTheDeclaredConstants) {
  Translated t = translate(
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n\tCONST K = 1.0,2.0,3.0,4.0;\n"
      "\tVECTOR V;\n"
      "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n"
      "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse * V;\n[PASS1]\n\t[POSITION]\n\t\toPos = iPos;\n[END]\n",
      kEmulation);
  ASSERT_TRUE(t.ok) << t.vp->error_text << " " << t.vp->error_unknown_name;
  ASSERT_NE(t.vp->emulators[0], nullptr);
  ASSERT_NE(t.vp->emulators[1], nullptr);
  EXPECT_EQ(t.vp->emulator, t.vp->emulators[1]);
  CEmulatedVertexProgram& e = *t.vp->emulators[0];
  int k = -1, v = -1, model = -1;
  for (int i = 0; i < t.vp->vs_constant_slots; i++) {
    if (!t.vp->vs_constant_names[i]) continue;
    std::string n = t.vp->vs_constant_names[i];
    if (n == "K") k = i;
    if (n == "V") v = i;
    if (n == "MODEL") model = i;
  }
  ASSERT_GE(k, 0);
  ASSERT_GE(v, 0);
  ASSERT_GE(model, 0);
  EXPECT_EQ(e.defined[k], 1);
  EXPECT_EQ(e.constants[k].x, 1.0f);
  EXPECT_EQ(e.constants[k].w, 4.0f);
  EXPECT_EQ(e.defined[v], 1);  // a vector without value: (0, 0, 0, 0)
  EXPECT_EQ(e.constants[v].x, 0.0f);
  EXPECT_EQ(e.defined[model], 0);
  EXPECT_EQ(e.defined[VP_CONSTANT_SLOTS - 1], 0);
  ASSERT_GE(e.count, 1);
  std::string listing;
  for (int i = 0; i < e.count; i++)
    listing += std::string(e.code[i].op < 24 ? op_str[e.code[i].op] : "?") + " " + e.str_Get(e.code[i].dst) + " " +
               e.str_Get(e.code[i].src1) + " " + e.str_Get(e.code[i].src2) + "\n";
  EXPECT_EQ(e.code[0].op, EVP_OP_M4X4) << listing;
  EXPECT_EQ(e.code[0].dst, &e.oPos) << listing;
  EXPECT_EQ(e.code[0].src1, &e.iPos) << listing;
  EXPECT_EQ(e.code[0].matrix, &e.matrices[model]) << listing;
}

}  // namespace

namespace {

// A translated position program run by the emulator against numpy's
// product of the same matrices: the object matrix, then the view and
// projection one.
TEST(Emulation, TranslatedPositionProgramAgreesWithNumpy) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  Translated t = translate(
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n\tMATRIX VIEWPROJ;\n"
      "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tp = iPos *4 MODEL;\n\t\toPos = p *4 VIEWPROJ;\n"
      "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n[END]\n",
      kEmulation);
  ASSERT_TRUE(t.ok) << t.vp->error_text << " " << t.vp->error_unknown_name;
  ASSERT_NE(t.vp->emulators[0], nullptr);
  CEmulatedVertexProgram& e = *t.vp->emulators[0];
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> u(-3, 3);
  CMatrix m[2];
  const char* names[2] = {"MODEL", "VIEWPROJ"};
  for (int k = 0; k < 2; k++) {
    for (float& f : m[k].m) f = u(rng);
    for (int i = 0; i < t.vp->vs_constant_slots; i++)
      if (t.vp->vs_constant_names[i] && std::string(t.vp->vs_constant_names[i]) == names[k]) e.Set(i, m[k]);
  }
  constexpr int n = CEmulatedVertexProgram::MAX_VERTICES;
  std::vector<float> pos(3 * n), dif(4 * n, 0.5f);
  for (float& f : pos) f = u(rng);
  ASSERT_EQ(e.Exec(n, pos.data(), nullptr, nullptr, nullptr, dif.data(), nullptr, nullptr, nullptr, 4, 0, nullptr,
                   nullptr, 0),
            n);

  const std::string dir = std::filesystem::temp_directory_path() / ("qor-emulation-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir + "/in.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(m[0].m), 64);
    f.write(reinterpret_cast<const char*>(m[1].m), 64);
    f.write(reinterpret_cast<const char*>(pos.data()), pos.size() * 4);
  }
  const std::string script =
      "import numpy as np, sys\n"
      "d = sys.argv[1]\n"
      "a = np.fromfile(d + '/in.bin', np.float32)\n"
      "m0 = a[:16].reshape(4, 4).astype(np.float64); m1 = a[16:32].reshape(4, 4).astype(np.float64)\n"
      "p = a[32:].reshape(-1, 3).astype(np.float64)\n"
      "p = np.hstack([p, np.ones((len(p), 1))])\n"
      "(p @ m0 @ m1)[:, :3].astype(np.float32).tofile(d + '/out.bin')\n";
  std::ofstream(dir + "/ref.py") << script;
  ASSERT_TRUE(qor_test::run("/usr/bin/python3 " + dir + "/ref.py " + dir));
  std::vector<uint8_t> want = qor_test::read_bytes(dir + "/out.bin");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(want.size(), 3u * n * 4);
  const float* w = reinterpret_cast<const float*>(want.data());
  int bad = 0;
  for (int i = 0; i < 3 * n && bad < 5; i++) {
    float tol = 1e-5f * std::max(1.0f, std::fabs(w[i]));
    if (std::fabs(e.outPositions[i] - w[i]) > tol) {
      ADD_FAILURE() << "component " << i << ": " << e.outPositions[i] << " numpy " << w[i];
      bad++;
    }
  }
}

}  // namespace

namespace {

// A declared name that makes a line longer than a code line holds: the
// program is refused with the error record set, no line is cut. The effect
// file's header declares the matrix while translating, so the translation
// itself fails.
TEST(HLSLPrograms, OverLongDeclarationLineFailsTheOutput) {
  const std::string name(244, 'M');  // "MATRIX name;" fits, "float4x4 name[8];" does not
  Translated t = translate("[VERTEXFORMAT]\n\tXYZ\n[DEFINES]\n\tMATRIX " + name +
                               "[8];\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n"
                               "\t[SHADER]\n\t\tOut = vec4(1.0,1.0,1.0,1.0);\n[END]\n",
                           kHLSL);
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.vp->error_syntax, 1);
  EXPECT_STREQ(t.vp->error_unknown_name, "output line too long");
}

// The watched lines of a fragment program: the offsets are those of the
// joined text, counted with two characters a line and the indentation.
TEST(GLPrograms, WatchedSectionOffsets) {
  Translated t = translate(kPlain, kGL);
  ASSERT_TRUE(t.ok);
  char* text = t.vp->get_string_psh(0);
  ASSERT_NE(text, nullptr);
  for (int i = 0; i < 11; i++)
    EXPECT_EQ(t.vp->watched_section_lines[i],
              t.vp->section_line_marks[t.vp->selected_technique][0][i] + t.vp->gl_declaration_lines.count +
                  t.vp->gl_pass_declaration_lines[0].count);
  // The marks count the vertex lines before each section: POSITION first.
  EXPECT_EQ(t.vp->section_line_marks[0][0][0], 0);
  EXPECT_GT(t.vp->section_line_marks[0][0][3], 0);
  int line = t.vp->watched_section_lines[0];
  size_t want = 0;
  int depth = 0, n = 0;
  for (CElement<Code>* e = t.vp->output_lines.first; e && n < line; e = e->next, n++) {
    if (e->data.text[0] == '}') depth--;
    want += std::strlen(e->data.text) + 2 + (depth > 0 ? 2 * depth : 0);
    if (e->data.text[0] == '{') depth++;
  }
  ASSERT_LT(line, t.vp->output_lines.count);
  EXPECT_EQ(t.vp->watched_section_offsets[0], static_cast<int>(want));
  free(text);
}

}  // namespace

namespace {

// Whole keywords and braces make a GLSL control line; the letters of a
// keyword inside a name do not.
TEST(GLPrograms, ControlLinesCountWholeKeywords) {
  struct Case {
    const char* line;
    bool control;
  } cases[] = {
      {"if (r0.x<0.5)", true},        {"else", true},          {"} else {", true},
      {"for (int a0=0;a0<4;a0++)", true}, {"while (r0.x<k.x)", true}, {"{", true},
      {"}", true},                    {"r0 = diffuseTint", false}, {"r1 = transform * r0", false},
      {"gl_FrontColor = elsewhere", false}, {"r2 = awhile_b", false}, {"r3 = if_0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_gl_control_line(c.line), c.control) << c.line;
  Program vp = new_program();
  vp->statement_mode = 1;
  vp->target_family = TARGET_GL;
  CodeList list;
  vp->AddInst(&list, "r0 = diffuseTint");
  vp->AddInst(&list, "if (r0.x<0.5)");
  EXPECT_EQ(lines_of(list), (std::vector<std::string>{"r0 = diffuseTint;", "if (r0.x<0.5)"}));
  list.Free();
}

}  // namespace

namespace {

// The HLSL effect file's header: the textures, the declared constants, the
// pixel vectors, the output record and the samplers, once for the effect.
TEST(HLSLPrograms, EffectFileHeaderDeclaresTexturesAndSamplers) {
  const std::string effect =
      "[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n\tMATRIX MODEL;\n\tPSVECTOR A;\n\tTEXTURE Base;\n\tTEXTURE Detail;\n"
      "\tTEXTUREVS VBase;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n"
      "\t[MAPPING0]\n\t\toTexture0 = iTexture0;\n\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tOut = c * A;\n"
      "\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n"
      "[PASS1]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[MAPPING0]\n\t\toTexture0 = iTexture0;\n"
      "\t[SHADER]\n\t\tOut = A;\n"
      "\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n\t\tTEXTURE[1] Detail\n\t\tTEXTUREVS[0] VBase\n[END]\n";
  const struct {
    unsigned flags;
    std::vector<std::string> want;  // in this order
    std::vector<std::string> once;  // each once in the file
  } cases[] = {
      {kHLSL,
       {"Texture2D Base;", "Texture2D Detail;", "Texture2D VBase;", "float4x4 MODEL;", "float4 A;",
        "struct PS_OUTPUT", "float4 Out : SV_Target;", "struct VS_OUTPUT0", "SamplerState smp",
        "Filter = MIN_MAG_MIP_LINEAR;", "SamplerState smpvs", "struct VS_OUTPUT1", "struct VS_INPUT",
        "float4 v0 : POSITION;", "float2 v7 : TEXCOORD0;"},
       {"float4 A;", "struct PS_OUTPUT", "SamplerState smp", "struct VS_INPUT"}},
      {kHLSL & ~0x80000u,
       {"Texture Base;", "Texture VBase;", "float4 Out : COLOR0;", "sampler s0 = ", "sampler_state",
        "Texture = <Base>;", "MipFilter = LINEAR;", "sampler s1 = ", "Texture = <Detail>;", "sampler svs0 = ",
        "Texture = <VBase>;", "MipFilter = POINT;", "struct VS_INPUT"},
       {"sampler s0 = ", "sampler svs0 = "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Translated t = translate(effect, c.flags);
    ASSERT_TRUE(t.ok) << t.vp->error_text << " " << t.vp->error_unknown_name;
    char* raw = t.vp->get_string_vsh(0);
    ASSERT_NE(raw, nullptr);
    const std::vector<std::string> all = lines(raw);
    free(raw);
    int at = -1;
    for (const std::string& w : c.want) {
      auto it = std::find(all.begin() + (at + 1), all.end(), w);
      EXPECT_NE(it, all.end()) << "missing, or out of order: " << w;
      if (it != all.end()) at = static_cast<int>(it - all.begin());
    }
    for (const std::string& w : c.once) EXPECT_EQ(std::count(all.begin(), all.end(), w), 1) << w;
  }
}

}  // namespace
