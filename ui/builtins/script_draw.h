#pragma once
// The drawing built-ins of the script runtime's console and immediate
// interface: they read the runtime's state and draw it through the render
// API with the player's bitmap fonts, over whatever the frame holds.
#include <cstdint>

#include "script/compiler/program.h"

class Fonte;

// The fonts the player loads at start: the console's (Rfont) and the
// interface's normal and selected texts (font, fontz). A null font draws
// no text.
struct ScriptDrawFonts {
  Fonte* console = nullptr;
  Fonte* normal = nullptr;
  Fonte* selected = nullptr;
};
extern ScriptDrawFonts script_draw_fonts;

// The scripts' own bitmap fonts, unloaded until a script creates one, and
// FONT, the one 2D text draws with: negative (the start value) for the
// console font, else an entry of `fonts`. setFont sets it; a script stop
// puts it back to -1.
constexpr int SCRIPT_FONTS = 16;
extern Fonte fonts[SCRIPT_FONTS];
extern int32_t FONT;
// The font FONT selects: the console font while FONT is negative or names
// no entry of the table.
Fonte* ScriptSelectedFont();
int32_t script_setfonte(Variable* v);
void ScriptDrawStop();

// Latin-1 letters for the console's accented codes: a byte from 0x80 on is
// drawn as accentout at the first position of accentin that holds it.
uint8_t ConsoleGlyph(uint8_t c);

int32_t script_draw_console(Variable* v);
int32_t script_draw_console_WH(Variable* v);

// "interface": DRAW draws and runs every item, every other code goes to
// moulinette. CLIGNO counts the calls 0..9 for the caret's blink.
extern int32_t CLIGNO;
int32_t script_interface(Variable* v);

// Binds drawConsole, drawConsoleBorder, setFont and interface; the number
// bound.
int ScriptDrawBuiltinsInstall();
