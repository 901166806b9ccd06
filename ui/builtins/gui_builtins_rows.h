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

// Writes src into the script text v: cut at its capacity (recorded as a
// fault, as every bounded copy of the runtime), never into a literal
// (ui/builtins/gui_builtins_controls.cpp).
void GuiCopyOut(Variable& v, const char* src);

// The control rows (ui/builtins/gui_builtins_controls.cpp).
extern const GuiIntRow kGuiControlRows[];
extern const int kGuiControlRowCount;
extern const GuiFloatRow kGuiControlFloatRows[];
extern const int kGuiControlFloatRowCount;

// The input rows (ui/builtins/gui_input_builtins.cpp).
extern const GuiIntRow kGuiInputRows[];
extern const int kGuiInputRowCount;
