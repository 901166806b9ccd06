// Scanning of slices (text, start, length): enclosing parentheses,
// operator classes, numbers and probes.
#include <cstring>
#include <string>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/rsscript.h"

namespace {

// Clips a slice to the text's terminator.
int clip(const char* t, int start, int len) {
  if (!t || start < 0 || len <= 0) return 0;
  int n = 0;
  while (n < len && t[start + n]) n++;
  return n;
}

bool enclosed(const char* t, int start, int len, bool skip_t) {
  len = clip(t, start, len);
  if (len < 1 || t[start] != '(') return false;
  if (len <= 1) return true;
  int depth = 1;
  const int end = start + len;
  for (int i = start + 1; i < end; i += skip_t || t[i] != 'T' ? script_detail::unit_width(t, i, end) : 1) {
    char c = t[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    if (depth == 0 && i < end - 1) return false;
  }
  return true;
}

int classify(const char* t, int* start, int* len, const char* ops) {
  int bits = RSScript::EvictprthQ(t, start, len) ? 1 : 0;
  int n = clip(t, *start, *len);
  int depth = 0;
  for (int i = *start; i < *start + n; i += script_detail::unit_width(t, i, *start + n)) {
    char c = t[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0) {
      const char* at = strchr(ops, c);
      if (at && c) bits |= 2 << (at - ops);
    }
  }
  return bits;
}

}  // namespace

bool RSScript::Parenth(const char* text, int* start, int* len) {
  if (!enclosed(text, *start, *len, true)) return false;
  (*start)++;
  *len -= 2;
  return true;
}

bool RSScript::ParenthQ(const char* text, int* start, int* len) {
  if (!enclosed(text, *start, *len, false)) return false;
  (*start)++;
  *len -= 2;
  return true;
}

bool RSScript::EvictprthQ(const char* text, int* start, int* len) {
  bool any = false;
  while (*len > 0 && Parenth(text, start, len)) any = true;
  return any;
}

int RSScript::TraitementParenthesesOperations2(const char* text, int* start, int* len) {
  return classify(text, start, len, "+-*/");
}

int RSScript::TraitementParenthesesOperations3(const char* text, int* start, int* len) {
  return classify(text, start, len, "+-*/<>=!&|");
}

bool RSScript::rs_str_test_if_validPosLen(const char* text, int start, int len) {
  int n = clip(text, start, len);
  int open = 0, close = 0;
  for (int i = start; i < start + n; i += script_detail::unit_width(text, i, start + n)) {
    if (text[i] == '(') open++;
    else if (text[i] == ')') close++;
  }
  return open == close;
}

char* RSScript::actual(const char* text, int start, int n) {
  int k = clip(text, start, n);
  return Put(buf->format, k ? text + start : "", k);
}

char* RSScript::binary(int value) {
  std::string bits(32, '0');
  for (int i = 0; i < 32; i++)
    if ((static_cast<unsigned>(value) >> i) & 1u) bits[i] = '1';
  return Put(buf->format, bits);
}

bool RSScript::str_is_value(const char* text) {
  if (!text) return false;
  if (*text == '-') text++;
  for (; *text; text++)
    if (!((*text >= '0' && *text <= '9') || *text == '.')) return false;
  return true;
}

int scanint(const char* text, int start, int len) {
  int n = clip(text, start, len);
  unsigned v = 0;
  int sign = 1;
  for (int i = start; i < start + n; i++) {
    if (text[i] == '-') sign = -1;
    else v = v * 10u + static_cast<unsigned>(text[i] - '0');
  }
  return static_cast<int>(sign < 0 ? 0u - v : v);
}

float scanfloat(const char* text, int start, int len) {
  int n = clip(text, start, len);
  double v = 0, d = 0;
  int sign = 1;
  for (int i = start; i < start + n; i++) {
    char c = text[i];
    if (c == '-') sign = -1;
    else if (c == '.') d = 1;
    else {
      v = v * 10 + (c - '0');
      d *= 10;
    }
  }
  // Without a '.', d stays 0: callers use this only on slices holding one.
  return d == 0 ? 0.0f : static_cast<float>(v * sign / d);
}

bool isfloat(const char* text, int start, int len) {
  int n = clip(text, start, len);
  return n > 0 && memchr(text + start, '.', n) != nullptr;
}

bool Match2(const char* text, int start, int len, const char* word) {
  int n = clip(text, start, len);
  int w = static_cast<int>(strlen(word));
  return n >= w && strncmp(text + start, word, w) == 0;
}

bool isCos(const char* text) { return text && strncmp(text, "cos", 3) == 0; }
bool isSin(const char* text) { return text && strncmp(text, "sin", 3) == 0; }
bool isTan(const char* text) { return text && strncmp(text, "tan", 3) == 0; }
bool isAbs(const char* text) { return text && strncmp(text, "abs", 3) == 0; }
bool isAtan(const char* text) { return text && strncmp(text, "atn", 3) == 0; }
