#pragma once
// The text console: one process-wide grid of character cells that scripts
// print into in colours, scroll whole or through a window, switch into an
// edit mode where it becomes a tall scroll-back store with a movable view,
// and read back. Only "initConsole" and "cls" reset it; scene loads and
// script stops leave it alone. The GUI library draws it (drawConsole).
#include <cstdint>

constexpr int CONSOLE_CELLS = 262144;  // 512 x 512
constexpr int CONSOLE_MAX_SIDE = 512;

struct ConsoleColor {
  float r = 0, g = 0, b = 0, a = 0;
};

extern int32_t console_w, console_h;      // grid size in cells: 100 x 75 at start
extern int32_t console_x, console_y;      // cursor; in edit mode y counts from the view's first row
extern ConsoleColor console_color;        // text colour (its a unused)
extern ConsoleColor console_back;         // background with its opacity
// Cell (x, store row r) is element r * console_w + x of each store.
extern uint8_t console_chars[CONSOLE_CELLS];
extern uint32_t console_colors[CONSOLE_CELLS];
extern uint32_t console_backs[CONSOLE_CELLS];
// The scroll window: columns x1..x2-1 of rows y1..y2-1.
extern int32_t interval_x1, interval_y1, interval_x2, interval_y2;
// -1 while edit mode is off; else the first store row shown.
extern int32_t decalage_y;
// The cursor blink timer of the drawing, in sixtieths of a second.
extern float tempo_cursor_console;

// Store rows the current width gives: floor(262,144 / w).
int console_store_rows();
// The view offset: decalage_y in edit mode, 0 otherwise.
int console_view_offset();
// Packs a colour as bytes r | g << 8 | b << 16 | a << 24, each the
// truncation of component x 255 held to 0..255.
uint32_t console_pack(const ConsoleColor& c, bool with_alpha);
// Whether the byte is blank for the readers and the drawing (0, 9, 10, 13, 32).
bool console_blank(uint8_t c);
// The store index of (x, store row r); -1 outside the store.
int console_cell(int x, int r);
// The scroll that printing does when the cursor passes the last row.
void scrollConsole();
// Back to the start state (tests).
void console_reset();
