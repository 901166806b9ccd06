// sprintf's formats read into pieces and each conversion made as glibc's
// printf makes it. The C library makes the bytes of a number without its
// width (the precision at most a little past the room: what lies further
// is never written), and the padding is laid here, so that no width or
// precision a script asks for makes a piece larger than its target.
#include "script/compiler/sprint_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "foundation/log.h"
#include "foundation/textbuf.h"

namespace script_format {

namespace {

// Widths and precisions saturate here; C's printf fails past INT_MAX.
constexpr int64_t FIELD_MAX = 0x7fffffff;
// A precision past the room plus this makes no byte that is written: an
// int's leading zeros and a float's digits (a 32-bit float's fraction ends
// within 149 decimals) are the same up to there.
constexpr int64_t PRECISION_PAST_ROOM = 200;
// Room for a number's bytes beside its precision (a float's 39 integer
// digits, signs, prefixes, exponents).
constexpr size_t NUMBER_BYTES = 400;
// The formats told, at most this many.
constexpr size_t TOLD_MAX = 256;
constexpr size_t TOLD_TEXT_MAX = 120;

bool int_letter(char c) { return c && strchr("diuxXo", c); }
bool float_letter(char c) { return c && strchr("fFeEgGaA", c); }

// Whether a length goes with a letter.
bool made_with(char length, char letter) {
  if (int_letter(letter)) return length != 'L';
  if (float_letter(letter)) return length == 0 || length == 'l' || length == 'L';
  return length == 0;
}

std::string library_conversion(const FormatPiece& p, int64_t precision);

// Reads one conversion at format[at] (the '%'); returns the index after it.
size_t read_conversion(std::string_view format, size_t at, FormatPiece* p) {
  size_t i = at + 1;
  for (; i < format.size(); i++) {
    const char c = format[i];
    if (c == '-') p->left = true;
    else if (c == '+') p->plus = true;
    else if (c == ' ') p->space = true;
    else if (c == '#') p->alt = true;
    else if (c == '0') p->zero = true;
    else break;
  }
  auto number = [&](int64_t* into) {
    *into = 0;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; i++)
      *into = *into > (FIELD_MAX - (format[i] - '0')) / 10 ? FIELD_MAX : *into * 10 + (format[i] - '0');
  };
  if (i < format.size() && format[i] == '*') p->width_arg = true, i++;
  else number(&p->width);
  if (i < format.size() && format[i] == '.') {
    i++;
    if (i < format.size() && format[i] == '*') p->precision_arg = true, i++;
    else number(&p->precision);
  }
  const size_t length_at = i;
  if (i < format.size()) {
    const char c = format[i];
    if (c == 'h' || c == 'l') {
      const bool twice = i + 1 < format.size() && format[i + 1] == c;
      p->length = c == 'h' && twice ? 'H' : c;
      i += twice ? 2 : 1;
    } else if (c == 'j' || c == 'z' || c == 't') {
      p->length = 'l';
      i++;
    } else if (c == 'L') {
      p->length = 'L';
      i++;
    }
  }
  const char letter = i < format.size() ? format[i] : 0;
  const bool plain = i == at + 1;  // no flag, width, precision or length
  p->letter = letter;
  if (letter == 'c') p->kind = FormatPiece::CHAR;
  else if (letter == 's') p->kind = FormatPiece::STRING;
  else if (int_letter(letter)) p->kind = FormatPiece::INT;
  else if (float_letter(letter)) p->kind = FormatPiece::FLOAT;
  else if (letter == 'v' && plain) p->kind = FormatPiece::VECTOR;
  else p->kind = FormatPiece::UNMADE;
  if (p->kind != FormatPiece::UNMADE && !made_with(p->length, letter)) p->kind = FormatPiece::UNMADE;
  // The language's own "%l": an int in decimal, the byte after it copied.
  if (p->kind == FormatPiece::UNMADE && length_at == at + 1 && p->length == 'l' && i == at + 2) {
    *p = FormatPiece();
    p->kind = FormatPiece::INT;
    p->letter = 'd';
    p->text = "%l";
    return at + 2;
  }
  const size_t end = letter ? i + 1 : i;
  p->text.assign(format.substr(at, end - at));
  if (p->kind == FormatPiece::INT || p->kind == FormatPiece::FLOAT) p->library = library_conversion(*p, p->precision);
  return end;
}

// The C library's conversion text for a piece without its width, '-' and
// '0' (laid here), with the precision given.
std::string library_conversion(const FormatPiece& p, int64_t precision) {
  std::string c = "%";
  if (p.plus) c += '+';
  if (p.space) c += ' ';
  if (p.alt) c += '#';
  if (precision >= 0) c += "." + std::to_string(precision);
  if (p.length == 'H') c += "hh";
  else if (p.length == 'h') c += 'h';
  else if (p.length == 'l' && p.kind == FormatPiece::INT) c += "ll";
  else if (p.length == 'L') c += 'L';
  c += p.letter;
  return c;
}

// The bytes of a number before which zero padding goes: its sign, and the
// "0x" of a hexadecimal one.
size_t sign_and_prefix(std::string_view body, char letter) {
  size_t n = !body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ') ? 1 : 0;
  const bool hex = letter == 'x' || letter == 'X' || letter == 'a' || letter == 'A';
  if (hex && body.size() >= n + 2 && body[n] == '0' && (body[n + 1] == 'x' || body[n + 1] == 'X')) n += 2;
  return n;
}

void append_fill(std::string& out, size_t room, char fill, int64_t n) {
  if (out.size() > room || n <= 0) return;
  const size_t left = room + 1 - out.size();
  out.append(static_cast<uint64_t>(n) < left ? static_cast<size_t>(n) : left, fill);
}

// Lays a body in its width. `hidden` bytes of the body were not made (a
// precision cut at the room); zero padding goes after `zeros_after` bytes
// of it, or none with npos.
void lay(std::string& out, size_t room, const Field& f, std::string_view body, int64_t hidden, size_t zeros_after) {
  const int64_t pad = f.width - static_cast<int64_t>(body.size()) - hidden;
  if (f.left) {
    AppendCut(out, room, body);
    append_fill(out, room, ' ', pad);
  } else if (zeros_after != std::string::npos) {
    AppendCut(out, room, body.substr(0, zeros_after));
    append_fill(out, room, '0', pad);
    AppendCut(out, room, body.substr(zeros_after));
  } else {
    append_fill(out, room, ' ', pad);
    AppendCut(out, room, body);
  }
}

// The precision given to the C library: the one asked for, or one past
// the room that makes every byte written the same.
int64_t made_precision(int64_t precision, size_t room) {
  const int64_t most = static_cast<int64_t>(room) + PRECISION_PAST_ROOM;
  return precision > most ? most : precision;
}

// The piece's conversion for the C library with that precision: the one
// read with the piece where it is the piece's own.
const std::string& library_for(const FormatPiece& p, int64_t precision, std::string& scratch) {
  if (precision == p.precision && !p.precision_arg) return p.library;
  scratch = library_conversion(p, precision);
  return scratch;
}

// Formats one value with the C library into a buffer sized for it.
template <class T>
std::string library_bytes(const std::string& conversion, int64_t precision, T value) {
  const size_t size = NUMBER_BYTES + static_cast<size_t>(precision > 0 ? precision : 0);
  char quick[2 * NUMBER_BYTES];
  if (size <= sizeof quick) {
    qor::str_format(quick, sizeof quick, conversion.c_str(), value);
    return quick;
  }
  std::string buf(size, '\0');
  qor::str_format(buf.data(), buf.size(), conversion.c_str(), value);
  buf.resize(strlen(buf.c_str()));
  return buf;
}

// A whole float under "%.0f" without '#' or L: its digits made here, as the
// C library would make them, without its float printing. False for a
// fraction, -0, a value from 2^62 on and the others.
bool whole_number(std::string& body, const FormatPiece& p, const Field& f, double x) {
  if (p.letter != 'f' || f.precision != 0 || p.alt || p.length == 'L') return false;
  // The range first: converting a value past long long's is undefined.
  if (!(x > -4.6e18 && x < 4.6e18) || !(x == static_cast<double>(static_cast<long long>(x))) ||
      (x == 0 && std::signbit(x)))
    return false;
  const long long v = static_cast<long long>(x);
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v < 0 ? -v : v);
  if (v < 0) body += '-';
  else if (p.plus) body += '+';
  else if (p.space) body += ' ';
  body.append(digits, r.ptr);
  return true;
}

struct Told {
  std::mutex lock;
  std::set<std::string> formats;
};
Told& told() {
  static Told* t = new Told;  // never destroyed: a script thread may tell while the process ends
  return *t;
}

}  // namespace

Format ReadFormat(std::string_view format) {
  Format pieces;
  std::string run;
  auto flush = [&]() {
    if (run.empty()) return;
    FormatPiece text;
    text.text = std::move(run);
    pieces.push_back(std::move(text));
    run.clear();
  };
  for (size_t i = 0; i < format.size();) {
    const char ch = format[i];
    if (ch != '%') {
      run += ch;
      i++;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      run += '%';
      i += 2;
      continue;
    }
    flush();
    FormatPiece p;
    i = read_conversion(format, i, &p);
    pieces.push_back(std::move(p));
  }
  flush();
  return pieces;
}

const FormatPiece* FirstUnmade(const Format& format) {
  for (const FormatPiece& p : format)
    if (p.kind == FormatPiece::UNMADE) return &p;
  return nullptr;
}

size_t ValuesTaken(const Format& format) {
  size_t n = 0;
  for (const FormatPiece& p : format)
    if (p.kind != FormatPiece::TEXT && p.kind != FormatPiece::UNMADE) n += 1 + p.width_arg + p.precision_arg;
  return n;
}

Field FieldOf(const FormatPiece& p, int32_t width_arg, int32_t precision_arg) {
  Field f{p.left, p.width, p.precision};
  if (p.width_arg) {
    f.width = width_arg < 0 ? -static_cast<int64_t>(width_arg) : width_arg;
    if (width_arg < 0) f.left = true;
  }
  if (p.precision_arg) f.precision = precision_arg < 0 ? -1 : precision_arg;
  return f;
}

void AppendFormattedInt(std::string& out, size_t room, const FormatPiece& p, const Field& f, int32_t v) {
  const int64_t precision = made_precision(f.precision, room);
  std::string scratch;
  const std::string& conversion = library_for(p, precision, scratch);
  const bool is_signed = p.letter == 'd' || p.letter == 'i';
  std::string body;
  if (p.length == 'l') {
    const long long wide = v;
    body = is_signed ? library_bytes(conversion, precision, wide)
                     : library_bytes(conversion, precision, static_cast<unsigned long long>(wide));
  } else {
    body = is_signed ? library_bytes(conversion, precision, v) : library_bytes(conversion, precision, static_cast<unsigned>(v));
  }
  // C pads with zeros only where no precision is given.
  const size_t zeros = p.zero && !f.left && f.precision < 0 ? sign_and_prefix(body, p.letter) : std::string::npos;
  lay(out, room, f, body, f.precision - precision, zeros);
}

void AppendFloat(std::string& out, size_t room, const FormatPiece& p, const Field& f, double x) {
  std::string body;
  int64_t hidden = 0;
  if (!whole_number(body, p, f, x)) {
    const int64_t precision = made_precision(f.precision, room);
    std::string scratch;
    const std::string& conversion = library_for(p, precision, scratch);
    body = p.length == 'L' ? library_bytes(conversion, precision, static_cast<long double>(x))
                           : library_bytes(conversion, precision, x);
    // %g drops the zeros past its digits unless '#' keeps them.
    const bool g = p.letter == 'g' || p.letter == 'G';
    hidden = g && !p.alt ? 0 : f.precision - precision;
  }
  // An infinity or a NaN is padded with blanks, as glibc pads it.
  const size_t zeros = p.zero && !f.left && std::isfinite(x) ? sign_and_prefix(body, p.letter) : std::string::npos;
  lay(out, room, f, body, hidden, zeros);
}

void AppendChar(std::string& out, size_t room, const FormatPiece&, const Field& f, int32_t v) {
  const char c = static_cast<char>(v & 0xFF);
  if (c) {
    lay(out, room, f, std::string_view(&c, 1), 0, std::string::npos);
    return;
  }
  // No byte for 0: the padding is what one byte would leave.
  lay(out, room, f, std::string_view(), 1, std::string::npos);
}

void AppendString(std::string& out, size_t room, const FormatPiece&, const Field& f, std::string_view s) {
  if (f.precision >= 0 && static_cast<uint64_t>(f.precision) < s.size()) s = s.substr(0, static_cast<size_t>(f.precision));
  lay(out, room, f, s, 0, std::string::npos);
}

void TellUnmade(std::string_view format, const FormatPiece& unmade) {
  Told& t = told();
  {
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.formats.size() >= TOLD_MAX) return;
    if (!t.formats.emplace(format).second) return;
  }
  const std::string shown(format.substr(0, TOLD_TEXT_MAX));
  char line[512];
  qor::str_format(line, sizeof line,
                  "sprintf does not make the conversion \"%s\" of the format \"%s%s\": it is copied as it stands",
                  unmade.text.c_str(), shown.c_str(), format.size() > TOLD_TEXT_MAX ? "..." : "");
  qor::log_text("script", qor::LogLevel::Warning, line);
}

void ForgetToldFormats() {
  Told& t = told();
  std::lock_guard<std::mutex> hold(t.lock);
  t.formats.clear();
}

}  // namespace script_format
