#pragma once
// sprintf's formats: a format text read once into pieces (runs of text and
// conversions as C's printf reads them: flags, a width, a precision, a
// length and the letter), and each conversion's bytes made from its value
// as glibc's printf makes them, cut a byte past the room the target has so
// that the write that follows faults as every cut write does.
//
// The conversions made: d i u x X o (with hh h l ll j z t), f F e E g G a A
// (with l L), c, s, %%, and the language's own %v (a vector) and %l before
// a byte that makes no conversion with it (an int in decimal). Any other
// conversion is "unmade": the compiler refuses it in a literal format, and
// a format read from a text copies it as it stands and tells it once.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace script_format {

struct FormatPiece {
  enum Kind : uint8_t { TEXT, INT, CHAR, STRING, FLOAT, VECTOR, UNMADE } kind = TEXT;
  // TEXT: its bytes. Every other kind: the conversion as it is written.
  std::string text;
  bool left = false, plus = false, space = false, alt = false, zero = false;
  bool width_arg = false, precision_arg = false;  // '*': taken from the arguments
  int64_t width = 0;
  int64_t precision = -1;  // -1: none
  // 0 none, 'H' hh, 'h', 'l' for l ll j z t (64 bits), 'L' long double.
  char length = 0;
  char letter = 0;  // the conversion letter; 'l' for the language's own %l
  // A number's conversion for the C library with the piece's own
  // precision, without the width that is laid apart.
  std::string library;
};
using Format = std::vector<FormatPiece>;

// Reads a format (a literal's escapes already turned into their bytes):
// "%%" is a "%".
Format ReadFormat(std::string_view format);
// The first conversion of a format that the built-in does not make, or null.
const FormatPiece* FirstUnmade(const Format& format);
// The values a format's conversions take ('*' takes one too).
size_t ValuesTaken(const Format& format);

// A conversion's width and precision once '*' has taken its arguments (a
// negative width is the '-' flag, a negative precision none).
struct Field {
  bool left = false;
  int64_t width = 0;
  int64_t precision = -1;
};
Field FieldOf(const FormatPiece& p, int32_t width_arg, int32_t precision_arg);

// Each appends the conversion's bytes to out, never past room + 1 bytes of
// out in all.
void AppendFormattedInt(std::string& out, size_t room, const FormatPiece& p, const Field& f, int32_t v);
void AppendFloat(std::string& out, size_t room, const FormatPiece& p, const Field& f, double x);
// A character code's low byte; 0 writes no byte (its padding stays).
void AppendChar(std::string& out, size_t room, const FormatPiece& p, const Field& f, int32_t v);
void AppendString(std::string& out, size_t room, const FormatPiece& p, const Field& f, std::string_view s);
// Bytes as they are (text runs, unmade conversions, vectors).
inline void AppendCut(std::string& out, size_t room, std::string_view bytes) {
  if (out.size() > room) return;
  const size_t left = room + 1 - out.size();
  out.append(bytes.data(), bytes.size() < left ? bytes.size() : left);
}

// An int conversion; a plain %d (or the language's own %l) is its digits
// alone, made here without the C library: the common case, kept quick.
inline void AppendInt(std::string& out, size_t room, const FormatPiece& p, const Field& f, int32_t v) {
  if (p.letter != 'd' || p.text.size() > 2) {
    AppendFormattedInt(out, room, p, f, v);
    return;
  }
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  AppendCut(out, room, std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
}

// Tells once per format text that a conversion of it is not made and is
// copied as it stands (a script's stored format never stops it).
void TellUnmade(std::string_view format, const FormatPiece& unmade);
// Forgets the formats told (tests).
void ForgetToldFormats();

}  // namespace script_format
