// The memory and text pseudo-functions: eighteen operations on script text
// buffers, run from their encoded argument texts. Texts come from script
// data, files and network messages, so every write is cut at the target's
// capacity (the text's block, or the member's size), stays NUL-terminated
// and records SEGFAULT when cut; reads never leave their storage.
//
// The language's own rules stay: strcmp answers 0 or 1; strconcat replaces
// the target's text; strncpy takes two sources; the scan steps one source
// byte per format byte without comparing them; "%c" of 0 writes nothing.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/textbuf.h"
#include "script/compiler/textexpr_internal.h"
#include "script/compiler/xcall.h"

using namespace script_text;

const char* const XFN[18] = {"XMEMSET",    "XMEMCPY",    "XFREE",     "XALLOC",   "XSTRCMP",  "XSTRCPY",
                             "XSTRMATCH",  "XSPRINT",    "XSTRLEN",   "XSTRNCPY", "XSTRCONCAT", "XSTRCHAR",
                             "XSTRPRTHS",  "XSTRGUILS",  "XSTRAPOS",  "XSTRCROCHETS", "XSTRSCAN", "XSTRCPYOFS"};

namespace {

enum XCode {
  XMEMSET, XMEMCPY, XFREE, XALLOC, XSTRCMP, XSTRCPY, XSTRMATCH, XSPRINT, XSTRLEN,
  XSTRNCPY, XSTRCONCAT, XSTRCHAR, XSTRPRTHS, XSTRGUILS, XSTRAPOS, XSTRCROCHETS, XSTRSCAN, XSTRCPYOFS,
  XCOUNT
};

// Largest text block alloc gives (as the other allocators).
constexpr long long X_BLOCK_MAX = 4LL * SCRIPT_MAX_ELEMENTS;
// Width and precision a float conversion may ask for.
constexpr int X_FIELD_MAX = 1000;

// A format text read into pieces: runs of text (escapes already turned
// into their bytes) and conversions, each conversion taking the next
// argument. A float conversion keeps its own text, and whether it is one
// that may be formatted.
struct FormatPiece {
  enum Kind { TEXT, CHAR, INT, STRING, VECTOR, FLOAT } kind = TEXT;
  std::string text;
  bool valid = false;
};
using Format = std::vector<FormatPiece>;

bool float_conversion(const std::string& conv);

Format read_format(const std::string& format) {
  Format pieces;
  std::string run;
  auto flush = [&]() {
    if (!run.empty()) pieces.push_back({FormatPiece::TEXT, std::move(run), false});
    run.clear();
  };
  auto conversion = [&](FormatPiece::Kind kind) {
    flush();
    pieces.push_back({kind, std::string(), false});
  };
  for (size_t i = 0; i < format.size(); i++) {
    const char ch = format[i];
    if (ch != '%') {
      run += ch;
      continue;
    }
    const char k = i + 1 < format.size() ? format[i + 1] : 0;
    if (k == 'c') conversion(FormatPiece::CHAR), i++;
    else if (k == 'd') conversion(FormatPiece::INT), i++;
    else if (k == 'l') conversion(FormatPiece::INT), i++;  // a "d" after it is copied as text
    else if (k == 's') conversion(FormatPiece::STRING), i++;
    else if (k == 'v') conversion(FormatPiece::VECTOR), i++;
    else {
      // A float conversion runs to the next "f"; without one the rest of
      // the format is copied as text.
      const size_t f = format.find('f', i + 1);
      if (f == std::string::npos) {
        run += format.substr(i);
        break;
      }
      flush();
      std::string conv = format.substr(i, f - i + 1);
      const bool valid = float_conversion(conv);
      pieces.push_back({FormatPiece::FLOAT, std::move(conv), valid});
      i = f;
    }
  }
  flush();
  return pieces;
}

// One argument of a call text, with what the argument's text alone
// settles, found when the text is split: a call in a loop runs with the
// same text every time.
struct Arg {
  std::string text;
  // Names no buffer (it does not start with a variable reference): its
  // text is the argument without its first and last bytes (the quotes of
  // a literal).
  bool fixed = false;
  std::string content;
  // Digits only: the int value the evaluator gives it.
  bool number = false;
  int32_t value = 0;
  // A plain variable reference: its tag and number byte, nothing else.
  bool reference = false;
  // A fixed text read as a format, for sprintf.
  Format format;
  // One operator between two operands, each a plain reference or digits
  // ("i % 10"): the operator byte and the operands, read once so that the
  // int value needs no walk of the text.
  struct Operand {
    bool reference = false;
    char ref[2] = {0, 0};
    int32_t value = 0;
  };
  char op = 0;
  Operand left, right;
};
using ArgList = std::vector<Arg>;

// A plain reference (tag V, G or P and a number byte) or digits, at most 15.
bool read_operand(const std::string& t, size_t from, size_t to, Arg::Operand* o) {
  const size_t n = to - from;
  if (n == 2 && (t[from] == 'V' || t[from] == 'G' || t[from] == 'P') && static_cast<uint8_t>(t[from + 1]) >= 0x80) {
    o->reference = true;
    o->ref[0] = t[from];
    o->ref[1] = t[from + 1];
    return true;
  }
  if (n == 0 || n >= 16) return false;
  for (size_t i = from; i < to; i++)
    if (t[i] < '0' || t[i] > '9') return false;
  o->value = scanint(t.c_str(), static_cast<int>(from), static_cast<int>(n));
  return true;
}

// The operator and operands of an argument "a OP b" (OP one of + - * / and
// the remainder #), false for any other text.
bool read_binary(Arg* a) {
  const std::string& t = a->text;
  if (t.empty()) return false;
  // The operator follows the left operand: a reference's two bytes, or
  // its digits.
  size_t at = 0;
  if (t[0] == 'V' || t[0] == 'G' || t[0] == 'P') at = 2;
  else
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') at++;
  if (at >= t.size() || t[at] == 0 || !std::strchr("+-*/#", t[at])) return false;
  Arg::Operand l, r;
  if (!read_operand(t, 0, at, &l) || !read_operand(t, at + 1, t.size(), &r)) return false;
  a->op = t[at];
  a->left = l;
  a->right = r;
  return true;
}

Arg make_arg(std::string text) {
  Arg a;
  a.text = std::move(text);
  const std::string& t = a.text;
  a.fixed = t.empty() || (t[0] != 'V' && t[0] != 'G' && t[0] != 'P') || t.size() < 2;
  if (a.fixed && t.size() >= 2) a.content = t[0] == '"' ? TextLiteralValue(t.c_str()) : t.substr(1, t.size() - 2);
  if (a.fixed) a.format = read_format(a.content);
  a.number = !t.empty() && t.size() < 16 && t.find_first_not_of("0123456789") == std::string::npos;
  if (a.number) a.value = scanint(t.c_str(), 0, static_cast<int>(t.size()));
  a.reference = t.size() == 2 && !a.fixed && static_cast<uint8_t>(t[1]) >= 0x80;
  if (!a.number && !a.reference) read_binary(&a);
  return a;
}

struct XCall {
  XCall(Fonction* fn, const ArgList& l) : f(fn), args(l) {}
  Fonction* f;
  const ArgList& args;  // held by the caller while the call runs

  const char* arg(size_t k) const { return k < args.size() ? args[k].text.c_str() : ""; }
  int32_t num(size_t k) const {
    if (k < args.size() && args[k].number && TextDepthLeft()) return args[k].value;
    if (k < args.size() && args[k].reference) return IntOfReference(f, args[k].text.data(), 2);
    if (k < args.size() && args[k].op && TextDepthRoom(2)) return binary(args[k]);
    return f->IntEvalueSymbolicExpression(arg(k));
  }
  // The int walk of "a OP b" from its pre-read parts: the operands in the
  // walk's order (a division reads its right operand first and not its
  // left when that is 0), wrapping sums, a division by 0 worth 99999999, a
  // remainder by 0 the left operand.
  int32_t operand(const Arg::Operand& o) const { return o.reference ? IntOfReference(f, o.ref, 2) : o.value; }
  int32_t binary(const Arg& a) const {
    auto wrap = [](uint32_t v) { return static_cast<int32_t>(v); };
    switch (a.op) {
      case '+': {
        const int32_t l = operand(a.left);
        return wrap(static_cast<uint32_t>(l) + static_cast<uint32_t>(operand(a.right)));
      }
      case '-': {
        const int32_t l = operand(a.left);
        return wrap(static_cast<uint32_t>(l) - static_cast<uint32_t>(operand(a.right)));
      }
      case '*': {
        const int32_t l = operand(a.left);
        return wrap(static_cast<uint32_t>(l) * static_cast<uint32_t>(operand(a.right)));
      }
      case '/': {
        const int32_t r = operand(a.right);
        if (r == 0) return TextDivByZero();
        const int32_t l = operand(a.left);
        return r == -1 ? wrap(0u - static_cast<uint32_t>(l)) : l / r;
      }
      default: {
        const int32_t l = operand(a.left);
        const int32_t r = operand(a.right);
        return r == 0 ? l : r == -1 ? 0 : l % r;
      }
    }
  }
  TextBuffer target(size_t k) const {
    if (k >= args.size() || args[k].fixed) return TextBuffer{};
    return TargetBuffer(f, arg(k));
  }
  // The buffer the call writes into: a text without one is a fault.
  TextBuffer written(size_t k) const {
    if (k >= args.size() || args[k].fixed) return TextBuffer{};
    return WrittenBuffer(f, arg(k));
  }

  // The text of an argument that names no buffer, null for the others.
  const std::string* fixed_text(size_t k) const {
    static const std::string none;
    if (k >= args.size()) return &none;
    return args[k].fixed ? &args[k].content : nullptr;
  }
  // The pieces of a fixed text read as a format, null for the others.
  const Format* fixed_format(size_t k) const {
    static const Format none;
    if (k >= args.size()) return &none;
    return args[k].fixed ? &args[k].format : nullptr;
  }
  // The text an argument names: a buffer's text, else a quoted literal
  // without its quotes.
  std::string text(size_t k) const {
    if (const std::string* t = fixed_text(k)) return *t;
    TextBuffer b = target(k);
    if (b.p) return std::string(b.p, BoundedLength(b));
    const std::string& a = args[k].text;
    return a.size() >= 2 ? a.substr(1, a.size() - 2) : std::string();
  }
  // The same text without a copy, for a fixed text or a plain variable
  // reference (finding those runs nothing that could change another
  // argument's buffer); any other argument is copied into keep by text().
  std::string_view text_view(size_t k, std::string& keep) const {
    if (const std::string* t = fixed_text(k)) return *t;
    if (args[k].reference) {
      TextBuffer b = target(k);
      if (b.p) return std::string_view(b.p, BoundedLength(b));
      return std::string_view();  // what text() gives a reference without a buffer
    }
    keep = text(k);
    return keep;
  }
  // The bytes a source holds: a buffer's whole storage, or the literal and
  // its terminator.
  std::string bytes(size_t k) const {
    TextBuffer b = target(k);
    if (b.p) return std::string(b.p, b.cap);
    std::string t = text(k);
    t.push_back(0);
    return t;
  }
};

// The argument text "(a,b,...)": its list, cut at the ')' that closes the
// first '('. False when it never closes.
bool split(const char* text, ArgList* out) {
  if (!text) return false;
  const char* open = strchr(text, '(');
  if (!open) return false;
  const int close = RSScript::rs_str_charprthsgui_e(open, ')');
  if (close < 0) return false;
  std::string inner(open + 1, static_cast<size_t>(close > 0 ? close - 1 : 0));
  std::vector<std::string> texts;
  ScriptSplitArguments(inner.c_str(), &texts);
  out->reserve(texts.size());
  for (std::string& t : texts) out->push_back(make_arg(std::move(t)));
  return true;
}

// The argument lists of the call texts run last on this thread, split once:
// a call in a loop runs with the same text every time. The text is the
// key (its content, not its address, which a freed text may hand on). A
// call's arguments may run other calls that push its entry out: a list
// pushed out while a call runs on this thread is kept until the outermost
// call ends.
struct SplitCache {
  static constexpr int SIZE = 8;
  struct Entry {
    std::string text;
    std::unique_ptr<const ArgList> args;
  };
  Entry entries[SIZE];
  int next = 0;
  int running = 0;  // built-in calls under way on this thread
  std::vector<std::unique_ptr<const ArgList>> retired;
};
thread_local SplitCache split_cache;

// Null when the text's list never closes.
const ArgList* split_cached(const char* text) {
  if (!text) return nullptr;
  SplitCache& c = split_cache;
  const size_t n = strlen(text);
  for (const SplitCache::Entry& e : c.entries)
    if (e.args && e.text.size() == n && memcmp(e.text.data(), text, n) == 0) return e.args.get();
  auto list = std::make_unique<ArgList>();
  if (!split(text, list.get())) return nullptr;
  SplitCache::Entry& e = c.entries[c.next];
  c.next = (c.next + 1) % SplitCache::SIZE;
  if (e.args && c.running > 0) c.retired.push_back(std::move(e.args));
  e.text.assign(text, n);
  e.args = std::move(list);
  return e.args.get();
}

// Writes raw bytes (memset, memcpy) at the start of a buffer: all of them
// when they fit, else cut before the last byte, which becomes the NUL.
void write_raw(const TextBuffer& b, const char* src, long long n) {
  if (n < 0) {
    SEGFAULT();
    return;
  }
  if (static_cast<unsigned long long>(n) <= b.cap) {
    if (n) memmove(b.p, src, static_cast<size_t>(n));
    return;
  }
  WriteText(b, 0, src, static_cast<size_t>(n));
}

// A float conversion "%[flags][width][.precision]f": anything else would
// read arguments that are not there.
bool float_conversion(const std::string& conv) {
  size_t i = 1;
  while (i < conv.size() && strchr("-+ #0", conv[i])) i++;
  auto number = [&]() {
    size_t from = i;
    while (i < conv.size() && isdigit(static_cast<unsigned char>(conv[i]))) i++;
    return i - from <= 3 && (i == from || atoi(conv.substr(from, i - from).c_str()) <= X_FIELD_MAX);
  };
  if (!number()) return false;
  if (i < conv.size() && conv[i] == '.') {
    i++;
    if (!number()) return false;
  }
  return i + 1 == conv.size() && conv[i] == 'f';
}

// A whole number under "%[flags][width].0f" ('-', '+', ' ' and '0'; not
// '#', which keeps the point) prints as the C library prints it, digits
// and padding, without its exact float printing. False for anything else
// (then the C library formats it): another conversion, a fraction, -0, a
// value from 2^62 on.
bool whole_number(std::string& out, const std::string& conv, double x) {
  // The range first: converting a value past long long's is undefined.
  if (!(x > -4.6e18 && x < 4.6e18) || !(x == static_cast<double>(static_cast<long long>(x))) ||
      (x == 0 && std::signbit(x)))
    return false;
  size_t i = 1;
  bool left = false, plus = false, space = false, zeros = false;
  for (; i < conv.size(); i++) {
    const char c = conv[i];
    if (c == '-') left = true;
    else if (c == '+') plus = true;
    else if (c == ' ') space = true;
    else if (c == '0') zeros = true;
    else break;
  }
  size_t width = 0;
  for (; i < conv.size() && conv[i] >= '0' && conv[i] <= '9'; i++) width = width * 10 + static_cast<size_t>(conv[i] - '0');
  if (conv.compare(i, std::string::npos, ".0f") != 0 || width > X_FIELD_MAX) return false;
  const long long v = static_cast<long long>(x);
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v < 0 ? -v : v);
  const size_t ndigits = static_cast<size_t>(r.ptr - digits);
  const char sign = v < 0 ? '-' : plus ? '+' : space ? ' ' : 0;
  const size_t len = ndigits + (sign ? 1 : 0);
  const size_t pad = width > len ? width - len : 0;
  if (pad && !left && !zeros) out.append(pad, ' ');
  if (sign) out += sign;
  if (pad && !left && zeros) out.append(pad, '0');
  out.append(digits, ndigits);
  if (pad && left) out.append(pad, ' ');
  return true;
}

// One formatted float piece appended to out, at most room bytes of it.
void append_float(std::string& out, size_t room, const std::string& conv, double x) {
  const size_t before = out.size();
  if (whole_number(out, conv, x)) {
    if (out.size() - before > room) out.resize(before + room);
    return;
  }
  // Cut at room as it is formatted; a piece longer than the quick buffer
  // that room allows is formatted again at its full size.
  char quick[256];
  const size_t cap = std::min(sizeof quick, room + 1);
  if (qor::str_format(quick, cap, conv.c_str(), x) || cap == room + 1) {
    out += quick;
    return;
  }
  std::vector<char> buf(room + 1);
  qor::str_format(buf.data(), buf.size(), conv.c_str(), x);
  out += buf.data();
}

void sprint(XCall& c) {
  // A literal format was read when its call text was split; a buffer's is
  // read now, before the arguments' evaluation may change it.
  Format read;
  const Format* format = c.fixed_format(1);
  if (!format) {
    read = read_format(c.text(1));
    format = &read;
  }
  std::string out;
  size_t next = 2;
  const size_t room = c.target(0).cap;  // more than this is cut anyway
  for (const FormatPiece& p : *format) {
    if (out.size() > room) break;
    switch (p.kind) {
      case FormatPiece::TEXT: out += p.text; break;
      case FormatPiece::CHAR: {
        const int32_t v = c.num(next++);
        if (v & 0xFF) out += static_cast<char>(v & 0xFF);
        break;
      }
      case FormatPiece::INT: {
        char digits[16];
        const auto r = std::to_chars(digits, digits + sizeof digits, c.num(next++));
        out.append(digits, r.ptr);
        break;
      }
      case FormatPiece::STRING: out += c.text(next++); break;
      case FormatPiece::VECTOR: {
        float v[3] = {0, 0, 0};
        c.f->VariableFloatsRead(c.arg(next++), v, 3);
        char buf[128];
        qor::str_format(buf, sizeof buf, "(%.4f,%.4f,%.4f)", static_cast<double>(v[0]), static_cast<double>(v[1]),
                        static_cast<double>(v[2]));
        out += buf;
        break;
      }
      case FormatPiece::FLOAT: {
        const float x = c.f->FloatEvalueSymbolicExpression(c.arg(next++));
        if (p.valid) append_float(out, room, p.text, static_cast<double>(x));
        else out += p.text;
        break;
      }
    }
  }
  // The target as it is now: an argument may have freed or replaced it.
  const TextBuffer b = c.target(0);
  if (b.p) WriteText(b, 0, out.data(), out.size());
}

void scan(XCall& c) {
  TextBuffer src = c.target(0);
  if (!src.p) return;
  const std::string s(src.p, BoundedLength(src));
  const std::string format = c.text(1);
  auto at = [&](size_t p) -> unsigned char { return p < s.size() ? static_cast<unsigned char>(s[p]) : 0; };
  size_t pos = 0, next = 2;
  auto scan_float = [&]() {
    size_t from = pos;
    while (isdigit(at(pos)) || at(pos) == '.') pos++;
    const std::string target = c.arg(next++);
    if (pos > from) c.f->AffectationFloat(target.c_str(), scanfloat(s.c_str(), static_cast<int>(from), static_cast<int>(pos - from)));
  };
  for (size_t i = 0; i < format.size(); i++) {
    if (format[i] != '%') {
      pos++;
      continue;
    }
    const char k = i + 1 < format.size() ? format[i + 1] : 0;
    i++;
    if (k == 'c') {
      c.f->AffectationInt(c.arg(next++), at(pos));
      pos++;
    } else if (k == 'd' || k == 'l') {
      size_t from = pos;
      while (isdigit(at(pos))) pos++;
      // No digit: the target keeps its value.
      if (pos > from) c.f->AffectationInt(c.arg(next++), scanint(s.c_str(), static_cast<int>(from), static_cast<int>(pos - from)));
      else next++;
    } else if (k == 's') {
      size_t from = pos;
      while (at(pos) && at(pos) != '\t' && at(pos) != '\n' && at(pos) != ' ') pos++;
      TextBuffer t = c.written(next++);
      if (t.p) WriteText(t, 0, s.data() + from, pos - from);
    } else if (k == 'f') {
      scan_float();
      continue;
    } else {
      continue;
    }
    // An "f" right after a conversion is a float conversion too.
    if (i + 1 < format.size() && format[i + 1] == 'f') {
      i++;
      scan_float();
    }
  }
}

// The piece between brackets or quotes that an extractor returns.
std::string extract(XCall& c, int code) {
  const std::string src = c.text(1);
  const char* r = nullptr;
  switch (code) {
    case XSTRPRTHS: r = c.f->rs_str_parentheses_return_str2(src.c_str()); break;
    case XSTRGUILS: r = c.f->rs_str_return_guillemet(src.c_str()); break;
    case XSTRAPOS: r = c.f->rs_str_return_char(src.c_str()); break;
    default: r = c.f->rs_str_return_crochets(src.c_str()); break;
  }
  return r ? std::string(r) : std::string();
}

void release_text(Fonction* f, const char* arg) {
  Variable* v = f->Translate(arg);
  if (!v || !v->text) return;
  // A text member lives in its structure, a shared text with its caller.
  if (v->length > 0 && !v->shared_text) free(v->text);
  v->text = nullptr;
  v->length = 0;
  v->shared_text = 0;
}

void allocate(XCall& c) {
  Variable* v = c.f->Translate(c.arg(0));
  // alloc replaces the block of a text that has one; a text without one
  // faults as a write into it does (s = malloc(n) gives the first block).
  if (!v || !v->text) {
    c.written(0);
    return;
  }
  const int32_t size = c.num(1);
  if (size <= 0 || size > X_BLOCK_MAX) {
    SEGFAULT();
    return;
  }
  char* block = static_cast<char*>(calloc(static_cast<size_t>(size), 1));
  if (!block) {
    PTRFAULT();
    return;
  }
  c.f->AffectationCharPtr(c.arg(0), block, size);
}

// The built-in numbered code, run on its argument list.
int32_t run_builtin(Fonction* self, int code, const ArgList& list) {
  if (code < 0 || code >= XCOUNT) return 0;
  XCall c(self, list);
  // Each writer evaluates its other arguments before it takes its target
  // buffer: an argument (free(s), alloc(s, n)) may free or replace it.
  switch (code) {
    case XMEMSET: {
      const int32_t fill = c.num(1);
      const int32_t n = c.num(2);
      TextBuffer b = c.written(0);
      if (!b.p) return 0;
      if (n < 0) {
        SEGFAULT();
        return 0;
      }
      const size_t k = static_cast<size_t>(n) <= b.cap ? static_cast<size_t>(n) : b.cap;
      write_raw(b, std::string(k, static_cast<char>(fill)).data(), static_cast<size_t>(n) <= b.cap ? n : static_cast<long long>(k) + 1);
      return 0;
    }
    case XMEMCPY: {
      const std::string src = c.bytes(1);
      long long n = c.num(2);
      TextBuffer b = c.written(0);
      if (!b.p) return 0;
      if (n > static_cast<long long>(src.size())) {
        SEGFAULT();  // the source ends first: only what it holds is read
        n = static_cast<long long>(src.size());
      }
      write_raw(b, src.data(), n);
      return 0;
    }
    case XFREE: release_text(self, c.arg(0)); return 0;
    case XALLOC: allocate(c); return 0;
    case XSTRCMP: {
      std::string keep0, keep1;
      const std::string_view a = c.text_view(0, keep0);
      return a == c.text_view(1, keep1) ? 0 : 1;
    }
    case XSTRCPY: {
      const std::string s = c.text(1);
      TextBuffer b = c.written(0);
      if (b.p) WriteText(b, 0, s.data(), s.size());
      return 0;
    }
    case XSTRMATCH: return RSScript::rs_str_match(c.text(0).c_str(), c.text(1).c_str()) ? 1 : 0;
    case XSPRINT: {
      if (c.written(0).p) sprint(c);
      return 0;
    }
    case XSTRLEN: {
      std::string keep;
      return static_cast<int32_t>(c.text_view(0, keep).size());
    }
    case XSTRNCPY: {
      const std::string a = c.text(1), d = c.text(3);
      const long long n1 = c.num(2), n2 = c.num(4);
      TextBuffer b = c.written(0);
      if (!b.p) return 0;
      std::string out = a.substr(0, static_cast<size_t>(n1 < 0 ? 0 : n1));
      out += d.substr(0, static_cast<size_t>(n2 < 0 ? 0 : n2));
      WriteText(b, 0, out.data(), out.size());
      return 0;
    }
    case XSTRCONCAT: {
      const std::string s = c.text(1);
      const long long n = c.num(2);
      TextBuffer b = c.written(0);
      if (!b.p) return 0;
      const std::string out = s.substr(0, static_cast<size_t>(n < 0 ? 0 : n));
      WriteText(b, 0, out.data(), out.size());
      return 0;
    }
    case XSTRCHAR: {
      const std::string s = c.text(0);
      const size_t at = s.find(static_cast<char>(c.num(1) & 0xFF));
      return at == std::string::npos ? -1 : static_cast<int32_t>(at);
    }
    case XSTRPRTHS: case XSTRGUILS: case XSTRAPOS: case XSTRCROCHETS: {
      const std::string s = extract(c, code);
      TextBuffer b = c.written(0);
      if (!b.p) return 0;
      WriteText(b, 0, s.data(), s.size());
      return 0;
    }
    case XSTRSCAN: scan(c); return 0;
    case XSTRCPYOFS: {
      const std::string s = c.text(1);
      const int32_t ofs = c.num(2);
      TextBuffer b = c.written(0);
      if (b.p && ofs >= 0 && static_cast<size_t>(ofs) < s.size()) WriteText(b, 0, s.data() + ofs, s.size() - ofs);
      return 0;
    }
  }
  return 0;
}

// A built-in call statement's list kept with its node (see xcall.h).
struct XList {
  int code = 0;
  std::string text;  // the text split, checked on each request
  ArgList args;
};

// The lists by node. The table is made once and never destroyed, so nodes
// freed while the process ends find it still there.
struct XListTable {
  std::mutex lock;
  std::unordered_map<const OpNode*, std::unique_ptr<XList>> lists;
  std::atomic<size_t> count{0};
};
XListTable& xlist_table() {
  static XListTable* table = new XListTable;
  return *table;
}

}  // namespace

int32_t Fonction::DoXFunction(int code, const char* text) {
  if (code < 0 || code >= XCOUNT) return 0;
  const ArgList* list = split_cached(text);
  if (!list) return 0;
  SplitCache& c = split_cache;
  c.running++;
  const int32_t r = run_builtin(this, code, *list);
  if (--c.running == 0 && !c.retired.empty()) c.retired.clear();
  return r;
}

// ScriptXList is the name the header gives an XList.
const ScriptXList* ScriptXListOf(const OpNode* call) {
  if (!call || call->kind != NK_BUILTIN_CALL || !call->text) return nullptr;
  XListTable& t = xlist_table();
  std::lock_guard<std::mutex> hold(t.lock);
  std::unique_ptr<XList>& kept = t.lists[call];
  // A node at the address of one freed another way keeps no stale list.
  if (!kept || kept->code != call->number || kept->text != call->text) {
    auto list = std::make_unique<XList>();
    list->code = call->number;
    list->text = call->text;
    if (split(call->text, &list->args)) kept = std::move(list);
    else kept.reset();
  }
  const XList* list = kept.get();
  if (!list) t.lists.erase(call);
  t.count.store(t.lists.size());
  return reinterpret_cast<const ScriptXList*>(list);
}

int32_t ScriptXListRun(Fonction* f, const ScriptXList* list) {
  const XList* l = reinterpret_cast<const XList*>(list);
  return l ? run_builtin(f, l->code, l->args) : 0;
}

void ScriptXListForget(const OpNode* call) {
  XListTable& t = xlist_table();
  if (t.count.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard<std::mutex> hold(t.lock);
  t.lists.erase(call);
  t.count.store(t.lists.size());
}
