#pragma once
// Keyboard, mouse and gamepad: window-system input turned into engine key
// codes and written into the staging record (platform/linux/events.h).
#include <cstdint>

union SDL_Event;
struct xkb_keymap;

// Keyboard: SDL key events, characters from the X keymap (xkbcommon).
void keyDown(const SDL_Event& e);
void keyUp(const SDL_Event& e);
// Loads the keymap of the X server's core keyboard; without X there is none.
// Called at start and whenever the layout changes.
bool LoadKeymapC();
void FreeKeymapC();
// Engine code of a character: itself below 256, U+F700..F7FF minus 0xF600,
// else 0 (ignored).
int CharToKeyCodeC(uint32_t c);
// The SDL scancode of the key whose unshifted character is `c`; 0xFFFF when
// no key gives it or when there is no keymap.
uint16_t keyCodeForChar(char c);
uint16_t keyCodeForCharWithLayout(char c, xkb_keymap* layout);
// Sets KEYBOARD_LAYOUT from the key that types a and z.
void DetectKeyboardLayoutC();
int convertkeymap(int c, bool shift, bool option);
// Circumflex / diaeresis of a vowel (Latin-1), the vowel itself otherwise.
int DeadKeyTranslateC(int dead, int c);

// Mouse.
void mouseMoved(int x, int y);
// A button's press or release. A release that comes in the same pump as
// its press is held back until the next pump (BeginButtonPumpC), so the
// frame of a quick click sees the button pressed.
void mouseButton(int sdl_button, bool down);
// Called as each pump starts: applies the releases held back.
void BeginButtonPumpC();
void scrollWheel(float dy);

// Gamepads: SDL's raw joystick API, mapped by HID usage.
extern int GAMEPAD;
extern int gamepadbuttons[20];
extern float VIRTUALXMOUSE, VIRTUALYMOUSE;
extern int VIRTUALMOUSECENTER;
void gamepadWasAdded(int device_index);
void gamepadWasRemoved(int instance_id);
// type 2 button, 1 misc (axes, hat); usage as in the HID tables.
void gamepadAction(int type, int usage, int value);
// SDL joystick events routed to gamepadAction.
void GamepadEventC(const SDL_Event& e);
// SDL hat bits to the HID hat value: 0 up, clockwise to 7 up-left, 15 centred.
int HatToHIDC(uint8_t sdl_hat);
