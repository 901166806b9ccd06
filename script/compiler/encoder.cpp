// Expression encoding: the source text of an expression becomes encoded
// text in which every name is a tag with its index byte, math functions
// are letters and modulo is '#'. Operators keep their source order; the
// tree builder decides grouping.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"

namespace {

using script_detail::one_of;
using script_detail::source_unit_width;

const char* const MALFORMED_NUMBER = "syntax error: a malformed number...";

// Nesting of the recursive encoder; deeper texts are refused.
constexpr int ENCODE_DEPTH_MAX = 200;

struct MathName {
  const char* name;
  char letter;
} const math_names[] = {
#define SCRIPT_MATH(name, letter, prototype, note) {name, letter},
#define SCRIPT_TEXT(name, code, prototype, note)
#include "script/compiler/language_functions.inc"
#undef SCRIPT_TEXT
#undef SCRIPT_MATH
};

// Parentheses and brackets open so far; the scans step over quoted texts
// whole (source_unit_width), so their brackets never reach it.
struct Balance {
  int p = 0, b = 0;
  void step(char c) {
    if (c == '(') p++;
    else if (c == ')') p--;
    else if (c == '[') b++;
    else if (c == ']') b--;
  }
  bool even() const { return p == 0 && b == 0; }
};

bool balanced(const std::string& s, size_t from, size_t to) {
  Balance k;
  for (size_t i = from; i < to; i += source_unit_width(s, i)) k.step(s[i]);
  return k.even();
}

// The first pair encloses the whole text.
bool wrapped(const std::string& s) {
  if (s.size() < 2 || s[0] != '(') return false;
  int depth = 0;
  for (size_t i = 0; i < s.size(); i += source_unit_width(s, i)) {
    if (s[i] == '(') depth++;
    else if (s[i] == ')' && --depth == 0) return i == s.size() - 1;
  }
  return false;
}

bool operator_at_depth0(const std::string& s) {
  int depth = 0;
  for (size_t i = 0; i < s.size(); i += source_unit_width(s, i)) {
    const char c = s[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && one_of(c, "^|+-*/%")) return true;
  }
  return false;
}

// The first operator of ops with both sides balanced. The balance before
// it is carried along the scan, so only the side after is counted again.
int split_at(const std::string& s, const char* ops) {
  Balance before;
  for (size_t i = 0; i < s.size(); i += source_unit_width(s, i)) {
    if (one_of(s[i], ops) && before.even() && balanced(s, i + 1, s.size())) return static_cast<int>(i);
    before.step(s[i]);
  }
  return -1;
}

std::string index_byte(int i) { return std::string(1, static_cast<char>(i + 128)); }

bool is_operator(char c) { return c && one_of(c, "+-*/%^|"); }

// What is wrong with the argument list of a call that takes one
// argument, null when it holds exactly one.
const char* one_argument_fault(const std::string& list) {
  if (list.find_first_not_of(" \t") == std::string::npos) return "one argument missing...";
  int depth = 0, commas = 0;
  for (size_t i = 0; i < list.size(); i += source_unit_width(list, i)) {
    const char c = list[i];
    if (c == '(' || c == '[') depth++;
    else if (c == ')' || c == ']') depth--;
    else if (c == ',' && depth == 0) commas++;
  }
  return commas == 0 ? nullptr : commas == 1 ? "one argument too many..." : "too many arguments...";
}

// Where an operator of a source expression lacks an operand: a multiplying
// operator (* / % ^ |) with nothing before it (at the start, after '(',
// '[' or ',', or right after another operator), or an operator with
// nothing after it. A plus or minus with nothing before it is a sign
// (5 - -2, a * -b), and the ++ and -- of a step are no operators here.
// npos when every operator has its operands.
size_t missing_operand(const std::string& s) {
  char before = '(';  // the last character seen outside blanks and quotes
  size_t last_op = std::string::npos;
  QuoteScan q;
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    const bool quoted = q.quoted(c);
    if (quoted || c == ' ' || c == '\t') {
      if (quoted) before = 'x';
      continue;
    }
    const bool op = is_operator(c);
    if (op && c != '+' && c != '-' && (is_operator(before) || strchr("([,", before))) return i;
    if (op && (c == '+' || c == '-') && before == c && i > 0 && s[i - 1] == c) {
      before = 'x';  // ++ or --
      last_op = std::string::npos;
      continue;
    }
    last_op = op ? i : std::string::npos;
    before = c;
  }
  return last_op;
}

std::string member_suffix(int field) {
  if (field < 128) return "~" + index_byte(field);
  return std::string("@") + static_cast<char>(field);
}

struct Encoder {
  Fonction* f;
  int depth = 0;
  bool failed_depth = false;

  void fail(const char* message, const std::string& text) { AddDebug(message, text.c_str()); }

  std::string expr(const std::string& source) {
    // The whole expression is checked once, before it is taken apart.
    if (depth == 0 && missing_operand(source) != std::string::npos) {
      fail("syntax error: an operator without its operand...", source);
      return "";
    }
    if (++depth > ENCODE_DEPTH_MAX) {
      if (!failed_depth) fail("expression too deeply nested...", "");
      failed_depth = true;
      depth--;
      return "";
    }
    std::string r = expr_inner(source);
    depth--;
    return r;
  }

  std::string peek(const std::string& s, size_t dot) {
    size_t start = s.find_last_of("&)*+,-/=^|", dot);
    start = start == std::string::npos ? 0 : start + 1;
    std::string object = s.substr(start, dot - start);
    size_t open = s.find('(', dot);
    if (open == std::string::npos) return "";
    int d = 0;
    size_t close = open;
    for (; close < s.size(); close++) {
      if (s[close] == '(') d++;
      else if (s[close] == ')' && --d == 0) break;
    }
    std::string args = s.substr(open + 1, (close < s.size() ? close : s.size()) - open - 1);
    char* a = f->CompileParametres(-1, args.c_str());
    return std::string("H") + static_cast<char>(129) + ":" + expr(object) + "(" + (a ? a : "") + ")";
  }

  std::string expr_inner(const std::string& s) {
    size_t peekat = s.find(".Peek");
    if (peekat != std::string::npos) return peek(s, peekat);
    if (s.empty()) return "";
    if (wrapped(s)) return "(" + expr(s.substr(1, s.size() - 2)) + ")";
    if (s[0] == '"') {
      std::string t = s;
      RSScript::rs_str_clean_gui(t.data());
      return t.c_str();
    }
    if (operator_at_depth0(s)) {
      int at = split_at(s, "+-");
      if (at < 0) at = split_at(s, "%*/^|");
      if (at >= 0) {
        char op = s[at] == '%' ? '#' : s[at];
        return expr(s.substr(0, at)) + op + expr(s.substr(at + 1));
      }
      return operand(s, true);
    }
    return operand(s, false);
  }

  std::string call(const std::string& s, const std::string& name) {
    size_t open = s.find('(');
    std::string args = s.substr(open + 1, s.size() - open - 2);
    int n = f->QuelleFonctionUtilisateur(name.c_str());
    if (n >= 0) {
      if (n > 127 * 127 + 126) {
        fail("too many functions...", s);
        return "";
      }
      char* a = f->CompileParametres(n, args.c_str());
      return std::string("F") + static_cast<char>(n / 127 + 128) + static_cast<char>(n % 127 + 128) + "(" +
             (a ? a : "") + ")";
    }
    int x = Fonction::QuelleCharPtrFonction(name.c_str());
    if (x >= 0) {
      char* a = f->CompileParametresX(x, args.c_str());
      return std::string("X") + index_byte(x) + "(" + (a ? a : "") + ")";
    }
    for (const MathName& m : math_names)
      if (name == m.name) {
        char* inner = f->rs_str_return_parentheses(s.c_str());
        std::string in = inner ? inner : "";
        // A math function takes one argument: more, or none, is told as
        // such rather than read as one value.
        if (const char* wrong = one_argument_fault(in)) {
          fail(wrong, s);
          return "";
        }
        return std::string(1, m.letter) + "(" + expr(in) + ")";
      }
    fail(f->FunctionSeeming("unknown use of function...", s.c_str()), s);
    return "";
  }

  // Steps 8 to 12: one operand.
  std::string operand(std::string s, bool arithmetic_index) {
    if (std::count(s.begin(), s.end(), '[') >= 2) f->IndexageTableauDim2(s);
    size_t name_end = s.find_first_of("[.(");
    std::string name = s.substr(0, name_end);
    if (name_end != std::string::npos && s[name_end] == '(' && s.back() == ')') return call(s, name);

    std::string index_code;
    bool indexed = false;
    size_t after = name_end;
    if (name_end != std::string::npos && s[name_end] == '[') {
      int d = 0;
      size_t close = name_end;
      for (; close < s.size(); close++) {
        if (s[close] == '[') d++;
        else if (s[close] == ']' && --d == 0) break;
      }
      indexed = true;
      index_code = expr(s.substr(name_end + 1, close - name_end - 1));
      after = close + 1;
    }
    std::string field, field_index_code;
    bool has_field = false, field_indexed = false;
    if (after != std::string::npos && after < s.size() && s[after] == '.') {
      has_field = true;
      size_t fb = s.find('[', after);
      field = s.substr(after + 1, (fb == std::string::npos ? s.size() : fb) - after - 1);
      if (fb != std::string::npos) {
        size_t fe = s.rfind(']');
        field_indexed = true;
        field_index_code = expr(s.substr(fb + 1, (fe == std::string::npos || fe < fb ? s.size() : fe) - fb - 1));
      }
    }

    // The registry, classes and variables, in the order the language uses.
    int t = f->QuelleTranslation(name.c_str());
    int l = f->QuelleVariable(name.c_str());
    int p = f->QuelParametre(name.c_str());
    int g = f->QuelleVariableGlobale(name.c_str());
    int c = f->QuelleTranslationClass(name.c_str());
    if (arithmetic_index && g >= 0) return tagged('G', g, f->globals[g], s, indexed, index_code, has_field, field,
                                                  field_indexed, field_index_code, true);
    if (t > 0) {
      if (t > 255) {
        fail("unknown operand or variable not defined...", s);
        return "";
      }
      std::string r = std::string("T") + static_cast<char>(t);
      if (indexed) r += ":(" + index_code + ")";
      return r;
    }
    if (c >= 0 && c < 128 && !arithmetic_index) return std::string("C") + index_byte(c);
    if (l >= 0) return tagged('V', l, f->locals[l], s, indexed, index_code, has_field, field, field_indexed,
                              field_index_code, false);
    if (p >= 0) return tagged('P', p, f->params[p], s, indexed, index_code, has_field, field, field_indexed,
                              field_index_code, false);
    if (g >= 0) return tagged('G', g, f->globals[g], s, indexed, index_code, has_field, field, field_indexed,
                              field_index_code, true);
    if (script_detail::malformed_number(s.c_str())) {
      fail(MALFORMED_NUMBER, s);
      return "";
    }
    if (!s.empty() && ((s[0] >= '0' && s[0] <= '9') || (s[0] == '-' && s.size() > 1 && s[1] >= '0' && s[1] <= '9')) &&
        RSScript::str_is_value(s.c_str()))
      return s;
    if (has_field) {
      fail(f->VariableStructureSeeming(indexed ? "array misused as structure..." : "variable misused as structure...",
                                       name.c_str()),
           name);
      return "";
    }
    fail(f->VariableSeeming("unknown operand or variable not defined...", s.c_str()), s);
    return "";
  }

  std::string tagged(char tag, int i, const Variable& v, const std::string& s, bool indexed, const std::string& index,
                     bool has_field, const std::string& field, bool field_indexed, const std::string& field_index,
                     bool global) {
    bool array = v.type == VAR_INT_ARRAY || v.type == VAR_FLOAT_ARRAY;
    bool scalar = v.type == VAR_INT || v.type == VAR_FLOAT || v.type == VAR_HASH;
    bool checked = tag != 'P';
    if (checked && !indexed && !has_field && (array || (v.type == VAR_STRUCT && v.count > 1))) {
      fail("invalid expression...array used as single", s);
      return "";
    }
    if (checked && indexed && scalar) {
      fail("invalid expression...single used as an array", s);
      return "";
    }
    if (checked && indexed && v.type == VAR_STRUCT && v.count == 1) {
      fail("invalid expression...single struct used as an array", s);
      return "";
    }
    if (global && indexed && !has_field && v.type == VAR_STRUCT && !f->struct_compile) {
      fail("invalid expression...structure used as single", s);
      return "";
    }
    std::string r = std::string(1, tag) + index_byte(i);
    if (indexed) r += ":(" + index + ")";
    if (has_field) {
      const UDStructure* st = (v.type == VAR_STRUCT && f->structures && f->nstructures && v.structure >= 0 &&
                               v.structure < *f->nstructures)
                                  ? &f->structures[v.structure]
                                  : nullptr;
      int m = st ? st->GetPtr(field.c_str()) : -1;
      if (m < 0 || m > 255) {
        fail(f->VariableStructureSeeming(indexed ? "array misused as structure..." : "variable misused as structure...",
                                         v.name),
             v.name ? v.name : "");
        return "";
      }
      r += member_suffix(m);
      if (field_indexed) r += ":(" + field_index + ")";
    }
    return r;
  }

  std::string condition(const std::string& b) {
    if (++depth > ENCODE_DEPTH_MAX) {
      depth--;
      fail("expression too deeply nested...", "");
      return "";
    }
    std::string r = condition_inner(b);
    depth--;
    return r;
  }

  std::string condition_inner(const std::string& b) {
    if (wrapped(b)) return "(" + condition(b.substr(1, b.size() - 2)) + ")";
    // The operators are looked for outside quotes: "a!", "x<y" and "&&"
    // are texts.
    const std::string m = script_detail::quotes_masked(b);
    if (m.find('&') != std::string::npos || m.find('|') != std::string::npos) {
      for (size_t i = 0; i + 1 < m.size(); i++) {
        bool pair = (m[i] == '&' && m[i + 1] == '&') || (m[i] == '|' && m[i + 1] == '|');
        if (pair && balanced(b, 0, i) && balanced(b, i + 2, b.size()))
          return condition(b.substr(0, i)) + b[i] + condition(b.substr(i + 2));
      }
      return "";
    }
    int code = RSScript::rs_str_return_operator_if(m.c_str());
    if (code < 0) return expr(b) + "a0";
    static const char letters[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    static const char* const ops[] = {"!=", "==", "<=", ">=", "<", ">"};
    int left_end = static_cast<int>(strcspn(m.c_str(), "!<=>"));
    size_t op_at = m.find(ops[code]);
    size_t right_from = op_at + strlen(ops[code]);
    const size_t semi = m.find(';', right_from);
    std::string right = b.substr(right_from, semi == std::string::npos ? semi : semi - right_from);
    return expr(b.substr(0, left_end)) + letters[code] + expr(right);
  }
};

}  // namespace

char* Fonction::RecursCompileSymbolicExpression(const char* source) {
  Encoder e{this};
  std::string r = e.expr(source ? source : "");
  char* out = memstring(r.size());
  if (out && !r.empty()) memcpy(out, r.data(), r.size());
  return out;
}

char* Fonction::RecursCompileSymbolicExpressionStruct(const char* source) {
  uint8_t saved = struct_compile;
  struct_compile = 1;
  char* r = RecursCompileSymbolicExpression(source);
  struct_compile = saved;
  return r;
}

char* Fonction::RecursCompileBooleanExpression(const char* source) {
  Encoder e{this};
  std::string r = e.condition(source ? source : "");
  char* out = memstring(r.size());
  if (out && !r.empty()) memcpy(out, r.data(), r.size());
  return out;
}

Fonction* Fonction::FonctionAt(int position) {
  if (position < 0) return nullptr;
  if (program) return program->FunctionAt(position);
  Fonction* g = head;
  for (int i = 0; g && i < position; i++) g = g->next;
  return g;
}

namespace {

char* compile_list(Fonction* f, int callee, const char* list, bool count_check) {
  std::string* buf = f->PushArgList();
  if (!buf) {
    AddDebug("argument lists nested too deeply...", list ? list : "");
    return nullptr;
  }
  std::string src = list ? list : "";
  RSScript::rs_str_clean_gui(src.data());
  src.resize(strlen(src.c_str()));
  std::string out;
  int args = 0;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i <= src.size(); i += i < src.size() ? script_detail::source_unit_width(src, i) : 1) {
    char c = i < src.size() ? src[i] : ',';
    if (c == '(') depth++;
    else if (c == ')') depth--;
    if ((c == ',' && depth == 0) || i == src.size()) {
      std::string piece = src.substr(start, i - start);
      start = i + 1;
      if (src.empty()) break;
      std::string enc = piece.size() >= 2 && piece.front() == '"' && piece.back() == '"'
                            ? piece
                            : std::string(f->RecursCompileSymbolicExpressionStruct(piece.c_str()));
      if (args++) out += ',';
      out += enc;
    }
  }
  if (count_check && callee >= 0) {
    Fonction* g = f->FonctionAt(callee);
    if (g && !g->variadic && args != g->nparams)
      AddDebug2("invalid call of function, invalid number of parameters...", g->name);
  }
  *buf = out;
  char* r = f->memstring(out.size());
  if (r && !out.empty()) memcpy(r, out.data(), out.size());
  f->PopArgList();
  return r;
}

}  // namespace

char* Fonction::CompileParametres(int callee, const char* list) { return compile_list(this, callee, list, true); }

char* Fonction::CompileParametresX(int callee, const char* list) {
  x_call = 1;
  return compile_list(this, callee, list, false);
}

char* Fonction::CompileParametresArgs(int callee, const char* list) { return compile_list(this, callee, list, false); }

void RSScript::ConvertApostrophesToNumber(char* text) { CharLiteralsAsNumbers(text); }

int RSScript::TraitementParenthesesOperations(const char* text, int* start, int* len) {
  int bits = EvictprthQ(text, start, len) ? 1 : 0;
  int depth = 0;
  const int end = *start + *len;
  for (int i = *start; i < end && text[i]; i += script_detail::unit_width(text, i, end)) {
    char c = text[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0) {
      static const char ops[] = "+-*/#^|";
      for (int k = 0; ops[k]; k++)
        if (ops[k] == c) bits |= 2 << k;
    }
  }
  return bits;
}

bool RSScript::simpleexpression(const char* text) {
  for (; text && *text; text++)
    if (!strchr("0123456789()*+-/", *text)) return false;
  return true;
}
