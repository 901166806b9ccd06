#pragma once
// Helpers shared by the readers of the script compiler.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/compiler/quote_scan.h"

struct UDStructure;

namespace script_detail {

// A malloc'd copy of a text, at least 256 bytes (later stages rewrite
// statement texts in place).
inline char* text_block(const char* s, size_t n) {
  size_t size = n + 1 < 256 ? 256 : n + 1;
  char* b = static_cast<char*>(calloc(size, 1));
  if (b && n) memcpy(b, s, n);
  return b;
}
inline char* text_block(const char* s) { return text_block(s ? s : "", s ? strlen(s) : 0); }
inline char* text_block(const std::string& s) { return text_block(s.data(), s.size()); }

// A malloc'd copy of exactly the text.
inline char* copy_name(const char* s) {
  if (!s) s = "";
  size_t n = strlen(s);
  char* b = static_cast<char*>(malloc(n + 1));
  if (b) memcpy(b, s, n + 1);
  return b;
}

// A number written with more than one point ("1.2.3", "-12.5.7"): digits
// and points after an optional minus, a digit first. It is refused, never
// read as the number its first point ends.
inline bool malformed_number(const char* s) {
  if (!s) return false;
  if (*s == '-') s++;
  if (*s < '0' || *s > '9') return false;
  int points = 0;
  for (; *s; s++) {
    if (*s == '.') points++;
    else if (*s < '0' || *s > '9') return false;
  }
  return points > 1;
}

// strchr(set, c) != nullptr for the short operator sets the expression
// scanners test at every character, without a library call each time.
// As with strchr, the terminator belongs to every set.
inline bool one_of(char c, const char* set) {
  for (;; set++) {
    if (*set == c) return true;
    if (!*set) return false;
  }
}

// Past the quoted text whose opening quote ('"' or '\'') is t[i], by the
// one rule of quote_scan.h: "\")" and '\'' end at their last quote. The
// line end, the terminator or `end` when it never closes.
inline int quoted_end(const char* t, int i, int end) {
  return static_cast<int>(QuotedEnd(t, static_cast<size_t>(i), static_cast<size_t>(end)));
}

// Width of the unit at i of a source text: a quoted text or character
// whole, any other byte alone. The source scanners step by it, so that
// the brackets, commas and operators a text holds are text.
inline int source_unit_width(const char* t, int i, int end) {
  return t[i] == '"' || t[i] == '\'' ? quoted_end(t, i, end) - i : 1;
}
inline int source_unit_width(const std::string& s, size_t i) {
  return source_unit_width(s.c_str(), static_cast<int>(i), static_cast<int>(s.size()));
}

// The text with every byte inside its quoted texts and characters made
// '_', the quotes kept: an operator found in it at some offset stands at
// that offset of the text, outside every quote.
inline std::string quotes_masked(std::string s) {
  for (size_t i = 0; i < s.size();) {
    const size_t w = static_cast<size_t>(source_unit_width(s, i));
    for (size_t k = i + 1; w > 2 && k < i + w - 1; k++) s[k] = '_';
    i += w;
  }
  return s;
}

// Width of the unit at i of an encoded text (end bounds it): a registry
// operand 'T' with the raw byte after it, which may read as any
// character; a quoted text whole, so that its brackets and operators are
// text; any other byte alone. Every bracket and operator scan of encoded
// text steps by it.
inline int unit_width(const char* t, int i, int end) {
  return t[i] == 'T' && i + 1 < end && t[i + 1] ? 2 : source_unit_width(t, i, end);
}

// The character classes of the scanners that read statements as written.
// Blanks within a line: space, tab and the CR of a CR LF line end.
inline bool line_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// Blanks, line ends included.
inline bool blank(char c) { return line_blank(c) || c == '\n'; }
// Letters, digits and '_': the characters of a name.
inline bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// A name's characters and '.', which joins a member or a number's fraction.
inline bool name_char(char c) { return word_char(c) || c == '.'; }

// A statement's text with its blanks dropped (RSScript::rs_str_clean).
std::string cleaned(std::string s);
// The text holds the word anywhere, as keywords are matched.
inline bool has(const std::string& s, const char* word) { return strstr(s.c_str(), word) != nullptr; }

// Cuts a line at the first '#' outside quotes (unless keep_hash), and at a
// first '/' outside quotes that another '/' follows.
void cut_comments(char* line, bool keep_hash);
// The same with the statement reader's quote rule (apostrophes tracked).
void cut_comments_both(char* line, bool keep_hash);

// Byte size of structure s of the table, 0 when out of range.
int structure_size(const UDStructure* table, int count, int s);

}  // namespace script_detail
