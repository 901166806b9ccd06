// Effect texts drawn through the translator, the converter and the driver,
// each checked on the pixel it draws: sampler filters and addressing, the
// vertex-texture read, the bare SecondarySign and two-bone skinning.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/render/shader/gl/translated_effect.h"

namespace {

// 2 x 2 texels, all different: red, green / blue, white (top row first).
const uint8_t kQuad[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

// The value GL's bilinear filter gives at (u, v) of kQuad with repeat
// addressing, channel c in 0..255.
float bilinear(float u, float v, int c) {
  auto wrap = [](int i) { return ((i % 2) + 2) % 2; };
  float x = u * 2 - 0.5f, y = v * 2 - 0.5f;
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  auto texel = [&](int i, int j) { return float(kQuad[wrap(j) * 2 + wrap(i)][c]); };
  float top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
  float bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

// The texel the nearest filter picks, with repeat addressing.
float nearest(float u, float v, int c) {
  auto wrap = [](float t) { return int(std::floor((t - std::floor(t)) * 2)); };
  return float(kQuad[wrap(v) * 2 + wrap(u)][c]);
}

std::string pixel_text(const std::string& shader, const std::string& states, const std::string& defines = "") {
  return "[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n\tPSVECTOR A;\n\tPSVECTOR B;\n\tTEXTURE Base;\n" + defines +
         "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n\t[SHADER]\n" + shader +
         "\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n\t\tTEXTURE[1] Base\n" + states + "[END]\n";
}

class TranslatedDraw : public GLTest {
 protected:
  std::unique_ptr<ValueDraw> value_draw;
  ValueDraw& draw() { return *value_draw; }

  void SetUp() override {
    GLTest::SetUp();
    if (!IsSkipped()) value_draw = std::make_unique<ValueDraw>();
  }
  void TearDown() override {
    value_draw.reset();
    GLTest::TearDown();
  }

  // Translates, attaches and draws; false (with a failure) when any step refuses.
  bool run(TranslatedEffect& t, const std::string& text, RGBA& got, void (*bind)(TranslatedEffect&) = nullptr) {
    std::string error;
    if (!t.translate(text, error)) {
      ADD_FAILURE() << error << "\n" << text;
      return false;
    }
    if (!draw().attach(t.effect, error)) {
      ADD_FAILURE() << error << "\n" << t.effect.text;
      return false;
    }
    if (bind) bind(t);
    got = draw().draw(0.0f);
    draw().release_program();
    return true;
  }
};

// The Point filter of a stage reads the nearest texel and the other stages
// the bilinear mix, both repeating outside 0..1.
TEST_F(TranslatedDraw, SamplerFiltersAndAddressing) {
  int tex = MTLAddTexture(&kQuad[0][0], 2, 2);
  struct Case {
    const char* state;  // render-state line of stage 0
    bool point;
    float u, v;
  } cases[] = {
      {"", false, 0.4f, 0.4f},                   // between all four texels
      {"\t\tMIN[0] POINT\n", true, 0.4f, 0.4f},  // the top-left texel alone
      {"\t\tMIN[0] POINT\n", true, 0.6f, 0.3f},  // top right
      {"\t\tMIN[0] LINEAR\n", false, 0.1f, 0.6f},
      {"", false, 1.15f, 0.25f},                 // repeat: the right column wraps in
      {"\t\tMIN[0] POINT\n", true, 1.8f, -0.3f},  // repeat in both directions
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + std::to_string(c.u) + ", " + std::to_string(c.v));
    TranslatedEffect t;
    RGBA got;
    static float uv[2];
    uv[0] = c.u;
    uv[1] = c.v;
    static int texture;
    texture = tex;
    bool drawn = run(t, pixel_text("\t\tb = sample(0,A);\n\t\tOut = b;\n", c.state), got, [](TranslatedEffect& e) {
      set_vector(e.effect, "A", {uv[0], uv[1], 0, 0});
      e.texture("Base", texture);
    });
    if (!drawn) continue;
    const int g[3] = {got.r, got.g, got.b};
    for (int k = 0; k < 3; k++) {
      float want = c.point ? nearest(c.u, c.v, k) : bilinear(c.u, c.v, k);
      EXPECT_NEAR(g[k], want, 3.0f) << "channel " << k;
    }
  }
}

// SecondarySign is -1 in every component the result takes, written with or
// without an empty argument list.
TEST_F(TranslatedDraw, SecondarySignWithAndWithoutParentheses) {
  struct Case {
    const char* statements;
    int want[4];
  } cases[] = {
      {"\t\tflip = SecondarySign;\n\t\tflip = flip * A;\n\t\tOut = flip + B;\n", {64, 64, 64, 64}},
      {"\t\tflip = SecondarySign();\n\t\tflip = flip * A;\n\t\tOut = flip + B;\n", {64, 64, 64, 64}},
      {"\t\tflip = B;\n\t\tflip.x = SecondarySign;\n\t\tflip.x = flip.x + 1.25;\n\t\tOut = flip;\n", {64, 128, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    TranslatedEffect t;
    RGBA got;
    if (!run(t, pixel_text(c.statements, ""), got, [](TranslatedEffect& e) {
          set_vector(e.effect, "A", {0.25f, 0.25f, 0.25f, 0.25f});
          set_vector(e.effect, "B", {0.5f, 0.5f, 0.5f, 0.5f});
        }))
      continue;
    EXPECT_RGBA(got, c.want[0], c.want[1], c.want[2], c.want[3]);
  }
}

// A vertex-stage read takes the coordinate input with or without a selection.
TEST_F(TranslatedDraw, VertexTextureReadOfTheCoordinateInput) {
  const uint8_t texel[4] = {51, 102, 153, 204};
  int tex = MTLAddTexture(texel, 1, 1);
  for (const char* read : {"sampleVS(0, iTexture0)", "sampleVS(0, iTexture0.xy)", "sampleVS(0,iTexture0)"}) {
    SCOPED_TRACE(read);
    std::string text = std::string("[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n\tTEXTUREVS VBase;\n[TECHNIQUE]\n[PASS0]\n") +
                       "\t[POSITION]\n\t\toPos = iPos;\n\t\tb = " + read + ";\n\t[MAPPING0]\n\t\toTexture0 = b;\n" +
                       "\t[SHADER]\n\t\tOut = Tex0;\n\t[RENDER_STATE]\n\t\tTEXTUREVS[0] VBase\n[END]\n";
    TranslatedEffect t;
    std::string error;
    if (!t.translate(text, error)) {
      ADD_FAILURE() << error;
      continue;
    }
    ASSERT_TRUE(draw().attach(t.effect, error)) << error << "\n" << t.effect.text;
    t.texture("VBase", tex, true);
    EXPECT_RGBA(draw().draw(0.0f), 51, 102, 153, 204);
    draw().release_program();
  }
}

// Two bones that are not the identity, weighted 0.25 and 0.75: the library's
// two-bone sum keeps its first weighted term while the second is compiled.
TEST_F(TranslatedDraw, TwoBoneSkinningWeighsBothBones) {
  const char* text =
      "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0 BLEND\n[DEFINES]\n\tMATRIX PALETTE[4];\n[TECHNIQUE]\n[PASS0]\n"
      "\t[POSITION]\n\t\tp = WeightedCalculatePartial(iPos,PALETTE);\n\t\toPos = iPos;\n"
      "\t[MAPPING0]\n\t\toTexture0 = p;\n"
      "\t[SHADER]\n\t\tOut = Tex0;\n[END]\n";
  TranslatedEffect t;
  std::string error;
  ASSERT_TRUE(t.translate(text, error)) << error;
  TestMesh m;
  m.vb.format = 5;
  m.vb.skinning = true;
  m.pos = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
  m.nor.assign(9, 0);
  m.tex[0].assign(6, 0);
  // Bone 1 with weight 0.25, bone 2 with weight 0.75 (packed as 2 x bone + weight).
  for (int i = 0; i < 3; i++) m.skin.insert(m.skin.end(), {2 * 1 + 0.25f, 2 * 2 + 0.75f, 0, 0});
  m.idx = {0, 1, 2};
  m.upload();
  m.vb.program = &t.effect.program;
  m.vb.effect_slot = MTLSetProgramVertexBuffer(&m.vb);
  ASSERT_GE(m.vb.effect_slot, 0) << MTLLastError() << "\n" << t.effect.text;
  // Bone 1 moves every point to (0.8, 0, 0), bone 2 to (0, 0.4, 0.8); the
  // position's own coordinates are multiplied by 0, so only the rows of
  // translation count: 0.25 (0.8, 0, 0, 1) + 0.75 (0, 0.4, 0.8, 1).
  ShaderParameter& palette = t.effect.param("PALETTE", 2);
  memset(palette.matrix_array, 0, sizeof palette.matrix_array);
  palette.matrix_array[1][12] = 0.8f;
  palette.matrix_array[1][15] = 1;
  palette.matrix_array[2][13] = 0.4f;
  palette.matrix_array[2][14] = 0.8f;
  palette.matrix_array[2][15] = 1;
  palette.highest_index = 3;
  palette.changed = 1;
  m.vb.dirty = 1;
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 0);
  MTLSetViewport(0, 0, 1, 1);
  MTLSetZBufferStencil(1, 0);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 3, &m.vb);
  EXPECT_RGBA(screen(0, 0), 51, 77, 153, 255);  // (0.2, 0.3, 0.6, 1)
  MTLFlipDoubleBuffer();
  MTLFreeProgramVertexBuffer(&m.vb);
}

// Vertex constants reach the binding point the effect reads, whatever
// buffer it draws: a plain effect drawn over a morph buffer, then over a
// plain buffer, shows its constant both times.
TEST_F(TranslatedDraw, VertexConstantsFollowTheEffectNotTheBuffer) {
  const char* text =
      "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tVECTOR TINT;\n[TECHNIQUE]\n[PASS0]\n"
      "\t[POSITION]\n\t\toPos = iPos;\n\t[MAPPING0]\n\t\toTexture0 = TINT;\n"
      "\t[SHADER]\n\t\tOut = Tex0;\n[END]\n";
  TranslatedEffect t;
  std::string error;
  ASSERT_TRUE(t.translate(text, error)) << error;
  const std::vector<float> tri = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
  TestMesh morph, plain;
  for (TestMesh* m : {&morph, &plain}) {
    m->vb.format = 5;
    m->pos = tri;
    m->nor.assign(9, 0);
    m->tex[0].assign(6, 0);
    m->idx = {0, 1, 2};
  }
  morph.mpos = {tri, tri};
  morph.mnor = {std::vector<float>(9, 0), std::vector<float>(9, 0)};
  morph.upload();
  plain.upload();
  morph.vb.program = plain.vb.program = &t.effect.program;
  morph.vb.effect_slot = MTLSetProgramVertexBuffer(&morph.vb);
  ASSERT_GE(morph.vb.effect_slot, 0) << MTLLastError();
  plain.vb.effect_slot = morph.vb.effect_slot;
  plain.vb.shares_program = true;
  set_vector(t.effect, "TINT", {0.2f, 0.4f, 0.6f, 0.8f});
  MTLBegin();
  MTLSetViewport(0, 0, 1, 1);
  MTLSetZBufferStencil(1, 0);
  for (TestMesh* m : {&morph, &plain, &morph}) {
    SCOPED_TRACE(m == &morph ? "morph buffer" : "plain buffer");
    m->vb.dirty = 1;
    MTLClearVideoAndZbuffer(0, 0, 0, 0);
    MTLDrawPrimitives(&m->vb, &m->vb);
    EXPECT_RGBA(screen(0, 0), 51, 102, 153, 204);
  }
  MTLFlipDoubleBuffer();
  MTLFreeProgramVertexBuffer(&morph.vb);
}

}  // namespace
