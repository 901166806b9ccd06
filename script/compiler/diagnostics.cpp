// Compile diagnostics: the report list, the report file and the error text.
#include "script/compiler/diagnostics.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/textbuf.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/line_map.h"
#include "script/compiler/rsscript.h"

int active_mode_debug = DEBUG_OFF;
constinit thread_local int position_in_script_debug{};
constinit thread_local int position_in_script_debug_prog{};
constinit thread_local const char* function_in_script_debug{};
constinit thread_local const char* source_in_script_debug{};
constinit thread_local const ScriptLineMap* lines_in_script_debug{};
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

// Blanks within a line: a line end is not one here (the lines are split).
using script_detail::line_blank;
using script_detail::word_char;

// Line `line` (from 1) of source, without its line end; false when the
// text has no such line.
// A line ends at CR LF, LF or a lone CR, as the reader counts lines.
const char* line_end(const char* c) {
  while (*c && *c != '\n' && *c != '\r') c++;
  return c;
}

bool source_line(const char* source, int line, const char*& start, const char*& end) {
  if (!source || line < 1) return false;
  start = source;
  for (int n = 1; n < line; n++) {
    start = line_end(start);
    if (!*start) return false;
    start += start[0] == '\r' && start[1] == '\n' ? 2 : 1;
  }
  end = line_end(start);
  return true;
}

// A report without a text names the line it was made at: its text as
// written, blanks around it aside, where the source is known.
std::string line_text(const char* source, int line) {
  const char *start = nullptr, *end = nullptr;
  if (!source_line(source, line, start, end)) return "";
  while (start < end && line_blank(*start)) start++;
  while (end > start && line_blank(end[-1])) end--;
  return std::string(start, size_t(end - start));
}

// The one form of every report:
//   In line L, column C, In function F, "TEXT" -> [REASON]
// the column where it is known (given, or where the text stands in its
// line), the function where the report is made inside one ("at the top
// level" for a function of no name). Reports about the whole program
// carry the script's last line, no column and no function. `at` counts
// the program's lines, included ones too, unless `script_line` says it is
// already one of the script's own.
void report(int at, int column, const char* message, const char* detail, const char* function,
            bool script_line = false) {
  // A line an #include brought in is named by the script's #include line
  // and by its own file and line there, where its text is looked up.
  const char* source = source_in_script_debug;
  int source_at = at;
  std::string included;
  if (lines_in_script_debug && at > 0 && !script_line) {
    if (const ScriptLineMap::File* f = lines_in_script_debug->IncludedLine(at, &source_at)) {
      source = f->text.c_str();
      included = " (" + f->name + " line " + std::to_string(source_at) + ")";
    }
    at = lines_in_script_debug->ScriptLine(at);
    if (included.empty()) source_at = at;
  }
  std::string text = safe(detail);
  if (text.empty() && at > 0) text = line_text(source, source_at);
  if (column == 0 && at > 0) column = DebugColumn(source, source_at, text.c_str());
  char where[DEBUG_LINE_MAX / 2];
  if (column > 0) qor::str_format(where, sizeof where, "In line %d%s, column %d", at, included.c_str(), column);
  else qor::str_format(where, sizeof where, "In line %d%s", at, included.c_str());
  char line[DEBUG_LINE_MAX + 1];
  char first[DEBUG_LINE_MAX + 1];
  if (at > 0 && function && *function)
    qor::str_format(line, sizeof line, "%s, In function %s, \"%s\" -> [%s]", where, function, text.c_str(),
                    safe(message));
  else if (at > 0 && function)
    qor::str_format(line, sizeof line, "%s, at the top level, \"%s\" -> [%s]", where, text.c_str(), safe(message));
  else
    qor::str_format(line, sizeof line, "%s, \"%s\" -> [%s]", where, text.c_str(), safe(message));
  qor::str_format(first, sizeof first, "%s, %c%s%c", where, '"', text.c_str(), '"');
  keep(line);
  if (active_mode_debug == DEBUG_FILE) write_file(first, safe(message));
}

// The line of a report, as the reports print it.
int current_line() { return position_in_script_debug - 1; }

// Where a report about the whole program stands (a function missing, too
// many of them): the last line of the source, or its first line when the
// source is not known.
int last_line() {
  const char* s = source_in_script_debug;
  int lines = 1;
  for (const char* c = s; c && *c; c++)
    if (*c == '\n' && c[1]) lines++;
  return lines;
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

void AddDebug(const char* message, const char* detail) {
  report(current_line(), 0, message, detail, function_in_script_debug);
}
void AddDebug2(const char* message, const char* detail) {
  report(current_line(), 0, message, detail, function_in_script_debug);
}
void AddDebug00(const char* message, const char* detail) {
  report(last_line(), -1, message, detail, nullptr, true);
}
void AddDebugAt(int line, int column, const char* message, const char* detail) {
  report(line, column, message, detail, function_in_script_debug);
}
void SetLineDebug(int line) { position_in_script_debug = line; }
void SetLineDebugProg(int value) { position_in_script_debug_prog = value; }
void SetFnDebug(const char* name) { function_in_script_debug = name; }
void SetSourceDebug(const char* text) { source_in_script_debug = text; }
void SetLinesDebug(const ScriptLineMap* lines) { lines_in_script_debug = lines; }

namespace {

// Which bytes of [start, end), a line of source, stand in a comment (// to
// the line's end, /* ... */ over any lines): the text the reader left out,
// where no quoted text of a report stands.
std::vector<char> comment_bytes(const char* source, const char* start, const char* end) {
  std::vector<char> in_comment(size_t(end - start), 0);
  auto mark = [&](const char* c) {
    if (c >= start && c < end) in_comment[size_t(c - start)] = 1;
  };
  enum { PLAIN, DQ, AP, LINE, BLOCK } state = PLAIN;
  for (const char* c = source; c < end; c++) {
    switch (state) {
      case PLAIN:
        if (c[0] == '/' && (c[1] == '/' || c[1] == '*')) {
          state = c[1] == '/' ? LINE : BLOCK;
          mark(c);
          mark(++c);
        } else if (*c == '"' || *c == '\'') {
          state = *c == '"' ? DQ : AP;
        }
        break;
      case DQ:
      case AP:
        // The one rule of quote_scan.h: a backslash takes the byte after
        // it, and a quote ends with its line at the latest.
        if (*c == '\\' && c[1] && !QuoteLineEnd(c[1])) c++;
        else if (*c == (state == DQ ? '"' : '\'') || QuoteLineEnd(*c)) state = PLAIN;
        break;
      case LINE:
        if (*c == '\n') state = PLAIN;
        else mark(c);
        break;
      case BLOCK:
        // It ends at the first '/' after a '*', the opening pair's own
        // '*' too, as the reader reads it.
        mark(c);
        if (*c == '/' && c[-1] == '*') state = PLAIN;
        break;
    }
  }
  return in_comment;
}

}  // namespace

int DebugColumn(const char* source, int line, const char* text) {
  const char *start = nullptr, *end = nullptr;
  if (!text || !source_line(source, line, start, end)) return 0;
  // The text without its blanks; a text of blanks only names no place.
  std::string want;
  for (const char* c = text; *c; c++)
    if (!line_blank(*c) && *c != '\n') want += *c;
  if (want.empty()) return 0;
  // The line without its blanks and comments, each kept byte with its
  // column.
  const std::vector<char> in_comment = comment_bytes(source, start, end);
  std::string kept;
  std::vector<int> column;
  for (const char* c = start; c < end; c++)
    if (!line_blank(*c) && !in_comment[size_t(c - start)]) {
      kept += *c;
      column.push_back(static_cast<int>(c - start) + 1);
    }
  // A name is found as a whole word of the line as written: "m" is not the
  // start of "m2", nor "PI" the end of "int PI".
  const int length = static_cast<int>(end - start);
  for (size_t found = kept.find(want); found != std::string::npos; found = kept.find(want, found + 1)) {
    const int first = column[found] - 1, last = column[found + want.size() - 1] - 1;
    if (word_char(want.front()) && first > 0 && word_char(start[first - 1])) continue;
    if (word_char(want.back()) && last + 1 < length && word_char(start[last + 1])) continue;
    return column[found];
  }
  return 0;
}

int DebugCount() {
  std::lock_guard<std::mutex> g(debug_lock);
  return list_debug_strings.count;
}

void DebugDropFrom(int count) {
  std::lock_guard<std::mutex> g(debug_lock);
  std::vector<char*> lines;
  for (CElement<char*>* e = list_debug_strings.first; e; e = e->next) lines.push_back(e->data);
  if (count < 0 || size_t(count) >= lines.size()) return;
  list_debug_strings.Free();
  for (size_t i = 0; i < lines.size(); i++) {
    if (i < size_t(count)) list_debug_strings.Add(lines[i]);
    else free(lines[i]);
  }
}

void SortDebugBySourceLine() {
  std::lock_guard<std::mutex> g(debug_lock);
  std::vector<char*> lines;
  for (CElement<char*>* e = list_debug_strings.first; e; e = e->next) lines.push_back(e->data);
  // Reports of line 0 (none is made now) come after those of the text.
  auto line_of = [](const char* l) {
    int n = 0;
    return l && sscanf(l, "In line %d", &n) == 1 && n != 0 ? n : INT_MAX;
  };
  std::stable_sort(lines.begin(), lines.end(), [&](const char* a, const char* b) { return line_of(a) < line_of(b); });
  list_debug_strings.Free();
  std::unordered_set<std::string_view> seen;
  for (char* l : lines) {
    // A repeat is freed; its first copy stays in the list.
    if (l && !seen.insert(l).second) free(l);
    else list_debug_strings.Add(l);
  }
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
