// The state of the built-ins' globals when main starts.
#include <gtest/gtest.h>

#include "script/runtime/runtime.h"
#include "script/runtime/startup_state.h"

namespace {

bool is_identity(const CMatrix& m) {
  for (int i = 0; i < 16; i++)
    if (m.m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

TEST(StartupState, GlobalsAtProcessStart) {
  for (const CMatrix* m : {&WORLD_VIEW_PROJ_VIEWPORT, &WORLD_VIEW_PROJ, &WORLD_VIEW, &VIEW_PROJ_VIEWPORT,
                           &VIEW_PROJ, &saREFLECTION, &DA_mat, &BAKMVIEW})
    EXPECT_TRUE(is_identity(*m));
  EXPECT_TRUE(is_identity(SceneStackMatrices[0]));
  EXPECT_TRUE(is_identity(SceneStackMatrices[SCENE_STACK_SIZE - 1]));
  EXPECT_EQ(SceneStackInts[SCENE_STACK_SIZE - 1], 0);
  for (const VideoFrameCache& c : frameVideoCache) {
    EXPECT_EQ(c.frame, -1);
    EXPECT_EQ(c.size, 0);
  }
  for (const LinkedListSlot& s : LinkedLists) {
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.lists, nullptr);
  }
  EXPECT_EQ(COLOR_PARTICLES.x + COLOR_PARTICLES.y + COLOR_PARTICLES.z, 3.0f);
  EXPECT_EQ(CentreENV.x + CentreENV.y + CentreENV.z, 0.0f);
  EXPECT_EQ(VALUE_MEMORY_RECENT_ANDROID, 1);
  EXPECT_EQ(load_another_qor, 0);
}

}  // namespace
