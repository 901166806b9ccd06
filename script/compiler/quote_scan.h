#pragma once
// Where a quoted text ("...") or character literal ('...') ends, and what
// its escapes stand for: one rule for every reader of script text, C's.
// Inside a quote a backslash takes the byte after it along, so "a\\b",
// "\")", '\'' and '\\' end at their last quote as C ends them; a quote
// that meets its line end (or the end of the text) first is unterminated,
// and the line end is not part of it. The readers that split statements,
// look for words, brackets and operators outside quotes, or cut a quoted
// piece out all ask QuotedEnd or QuoteScan, which answer alike.
#include <cstddef>
#include <cstring>
#include <string>

inline bool QuoteLineEnd(char c) { return c == '\r' || c == '\n'; }

// The offset just past the closing quote of the text or character that
// opens at t[open] ('"' or '\''), reading no further than `end` (nor past
// the terminator). An unterminated one gives the offset where it stopped
// (its line end, the terminator or `end`) with `*closed` false.
inline size_t QuotedEnd(const char* t, size_t open, size_t end, bool* closed = nullptr) {
  const char quote = t[open];
  size_t i = open + 1;
  for (; i < end && t[i] && !QuoteLineEnd(t[i]); i++) {
    if (t[i] == '\\' && i + 1 < end && t[i + 1] && !QuoteLineEnd(t[i + 1])) {
      i++;
    } else if (t[i] == quote) {
      if (closed) *closed = true;
      return i + 1;
    }
  }
  if (closed) *closed = false;
  return i;
}
inline size_t QuotedEnd(const char* t, size_t open) { return QuotedEnd(t, open, static_cast<size_t>(-1)); }

// The quote state of a text read one byte at a time, by the same rule as
// QuotedEnd: `quoted(c)` is true when c is a quote or stands inside one
// (brackets, terminators and words there count for nothing).
struct QuoteScan {
  bool dq = false;
  bool ap = false;
  // The quote ('"' or '\'') a line end closed while it was still open, 0
  // while none was.
  char unterminated = 0;

  bool quoted(char c) {
    if (!dq && !ap) {
      dq = c == '"';
      ap = c == '\'';
      return dq || ap;
    }
    if (escape) {
      escape = false;
      if (!QuoteLineEnd(c)) return true;
    }
    if (QuoteLineEnd(c)) {
      if (!unterminated) unterminated = dq ? '"' : '\'';
      dq = ap = false;
      return false;
    }
    if (c == '\\') escape = true;
    else if (c == (dq ? '"' : '\'')) dq = ap = false;
    return true;
  }
  bool outside() const { return !dq && !ap; }

 private:
  bool escape = false;
};

// What EscapeCode gives for a backslash before a byte C has no escape for
// (\q, \d), and for an octal or hex escape C refuses (\400, \x100, \x
// without a digit).
constexpr int ESCAPE_UNKNOWN = -1, ESCAPE_REFUSED = -2;

// The byte an escape of C's stands for: `t` at its backslash. Sets
// `length` to the escape's length (\n 2, \101 4, \x41 4) and returns the
// byte (0 to 255), or ESCAPE_UNKNOWN or ESCAPE_REFUSED.
inline int EscapeCode(const char* t, size_t& length) {
  static const char letters[] = "ntrabfv\\'\"?";
  static const int codes[] = {10, 9, 13, 7, 8, 12, 11, 92, 39, 34, 63};
  const char e = t[1];
  length = 2;
  if (e >= '0' && e <= '7') {
    int v = 0;
    size_t k = 1;
    for (; k <= 3 && t[k] >= '0' && t[k] <= '7'; k++) v = v * 8 + (t[k] - '0');
    length = k;
    return v <= 255 ? v : ESCAPE_REFUSED;
  }
  if (e == 'x') {
    int v = 0;
    size_t k = 2;
    for (;; k++) {
      const char h = t[k];
      const int d = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
      if (d < 0) break;
      if (v <= 255) v = v * 16 + d;
    }
    length = k;
    return k > 2 && v <= 255 ? v : ESCAPE_REFUSED;
  }
  const char* at = e ? strchr(letters, e) : nullptr;
  return at ? codes[at - letters] : ESCAPE_UNKNOWN;
}

// The bytes the inside of a text literal stands for (the `n` bytes
// between its quotes), its escapes read as C reads them. A backslash
// before a byte C has no escape for stays with it, as this engine's texts
// always kept it ("data\models" is a path); false, with `bad` at the
// offset of the first octal or hex escape C refuses, when one is there.
inline bool DecodeTextLiteral(const char* inside, size_t n, std::string& out, size_t* bad = nullptr) {
  out.clear();
  bool ok = true;
  for (size_t i = 0; i < n; i++) {
    if (inside[i] != '\\' || i + 1 >= n) {
      out += inside[i];
      continue;
    }
    // The escape read within the literal: a copy, so that digits after the
    // closing quote are never taken.
    char piece[8] = {};
    for (size_t k = 0; k < 7 && i + k < n; k++) piece[k] = inside[i + k];
    size_t length = 0;
    const int code = EscapeCode(piece, length);
    if (code < 0) {
      if (code == ESCAPE_REFUSED && ok && bad) *bad = i;
      ok = ok && code != ESCAPE_REFUSED;
      out += inside[i];
      continue;
    }
    out += static_cast<char>(code);
    i += length - 1;
  }
  return ok;
}

// The text a literal such as "a\\b" stands for, as C's text functions
// see it: its quotes taken off (a text without its closing quote keeps
// what it has), its escapes read, and cut at a zero byte ("x\0y" is "x").
inline std::string TextLiteralValue(const char* literal) {
  std::string out;
  if (!literal || literal[0] != '"') return literal ? literal : "";
  size_t n = strlen(literal + 1);
  if (n > 0 && QuotedEnd(literal, 0) == n + 1) n--;
  DecodeTextLiteral(literal + 1, n, out);
  out.resize(strlen(out.c_str()));
  return out;
}

// The code of the character literal at `text` ('c', or one of C's escapes
// such as '\n', '\'', '\\', '\101' or '\x41') as C's signed char gives it,
// and its length in `length`; false when no such literal starts there.
inline bool CharLiteralValue(const char* text, int& code, size_t& length) {
  if (!text || text[0] != '\'' || !text[1] || text[1] == '\'' || QuoteLineEnd(text[1])) return false;
  size_t inner = 1;
  int byte = static_cast<unsigned char>(text[1]);
  if (text[1] == '\\') {
    byte = EscapeCode(text + 1, inner);
    if (byte < 0) return false;
  }
  if (text[1 + inner] != '\'') return false;
  length = inner + 2;
  code = static_cast<signed char>(static_cast<unsigned char>(byte));
  return true;
}

// The same as a byte (0 to 255), -1 when no literal starts there.
inline int CharLiteralCode(const char* text, size_t& length) {
  int code = 0;
  return CharLiteralValue(text, code, length) ? static_cast<unsigned char>(code) : -1;
}

// Every character literal outside quoted texts made its code, in place
// ('A' 65, '\n' 10, '\'' 39, '\xff' (-1)): a code is never longer than its
// literal, and one that would be (a lone byte past 127) stays as written,
// as does a quote that is no character literal.
inline void CharLiteralsAsNumbers(char* text) {
  if (!text) return;
  std::string out;
  for (size_t i = 0; text[i];) {
    int code = 0;
    size_t length = 0;
    if (text[i] == '\'' && CharLiteralValue(text + i, code, length)) {
      const std::string number = code < 0 ? "(" + std::to_string(code) + ")" : std::to_string(code);
      if (number.size() <= length) {
        out += number;
        i += length;
        continue;
      }
    }
    const size_t next = text[i] == '"' || text[i] == '\'' ? QuotedEnd(text, i) : i + 1;
    out.append(text + i, next - i);
    i = next;
  }
  memcpy(text, out.c_str(), out.size() + 1);
}
