#pragma once
// What a number's text means. One reader answers it for every place that
// reads a number as written: statements, initialisers, array sizes, case
// labels, the values of #define where they come to stand, and #if lines.
// A form that C reads as another value than the language would (010 is 8
// in C), or that C refuses (08), is told with its cure.
#include <cstddef>
#include <string>

namespace script_detail {

struct NumberText {
  enum Form {
    NONE,          // no number starts here
    PLAIN,         // digits, a point, an exponent: read as C reads it
    FLOAT,         // the same with a point or an exponent
    HEXADECIMAL,   // 0x1F
    OCTAL,         // 010: a leading 0 makes C read it in base 8
    NOT_OCTAL,     // 08, 019: no number in C
    FLOAT_SUFFIX,  // 1.5f
    INT_SUFFIX,    // 10u, 10UL, 7L
    RUNS_ON,       // digits running on into a name (2e3x): for the expression reader
  };
  Form form = NONE;
  size_t length = 0;    // the whole number as written, suffix included
  size_t digits = 0;    // the number without its suffix
  long long value = 0;  // the whole value C gives it (PLAIN, OCTAL, HEXADECIMAL)
};

// The number that starts at `t` (a digit, or a point before a digit).
NumberText ReadNumberText(const char* t);

// The refusal of the number's form, with what to write instead; empty for
// a number the language reads as C does. `written` is its text.
std::string NumberRefusal(const NumberText& n, const std::string& written);

}  // namespace script_detail
