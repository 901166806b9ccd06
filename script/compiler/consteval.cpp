// Constant expression evaluators over the source characters of number
// expressions (array sizes, global initial values). They know no
// variables. Additive operators are applied left to right; a '*' or '/'
// takes the whole rest as its right operand, so 8/2*2 is 2.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/compiler/rsscript.h"
#include "script/compiler/signs.h"

namespace {

bool only(const char* t, int pos, int len, const char* allowed) {
  for (int i = pos; i < pos + len; i++)
    if (!t[i] || !strchr(allowed, t[i])) return false;
  return true;
}

// Strips parentheses that enclose the whole slice.
void evict(const char* t, int& pos, int& len) {
  while (len >= 2 && t[pos] == '(') {
    int depth = 0, close = -1;
    for (int i = pos; i < pos + len; i++) {
      if (t[i] == '(') depth++;
      else if (t[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close != pos + len - 1) return;
    pos++;
    len -= 2;
  }
}

// First depth-0 character of the set in the slice, -1 when none; a sign
// right after an operator (5*-2) is stepped over. after_operator: the slice
// starts right after an operator already taken.
int first_at_depth0(const char* t, int pos, int len, const char* set, bool after_operator = false) {
  int depth = 0;
  script_signs::SignScan signs{after_operator};
  for (int i = pos; i < pos + len; i++) {
    char c = t[i];
    const bool sign = signs.sign(c);
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && !sign && strchr(set, c)) return i;
  }
  return -1;
}

bool negative_number(const char* t, int pos, int len, const char* ops) {
  if (len < 2 || t[pos] != '-') return false;
  for (int i = pos + 1; i < pos + len; i++)
    if (strchr(ops, t[i])) return false;
  return true;
}

int32_t int_number(const char* t, int pos, int len) {
  uint32_t v = 0;
  int sign = 1;
  for (int i = pos; i < pos + len; i++) {
    if (t[i] == '-') sign = -1;
    else v = v * 10u + static_cast<uint32_t>(t[i] - '0');
  }
  return static_cast<int32_t>(sign < 0 ? 0u - v : v);
}

float float_number(const char* t, int pos, int len) {
  bool dot = memchr(t + pos, '.', len) != nullptr;
  if (!dot) return static_cast<float>(int_number(t, pos, len));
  double v = 0, divisor = 0;
  int sign = 1;
  for (int i = pos; i < pos + len; i++) {
    char c = t[i];
    if (c == '-') sign = -1;
    else if (c == '.') divisor = 1;
    else if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      if (divisor > 0) divisor *= 10;
    }
  }
  return static_cast<float>(sign * v / (divisor > 0 ? divisor : 1));
}

// The additive pass shared by both evaluators; false when the slice has
// no depth-0 '+' or '-'.
template <class T, class Eval>
bool additive(const char* t, int pos, int len, Eval eval, T& out) {
  int p = first_at_depth0(t, pos, len, "+-");
  if (p < 0) return false;
  if (t[p] == '+') {
    out = eval(t, pos, p - pos) + eval(t, p + 1, pos + len - p - 1);
    return true;
  }
  T acc = eval(t, pos, p - pos);
  int from = p + 1;
  while (true) {
    int q = first_at_depth0(t, from, pos + len - from, "+-", true);
    if (q < 0) {
      out = acc - eval(t, from, pos + len - from);
      return true;
    }
    acc = acc - eval(t, from, q - from);
    if (t[q] == '+') {
      out = acc + eval(t, q + 1, pos + len - q - 1);
      return true;
    }
    from = q + 1;
  }
}

int32_t eval_int(const char* t, int pos, int len) {
  if (negative_number(t, pos, len, "-+/*()")) return int_number(t, pos, len);
  if (len <= 0 || !only(t, pos, len, "0123456789-+/*()")) return 0;
  evict(t, pos, len);
  if (len <= 0) return 0;
  // Sums wrap as the machine's ints do instead of overflowing.
  struct W {
    int32_t v;
    W operator+(W o) const { return {static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(o.v))}; }
    W operator-(W o) const { return {static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(o.v))}; }
  };
  W w{0};
  if (additive<W>(t, pos, len, [](const char* s, int p, int n) { return W{eval_int(s, p, n)}; }, w))
    return w.v;
  int m = first_at_depth0(t, pos, len, "*/");
  if (m < 0) return int_number(t, pos, len);
  int rest_pos = m + 1, rest_len = pos + len - m - 1;
  if (t[m] == '/') {
    int32_t d = eval_int(t, rest_pos, rest_len);
    if (d == 0) return 99999999;
    int32_t l = eval_int(t, pos, m - pos);
    if (d == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(l));  // INT_MIN / -1 wraps
    return l / d;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(eval_int(t, pos, m - pos)) *
                              static_cast<uint32_t>(eval_int(t, rest_pos, rest_len)));
}

float eval_float(const char* t, int pos, int len, float factor) {
  if (negative_number(t, pos, len, "-+/*")) return float_number(t, pos, len);
  if (len <= 0) return 0;
  if (len >= 5 && t[pos + 3] == '(' && t[pos + len - 1] == ')') {
    float inside = eval_float(t, pos + 4, len - 5, factor);
    if (!strncmp(t + pos, "abs", 3)) return std::fabs(inside);
    if (!strncmp(t + pos, "atn", 3)) return std::atan(inside) / factor;
    if (!strncmp(t + pos, "cos", 3)) return std::cos(factor * inside);
    if (!strncmp(t + pos, "sin", 3)) return std::sin(factor * inside);
    if (!strncmp(t + pos, "tan", 3)) return std::tan(factor * inside);
  }
  if (!only(t, pos, len, "0123456789-+/*().cosinbat")) return 0;
  evict(t, pos, len);
  if (len <= 0) return 0;
  float v = 0;
  if (additive<float>(t, pos, len, [factor](const char* s, int p, int n) { return eval_float(s, p, n, factor); }, v))
    return v;
  int m = first_at_depth0(t, pos, len, "*/");
  if (m < 0) return float_number(t, pos, len);
  float rest = eval_float(t, m + 1, pos + len - m - 1, factor);
  if (t[m] == '/') {
    // The divisor is truncated toward zero first; NaN and values past the
    // int range count as 0.
    long long d = (std::isfinite(rest) && std::fabs(rest) < 2147483648.0f) ? static_cast<long long>(rest) : 0;
    if (d == 0) return 100000000.0f;
    return eval_float(t, pos, m - pos, factor) / static_cast<float>(d);
  }
  return eval_float(t, pos, m - pos, factor) * rest;
}

int clip_len(const char* t, int pos, int len) {
  if (!t || pos < 0) return 0;
  int n = static_cast<int>(strlen(t));
  if (pos > n) return 0;
  return len > n - pos ? n - pos : len;
}

}  // namespace

int RSScript::evalueexpressionsimple(const char* text, int pos, int len) {
  len = clip_len(text, pos, len);
  return len > 0 ? eval_int(text, pos, len) : 0;
}

float RSScript::evalueexpressionsimplefloat(const char* text, int pos, int len) {
  len = clip_len(text, pos, len);
  return len > 0 ? eval_float(text, pos, len, angle_factor) : 0.0f;
}

namespace {

// Condition evaluation; basic selects the one-character operators.
int eval_condition(const char* t, int pos, int len, bool basic) {
  if (len <= 0 || !only(t, pos, len, "0123456789-+/*().<>=!&|")) return 0;
  int bits = RSScript::TraitementParenthesesOperations3(t, &pos, &len);
  if (bits < 2 || len <= 0) return 1;
  // Connectives, the first at depth 0 from the left.
  int depth = 0;
  for (int i = pos; i < pos + len; i++) {
    char c = t[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    if (depth != 0 || (c != '&' && c != '|')) continue;
    int width = basic ? 1 : 2;
    if (!basic && (i + 1 >= pos + len || t[i + 1] != c)) continue;
    int left = eval_condition(t, pos, i - pos, basic);
    int rest = pos + len - i - width;
    if (c == '&') return left ? eval_condition(t, i + width, rest, basic) : 0;
    return left ? 1 : eval_condition(t, i + width, rest, basic);
  }
  depth = 0;
  for (int i = pos; i < pos + len; i++) {
    char c = t[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    if (depth != 0) continue;
    char n = i + 1 < pos + len ? t[i + 1] : 0;
    int width = 0;
    char op = 0;
    if (c == '!' && n == '=') width = 2, op = '!';
    else if (!basic && c == '=' && n == '=') width = 2, op = '=';
    else if (basic && c == '=') width = 1, op = '=';
    else if (!basic && (c == '<' || c == '>') && n == '=') width = 2, op = c == '<' ? 'l' : 'g';
    else if (c == '<' || c == '>') width = 1, op = c;
    if (!op) continue;
    float a = eval_float(t, pos, i - pos, 1.0f);
    float b = eval_float(t, i + width, pos + len - i - width, 1.0f);
    auto trunc_int = [](float v) {
      return (std::isfinite(v) && std::fabs(v) < 2147483648.0f) ? static_cast<long long>(v) : 0LL;
    };
    switch (op) {
      case '=': return trunc_int(a) == trunc_int(b);
      case '!': return trunc_int(a) != trunc_int(b);
      case '<': return a < b;
      case '>': return a > b;
      case 'l': return a <= b;
      case 'g': return a >= b;
    }
  }
  return 1;
}

}  // namespace

int RSScript::evaluebooleanexpressionsimple(const char* text, int pos, int len) {
  len = clip_len(text, pos, len);
  return eval_condition(text, pos, len, false);
}

int RSScript::evaluebooleanexpressionsimplebasic(const char* text, int pos, int len) {
  len = clip_len(text, pos, len);
  return eval_condition(text, pos, len, true);
}
