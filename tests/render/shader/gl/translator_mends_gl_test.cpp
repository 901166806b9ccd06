// Translations drawn on Mesa: passes whose pixel code comes from the
// texture-stage render states (OpenGL family, against hand-written fragment
// programs of the same operations), conditions that hold calls, and two
// passes that both carry the same shader functions (the OpenGL family and
// the live road).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/render/shader/gl/compat_context.h"
#include "tests/render/shader/gl/translated_effect.h"

namespace {

constexpr unsigned kMendsGLFlags = 0x1 | 0x800 | 0x1000 | 0x2000 | 0x40000;

std::string mends_take(char* text) {
  std::string s = text ? text : "";
  free(text);
  return s;
}

// The programs of one pass for the OpenGL family; empty with the error.
struct GLPass {
  std::string vert, frag, error;
};

GLPass gl_pass(const std::string& effect, int pass) {
  GLPass out;
  CVertexProgram* vp = new CVertexProgram();
  vp->reset(-1);
  if (!vp->read_shader(effect.c_str(), kMendsGLFlags)) {
    out.error = std::string("translation failed at '") + vp->error_text + "' " + vp->error_unknown_name;
  } else if (pass >= vp->get_pass_count()) {
    out.error = "no such pass";
  } else {
    out.vert = "#version 120\n" + mends_take(vp->get_string_vsh(pass));
    out.frag = "#version 120\n" + mends_take(vp->get_string_psh(pass));
  }
  vp->Free();
  delete vp;
  return out;
}

// 2 x 2 texels, all different (first row first).
const uint8_t kStageTexels[4][4] = {{200, 40, 90, 255}, {30, 220, 60, 128}, {120, 90, 250, 64}, {250, 250, 20, 200}};

// Draws a 4 x 4 quad with a constant vertex colour and the texture bound to
// Base, through a linked program; the pixels, bottom row first.
std::vector<uint8_t> draw_stage_quad(CompatContext& gl, GLuint program) {
  GLuint tex = gl.texture(&kStageTexels[0][0], 2, 2, false);
  gl.UseProgram(program);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gl.UniformMatrix4fv(gl.GetUniformLocation(program, "MODEL"), 1, GL_FALSE, identity);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, tex);
  gl.Uniform1i(gl.GetUniformLocation(program, "Base"), 0);
  const float pos[6][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
  float col[6][4];
  for (auto& c : col) {
    c[0] = 0.6f;
    c[1] = 0.3f;
    c[2] = 0.9f;
    c[3] = 0.5f;
  }
  const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  std::vector<uint8_t> px = gl.draw(
      program, {{"VertexPosition", 4, &pos[0][0]}, {"VertexColor", 4, &col[0][0]}, {"MultiTexCoord0", 2, &uv[0][0]}},
      6, 4, 4);
  gl.DeleteTextures(1, &tex);
  return px;
}

TEST(RenderStateRouteGL, StageOperationsDrawLikePlainPrograms) {
  CompatContext gl;
  if (!gl.open()) QOR_SKIP_OR_FAIL("no compatibility-profile context from Mesa");
  struct Case {
    const char* states;
    const char* reference;  // t the texel, d the vertex colour
  };
  const Case cases[] = {
      {"COLOROP[0] MODULATE\n\t\tCOLORARG1[0] TEXTURE\n\t\tCOLORARG2[0] DIFFUSE\n\t\tALPHAOP[0] SELECTARG1\n"
       "\t\tALPHAARG1[0] TEXTURE\n",
       "vec4(t.rgb * d.rgb, t.a)"},
      {"COLOROP[0] ADD\n\t\tCOLORARG1[0] TEXTURE\n\t\tCOLORARG2[0] DIFFUSE\n\t\tALPHAOP[0] MODULATE\n"
       "\t\tALPHAARG1[0] TEXTURE\n\t\tALPHAARG2[0] DIFFUSE\n",
       "vec4(t.rgb + d.rgb, t.a * d.a)"},
      {"COLOROP[0] SUBTRACT\n\t\tCOLORARG1[0] TEXTURE\n\t\tCOLORARG2[0] DIFFUSE\n\t\tALPHAOP[0] SELECTARG2\n"
       "\t\tALPHAARG2[0] DIFFUSE\n",
       "vec4(t.rgb - d.rgb, d.a)"},
      {"COLOROP[0] MODULATE2X\n\t\tCOLORARG1[0] TEXTURE\n\t\tCOLORARG2[0] DIFFUSE\n\t\tALPHAOP[0] DISABLE\n",
       "vec4(2.0 * t.rgb * d.rgb, 1.0)"},
      // The alpha operations read the colour arguments.
      {"COLOROP[0] SELECTARG2\n\t\tCOLORARG1[0] TEXTURE\n\t\tCOLORARG2[0] DIFFUSE\n\t\tALPHAOP[0] SELECTARG1\n",
       "vec4(d.rgb, t.a)"},
      {"COLOROP[0] DOT3\n\t\tCOLORARG1[0] TEXTURE\n\t\tCOLORARG2[0] DIFFUSE\n\t\tALPHAOP[0] DISABLE\n",
       "vec4(vec3(2.0 * dot(t.rgb - 0.5, d.rgb - 0.5)), 1.0)"},
      {"COLOROP[0] ADDSIGNED\n\t\tCOLORARG1[0] TEXTURE\n\t\tCOLORARG2[0] DIFFUSE\n\t\tALPHAOP[0] DISABLE\n",
       "vec4(t.rgb + d.rgb - 1.0, 1.0)"},
      // A second stage over the first one's result.
      {"COLOROP[0] MODULATE\n\t\tCOLORARG1[0] TEXTURE\n\t\tCOLORARG2[0] DIFFUSE\n\t\tALPHAOP[0] DISABLE\n"
       "\t\tTEXTURE[1] Base\n\t\tCOLOROP[1] ADD\n\t\tCOLORARG1[1] CURRENT\n\t\tCOLORARG2[1] TEXTURE\n",
       "vec4(t.rgb * d.rgb + t.rgb, 1.0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.states);
    const std::string effect =
        std::string("[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n[DEFINES]\n\tMATRIX MODEL;\n\tTEXTURE Base;\n[TECHNIQUE]\n"
                    "[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"
                    "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n\t[MAPPING1]\n\t\toTexture1.xy = iTexture0.xy;\n"
                    "\t[RENDER_STATE]\n\t\tTexture[0] Base\n\t\t") +
        c.states + "[END]\n";
    GLPass p = gl_pass(effect, 0);
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.frag.find("gl_FragColor = gl_Color;"), std::string::npos) << p.frag;
    const std::string reference =
        "#version 120\nuniform sampler2D Base;\nvoid main(void)\n{\n  vec4 t = texture2D(Base, gl_TexCoord[0].xy);\n"
        "  vec4 d = gl_Color;\n  gl_FragColor = " +
        std::string(c.reference) + ";\n}\n";
    std::string log;
    GLuint translated = gl.program(p.vert, p.frag, log);
    ASSERT_NE(translated, 0u) << log << p.frag;
    GLuint plain = gl.program(p.vert, reference, log);
    ASSERT_NE(plain, 0u) << log << reference;
    const std::vector<uint8_t> got = draw_stage_quad(gl, translated), want = draw_stage_quad(gl, plain);
    gl.DeleteProgram(translated);
    gl.DeleteProgram(plain);
    ASSERT_EQ(got.size(), want.size());
    int lit = 0;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_NEAR(got[i], want[i], 1) << "byte " << i << "\n" << p.frag;
      lit += want[i] > 0;
    }
    EXPECT_GT(lit, 16) << "the reference drew something";
  }
}

}  // namespace

// --- conditions holding calls; shader functions in two passes ------------------

namespace {

// Pixel (0, 0) of a pass drawn through the live road (the Metal text
// converted by the GPU back end) over a 1 x 1 target.
RGBA live_pass_value(TestMesh& mesh, int pass) {
  mesh.vb.dirty = 1;
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 0);
  MTLSetViewport(0, 0, 1, 1);
  MTLSetZBufferStencil(1, 0);
  MTLDrawPrimitivesRangePass(pass, &mesh.vb, 0, 0, 0, 3, &mesh.vb);
  uint8_t* p = MTLGetRawScreen();
  RGBA c{p[0], p[1], p[2], p[3]};
  free(p);
  MTLFlipDoubleBuffer();
  return c;
}

// Pixel (0, 0) of a pass's OpenGL-family programs drawn on Mesa, with the
// pixel vectors set; false with the log.
bool gl_pass_value(const GLPass& p, const std::vector<std::pair<const char*, V4>>& vectors, uint8_t out[4],
                   std::string& log) {
  CompatContext gl;
  if (!gl.open()) {
    log = "no compatibility-profile context from Mesa";
    return false;
  }
  GLuint program = gl.program(p.vert, p.frag, log);
  if (!program) return false;
  gl.UseProgram(program);
  for (const auto& [name, v] : vectors) gl.Uniform4fv(gl.GetUniformLocation(program, name), 1, v.data());
  const float pos[9] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
  const float uv[6] = {0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> px = gl.draw(program, {{"VertexPosition", 3, pos}, {"MultiTexCoord0", 2, uv}}, 3, 1, 1);
  gl.DeleteProgram(program);
  for (int c = 0; c < 4; c++) out[c] = px[static_cast<size_t>(c)];
  return true;
}

int to_byte(float v) { return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

class TranslatorMendsRoads : public GLTest {};

TEST_F(TranslatorMendsRoads, ConditionsHoldingCallsTakeTheRightBranch) {
  struct Case {
    const char* shader;
    V4 a, b, want;
  };
  const char* call = "\t\tk = A;\n\t\tif (A.y < dot(A,B)) k = B;\n\t\tOut = k;\n";
  const char* grouped = "\t\tk = A;\n\t\tif ((A.x * 2.0 > B.x) && (A.z < max(A.w,B.w))) {\n\t\t\tk = B;\n\t\t}\n\t\tOut = k;\n";
  // The call is evaluated again on every iteration.
  const char* loop = "\t\tk = A;\n\t\tm = B;\n\t\twhile (k.x < dot(A,B) * m.w);\n\t\t\tk.x = k.x + 0.125;\n\t\t\tm.w = min(m.w + 1.0,2.0);\n"
                     "\t\tendwhile;\n\t\tOut = k;\n";
  const V4 a1 = {0.2f, 0.1f, 0.3f, 1.0f}, a2 = {0.2f, 0.9f, 0.3f, 1.0f}, b1 = {0.5f, 0.5f, 0.5f, 0.4f};
  const V4 a3 = {0.3f, 0.2f, 0.5f, 0.2f}, a4 = {0.2f, 0.2f, 0.5f, 0.2f}, a5 = {0.3f, 0.2f, 0.8f, 0.2f};
  const V4 b3 = {0.5f, 0.1f, 0.9f, 0.7f};
  const Case cases[] = {
      // dot(A.xyz, B.xyz) = 0.3 against A.y 0.1, then 0.7 against 0.9.
      {call, a1, b1, b1},
      {call, a2, b1, a2},
      {grouped, a3, b3, b3},
      {grouped, a4, b3, a4},
      {grouped, a5, b3, a5},
      // The bound rises from 0.3 to 0.6 after the first step: 0.2, 0.325,
      // 0.45, 0.575 pass and 0.7 ends the loop (0.325 with a bound computed
      // once).
      {loop, a1, {0.5f, 0.5f, 0.5f, 1.0f}, {0.7f, 0.1f, 0.3f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shader);
    const std::string text = "[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n\tPSVECTOR A;\n\tPSVECTOR B;\n[TECHNIQUE]\n"
                             "[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n\t[SHADER]\n" +
                             std::string(c.shader) + "[END]\n";
    const V4& want = c.want;
    // The live road.
    TranslatedEffect live;
    std::string error;
    ASSERT_TRUE(live.translate(text, error)) << error;
    ValueDraw draw;
    ASSERT_TRUE(draw.attach(live.effect, error)) << error << live.effect.text;
    set_vector(live.effect, "A", c.a);
    set_vector(live.effect, "B", c.b);
    const RGBA got = draw.draw(0.0f);
    draw.release_program();
    EXPECT_NEAR(got.r, to_byte(want[0]), 1);
    EXPECT_NEAR(got.g, to_byte(want[1]), 1);
    EXPECT_NEAR(got.b, to_byte(want[2]), 1);
    EXPECT_NEAR(got.a, to_byte(want[3]), 1);
    // The OpenGL family.
    GLPass p = gl_pass(text, 0);
    ASSERT_TRUE(p.error.empty()) << p.error;
    uint8_t px[4];
    std::string log;
    const bool drawn = gl_pass_value(p, {{"A", c.a}, {"B", c.b}}, px, log);
    ASSERT_TRUE(test_context()->make_current());
    ASSERT_TRUE(drawn) << log << p.frag;
    for (int k = 0; k < 4; k++) EXPECT_NEAR(px[k], to_byte(want[static_cast<size_t>(k)]), 1) << k << "\n" << p.frag;
  }
}

// Each pass carries its own [FUNCTIONS] and [PSFUNCTIONS] with the same
// names and other bodies: each pass's code defines them once and calls its
// own bodies.
TEST_F(TranslatorMendsRoads, PassesCarryingTheSameFunctionsCallTheirOwn) {
  auto pass = [](int n, const char* vertex_body, const char* pixel_body) {
    const std::string p = std::to_string(n);
    return "[PASS" + p + "]\n\t[POSITION]\n\t\toPos = iPos;\n\t[DIFFUSE]\n\t\tc = vec4(0.8,0.4,0.2,1.0);\n" +
           "\t\toDiffuse = shade(c);\n\t[SHADER]\n\t\tOut = tinted(Diffuse);\n" +
           "[FUNCTIONS]\n\tshade(float4 c)\n\t{\n\t\t" + vertex_body + "\n\t\tr;\n\t};\n" +
           "[PSFUNCTIONS]\n\ttinted(float4 c)\n\t{\n\t\t" + pixel_body + "\n\t\tt;\n\t};\n";
  };
  const std::string text = "[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n\tPSVECTOR TINT;\n[TECHNIQUE]\n" +
                           pass(0, "r = c * 0.5;", "t = c * TINT;") + pass(1, "r = c * 0.25;", "t = c + TINT;") +
                           "[END]\n";
  const V4 tint = {0.5f, 0.25f, 0.1f, 0.5f};
  const V4 c = {0.8f, 0.4f, 0.2f, 1.0f};
  V4 want[2];
  for (size_t k = 0; k < 4; k++) {
    want[0][k] = c[k] * 0.5f * tint[k];
    want[1][k] = c[k] * 0.25f + tint[k];
  }
  TranslatedEffect live;
  std::string error;
  ASSERT_TRUE(live.translate(text, error)) << error;
  ValueDraw draw;
  ASSERT_TRUE(draw.attach(live.effect, error)) << error << live.effect.text;
  set_vector(live.effect, "TINT", tint);
  for (int p = 0; p < 2; p++) {
    SCOPED_TRACE(p);
    const RGBA got = live_pass_value(draw.mesh, p);
    const int g[4] = {got.r, got.g, got.b, got.a};
    for (size_t k = 0; k < 4; k++) EXPECT_NEAR(g[k], to_byte(want[p][k]), 1) << "live road, channel " << k;

    GLPass gp = gl_pass(text, p);
    ASSERT_TRUE(gp.error.empty()) << gp.error;
    auto count = [](const std::string& s, const std::string& word) {
      int n = 0;
      for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) n++;
      return n;
    };
    EXPECT_EQ(count(gp.vert, "vec4 shade("), 1) << gp.vert;
    EXPECT_EQ(count(gp.frag, "vec4 tinted("), 1) << gp.frag;
    uint8_t px[4];
    std::string log;
    const bool drawn = gl_pass_value(gp, {{"TINT", tint}}, px, log);
    ASSERT_TRUE(test_context()->make_current());
    ASSERT_TRUE(drawn) << log << gp.vert << gp.frag;
    for (size_t k = 0; k < 4; k++) EXPECT_NEAR(px[k], to_byte(want[p][k]), 1) << "GL, channel " << k;
  }
  draw.release_program();
}

}  // namespace
