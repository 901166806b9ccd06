#pragma once
// The quote state of a script text read one character at a time, as the
// readers split statements and look for words outside quotes: a double
// quote opens or closes a string (outside a character literal), an
// apostrophe a character literal (outside a string). A backslash inside a
// character literal takes the character after it along, so that '\'' and
// '\\' end where C ends them.
#include <cstring>

// The code of the character literal at `text` ('c', or an escape of C's
// such as '\n', '\'' or '\\') and its length in `length`; -1 when no such
// literal starts there.
inline int CharLiteralCode(const char* text, size_t& length) {
  if (!text || text[0] != '\'' || !text[1]) return -1;
  if (text[1] == '\\' && text[2] && text[3] == '\'') {
    static const char letters[] = "ntr0abfv\\'\"?";
    static const int codes[] = {10, 9, 13, 0, 7, 8, 12, 11, 92, 39, 34, 63};
    const char* at = strchr(letters, text[2]);
    if (!at) return -1;
    length = 4;
    return codes[at - letters];
  }
  if (text[2] != '\'') return -1;
  length = 3;
  return static_cast<unsigned char>(text[1]);
}

struct QuoteScan {
  bool dq = false;
  bool ap = false;

  // Takes the next character: true when it is a quote or stands inside
  // one (brackets, terminators and words there count for nothing).
  bool quoted(char c) {
    if (escape) {
      escape = false;
      return true;
    }
    if (c == '"' && !ap) {
      dq = !dq;
      return true;
    }
    if (c == '\'' && !dq) {
      ap = !ap;
      return true;
    }
    escape = ap && c == '\\';
    return dq || ap;
  }
  bool outside() const { return !dq && !ap; }

 private:
  bool escape = false;
};
