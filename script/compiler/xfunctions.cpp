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
#include "script/compiler/diagnostics.h"
#include "script/compiler/sprint_format.h"
#include "script/compiler/textexpr_internal.h"
#include "script/compiler/xcall.h"

using namespace script_text;
using namespace script_format;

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
  if (a.fixed) a.format = ReadFormat(a.content);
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

// Writes the format into the target; the bytes written, as C's answer.
int32_t sprint(XCall& c) {
  // A literal format was read when its call text was split; a buffer's is
  // read now, before the arguments' evaluation may change it.
  Format read;
  std::string read_text;
  const Format* format = c.fixed_format(1);
  if (!format) {
    read_text = c.text(1);
    read = ReadFormat(read_text);
    format = &read;
  }
  std::string out;
  size_t next = 2;
  const size_t room = c.target(0).cap;  // more than this is cut anyway
  auto star = [&](bool taken) { return taken ? c.num(next++) : 0; };
  for (const FormatPiece& p : *format) {
    if (out.size() > room) break;
    if (p.kind == FormatPiece::TEXT) {
      AppendCut(out, room, p.text);
      continue;
    }
    if (p.kind == FormatPiece::UNMADE) {
      TellUnmade(format == &read ? read_text : *c.fixed_text(1), p);
      AppendCut(out, room, p.text);
      continue;
    }
    // C's order: the width's argument, the precision's, then the value.
    const int32_t width = star(p.width_arg);
    const Field field = FieldOf(p, width, star(p.precision_arg));
    switch (p.kind) {
      case FormatPiece::CHAR: AppendChar(out, room, p, field, c.num(next++)); break;
      case FormatPiece::INT: AppendInt(out, room, p, field, c.num(next++)); break;
      case FormatPiece::STRING: {
        std::string keep;
        AppendString(out, room, p, field, c.text_view(next++, keep));
        break;
      }
      case FormatPiece::VECTOR: {
        float v[3] = {0, 0, 0};
        c.f->VariableFloatsRead(c.arg(next++), v, 3);
        char buf[128];
        qor::str_format(buf, sizeof buf, "(%.4f,%.4f,%.4f)", static_cast<double>(v[0]), static_cast<double>(v[1]),
                        static_cast<double>(v[2]));
        AppendCut(out, room, buf);
        break;
      }
      case FormatPiece::FLOAT:
        AppendFloat(out, room, p, field, static_cast<double>(c.f->FloatEvalueSymbolicExpression(c.arg(next++))));
        break;
      default: break;
    }
  }
  // The target as it is now: an argument may have freed or replaced it.
  const TextBuffer b = c.target(0);
  if (!b.p || !b.cap) return 0;
  WriteText(b, 0, out.data(), out.size());
  return static_cast<int32_t>(std::min(out.size(), b.cap - 1));
}

// One conversion of a scan format: '*' (read, not stored), a width, a
// length (read and left: the target's type decides) and the letter.
struct ScanConversion {
  bool suppressed = false;
  size_t width = 0;  // 0: none
  char letter = 0;
  size_t end = 0;    // the format's index after it
};

// The conversion at format[at] (the '%'); letter 0 when it is none the
// scan makes. The language's own "%l" before a byte that is no letter
// reads an int.
ScanConversion scan_conversion(const std::string& format, size_t at) {
  ScanConversion k;
  size_t i = at + 1;
  if (i < format.size() && format[i] == '*') k.suppressed = true, i++;
  for (; i < format.size() && isdigit(static_cast<unsigned char>(format[i])); i++)
    k.width = std::min<size_t>(k.width * 10 + static_cast<size_t>(format[i] - '0'), X_BLOCK_MAX);
  const size_t length_at = i;
  while (i < format.size() && strchr("hlLjztq", format[i])) i++;
  const char letter = i < format.size() ? format[i] : 0;
  if (letter && strchr("diuxXocsfFeEgGaA%", letter)) {
    k.letter = letter;
    k.end = i + 1;
  } else if (i == length_at + 1 && format[length_at] == 'l') {
    k.letter = 'd';
    k.end = i;
  } else {
    k.end = i < format.size() ? i + 1 : i;
  }
  return k;
}

// The scan: each conversion of C's sscanf on the source (blanks skipped
// before all but %c, a sign, C's number forms, a width), each other format
// byte stepping over one source byte without comparing them. A conversion
// that finds nothing ends the scan, as in C: the targets after it keep
// their values. The answer is C's: the variables set, or -1 when the
// source ended before any was.
int32_t scan(XCall& c) {
  TextBuffer src = c.target(0);
  if (!src.p) return 0;
  const std::string s(src.p, BoundedLength(src));
  const std::string format = c.text(1);
  size_t pos = 0, next = 2;
  int32_t stored = 0;
  const int32_t ended = -1;
  // Blanks skipped; false when the source ends there.
  auto blanks = [&]() {
    while (pos < s.size() && isspace(static_cast<unsigned char>(s[pos]))) pos++;
    return pos < s.size();
  };
  // The source from pos, at most width bytes of it.
  auto field = [&](size_t width) { return s.substr(std::min(pos, s.size()), width ? width : std::string::npos); };
  auto target = [&](bool suppressed) {
    if (suppressed) return std::string();
    stored++;
    return std::string(c.arg(next++));
  };
  // A float conversion: 1 read, 0 no number there, ended at the end.
  auto scan_float = [&](const ScanConversion& k) {
    if (!blanks()) return ended;
    const std::string piece = field(k.width);
    char* end = nullptr;
    const float v = strtof(piece.c_str(), &end);
    if (end == piece.c_str()) return 0;
    pos += static_cast<size_t>(end - piece.c_str());
    const std::string t = target(k.suppressed);
    if (!t.empty()) c.f->AffectationFloat(t.c_str(), v);
    return 1;
  };
  auto stop = [&](int32_t why) { return why == ended && stored == 0 ? ended : stored; };
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      pos++;
      i++;
      continue;
    }
    const ScanConversion k = scan_conversion(format, i);
    i = k.end;
    if (!k.letter) continue;
    if (k.letter == '%') {
      pos++;
      continue;
    }
    if (k.letter == 'c') {
      if (pos >= s.size()) return stop(ended);
      const std::string t = target(k.suppressed);
      if (!t.empty()) c.f->AffectationInt(t.c_str(), static_cast<unsigned char>(s[pos]));
      pos += k.width ? k.width : 1;
    } else if (strchr("diuxXo", k.letter)) {
      if (!blanks()) return stop(ended);
      const std::string piece = field(k.width);
      const int base = k.letter == 'i' ? 0 : k.letter == 'o' ? 8 : k.letter == 'x' || k.letter == 'X' ? 16 : 10;
      char* end = nullptr;
      const bool is_signed = k.letter == 'd' || k.letter == 'i';
      const unsigned long long v = is_signed ? static_cast<unsigned long long>(strtoll(piece.c_str(), &end, base))
                                             : strtoull(piece.c_str(), &end, base);
      if (end == piece.c_str()) return stored;
      pos += static_cast<size_t>(end - piece.c_str());
      const std::string t = target(k.suppressed);
      if (!t.empty()) c.f->AffectationInt(t.c_str(), static_cast<int32_t>(static_cast<uint32_t>(v)));
    } else if (k.letter == 's') {
      if (!blanks()) return stop(ended);
      const size_t from = pos;
      while (pos < s.size() && !isspace(static_cast<unsigned char>(s[pos])) && (!k.width || pos - from < k.width)) pos++;
      if (!k.suppressed) {
        stored++;
        TextBuffer t = c.written(next++);
        if (t.p) WriteText(t, 0, s.data() + from, pos - from);
      }
    } else {
      const int32_t read = scan_float(k);
      if (read != 1) return stop(read);
      continue;
    }
    // An "f" right after a conversion is a float conversion too.
    if (i < format.size() && format[i] == 'f') {
      i++;
      const int32_t read = scan_float(ScanConversion());
      if (read != 1) return stop(read);
    }
  }
  return stored;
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
    case XSPRINT: return c.written(0).p ? sprint(c) : 0;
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
    case XSTRSCAN: return scan(c);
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

std::string ScriptXFormatRefusal(int code, const char* list, std::string* format_text) {
  if (code != XSPRINT) return std::string();
  std::vector<std::string> texts;
  ScriptSplitArguments(list ? list : "", &texts);
  if (texts.size() < 2 || texts[1].size() < 2 || texts[1].front() != '"' || texts[1].back() != '"') return std::string();
  const Arg format = make_arg(texts[1]);
  *format_text = texts[1];
  char message[DEBUG_LINE_MAX];
  if (const FormatPiece* unmade = FirstUnmade(format.format)) {
    qor::str_format(message, sizeof message,
                    "sprintf does not make the conversion %s of its format: write %%d, %%i, %%u, %%x, %%X, %%o, %%c, "
                    "%%s, %%f, %%F, %%e, %%E, %%g, %%G, %%a, %%A, %%v or %%%% (flags - + space # 0, a width and a "
                    "precision, * for either; hh, h, l, ll, j, z or t before an int letter, l or L before a float "
                    "one)...",
                    unmade->text.c_str());
    return message;
  }
  const size_t given = texts.size() - 2;
  const size_t wanted = ValuesTaken(format.format);
  if (given >= wanted) return std::string();
  qor::str_format(message, sizeof message,
                  "sprintf's format takes %zu value%s and the call gives %zu: give each conversion (and each *) its "
                  "value...",
                  wanted, wanted == 1 ? "" : "s", given);
  return message;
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
