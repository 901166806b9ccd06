#include "editor/editor_input.h"

namespace {
int no_mouse_x = 0, no_mouse_y = 0, no_wheel = 0;
}  // namespace

EditorInputs EditorInput = {&no_mouse_x, &no_mouse_y, &no_wheel};
void (*EditorPasteboard)(const char* text) = nullptr;
