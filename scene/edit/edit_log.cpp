// The interpreter's edit log, its random fraction and its text slot.
#include "scene/edit/edit_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/paths.h"
#include "foundation/random.h"
#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "scene/edit/edit_command.h"
#include "script/runtime/script_paths.h"

EditLog ScriptEdit_Log;
char Text_script[EDIT_LOG_TEXT];
char tempstrpushpop[EDIT_PUSH_SIZE];

namespace {

// The key a logged line stands for: the command word, with its second word
// for the command words whose keys have two.
int edit_log_key(const char* line) {
  char cleaned[EDIT_LINE_MAX + 1];
  qor::str_copy(cleaned, line);
  str_clean2(cleaned);
  EditWords w;
  str_parse_space2(cleaned, w);
  std::string key = w[1];
  for (const char* two : {"ADD", "SELECTED", "BOOLEAN", "ROT", "SCALE", "MAPPER"})
    if (w.is(1, two)) {
      key = key + " " + w[2];
      break;
    }
  return script_getIdstr(key.c_str());
}

void edit_log_remove(EditLog& log, int a, int n) {
  for (int k = a; k < a + n; k++) std::free(log.lines[k]);
  std::memmove(&log.lines[a], &log.lines[a + n], sizeof(char*) * size_t(log.count - a - n));
  for (int k = log.count - n; k < log.count; k++) log.lines[k] = nullptr;
  log.count -= n;
}

}  // namespace

void script_clean() {
  EditLog& log = ScriptEdit_Log;
  log.count = std::max(0, std::min(log.count, EDIT_LOG_LINES));
  for (int a = 0; a < log.count;) {
    const char* line = log.lines[a];
    const char* next = a + 1 < log.count ? log.lines[a + 1] : nullptr;
    if (line && next && std::strcmp(next, "UNDO") == 0 && test_undo_ok(edit_log_key(line)))
      edit_log_remove(log, a, 2);  // the same place is looked at again
    else
      a++;
  }
}

bool script_writetofile(const char* name) {
  EditLog& log = ScriptEdit_Log;
  std::memset(Text_script, 0, sizeof Text_script);
  size_t at = 0;
  const int count = std::max(0, std::min(log.count, EDIT_LOG_LINES));
  for (log.cursor = 0; log.cursor < count; log.cursor++) {
    const char* line = log.lines[log.cursor];
    if (!line) continue;
    const size_t n = std::strlen(line);
    // Room for the line, its CR LF and the closing NUL, or the writing
    // stops here.
    if (n + 3 > sizeof Text_script - at) break;
    std::memcpy(Text_script + at, line, n);
    at += n;
    Text_script[at++] = '\r';
    Text_script[at++] = '\n';
  }
  Text_script[at] = '\0';
  // The name is a plain file name of the data folder.
  if (!name || !name[0] || std::strchr(name, '/') || std::strchr(name, '\\') || !ExecutablePath[0]) return false;
  char path[SCRIPT_FOLDER_SIZE + 256];
  if (!qor::path_join_confined(path, sizeof path, ExecutablePath, name)) return false;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(Text_script, 1, at + 1, f) == at + 1;
  return std::fclose(f) == 0 && ok;
}

void EditLogClear() {
  EditLog& log = ScriptEdit_Log;
  for (char*& line : log.lines) {
    std::free(line);
    line = nullptr;
  }
  log.cursor = log.count = 0;
}

float floatrand() { return float(DudedIzov::alea() % 10000) * 0.0001f; }

void pushstr(const char* text) { qor::str_copy(tempstrpushpop, text ? text : ""); }

void popstr(char* out, std::size_t cap) {
  if (out && cap) qor::str_copy(out, cap, tempstrpushpop);
}
