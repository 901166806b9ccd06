// Compile diagnostics: the report list, the report file and the error text.
#include "script/compiler/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "script/compiler/rsscript.h"

int active_mode_debug = DEBUG_OFF;
constinit thread_local int position_in_script_debug{};
constinit thread_local int position_in_script_debug_prog{};
constinit thread_local const char* function_in_script_debug{};
constinit thread_local const char* source_in_script_debug{};
char filename_debug[DEBUG_FILENAME_MAX] = {};
CList<char*> list_debug_strings;

namespace {

// Reports now arrive in every mode, also from a secondary scene's compile
// thread, so the list is guarded.
std::mutex debug_lock;

void free_lines() {
  for (CElement<char*>* e = list_debug_strings.first; e; e = e->next) free(e->data);
  list_debug_strings.Free();
}

// The list's own destructor frees its links only: the kept lines go first.
struct FreeLinesAtExit {
  ~FreeLinesAtExit() { free_lines(); }
} free_lines_at_exit;

void keep(const char* line) {
  char* block = static_cast<char*>(calloc(DEBUG_LINE_MAX + 1, 1));
  if (!block) return;
  qor::str_copy(block, DEBUG_LINE_MAX + 1, line);
  RSScript::rs_str_clean2(block);
  std::lock_guard<std::mutex> g(debug_lock);
  list_debug_strings.Add(block);
}

void write_file(const char* first, const char* message) {
  if (!filename_debug[0]) return;
  FILE* f = fopen(filename_debug, "a");
  if (!f) return;
  fprintf(f, "%s\n%s\n", first, message);
  fclose(f);
}

const char* safe(const char* s) { return s ? s : ""; }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void report(bool with_function, bool line_zero, const char* message, const char* detail) {
  char line[DEBUG_LINE_MAX + 1];
  char first[DEBUG_LINE_MAX + 1];
  int at = line_zero ? 0 : position_in_script_debug - 1;
  if (line_zero) {
    qor::str_format(line, sizeof line, "In line 0, %s -> [%s]", safe(detail), safe(message));
    qor::str_format(first, sizeof first, "In line 0, %c%s%c", '"', safe(detail), '"');
  } else {
    // "In line 5, column 9, " where the offending text stands in the line.
    char where[48];
    const int column = DebugColumn(source_in_script_debug, at, detail);
    if (column > 0) qor::str_format(where, sizeof where, "In line %d, column %d", at, column);
    else qor::str_format(where, sizeof where, "In line %d", at);
    if (with_function && function_in_script_debug)
      qor::str_format(line, sizeof line, "%s, In function %s, \"%s\" -> [%s]", where, function_in_script_debug,
                      safe(detail), safe(message));
    else
      qor::str_format(line, sizeof line, "%s, \"%s\" -> [%s]", where, safe(detail), safe(message));
    qor::str_format(first, sizeof first, "%s, %c%s%c", where, '"', safe(detail), '"');
  }
  keep(line);
  if (active_mode_debug == DEBUG_FILE) write_file(first, safe(message));
}

}  // namespace

void ActiveDebug(int mode) {
  active_mode_debug = mode;
  position_in_script_debug = 0;
}

void CleanDebug() {
  std::lock_guard<std::mutex> g(debug_lock);
  free_lines();
}

void SetDebugFileName(const char* name) {
  if (active_mode_debug == DEBUG_LIST) {
    CleanDebug();
  } else if (active_mode_debug == DEBUG_FILE) {
    qor::str_copy(filename_debug, safe(name));
    FILE* f = fopen(filename_debug, "w");
    if (!f) return;
    fputs("Starting debug result....\n", f);
    fclose(f);
  }
}

void AddDebug(const char* message, const char* detail) { report(true, false, message, detail); }
void AddDebug2(const char* message, const char* detail) { report(false, false, message, detail); }
void AddDebug00(const char* message, const char* detail) { report(false, true, message, detail); }
void SetLineDebug(int line) { position_in_script_debug = line; }
void SetLineDebugProg(int value) { position_in_script_debug_prog = value; }
void SetFnDebug(const char* name) { function_in_script_debug = name; }
void SetSourceDebug(const char* text) { source_in_script_debug = text; }

int DebugColumn(const char* source, int line, const char* text) {
  if (!source || !text || line < 1) return 0;
  // The text without its blanks; a text of blanks only names no place.
  std::string want;
  for (const char* c = text; *c; c++)
    if (!blank(*c) && *c != '\n') want += *c;
  if (want.empty()) return 0;
  const char* start = source;
  for (int n = 1; n < line; n++) {
    start = strchr(start, '\n');
    if (!start) return 0;
    start++;
  }
  const char* end = strchr(start, '\n');
  if (!end) end = start + strlen(start);
  // The line without its blanks, each kept byte with its column.
  std::string kept;
  std::vector<int> column;
  for (const char* c = start; c < end; c++)
    if (!blank(*c)) {
      kept += *c;
      column.push_back(static_cast<int>(c - start) + 1);
    }
  // A name is found as a whole word: "m" is not the start of "m2".
  auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  for (size_t found = kept.find(want); found != std::string::npos; found = kept.find(want, found + 1)) {
    const size_t after = found + want.size();
    if (word(want.front()) && found > 0 && word(kept[found - 1])) continue;
    if (word(want.back()) && after < kept.size() && word(kept[after])) continue;
    return column[found];
  }
  return 0;
}

int DebugCount() {
  std::lock_guard<std::mutex> g(debug_lock);
  return list_debug_strings.count;
}

const char* ResultError() {
  static std::string out;
  out.clear();
  std::lock_guard<std::mutex> g(debug_lock);
  for (CElement<char*>* e = list_debug_strings.first; e; e = e->next) {
    // The text after the line prefix, and after the function prefix where
    // there is one; a line without the comma gives nothing.
    const char* text = e->data ? strchr(e->data, ',') : nullptr;
    if (!text) continue;
    text++;
    // A column is part of the place, as the function is.
    if (!strncmp(text, " column ", 8)) {
      text = strchr(text, ',');
      if (!text) continue;
      text++;
    }
    if (strstr(text, "In function ")) {
      text = strchr(text, ',');
      if (!text) continue;
      text++;
    }
    while (*text == ' ') text++;
    for (; *text; text++)
      if (*text != '\t' && *text != '\n' && *text != '\r') out += *text;
    if (e->next) out += '\n';
  }
  if (out.size() > RESULT_ERROR_MAX - 1) out.resize(RESULT_ERROR_MAX - 1);
  return out.c_str();
}
