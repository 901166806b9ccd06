// The shadow switches through their registry rows: a script changes the
// technique the whole-scene draw takes (out-of-range methods draw as the
// stencil technique) and the player's shadow level; and the light trees'
// answers for a point.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mesh/bsp/bsplight.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw_frame.h"
#include "scene/scene_run.h"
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
