#pragma once
// Forms of C the script language does not have. A C programmer writes
// them by habit; the reader refuses each one once, where it stands, with
// what to write instead, rather than letting the expression reader take
// it for something else (an unknown name, a misused structure) or read a
// value that is not C's.
#include <cstddef>
#include <string>

namespace script_detail {

// The forms the reader reads on past in their own way; the others leave
// the statement as it is.
enum class Form { NONE, CONTINUE, DO_WHILE, FOR_DECLARATION, TYPE, OTHER };

struct MissingForm {
  Form form = Form::NONE;
  std::string message;
  size_t at = 0;        // offset of the form in the statement
  std::string shown;    // the form as written, for the report
};

// The first C form the language lacks in a statement as written (its
// comment aside): continue, do ... while, ?:, !, hexadecimal numbers,
// bitwise operators, compound assignments the language has not (%=),
// an assignment inside an expression or a condition, a declaration in a
// for head, a character literal of more than one character. In a
// declaration only its values (after the first '=') are looked at. A
// number with C's f suffix (1.5f) is told too, unless the reader of the
// text reads it as the number (reads_float_suffix: a global's values).
MissingForm FindMissingForm(const std::string& statement, bool declaration, bool reads_float_suffix = false);

// A declaration of a C type the language lacks (double, long, short,
// unsigned, signed, bool), told with the type to write. (unsigned int and
// the like declare an int, as they always have.)
MissingForm FindMissingType(const std::string& statement);

// The report of a bitwise operator of C.
std::string BitwiseMessage(const std::string& op);

// A '^' or a lone '|' outside quotes in the text, 0 for none: the cross
// and dot products of vectors, which between numbers compute nothing.
char VectorOperator(const char* text);

// The position just past a do ... while construct that starts at `from`
// (the word do): past the ';' of its while (...);, or past its body when
// no while follows. The text's end when it does not end.
size_t DoWhileEnd(const char* text, size_t from, size_t end);

}  // namespace script_detail
