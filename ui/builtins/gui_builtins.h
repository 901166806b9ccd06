#pragma once
// The GUI built-ins scripts call: set-up and look, event bindings, menus
// and menu bars, context menus, the toolbar, the message box and dialogs
// (their controls' rows are not bound yet). GuiBuiltinsInstall binds them
// by name into the registry at start, before the first script compiles.
#include <cstdint>

// The number of rows bound. It also installs the windowing hooks.
int GuiBuiltinsInstall();
// Points the GUI core at the script runtime: the windowing layer writes
// the scripts' event variables (MESSAGE_ID, MESSAGE_OPTION), the file
// picker lists what the scripts' path rules allow, and the core's script
// calls (ui/script_calls.h) reach the compiler.
void GuiWindowingHooksInstall();

// What the host gives the set-up built-in: the screen height in inches
// (initWindowing passes the render height / it as pixels per inch; 0 gives
// the largest fonts' table entry).
struct GuiHost {
  float inches_h = 0;
  const int* window_width = nullptr;  // WX, for isHighRes
};
extern GuiHost gui_host;

// The input values the input built-ins read beyond GI's input (null: they
// read 0): the held keys by unmodified character, the keyboard layout (0
// QWERTY, 1 QWERTZ, 2 AZERTY), the 20 gamepad buttons, the main loop's
// double-click counter, and the cursor switch.
struct InputHost {
  int32_t* scans = nullptr;
  const int32_t* layout = nullptr;
  const int32_t* gamepad = nullptr;
  const int32_t* double_click = nullptr;
  void (*set_cursor)(int) = nullptr;
};
extern InputHost input_host;
// The default-interaction flag scripts set; nothing reads it.
extern int32_t TOGGLE_ONINTERAC;
// The accented key codes isKeyEdit recognises and the codes it answers.
extern char accentout[18];
extern char accentin[18];
