#pragma once
// The row tables of the GUI built-ins, split by concern: GuiBuiltinsInstall
// binds them all.
#include "script/compiler/program.h"

struct GuiIntRow {
  const char* name;
  IntCallback fn;
};
struct GuiFloatRow {
  const char* name;
  FloatCallback fn;
};

// The control rows (ui/gui_builtins_controls.cpp).
extern const GuiIntRow kGuiControlRows[];
extern const int kGuiControlRowCount;
extern const GuiFloatRow kGuiControlFloatRows[];
extern const int kGuiControlFloatRowCount;

// The input rows (ui/gui_input_builtins.cpp).
extern const GuiIntRow kGuiInputRows[];
extern const int kGuiInputRowCount;
