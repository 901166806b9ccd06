#pragma once
// The reader tells statements by the keywords they hold, anywhere in the
// statement and whole words or not (a rule scenes rely on). A name that
// holds a keyword therefore makes its statement that keyword's statement;
// this finds such a name so that the reader says so, once, in place of
// the keyword's own complaint about a statement it cannot read.
#include <cstddef>
#include <string>

namespace script_detail {

// The block head or label a statement starts with ("if", "switch",
// "case", "default", "for", "while" or "else", followed by what may
// follow the word), nullptr for none.
const char* LeadingHead(const std::string& statement);

struct KeywordName {
  std::string message;  // empty: no name holds the keyword that decides
  std::string name;
  size_t at = 0;        // offset of the name in the statement
};

// The name holding the keyword the reader takes the statement for (the
// first keyword in the reader's order that the statement holds outside
// quotes), when that keyword stands inside a longer name.
KeywordName FindKeywordInName(const std::string& statement);

}  // namespace script_detail
