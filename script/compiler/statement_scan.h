#pragma once
// Syntax checks the function reader makes on a statement as its author
// wrote it, blanks and all, before its blanks are dropped: after that, two
// operands with only a blank between them ("2 3") would read as one ("23").
#include <cstddef>
#include <string>

namespace script_detail {

// The offset where an operand follows another with no operator between
// them: "n = 2 3;", "a b", "2 a", "\"x\" \"y\"", "f() 3". -1 when there is
// none. The heads of if, while, for and switch end at their ')', a
// statement word (return, case, else ...) takes an operand after it, and
// a trailing "//" comment is not read.
int OperandsMeet(const char* text);

// The same for a declaration: in the values after its first '=' (none
// when it has no '=').
int InitializerOperandsMeet(const char* text);

// The offset of the '(' left open when the statement text reaches a ';'
// (the for head's own two aside), -1 when every '(' closes before it.
int OpenBracketAtSemicolon(const char* text, size_t length);

// The offset of a '[' that no ']' closes (a ')' or ';' ends its group
// first, or the text ends), or of a ']' that closes no '[': -1 when every
// '[' pairs. `open` tells which of the two it is.
int UnpairedIndexBracket(const char* text, bool& open);

// The offset of a "++" or "--" that stands inside an expression, -1 when
// there is none. The language steps a variable only in a statement of its
// own (i++; --n; ++t[k];) and in a for loop's step, which the step reader
// checks: the head of an if, while, for or switch is read up to its ')'
// (a for head up to its step), the body after it being a statement of its
// own; "a - -b" holds a sign, not a "--".
int StepInExpression(const char* text);

// The token of the text that starts at `at`: a quoted literal, or the run
// of characters up to the next blank, bracket or operator.
std::string TokenAt(const char* text, size_t at);

// The report of a '#' that follows code on its line.
inline constexpr const char* HASH_AFTER_CODE =
    "syntax error: '#' after code starts no comment; a comment after code starts with //...";

// The offset of the first '#' outside quotes, before any "//" comment;
// -1 when there is none.
int HashOutsideQuotes(const char* text);
// The first fault of the quoted texts and characters of a statement: the
// offset of the opening quote of one that its line (or the text) ends
// before it closes, or of the backslash of an octal or hex escape C
// refuses ("\x", "\400"); -1 when there is none. The message with its cure
// in `message`, the text it names in `shown`.
int QuoteFault(const char* text, std::string* message, std::string* shown);

// Whether only blanks stand before offset `at` of its line in `text`.
bool LineStartsAt(const char* text, size_t at);

// The text with every number written as C writes it but the expression
// reader does not take it (an exponent: 1.5e3, 2E-2; a leading point:
// .25) written again as digits and a point: 1500.0, 0.02, 0.25. Strings
// and names are left as they are.
std::string PlainNumbers(const char* text);

// Whether the whole text is one number as C writes it, a sign allowed
// (-1.5e-3, .25, 7).
bool IsCNumber(const char* text);

// The offset just past the last character of the statement, a trailing
// "//" comment and blanks aside.
size_t StatementEnd(const char* text);

}  // namespace script_detail
