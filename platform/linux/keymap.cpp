#include "platform/linux/keymap.h"

#include <SDL.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/linux/app.h"
#include "platform/linux/input.h"

// Keys are matched by their XKB position names, which do not depend on the
// server's key code set.
struct KeyName {
  SDL_Scancode scancode;
  const char* name;
};
static const KeyName key_names[] = {
    {SDL_SCANCODE_A, "AC01"}, {SDL_SCANCODE_B, "AB05"}, {SDL_SCANCODE_C, "AB03"}, {SDL_SCANCODE_D, "AC03"},
    {SDL_SCANCODE_E, "AD03"}, {SDL_SCANCODE_F, "AC04"}, {SDL_SCANCODE_G, "AC05"}, {SDL_SCANCODE_H, "AC06"},
    {SDL_SCANCODE_I, "AD08"}, {SDL_SCANCODE_J, "AC07"}, {SDL_SCANCODE_K, "AC08"}, {SDL_SCANCODE_L, "AC09"},
    {SDL_SCANCODE_M, "AB07"}, {SDL_SCANCODE_N, "AB06"}, {SDL_SCANCODE_O, "AD09"}, {SDL_SCANCODE_P, "AD10"},
    {SDL_SCANCODE_Q, "AD01"}, {SDL_SCANCODE_R, "AD04"}, {SDL_SCANCODE_S, "AC02"}, {SDL_SCANCODE_T, "AD05"},
    {SDL_SCANCODE_U, "AD07"}, {SDL_SCANCODE_V, "AB04"}, {SDL_SCANCODE_W, "AD02"}, {SDL_SCANCODE_X, "AB02"},
    {SDL_SCANCODE_Y, "AD06"}, {SDL_SCANCODE_Z, "AB01"},
    {SDL_SCANCODE_1, "AE01"}, {SDL_SCANCODE_2, "AE02"}, {SDL_SCANCODE_3, "AE03"}, {SDL_SCANCODE_4, "AE04"},
    {SDL_SCANCODE_5, "AE05"}, {SDL_SCANCODE_6, "AE06"}, {SDL_SCANCODE_7, "AE07"}, {SDL_SCANCODE_8, "AE08"},
    {SDL_SCANCODE_9, "AE09"}, {SDL_SCANCODE_0, "AE10"}, {SDL_SCANCODE_MINUS, "AE11"},
    {SDL_SCANCODE_EQUALS, "AE12"}, {SDL_SCANCODE_GRAVE, "TLDE"}, {SDL_SCANCODE_LEFTBRACKET, "AD11"},
    {SDL_SCANCODE_RIGHTBRACKET, "AD12"}, {SDL_SCANCODE_BACKSLASH, "BKSL"}, {SDL_SCANCODE_NONUSHASH, "AC12"},
    {SDL_SCANCODE_SEMICOLON, "AC10"}, {SDL_SCANCODE_APOSTROPHE, "AC11"}, {SDL_SCANCODE_COMMA, "AB08"},
    {SDL_SCANCODE_PERIOD, "AB09"}, {SDL_SCANCODE_SLASH, "AB10"}, {SDL_SCANCODE_NONUSBACKSLASH, "LSGT"},
    {SDL_SCANCODE_SPACE, "SPCE"},
    {SDL_SCANCODE_KP_DIVIDE, "KPDV"}, {SDL_SCANCODE_KP_MULTIPLY, "KPMU"}, {SDL_SCANCODE_KP_MINUS, "KPSU"},
    {SDL_SCANCODE_KP_PLUS, "KPAD"}, {SDL_SCANCODE_KP_ENTER, "KPEN"}, {SDL_SCANCODE_KP_PERIOD, "KPDL"},
    {SDL_SCANCODE_KP_EQUALS, "KPEQ"}, {SDL_SCANCODE_KP_0, "KP0"}, {SDL_SCANCODE_KP_1, "KP1"},
    {SDL_SCANCODE_KP_2, "KP2"}, {SDL_SCANCODE_KP_3, "KP3"}, {SDL_SCANCODE_KP_4, "KP4"},
    {SDL_SCANCODE_KP_5, "KP5"}, {SDL_SCANCODE_KP_6, "KP6"}, {SDL_SCANCODE_KP_7, "KP7"},
    {SDL_SCANCODE_KP_8, "KP8"}, {SDL_SCANCODE_KP_9, "KP9"},
    {SDL_SCANCODE_LSHIFT, "LFSH"}, {SDL_SCANCODE_RSHIFT, "RTSH"}, {SDL_SCANCODE_LCTRL, "LCTL"},
    {SDL_SCANCODE_RCTRL, "RCTL"}, {SDL_SCANCODE_LALT, "LALT"}, {SDL_SCANCODE_RALT, "RALT"},
    {SDL_SCANCODE_LGUI, "LWIN"}, {SDL_SCANCODE_RGUI, "RWIN"}, {SDL_SCANCODE_CAPSLOCK, "CAPS"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NMLK"},
};

static xkb_context* context = nullptr;
static xkb_keymap* keymap = nullptr;
static xkb_state* state = nullptr;
static xcb_connection_t* connection = nullptr;
static uint32_t keycode_of[SDL_NUM_SCANCODES];
static int scancode_of[256];

xkb_keymap* KeymapC() { return keymap; }

void FreeKeymapC() {
  if (state) xkb_state_unref(state);
  if (keymap) xkb_keymap_unref(keymap);
  if (context) xkb_context_unref(context);
  if (connection) xcb_disconnect(connection);
  state = nullptr;
  keymap = nullptr;
  context = nullptr;
  connection = nullptr;
  for (uint32_t& k : keycode_of) k = 0;
  for (int& s : scancode_of) s = 0;
}

bool LoadKeymapC() {
  FreeKeymapC();
  if (AppRunsWithoutDisplay()) return false;
  connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) ||
      !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                   nullptr)) {
    FreeKeymapC();
    return false;
  }
  context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
  if (context && device >= 0)
    keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap) state = xkb_x11_state_new_from_device(keymap, connection, device);
  if (!state) {
    FreeKeymapC();
    return false;
  }
  for (const KeyName& k : key_names) {
    const xkb_keycode_t kc = xkb_keymap_key_by_name(keymap, k.name);
    if (kc == XKB_KEYCODE_INVALID) continue;
    keycode_of[k.scancode] = kc;
    if (kc < 256 && scancode_of[kc] == 0) scancode_of[kc] = k.scancode;
  }
  return true;
}

uint32_t KeymapKeycodeC(int scancode) {
  return scancode > 0 && scancode < SDL_NUM_SCANCODES ? keycode_of[scancode] : 0;
}

int KeymapScancodeC(uint32_t keycode) { return keycode < 256 ? scancode_of[keycode] : 0; }

void KeymapUpdateC(int scancode, bool down) {
  const uint32_t kc = KeymapKeycodeC(scancode);
  if (state && kc) xkb_state_update_key(state, kc, down ? XKB_KEY_DOWN : XKB_KEY_UP);
}

uint32_t KeymapSymC(int scancode) {
  const uint32_t kc = KeymapKeycodeC(scancode);
  return state && kc ? xkb_state_key_get_one_sym(state, kc) : 0;
}

uint32_t KeymapCharC(int scancode) {
  const uint32_t kc = KeymapKeycodeC(scancode);
  return state && kc ? xkb_state_key_get_utf32(state, kc) : 0;
}

uint32_t KeymapBaseCharC(int scancode) {
  const uint32_t kc = KeymapKeycodeC(scancode);
  if (!state || !kc) return 0;
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state, kc);
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(keymap, kc, layout, 0, &syms) < 1) return 0;
  return xkb_keysym_to_utf32(syms[0]);
}
