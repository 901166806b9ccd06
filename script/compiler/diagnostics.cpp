// Compile diagnostics: the report list, the report file and the error text.
#include "script/compiler/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/textbuf.h"
#include "script/compiler/rsscript.h"

int active_mode_debug = DEBUG_OFF;
constinit thread_local int position_in_script_debug{};
constinit thread_local int position_in_script_debug_prog{};
constinit thread_local const char* function_in_script_debug{};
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

void report(bool with_function, bool line_zero, const char* message, const char* detail) {
  char line[DEBUG_LINE_MAX + 1];
  char first[DEBUG_LINE_MAX + 1];
  int at = line_zero ? 0 : position_in_script_debug - 1;
  if (line_zero) {
    qor::str_format(line, sizeof line, "In line 0, %s -> [%s]", safe(detail), safe(message));
    qor::str_format(first, sizeof first, "In line 0, %c%s%c", '"', safe(detail), '"');
  } else {
    if (with_function && function_in_script_debug)
      qor::str_format(line, sizeof line, "In line %d, In function %s, \"%s\" -> [%s]", at,
                      function_in_script_debug, safe(detail), safe(message));
    else
      qor::str_format(line, sizeof line, "In line %d, \"%s\" -> [%s]", at, safe(detail),
                      safe(message));
    qor::str_format(first, sizeof first, "In line %d, %c%s%c", at, '"', safe(detail), '"');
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
