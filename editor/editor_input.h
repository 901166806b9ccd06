#pragma once
// What the editor tools read of the input snapshot. The program that owns
// the input points these at its snapshot once at start; until then they
// point at zeros of their own, so the tools see no mouse and no wheel.
#include <cstdint>

struct EditorInputs {
  int* mouseX;   // pixels of the surface
  int* mouseY;
  int* wheel;    // wheel steps of the current snapshot, consumed by the focus
};
extern EditorInputs EditorInput;

// Hands a text to the system pasteboard (installed by the program that owns
// the window; null: there is none and nothing is copied).
extern void (*EditorPasteboard)(const char* text);
