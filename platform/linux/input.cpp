// Keyboard and mouse handlers: SDL events turned into engine key codes and
// written into the staging record.
#include <SDL.h>
#include <cstdio>
#include <xkbcommon/xkbcommon.h>

#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "platform/linux/input.h"
#include "platform/linux/keymap.h"

// Keys whose engine code does not come from the character they type.
struct FixedKey {
  SDL_Scancode scancode;
  int code;
};
static const FixedKey fixed_keys[] = {
    {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_BACKSPACE, 127}, {SDL_SCANCODE_UP, KEY_UP}, {SDL_SCANCODE_DOWN, KEY_DOWN},
    {SDL_SCANCODE_LEFT, KEY_LEFT}, {SDL_SCANCODE_RIGHT, KEY_RIGHT}, {SDL_SCANCODE_INSERT, KEY_INSERT},
    {SDL_SCANCODE_DELETE, KEY_DELETE}, {SDL_SCANCODE_HOME, KEY_HOME}, {SDL_SCANCODE_END, KEY_END},
    {SDL_SCANCODE_PAGEUP, KEY_PAGEUP}, {SDL_SCANCODE_PAGEDOWN, KEY_PAGEDOWN},
    {SDL_SCANCODE_PRINTSCREEN, 302}, {SDL_SCANCODE_SCROLLLOCK, 303}, {SDL_SCANCODE_PAUSE, 304},
    {SDL_SCANCODE_SYSREQ, 305}, {SDL_SCANCODE_STOP, 308}, {SDL_SCANCODE_APPLICATION, 309},
    {SDL_SCANCODE_MENU, 309}, {SDL_SCANCODE_CLEAR, 313}, {SDL_SCANCODE_SELECT, 321},
    {SDL_SCANCODE_EXECUTE, 322}, {SDL_SCANCODE_UNDO, 323}, {SDL_SCANCODE_AGAIN, 324},
    {SDL_SCANCODE_FIND, 325}, {SDL_SCANCODE_HELP, 326}, {SDL_SCANCODE_MODE, 327},
    {SDL_SCANCODE_LSHIFT, KEY_LSHIFT}, {SDL_SCANCODE_RSHIFT, KEY_RSHIFT},
    {SDL_SCANCODE_LCTRL, KEY_LCONTROL}, {SDL_SCANCODE_RCTRL, KEY_RCONTROL},
    {SDL_SCANCODE_LALT, KEY_LOPTION}, {SDL_SCANCODE_RALT, KEY_ROPTION},
    {SDL_SCANCODE_LGUI, KEY_LCOMMAND}, {SDL_SCANCODE_RGUI, KEY_RCOMMAND},
    {SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK},
};

static int fixed_code(int scancode) {
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return KEY_F1 + scancode - SDL_SCANCODE_F1;
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return KEY_F1 + 12 + scancode - SDL_SCANCODE_F13;
  for (const FixedKey& k : fixed_keys)
    if (k.scancode == scancode) return k.code;
  return 0;
}

static bool is_modifier(int code) { return code >= KEY_SHIFT && code <= KEY_CAPSLOCK; }

int CharToKeyCodeC(uint32_t c) {
  if (c < 256) return int(c);
  if (c >= 0xF700 && c <= 0xF7FF) return int(c - 0xF600);
  return 0;
}

static int fold(int code) { return code >= 'A' && code <= 'Z' ? code + 32 : code; }

// The code of a key under the current modifiers. Without a keymap (no X
// display) the key's unshifted SDL key code stands in for the character.
static int key_code(const SDL_Keysym& k) {
  if (int code = fixed_code(k.scancode)) return code;
  if (KeymapC()) return CharToKeyCodeC(KeymapCharC(k.scancode));
  return CharToKeyCodeC(uint32_t(k.sym));
}

static int base_code(const SDL_Keysym& k) {
  if (int code = fixed_code(k.scancode)) return code;
  if (KeymapC()) return CharToKeyCodeC(KeymapBaseCharC(k.scancode));
  return CharToKeyCodeC(uint32_t(k.sym));
}

// The modifier entries follow the event's modifier flags, so a missed
// press or release never leaves one stuck.
static void modifier_fixup(Uint16 mod) {
  int* keys = MyUI.keys;
  if (!(mod & KMOD_SHIFT)) keys[KEY_LSHIFT] = keys[KEY_RSHIFT] = 0;
  if (!(mod & KMOD_CTRL)) keys[KEY_LCONTROL] = keys[KEY_RCONTROL] = 0;
  if (!(mod & KMOD_ALT)) keys[KEY_LOPTION] = keys[KEY_ROPTION] = 0;
  if (mod & KMOD_GUI)
    keys[KEY_COMMAND] = keys[KEY_LCOMMAND] || keys[KEY_RCOMMAND];
  else
    keys[KEY_COMMAND] = keys[KEY_LCOMMAND] = keys[KEY_RCOMMAND] = 0;
  keys[KEY_SHIFT] = keys[KEY_LSHIFT] || keys[KEY_RSHIFT];
  keys[KEY_CONTROL] = keys[KEY_LCONTROL] || keys[KEY_RCONTROL];
  keys[KEY_OPTION] = keys[KEY_LOPTION] || keys[KEY_ROPTION];
}

static void modifier_changed(int code, bool down, Uint16 mod) {
  if (code == KEY_CAPSLOCK) {
    MyUI.capital = (mod & KMOD_CAPS) ? 1 : 0;
    MyUI.keys[KEY_CAPSLOCK] = MyUI.capital;
  } else {
    MyUI.keys[code] = down ? 1 : 0;
  }
  // A command or option change releases the keys whose release it may hide.
  if (code >= KEY_LOPTION && code <= KEY_RCOMMAND && code != KEY_COMMAND) clearkeys();
  modifier_fixup(mod);
}

int DeadKeyTranslateC(int dead, int c) {
  static const char vowels[] = "eauioEAUIO";
  static const int circumflex[] = {234, 226, 251, 238, 244, 202, 194, 219, 206, 212};
  static const int diaeresis[] = {235, 228, 252, 239, 246, 203, 196, 220, 207, 214};
  for (int i = 0; i < 10; ++i)
    if (vowels[i] == c) return dead == 2 ? diaeresis[i] : circumflex[i];
  return c;
}

// The dead keys of the keymap; true when the press was one.
static bool dead_key(int scancode) {
  const uint32_t sym = KeymapSymC(scancode);
  if (sym != XKB_KEY_dead_circumflex && sym != XKB_KEY_dead_diaeresis) return false;
  if (MyUI.deadKey) {
    // The dead key twice types the circumflex itself.
    MyUI.deadKey = 0;
    MyUI.keyDown = 1;
    MyUI.lastKeyDown = '^';
  } else {
    MyUI.deadKey = sym == XKB_KEY_dead_diaeresis ? 2 : 1;
  }
  return true;
}

// The code each key set when pressed, cleared at its release even when the
// modifiers changed in between.
static int pressed_code[SDL_NUM_SCANCODES];

void keyDown(const SDL_Event& e) {
  const SDL_Keysym& k = e.key.keysym;
  if (!e.key.repeat) KeymapUpdateC(k.scancode, true);
  const int fixed = fixed_code(k.scancode);
  if (is_modifier(fixed)) {
    if (!e.key.repeat) modifier_changed(fixed, true, k.mod);
    return;
  }
  modifier_fixup(k.mod);
  if (dead_key(k.scancode)) return;
  if (int s = fold(base_code(k))) MyUI.scans[s] = 1;
  const int typed = key_code(k);
  if (!typed) return;
  int code = typed;
  if (MyUI.deadKey) {
    code = DeadKeyTranslateC(MyUI.deadKey, code);
    MyUI.deadKey = 0;
  }
  MyUI.keys[code] = 1;
  MyUI.keyDown = 1;
  MyUI.lastKeyDown = code;
  // Only text keys count as typing.
  if ((code >= KEY_UP && code <= KEY_F1 + 11) || code == KEY_PAGEUP || code == KEY_PAGEDOWN) MyUI.keyDown = 0;
  if (k.scancode > 0 && k.scancode < SDL_NUM_SCANCODES) pressed_code[k.scancode] = typed;
}

void keyUp(const SDL_Event& e) {
  const SDL_Keysym& k = e.key.keysym;
  KeymapUpdateC(k.scancode, false);
  const int fixed = fixed_code(k.scancode);
  if (is_modifier(fixed)) {
    modifier_changed(fixed, false, k.mod);
    return;
  }
  modifier_fixup(k.mod);
  if (int s = fold(base_code(k))) MyUI.scans[s] = 0;
  if (int code = key_code(k)) MyUI.keys[code] = 0;
  if (k.scancode > 0 && k.scancode < SDL_NUM_SCANCODES) {
    MyUI.keys[pressed_code[k.scancode]] = 0;
    pressed_code[k.scancode] = 0;
  }
  MyUI.keyUp = 1;
}

void mouseMoved(int x, int y) {
  MyUI.mouseX = x;
  MyUI.mouseY = y;
}

namespace {

// The buttons pressed during the pump in progress, and the releases held
// back for the next one: a press and its release inside one frame still
// give that frame a pressed button, so a quick click is never lost.
bool pressed_this_pump[3] = {};
bool release_held[3] = {};

}  // namespace

void BeginButtonPumpC() {
  for (int b = 0; b < 3; b++) {
    if (release_held[b]) MyUI.buttons[b] = 0;
    release_held[b] = pressed_this_pump[b] = false;
  }
}

void mouseButton(int sdl_button, bool down) {
  const int b = sdl_button == SDL_BUTTON_LEFT ? 0 : sdl_button == SDL_BUTTON_RIGHT ? 1 : 2;
  if (down) {
    MyUI.buttons[b] = 1;
    pressed_this_pump[b] = true;
    release_held[b] = false;
  } else if (pressed_this_pump[b]) {
    release_held[b] = true;
  } else {
    MyUI.buttons[b] = 0;
  }
}

void scrollWheel(float dy) {
  // SDL's upward scroll is positive; the engine's wheel reads it as -1.
  if (dy > 0) MyUI.wheel = -1;
  else if (dy < 0) MyUI.wheel = 1;
}

uint16_t keyCodeForCharWithLayout(char c, xkb_keymap* layout) {
  if (!layout) return 0xFFFF;
  const xkb_keycode_t lo = xkb_keymap_min_keycode(layout), hi = xkb_keymap_max_keycode(layout);
  for (xkb_keycode_t kc = lo; kc <= hi && kc < 256; ++kc) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(layout, kc, 0, 0, &syms) < 1) continue;
    if (xkb_keysym_to_utf32(syms[0]) == uint32_t((unsigned char)c)) {
      if (int sc = KeymapScancodeC(kc)) return uint16_t(sc);
    }
  }
  return 0xFFFF;
}

uint16_t keyCodeForChar(char c) {
  if (!KeymapC()) {
    // Said once: without a display there is no layout, and nobody types.
    static bool said = false;
    if (!said && !AppRunsWithoutDisplay()) std::fputs("Could not find keyboard layout\n", stderr);
    said = true;
    return 0xFFFF;
  }
  return keyCodeForCharWithLayout(c, KeymapC());
}

void DetectKeyboardLayoutC() {
  if (keyCodeForChar('a') == SDL_SCANCODE_Q)
    KEYBOARD_LAYOUT = 2;
  else if (keyCodeForChar('z') == SDL_SCANCODE_Y)
    KEYBOARD_LAYOUT = 1;
  else
    KEYBOARD_LAYOUT = 0;
}

int convertkeymap(int c, bool shift, bool option) {
  if (option) {
    switch (c) {
      case '(': return shift ? '[' : '{';
      case ')': return shift ? ']' : '}';
      case ':': return shift ? '\\' : ' ';
      case 0xE0: return 0xBF;
      case 0xE7: return 0xC7;
      case 0xE8: return 0xC8;
      case 0xE9: return 0xC9;
      case 0xF9: return shift ? 0xD9 : ' ';
      default: return ' ';
    }
  }
  struct Row {
    int c, shifted, plain;
  };
  static const Row rows[] = {
      {'!', '8', '!'}, {'"', '3', '"'}, {'&', '1', '&'}, {'\'', '4', '\''}, {'(', '5', '('},
      {')', ' ', ')'}, {',', '?', ','}, {'-', '_', '-'}, {':', '/', ':'}, {';', '.', ';'},
      {'<', '>', '<'}, {'=', '+', '='}, {'@', '#', '@'}, {0xA7, '6', ' '}, {0xE0, '0', 0xE0},
      {0xE7, '9', 0xE7}, {0xE8, '7', 0xE8}, {0xE9, '2', 0xE9}, {0xF9, '%', 0xF9},
  };
  for (const Row& r : rows)
    if (r.c == c) return shift ? r.shifted : r.plain;
  return c;
}
