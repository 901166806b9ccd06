// Direct evaluation of encoded expression text: the text is walked every
// time its value is needed, with no tree and nothing cached. It serves the
// texts that survive to run time only as encoded text: pseudo-function
// arguments, targets of stores by text, calls bound from text.
//
// The language's own rules stay: "+" and "-" bind loosest and a minus
// subtracts the segment after it (a sign right after an operator is no
// operator: 5*-2 is -10); "*", "/" and "#" take the whole rest as
// their right operand (8/2*2 is 8/(2*2)); an int division by zero is worth
// 99999999 here (the trees give 999999); a remainder by zero gives the
// left operand; a top level of only "^" or "|" is worth 0, as on the trees.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/checked.h"
#include "script/compiler/quote_scan.h"
#include "script/compiler/signs.h"
#include "script/compiler/textexpr_internal.h"

using namespace script_text;

namespace {

constexpr int32_t TEXT_DIV_BY_ZERO = 99999999;
// Largest block "malloc" gives a text (the bound of the other allocators).
constexpr long long TEXT_BLOCK_MAX = 4LL * SCRIPT_MAX_ELEMENTS;

constinit thread_local int text_depth = 0;

struct DepthGuard {
  bool ok;
  DepthGuard() : ok(++text_depth <= TEXT_DEPTH_MAX) {}
  ~DepthGuard() { text_depth--; }
};

int32_t wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// The slice clipped to the text's terminator.
int clip(const char* t, int s, int n) {
  if (!t || s < 0 || n <= 0) return 0;
  const void* nul = memchr(t + s, 0, static_cast<size_t>(n));
  return nul ? static_cast<int>(static_cast<const char*>(nul) - (t + s)) : n;
}

// Scans a slice at depth 0: parentheses counted, double-quoted texts, the
// operand byte after each 'T' and, when signs are told apart, the sign of
// an operand (5*-2) stepped over.
template <class Visit>
void scan0(const char* t, int s, int n, Visit visit, script_signs::SignScan* signs = nullptr) {
  int depth = 0;
  for (int i = s; i < s + n; i++) {
    const char c = t[i];
    if (c == '"') {
      i = static_cast<int>(QuotedEnd(t, size_t(i), size_t(s + n))) - 1;
      continue;
    }
    const bool sign = signs && signs->sign(c);
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && !sign && visit(i, c)) return;
    if (RSScript::TEST_TOKEN(c) && i + 1 < s + n) {
      i++;
      if (signs) signs->skipped();
    }
  }
}

// A set of operator bytes, tested by a bit per byte value: the walk tests
// every byte of every slice it evaluates.
struct ByteSet {
  uint64_t bits[4] = {};
  constexpr explicit ByteSet(const char* set) {
    for (; *set; set++) bits[static_cast<uint8_t>(*set) >> 6] |= uint64_t{1} << (static_cast<uint8_t>(*set) & 63);
  }
  constexpr bool has(char c) const {
    const auto u = static_cast<uint8_t>(c);
    return (bits[u >> 6] >> (u & 63)) & 1;
  }
};
constexpr ByteSet ARITHMETIC("+-*/#^|");
constexpr ByteSet ADDITIVE("+-");
constexpr ByteSet MULTIPLICATIVE("#/*");
constexpr ByteSet CONNECTIVES("&|");

int first0(const char* t, int s, int n, const ByteSet& set) {
  int at = -1;
  scan0(t, s, n, [&](int i, char c) {
    if (set.has(c)) {
      at = i;
      return true;
    }
    return false;
  });
  return at;
}

// The first depth-0 '+' or '-' that is an operator and not a sign.
// after_operator: the slice starts right after an operator already taken.
int first_additive(const char* t, int s, int n, bool after_operator) {
  int at = -1;
  script_signs::SignScan signs{after_operator};
  scan0(
      t, s, n,
      [&](int i, char c) {
        if (ADDITIVE.has(c)) {
          at = i;
          return true;
        }
        return false;
      },
      &signs);
  return at;
}

// Position of the first '(' of the slice, -1 for none.
int first_open(const char* t, int s, int n) {
  const void* p = memchr(t + s, '(', static_cast<size_t>(n));
  return p ? static_cast<int>(static_cast<const char*>(p) - t) : -1;
}

// The two evaluators are one walk over a value type: Int or Float.
template <bool Floats>
struct Walk {
  using V = std::conditional_t<Floats, float, int32_t>;
  Fonction* f;

  V eval(const char* t, int s, int n) {
    DepthGuard guard;
    if (!guard.ok) return 0;
    n = clip(t, s, n);
    if (n <= 0) return 0;
    RSScript::EvictprthQ(t, &s, &n);
    if (n <= 0) return 0;
    if (first0(t, s, n, ARITHMETIC) < 0) return operand(t, s, n);
    const int end = s + n;
    const int add = first_additive(t, s, n, false);
    if (add >= 0) {
      if (t[add] == '+') return plus(eval(t, s, add - s), eval(t, add + 1, end - add - 1));
      // A minus chain: each "-" subtracts the segment after it, and the
      // first "+" adds everything after it.
      V acc = eval(t, s, add - s);
      int seg = add + 1;
      while (true) {
        const int next = first_additive(t, seg, end - seg, true);
        if (next < 0) return minus(acc, eval(t, seg, end - seg));
        acc = minus(acc, eval(t, seg, next - seg));
        if (t[next] == '+') return plus(acc, eval(t, next + 1, end - next - 1));
        seg = next + 1;
      }
    }
    const int mul = first0(t, s, n, MULTIPLICATIVE);
    if (mul < 0) return 0;  // only "^" or "|" at the top level
    const int rs = mul + 1, rn = end - mul - 1;
    switch (t[mul]) {
      case '*': return times(eval(t, s, mul - s), eval(t, rs, rn));
      case '/': return divide(t, s, mul - s, rs, rn);
      default: {
        const int32_t a = f->IntRecursEvalueSymbolicExpression(t, s, mul - s);
        const int32_t b = f->IntRecursEvalueSymbolicExpression(t, rs, rn);
        return static_cast<V>(b == 0 ? a : b == -1 ? 0 : a % b);
      }
    }
  }

  static V plus(V a, V b) {
    if constexpr (Floats) return a + b;
    else return wrap_add(a, b);
  }
  static V minus(V a, V b) {
    if constexpr (Floats) return a - b;
    else return wrap_sub(a, b);
  }
  static V times(V a, V b) {
    if constexpr (Floats) return a * b;
    else return wrap_mul(a, b);
  }

  V divide(const char* t, int ls, int ln, int rs, int rn) {
    if constexpr (Floats) {
      const float a = eval(t, ls, ln);
      return a / eval(t, rs, rn);
    } else {
      const int32_t b = eval(t, rs, rn);
      if (b == 0) return TEXT_DIV_BY_ZERO;
      const int32_t a = eval(t, ls, ln);
      return b == -1 ? wrap_sub(0, a) : a / b;
    }
  }

  static V from_int(int32_t i) { return static_cast<V>(i); }
  static V from_float(float x) {
    if constexpr (Floats) return x;
    else return ToInt(x);
  }

  V operand(const char* t, int s, int n) {
    const char tag = t[s];
    switch (tag) {
      case 'V': case 'G': case 'P': case 'T': case 'C':
        if (n >= 2) return variable(t, s, n);
        break;
      case 'F':
        if (n >= 3) return call(t, s, n);
        break;
      case 'X': {
        if (n < 2) break;
        const int open = first_open(t, s, n);
        if (open < 0) return 0;
        std::string args(t + open, static_cast<size_t>(s + n - open));
        return from_int(f->DoXFunction(static_cast<uint8_t>(t[s + 1]) - 128, args.c_str()));
      }
      case 'H':
        return from_int(peek(t, s, n));
      default:
        break;
    }
    if (ScriptIsMathLetter(tag)) {
      if constexpr (!Floats) {
        const int32_t a = eval(t, s + 1, n - 1);
        if (tag == 'U') return a < 0 ? wrap_sub(0, a) : a;
        return ToInt(ScriptMathLetter(tag, static_cast<float>(a)));
      } else {
        return ScriptMathLetter(tag, eval(t, s + 1, n - 1));
      }
    }
    if (memchr(t + s, '.', static_cast<size_t>(n))) return from_float(scanfloat(t, s, n));
    return from_int(scanint(t, s, n));
  }

  V variable(const char* t, int s, int n) {
    const TextRef r = ParseRef(f, t, s, n);
    if (r.tag == 'V' || r.tag == 'G' || r.tag == 'P') {
      Variable* v = RefVariable(f, r.tag, r.number);
      if (!v) {
        SEGFAULT();
        return 0;
      }
      // Text, arrays and hashes have no value of their own.
      if (!r.indexed && v->type != VAR_INT && v->type != VAR_FLOAT && v->type != VAR_STRUCT) return 0;
      if (r.indexed && (v->type == VAR_INT || v->type == VAR_FLOAT || v->type == VAR_HASH)) return 0;
    }
    const Place p = Locate(f, r);
    if (p.i) return from_int(*p.i);
    if (p.f) return from_float(*p.f);
    if (p.byte) return from_int(*p.byte);
    return 0;
  }

  // A user function call: arguments bound from the text, the callee run,
  // text parameters handed back.
  V call(const char* t, int s, int n) {
    const int pos = (static_cast<uint8_t>(t[s + 1]) - 128) * 127 + (static_cast<uint8_t>(t[s + 2]) - 128);
    Fonction* callee = f->FonctionAt(pos);
    const int open = first_open(t, s, n);
    if (!callee || open < 0) return 0;
    if (text_depth >= TEXT_DEPTH_MAX / 2) {
      SEGFAULT();
      return 0;
    }
    const int close = s + n - 1;
    std::string args = close > open ? std::string(t + open + 1, static_cast<size_t>(close - open - 1)) : "";
    return static_cast<V>(ScriptCallFromText(f, callee, args.c_str(), Floats));
  }

  int32_t peek(const char* t, int s, int n) {
    if (n < 3 || static_cast<uint8_t>(t[s + 1]) != 0x81) return 0;
    std::string h(t + s, static_cast<size_t>(n));
    const size_t open = h.find('(');
    if (open == std::string::npos || h[2] != ':') return 0;
    const int close = RSScript::poslenrs_str_char_prths(h.c_str(), static_cast<int>(open), static_cast<int>(h.size() - open));
    std::string args = close > 0 ? h.substr(open + 1, static_cast<size_t>(close) - open - 1) : "";
    int32_t p[7] = {};
    MethodesParametresFonction2(f, p, args.c_str(), 7);
    Variable* v = f->Translate(h.c_str() + 3);
    if (!v) return 0;
    return ScriptPixelAccess(v, p, 1);
  }
};

// Condition of a slice: "&" and "|" taken from the left, no precedence.
int condition(Fonction* f, const char* t, int s, int n) {
  DepthGuard guard;
  if (!guard.ok) return 0;
  n = clip(t, s, n);
  if (n <= 0) return 0;
  RSScript::EvictprthQ(t, &s, &n);
  const int end = s + n;
  // A connective at any depth, outside quoted texts: a "&" inside a
  // literal argument is text.
  bool any_connective = false;
  for (int i = s; i < end && !any_connective; i++) {
    if (t[i] == '"') i = static_cast<int>(QuotedEnd(t, size_t(i), size_t(end))) - 1;
    else if (t[i] == '&' || t[i] == '|') any_connective = true;
    else if (RSScript::TEST_TOKEN(t[i])) i++;
  }
  if (any_connective) {
    const int at = first0(t, s, n, CONNECTIVES);
    if (at < 0) return 0;  // connectives only inside parentheses
    const int left = condition(f, t, s, at - s);
    if (t[at] == '&' && !left) return 0;
    if (t[at] == '|' && left) return 1;
    return condition(f, t, at + 1, end - at - 1);
  }
  // The comparison letter, outside brackets, parentheses and quotes.
  int depth = 0;
  for (int i = s; i < end; i++) {
    const char c = t[i];
    if (c == '"') i = static_cast<int>(QuotedEnd(t, size_t(i), size_t(end))) - 1;
    else if (c == '(' || c == '[') depth++;
    else if (c == ')' || c == ']') depth--;
    else if (depth == 0 && c >= 'a' && c <= 'f') {
      const int ls = s, ln = i - s, rs = i + 1, rn = end - i - 1;
      if (c <= 'd') {
        const int32_t a = f->IntRecursEvalueSymbolicExpression(t, ls, ln);
        const int32_t b = f->IntRecursEvalueSymbolicExpression(t, rs, rn);
        return c == 'a' ? a != b : c == 'b' ? a == b : c == 'c' ? a <= b : a >= b;
      }
      const float a = f->FloatRecursEvalueSymbolicExpression(t, ls, ln);
      const float b = f->FloatRecursEvalueSymbolicExpression(t, rs, rn);
      return c == 'e' ? a < b : a > b;
    }
    if (RSScript::TEST_TOKEN(c)) i++;
  }
  return 0;
}

}  // namespace

bool script_text::TextDepthLeft() { return text_depth < TEXT_DEPTH_MAX; }
bool script_text::TextDepthRoom(int levels) { return text_depth + levels <= TEXT_DEPTH_MAX; }
int32_t script_text::TextDivByZero() { return TEXT_DIV_BY_ZERO; }

int32_t script_text::IntOfReference(Fonction* f, const char* text, int n) {
  DepthGuard guard;
  if (!guard.ok || !text) return 0;
  return Walk<false>{f}.variable(text, 0, n);
}

int32_t Fonction::IntRecursEvalueSymbolicExpression(const char* text, int start, int len) {
  if (!text) return 0;
  return Walk<false>{this}.eval(text, start, len);
}

float Fonction::FloatRecursEvalueSymbolicExpression(const char* text, int start, int len) {
  if (!text) return 0;
  return Walk<true>{this}.eval(text, start, len);
}

int32_t Fonction::IntEvalueSymbolicExpression(const char* text) {
  return text ? IntRecursEvalueSymbolicExpression(text, 0, static_cast<int>(strlen(text))) : 0;
}

float Fonction::FloatEvalueSymbolicExpression(const char* text) {
  return text ? FloatRecursEvalueSymbolicExpression(text, 0, static_cast<int>(strlen(text))) : 0;
}

char* Fonction::CharPtrEvalueSymbolicExpression(const char* text, int start, int len, int32_t* size) {
  if (!text || start < 0) return nullptr;
  len = clip(text, start, len);
  if (len <= 5 || strncmp(text + start, "malloc", 6) != 0) return nullptr;
  const int32_t n = IntRecursEvalueSymbolicExpression(text, start + 6, len - 6);
  // A negative or huge size is refused: no block, and the fault recorded.
  if (n <= 0 || n > TEXT_BLOCK_MAX) {
    SEGFAULT();
    return nullptr;
  }
  char* block = static_cast<char*>(calloc(static_cast<size_t>(n), 1));
  if (block && size) *size = n;
  return block;
}

int Fonction::EvalueBooleanExpression(const char* text) {
  return text ? EvalueBooleanExpressionPosLen(text, 0, static_cast<int>(strlen(text))) : 0;
}

int Fonction::EvalueBooleanExpressionPosLen(const char* text, int start, int len) {
  if (!text) return 0;
  return condition(this, text, start, len) ? 1 : 0;
}
