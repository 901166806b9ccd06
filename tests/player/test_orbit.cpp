// The player's default orbit camera: the mouse wheel zooms (the orbit's
// distance, through the focus's damped zoom velocity), and the tilt a right-button drag gives stops above the floor
// plane of the target (the engine has -y up, so the camera's y relative to
// the target stays below 0).
#include <gtest/gtest.h>

#include <cmath>

#include "editor/camera_focus.h"
#include "platform/linux/events.h"
#include "scene/anim_play.h"
#include "script/runtime/script_globals.h"
#include "player/prog.h"
#include "player/render.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/player/player_gl.h"
#include "tests/support/support.h"

TEST(Orbit, TheWheelZoomsAndTheTiltStaysAboveTheFloor) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  PlayerEditorToolsInstall();  // the focus reads the snapshot's wheel
  ANIM = 0;
  Scene.OrbitDistance = 10.0f;
  Scene.OrbitAngleX = 0;
  Scene.OrbitAngleY = -128;
  LEVELEDIT_TIME_DT = 1;
  velZoom = 0;
  // No selection to focus on: the orbit stays about the origin.
  Target = Decalage = {0, 0, 0};
  const auto length = [] { return std::sqrt(Camera.x * Camera.x + Camera.y * Camera.y + Camera.z * Camera.z); };
  // The wheel pushes the zoom velocity; it dies away by 0.85 a frame.
  WHEEL = -1;
  onInteractions();
  EXPECT_NEAR(Scene.OrbitDistance, 9.96f, 1e-4f) << "the wheel away from the user comes nearer";
  EXPECT_NEAR(length(), 10.0f, 1e-3f) << "the camera of this frame was placed before the zoom";
  EXPECT_EQ(WHEEL, 0) << "the focus consumes the wheel";
  onInteractions();
  EXPECT_NEAR(Scene.OrbitDistance, 9.96f - 0.034f, 1e-4f);
  EXPECT_NEAR(length(), 9.96f, 1e-3f);
  velZoom = 0;
  Scene.OrbitDistance = 10.0f;
  // A drag down by 200 points would tilt by 800 units, past the floor.
  Bouton[1] = 1;
  xMouse = yMouse = 100;
  onInteractions();
  yMouse = 300;
  onInteractions();
  EXPECT_EQ(Scene.OrbitAngleY, -1);
  onInteractions();
  EXPECT_LT(Camera.y, 0.0f) << "the camera stays above the floor plane";
  // Up by 1,000 points: it stops short of a half turn over the top.
  yMouse = -700;
  onInteractions();
  EXPECT_EQ(Scene.OrbitAngleY, -2047);
  onInteractions();
  EXPECT_LT(Camera.y, 0.0f);
  Bouton[1] = 0;
  onInteractions();
  Scene.OrbitAngleY = -128;
}
