// Signs inside arithmetic. A '+' or '-' written right after another
// operator (5 * -2, 5 - -2, a / +b) is the sign of the operand that
// follows it, not an operator of its own, so the scanners that look for
// the loosest operator of a slice step over it. A sign at the very start
// of a slice keeps its reading as 0 minus (or plus) the rest.
#pragma once

namespace script_signs {

constexpr bool is_operator(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '#' || c == '%' || c == '^' || c == '|';
}

// Fed every byte a scan meets, in order; a scan that starts right after an
// operator it has already taken (the rest of a minus chain) starts with
// after_operator set.
struct SignScan {
  bool after_operator = false;

  // True when c is a sign rather than an operator.
  bool sign(char c) {
    const bool s = after_operator && (c == '+' || c == '-');
    after_operator = is_operator(c);
    return s;
  }
  // An operand byte the scan steps over without looking at it.
  void skipped() { after_operator = false; }
};

}  // namespace script_signs
