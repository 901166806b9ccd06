// Gamepads through SDL's raw joystick API, mapped by HID usage: button usage
// n is SDL button n-1, the stick axes are X (0x30) and Y (0x31) as 8-bit
// values, the first hat is the hat switch (0x39).
#include <SDL.h>

#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "platform/linux/input.h"

int GAMEPAD = 0;
int gamepadbuttons[20] = {};
float VIRTUALXMOUSE = 0, VIRTUALYMOUSE = 0;
int VIRTUALMOUSECENTER = 0;

void AppMacDelegate::setupGamepad() {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  SDL_JoystickEventState(SDL_ENABLE);
  for (int i = 0; i < SDL_NumJoysticks(); ++i) gamepadWasAdded(i);
}

void gamepadWasAdded(int device_index) {
  if (!SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device_index))) SDL_JoystickOpen(device_index);
}

void gamepadWasRemoved(int instance_id) {
  if (SDL_Joystick* j = SDL_JoystickFromInstanceID(instance_id)) SDL_JoystickClose(j);
}

struct ButtonUse {
  int usage, key, slot;  // slot -1: no gamepadbuttons entry
};
static const ButtonUse buttons[] = {
    {1, 32, 0}, {2, 13, 1}, {3, 27, 12}, {4, KEY_RSHIFT, 4}, {5, KEY_LSHIFT, 5}, {6, 32, -1},
    {7, KEY_LCOMMAND, 7}, {8, KEY_RCOMMAND, 8}, {10, 9, 11}, {11, 9, 11}, {12, 27, 12},
};

static void stick(float& v, int value) {
  if (value <= 63)
    v -= 5;
  else if (value >= 192)
    v += 5;
  else if (!VIRTUALMOUSECENTER)
    v = 0;
}

static void hat(int value) {
  if (value > 7 && value != 15) return;
  int* keys = MyUI.keys;
  const bool c = value == 15;
  keys[KEY_UP] = !c && (value == 7 || value == 0 || value == 1);
  keys[KEY_RIGHT] = !c && value >= 1 && value <= 3;
  keys[KEY_DOWN] = !c && value >= 3 && value <= 5;
  keys[KEY_LEFT] = !c && value >= 5 && value <= 7;
}

void gamepadAction(int type, int usage, int value) {
  if (type == 2) {
    GAMEPAD = 1;
    for (const ButtonUse& b : buttons) {
      if (b.usage != usage) continue;
      MyUI.keys[b.key] = value;
      if (b.slot >= 0) gamepadbuttons[b.slot] = value;
    }
  } else if (type == 1) {
    GAMEPAD = 1;
    if (usage == 0x30) stick(VIRTUALXMOUSE, value);
    else if (usage == 0x31) stick(VIRTUALYMOUSE, value);
    else if (usage == 0x39) hat(value);
  }
}

int HatToHIDC(uint8_t h) {
  switch (h) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 1;
    case SDL_HAT_RIGHT: return 2;
    case SDL_HAT_RIGHTDOWN: return 3;
    case SDL_HAT_DOWN: return 4;
    case SDL_HAT_LEFTDOWN: return 5;
    case SDL_HAT_LEFT: return 6;
    case SDL_HAT_LEFTUP: return 7;
    case SDL_HAT_CENTERED: return 15;
    default: return 8;  // opposite directions at once: no direction
  }
}

void GamepadEventC(const SDL_Event& e) {
  switch (e.type) {
    case SDL_JOYDEVICEADDED: gamepadWasAdded(e.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: gamepadWasRemoved(e.jdevice.which); break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: gamepadAction(2, e.jbutton.button + 1, e.jbutton.state == SDL_PRESSED); break;
    case SDL_JOYAXISMOTION:
      if (e.jaxis.axis < 2) gamepadAction(1, 0x30 + e.jaxis.axis, (int(e.jaxis.value) + 32768) >> 8);
      break;
    case SDL_JOYHATMOTION:
      if (e.jhat.hat == 0) gamepadAction(1, 0x39, HatToHIDC(e.jhat.value));
      break;
    default: break;
  }
}
