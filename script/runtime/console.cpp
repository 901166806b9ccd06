// The text console's state and built-ins: printing, colours, the cursor,
// the scroll window, edit mode with its view offset, and the read-backs.
// Every cell access goes through console_cell, so no width, row or view
// offset a script reaches can address past the 262,144 cells.
#include "script/runtime/console.h"

#include <algorithm>
#include <cstring>

#include "script/compiler/fault.h"
#include "script/runtime/builtins.h"
#include "script/runtime/hooks.h"
#include "script/runtime/text_internal.h"

int32_t console_w = 100, console_h = 75;
int32_t console_x = 0, console_y = 0;
ConsoleColor console_color;
ConsoleColor console_back;
uint8_t console_chars[CONSOLE_CELLS];
uint32_t console_colors[CONSOLE_CELLS];
uint32_t console_backs[CONSOLE_CELLS];
int32_t interval_x1 = 0, interval_y1 = 0, interval_x2 = 0, interval_y2 = 0;
int32_t decalage_y = -1;
float tempo_cursor_console = 0;

namespace {

constexpr float kByteUnit = 0.003921569f;  // 1/255 in single precision

bool edit_mode() { return decalage_y >= 0; }

// A script colour value 0..255 as a component.
float component(int32_t v) { return static_cast<float>(std::clamp(v, 0, 255)) * kByteUnit; }

uint8_t pack_byte(float c) {
  const float b = c * 255.0f;
  if (!(b > 0)) return 0;
  return b >= 255.0f ? 255 : static_cast<uint8_t>(b);
}

// r, g and b from three script values; a unchanged.
void set_rgb(ConsoleColor& c, const Variable* v) {
  c.r = component(v[0].value_int);
  c.g = component(v[1].value_int);
  c.b = component(v[2].value_int);
}

// The character of (x, store row r); 0 outside the store.
uint8_t char_at(int x, int r) {
  const int idx = console_cell(x, r);
  return idx >= 0 ? console_chars[idx] : uint8_t{0};
}

// The highest view offset that printing may reach: the view then ends at
// the store's last row.
int max_print_offset() { return std::max(0, console_store_rows() - console_h); }

// The highest view offset of the scroll built-ins.
int max_scroll_offset() { return std::max(0, console_store_rows() - 1); }

void put(int idx, uint8_t c, uint32_t text, uint32_t back) {
  console_chars[idx] = c;
  console_colors[idx] = text;
  console_backs[idx] = back;
}

void clear_cell(int idx) {
  if (idx >= 0) put(idx, 0, console_pack(console_color, false), console_pack(console_back, true));
}

void move_cell(int to, int from) {
  if (to < 0 || from < 0) return;
  put(to, console_chars[from], console_colors[from], console_backs[from]);
}

// One byte at the cursor, then the cursor's advance (with the printing
// scroll past the last row). A cursor outside the grid stores nothing.
void print_byte(uint8_t c, uint32_t text, uint32_t back) {
  if (console_x >= 0 && console_y >= 0 && console_x < console_w && console_y < console_h) {
    const int idx = console_cell(console_x, console_y + console_view_offset());
    if (idx >= 0) put(idx, c, text, back);
  }
  console_x++;
  if (console_x >= console_w) {
    console_x = 0;
    console_y++;
    if (console_y >= console_h) {
      scrollConsole();
      console_y = console_h - 1;
    }
  }
}

// The cursor brought into the grid and stored back.
void clamp_cursor() {
  console_x = std::clamp(console_x, 0, console_w - 1);
  console_y = std::clamp(console_y, 0, console_h - 1);
}

// The window's content moved one row (dir -1: up, +1: down), the row left
// behind cleared.
void scroll_window_rows(int dir) {
  const int x1 = interval_x1, x2 = interval_x2, y1 = interval_y1, y2 = interval_y2;
  if (x1 >= x2) return;
  if (y1 + 1 < y2) {
    if (dir < 0) {
      for (int r = y1; r <= y2 - 2; r++)
        for (int k = x1; k < x2; k++) move_cell(console_cell(k, r), console_cell(k, r + 1));
    } else {
      for (int r = y2 - 1; r >= y1 + 1; r--)
        for (int k = x1; k < x2; k++) move_cell(console_cell(k, r), console_cell(k, r - 1));
    }
  }
  if (y1 >= y2) return;
  const int cleared = dir < 0 ? y2 - 1 : y1;
  for (int k = x1; k < x2; k++) clear_cell(console_cell(k, cleared));
}

// The window's content moved one column (dir -1: left, +1: right) on the
// rows of the view, the column left behind cleared.
void scroll_window_columns(int dir) {
  const int x1 = interval_x1, x2 = interval_x2, off = console_view_offset();
  if (interval_y1 >= interval_y2 || x1 >= x2) return;
  for (int r = interval_y1 + off; r < interval_y2 + off; r++) {
    if (dir < 0) {
      for (int k = x1; k <= x2 - 2; k++) move_cell(console_cell(k, r), console_cell(k + 1, r));
      clear_cell(console_cell(x2 - 1, r));
    } else {
      for (int k = x2 - 1; k >= x1 + 1; k--) move_cell(console_cell(k, r), console_cell(k - 1, r));
      clear_cell(console_cell(x1, r));
    }
  }
}

void view_up() { decalage_y = std::min(std::max(decalage_y, -1) + 1, max_scroll_offset()); }
void view_down() { decalage_y = std::max(decalage_y, 1) - 1; }

// The copy into the named text variable, cut at its capacity (a fault).
void write_text(Variable& dst, const char* src, size_t n) {
  if (!qor::rt::set_text(qor::rt::text_out(dst), src, n)) SEGFAULT();
}

Variable* named_text(Variable& name, Program* p) {
  return qor::rt::find_text_var(qor::rt::calling_function(p), name.text);
}

// Bytes of the store from idx on, at most n, up to the store's end.
size_t store_run(int idx, long long n) {
  if (idx < 0 || n <= 0) return 0;
  return static_cast<size_t>(std::min<long long>(n, CONSOLE_CELLS - idx));
}

}  // namespace

int console_store_rows() { return CONSOLE_CELLS / std::max(console_w, 1); }

int console_view_offset() { return edit_mode() ? decalage_y : 0; }

uint32_t console_pack(const ConsoleColor& c, bool with_alpha) {
  return static_cast<uint32_t>(pack_byte(c.r)) | static_cast<uint32_t>(pack_byte(c.g)) << 8 |
         static_cast<uint32_t>(pack_byte(c.b)) << 16 |
         (with_alpha ? static_cast<uint32_t>(pack_byte(c.a)) << 24 : 0u);
}

bool console_blank(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 13 || c == 32; }

int console_cell(int x, int r) {
  if (x < 0 || x >= console_w || r < 0) return -1;
  const long long idx = static_cast<long long>(r) * console_w + x;
  return idx < CONSOLE_CELLS ? static_cast<int>(idx) : -1;
}

void scrollConsole() {
  if (edit_mode()) {
    decalage_y = std::min(decalage_y + 1, max_print_offset());
    return;
  }
  if (console_h >= 2) {
    const size_t row = static_cast<size_t>(console_w);
    const size_t n = row * static_cast<size_t>(console_h - 1);
    std::memmove(console_chars, console_chars + row, n);
    std::memmove(console_colors, console_colors + row, n * sizeof(uint32_t));
    std::memmove(console_backs, console_backs + row, n * sizeof(uint32_t));
  }
  for (int k = 0; k < console_w; k++) clear_cell(console_cell(k, console_h - 1));
}

void console_reset() {
  console_w = 100;
  console_h = 75;
  console_x = console_y = 0;
  console_color = console_back = ConsoleColor{};
  std::memset(console_chars, 0, sizeof console_chars);
  std::memset(console_colors, 0, sizeof console_colors);
  std::memset(console_backs, 0, sizeof console_backs);
  interval_x1 = interval_y1 = interval_x2 = interval_y2 = 0;
  decalage_y = -1;
  tempo_cursor_console = 0;
}

int32_t script_init_console(Variable* v) {
  console_w = std::clamp(v[0].value_int, 1, CONSOLE_MAX_SIDE);
  console_h = std::clamp(v[1].value_int, 1, CONSOLE_MAX_SIDE);
  std::memset(console_chars, 0, sizeof console_chars);
  std::memset(console_colors, 0, sizeof console_colors);
  std::memset(console_backs, 0, sizeof console_backs);
  console_x = console_y = 0;
  console_color = {1, 1, 1, 1};
  console_back = {0, 0, 0, 0};
  interval_x1 = interval_y1 = 0;
  interval_x2 = console_w;
  interval_y2 = console_h;
  decalage_y = -1;
  return 0;
}

int32_t script_clear_console(Variable*) {
  std::fill(std::begin(console_colors), std::end(console_colors), console_pack(console_color, false));
  std::fill(std::begin(console_backs), std::end(console_backs), console_pack(console_back, true));
  std::memset(console_chars, 0, sizeof console_chars);
  console_x = console_y = 0;
  if (edit_mode()) decalage_y = 0;
  return 0;
}

int32_t script_color_console(Variable* v) {
  set_rgb(console_color, v);
  return 0;
}

int32_t script_bgcolor_console(Variable* v) {
  set_rgb(console_back, v);
  return 0;
}

int32_t script_alpha_console(Variable* v) {
  console_back.a = component(v[0].value_int);
  return 0;
}

int32_t script_locate_console(Variable* v) {
  console_x = v[0].value_int;
  console_y = v[1].value_int;
  return 0;
}

int32_t script_location_x_console(Variable*) { return console_x; }
int32_t script_location_y_console(Variable*) { return console_y; }

int32_t script_print_console(Variable* v) {
  const char* s = v[0].text;
  if (!s || !*s) return 0;
  const uint32_t text = console_pack(console_color, false), back = console_pack(console_back, true);
  for (; *s; s++) print_byte(static_cast<uint8_t>(*s), text, back);
  return 0;
}

int32_t script_print_console_char(Variable* v) {
  print_byte(static_cast<uint8_t>(v[0].value_int & 0xFF), console_pack(console_color, false),
             console_pack(console_back, true));
  return 0;
}

int32_t script_scroll_console(Variable*) {
  if (edit_mode()) view_up();
  else scroll_window_rows(-1);
  return 0;
}

int32_t script_scroll_console2(Variable*) {
  if (edit_mode()) view_down();
  else scroll_window_rows(+1);
  return 0;
}

int32_t script_scroll_consolex(Variable*) {
  scroll_window_columns(-1);
  return 0;
}

int32_t script_scroll_consolex2(Variable*) {
  scroll_window_columns(+1);
  return 0;
}

int32_t script_fullscrollup_console(Variable*) {
  view_up();
  return 0;
}

int32_t script_fullscrolldown_console(Variable*) {
  view_down();
  return 0;
}

int32_t script_edit(Variable* v) {
  if (v[0].value_int == 0) decalage_y = -1;
  else if (decalage_y < 0) decalage_y = 0;
  return 0;
}

int32_t script_win_console(Variable* v) {
  interval_x1 = std::clamp(v[0].value_int, 0, console_w);
  interval_y1 = std::clamp(v[1].value_int, 0, console_h);
  interval_x2 = v[2].value_int < 0 ? console_w : std::min(v[2].value_int, console_w);
  interval_y2 = v[3].value_int < 0 ? console_h : std::min(v[3].value_int, console_h);
  return 0;
}

int32_t script_gettext_console(Variable* v, Program* p) {
  Variable* dst = named_text(v[0], p);
  if (!dst) return 0;
  clamp_cursor();
  const int idx = console_cell(console_x, console_y);
  const size_t n = store_run(idx, v[1].value_int);
  write_text(*dst, n ? reinterpret_cast<const char*>(console_chars + idx) : "", n);
  return 1;
}

int32_t script_gettextspace_console(Variable* v, Program* p) {
  Variable* dst = named_text(v[0], p);
  if (!dst) return 0;
  clamp_cursor();
  const int idx = console_cell(console_x, console_y);
  size_t n = 0;
  if (idx >= 0)
    while (idx + static_cast<int>(n) < CONSOLE_CELLS && !console_blank(console_chars[idx + n])) n++;
  write_text(*dst, n ? reinterpret_cast<const char*>(console_chars + idx) : "", n);
  return 1;
}

int32_t script_getspaceleft_console(Variable*) {
  clamp_cursor();
  const int r = console_y;
  auto at = [r](int x) { return char_at(x, r); };
  int x = console_x;
  uint8_t c = at(x);
  while (x > 0 && console_blank(c)) c = at(--x);
  bool done = false;
  while (x > 0) {
    if (console_blank(c)) {
      x++;
      done = true;
      break;
    }
    c = at(--x);
  }
  if (!done && x == 0 && console_blank(c)) x++;
  console_x = x;
  return x;
}

int32_t script_getspaceright_console(Variable*) {
  clamp_cursor();
  const int r = console_y;
  auto at = [r](int x) { return char_at(x, r); };
  int x = console_x;
  uint8_t c = at(x);
  while (console_blank(c)) {
    if (++x >= console_w) {
      console_x = console_w;
      return console_w;
    }
    c = at(x);
  }
  while (x < console_w && !console_blank(c)) c = at(++x);
  console_x = x;
  return x;
}

int32_t script_charfeed_console(Variable* v) {
  const int x = v[0].value_int, y = v[1].value_int;
  if (x < 0 || y < 0 || x >= console_w || y >= console_h) return 0;
  const int idx = console_cell(x, y);
  return idx >= 0 ? console_chars[idx] : 0;
}

int32_t script_linefeed_console(Variable* v, Program* p) {
  Variable* dst = named_text(v[1], p);
  const int ln = v[0].value_int;
  if (!dst || ln < 0 || ln >= console_h) return 0;
  const int idx = console_cell(0, ln + console_view_offset());
  if (idx < 0) return 0;
  char row[CONSOLE_MAX_SIDE];
  std::memcpy(row, console_chars + idx, static_cast<size_t>(console_w));
  int a = 0, b = console_w;
  while (a < b && console_blank(static_cast<uint8_t>(row[a]))) a++;
  if (a == b) return 0;
  while (b > a && console_blank(static_cast<uint8_t>(row[b - 1]))) b--;
  write_text(*dst, row + a, static_cast<size_t>(b - a));
  return 1;
}

int32_t script_getcolor_console(Variable*) {
  const int idx = console_cell(console_x, console_y);
  if (idx < 0) return 0;
  const uint32_t t = console_colors[idx], b = console_backs[idx];
  auto byte = [](uint32_t c, int k) { return static_cast<float>((c >> (8 * k)) & 0xFF) * kByteUnit; };
  console_color.r = byte(t, 0);
  console_color.g = byte(t, 1);
  console_color.b = byte(t, 2);
  console_back = {byte(b, 0), byte(b, 1), byte(b, 2), byte(b, 3)};
  return 0;
}

namespace {

// Cell k of n over a render side of `side` pixels, truncated.
int32_t pixel_of(int32_t k, const int32_t* side, int32_t n) {
  const float s = side ? static_cast<float>(*side) : 0.0f;
  return static_cast<int32_t>(static_cast<float>(k) * s / static_cast<float>(n));
}

}  // namespace

int32_t script_coord_x_console(Variable*) { return pixel_of(console_x, engine_hooks.render_x, console_w); }
int32_t script_coord_y_console(Variable*) { return pixel_of(console_y, engine_hooks.render_y, console_h); }
