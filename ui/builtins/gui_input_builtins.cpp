// The input built-ins: the mouse, the keyboard, the gamepad and the
// on-screen keyboard, read from and consumed in the frame's input snapshot
// (GI's input, and the few values of InputHost the player points at).
#include <cstring>

#include "script/runtime/registry.h"
#include "ui/builtins/gui_builtins.h"
#include "ui/builtins/gui_builtins_rows.h"
#include "ui/gui.h"

InputHost input_host;
int32_t TOGGLE_ONINTERAC = 1;
char accentout[18] = {char(0xE9), char(0xE8), char(0xE7), char(0xF9), char(0xE2), char(0xEA),
                      char(0xFB), char(0xEE), char(0xF4), char(0xEB), char(0xFC), char(0xEF),
                      char(0xF6), char(0xF1), char(0xBF), char(0xC0), char(0xC8), char(0xC9)};
char accentin[18] = {char(0xC8), char(0xCB), char(0xC1), char(0xD8), char(0x1A), char(0xCD),
                     char(0xDA), char(0xD3), char(0xD9), char(0xCE), char(0xB8), char(0xD4),
                     char(0xC6), char(0xD2), char(0xC0), char(0xC1), char(0xE8), char(0xE9)};

namespace {

using qor::registry_rows::as_int;

// The key codes each key constant tests (LCTRL tests two).
struct PadKey {
  int constant;
  int code, code2;
};
constexpr PadKey kPadKeys[] = {
    {0, 258, -1},  {1, 259, -1},  {2, 256, -1},  {3, 257, -1},  {4, 32, -1},   {5, 13, -1},   {6, 329, -1},
    {7, 330, -1},  {8, 49, -1},   {9, 50, -1},   {10, 51, -1},  {11, 52, -1},  {12, 53, -1},  {13, 54, -1},
    {14, 55, -1},  {15, 56, -1},  {16, 57, -1},  {17, 48, -1},  {18, 260, -1}, {19, 261, -1}, {20, 262, -1},
    {21, 263, -1}, {22, 338, 332}, {23, 339, -1}, {24, 295, -1}, {25, 127, -1}, {26, 297, -1}, {27, 296, -1},
    {28, 299, -1}, {29, 301, -1}, {30, 300, -1}, {31, 9, -1},   {32, 27, -1},  {33, 336, -1},
};

const char kEditable[] =
    "1234567890_$[](){}AZERTYUIOP=@%+-\"'^#QSDFGHJKLM/*|&<>WXCVBN .,;:\\!?abcdefghijklmnopqrstuvwxyz"
    "\xC3\xA9\xC3\xA0\xC3\xA7\xC3\xA8\xC3\xB9\xC3\xAF\xC3\xBC\xC3\xAA\xC3\xAE\xC3\xB4\xC3\xA2\xC3\xB6\xC3\xA4";

int32_t* keys() { return GI.in.keys; }
int key_at(int k) { return k >= 0 && k < GUI_KEYS ? keys()[k] : 0; }
const PadKey* pad_key(int constant) {
  for (const PadKey& p : kPadKeys)
    if (p.constant == constant) return &p;
  return nullptr;
}
// The layout letter of direction 0..3 (left, right, up, down).
char layout_letter(int direction) {
  const int layout = input_host.layout ? *input_host.layout : 0;
  const char* letters = layout == 2 ? "zsqd" : "wsad";
  static const int kIndex[4] = {2, 3, 0, 1};
  return letters[kIndex[direction]];
}
int scan_at(int k) { return input_host.scans && k >= 0 && k < GUI_KEYS ? input_host.scans[k] : 0; }

int32_t mouse_button(Variable* v) {
  const int n = v[0].value_int;
  if (n == 0 || n == 1) return GI.in.buttons[n];
  return n == -1 ? *GI.in.wheel : 0;
}
int32_t mouse_double(Variable*) { return input_host.double_click && *input_host.double_click != 0 ? 1 : 0; }
int32_t mouse_wheel(Variable*) { return *GI.in.wheel; }
int32_t mouse_off(Variable* v) {
  if (v[0].value_int == 0 || v[0].value_int == 1) GI.in.buttons[v[0].value_int] = 0;
  return 0;
}
int32_t mouse_cursor(Variable* v) {
  if (input_host.set_cursor) input_host.set_cursor(v[0].value_int);
  return 0;
}
int32_t number(Variable*) {
  if (!*GI.in.keyDown) return -1;
  *GI.in.keyDown = 0;
  return *GI.in.lastKeyDown - 48;
}
int32_t keyboard_get(Variable* v) { return key_at(v[0].value_int); }
int32_t keyboard_set(Variable* v) {
  if (v[0].value_int >= 0 && v[0].value_int < GUI_KEYS) keys()[v[0].value_int] = v[1].value_int;
  return 0;
}
int32_t pad(Variable* v) {
  const PadKey* p = pad_key(v[0].value_int);
  return p && (key_at(p->code) || (p->code2 >= 0 && key_at(p->code2))) ? 1 : 0;
}
int32_t un_pad(Variable* v) {
  const int k = v[0].value_int;
  if (k >= 0 && k <= 3 && input_host.scans) input_host.scans[uint8_t(layout_letter(k))] = 0;
  const PadKey* p = pad_key(k);
  bool cleared = false;
  for (int code : {p ? p->code : -1, p ? p->code2 : -1})
    if (code >= 0 && keys()[code]) {
      keys()[code] = 0;
      cleared = true;
    }
  if (cleared) *GI.in.keyDown = 0;
  return 0;
}
int32_t gamer_pad(Variable* v) {
  const int k = v[0].value_int;
  return k >= 0 && k <= 3 && scan_at(uint8_t(layout_letter(k))) ? 1 : 0;
}
int32_t joystick(Variable* v) {
  const int b = v[0].value_int;
  return input_host.gamepad && b >= 0 && b < 20 ? input_host.gamepad[b] : 0;
}
int32_t free_keyboard(Variable*) {
  memset(keys(), 0, sizeof(int32_t) * GUI_KEYS);
  return 0;
}
int32_t is_key_down(Variable*) { return *GI.in.keyDown ? 1 : 0; }
int32_t key_release(Variable*) {
  *GI.in.keyDown = 0;
  return 0;
}
int32_t alpha_num(Variable*) {
  if (!*GI.in.keyDown) return -1;
  *GI.in.keyDown = 0;
  const int c = *GI.in.lastKeyDown;
  const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return ok ? c : -1;
}
int32_t is_key_edit(Variable*) {
  const signed char k = static_cast<signed char>(*GI.in.lastKeyDown & 0xFF);
  if (k < 0) {
    for (int i = 0; i < 18; i++)
      if (accentout[i] == k) return static_cast<signed char>(accentin[i]);
    // Other bytes above 127: the UTF-8 bytes of the allowed letters below.
  }
  if (k != 0 && strchr(kEditable, k)) return *GI.in.lastKeyDown;
  return 0;
}
int32_t toggle_interactions(Variable* v) {
  TOGGLE_ONINTERAC = v[0].value_int;
  return 0;
}
int32_t toggle_virtual_keyboard(Variable* v) {
  GI.virtualKeyboard = v[0].value_int == 1;
  return 0;
}
int32_t do_virtual_keyboard(Variable* v) {
  if (!GI.virtualKeyboard) return 0;
  if (v[0].value_int == 1) {
    GI.keyboardRequested = 1;
    GI.keyboardSlide = 0;
    GI.keyboardSlideSpeed = 0.05f;
    GI.focusTakenThisFrame = 1;
    GI.keyboardShown = 1;
  } else {
    GI.keyboardRequested = 0;
    GI.keyboardSlideSpeed = -0.05f;
  }
  return 0;
}

}  // namespace

const GuiIntRow kGuiInputRows[] = {
    {"mouseButton", as_int<mouse_button>},
    {"MouseButton", as_int<mouse_button>},
    {"mouseButtonDoubleClic", as_int<mouse_double>},
    {"mouseWheel", as_int<mouse_wheel>},
    {"mouseOff", as_int<mouse_off>},
    {"MouseOff", as_int<mouse_off>},
    {"mouseCursor", as_int<mouse_cursor>},
    {"number", as_int<number>},
    {"keyboardGet", as_int<keyboard_get>},
    {"keyboardSet", as_int<keyboard_set>},
    {"keyState", as_int<keyboard_get>},
    {"pad", as_int<pad>},
    {"Pad", as_int<pad>},
    {"unPad", as_int<un_pad>},
    {"gamerPad", as_int<gamer_pad>},
    {"joystick", as_int<joystick>},
    {"freeKeyboard", as_int<free_keyboard>},
    {"isKeyDown", as_int<is_key_down>},
    {"keyRelease", as_int<key_release>},
    {"alphaNum", as_int<alpha_num>},
    {"isKeyEdit", as_int<is_key_edit>},
    {"toggleInteractions", as_int<toggle_interactions>},
    {"toggleVirtualKeyboard", as_int<toggle_virtual_keyboard>},
    {"doVirtualKeyboard", as_int<do_virtual_keyboard>},
};
const int kGuiInputRowCount = int(sizeof kGuiInputRows / sizeof kGuiInputRows[0]);
