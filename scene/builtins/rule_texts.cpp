// Rule texts: a script reads the attribute text of an added object of
// ActualScene as a small rule table of its own. It selects an object,
// counts its lines, moves to a line by number or to a "[label]" line, and
// tests the line "conditions : action" against condition and action words
// it has registered.
//
// The registered words are copied (127 characters at most, the longest
// pattern a test compares): a registration must not keep a pointer into a
// script variable that a stop or a reload frees.
#include <cstdio>
#include <cstring>
#include <string>

#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtin_kit.h"

namespace {

constexpr int kWords = 32;
constexpr size_t kPattern = 127;   // characters a pattern may have
constexpr size_t kLine = 256;      // characters of a line; a longer one ends the text
constexpr size_t kLabel = 125;

int32_t SCRIPT_NWOADD = -1;
int32_t SCRIPT_NBLINES = 0;
int32_t SCRIPT_LINE = -1;
bool has_line = false;
std::string SCRIPT_STRLINE;

std::string SCRIPT_CONDITIONS[kWords];
int32_t N_SCRIPT_CONDITIONS = 0;
std::string SCRIPT_ACTIONS[kWords];
int32_t SCRIPT_INT_ACTIONS[kWords] = {};
int32_t N_SCRIPT_ACTIONS = 0;

// The attribute text of added object n when it has at least 2 characters.
const char* object_text(int n) {
  CObject3D* o = builtins::Added(n);
  return o && o->AnimString && std::strlen(o->AnimString) >= 2 ? o->AnimString : nullptr;
}

const char* selected_text() { return SCRIPT_NWOADD >= 0 ? object_text(SCRIPT_NWOADD) : nullptr; }

std::string pattern_of(const char* s) {
  std::string p = s ? s : "";
  if (p.size() > kPattern) p.resize(kPattern);
  return p;
}

// Whether the pattern occurs in the text, byte for byte; an empty text or
// pattern holds nothing.
bool contains(const std::string& text, const char* s) {
  const std::string p = pattern_of(s);
  return !text.empty() && !p.empty() && text.find(p) != std::string::npos;
}

// The lines of a text, split at line feeds; a final empty piece after the
// last line feed is no line, and a line over 256 characters ends the text.
template <class Visit>
int walk_lines(const char* text, Visit visit) {
  int n = 0;
  const char* p = text;
  while (*p) {
    const char* end = std::strchr(p, '\n');
    const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len > kLine) break;
    if (!visit(n, std::string(p, len))) return n;
    n++;
    if (!end) break;
    p = end + 1;
  }
  return n;
}

// Tabs become spaces; line feeds and carriage returns go.
std::string cleaned(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\n' || c == '\r') continue;
    out += c == '\t' ? ' ' : c;
  }
  return out;
}

void set_current(int n, const std::string& line) {
  SCRIPT_STRLINE = cleaned(line);
  has_line = true;
  SCRIPT_LINE = n;
}

void clear_current() {
  has_line = false;
  SCRIPT_STRLINE.clear();
  SCRIPT_LINE = -1;
}

// Splits the current line at its first ':' and shortens it to the
// condition part; false without a current line or a ':'.
bool split_current(std::string* cond, std::string* act) {
  if (!has_line) return false;
  const size_t colon = SCRIPT_STRLINE.find(':');
  if (colon == std::string::npos) return false;
  *cond = SCRIPT_STRLINE.substr(0, colon);
  *act = SCRIPT_STRLINE.substr(colon + 1);
  SCRIPT_STRLINE = *cond;
  return true;
}

std::string stripped(const std::string& w) {
  std::string out;
  for (char c : w)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

bool known_condition(const std::string& word) {
  for (int k = 0; k < N_SCRIPT_CONDITIONS; k++)
    if (SCRIPT_CONDITIONS[k] == word) return true;
  return false;
}

// Every word of the condition part, split at single spaces, must be a
// registered condition.
bool conditions_pass(const std::string& cond) {
  size_t pos = 0;
  while (pos < cond.size()) {
    size_t space = cond.find(' ', pos);
    if (space == std::string::npos) space = cond.size();
    if (!known_condition(stripped(cond.substr(pos, space - pos)))) return false;
    pos = space + 1;
  }
  return true;
}

// The code of the last registered action the action part does not name.
int32_t action_code(const std::string& act, int32_t start) {
  int32_t result = start;
  for (int k = 0; k < N_SCRIPT_ACTIONS; k++)
    if (!contains(act, SCRIPT_ACTIONS[k].c_str())) result = SCRIPT_INT_ACTIONS[k];
  return result;
}

void put_text(Variable& v, const std::string& s) {
  if (!qor::rt::set_text(qor::rt::text_out(v), s.c_str(), s.size())) SEGFAULT();
}

}  // namespace

int32_t script_set_script_added(Variable* v) {
  if (object_text(v[0].value_int)) SCRIPT_NWOADD = v[0].value_int;
  return 0;
}

int32_t script_get_nb_lines(Variable*) {
  const char* t = selected_text();
  if (!t) return -1;
  SCRIPT_NBLINES = walk_lines(t, [](int, const std::string&) { return true; });
  return SCRIPT_NBLINES;
}

int32_t script_set_line(Variable* v) {
  const char* t = selected_text();
  const int line = v[0].value_int;
  if (!t || line < 0 || line >= SCRIPT_NBLINES) {
    clear_current();
    return 0;
  }
  bool found = false;
  walk_lines(t, [&](int n, const std::string& s) {
    if (n != line) return true;
    set_current(n, s);
    found = true;
    return false;
  });
  if (!found) {
    clear_current();
    return 0;
  }
  return line + 1;
}

int32_t script_goto_label(Variable* v) {
  const char* t = selected_text();
  if (!t) return 0;
  std::string label = v[0].text ? v[0].text : "";
  if (label.size() > kLabel) label.resize(kLabel);
  const std::string pattern = "[" + label + "]";
  int found = -1;
  const int examined = walk_lines(t, [&](int n, const std::string& s) {
    if (!contains(s, pattern.c_str())) return true;
    set_current(n, s);
    found = n;
    return false;
  });
  if (found >= 0) return found;
  clear_current();
  return examined;
}

int32_t script_test_string_added_script(Variable* v) {
  const char* t = object_text(v[0].value_int);
  return t && contains(t, v[1].text) ? 1 : 0;
}

int32_t script_reset_conditions(Variable*) {
  N_SCRIPT_CONDITIONS = 0;
  return 0;
}

int32_t script_add_condition(Variable* v) {
  if (N_SCRIPT_CONDITIONS >= kWords) return -1;
  SCRIPT_CONDITIONS[N_SCRIPT_CONDITIONS++] = pattern_of(v[0].text);
  return N_SCRIPT_CONDITIONS;
}

int32_t script_reset_actions(Variable*) {
  N_SCRIPT_ACTIONS = 0;
  return 0;
}

int32_t script_add_action(Variable* v) {
  if (N_SCRIPT_ACTIONS >= kWords) return -1;
  SCRIPT_INT_ACTIONS[N_SCRIPT_ACTIONS] = v[0].value_int;
  SCRIPT_ACTIONS[N_SCRIPT_ACTIONS++] = pattern_of(v[1].text);
  return N_SCRIPT_ACTIONS;
}

int32_t script_test_case(Variable*) {
  std::string cond, act;
  if (!split_current(&cond, &act)) return -1;
  if (!conditions_pass(cond)) return 0;
  return action_code(act, 1);
}

int32_t script_test_init(Variable*) {
  std::string cond, act;
  if (!split_current(&cond, &act)) return -1;
  if (!contains(cond, "INIT")) return -1;
  return action_code(act, -1);
}

int32_t script_test_string_condition(Variable* v) {
  std::string cond, act;
  if (!split_current(&cond, &act)) return 0;
  return contains(cond, v[0].text) ? 1 : 0;
}

int32_t script_test_string_action(Variable* v) {
  std::string cond, act;
  if (!split_current(&cond, &act)) return 0;
  return contains(act, v[0].text) ? 1 : 0;
}

int32_t script_test_strings_actioncondition(Variable* v) {
  if (!has_line) return 0;
  const size_t colon = SCRIPT_STRLINE.find(':');
  if (colon == std::string::npos) {
    put_text(v[0], SCRIPT_STRLINE);
    put_text(v[1], "NONE");
  } else {
    put_text(v[0], SCRIPT_STRLINE.substr(0, colon));
    put_text(v[1], SCRIPT_STRLINE.substr(colon + 1));
  }
  return 0;
}

int32_t script_test_string(Variable* v) { return has_line && contains(SCRIPT_STRLINE, v[0].text) ? 1 : 0; }

int32_t script_str_clean(Variable* v) {
  qor::rt::TextOut t = qor::rt::text_out(v[0]);
  if (!t.ok()) return 0;
  const int32_t n = qor::rt::text_length(t.s, t.cap);
  int32_t k = 0;
  for (int32_t i = 0; i < n; i++) {
    const char c = t.s[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') t.s[k++] = c;
  }
  if (k < t.cap) t.s[k] = 0;
  return 0;
}

void ScriptRuleTextsReset() {
  SCRIPT_NWOADD = -1;
  SCRIPT_NBLINES = 0;
  clear_current();
  N_SCRIPT_CONDITIONS = N_SCRIPT_ACTIONS = 0;
}
