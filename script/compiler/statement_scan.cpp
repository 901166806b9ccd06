// Syntax checks on statements as written: operands that meet without an
// operator, a bracket left open at a ';', where a statement ends.
#include "script/compiler/statement_scan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/textbuf.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/number_text.h"
#include "script/compiler/quote_scan.h"

namespace script_detail {

namespace {

// Words after which an operand stands by right.
bool statement_word(std::string_view w) {
  static constexpr std::string_view words[] = {"return", "case", "else", "if", "while",
                                               "for", "switch", "break", "parallel"};
  for (std::string_view k : words)
    if (w == k) return true;
  return false;
}
bool head_word(std::string_view w) { return w == "if" || w == "while" || w == "for" || w == "switch"; }

// One token of a statement: what it is and where it starts.
enum Kind { NONE, OPERAND, CLOSE, OPEN, OTHER };

// The last byte of the quoted literal that opens at i: its closing quote,
// or for one left open the byte before its line end.
size_t quoted_end(const char* t, size_t i) { return QuotedEnd(t, i) - 1; }

}  // namespace

int OperandsMeet(const char* t) {
  if (!t) return -1;
  Kind before = NONE;
  // Depths at which an if, while, for or switch head opened: its ')' ends
  // the head, and the body statement may follow on the same line.
  std::vector<int> heads;
  int depth = 0;
  bool head_next = false;
  for (size_t i = 0; t[i];) {
    const char c = t[i];
    if (blank(c)) {
      i++;
      continue;
    }
    if (c == '/' && t[i + 1] == '/') break;
    const size_t at = i;
    Kind kind = OTHER;
    bool word = false;
    if (c == '"' || c == '\'') {
      i = quoted_end(t, i) + 1;
      kind = OPERAND;
    } else if (name_char(c)) {
      while (t[i] && name_char(t[i])) i++;
      const std::string_view w(t + at, i - at);
      if (statement_word(w)) {
        kind = OTHER;
        head_next = head_word(w);
        word = true;
      } else {
        kind = OPERAND;
      }
    } else if (c == '(' || c == '[') {
      if (c == '(' && head_next) heads.push_back(depth);
      depth++;
      i++;
      kind = OPEN;
    } else if (c == ')' || c == ']') {
      depth--;
      i++;
      kind = CLOSE;
      if (c == ')' && !heads.empty() && heads.back() == depth) {
        heads.pop_back();
        kind = OTHER;
      }
    } else {
      i++;
    }
    if (!word) head_next = false;
    // An operand (or a '(' that is no call) right after an operand or a
    // closing bracket: nothing joins them.
    // A '.' starts a member of what stands before it (s[1].a).
    const bool ends = before == OPERAND || before == CLOSE;
    if (ends && kind == OPERAND && c != '.') return static_cast<int>(at);
    before = kind;
  }
  return -1;
}

int InitializerOperandsMeet(const char* t) {
  if (!t) return -1;
  for (size_t i = 0; t[i]; i++) {
    if (t[i] == '"' || t[i] == '\'') {
      i = quoted_end(t, i);
      continue;
    }
    if ((t[i] == '/' && t[i + 1] == '/') || t[i] == ';') return -1;
    if (t[i] != '=') continue;
    // The values end at the declaration's ';': another may follow it.
    std::string values(t + i + 1);
    for (size_t k = 0; k < values.size(); k++) {
      if (values[k] == '"' || values[k] == '\'') k = quoted_end(values.c_str(), k);
      else if (values[k] == ';') values.resize(k);
    }
    const int at = OperandsMeet(values.c_str());
    return at < 0 ? -1 : static_cast<int>(i + 1) + at;
  }
  return -1;
}

int OpenBracketAtSemicolon(const char* t, size_t n) {
  if (!t) return -1;
  // Each open '(' with whether it is a for head's (the word "for" before
  // it), whose two ';' stand inside it by right.
  std::vector<std::pair<size_t, bool>> open;
  for (size_t i = 0; i < n; i++) {
    const char c = t[i];
    if (c == '"' || c == '\'') {
      i = quoted_end(t, i);
      continue;
    }
    if (c == '(') {
      size_t w = i;
      while (w > 0 && blank(t[w - 1])) w--;
      const bool for_head = w >= 3 && !strncmp(t + w - 3, "for", 3) && (w == 3 || !name_char(t[w - 4]));
      open.emplace_back(i, for_head);
    } else if (c == ')' && !open.empty()) {
      open.pop_back();
    } else if (c == ';' && !open.empty() && !open.back().second) {
      return static_cast<int>(open.back().first);
    }
  }
  return -1;
}

int UnpairedIndexBracket(const char* t, bool& open) {
  open = false;
  if (!t) return -1;
  // The brackets open at each point: '(' and '[' with their offsets.
  std::vector<std::pair<char, size_t>> groups;
  auto open_index = [&groups]() -> int {
    return !groups.empty() && groups.back().first == '[' ? static_cast<int>(groups.back().second) : -1;
  };
  for (size_t i = 0; t[i]; i++) {
    const char c = t[i];
    if (c == '"' || c == '\'') {
      i = quoted_end(t, i);
      continue;
    }
    if (c == '/' && t[i + 1] == '/') break;
    if (c == '(' || c == '[') {
      groups.emplace_back(c, i);
    } else if (c == ']') {
      if (open_index() < 0) return static_cast<int>(i);
      groups.pop_back();
    } else if (c == ')' || c == ';') {
      if (open_index() >= 0) {
        open = true;
        return open_index();
      }
      if (c == ')' && !groups.empty()) groups.pop_back();
    }
  }
  for (auto g = groups.rbegin(); g != groups.rend(); ++g)
    if (g->first == '[') {
      open = true;
      return static_cast<int>(g->second);
    }
  return -1;
}

namespace {

bool is_step(const char* t, size_t i) { return (t[i] == '+' || t[i] == '-') && t[i + 1] == t[i]; }
bool comment_at(const char* t, size_t i) { return t[i] == '#' || (t[i] == '/' && t[i + 1] == '/'); }

// The first "++" or "--" in [from, to) outside quotes and before a comment;
// `to` when there is none.
size_t step_between(const char* t, size_t from, size_t to) {
  for (size_t i = from; i < to && t[i]; i++) {
    if (t[i] == '"' || t[i] == '\'') i = quoted_end(t, i);
    else if (comment_at(t, i)) return to;
    else if (is_step(t, i)) return i;
  }
  return to;
}

// The ')' that closes the '(' at `open` (quotes skipped), or the end.
size_t closing_bracket(const char* t, size_t open) {
  int depth = 0;
  for (size_t i = open; t[i]; i++) {
    if (t[i] == '"' || t[i] == '\'') i = quoted_end(t, i);
    else if (t[i] == '(') depth++;
    else if (t[i] == ')' && --depth == 0) return i;
  }
  return strlen(t);
}

// Whether [from, to) is a variable, an element or a member as a step's
// target: names, '.' and index brackets, blanks around them.
bool step_target(const char* t, size_t from, size_t to) {
  while (from < to && blank(t[from])) from++;
  while (to > from && blank(t[to - 1])) to--;
  if (from == to || !word_char(t[from])) return false;
  int depth = 0;
  for (size_t i = from; i < to; i++) {
    if (t[i] == '[') depth++;
    else if (t[i] == ']') depth--;
    else if (depth == 0 && !name_char(t[i])) return false;
  }
  return depth == 0;
}

// The first step in the part of a head read as an expression, npos for
// none: its bracket, for a for loop its start and its test (the two parts
// before the step).
size_t head_step(const char* t, size_t word_end, bool for_head) {
  size_t open = word_end;
  while (t[open] && blank(t[open])) open++;
  if (t[open] != '(') return std::string::npos;
  size_t close = closing_bracket(t, open);
  if (for_head) {
    int semis = 0;
    for (size_t i = open + 1; i < close && semis < 2; i++) {
      if (t[i] == '"' || t[i] == '\'') i = quoted_end(t, i);
      else if (t[i] == ';' && ++semis == 2) close = i;
    }
  }
  const size_t at = step_between(t, open + 1, close);
  return at < close ? at : std::string::npos;
}

}  // namespace

int StepInExpression(const char* t) {
  if (!t) return -1;
  size_t a = 0;
  while (t[a] && blank(t[a])) a++;
  size_t w = a;
  while (t[w] && word_char(t[w])) w++;
  const std::string_view word(t + a, w - a);
  if (head_word(word)) {
    const size_t at = head_step(t, w, word == "for");
    return at == std::string::npos ? -1 : static_cast<int>(at);
  }
  if (word == "else") return -1;  // its body is read as a statement of its own
  if (word == "case") {
    const char* colon = strrchr(t + w, ':');
    if (!colon) return -1;
    a = static_cast<size_t>(colon - t) + 1;
  }
  size_t end = a;
  for (size_t i = a; t[i] && t[i] != ';'; i++) {
    if (t[i] == '"' || t[i] == '\'') i = quoted_end(t, i);
    else if (comment_at(t, i)) break;
    end = i + 1;
  }
  const size_t first = step_between(t, a, end);
  if (first == end) return -1;
  // The one step a statement may be: before its target or after it. A
  // statement that starts with one is told at the next (++t[i++];).
  size_t from = a;
  while (blank(t[from])) from++;
  size_t to = end;
  while (to > from && blank(t[to - 1])) to--;
  const bool leads = first == from;
  const size_t next = leads ? step_between(t, first + 2, to) : to;
  const bool before = leads && next == to && step_target(t, first + 2, to);
  const bool after = first + 2 == to && step_target(t, from, first);
  if (before || after) return -1;
  return static_cast<int>(next < to ? next : first);
}

std::string TokenAt(const char* t, size_t at) {
  if (!t || at >= strlen(t)) return "";
  size_t end = at;
  if (t[at] == '"' || t[at] == '\'') end = quoted_end(t, at) + 1;
  else
    while (t[end] && !blank(t[end]) && !strchr("()[]{};,+-*/%^|&<>=!:~", t[end])) end++;
  return std::string(t + at, end - at);
}

int HashOutsideQuotes(const char* t) {
  if (!t) return -1;
  for (size_t i = 0; t[i]; i++) {
    if (t[i] == '"' || t[i] == '\'') i = quoted_end(t, i);
    else if (t[i] == '/' && t[i + 1] == '/') return -1;
    else if (t[i] == '#') return static_cast<int>(i);
  }
  return -1;
}

int QuoteFault(const char* t, std::string* message, std::string* shown) {
  if (!t) return -1;
  for (size_t i = 0; t[i]; i++) {
    if (t[i] != '"' && t[i] != '\'') continue;
    bool closed = false;
    const size_t end = QuotedEnd(t, i, static_cast<size_t>(-1), &closed);
    if (!closed) {
      *message = t[i] == '"'
                     ? "a text without its closing quote: end it with \" on its line (\\\" is a quote inside it)..."
                     : "a character without its closing apostrophe: write 'c' ('\\'' is an apostrophe)...";
      *shown = std::string(t + i, end - i);
      return static_cast<int>(i);
    }
    std::string value;
    size_t bad = 0;
    if (t[i] == '"' && !DecodeTextLiteral(t + i + 1, end - i - 2, value, &bad)) {
      const size_t at = i + 1 + bad;
      // The escape as written (its letter, or its digits), read within the
      // literal as DecodeTextLiteral reads it.
      const std::string piece(t + at, std::min<size_t>(8, end - 1 - at));
      size_t n = 2;
      EscapeCode(piece.c_str(), n);
      *shown = std::string(t + at, n);
      *message = "'" + *shown + "' is no escape of C's: an octal escape runs to \\377 and a hex one to \\xff, "
                 "and \\x takes at least one hex digit (write \\\\ for a backslash)...";
      return static_cast<int>(at);
    }
    i = end - 1;
  }
  return -1;
}

bool LineStartsAt(const char* t, size_t at) {
  while (at > 0 && t[at - 1] != '\n') {
    if (!line_blank(t[--at])) return false;
  }
  return true;
}

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of the C number at t (digits, a point, an exponent), 0 when
// none starts there; `c_only` tells whether the expression reader would
// not read it as it is (it has an exponent or starts with its point).
size_t c_number(const char* t, bool& c_only) {
  const NumberText n = ReadNumberText(t);
  if (n.form == NumberText::NONE) return 0;
  const std::string_view digits(t, n.digits);
  c_only = n.form != NumberText::HEXADECIMAL && (digits.find_first_of("eE") != std::string_view::npos || t[0] == '.');
  return n.digits;
}

// A number written "d.ddde[+-]x" (no sign: a number's sign is an
// operator of its own) written again as digits and a point.
std::string positional(const char* scientific) {
  std::string digits;
  const char* c = scientific;
  for (; *c && *c != 'e'; c++)
    if (*c != '.') digits += *c;
  const int exponent = *c ? atoi(c + 1) : 0;
  if (exponent < 0) return "0." + std::string(size_t(-exponent - 1), '0') + digits;
  const size_t whole = size_t(exponent) + 1;
  if (digits.size() < whole + 1) digits.resize(whole + 1, '0');
  return digits.substr(0, whole) + "." + digits.substr(whole);
}

// The value as the expression reader takes a float: digits and a point,
// no exponent, the fewest significant digits that give the same float.
// Empty beyond a float's range.
std::string plain_float(double v) {
  const float f = static_cast<float>(v);
  if (!std::isfinite(f)) return "";
  char scientific[64];
  for (int precision = 0; precision < 9; precision++) {
    qor::str_format(scientific, sizeof scientific, "%.*e", precision, static_cast<double>(f));
    if (strtof(scientific, nullptr) == f) break;
  }
  return positional(scientific);
}

}  // namespace

bool IsCNumber(const char* t) {
  if (!t) return false;
  if (*t == '-' || *t == '+') t++;
  bool c_only = false;
  const size_t n = c_number(t, c_only);
  return n > 0 && !t[n];
}

std::string PlainNumbers(const char* t) {
  std::string out;
  if (!t) return out;
  for (size_t i = 0; t[i];) {
    if (t[i] == '"' || t[i] == '\'') {
      const size_t close = quoted_end(t, i) + 1;
      out.append(t + i, close - i);
      i = close;
      continue;
    }
    // A name, with the digits and members it holds (x1, a.b, e2).
    if (word_char(t[i]) && !digit(t[i])) {
      const size_t start = i;
      while (t[i] && name_char(t[i])) i++;
      out.append(t + start, i - start);
      continue;
    }
    bool c_only = false;
    const size_t n = c_number(t + i, c_only);
    if (n == 0) {
      out += t[i++];
      continue;
    }
    // A number that runs on into a name or a second point is left whole
    // for the expression reader to refuse (1.2.3, 2e3x).
    if (name_char(t[i + n])) {
      const size_t start = i;
      while (t[i] && name_char(t[i])) i++;
      out.append(t + start, i - start);
      continue;
    }
    const std::string plain = c_only ? plain_float(strtod(std::string(t + i, n).c_str(), nullptr)) : "";
    out += plain.empty() ? std::string(t + i, n) : plain;
    i += n;
  }
  return out;
}

size_t StatementEnd(const char* t) {
  if (!t) return 0;
  size_t end = 0;
  for (size_t i = 0; t[i]; i++) {
    const char c = t[i];
    if (c == '/' && t[i + 1] == '/') break;
    if (c == '"' || c == '\'') i = quoted_end(t, i);
    if (!blank(t[i])) end = i + 1;
  }
  return end;
}

}  // namespace script_detail
