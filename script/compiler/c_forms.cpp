// Forms of C the script language does not have, found in a statement as
// written so that each is told once, at its place, with its cure.
#include "script/compiler/c_forms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/number_text.h"
#include "script/compiler/rsscript.h"

namespace script_detail {

namespace {

const char* const CONTINUE = "'continue' is not part of this language: put the rest of the loop's body in an if...";
const char* const DO_WHILE = "'do ... while' is not part of this language: write the loop as while (...) { ... }...";
const char* const TERNARY = "the ?: operator is not part of this language: write if (...) x = a; else x = b;...";
const char* const NOT = "'!' is not part of this language: compare with 0 instead (x == 0)...";
const char* const ASSIGN_IN_EXPRESSION =
    "an assignment inside an expression is not part of this language: give it a statement of its own...";
const char* const ASSIGN_IN_CONDITION =
    "an assignment in a condition is not part of this language: compare with == (or assign before the test)...";
const char* const FOR_DECLARATION =
    "a declaration in a for head is not part of this language: declare the variable before the loop...";
const char* const ADDRESS =
    "an address ('&') is not part of this language: a built-in that fills a variable takes the variable itself...";
const char* const CHARACTER = "a character literal holds one character ('A')...";
const char* const COMPARISON_VALUE =
    "a comparison is no value in this language (C's 1 or 0): write if (...) x = 1; else x = 0;...";
const char* const CAST_TO_INT =
    "a cast is not part of this language: store the value in an int variable to cut it (k = x;)...";
const char* const CAST_TO_FLOAT =
    "a cast is not part of this language: leave it out, the arithmetic is done in floats...";
const char* const FOR_HEAD_PARTS =
    "the head of a for loop holds three parts between two ';': for (i = 0; i < n; i++)...";

// What the statement may still hold at a point: its own assignment (the
// statement's first, at depth 0), or none (a value, a condition).
enum Mode { STATEMENT, VALUE, CONDITION };

struct Scan {
  const std::string& t;
  MissingForm found;
  bool reads_float_suffix = false;
  // Where the value being read starts: the expression's start, or past
  // the statement's own assignment.
  size_t value_from = 0;
  // Where the expression being read starts (past return or case).
  size_t expression_from = 0;
  // Reading a for loop's step, which the step reader tells of its own.
  bool in_step = false;
  // What the statement's own plain '=' assigns (g in g = 5 > 3;), empty
  // for none.
  std::string target{};

  bool done() const { return !found.message.empty(); }

  void report(size_t at, std::string message, std::string shown, Form form = Form::OTHER) {
    if (done()) return;
    found.form = form;
    found.message = std::move(message);
    found.at = at;
    found.shown = std::move(shown);
  }

  size_t skip_blanks(size_t i, size_t end) const {
    while (i < end && blank(t[i])) i++;
    return i;
  }

  // The offset of the bracket that closes the one at `open`, or `end`.
  size_t closing(size_t open, size_t end) const {
    int depth = 0;
    for (size_t i = open; i < end; i++) {
      const char c = t[i];
      if (c == '"' || c == '\'') i = quote_end(i, end);
      else if (c == '(' || c == '[') depth++;
      else if ((c == ')' || c == ']') && --depth == 0) return i;
    }
    return end;
  }

  // The ':' that ends a case label from `i` (outside quotes), or `end`.
  size_t label_end(size_t i, size_t end) const {
    for (; i < end; i++) {
      if (t[i] == '"' || t[i] == '\'') i = quote_end(i, end);
      else if (t[i] == ':') return i;
    }
    return end;
  }

  // The closing quote of the quote that opens at i, `end` for one left open.
  size_t quote_end(size_t i, size_t end) const {
    bool closed = false;
    const size_t past = QuotedEnd(t.c_str(), i, end, &closed);
    return closed ? past - 1 : end;
  }

  std::string_view word_at(size_t i, size_t end) const {
    if (i >= t.size()) return {};
    size_t k = i;
    while (k < end && word_char(t[k])) k++;
    return std::string_view(t).substr(i, k - i);
  }

  // The assignment around the operator at `op` (`length` long), as written.
  std::string assignment_at(size_t op, size_t length, size_t end) const {
    size_t from = op;
    while (from > 0 && blank(t[from - 1])) from--;
    while (from > 0 && (name_char(t[from - 1]) || t[from - 1] == ']')) {
      if (t[from - 1] == ']') {
        int depth = 0;
        while (from > 0) {
          const char c = t[--from];
          if (c == ']') depth++;
          else if (c == '[' && --depth == 0) break;
        }
      } else {
        from--;
      }
    }
    int depth = 0;
    size_t to = op + length;
    for (; to < end; to++) {
      const char c = t[to];
      if (c == '"' || c == '\'') to = quote_end(to, end);
      else if (c == '(' || c == '[') depth++;
      else if ((c == ')' || c == ']') && --depth < 0) break;
      else if ((c == ';' || c == ',') && depth == 0) break;
    }
    while (to > op && blank(t[to - 1])) to--;
    return t.substr(from, to - from);
  }

  // An assignment operator at `i` (`op`): the statement's own once, any
  // other an assignment inside an expression or a condition.
  void assignment(size_t i, const std::string& op, Mode& mode, int depth, size_t end) {
    if (mode == STATEMENT && depth == 0) {
      mode = VALUE;
      value_from = i + op.size();
      if (op == "=") {
        size_t to = i;
        while (to > expression_from && blank(t[to - 1])) to--;
        const size_t from = skip_blanks(expression_from, to);
        target = t.substr(from, to - from);
      }
      if (op == "%=") report(i, "'%=' is not part of this language: write x = x % n;...", op);
      else if (op != "=" && op != "+=" && op != "-=" && op != "*=" && op != "/=") bitwise(i, op);
      return;
    }
    report(i, mode == CONDITION ? ASSIGN_IN_CONDITION : ASSIGN_IN_EXPRESSION, assignment_at(i, op.size(), end));
  }

  void bitwise(size_t i, const std::string& op) { report(i, BitwiseMessage(op), op); }

  // sizeof x without brackets (C's form for a variable): the reader takes
  // sizeof's operand in brackets only.
  void bare_sizeof(size_t at, size_t word_end, size_t end) {
    const size_t operand = skip_blanks(word_end, end);
    if (operand == word_end || operand >= end || !name_char(t[operand])) return;
    const std::string name(word_at(operand, end));
    report(at, "sizeof takes its operand in brackets here: write sizeof(" + name + ")...",
           t.substr(at, operand + name.size() - at));
  }

  // A number C reads as another value than the language, or refuses
  // (0x10, 010, 08, 10u, and 1.5f unless the text's reader reads it).
  void number(size_t i) {
    const NumberText n = ReadNumberText(t.c_str() + i);
    if (n.form == NumberText::FLOAT_SUFFIX && reads_float_suffix) return;
    const std::string written = t.substr(i, n.length);
    const std::string message = NumberRefusal(n, written);
    if (!message.empty()) report(i, message, written);
  }

  void character(size_t i, size_t end) {
    const size_t close = quote_end(i, end);
    int code = 0;
    size_t length = 0;
    const bool one = CharLiteralValue(t.c_str() + i, code, length) && i + length == close + 1;
    if (!one && close < end) report(i, CHARACTER, t.substr(i, close - i + 1));
  }

  // The value a comparison operator at `op` stands in, as written: out to
  // the brackets of a call or an index, a ',' or the statement's end, its
  // own grouping brackets included. Its start in `from`.
  std::string value_around(size_t op, size_t end, size_t& from) const {
    size_t k = op;
    int grouped = 0;
    while (k > value_from) {
      const char c = t[k - 1];
      if (c == ')' || c == ']') {
        int depth = 0;
        while (k > value_from) {
          const char b = t[--k];
          if (b == ')' || b == ']') depth++;
          else if ((b == '(' || b == '[') && --depth == 0) break;
        }
        continue;
      }
      if (c == ',' || c == ';' || c == '[') break;
      if (c == '(') {
        size_t n = k - 1;
        while (n > value_from && blank(t[n - 1])) n--;
        if (n > value_from && name_char(t[n - 1])) break;
        grouped++;
      }
      k--;
    }
    from = skip_blanks(k, op);
    int depth = 0;
    size_t to = op;
    for (; to < end; to++) {
      const char c = t[to];
      if (c == '"' || c == '\'') {
        to = quote_end(to, end);
      } else if (c == '(' || c == '[') {
        depth++;
      } else if (c == ')' || c == ']') {
        if (depth > 0) depth--;
        else if (grouped > 0) grouped--;
        else break;
      } else if ((c == ',' || c == ';') && depth == 0) {
        break;
      }
    }
    while (to > from && blank(t[to - 1])) to--;
    return t.substr(from, to - from);
  }

  // A comparison (or && and ||) where a value is read: C gives 1 or 0,
  // the language has no such value.
  void comparison(size_t op, Mode mode, size_t end) {
    if (mode == CONDITION || in_step) return;
    size_t from = op;
    std::string shown = value_around(op, end, from);
    // The whole value of g = ...; is the comparison: the cure names both.
    size_t rest = from + shown.size();
    while (rest < end && blank(t[rest])) rest++;
    if (!target.empty() && from == skip_blanks(value_from, end) && (rest >= end || t[rest] == ';')) {
      report(from, "a comparison is no value in this language (C's 1 or 0): write if (" + shown + ") " + target +
                       " = 1; else " + target + " = 0;...",
             shown);
      return;
    }
    report(from, COMPARISON_VALUE, shown);
  }

  // (int) or (float) before an operand, the '(' at `i`: a cast of C. A
  // name before the bracket makes it a call (sizeof(int) among them).
  bool cast(size_t i, size_t end) {
    size_t before = i;
    while (before > expression_from && blank(t[before - 1])) before--;
    if (before > expression_from && name_char(t[before - 1])) return false;
    const size_t w = skip_blanks(i + 1, end);
    const std::string type(word_at(w, end));
    static const char* const to_int[] = {"int", "char", "long", "short", "unsigned", "signed", "bool"};
    const bool is_int = std::any_of(std::begin(to_int), std::end(to_int), [&](const char* k) { return type == k; });
    if (!is_int && type != "float" && type != "double") return false;
    const size_t close = skip_blanks(w + type.size(), end);
    if (close >= end || t[close] != ')') return false;
    const size_t operand = skip_blanks(close + 1, end);
    if (operand >= end || !(name_char(t[operand]) || strchr("(.'\"-", t[operand]))) return false;
    report(i, is_int ? CAST_TO_INT : CAST_TO_FLOAT, t.substr(i, close + 1 - i));
    return true;
  }

  // Whether an operand, not an operator, is due at `i`: at the start, or
  // after an opening bracket, a comma or an operator.
  bool operand_expected(size_t i) const {
    while (i > 0 && blank(t[i - 1])) i--;
    return i == 0 || strchr("([,=+-*/%<>!&|", t[i - 1]) != nullptr;
  }

  // The forms of an expression (or a statement's body) from `i` to `end`.
  void expression(size_t i, size_t end, Mode mode) {
    int depth = 0;
    value_from = expression_from = i;
    target.clear();
    for (; i < end && !done(); i++) {
      const char c = t[i], n = i + 1 < end ? t[i + 1] : 0, n2 = i + 2 < end ? t[i + 2] : 0;
      if (c == '"') {
        i = quote_end(i, end);
      } else if (c == '\'') {
        character(i, end);
        i = quote_end(i, end);
      } else if (word_char(c)) {
        const bool starts_word = i == 0 || !name_char(t[i - 1]);
        if (c >= '0' && c <= '9' && starts_word) number(i);
        const size_t from = i;
        while (i + 1 < end && name_char(t[i + 1])) i++;
        if (starts_word && t.compare(from, i + 1 - from, "sizeof") == 0) bare_sizeof(from, i + 1, end);
      } else if (c == '(' && cast(i, end)) {
        return;
      } else if (c == '(' || c == '[') {
        depth++;
      } else if (c == ')' || c == ']') {
        depth--;
      } else if (c == '?') {
        report(i, TERNARY, "?");
      } else if (c == '!') {
        if (n == '=') comparison(i++, mode, end);
        else report(i, NOT, "!" + std::string(word_at(skip_blanks(i + 1, end), end)));
      } else if (c == '=') {
        if (n == '=') comparison(i++, mode, end);
        else assignment(i, "=", mode, depth, end);
      } else if ((c == '+' || c == '-') && n == c) {
        i++;
      } else if (strchr("+-*/%", c) && n == '=') {
        assignment(i, std::string(1, c) + "=", mode, depth, end);
        i++;
      } else if ((c == '<' || c == '>') && n == c) {
        if (n2 == '=') assignment(i, std::string(2, c) + "=", mode, depth, end);
        else bitwise(i, std::string(2, c));
        i++;
      } else if ((c == '<' || c == '>') && n == '=') {
        comparison(i++, mode, end);
      } else if (c == '<' || c == '>' || ((c == '&' || c == '|') && n == c)) {
        comparison(i, mode, end);
        if (c == n) i++;
      } else if ((c == '&' || c == '|' || c == '^') && n == '=') {
        assignment(i, std::string(1, c) + "=", mode, depth, end);
        i++;
      } else if (c == '&' && operand_expected(i)) {
        report(i, ADDRESS, "&" + std::string(word_at(skip_blanks(i + 1, end), end)));
      } else if (c == '&' || c == '~') {
        // '^' and '|' are the language's own (the cross and dot products
        // of vectors).
        bitwise(i, std::string(1, c));
      }
    }
  }

  // The values of a declaration's declarators (int a = 1, b = 2;) and
  // their sizes (int t[8];), up to its ';': another declaration may
  // follow it.
  void declarators(size_t end) {
    size_t eq = std::string::npos, size = std::string::npos;
    int depth = 0;
    for (size_t i = 0; i <= end && !done(); i++) {
      const char c = i < end ? t[i] : ';';
      if (c == '"' || c == '\'') {
        i = quote_end(i, end);
      } else if (c == '(' || c == '[' || c == '{') {
        if (c == '[' && depth == 0 && eq == std::string::npos) size = i;
        depth++;
      } else if (c == ')' || c == ']' || c == '}') {
        if (--depth == 0 && c == ']' && size != std::string::npos) expression(size + 1, i, VALUE);
        if (depth == 0) size = std::string::npos;
      } else if (c == '=' && depth == 0 && eq == std::string::npos) {
        eq = i;
      } else if ((c == ',' || c == ';') && depth == 0) {
        if (eq != std::string::npos) expression(eq + 1, i, VALUE);
        if (c == ';') return;
        eq = std::string::npos;
      }
    }
  }

  // for (init; condition; step): a type word before the variable
  // declares it in the head.
  void for_head(size_t open, size_t close) {
    size_t first = close, second = close;
    int depth = 0;
    for (size_t i = open + 1; i < close; i++) {
      const char c = t[i];
      if (c == '"' || c == '\'') i = quote_end(i, close);
      else if (c == '(' || c == '[') depth++;
      else if (c == ')' || c == ']') depth--;
      else if (c == ';' && depth == 0) {
        if (first == close) first = i;
        else if (second == close) second = i;
      }
    }
    // for (k = 0, k < 3, k++): one report for the head, not one for each
    // part it runs together.
    if (second == close) {
      report(open, FOR_HEAD_PARTS, t.substr(open, close + 1 - open));
      return;
    }
    const size_t init = skip_blanks(open + 1, first);
    const std::string_view type = word_at(init, first);
    if (type == "int" || type == "float" || type == "char" || type == "string") {
      const size_t name = skip_blanks(init + type.size(), first);
      const size_t eq = t.find('=', name);
      std::string shown = t.substr(init, (eq < first ? eq : first) - init);
      while (!shown.empty() && blank(shown.back())) shown.pop_back();
      report(init, FOR_DECLARATION, shown, Form::FOR_DECLARATION);
      return;
    }
    expression(open + 1, first, STATEMENT);
    if (first < close) expression(first + 1, second, CONDITION);
    in_step = true;
    if (second < close) expression(second + 1, close, STATEMENT);
    in_step = false;
  }

  // The statement from `i`: its heads (if, while, for, switch, else) one
  // after the other, then its body.
  void statement(size_t i, size_t end) {
    while (!done() && i < end) {
      i = skip_blanks(i, end);
      const std::string_view w = word_at(i, end);
      const size_t after = skip_blanks(i + w.size(), end);
      if (w == "continue") return report(i, CONTINUE, "continue", Form::CONTINUE);
      if (w == "do") return report(i, DO_WHILE, "do", Form::DO_WHILE);
      // The braces of a block on the head's line: the statement inside
      // is read on.
      if (i < end && (t[i] == '{' || t[i] == '}')) {
        i++;
        continue;
      }
      if (w == "else") {
        i = after;
        continue;
      }
      const bool head = w == "if" || w == "while" || w == "for" || w == "switch";
      if (head && after < end && t[after] == '(') {
        const size_t close = closing(after, end);
        if (w == "for") for_head(after, close);
        else expression(after + 1, close, CONDITION);
        i = close + 1;
        continue;
      }
      if (w == "case" || w == "default") {
        // The label's value, then the statement its line may hold.
        const size_t colon = label_end(after, end);
        if (w == "case") expression(after, colon, VALUE);
        i = colon + 1;
        continue;
      }
      if (w == "return") return expression(after, end, VALUE);
      return expression(i, end, STATEMENT);
    }
  }
};

}  // namespace

MissingForm FindMissingType(const std::string& statement) {
  Scan s{statement, {}};
  const size_t at = s.skip_blanks(0, statement.size());
  const std::string word(s.word_at(at, statement.size()));
  if (word == "double") {
    s.report(at, "'double' is not part of this language: write float (32 bits)...", word, Form::TYPE);
  } else if (word == "long" || word == "short" || word == "unsigned" || word == "signed" || word == "bool") {
    s.report(at, "'" + word + "' is not part of this language: write int (32 bits)...", word, Form::TYPE);
  }
  return s.found;
}

std::string BitwiseMessage(const std::string& op) {
  return "the bitwise operator '" + op + "' is not part of this language...";
}

char VectorOperator(const char* t) {
  for (size_t i = 0; t && t[i]; i++) {
    if (t[i] == '"' || t[i] == '\'') {
      i = QuotedEnd(t, i) - 1;
    } else if (t[i] == '^') {
      return '^';
    } else if (t[i] == '|') {
      if (t[i + 1] != '|') return '|';
      i++;
    }
  }
  return 0;
}

MissingForm FindMissingForm(const std::string& statement, bool declaration, bool reads_float_suffix) {
  Scan s{statement, {}, reads_float_suffix};
  const size_t first = statement.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || statement[first] == '#') return s.found;
  if (!declaration) {
    const MissingForm type = FindMissingType(statement);
    if (!type.message.empty()) return type;
  }
  // A head's words come first: for (int i = 0; ...) is a for, not a
  // declaration.
  const std::string_view w = s.word_at(first, statement.size());
  if (!declaration || w == "for" || w == "if" || w == "while" || w == "switch" || w == "else" || w == "return") {
    s.statement(0, statement.size());
  } else {
    s.declarators(statement.size());
  }
  return s.found;
}

size_t DoWhileEnd(const char* text, size_t from, size_t end) {
  if (!text || from >= end) return end;
  const std::string t(text + from, end - from);
  Scan s{t, {}};
  size_t i = s.skip_blanks(2, t.size());
  if (i < t.size() && t[i] == '{') {
    int depth = 0;
    for (; i < t.size(); i++) {
      if (t[i] == '"' || t[i] == '\'') i = s.quote_end(i, t.size());
      else if (t[i] == '{') depth++;
      else if (t[i] == '}' && --depth == 0) break;
    }
    i++;
  } else {
    while (i < t.size() && t[i] != ';') i++;
    i++;
  }
  const size_t w = s.skip_blanks(i, t.size());
  if (s.word_at(w, t.size()) != "while") return from + (i < t.size() ? i : t.size());
  size_t k = s.skip_blanks(w + 5, t.size());
  if (k < t.size() && t[k] == '(') k = s.closing(k, t.size());
  while (k < t.size() && t[k] != ';') k++;
  return from + (k < t.size() ? k + 1 : t.size());
}

}  // namespace script_detail
