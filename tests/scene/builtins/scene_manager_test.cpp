// The scene manager's small rows through the registry: the colour setters
// of the acting scene, the pad's switches and the keyboard query, the
// virtual-object rows on a scene without virtual objects, and the
// section-1 variables KEY, SPEED, NBFRAMES and GLOW on the animation store
// and the primary scene.
#include <gtest/gtest.h>

#include <memory>

#include "scene/anim_store.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

struct SceneManager : ::testing::Test {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  QOR* saved = nullptr;
  void SetUp() override {
    ScriptBuiltinsInstall();
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override { ActualScene = saved; }
};

TEST_F(SceneManager, ColourSettersWriteTheActingScenesColours) {
  scene->AmbientColor = scene->InteriorColor = scene->DaylightColor = {0, 0, 0, 0.5f};
  float c[3] = {0.25f, 0.5f, 0.75f};
  struct Case {
    const char* row;
    CVector4 QOR::*colour;
  } cases[] = {{"setAmbient", &QOR::AmbientColor},
               {"setAmbientSecond", &QOR::InteriorColor},
               {"setDayLightColor", &QOR::DaylightColor}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.row);
    EXPECT_EQ(call(k.row, Args().s(c, 3)), 0);
    const CVector4& got = scene.get()->*k.colour;
    EXPECT_EQ(got.x, 0.25f);
    EXPECT_EQ(got.y, 0.5f);
    EXPECT_EQ(got.z, 0.75f);
    EXPECT_EQ(got.w, 0.5f) << "the fourth value stays";
  }
  EXPECT_EQ(call("setDayLightVector", Args().s(c, 3)), 0);
  EXPECT_EQ(scene->SunDirection.z, 0.75f);
  EXPECT_EQ(call("setAmbient", Args().i(3)), -1) << "an argument that is not a vector";
  ActualScene = nullptr;
  EXPECT_EQ(call("setAmbient", Args().s(c, 3)), -1);
}

TEST_F(SceneManager, PadRowsKeepTheirSwitches) {
  EXPECT_EQ(call("hasRealKeyboard", Args()), 1);
  for (const char* row : {"forgetVirtualPad", "updateVirtualPad", "activateVirtualPad"})
    EXPECT_EQ(call(row, Args().i(1).i(1).i(1).i(1)), 0) << row;
  struct Case {
    const char* row;
    int32_t* value;
  } cases[] = {{"drawVirtualPad", &DRAWVIRTUALPAD}, {"splitViewPad", &SPLITVIEWPAD}, {"specialPad", &SPECIALPAD}};
  for (const Case& k : cases) {
    EXPECT_EQ(call(k.row, Args().i(1)), 0);
    EXPECT_EQ(*k.value, 1) << k.row;
    call(k.row, Args().i(0));
    EXPECT_EQ(*k.value, 0) << k.row;
  }
}

TEST_F(SceneManager, VirtualObjectRowsOnAnAddedObjectWithoutOne) {
  EXPECT_EQ(call("secondaryGetSceneVirtualAdded", Args().i(3)), -1);
  EXPECT_EQ(call("scaleVirtualObject", Args().i(3).f(2.0f)), 0);
  EXPECT_EQ(call("poseVirtualObject", Args().i(3).i(0).i(1).f(0.5f)), 0);
  EXPECT_EQ(call("secondaryGetSceneVirtualAdded", Args().i(-5)), -1);
}

TEST_F(SceneManager, SectionOneVariablesAddressTheAnimationAndThePrimaryScene) {
  struct Case {
    const char* name;
    int32_t* target;
  } cases[] = {{"KEY", &Anim.KEY}, {"SPEED", &Anim.SPEED}, {"NBFRAMES", &Anim.NBFRAMES}, {"GLOW", &Scene.GlowLevel}};
  for (const Case& k : cases) {
    const int row = qor::registry::find_named(k.name);
    ASSERT_GE(row, 0) << k.name;
    EXPECT_EQ(Translate[row].target_int, k.target) << k.name;
  }
}

}  // namespace
