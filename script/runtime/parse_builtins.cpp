// Text parsing: word boundaries, cleaning, the first group in parentheses,
// square brackets or double quotes, the text between two markers, splitting
// into slots with quoted and parenthesised parts kept whole, and the
// evaluation of expressions held in texts. Extracts go straight into the
// destination, cut at its capacity.
#include <cstring>
#include <string>

#include "foundation/textparse.h"
#include "script/compiler/rsscript.h"
#include "script/runtime/builtins.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

namespace {

constexpr float kDegrees = 0.0174533f;

bool blank(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

std::string text_of(const Variable& v) {
  return std::string(v.text ? v.text : "", static_cast<size_t>(text_length(v.text, text_capacity(v))));
}

// A part of a text: [begin, end); found false when there is none.
struct Range {
  bool found = false;
  size_t begin = 0, end = 0;
};

// The first group opened by open: its content up to the closing character
// that brings the depth back to 0.
Range group(const std::string& t, size_t from, char open, char close) {
  size_t a = t.find(open, from);
  if (a == std::string::npos) return {};
  int depth = 1;
  for (size_t p = a + 1; p < t.size(); p++) {
    if (t[p] == open) depth++;
    else if (t[p] == close && --depth == 0) return {true, a + 1, p};
  }
  return {};
}

Range quoted(const std::string& t) {
  size_t a = t.find('"');
  if (a == std::string::npos) return {};
  size_t b = t.find('"', a + 1);
  if (b == std::string::npos) return {};
  return {true, a + 1, b};
}

// From the first "(" up to the first blank outside parentheses.
Range parentheses_bool(const std::string& t) {
  size_t a = t.find('(');
  if (a == std::string::npos) return {};
  int depth = 1;
  size_t p = a + 1;
  while (true) {
    if (p >= t.size() || blank(t[p])) break;
    // Consume characters while a group is open, whatever they are.
    do {
      if (t[p] == '(') depth++;
      else if (t[p] == ')') depth--;
      p++;
    } while (depth != 0 && p < t.size());
    if (p >= t.size()) break;
  }
  if (p >= t.size() && depth > 0) return {};
  return {true, a, p};
}

Range between(const std::string& t, const std::string& start, const std::string& end) {
  size_t p = t.find(start);
  if (p == std::string::npos) return {};
  size_t q = t.find(end, p + start.size());
  if (q == std::string::npos) return {};
  return {true, p + start.size(), q};
}

void put(Variable& dst, const std::string& t, Range r) {
  if (r.found) set_text(text_out(dst), t.c_str() + r.begin, r.end - r.begin);
  else set_text(text_out(dst), "");
}

enum SplitRule { SPLIT_ALL, SPLIT_QUOTES, SPLIT_NOTHING, SPLIT_COMMA };

bool separator(char c, SplitRule rule) {
  if (rule == SPLIT_COMMA) return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ',';
  return blank(c);
}

// Splits from index from into the slots of the destination; quoted parts
// (and parenthesised ones for SPLIT_ALL) keep their separators.
int32_t split(const std::string& t, size_t from, Variable& dst, int32_t size, SplitRule rule) {
  Slots s = slots_of(dst, size);
  int32_t k = 0;
  size_t p = from;
  while (s.has(k)) {
    while (p < t.size() && separator(t[p], rule)) p++;
    if (p >= t.size()) break;
    size_t start = p;
    int depth = 0;
    bool in_quotes = false;
    for (; p < t.size(); p++) {
      char c = t[p];
      if (separator(c, rule) && !in_quotes && !(rule == SPLIT_ALL && depth > 0)) break;
      if (c == '"' && rule != SPLIT_NOTHING) in_quotes = !in_quotes;
      if (rule == SPLIT_ALL && c == '(') depth++;
      if (rule == SPLIT_ALL && c == ')') depth--;
    }
    memset(s.at(k), 0, static_cast<size_t>(s.size));
    s.write(k++, t.c_str() + start, p - start);
  }
  return k;
}

struct Named {
  Variable* src = nullptr;
  Variable* dst = nullptr;
  bool ok() const { return src && dst; }
};

Named named(Program* p, const char* src, const char* dst) {
  Fonction* f = calling_function(p);
  return {find_text_var(f, src), find_text_var(f, dst)};
}

int32_t left_space(const std::string& t, int32_t pos) {
  if (pos < 0 || static_cast<size_t>(pos) > t.size()) return -1;
  int32_t i = pos;
  while (i >= 0 && blank(i < static_cast<int32_t>(t.size()) ? t[i] : 0)) i--;
  if (i < 0) return 1;
  while (i > 0 && !blank(t[i - 1])) i--;
  return i;
}

int32_t right_space(const std::string& t, int32_t pos) {
  if (pos < 0) return -1;
  int32_t n = static_cast<int32_t>(t.size());
  if (pos >= n) return pos;
  int32_t i = pos;
  while (i < n && blank(t[i])) i++;
  if (i >= n) return n;
  while (i < n && !blank(t[i])) i++;
  return i;
}

int32_t brackets_offset(Variable& src, int32_t ofs, Variable& dst) {
  std::string t = text_of(src);
  if (ofs < 0 || static_cast<size_t>(ofs) > t.size()) return -1;
  Range r = group(t, static_cast<size_t>(ofs), '[', ']');
  put(dst, t, r);
  return r.found ? static_cast<int32_t>(r.end) + 1 : 0;
}

int32_t comma_split(Variable& src, int32_t ofs, Variable& dst, int32_t size) {
  std::string t = text_of(src);
  if (ofs < 0 || static_cast<size_t>(ofs) > t.size()) return -1;
  return split(t, static_cast<size_t>(ofs), dst, size, SPLIT_COMMA);
}

// The expression text loses its blanks in place, as the script sees it.
std::string cleaned(Variable& v) {
  TextOut d = text_out(v);
  if (!d.ok()) return std::string();
  d.s[text_length(d.s, d.cap) < d.cap ? text_length(d.s, d.cap) : d.cap - 1] = 0;
  str_clean(d.s);
  return d.s;
}

// The argument of an evaluating built-in without its blanks: a variable
// loses them in place, a literal of the compiled program (which no
// built-in writes into) in a working copy.
std::string expression(Variable& v) {
  if (v.shared_text != SCRIPT_TEXT_LITERAL) return cleaned(v);
  std::string t = text_of(v);
  str_clean(t.data());
  t.resize(strlen(t.c_str()));
  return t;
}

}  // namespace

int32_t script_leftspacechar(Variable* v, Program* p) {
  Variable* var = find_text_var(calling_function(p), v[0].text);
  return var ? left_space(text_of(*var), v[1].value_int) : 0;
}

int32_t script_rightspacechar(Variable* v, Program* p) {
  Variable* var = find_text_var(calling_function(p), v[0].text);
  return var ? right_space(text_of(*var), v[1].value_int) : 0;
}

int32_t script_str_clean_string(Variable* v, Program* p) {
  if (Variable* var = find_text_var(calling_function(p), v[0].text)) cleaned(*var);
  return 0;
}

int32_t script_clean_string(Variable* v) {
  cleaned(v[0]);
  return 0;
}

int32_t script_parentheses(Variable* v, Program* p) {
  Named n = named(p, v[0].text, v[1].text);
  if (!n.ok()) return 0;
  std::string t = text_of(*n.src);
  put(*n.dst, t, group(t, 0, '(', ')'));
  return 1;
}

int32_t script_strparentheses(Variable* v) {
  std::string t = text_of(v[0]);
  put(v[1], t, group(t, 0, '(', ')'));
  return 1;
}

int32_t script_brackets(Variable* v, Program* p) {
  Named n = named(p, v[0].text, v[1].text);
  if (!n.ok()) return 0;
  std::string t = text_of(*n.src);
  Range r = group(t, 0, '[', ']');
  put(*n.dst, t, r);
  return r.found ? 1 : 0;
}

int32_t script_strbrackets(Variable* v) {
  std::string t = text_of(v[0]);
  Range r = group(t, 0, '[', ']');
  put(v[1], t, r);
  return r.found ? 1 : 0;
}

int32_t script_bracketsoffset(Variable* v, Program* p) {
  Named n = named(p, v[0].text, v[2].text);
  if (!n.ok()) return 0;
  return brackets_offset(*n.src, v[1].value_int, *n.dst);
}

int32_t script_strbracketsoffset(Variable* v) { return brackets_offset(v[0], v[1].value_int, v[2]); }

int32_t script_guillemets(Variable* v, Program* p) {
  Named n = named(p, v[0].text, v[1].text);
  if (!n.ok()) return 0;
  std::string t = text_of(*n.src);
  put(*n.dst, t, quoted(t));
  return 1;
}

int32_t script_strguillemets(Variable* v) {
  std::string t = text_of(v[0]);
  put(v[1], t, quoted(t));
  return 1;
}

int32_t script_strparenthesesbool(Variable* v) {
  std::string t = text_of(v[0]);
  put(v[1], t, parentheses_bool(t));
  return 1;
}

int32_t script_strmatchingntervals(Variable* v) {
  std::string t = text_of(v[0]);
  put(v[1], t, between(t, text_of(v[2]), text_of(v[3])));
  return 1;
}

int32_t script_dissociate(Variable* v, Program* p) {
  Named n = named(p, v[0].text, v[1].text);
  return n.ok() ? split(text_of(*n.src), 0, *n.dst, v[2].value_int, SPLIT_ALL) : 0;
}

int32_t script_strdissociate(Variable* v) { return split(text_of(v[0]), 0, v[1], v[2].value_int, SPLIT_ALL); }

int32_t script_dissociatenoprth(Variable* v, Program* p) {
  Named n = named(p, v[0].text, v[1].text);
  return n.ok() ? split(text_of(*n.src), 0, *n.dst, v[2].value_int, SPLIT_QUOTES) : 0;
}

int32_t script_dissociatenostring(Variable* v, Program* p) {
  Named n = named(p, v[0].text, v[1].text);
  return n.ok() ? split(text_of(*n.src), 0, *n.dst, v[2].value_int, SPLIT_NOTHING) : 0;
}

int32_t script_dissociatecomma(Variable* v, Program* p) {
  Named n = named(p, v[0].text, v[2].text);
  return n.ok() ? comma_split(*n.src, v[1].value_int, *n.dst, v[3].value_int) : 0;
}

int32_t script_strdissociatecomma(Variable* v) { return comma_split(v[0], v[1].value_int, v[2], v[3].value_int); }

int32_t script_eval_int_string(Variable* v) {
  std::string t = expression(v[0]);
  return RSScript::evalueexpressionsimple(t.c_str(), 0, static_cast<int>(t.size()));
}

int32_t script_eval_bool_string(Variable* v) {
  std::string t = expression(v[0]);
  return RSScript::evaluebooleanexpressionsimple(t.c_str(), 0, static_cast<int>(t.size())) ? 1 : 0;
}

int32_t script_eval_bool_string_basic(Variable* v) {
  std::string t = expression(v[0]);
  return RSScript::evaluebooleanexpressionsimplebasic(t.c_str(), 0, static_cast<int>(t.size())) ? 1 : 0;
}

float script_eval_float_string(Variable* v) {
  std::string t = expression(v[0]);
  // Angles in degrees for this call only.
  RSS.angle_factor = kDegrees;
  float r = RSS.evalueexpressionsimplefloat(t.c_str(), 0, static_cast<int>(t.size()));
  RSS.angle_factor = 1.0f;
  return r;
}
