// The one reader of a number's text (see number_text.h).
#include "script/compiler/number_text.h"

#include <cstdlib>
#include <cstring>

#include "script/compiler/compiler_internal.h"

namespace script_detail {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// C's suffixes of an int: u, l, ll in either case and order.
bool int_suffix(const std::string& s) {
  std::string lower;
  for (char c : s) lower += static_cast<char>(c | 0x20);
  for (const char* form : {"u", "l", "ul", "lu", "ll", "ull", "llu"})
    if (lower == form) return true;
  return false;
}

// The leading-zero int of `n` digits at t: C's octal, or no number.
void leading_zero(const char* t, size_t n, NumberText& r) {
  unsigned long long octal = 0, decimal = 0;
  for (size_t i = 0; i < n; i++) {
    if (t[i] > '7') {
      r.form = NumberText::NOT_OCTAL;
      return;
    }
    octal = octal * 8 + unsigned(t[i] - '0');
    decimal = decimal * 10 + unsigned(t[i] - '0');
  }
  r.value = static_cast<long long>(octal);
  // 00 and 07 are the same number in both readings.
  r.form = octal == decimal ? NumberText::PLAIN : NumberText::OCTAL;
}

}  // namespace

NumberText ReadNumberText(const char* t) {
  NumberText r;
  if (!t || !(digit(t[0]) || (t[0] == '.' && digit(t[1])))) return r;
  size_t i = 0;
  if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && hex_digit(t[2])) {
    for (i = 2; hex_digit(t[i]); i++) {}
    r.form = NumberText::HEXADECIMAL;
    r.digits = i;
    r.value = strtoll(t, nullptr, 16);
    while (word_char(t[i])) i++;
    r.length = i;
    return r;
  }
  while (digit(t[i])) i++;
  const size_t whole = i;
  bool fraction = false;
  if (t[i] == '.') {
    fraction = true;
    for (i++; digit(t[i]); i++) {}
  }
  if (t[i] == 'e' || t[i] == 'E') {
    size_t k = i + 1;
    if (t[k] == '+' || t[k] == '-') k++;
    if (digit(t[k])) {
      while (digit(t[k])) k++;
      i = k;
      fraction = true;
    }
  }
  r.digits = i;
  while (name_char(t[i])) i++;
  r.length = i;
  const std::string suffix(t + r.digits, i - r.digits);
  if (suffix.empty()) {
    r.form = fraction ? NumberText::FLOAT : NumberText::PLAIN;
    if (!fraction) r.value = strtoll(t, nullptr, 10);
    if (!fraction && t[0] == '0' && whole > 1) leading_zero(t, whole, r);
  } else if (suffix == "f" || suffix == "F") {
    r.form = NumberText::FLOAT_SUFFIX;
  } else if (!fraction && int_suffix(suffix)) {
    r.form = NumberText::INT_SUFFIX;
  } else {
    r.form = NumberText::RUNS_ON;
  }
  return r;
}

std::string NumberRefusal(const NumberText& n, const std::string& written) {
  const std::string number = written.substr(0, n.digits);
  switch (n.form) {
    case NumberText::HEXADECIMAL:
      return "hexadecimal numbers are not part of this language: write " + number + " as " + std::to_string(n.value) +
             "...";
    case NumberText::OCTAL:
      return "octal numbers are not part of this language (a leading 0 makes C read " + number + " as " +
             std::to_string(n.value) + "): write " + std::to_string(n.value) + "...";
    case NumberText::NOT_OCTAL: {
      const size_t first = number.find_first_not_of('0');
      return "syntax error: " + number + " is no number in C (a leading 0 makes it octal): write " +
             number.substr(first == std::string::npos ? number.size() - 1 : first) + "...";
    }
    case NumberText::FLOAT_SUFFIX:
      return "the f suffix is not part of this language: write " + (number.back() == '.' ? number + "0" : number) +
             "...";
    case NumberText::INT_SUFFIX:
      return "the " + written.substr(n.digits) + " suffix is not part of this language: write " + number +
             " (every int is a plain int)...";
    default: return "";
  }
}

}  // namespace script_detail
