#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "platform/linux/input.h"
#include "xserver.h"

namespace {

// A virtual pad: 2 axes, 12 buttons, 1 hat, seen through the event pump.
struct Gamepad : ::testing::Test {
  SDL_Joystick* pad = nullptr;
  void SetUp() override {
    std::memset(&MyUI, 0, sizeof MyUI);
    std::memset(TabKeys, 0, sizeof TabKeys);
    std::memset(gamepadbuttons, 0, sizeof gamepadbuttons);
    GAMEPAD = 0;
    VIRTUALXMOUSE = VIRTUALYMOUSE = 0;
    VIRTUALMOUSECENTER = 0;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 12, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    AppMacDelegate().setupGamepad();
    pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(pad, nullptr);
    ReadEvents();
  }
  void TearDown() override { AppQuitSDL(); }
  void button(int b, bool down) {
    SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0);
    ReadEvents();
  }
  void axis(int a, int value) {
    SDL_JoystickSetVirtualAxis(pad, a, Sint16(value));
    ReadEvents();
  }
  void hat(Uint8 value) {
    SDL_JoystickSetVirtualHat(pad, 0, value);
    ReadEvents();
  }
};

TEST_F(Gamepad, ButtonsMapToKeysAndButtonSlots) {
  struct Case {
    int sdl_button, key, slot;  // slot -1: none
  } cases[] = {
      {0, 32, 0},           {1, 13, 1},           {2, 27, 12}, {3, KEY_RSHIFT, 4},
      {4, KEY_LSHIFT, 5},   {5, 32, -1},          {6, KEY_LCOMMAND, 7},
      {7, KEY_RCOMMAND, 8}, {9, 9, 11},           {10, 9, 11}, {11, 27, 12},
  };
  for (const Case& c : cases) {
    button(c.sdl_button, true);
    EXPECT_EQ(TabKeys[c.key], 1) << c.sdl_button;
    if (c.slot >= 0) {
      EXPECT_EQ(gamepadbuttons[c.slot], 1) << c.sdl_button;
    }
    EXPECT_EQ(GAMEPAD, 1);
    button(c.sdl_button, false);
    EXPECT_EQ(TabKeys[c.key], 0) << c.sdl_button;
    if (c.slot >= 0) {
      EXPECT_EQ(gamepadbuttons[c.slot], 0) << c.sdl_button;
    }
  }
  // Usage 9 maps to nothing.
  button(8, true);
  for (int k = 0; k < KEY_COUNT; ++k) ASSERT_EQ(TabKeys[k], 0) << k;
}

TEST_F(Gamepad, StickMovesTheVirtualMouseAgainstTheThresholds) {
  struct Case {
    int axis, raw;
    float x, y;
  } steps[] = {
      {0, -16640, -5, 0},  // 8-bit 63: left
      {0, -32768, -10, 0},
      {0, -16384, 0, 0},   // 64: centred, back to 0
      {0, 16383, 0, 0},    // 191: still centred
      {0, 16384, 5, 0},    // 192: right
      {1, 32767, 5, 5},
      {1, -32768, 5, 0},
  };
  for (const Case& s : steps) {
    axis(s.axis, s.raw);
    EXPECT_FLOAT_EQ(VIRTUALXMOUSE, s.x) << s.raw;
    EXPECT_FLOAT_EQ(VIRTUALYMOUSE, s.y) << s.raw;
  }
  EXPECT_EQ(GAMEPAD, 1);
  VIRTUALMOUSECENTER = 1;
  axis(0, 0);
  EXPECT_FLOAT_EQ(VIRTUALXMOUSE, 5);
}

TEST_F(Gamepad, HatDrivesTheArrowKeys) {
  TabKeys[KEY_UP] = TabKeys[KEY_LEFT] = 1;
  hat(SDL_HAT_RIGHTDOWN);
  EXPECT_EQ(TabKeys[KEY_DOWN], 1);
  EXPECT_EQ(TabKeys[KEY_RIGHT], 1);
  EXPECT_EQ(TabKeys[KEY_UP], 0);
  EXPECT_EQ(TabKeys[KEY_LEFT], 0);
  hat(SDL_HAT_LEFTUP);
  EXPECT_EQ(TabKeys[KEY_UP], 1);
  EXPECT_EQ(TabKeys[KEY_LEFT], 1);
  EXPECT_EQ(TabKeys[KEY_DOWN], 0);
  hat(SDL_HAT_CENTERED);
  for (int k = KEY_UP; k <= KEY_RIGHT; ++k) EXPECT_EQ(TabKeys[k], 0) << k;
}

TEST(GamepadHat, SdlBitsToHidDirections) {
  EXPECT_EQ(HatToHIDC(SDL_HAT_UP), 0);
  EXPECT_EQ(HatToHIDC(SDL_HAT_RIGHTUP), 1);
  EXPECT_EQ(HatToHIDC(SDL_HAT_RIGHT), 2);
  EXPECT_EQ(HatToHIDC(SDL_HAT_RIGHTDOWN), 3);
  EXPECT_EQ(HatToHIDC(SDL_HAT_DOWN), 4);
  EXPECT_EQ(HatToHIDC(SDL_HAT_LEFTDOWN), 5);
  EXPECT_EQ(HatToHIDC(SDL_HAT_LEFT), 6);
  EXPECT_EQ(HatToHIDC(SDL_HAT_LEFTUP), 7);
  EXPECT_EQ(HatToHIDC(SDL_HAT_CENTERED), 15);
  // Values 8 to 14 change nothing.
  int keys_before[4] = {1, 0, 1, 0};
  for (int k = 0; k < 4; ++k) MyUI.keys[KEY_UP + k] = keys_before[k];
  gamepadAction(1, 0x39, HatToHIDC(SDL_HAT_UP | SDL_HAT_DOWN));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(MyUI.keys[KEY_UP + k], keys_before[k]);
}

}  // namespace
