#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "xserver.h"

namespace {

struct Mouse : XTest {
  SDL_Rect r{};
  void SetUp() override {
    XTest::SetUp();
    if (!x.usable) return;
    open_window(true);
    SDL_GetWindowPosition(GetSDLWindowC(), &r.x, &r.y);
    SDL_GetWindowSize(GetSDLWindowC(), &r.w, &r.h);
  }
  // Moves the pointer and waits until the window has seen it there and SDL
  // gives the window the mouse focus, so that a button pressed next reaches
  // the window.
  bool move_to(int vx, int vy) {
    EXPECT_EQ(run_status("xdotool mousemove " + std::to_string(r.x + vx) + " " + std::to_string(r.y + vy)), 0);
    return pump_until([vx, vy] { return xMouse == vx && yMouse == vy && SDL_GetMouseFocus() == GetSDLWindowC(); });
  }
};

TEST_F(Mouse, PositionIsInViewPointsFromTheTopLeft) {
  REQUIRE_X();
  ASSERT_TRUE(move_to(10, 0));
  ASSERT_TRUE(move_to(r.w - 1, r.h - 1));
}

TEST_F(Mouse, ButtonsAndControlClick) {
  REQUIRE_X();
  ASSERT_TRUE(move_to(100, 100));
  ASSERT_EQ(run_status("xdotool mousedown 1"), 0);
  ASSERT_TRUE(pump_until([] { return Bouton[0] == 1; })) << "step 1";
  EXPECT_EQ(Bouton[1], 0);
  ASSERT_EQ(run_status("xdotool mouseup 1 mousedown 3"), 0);
  ASSERT_TRUE(pump_until([] { return Bouton[0] == 0 && Bouton[1] == 1; })) << "step 2";
  ASSERT_EQ(run_status("xdotool mouseup 3"), 0);
  ASSERT_TRUE(pump_until([] { return Bouton[1] == 0; })) << "step 3";
  // Control with the left button reads as the right button for as long as both are held.
  ASSERT_EQ(run_status("xdotool keydown Control_L mousedown 1"), 0);
  ASSERT_TRUE(pump_until([] { return Bouton[1] == 1; })) << "step 4";
  EXPECT_EQ(Bouton[0], 0);
  pump_pending();
  EXPECT_EQ(Bouton[0], 0);
  EXPECT_EQ(Bouton[1], 1);
  ASSERT_EQ(run_status("xdotool mouseup 1 keyup Control_L"), 0);
  ASSERT_TRUE(pump_until([] { return Bouton[1] == 0 && TabKeys[KEY_LCONTROL] == 0; })) << "step 5";
  EXPECT_EQ(Bouton[0], 0);
}

// A press and its release that reach one pump (xdotool's click sends both
// at once) still give that frame the pressed button; the next frame has
// it released.
TEST_F(Mouse, AClickInsideOneFrameIsSeenPressedForThatFrame) {
  REQUIRE_X();
  ASSERT_TRUE(move_to(100, 100));
  for (int b : {1, 3}) {
    run_status("xdotool click " + std::to_string(b));
    const int k = b == 1 ? 0 : 1;
    EXPECT_TRUE(pump_until([k] { return Bouton[k] == 1; })) << "button " << b;
    ReadEvents();
    EXPECT_EQ(Bouton[k], 0) << "button " << b;
  }
}

TEST_F(Mouse, WheelHoldsTheLastDirectionOfTheFrameOnly) {
  REQUIRE_X();
  ASSERT_TRUE(move_to(100, 100));
  run_status("xdotool click 4");
  ASSERT_TRUE(pump_until([] { return WHEEL == -1; }));
  ReadEvents();
  EXPECT_EQ(WHEEL, 0);
  run_status("xdotool click 5");
  ASSERT_TRUE(pump_until([] { return WHEEL == 1; }));
  // A horizontal scroll has a vertical delta of 0: the wheel stays at 0.
  run_status("xdotool click 6 click 7");
  pump_pending();
  EXPECT_EQ(WHEEL, 0);
}

}  // namespace
