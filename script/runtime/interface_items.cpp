// The item table of the immediate interface and `moulinette`, which carries
// out every command on an item but DRAW. Rows are fixed 1,024-byte buffers
// so that the GUI's editing allocates nothing; texts are cut to fit them.
#include "script/runtime/interface_items.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/imagefiles.h"
#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "script/compiler/fault.h"
#include "script/runtime/hooks.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/text_internal.h"

namespace {

std::unique_ptr<InterfaceItem> slots[INTERFACE_ITEMS];
const InterfaceItem start_state;

bool row_ok(int row) { return row >= 0 && row < INTERFACE_ROWS; }

const char* text_of(const Variable* s) { return s && s->text ? s->text : ""; }

// The buffer of a row, made when missing.
char* row_buffer(InterfaceItem& it, int row) {
  if (!it.entries[row]) it.entries[row] = static_cast<char*>(std::calloc(INTERFACE_ROW_TEXT, 1));
  return it.entries[row];
}

// Row `row` becomes a fresh, not editable copy of text (cut to the row).
bool fill_row(InterfaceItem& it, int row, const char* text) {
  char* b = row_buffer(it, row);
  if (!b) return false;
  qor::str_copy(b, INTERFACE_ROW_TEXT, text);
  it.editable[row] = 0;
  return true;
}

void set_from_text(InterfaceItem& it, int kind, const char* s) {
  it.kind = kind;
  it.x = it.y = 0;
  it.width = 128;
  it.height = 16;
  it.red = it.green = it.blue = 180;
  switch (count(s)) {
    case 1: std::sscanf(s, "%d:%d", &it.x, &it.y); break;
    case 3: std::sscanf(s, "%d:%d:%d:%d", &it.x, &it.y, &it.width, &it.height); break;
    case 6:
      std::sscanf(s, "%d:%d:%d:%d:%d:%d:%d", &it.x, &it.y, &it.width, &it.height, &it.red, &it.green, &it.blue);
      break;
  }
  qor::str_copy(it.label, "Basic");
}

// Opens the script's current folder for listing; null when it is refused
// or cannot be opened.
DIR* open_current_folder() {
  char folder[SCRIPT_FOLDER_SIZE + 2];
  if (!ScriptResolvePath(folder, sizeof folder, "", current_path, SCRIPT_PATH_BACKSLASHES)) return nullptr;
  return opendir(folder);
}

bool is_folder(int fd, const char* name) {
  struct stat st;
  return fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

int32_t fill_folders(InterfaceItem& it, int row) {
  DIR* dir = open_current_folder();
  if (!dir) return -1;
  const int fd = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    if (!row_ok(row)) break;
    if (!is_folder(fd, e->d_name)) continue;
    char line[INTERFACE_ROW_TEXT];
    qor::str_format(line, sizeof line, "[%s]", e->d_name);
    if (!fill_row(it, row++, line)) break;
  }
  closedir(dir);
  return -1;
}

int32_t fill_files(InterfaceItem& it, int row, const char* pattern) {
  char ext[INTERFACE_ROW_TEXT];
  qor::str_copy(ext, getExt(pattern));
  DIR* dir = open_current_folder();
  if (!dir) return -1;
  const int fd = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    if (runtime_logging()) qor::log_text("script", qor::LogLevel::Info, e->d_name);
    if (!row_ok(row)) break;
    if (is_folder(fd, e->d_name) || std::strcmp(getExt(e->d_name), ext) != 0) continue;
    if (!fill_row(it, row++, e->d_name)) break;
  }
  closedir(dir);
  return -1;
}

// The lines of a text file, each read with at most 1,023 characters and
// its line break, so a longer line goes on in the next row.
int32_t fill_text(InterfaceItem& it, int row, const char* name) {
  char path[SCRIPT_FOLDER_SIZE * 2];
  if (!ScriptResolvePath(path, sizeof path, "", name)) return -1;
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[INTERFACE_ROW_TEXT];
  while (row_ok(row) && std::fgets(line, sizeof line, f))
    if (!fill_row(it, row++, line)) break;
  std::fclose(f);
  return row;
}

// The copy into the script's text, cut at its capacity (a fault).
int32_t get_row(const InterfaceItem& it, int row, Variable* s) {
  if (!row_ok(row) || !it.entries[row] || !s) return -1;
  if (!qor::rt::set_text(qor::rt::text_out(*s), it.entries[row])) SEGFAULT();
  return -1;
}

}  // namespace

InterfaceItem::~InterfaceItem() { FreeRows(); }

void InterfaceItem::FreeRows() {
  for (int i = 0; i < INTERFACE_ROWS; i++) {
    std::free(entries[i]);
    entries[i] = nullptr;
    editable[i] = 0;
  }
}

InterfaceItem* interface_item(int n) {
  if (n < 0 || n >= INTERFACE_ITEMS) return nullptr;
  if (!slots[n]) slots[n].reset(new (std::nothrow) InterfaceItem);
  return slots[n].get();
}

const InterfaceItem* interface_peek(int n) {
  if (n < 0 || n >= INTERFACE_ITEMS) return nullptr;
  return slots[n] ? slots[n].get() : &start_state;
}

void interface_items_reset() {
  for (auto& s : slots) s.reset();
}

int count(const char* s) {
  int n = 0;
  for (; s && *s; s++) n += *s == ':';
  return n;
}

bool zone_at(float mx, float my, int x, int y, int w, int h) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return mx >= fx && mx <= fx + static_cast<float>(w) && my >= fy && my <= fy + static_cast<float>(h);
}

bool zone(int x, int y, int w, int h) {
  const float mx = engine_hooks.x_mouse ? static_cast<float>(*engine_hooks.x_mouse) : 0.0f;
  const float my = engine_hooks.y_mouse ? static_cast<float>(*engine_hooks.y_mouse) : 0.0f;
  return zone_at(mx, my, x, y, w, h);
}

int32_t moulinette(int n, int value, int command, Variable* s) {
  // The reading commands need no slot of their own.
  const InterfaceItem* seen = interface_peek(n);
  if (!seen) return -1;
  switch (command) {
    case INTERFACE_GETSTATE: return seen->state;
    case INTERFACE_GETINT: return seen->value;
    case INTERFACE_GETCHECK: return seen->check;
    case INTERFACE_GETSLIDER: return seen->slider;
    case INTERFACE_SELECTED: return seen->first + seen->position;
    case INTERFACE_POSITION: return seen->position;
    case INTERFACE_GETTEXT: return get_row(*seen, value, s);
    case INTERFACE_SET: case INTERFACE_SETNAME: case INTERFACE_LENGTH: case INTERFACE_SETTEXT:
    case INTERFACE_SETINT: case INTERFACE_SETCHECK: case INTERFACE_SETSLIDER: case INTERFACE_FILL:
    case INTERFACE_FILLDIR: case INTERFACE_FILLFILES: case INTERFACE_FILLTEXT: case INTERFACE_TEXTURE:
    case INTERFACE_EDIT: case INTERFACE_FREE:
      break;
    default: return -1;
  }
  InterfaceItem* it = interface_item(n);
  if (!it) return -1;
  const char* text = text_of(s);
  switch (command) {
    case INTERFACE_SET: set_from_text(*it, value, text); break;
    case INTERFACE_SETNAME: qor::str_copy(it->label, text); break;
    case INTERFACE_LENGTH: it->length = value; break;
    case INTERFACE_SETTEXT:
      if (!row_ok(value) || !it->entries[value]) return -1;
      qor::str_copy(it->entries[value], INTERFACE_ROW_TEXT, text);
      break;
    case INTERFACE_SETINT: it->value = value; break;
    case INTERFACE_SETCHECK: it->check = value; break;
    case INTERFACE_SETSLIDER: it->slider = value; break;
    case INTERFACE_FILL:
      if (!row_ok(value)) return -1;
      fill_row(*it, value, text);
      break;
    case INTERFACE_FILLDIR: return row_ok(value) ? fill_folders(*it, value) : -1;
    case INTERFACE_FILLFILES: return row_ok(value) ? fill_files(*it, value, text) : -1;
    case INTERFACE_FILLTEXT: return row_ok(value) ? fill_text(*it, value, text) : -1;
    case INTERFACE_TEXTURE: it->texture = value; break;
    case INTERFACE_EDIT:
      if (!row_ok(value)) return -1;
      it->editable[value] = 1;
      break;
    case INTERFACE_FREE:
      it->kind = INTERFACE_NONE;
      it->FreeRows();
      break;
  }
  return -1;
}
