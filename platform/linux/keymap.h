#pragma once
// The X keymap as xkbcommon reads it, with the SDL scancode of each key.
#include <cstdint>

struct xkb_keymap;

xkb_keymap* KeymapC();
// Key code of the keymap for an SDL scancode, 0 when the keymap has no such key.
uint32_t KeymapKeycodeC(int scancode);
// SDL scancode of a key code of the keymap, 0 when unknown.
int KeymapScancodeC(uint32_t keycode);
// Feeds a press or release to the keymap's modifier and lock state.
void KeymapUpdateC(int scancode, bool down);
// Keysym of the key under the current modifiers, 0 when none.
uint32_t KeymapSymC(int scancode);
// Character of the key under the current modifiers, or at level 0 (no
// modifiers) of the current layout; 0 when the key gives none.
uint32_t KeymapCharC(int scancode);
uint32_t KeymapBaseCharC(int scancode);
