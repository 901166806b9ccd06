// The player's default orbit camera: the mouse wheel zooms (the orbit's
// distance), and the tilt a right-button drag gives stops above the floor
// plane of the target (the engine has -y up, so the camera's y relative to
// the target stays below 0).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/linux/events.h"
#include "player/render.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/player/player_gl.h"
#include "tests/support/support.h"

TEST(Orbit, TheWheelZoomsAndTheTiltStaysAboveTheFloor) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  ANIM = 0;
  Scene.OrbitDistance = 10.0f;
  Scene.OrbitAngleX = 0;
  Scene.OrbitAngleY = -128;
  const auto length = [] { return std::sqrt(Camera.x * Camera.x + Camera.y * Camera.y + Camera.z * Camera.z); };
  WHEEL = -1;
  onInteractions();
  EXPECT_NEAR(Scene.OrbitDistance, 9.0f, 1e-4f) << "the wheel away from the user comes nearer";
  EXPECT_NEAR(length(), 9.0f, 1e-3f);
  WHEEL = 1;
  onInteractions();
  EXPECT_NEAR(Scene.OrbitDistance, 10.0f, 1e-4f);
  WHEEL = 0;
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
