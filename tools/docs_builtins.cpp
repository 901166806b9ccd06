#include "tools/docs_builtins.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "script/runtime/registry.h"
#include "tools/docs_edit.h"

namespace {

struct Note {
  const char* name;
  int subject;
  const char* line;
};

#define BUILTIN_SUBJECT(title) title,
const char* const kSubjects[] = {
#define BUILTIN_NOTE(name, subject, line)
#include "script/runtime/registry_notes.inc"
#undef BUILTIN_NOTE
};
#undef BUILTIN_SUBJECT

#define BUILTIN_SUBJECT(title)
#define BUILTIN_NOTE(name, subject, line) {name, subject, line},
const Note kNotes[] = {
#include "script/runtime/registry_notes.inc"
};
#undef BUILTIN_NOTE
#undef BUILTIN_SUBJECT

constexpr int kSubjectCount = int(sizeof kSubjects / sizeof kSubjects[0]);

// Lines that say what a row does in the player where the registry's note
// alone would mislead a scene author; each replaces the note of its name.
// The registry's notes are written from the design texts by
// tools/gen_registry.py, so these stay here.
struct PlayerNote {
  const char* name;
  const char* line;
};
const PlayerNote kPlayerNotes[] = {
    {"logs", "writes str as one log line while the engine's log switch is on; the player never sets it, so in the "
             "player it writes nothing (read a number back through a file: `fileOpen` with `WRITE`, then `filePutS`)"},
    {"logi", "writes n formatted with '(%d)' as one log line while the engine's log switch is on: in the player, "
             "nothing (as `logs`)"},
    {"logi8", "writes one line picturing eight cells while the engine's log switch is on: in the player, nothing "
              "(as `logs`)"},
    {"fileOpen", "opens _fname below the scene's folder: rw `WRITE` (1) creates or empties it for writing, `READ` (2) "
                 "opens it for reading, the package's embedded file of that name first; the handle (0 to 15), or -1 "
                 "(another rw, no free handle, a name outside the folder, a file that does not open)"},
    {"fileOpenPath", "as `fileOpen` (rw `WRITE` or `READ`), the name taken as a path below the folders a script may "
                     "reach; the handle, or -1"},
    {"fileOpenTemporary", "as `fileOpen` (rw `WRITE` or `READ`) in the folder `fileTemporary` named, else the "
                          "scene's folder; the handle, or -1"},
};

const char* player_note(const char* name, const char* line) {
  for (const PlayerNote& n : kPlayerNotes)
    if (std::string(n.name) == name) return n.line;
  return line;
}

// GitHub's anchor of a heading: small letters, blanks as dashes, other
// punctuation dropped.
std::string anchor(const std::string& title) {
  std::string out;
  for (char ch : title) {
    if (ch >= 'A' && ch <= 'Z') out += char(ch - 'A' + 'a');
    else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_') out += ch;
    else if (ch == ' ') out += '-';
  }
  return out;
}

}  // namespace

std::string BuiltinsDocument() {
  std::map<std::string, const Note*> by_name;
  for (const Note& n : kNotes) by_name.emplace(n.name, &n);
  // Each reachable row, the first of its name, in registry order, under its
  // subject.
  std::vector<std::vector<std::string>> rows(size_t(kSubjectCount) + 1);
  std::set<std::string> seen;
  int count = 0;
  char name[128];
  for (int row = qor::registry::section2_start(); row < TRANSLATE_ROWS && Translate[row].kind != TR_END; row++) {
    if (!qor::registry::builtin_name(Translate[row].name, name, sizeof name) || !seen.insert(name).second) continue;
    const auto it = by_name.find(name);
    const int subject = it != by_name.end() && it->second->subject >= 0 && it->second->subject < kSubjectCount
                            ? it->second->subject
                            : kSubjectCount;
    const char* line = player_note(name, it != by_name.end() ? it->second->line : "");
    rows[size_t(subject)].push_back("| `" + MarkdownCell(Translate[row].name) + "` | " + MarkdownCell(line) + " |\n");
    count++;
  }
  std::string out =
      "# Script built-ins\n"
      "\n"
      "Written by `tools/docs_gen` from the script registry (the prototype of each\n"
      "row) and the notes beside it (`script/runtime/registry_notes.inc`, written\n"
      "with the registry by `tools/gen_registry.py`): do not edit it by hand. CI\n"
      "checks that this file is what the tool writes.\n"
      "\n"
      "Every built-in a script can call (" +
      std::to_string(count) +
      "), grouped by subject: its prototype and one line of\n"
      "what it does (a dash where the notes have none). `qorscript --builtins\n"
      "[PATTERN]` lists the same prototypes with their mark in the player. The edit\n"
      "command language that `GenScriptDo` runs is in `edit-commands.md`.\n"
      "\n"
      "## Subjects\n\n";
  const auto title_of = [](size_t s) { return s < size_t(kSubjectCount) ? kSubjects[s] : "Other built-ins"; };
  for (size_t s = 0; s < rows.size(); s++)
    if (!rows[s].empty())
      out += std::string("- [") + title_of(s) + "](#" + anchor(title_of(s)) + ") (" + std::to_string(rows[s].size()) +
             ")\n";
  for (size_t s = 0; s < rows.size(); s++) {
    if (rows[s].empty()) continue;
    out += std::string("\n## ") + title_of(s) + "\n\n| Prototype | What it does |\n|---|---|\n";
    for (const std::string& r : rows[s]) out += r;
  }
  return out;
}
