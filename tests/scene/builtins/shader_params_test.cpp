// Parameters of script effects through the registry rows, read back from
// the GPU: a slot's effect drawn over the screen shows the value the script
// sent, matrices arrive transposed, and bad slots, unknown names, array
// elements past the declared size and arguments of the wrong size send
// nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "formats/image.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/effect_attach.h"
#include "render/shader/vertexprogram.h"
#include "scene/classQOR.h"
#include "scene/script_effects.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

const char kEffect[] =
    "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n\tMATRIX BONES[4];\n\tVECTOR OFFSETS[3];\n"
    "\tPSVECTOR TINT;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[SHADER]\n\t\tOut = TINT;\n[END]\n";

struct Rgba {
  int r, g, b, a;
};

// The record the holder keeps for the name, null when none was made.
const ShaderParameter* record(CVertexBuffer* vb, const char* name) {
  for (const ShaderParameter* p = vb->Program->parameter_bindings.first; p; p = p->next)
    if (std::strcmp(p->name, name) == 0) return p;
  return nullptr;
}

class SceneGLShaderParams : public ::testing::Test {
 protected:
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  QOR* saved = nullptr;
  bool ready = false;
  CVertexBuffer quad;
  static constexpr int kSlot = 6;

  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    ScriptBuiltinsInstall();
    saved = ActualScene;
    ActualScene = scene.get();
    ScriptEffectSwitchesReset();
    ASSERT_EQ(call("createShaderFromString", Args().i(kSlot).t(kEffect)), 1);
    ASSERT_NE(fx(), nullptr) << debug_str_shader_compilation;
    Render.SetParams(PARAM_BLEND, 0);
    Render.SetParams(PARAM_CULL, 0);
    // A clip-space square over the whole screen.
    quad.Type = VB_POSITION | VB_COLOR;
    quad.Init(4, 6);
    const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; i++) quad.SetVertex(i, xy[i][0], xy[i][1], 0.5f);
    quad.SetIndices(0, 0, 1, 2);
    quad.SetIndices(1, 0, 2, 3);
    quad.UnlockVertices();
    quad.UnlockIndices();
    ready = true;
  }
  void TearDown() override {
    if (!ready) return;
    quad.Release();
    // Back to the renderer's start-up culling for the suites after this one.
    Render.SetParams(PARAM_CULL, 1);
    Render.SetParams(PARAM_CULL, 5);
    ScriptEffectsFreeAll(scene.get());
    EXPECT_EQ(AllocatedShaders.count, 0);
    ActualScene = saved;
  }
  CVertexBuffer* fx() { return ScriptEffectSlot(scene.get(), kSlot); }

  // Draws the square through the slot's effect; the pixel at (x, y) of the
  // 32 x 32 frame.
  Rgba draw_at(int x, int y) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 0);
    MTLDrawPrimitives(quad.Sync(), fx()->Sync());
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    const uint8_t* p = img.data + (size_t(y) * size_t(img.width) + size_t(x)) * 4;
    Rgba c{p[0], p[1], p[2], p[3]};
    free(img.data);
    return c;
  }
};

void expect_near(Rgba got, Rgba want) {
  EXPECT_NEAR(got.r, want.r, 1);
  EXPECT_NEAR(got.g, want.g, 1);
  EXPECT_NEAR(got.b, want.b, 1);
  EXPECT_NEAR(got.a, want.a, 1);
}

// Each value form reaches the pixel stage as the script gave it; the
// three-value forms send 0 as the fourth component.
TEST_F(SceneGLShaderParams, ValueFormsReachTheGpu) {
  float v3[3] = {0.75f, 0.5f, 0.25f};
  struct Case {
    const char* row;
    Args args;
    Rgba pixel;
  } cases[] = {
      {"setVectorXYZW", Args().i(kSlot).t("TINT").f(0.25f).f(0.5f).f(0.75f).f(1.0f), {64, 128, 191, 255}},
      {"setVectorXYZWPublic", Args().i(kSlot).t("TINT").f(1.0f).f(0.0f).f(0.0f).f(0.5f), {255, 0, 0, 128}},
      {"setVectorXYZ", Args().i(kSlot).t("TINT").f(1.0f).f(0.0f).f(0.0f), {255, 0, 0, 0}},
      {"setVectorXYZPublic", Args().i(kSlot).t("TINT").f(0.0f).f(1.0f).f(0.0f), {0, 255, 0, 0}},
      {"setFloat", Args().i(kSlot).t("TINT").f(0.5f), {128, 128, 128, 0}},
      {"setFloatPublic", Args().i(kSlot).t("TINT").f(0.25f), {64, 64, 64, 0}},
      {"setVector", Args().i(kSlot).t("TINT").s(v3, 3), {191, 128, 64, 0}},
      {"setVectorPublic", Args().i(kSlot).t("TINT").s(v3, 3), {191, 128, 64, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(call(c.row, c.args), 0);
    expect_near(draw_at(16, 16), c.pixel);
  }
}

// A script matrix with its translation in elements 3, 7 and 11 reaches the
// effect with it in 12, 13 and 14: the square moves right by half the
// screen.
TEST_F(SceneGLShaderParams, MatricesArriveTransposed) {
  call("setVectorXYZW", Args().i(kSlot).t("TINT").f(1).f(1).f(1).f(1));
  float m[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(call("setMatrix", Args().i(kSlot).t("MODEL").s(m, 16)), 0);
  const ShaderParameter* p = record(fx(), "MODEL");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->matrix[12], 1.0f);
  EXPECT_EQ(p->matrix[3], 0.0f);
  expect_near(draw_at(8, 16), {0, 0, 0, 0});
  expect_near(draw_at(24, 16), {255, 255, 255, 255});

  EXPECT_EQ(call("setArrayMatrix", Args().i(kSlot).t("BONES").i(3).s(m, 16)), 0);
  const ShaderParameter* bones = record(fx(), "BONES");
  ASSERT_NE(bones, nullptr);
  EXPECT_EQ(bones->matrix_array[3][12], 1.0f);
  float v[3] = {1, 2, 3};
  EXPECT_EQ(call("setArrayVector", Args().i(kSlot).t("OFFSETS").i(2).s(v, 3)), 0);
  ASSERT_NE(record(fx(), "OFFSETS"), nullptr);
  EXPECT_EQ(record(fx(), "OFFSETS")->vector_array[2][1], 2.0f);
}

// Bad slots answer -1, empty slots and unknown names 0; none of them, nor
// an element past the declared size or a vector where a matrix is read,
// sends anything.
TEST_F(SceneGLShaderParams, BadAddressesSendNothing) {
  float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  float v[3] = {9, 9, 9};
  struct Case {
    const char* row;
    int slot;
    const char* name;
    int answer;
  } cases[] = {
      {"setFloat", 64, "TINT", -1},   {"setFloat", -1, "TINT", -1},  {"setFloat", 7, "TINT", 0},
      {"setFloat", kSlot, "NOPE", 0}, {"setVectorXYZW", kSlot, "NOPE", 0}, {"setWorld", kSlot, "NOPE", 0},
      {"setView", 99, "MODEL", -1},   {"setShaderTexture", kSlot, "NOPE", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.slot) + " " + c.name);
    EXPECT_EQ(call(c.row, Args().i(c.slot).t(c.name).f(1).f(1).f(1).f(1)), c.answer);
  }
  EXPECT_EQ(record(fx(), "NOPE"), nullptr);
  EXPECT_EQ(call("setArrayMatrix", Args().i(kSlot).t("BONES").i(0).s(v, 3)), -1) << "a vector is no matrix";
  EXPECT_EQ(call("setMatrix", Args().i(kSlot).t("MODEL").s(v, 3)), -1);
  const ShaderParameter* bones = record(fx(), "BONES");
  const ShaderParameter* offsets = record(fx(), "OFFSETS");
  ASSERT_TRUE(bones && offsets) << "declared arrays have their records from the start";
  const float before = bones->matrix_array[0][0];
  EXPECT_EQ(call("setArrayMatrix", Args().i(kSlot).t("BONES").i(4).s(m, 16)), 0);
  EXPECT_EQ(call("setArrayMatrix", Args().i(kSlot).t("BONES").i(-1).s(m, 16)), 0);
  EXPECT_EQ(call("setArrayVector", Args().i(kSlot).t("OFFSETS").i(3).s(v, 3)), 0);
  EXPECT_EQ(bones->matrix_array[0][0], before);
  EXPECT_NE(offsets->vector_array[3][0], 9.0f);
  EXPECT_EQ(call("setNewAssociation", Args().i(64)), -1);
  EXPECT_EQ(call("setNewAssociation", Args().i(-1)), -1);
  EXPECT_EQ(call("setNewAssociation", Args().i(7)), 0);
  EXPECT_EQ(call("setNewAssociation", Args().i(kSlot)), 0);
}

// The render API's matrices under the script's name; the inverses are
// those of View and of View x Proj.
TEST_F(SceneGLShaderParams, RenderMatricesUnderAName) {
  CMatrix view;
  view.Id();
  view.m[12] = 3;
  view.m[0] = 2;
  Render.ViewMatrix = view;
  Render.ProjMatrix.Id();
  Render.ProjMatrix.m[5] = 4;
  ASSERT_EQ(call("setView", Args().i(kSlot).t("MODEL")), 0);
  EXPECT_EQ(record(fx(), "MODEL")->matrix[12], 3.0f);
  ASSERT_EQ(call("setInverseView", Args().i(kSlot).t("MODEL")), 0);
  EXPECT_FLOAT_EQ(record(fx(), "MODEL")->matrix[0], 0.5f);
  EXPECT_FLOAT_EQ(record(fx(), "MODEL")->matrix[12], -1.5f);
  ASSERT_EQ(call("setInverseViewProj", Args().i(kSlot).t("MODEL")), 0);
  EXPECT_FLOAT_EQ(record(fx(), "MODEL")->matrix[5], 0.25f);
  Render.ViewMatrix.Id();
  Render.ProjMatrix.Id();
}

// The quads' effect and the texture stages.
TEST_F(SceneGLShaderParams, QuadEffectAndStages) {
  EXPECT_EQ(call("setQuadShader", Args().i(kSlot)), 0);
  EXPECT_EQ(Render.OverClassQuadEffect, fx());
  EXPECT_EQ(call("resetQuadShader", Args()), 0);
  EXPECT_EQ(Render.OverClassQuadEffect, nullptr);
  EXPECT_EQ(call("setQuadShader", Args().i(kSlot)), 0);
  EXPECT_EQ(call("setQuadShader", Args().i(70)), 0);
  EXPECT_EQ(Render.OverClassQuadEffect, nullptr) << "a number without an effect gives the quads theirs";
  const int before = Render.StageTexture[1];
  EXPECT_EQ(call("setTexture", Args().i(8).i(50038)), 0);
  EXPECT_EQ(Render.StageTexture[1], before);
  EXPECT_EQ(call("setTexture", Args().i(1).i(50038)), 0);
  EXPECT_EQ(Render.StageTexture[1], -1);
  Render.SetTexture(1, before);
}

}  // namespace
