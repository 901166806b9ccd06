// The preprocessor's directive lines and conditions (see
// conditional_lines.h).
#include "script/compiler/conditional_lines.h"

#include <cstdlib>
#include <cstring>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/number_text.h"
#include "script/compiler/program.h"
#include "script/compiler/vtextfile.h"

namespace script_detail {

namespace {

struct Word {
  const char* text;
  DirectiveWord word;
};
constexpr Word WORDS[] = {
    {"define", DirectiveWord::DEFINE}, {"include", DirectiveWord::INCLUDE}, {"class", DirectiveWord::CLASS},
    {"if", DirectiveWord::IF},         {"ifdef", DirectiveWord::IFDEF},     {"ifndef", DirectiveWord::IFNDEF},
    {"elif", DirectiveWord::ELIF},     {"else", DirectiveWord::ELSE},       {"elseif", DirectiveWord::ELSEIF},
    {"endif", DirectiveWord::ENDIF},
};

size_t skip_blanks(const std::string& t, size_t i) {
  while (i < t.size() && blank(t[i])) i++;
  return i;
}

size_t word_end(const std::string& t, size_t i) {
  while (i < t.size() && word_char(t[i])) i++;
  return i;
}

// The condition of an #if or #elif line, read with C's operators and
// ranks in 64-bit ints: numbers, defined NAME and defined(NAME), and
// names that no #define replaced (0, as in C).
struct Condition {
  const std::string& t;
  const ConditionalLines& lines;
  bool (*is_defined)(const ConditionalLines&, const std::string&);
  size_t i = 0;
  std::string fault;
  size_t fault_at = 0;
  std::string shown;

  bool failed() const { return !fault.empty(); }
  void fail(size_t at, std::string message, std::string what) {
    if (failed()) return;
    fault = std::move(message);
    fault_at = at;
    shown = std::move(what);
  }

  // The operator at i when it is one of `ops` (longest first), else "".
  std::string next_operator(const char* const* ops) {
    i = skip_blanks(t, i);
    for (; *ops; ops++) {
      const char* op = *ops;
      const size_t n = strlen(op);
      if (t.compare(i, n, op) != 0) continue;
      // "<" is not the start of "<<" or "<=", "&" not of "&&", and so on.
      const char after = i + n < t.size() ? t[i + n] : 0;
      if (n == 1 && strchr("<>&|=", op[0]) && (after == op[0] || after == '=')) continue;
      if (n == 1 && op[0] == '!' && after == '=') continue;
      return op;
    }
    return "";
  }

  static long long wrap(unsigned long long v) { return static_cast<long long>(v); }

  long long apply(const std::string& op, long long a, long long b, size_t at) {
    const unsigned long long ua = static_cast<unsigned long long>(a), ub = static_cast<unsigned long long>(b);
    if (op == "*") return wrap(ua * ub);
    if (op == "/" || op == "%") {
      if (b == 0) {
        fail(at, "division by zero in #if...", op);
        return 0;
      }
      if (b == -1) return op == "/" ? wrap(0 - ua) : 0;
      return op == "/" ? a / b : a % b;
    }
    if (op == "+") return wrap(ua + ub);
    if (op == "-") return wrap(ua - ub);
    if (op == "<<") return b < 0 || b > 63 ? 0 : wrap(ua << b);
    if (op == ">>") return b < 0 || b > 63 ? (a < 0 ? -1 : 0) : a >> b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    if (op == ">=") return a >= b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "&") return a & b;
    if (op == "^") return a ^ b;
    if (op == "|") return a | b;
    if (op == "&&") return a && b;
    return a || b;
  }

  // The ranks from the loosest binary one (0: ||) to the tightest (9: * / %).
  long long binary(int rank) {
    static const char* const RANKS[10][5] = {
        {"||", nullptr},       {"&&", nullptr},       {"|", nullptr},       {"^", nullptr},
        {"&", nullptr},        {"==", "!=", nullptr}, {"<=", ">=", "<", ">", nullptr},
        {"<<", ">>", nullptr}, {"+", "-", nullptr},   {"*", "/", "%", nullptr}};
    if (rank == 10) return unary();
    long long a = binary(rank + 1);
    while (!failed()) {
      const size_t at = skip_blanks(t, i);
      const std::string op = next_operator(RANKS[rank]);
      if (op.empty()) break;
      i += op.size();
      const long long b = binary(rank + 1);
      a = apply(op, a, b, at);
    }
    return a;
  }

  long long expression() {
    const long long c = binary(0);
    static const char* const QUESTION[] = {"?", nullptr};
    static const char* const COLON[] = {":", nullptr};
    if (failed() || next_operator(QUESTION).empty()) return c;
    i++;
    const long long yes = expression();
    if (next_operator(COLON).empty()) {
      fail(i, "syntax error in #if: a ? without its :...", "?");
      return 0;
    }
    i++;
    const long long no = expression();
    return c ? yes : no;
  }

  long long unary() {
    static const char* const UNARY[] = {"!", "~", "-", "+", nullptr};
    const std::string op = next_operator(UNARY);
    if (!op.empty()) {
      i++;
      const long long v = unary();
      if (op == "!") return !v;
      if (op == "~") return ~v;
      return op == "-" ? wrap(0 - static_cast<unsigned long long>(v)) : v;
    }
    return primary();
  }

  long long primary() {
    i = skip_blanks(t, i);
    if (i >= t.size()) {
      fail(i, "syntax error in #if: an operand is missing at the line's end...", t);
      return 0;
    }
    const size_t at = i;
    if (t[i] == '(') {
      i++;
      const long long v = expression();
      i = skip_blanks(t, i);
      if (!failed() && (i >= t.size() || t[i] != ')')) fail(at, "syntax error in #if: '(' without its ')'...", "(");
      i++;
      return v;
    }
    const NumberText n = ReadNumberText(t.c_str() + i);
    if (n.form != NumberText::NONE) {
      const std::string written = t.substr(i, n.length);
      i += n.length;
      const std::string refusal = NumberRefusal(n, written);
      if (!refusal.empty()) fail(at, refusal, written);
      else if (n.form != NumberText::PLAIN)
        fail(at, "#if reads whole numbers: " + written + " is no whole number...", written);
      return n.value;
    }
    if (word_char(t[i])) {
      const size_t end = word_end(t, i);
      const std::string name = t.substr(i, end - i);
      i = end;
      if (name != "defined") return 0;  // a name no #define replaced
      i = skip_blanks(t, i);
      const bool bracket = i < t.size() && t[i] == '(';
      if (bracket) i = skip_blanks(t, i + 1);
      const size_t tested_end = word_end(t, i);
      const std::string tested = t.substr(i, tested_end - i);
      if (tested.empty() || !(tested[0] < '0' || tested[0] > '9')) {
        fail(at, "syntax error in #if: defined takes a name: write defined(NAME)...", t.substr(at, tested_end - at));
        return 0;
      }
      i = skip_blanks(t, tested_end);
      if (bracket) {
        if (i >= t.size() || t[i] != ')') fail(at, "syntax error in #if: '(' without its ')'...", "(");
        i++;
      }
      return is_defined(lines, tested) ? 1 : 0;
    }
    const std::string what = t.substr(i, 1);
    fail(i, "syntax error in #if: '" + what + "' is not read there (numbers, names, defined(NAME) and C's operators)...",
         what);
    return 0;
  }
};

}  // namespace

DirectiveLine ReadDirective(const char* line) {
  DirectiveLine d;
  if (!line) return d;
  size_t i = 0;
  while (blank(line[i])) i++;
  if (line[i] != '#') return d;
  d.at = i;
  i++;
  while (line_blank(line[i])) i++;
  size_t end = i;
  while (word_char(line[end])) end++;
  const std::string word(line + i, end - i);
  for (const Word& w : WORDS)
    if (word == w.text) {
      d.word = w.word;
      d.rest = end;
    }
  return d;
}

bool TestedByDefined(const char* text, size_t at) {
  size_t i = at;
  while (i > 0 && line_blank(text[i - 1])) i--;
  const bool bracket = i > 0 && text[i - 1] == '(';
  if (bracket) {
    i--;
    while (i > 0 && line_blank(text[i - 1])) i--;
  }
  size_t w = i;
  while (w > 0 && word_char(text[w - 1])) w--;
  const std::string word(text + w, i - w);
  if (word == "defined") return true;
  if (bracket || (word != "ifdef" && word != "ifndef")) return false;
  while (w > 0 && line_blank(text[w - 1])) w--;
  return w > 0 && text[w - 1] == '#';
}

bool ConditionalLines::defined(const std::string& name) const {
  if (defines_)
    for (const char* entry : *defines_)
      if (name == entry) return true;
  return false;
}

bool ConditionalLines::holds(const DirectiveLine& d, const std::string& line, int start, int line_number,
                             VirtualTextFile* file) {
  auto report = [&](size_t at, const std::string& message, const std::string& shown) {
    AddDebugAt(line_number, file->SourceColumn(start + static_cast<int>(at)), message.c_str(), shown.c_str());
  };
  const size_t from = skip_blanks(line, d.rest);
  size_t end = line.size();
  while (end > from && blank(line[end - 1])) end--;
  const std::string word = line.substr(d.at, d.rest - d.at);
  if (from >= end) {
    report(d.at, "syntax error: " + word + " needs its " +
                     (d.word == DirectiveWord::IFDEF || d.word == DirectiveWord::IFNDEF ? "name: write " + word + " NAME..."
                                                                                         : "condition: write " + word +
                                                                                               " defined(NAME)..."),
           word);
    return false;
  }
  if (d.word == DirectiveWord::IFDEF || d.word == DirectiveWord::IFNDEF) {
    const std::string name = line.substr(from, word_end(line, from) - from);
    bool yes = false;
    if (line[from] >= '0' && line[from] <= '9') {
      yes = strtol(line.c_str() + from, nullptr, 10) != 0;  // #ifdef 1: the language's own test of a number
    } else if (name.empty()) {
      report(from, "syntax error: " + word + " takes a name: write " + word + " NAME...", line.substr(from, end - from));
      return false;
    } else {
      yes = defined(name);
    }
    return d.word == DirectiveWord::IFDEF ? yes : !yes;
  }
  const std::string text = line.substr(0, end);
  Condition c{text, *this, [](const ConditionalLines& l, const std::string& n) { return l.defined(n); }, from, {}, 0, {}};
  const long long v = c.expression();
  c.i = skip_blanks(text, c.i);
  if (!c.failed() && c.i < text.size())
    c.fail(c.i, "syntax error in #if: an operator is missing before " + text.substr(c.i) + "...", text.substr(c.i));
  if (c.failed()) {
    report(c.fault_at, c.fault, c.shown);
    return false;
  }
  return v != 0;
}

void ConditionalLines::Read(const DirectiveLine& d, const std::string& line, int start, int line_number,
                            VirtualTextFile* file) {
  if (!file) return;
  if (d.word == DirectiveWord::IF || d.word == DirectiveWord::IFDEF || d.word == DirectiveWord::IFNDEF) {
    Level level;
    level.start = start + static_cast<int>(d.at);
    level.line = line_number;
    level.shown = line.substr(d.at, d.rest - d.at);
    level.taken = holds(d, line, start, line_number, file);
    open_.push_back(level);
    if (!level.taken) skip(file);
    return;
  }
  // The kept branch of the innermost level ends here.
  if (close_branch(d, line, start, line_number, file) && d.word != DirectiveWord::ENDIF) skip(file);
}

bool ConditionalLines::close_branch(const DirectiveLine& d, const std::string& line, int start, int line_number,
                                    VirtualTextFile* file) {
  const std::string word = line.substr(d.at, d.rest - d.at);
  auto report = [&](const std::string& message) {
    AddDebugAt(line_number, file->SourceColumn(start + static_cast<int>(d.at)), message.c_str(), word.c_str());
  };
  if (open_.empty()) {
    report("syntax error: " + word + " without its #if...");
    return false;
  }
  Level& level = open_.back();
  if (d.word == DirectiveWord::ENDIF) {
    open_.pop_back();
    return true;
  }
  if (level.seen_else) report("syntax error: " + word + " after the #else of its #if...");
  if (d.word != DirectiveWord::ELIF) level.seen_else = true;
  return true;
}

void ConditionalLines::skip(VirtualTextFile* file) {
  const size_t level = open_.size();
  int depth = 0;
  char buffer[256];
  while (!file->AtEnd() && open_.size() == level) {
    const int start = file->position, line_number = file->line;
    buffer[0] = 0;
    file->GetS(buffer, sizeof buffer);
    const DirectiveLine d = ReadDirective(buffer);
    if (!IsCondition(d.word)) continue;
    if (d.word == DirectiveWord::IF || d.word == DirectiveWord::IFDEF || d.word == DirectiveWord::IFNDEF) {
      depth++;
      continue;
    }
    if (depth > 0) {
      depth -= d.word == DirectiveWord::ENDIF;
      continue;
    }
    const std::string line = buffer;
    Level& innermost = open_.back();
    const bool kept = innermost.taken;
    if (!close_branch(d, line, start, line_number, file) || d.word == DirectiveWord::ENDIF) return;
    const bool now = d.word == DirectiveWord::ELIF ? !kept && holds(d, line, start, line_number, file) : !kept;
    if (now) {
      open_.back().taken = true;
      return;
    }
  }
}

void ConditionalLines::Close(VirtualTextFile* file) {
  for (const Level& level : open_)
    AddDebugAt(level.line, file ? file->SourceColumn(level.start) : 0,
               "syntax error: #if without its #endif: end the lines it keeps or leaves out with #endif...",
               level.shown.c_str());
  open_.clear();
}

}  // namespace script_detail
