// The shadow switches through their registry rows: a script changes the
// technique the whole-scene draw takes (out-of-range methods draw as the
// stencil technique) and the player's shadow level.
#include <gtest/gtest.h>

#include <memory>

#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw_frame.h"
#include "scene/scene_run.h"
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
