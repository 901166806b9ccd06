#pragma once
// The GUI built-ins scripts call: set-up and look, event bindings, menus
// and menu bars, context menus, the toolbar, the message box and dialogs
// (their controls' rows are not bound yet). GuiBuiltinsInstall binds them
// by name into the registry at start, before the first script compiles.

// The number of rows bound.
int GuiBuiltinsInstall();

// What the host gives the set-up built-in: the screen height in inches
// (initWindowing passes the render height / it as pixels per inch; 0 gives
// the largest fonts' table entry).
struct GuiHost {
  float inches_h = 0;
};
extern GuiHost gui_host;
