// The shadow switches through their registry rows: a script changes the
// technique the whole-scene draw takes (out-of-range methods draw as the
// stencil technique) and the player's shadow level; the light trees'
// answers for a point; and the shadow maps' settings.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "mesh/bsp/bsplight.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "tests/mesh/bsp/shadow_scene.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class Shadows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override { ActualScene = q.get(); }
  void TearDown() override { ActualScene = &Scene; }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
};

}  // namespace

TEST_F(Shadows, ScriptsSwitchTheTechniqueAndTheShadowLevel) {
  struct Case {
    const char* row;
    int value, method, interior, dynamic, technique;
  };
  const Case cases[] = {
      {"renderDrawShadowMapping", 2, 2, 2, 2, 2},
      {"renderDrawShadowMappingInterior", 3, 2, 3, 2, 2},
      {"renderDrawShadowMappingDynamic", 1, 2, 3, 1, 2},
      {"setShadersMethod", 1, 1, 1, 1, 1},
      {"renderDrawShadowMapping", 9, 9, 9, 9, 0},
      {"renderDrawShadowMapping", -4, -4, -4, -4, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(call(k.row, Args().i(k.value)), 0) << k.row;
    EXPECT_EQ(q->ShadowMethod, k.method) << k.row << " " << k.value;
    EXPECT_EQ(q->InteriorShadowMethod, k.interior) << k.row;
    EXPECT_EQ(q->DynamicShadowMethod, k.dynamic) << k.row;
    EXPECT_EQ(DrawTechnique(*q), k.technique) << k.row << " " << k.value;
  }
  const int keep = STENCILSHADOW_MANIA;
  for (int level : {0, 2, 1}) {
    EXPECT_EQ(call("setShadows", Args().i(level)), 0);
    EXPECT_EQ(STENCILSHADOW_MANIA, level);
  }
  STENCILSHADOW_MANIA = keep;
}

TEST_F(Shadows, ScriptsAskTheLightTreesAboutAPoint) {
  C3DAPIBASE api;
  api.LightCount = 2;
  C3DAPIBASE* const keep = q->RenderApi;
  q->RenderApi = &api;
  q->nbLights = 2;
  const shadow::Box block{{-1, -1, -1}, {1, 1, 1}};
  const CVector sun{0, 1, 0}, lamp{0, -5, 0};  // both above the block (-y is up)
  float under[3] = {0, 3, 0}, beside[3] = {4, 3, 0};
  EXPECT_EQ(call("getBSPDayLight", Args().s(under, 3)), 0) << "no sun tree says nothing is lit";
  q->DaylightBSP = new CBSPLight;
  shadow::BuildLight(*q->DaylightBSP, {block}, sun, true);
  q->BSPLights[1] = new CBSPLight;
  shadow::BuildLight(*q->BSPLights[1], {block}, lamp, false);
  struct Case {
    const char* row;
    int light;
    float* point;
    int want;
  } cases[] = {
      {"getBSPDayLight", 0, under, 0}, {"getBSPDayLight", 0, beside, 1}, {"getBSPLight", 1, under, 0},
      {"getBSPLight", 1, beside, 1},   {"getBSPLight", 0, under, 1},     {"getBSPLight", 2, under, -1},
      {"getBSPLight", -1, under, -1},
  };
  for (const Case& c : cases) {
    Args a;
    if (std::string(c.row) == "getBSPLight") a.i(c.light);
    EXPECT_EQ(call(c.row, a.s(c.point, 3)), c.want) << c.row << " " << c.light << " at x " << c.point[0];
  }
  q->RenderApi = keep;
}

// The shadow maps' settings: the four maps turn about the vertical by the
// given angle (0 is the identity; the vertical map stays straight up), a
// light's penumbra factor is kept for the lights of the table only, and the
// lights' own pair of depth offsets replaces the default while it is on.
TEST_F(Shadows, ScriptsSetTheShadowMapsSettings) {
  CVector rest[4], turned[4];
  CMatrix id;
  id.Id();
  qor_draw::FourtyDirections(id, rest);
  EXPECT_EQ(call("shadowsFourtyVerticalAngulus", Args().f(35)), 0);
  qor_draw::FourtyDirections(MATRIXROTATIONLIGHTFOURTY, turned);
  EXPECT_NEAR(turned[3].y, 1.0f, 1e-5f);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(turned[k].y, rest[k].y, 1e-5f) << k;
    // The turn about y: the horizontal parts meet at 35 degrees.
    const float h = rest[k].x * rest[k].x + rest[k].z * rest[k].z;
    EXPECT_NEAR((turned[k].x * rest[k].x + turned[k].z * rest[k].z) / h, std::cos(35 * 3.14159265f / 180), 1e-4f) << k;
  }
  EXPECT_EQ(call("shadowsFourtyVerticalAngulus", Args().f(0)), 0);
  qor_draw::FourtyDirections(MATRIXROTATIONLIGHTFOURTY, turned);
  for (int k = 0; k < 4; k++) EXPECT_NEAR((turned[k] - rest[k]).Norme(), 0.0f, 1e-5f) << k;

  QORDrawFrame& f = DrawFrameOf(*q);
  EXPECT_EQ(call("setShadowsInteriorPenumbra", Args().i(3).f(0.2f)), 0);
  EXPECT_FLOAT_EQ(qor_draw::InteriorPenumbra(f, 3), 0.2f);
  for (int light : {-1, -666, API_LIGHTS, 9000})
    EXPECT_EQ(call("setShadowsInteriorPenumbra", Args().i(light).f(0.5f)), -1) << light;
  for (int light = 0; light < API_LIGHTS; light++) {
    if (light == 3) continue;
    ASSERT_FLOAT_EQ(f.interiorPenumbra[light], QOR_DEFAULT_PENUMBRA) << light;
  }

  // The polar map's surface; a negative one is none.
  for (const auto& [given, kept] : {std::pair{50052, 50052}, std::pair{-3, 0}, std::pair{0, 0}}) {
    EXPECT_EQ(call("activateFourtyProbe", Args().i(given)), 0) << given;
    EXPECT_EQ(f.fourtyProbeTarget, kept) << given;
  }

  const CVector keep = VECTOR_MULTI;
  EXPECT_EQ(call("setVarsLights", Args().i(1).f(0.01f).f(0.02f)), 0);
  qor_draw::SetupVarsShadowMapping(*q, 0);
  EXPECT_FLOAT_EQ(VECTOR_MULTI.x, 0.01f);
  EXPECT_FLOAT_EQ(VECTOR_MULTI.z, 0.02f);
  // Only 1 switches the override on: 2 (or 0) switches it off.
  for (int off : {2, 0}) {
    EXPECT_EQ(call("setVarsLights", Args().i(1).f(0.01f).f(0.02f)), 0);
    EXPECT_EQ(call("setVarsLights", Args().i(off).f(0.5f).f(0.5f)), 0);
    qor_draw::SetupVarsShadowMapping(*q, 0);
    EXPECT_FLOAT_EQ(VECTOR_MULTI.x, 0.00125f) << off;
    EXPECT_FLOAT_EQ(VECTOR_MULTI.z, 0.00025f) << off;
  }
  VECTOR_MULTI = keep;
}

// The drawing hooks' rows: each setter installs the running script's
// function of that name in its own field (an unknown name leaves the field
// as it was), the two resets clear their own sets, the getters answer the
// record the passes fill, and the dynamic lights' reach follows its rows.
TEST_F(Shadows, DrawingHookRowsSetTheirOwnFields) {
  auto program = std::make_unique<Program>();
  Fonction* loop = program->CreateFAnnexes("LOOP", 0);
  Fonction* hook = program->CreateFAnnexes("HOOK", 0);
  for (Fonction* f : {loop, hook}) f->program = program.get();
  QORDrawFrame& f = DrawFrameOf(*q);
  struct Row {
    const char* name;
    Fonction* QORDrawFrame::*field;
    bool pre_reset, after_reset;
  };
  const Row rows[] = {
      {"setPreShaderExterior", &QORDrawFrame::preShaderExterior, true, false},
      {"setPreShaderLighting", &QORDrawFrame::preShaderLighting, true, false},
      {"setPreShaderDynamic", &QORDrawFrame::preShaderDynamic, true, false},
      {"setPreShaderAfterTime", &QORDrawFrame::preShaderAfterTime, true, false},
      {"setPreShaderAfterClones", &QORDrawFrame::preShaderAfterClones, true, false},
      {"setAfterShaderExterior", &QORDrawFrame::afterShaderExterior, true, true},
      {"setAfterShaderLighting", &QORDrawFrame::afterShaderLighting, true, true},
      {"setAfterShaderDynamic", &QORDrawFrame::afterShaderDynamic, false, true},
  };
  char name[] = "HOOK", unknown[] = "NOTHING";
  function_in_execution = loop;
  for (const char* reset : {"resetPreShader", "resetAfterShader"}) {
    for (const Row& r : rows) {
      EXPECT_EQ(call(r.name, Args().t(name, sizeof name)), 0) << r.name;
      EXPECT_EQ(f.*r.field, hook) << r.name;
      EXPECT_EQ(call(r.name, Args().t(unknown, sizeof unknown)), 0) << r.name;
      EXPECT_EQ(f.*r.field, hook) << r.name << ": an unknown name keeps the hook";
    }
    EXPECT_EQ(call(reset, Args()), 0);
    const bool pre = reset[5] == 'P';
    for (const Row& r : rows) EXPECT_EQ(f.*r.field, (pre ? r.pre_reset : r.after_reset) ? nullptr : hook) << reset << " " << r.name;
  }
  function_in_execution = nullptr;
  call("resetPreShader", Args());
  call("resetAfterShader", Args());

  f.preShaderLightIndex = -666, f.preShaderShadowing = 1, f.preShaderDetails = 7, f.preShaderLightType = 3;
  EXPECT_EQ(call("getPreShaderLightIndex", Args()), -666);
  EXPECT_EQ(call("getPreShaderShadowing", Args()), 1);
  EXPECT_EQ(call("getPreShaderDetails", Args()), 7);
  EXPECT_EQ(call("getPreShaderLightType", Args()), 3);

  EXPECT_EQ(call("setFullDrawDynamicLight", Args().i(5)), 0);
  EXPECT_EQ(f.fullDrawDynamicLight, 1);
  EXPECT_EQ(call("setFullDrawDynamicLight", Args().i(0)), 0);
  EXPECT_EQ(f.fullDrawDynamicLight, 0);
  EXPECT_EQ(call("setNiterRecursDynamicLight", Args().i(4)), 0);
  EXPECT_EQ(f.dynamicLightDepth, 4);
}

// isAddedEnvMapping answers 1 for an environment-mapped added object and 0
// for any other, an empty slot and a number past the table.
TEST_F(Shadows, IsAddedEnvMappingAnswersForTheAddedObject) {
  CObject3D plain, mapped;
  mapped.Env = 1;
  q->AddedObjects[0] = &plain;
  q->AddedObjects[1] = &mapped;
  q->nbAddedObjects = 3;
  for (const auto& [n, want] : {std::pair{0, 0}, {1, 1}, {2, 0}, {3, 0}, {-1, 0}, {1 << 20, 0}})
    EXPECT_EQ(call("isAddedEnvMapping", Args().i(n)), want) << n;
  q->AddedObjects[0] = q->AddedObjects[1] = nullptr;
  q->nbAddedObjects = 0;
}
