// Text basics: appending, copying, comparing, characters, numbers written
// into texts and read out of them, and the formatted scan into named
// variables. Every write is cut at the destination's capacity and leaves
// the text ended.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtins.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

namespace {

// Room for any int or float written with the formats below ("%5.5f" of the
// largest float takes 46 characters).
constexpr int kNumberText = 64;
constexpr int kScanTargets = 12;

// The text of a record up to its end or its capacity.
std::string text_in(const Variable& v) {
  return std::string(v.text ? v.text : "", static_cast<size_t>(text_length(v.text, text_capacity(v))));
}

int32_t set_number(Variable& dst, const char* fmt, double value, bool is_int) {
  char buf[kNumberText];
  if (is_int) qor::str_format(buf, sizeof buf, fmt, static_cast<int>(value));
  else qor::str_format(buf, sizeof buf, fmt, value);
  set_text(text_out(dst), buf);
  return 0;
}

int32_t append_number(Variable& dst, const char* fmt, double value, bool is_int) {
  if (!dst.text) return 0;
  char buf[kNumberText];
  if (is_int) qor::str_format(buf, sizeof buf, fmt, static_cast<int>(value));
  else qor::str_format(buf, sizeof buf, fmt, value);
  append_text(text_out(dst), buf);
  return 0;
}

// Writes val at index pos of the text, which then ends after it. A
// position outside the text is refused with -1.
int32_t put_int_at(Variable& dst, int32_t pos, int32_t val, const char* fmt) {
  TextOut d = text_out(dst);
  if (!d.ok() || pos < 0 || pos > text_length(d.s, d.cap)) return -1;
  char buf[kNumberText];
  qor::str_format(buf, sizeof buf, fmt, val);
  TextOut tail{d.s + pos, d.cap - pos};
  set_text(tail, buf);
  return pos + text_length(tail.s, tail.cap);
}

int32_t scan_int_text(const std::string& s) {
  errno = 0;
  char* end = nullptr;
  long long n = strtoll(s.c_str(), &end, 10);
  if (end == s.c_str()) return 0;
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(n);
}

float scan_float_text(const std::string& s) {
  char* end = nullptr;
  float f = strtof(s.c_str(), &end);
  return end == s.c_str() ? 0.0f : f;
}

int32_t signed_char(int32_t c) { return static_cast<int8_t>(static_cast<uint8_t>(c & 0xFF)); }

// ---- the formatted scan ----

// One conversion of a scanf format: the literal text before it, its own
// text, and what it stores.
struct Conversion {
  std::string literal;
  bool suppressed = false;
  long width = 0;
  char kind = 0;        // 'i' integer, 'f' float, 's' text, 'n' count
  std::string set;      // "[...]" of a scan set
  char letter = 0;
};

// Splits the format into conversions; false when it ends inside one.
bool split_format(const char* f, std::vector<Conversion>* out) {
  Conversion c;
  for (const char* p = f; *p;) {
    if (*p != '%') {
      c.literal += *p++;
      continue;
    }
    if (p[1] == '%') {
      c.literal += "%%";
      p += 2;
      continue;
    }
    p++;
    if (*p == '*') {
      c.suppressed = true;
      p++;
    }
    while (*p >= '0' && *p <= '9') c.width = c.width * 10 + (*p++ - '0'), c.width = c.width > 100000 ? 100000 : c.width;
    while (*p && strchr("hlLqjzt", *p)) p++;  // the stored type comes from the target
    if (!*p) return false;
    c.letter = *p;
    if (strchr("dioux", *p) || *p == 'X') c.kind = 'i';
    else if (strchr("feEgGaAF", *p)) c.kind = 'f';
    else if (*p == 's' || *p == 'c') c.kind = 's';
    else if (*p == 'n') c.kind = 'n';
    else if (*p == '[') {
      c.kind = 's';
      const char* q = p + 1;
      if (*q == '^') q++;
      if (*q == ']') q++;
      while (*q && *q != ']') q++;
      if (!*q) return false;
      c.set.assign(p, static_cast<size_t>(q - p + 1));
      p = q;
    } else {
      return false;
    }
    p++;
    out->push_back(c);
    c = Conversion();
  }
  return true;
}

void store_int(Variable* t, long long n) {
  if (t->type == VAR_INT) t->value_int = static_cast<int32_t>(n);
  else if (t->type == VAR_FLOAT) t->value_float = static_cast<float>(n);
}

void store_float(Variable* t, float f) {
  if (t->type == VAR_FLOAT) t->value_float = f;
  else if (t->type == VAR_INT) t->value_int = script_float_to_int(f);
}

// Runs the conversions on the source one at a time, each into storage of
// its own, and stores each result into the next target in the order they
// were collected: no conversion writes past a target, whatever its type.
void scan_into(const char* src, const std::vector<Conversion>& convs, std::vector<Variable*>& targets) {
  size_t at = 0, next = 0, len = strlen(src);
  for (const Conversion& c : convs) {
    Variable* t = c.suppressed || next >= targets.size() ? nullptr : targets[next];
    std::string fmt = c.literal + "%";
    if (c.suppressed) fmt += "*";
    int used = -1;
    int got = 0;
    const char* from = src + at;
    if (c.kind == 'n') {
      got = sscanf(from, (c.literal + "%n").c_str(), &used);
      if (used < 0) return;
      at += static_cast<size_t>(used);
      if (t) store_int(t, static_cast<long long>(at)), next++;
      continue;
    }
    // Text conversions are held to the target's capacity.
    long width = c.width;
    if (c.kind == 's') {
      long room = t && t->type == VAR_TEXT ? text_capacity(*t) - 1 : 4096;
      if (c.letter == 'c' && width == 0) width = 1;
      if (width == 0 || width > room) width = room;
      if (width < 1) return;
    }
    if (width > 0) fmt += std::to_string(width);
    if (c.kind == 'i') {
      fmt += "ll";
      fmt += c.letter;
      fmt += "%n";
      long long n = 0;
      got = c.suppressed ? sscanf(from, fmt.c_str(), &used) : sscanf(from, fmt.c_str(), &n, &used);
      if (got < (c.suppressed ? 0 : 1) || used < 0) return;
      if (t) store_int(t, n);
    } else if (c.kind == 'f') {
      fmt += "f%n";
      float f = 0;
      got = c.suppressed ? sscanf(from, fmt.c_str(), &used) : sscanf(from, fmt.c_str(), &f, &used);
      if (got < (c.suppressed ? 0 : 1) || used < 0) return;
      if (t) store_float(t, f);
    } else {
      fmt += c.set.empty() ? std::string(1, c.letter) : c.set;
      fmt += "%n";
      std::vector<char> buf(static_cast<size_t>(width) + 1, 0);
      got = c.suppressed ? sscanf(from, fmt.c_str(), &used) : sscanf(from, fmt.c_str(), buf.data(), &used);
      if (got < (c.suppressed ? 0 : 1) || used < 0) return;
      if (t && t->type == VAR_TEXT) set_text(text_out(*t), buf.data());
    }
    if (t) next++;
    at += static_cast<size_t>(used);
    if (at > len) return;
  }
}

}  // namespace

int32_t script_str_add_char(Variable* v) {
  TextOut d = text_out(v[0]);
  char c[2] = {static_cast<char>(v[1].value_int & 0xFF), 0};
  if (d.ok() && c[0]) append_text(d, c);
  return 0;
}

int32_t script_strset(Variable* v) {
  if (v[0].text && v[1].text) set_text(text_out(v[0]), text_in(v[1]).c_str());
  return 0;
}

int32_t script_sprintfs(Variable* v) {
  if (v[0].text && v[1].text) append_text(text_out(v[0]), text_in(v[1]).c_str());
  return 0;
}

int32_t script_str_copy_offset(Variable* v) {
  std::string src = text_in(v[1]);
  int32_t ofs = v[2].value_int;
  if (ofs >= 0 && static_cast<size_t>(ofs) < src.size()) set_text(text_out(v[0]), src.c_str() + ofs);
  return 0;
}

int32_t script_strcompare(Variable* v) { return strcmp(text_in(v[0]).c_str(), text_in(v[1]).c_str()); }

int32_t script_strcompareofs(Variable* v) {
  std::string s = text_in(v[0]), cmp = text_in(v[2]);
  int32_t ofs = v[1].value_int;
  // A position outside the text matches nothing.
  if (ofs < 0 || static_cast<size_t>(ofs) > s.size()) return 0;
  return s.compare(static_cast<size_t>(ofs), cmp.size(), cmp) == 0 ? 1 : 0;
}

int32_t script_strarraycompare(Variable* v) {
  std::string s = text_in(v[0]);
  int32_t ofs = v[1].value_int, nvars = v[3].value_int;
  Slots slots = slots_of(v[2], v[4].value_int);
  if (nvars < 1 || !slots.has(nvars - 1) || ofs < 0 || static_cast<size_t>(ofs) > s.size()) return -1;
  int32_t best = -1, best_length = 0;
  for (int32_t k = 0; k < nvars; k++) {
    const char* w = slots.at(k);
    int32_t L = text_length(w, slots.size);
    if (L == 0 || L <= best_length) continue;
    if (s.compare(static_cast<size_t>(ofs), static_cast<size_t>(L), w, static_cast<size_t>(L)) == 0) {
      best = k;
      best_length = L;
    }
  }
  return best;
}

int32_t script_strchar(Variable* v) {
  std::string s = text_in(v[0]);
  char c = static_cast<char>(v[1].value_int & 0xFF);
  if (!c) return -1;
  size_t at = s.find(c);
  return at == std::string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t script_str_char_string(Variable* v, Program* p) {
  Variable* var = find_var(calling_function(p), v[0].text);
  if (!var) return -666;
  Variable args[2];
  args[0] = *var;
  args[1].value_int = v[1].value_int;
  int32_t r = script_strchar(args);
  args[0] = Variable();
  return r;
}

int32_t script_down_char(Variable* v) {
  int32_t b = signed_char(v[0].value_int);
  return b >= 'A' && b <= 'Z' ? b + 32 : b;
}

int32_t script_up_char(Variable* v) {
  int32_t b = signed_char(v[0].value_int);
  return b >= 'a' && b <= 'z' ? b - 32 : b;
}

int32_t script_set_str_int(Variable* v) { return set_number(v[0], "%d", v[1].value_int, true); }
int32_t script_set_str_eng_int(Variable* v) { return set_number(v[0], "(%d)", v[1].value_int, true); }
int32_t script_set_str_float(Variable* v) { return set_number(v[0], "%5.5f", v[1].value_float, false); }
int32_t script_set_str_eng_float(Variable* v) { return set_number(v[0], "(%5.5f)", v[1].value_float, false); }
int32_t script_add_str_int(Variable* v) { return put_int_at(v[0], v[1].value_int, v[2].value_int, "%d"); }
int32_t script_add_str_eng_int(Variable* v) { return put_int_at(v[0], v[1].value_int, v[2].value_int, "(%d)"); }
int32_t script_sprintfd(Variable* v) { return append_number(v[0], "%d", v[1].value_int, true); }
int32_t script_sprintff(Variable* v) { return append_number(v[0], "%.3f", v[1].value_float, false); }

int32_t script_scan_int(Variable* v) { return v[0].text ? scan_int_text(text_in(v[0])) : 0; }
float script_scan_float(Variable* v) { return v[0].text ? scan_float_text(text_in(v[0])) : 0.0f; }

int32_t script_retrieve_int(Variable* v) {
  Variable* var = find_text_var(function_in_execution, v[0].text);
  return var ? scan_int_text(text_in(*var)) : 0;
}

float script_retrieve_float(Variable* v) {
  Variable* var = find_text_var(function_in_execution, v[0].text);
  return var ? scan_float_text(text_in(*var)) : 0.0f;
}

int32_t script_strscan(Variable* v) {
  if (!v[0].text || !v[1].text) return 0;
  std::string src = text_in(v[0]), format = text_in(v[1]);
  if (format.empty()) return 0;
  // Each "%" not followed by "%" takes the next name that finds an int, a
  // text or a float variable; a name that finds none is tried again at the
  // next "%".
  std::vector<Variable*> targets;
  int arg = 2;
  for (size_t i = 0; i < format.size(); i++) {
    if (format[i] != '%' || (i + 1 < format.size() && format[i + 1] == '%')) continue;
    if (arg >= SCRIPT_MAX_PARAMS || !v[arg].text) continue;
    Variable* t = find_var(function_in_execution, v[arg].text);
    if (t && (t->type == VAR_INT || t->type == VAR_FLOAT || (t->type == VAR_TEXT && t->text))) {
      targets.push_back(t);
      arg++;
    }
  }
  if (targets.empty() || targets.size() > kScanTargets) return 0;
  std::vector<Conversion> convs;
  if (!split_format(format.c_str(), &convs)) return 0;
  scan_into(src.c_str(), convs, targets);
  return 0;
}

// ---- operations of the unit that no row binds ----

int32_t script_strlen(Variable* v) { return text_length(v[0].text, text_capacity(v[0])); }

int32_t script_concat(Variable* v) {
  int32_t n = v[2].value_int;
  if (n < 0 || !v[1].text) return 0;
  int32_t have = text_capacity(v[1]);
  set_text(text_out(v[0]), v[1].text, static_cast<size_t>(n < have ? n : have));
  return 0;
}

int32_t script_stradd(Variable* v) {
  std::string a = text_in(v[1]), b = text_in(v[3]);
  int32_t na = v[2].value_int, nb = v[4].value_int;
  std::string joined = a.substr(0, na < 0 ? 0 : static_cast<size_t>(na)) + b.substr(0, nb < 0 ? 0 : static_cast<size_t>(nb));
  set_text(text_out(v[0]), joined.c_str());
  return 0;
}

int32_t script_strcmp(Variable* v) {
  if (!v[0].text || !v[1].text) return -1;
  return script_strcompare(v);
}

int32_t script_match(Variable* v) {
  if (!v[0].text || !v[1].text) return 0;
  return RSScript::rs_str_match(text_in(v[0]).c_str(), text_in(v[1]).c_str()) ? 1 : 0;
}
