// In-memory text files: building, reading, the compressed formats and the
// preprocessor's substitution.
#include "script/compiler/vtextfile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/inflate.h"
#include "foundation/lzcompress.h"
#include "script/compiler/conditional_lines.h"
#include "script/compiler/quote_scan.h"

const char* replacemethodclassfunctionstr = "secondarySceneExecuteMethod";

namespace {

// A new malloc'd text of n bytes followed by the given tail bytes.
char* make_text(const char* src, size_t n, const char* tail, size_t ntail) {
  char* t = static_cast<char*>(malloc(n + ntail + 1));
  if (!t) return nullptr;
  if (n) memcpy(t, src, n);
  if (ntail) memcpy(t + n, tail, ntail);
  t[n + ntail] = 0;
  return t;
}

int32_t clamp_length(size_t n) {
  return n > static_cast<size_t>(INT32_MAX - 2) ? INT32_MAX - 2 : static_cast<int32_t>(n);
}

void copy_cut(const char* from, size_t n, char* dst, size_t cap, bool& cut) {
  if (!dst || cap == 0) {
    cut = n > 0;
    return;
  }
  cut = n > cap - 1;
  if (cut) n = cap - 1;
  memcpy(dst, from, n);
  dst[n] = 0;
}

bool name_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A #define or #class line, whose rest is a value, and a conditional line
// (#if, #elif, #else ...), whose rest is a condition: their comments are
// left out as in code, as C leaves them out. Other '#' lines (an
// #include's path, a line the '#' makes a comment) stay whole for the
// readers.
bool takes_value(const char* at) { return strncmp(at, "#define", 7) == 0 || strncmp(at, "#class", 6) == 0; }
bool conditional_line(const char* at) {
  size_t i = 1;
  while (at[i] == ' ' || at[i] == '\t') i++;
  for (const char* word : {"if", "ifdef", "ifndef", "elif", "else", "elseif", "endif"}) {
    const size_t n = strlen(word);
    if (strncmp(at + i, word, n) == 0 && !name_char(at[i + n])) return true;
  }
  return false;
}

// Whether `out` ends with the whole word w.
bool ends_with_word(const std::string& out, std::string_view w) {
  if (out.size() < w.size() || out.compare(out.size() - w.size(), w.size(), w) != 0) return false;
  return out.size() == w.size() || !name_char(out[out.size() - w.size() - 1]);
}

// Whether the code byte c at `at` is written against the text before it in
// one of C's unspaced layouts of a block head: "if(", "else{", "){" and
// "}else". The readers know the spaced forms; a blank put between the two
// makes every such layout read as its spaced form.
bool wants_blank(const std::string& out, const char* at) {
  const char c = *at;
  if (out.empty()) return false;
  if (c == '(' || c == '{') {
    if (ends_with_word(out, "if") || ends_with_word(out, "else")) return true;
    if (c == '{' && out.back() == ')') return true;
  }
  return out.back() == '}' && strncmp(at, "else", 4) == 0 && !name_char(at[4]);
}

}  // namespace

bool VirtualTextFile::Mem(const char* source) {
  Close();
  if (!source) source = "";
  size_t n = strlen(source);
  source_length = static_cast<int64_t>(n);
  std::string out;
  out.reserve(n + n / 8 + 2);
  // DOLLAR: a string between '$' signs, which become double quotes.
  // COMMENT: a "//" comment, left out to its line end.
  enum { PLAIN, DQ, AP, DOLLAR, LINE, BLOCK, COMMENT } state = PLAIN;
  // On a conditional line: its comments are left out, and its words get
  // no blanks of a block head's spaced form.
  bool condition = false;
  // The piece of comment text being left out on the current line.
  Dropped piece{0, 0};
  auto drop = [&](int32_t bytes) {
    if (piece.length == 0) piece.at = clamp_length(out.size());
    piece.length += bytes;
  };
  auto end_piece = [&]() {
    if (piece.length > 0) dropped.push_back(piece);
    piece.length = 0;
  };
  // A blank the source does not hold: the bytes after it stand one column
  // further left in the source line.
  auto insert_blank = [&]() {
    end_piece();
    out += ' ';
    dropped.push_back({clamp_length(out.size()), -1});
  };
  for (size_t i = 0; i < n; i++) {
    char c = source[i];
    char prev = i ? source[i - 1] : 0;
    if (c == '\n') {
      end_piece();
      out += "\r\n";
      // A quote left open ends with its line (the reader refuses it there).
      if (state != BLOCK) state = PLAIN;
      condition = false;
      continue;
    }
    // A lone CR ends its line as an LF does (as lines are counted): a "//"
    // comment, a '#' line or an open quote ends with it.
    if (c == '\r' && source[i + 1] != '\n' && state != BLOCK) {
      end_piece();
      out += c;
      state = PLAIN;
      condition = false;
      continue;
    }
    switch (state) {
      case BLOCK:
        drop(1);
        // The comment ends at the first '/' whose preceding character is
        // '*', which may be the opening pair's own '*'.
        if (c == '/' && prev == '*') {
          state = PLAIN;
          end_piece();
        }
        break;
      case COMMENT:
        drop(1);
        break;
      case LINE:
        out += c;
        break;
      case DQ:
      case AP:
        out += c;
        // A backslash takes the character after it (quote_scan.h): "a\\",
        // '\'' and '\\' end at their last quote.
        if (c == '\\' && i + 1 < n && !QuoteLineEnd(source[i + 1])) out += source[++i];
        else if (c == (state == DQ ? '"' : '\'')) state = PLAIN;
        break;
      case DOLLAR:
        if (c == '$') state = PLAIN;
        out += c == '$' ? '"' : c;
        break;
      case PLAIN:
        if (c == '/' && source[i + 1] == '*') {
          state = BLOCK;
          drop(2);
          i++;  // the '*' of the opening pair
          if (source[i + 1] == '/') {
            state = PLAIN;
            drop(1);
            end_piece();
            i++;
          }
        } else if (c == '/' && source[i + 1] == '/') {
          // Code after the comment's first ';' would otherwise be read as
          // statements, and its quotes and brackets would count.
          state = COMMENT;
          drop(1);
        } else if (c == '#' && !takes_value(source + i) && !conditional_line(source + i)) {
          state = LINE;
          out += c;
        } else if (c == '$') {
          state = DOLLAR;
          out += '"';
        } else {
          if (c == '#') condition = conditional_line(source + i);
          if (!condition && wants_blank(out, source + i)) insert_blank();
          if (c == '"') state = DQ;
          else if (c == '\'') state = AP;
          out += c;
        }
        break;
    }
  }
  end_piece();
  text = make_text(out.data(), out.size(), "\n", 1);
  if (!text) return false;
  mode = VTF_MEMORY;
  end = clamp_length(out.size());
  position = mark = 0;
  return true;
}

int VirtualTextFile::SourceColumn(int32_t at) const {
  if (!text || at <= 0) return 1;
  if (at > end) at = end;
  int32_t from = at;
  // The line starts after an LF or a lone CR, as lines are counted.
  while (from > 0 && text[from - 1] != '\n' && !(text[from - 1] == '\r' && text[from] != '\n')) from--;
  int column = at - from + 1;
  auto piece = std::lower_bound(dropped.begin(), dropped.end(), from,
                                [](const Dropped& d, int32_t offset) { return d.at < offset; });
  for (; piece != dropped.end() && piece->at <= at; ++piece) column += piece->length;
  return column;
}

bool VirtualTextFile::Open(const char* path, const char*) {
  Close();
  line = 0;
  mode = VTF_MEMORY;
  position = mark = end = 0;
  text = make_text("", 0, "", 0);
  std::vector<uint8_t> file;
  if (!path || !qor::read_whole_file(path, file, VTF_MAX_TEXT + 12)) return false;
  return OpenBytes(file.data(), file.size());
}

bool VirtualTextFile::OpenBytes(const uint8_t* bytes, size_t size) {
  if (mode != VTF_MEMORY || !text) {
    Close();
    mode = VTF_MEMORY;
    position = mark = end = 0;
    text = make_text("", 0, "", 0);
  }
  line = 0;
  dropped.clear();
  bool zzz = size >= 4 && memcmp(bytes, "zzz\0", 4) == 0;
  bool zzw = size >= 4 && memcmp(bytes, "zzw\0", 4) == 0;
  if (!zzz && !zzw) {
    if (size > VTF_MAX_TEXT) return false;
    char* t = make_text(reinterpret_cast<const char*>(bytes), size, "\n", 1);
    if (!t) return false;
    free(text);
    text = t;
    end = clamp_length(size);
    return true;
  }

  qor::ByteReader r(bytes, size);
  r.skip(4);
  uint32_t text_length = r.get_u32();
  uint32_t packed_length = r.get_u32();
  if (r.failed || text_length > VTF_MAX_TEXT || !r.fits(packed_length, 1, VTF_MAX_TEXT))
    return false;
  const uint8_t* packed = r.take(packed_length);
  if (!packed && packed_length) return false;

  char* t = nullptr;
  if (zzz) {
    t = static_cast<char*>(calloc(static_cast<size_t>(text_length) + 2, 1));
    if (!t) return false;
    if (text_length) {
      LZCOMPRESS* coder = new (std::nothrow) LZCOMPRESS;
      long got = -1;
      if (coder) {
        coder->expected_size = text_length;
        got = coder->DEFLATE_block(packed, packed_length, reinterpret_cast<uint8_t*>(t), 0);
        delete coder;
      }
      if (got != static_cast<long>(text_length)) {
        free(t);
        return false;
      }
    }
    t[text_length] = '\n';
  } else {
    Inflate record{1, packed_length, text_length, const_cast<uint8_t*>(packed)};
    uint8_t* raw = DeflateDatas(&record);
    if (!raw) return false;
    t = make_text(reinterpret_cast<const char*>(raw), text_length, "", 0);
    free(raw);
    if (!t) return false;
  }
  free(text);
  text = t;
  end = static_cast<int32_t>(text_length);
  return true;
}

void VirtualTextFile::GetS(char* dst, int max) {
  line++;
  if (mode == VTF_STREAM) {
    if (!stream || max <= 0 || !fgets(dst, max, stream)) return;
    size_t n = strlen(dst);
    while (n && (dst[n - 1] == '\r' || dst[n - 1] == '\n')) dst[--n] = 0;
    return;
  }
  if (mode != VTF_MEMORY || position >= end) return;
  int from = position;
  int stop = from;
  while (stop < end && text[stop] != '\r') stop++;
  copy_cut(text + from, stop - from, dst, max > 0 ? static_cast<size_t>(max) : 0, cut);
  position = stop;
  if (position < end) position++;  // the CR
  while (position < end && text[position] == '\n') position++;
}

// A quoted text or character on the way is passed whole: the '{' of
// if (c == '{') { is the block's second one. A quote ends within its line.
void VirtualTextFile::Seek(char ch) {
  if (mode != VTF_MEMORY) return;
  while (position < end && text[position] != ch) {
    if (text[position] == '\r') line++;
    const bool quote = text[position] == '"' || text[position] == '\'';
    position = quote ? static_cast<int32_t>(QuotedEnd(text, size_t(position), size_t(end))) : position + 1;
  }
}

bool VirtualTextFile::ParseC(char stop1, char stop2, char* dst, size_t cap) {
  if (mode != VTF_MEMORY || position >= end) return false;
  int from = position;
  int stop = from;
  while (stop < end && text[stop] != stop1 && text[stop] != stop2) {
    if (text[stop] == '\r') line++;
    const bool quote = text[stop] == '"' || text[stop] == '\'';
    stop = quote ? static_cast<int>(QuotedEnd(text, size_t(stop), size_t(end))) : stop + 1;
  }
  copy_cut(text + from, stop - from, dst, cap, cut);
  bool hit_stop2 = stop < end && text[stop] == stop2 && stop2 != stop1;
  position = stop < end ? stop + 1 : stop;
  return !hit_stop2;
}

bool VirtualTextFile::GetEng(char stop1, char stop2, char* dst, size_t cap) {
  if (mode != VTF_MEMORY || position >= end) return true;
  int at = position;
  int lines = 0;
  while (at < end && text[at] != stop1 && text[at] != stop2) {
    if (text[at] == '\r') lines++;
    at++;
  }
  if (at < end && text[at] == stop2) return false;
  line += lines;
  int from = at < end ? at + 1 : at;
  int stop = from;
  while (stop < end && text[stop] != stop2) {
    if (text[stop] == '\r') line++;
    const bool quote = text[stop] == '"' || text[stop] == '\'';
    stop = quote ? static_cast<int>(QuotedEnd(text, size_t(stop), size_t(end))) : stop + 1;
  }
  copy_cut(text + from, stop - from, dst, cap, cut);
  position = stop < end ? stop + 1 : stop;
  return true;
}

void VirtualTextFile::Scan(const char* format, char* dst, size_t cap) {
  if (mode == VTF_STREAM) {
    // Streams read one blank-delimited item, bounded by the buffer.
    (void)format;
    if (!stream || !dst || cap == 0) return;
    std::string item;
    int c;
    while ((c = fgetc(stream)) != EOF && isspace(c)) {}
    while (c != EOF && !isspace(c)) {
      item += static_cast<char>(c);
      c = fgetc(stream);
    }
    copy_cut(item.data(), item.size(), dst, cap, cut);
    return;
  }
  if (dst && cap) dst[0] = 0;
  if (mode != VTF_MEMORY) return;
  while (position < end && strchr(" \t\n\r", text[position]) && text[position]) {
    if (text[position] == '\r') line++;
    position++;
  }
  int from = position;
  while (position < end && !strchr(" \t\r\n", text[position])) position++;
  copy_cut(text + from, position - from, dst, cap, cut);
}

namespace {

// A character of a name: a defined name is replaced only where it stands
// whole, with no such character on either side.
bool is_word(char c) { return isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Writes one class-method use starting at the method name (at m, just past
// the '.'); returns the source position where scanning goes on.
size_t write_method(std::string& out, const char* t, size_t n, size_t m, bool floating,
                    const char* value, const std::string* index, bool bracket_aware) {
  size_t open = m;
  int depth = 0;
  while (open < n && !(t[open] == '(' && depth == 0)) {
    if (bracket_aware && t[open] == '[') depth++;
    else if (bracket_aware && t[open] == ']') depth--;
    open++;
  }
  if (open >= n) return m;  // no call follows: name, index and '.' dropped
  std::string method(t + m, open - m);
  bool ptr = !method.empty() && method[0] == '&';
  out += replacemethodclassfunctionstr;
  if (floating) out += "Float";
  if (ptr) out += "Ptr";
  out += '(';
  out += value;
  if (index) {
    out += "+(";
    out += *index;
    out += ')';
  }
  out += ',';
  if (ptr) {
    out += method.substr(1);
  } else {
    out += '"';
    out += method;
    out += '"';
  }
  if (open + 1 < n && t[open + 1] != ')') out += ',';
  return open + 1;
}

}  // namespace

// The text from the reading position on, with every use of name outside
// quotes replaced. The text between replacements is copied in runs (kept
// marks the first byte not yet copied), and a scan that replaces nothing,
// the usual case for a define, copies nothing at all. The size checked
// before each byte is what a byte-by-byte copy would hold there.
namespace {

// A define's value written in the name's place. A value that starts with
// a sign, after a sign (-NEG with #define NEG -3), keeps its leading
// operand apart as C's tokens do: - -3 is 3, where the two signs run
// together would read as --.
void append_value(std::string& out, const char* value) {
  size_t before = out.size();
  while (before > 0 && (out[before - 1] == ' ' || out[before - 1] == '\t')) before--;
  const bool after_sign = before > 0 && (out[before - 1] == '-' || out[before - 1] == '+');
  if (!after_sign || (value[0] != '-' && value[0] != '+')) {
    out += value;
    return;
  }
  size_t k = 1;
  while (value[k] == ' ' || value[k] == '\t') k++;
  for (; value[k]; k++) {
    const bool exponent_sign = (value[k] == '-' || value[k] == '+') && (value[k - 1] == 'e' || value[k - 1] == 'E') &&
                               isdigit(static_cast<unsigned char>(value[k - 2])) != 0;
    if (!is_word(value[k]) && value[k] != '.' && !exponent_sign) break;
  }
  out += '(';
  out.append(value, k);
  out += ')';
  out += value + k;
}

}  // namespace

int VirtualTextFile::Replace(const char* name, const char* value, size_t max_size) {
  if (mode != VTF_MEMORY || position >= end || !name || !*name) return -1;
  if (!value) value = "";
  const char* t = text;
  size_t n = static_cast<size_t>(end);
  size_t ln = strlen(name);
  std::string out;
  size_t kept = 0;
  bool changed = false;
  // Each run of the text copied unchanged: where it starts in the text and
  // in the new one, so that the places of dropped comments move with it.
  std::vector<std::pair<size_t, size_t>> runs;
  auto copy_run = [&](size_t to) {
    runs.emplace_back(kept, out.size());
    out.append(t + kept, to - kept);
  };
  size_t i = position;
  while (i < n) {
    // Bytes no test stops at go by in one step: no quote and not the
    // name's first byte. The size only grows over them, so its check at
    // the last of them stands for all.
    size_t j = i;
    while (j < n && t[j] != '"' && t[j] != '\'' && t[j] != name[0]) j++;
    const size_t last = j < n ? j : n - 1;
    if (out.size() + (last - kept) > max_size) return VTF_TOO_LARGE;
    i = j;
    if (i >= n) break;
    // A quoted text or character is passed whole ('"' among them).
    if (t[i] == '"' || t[i] == '\'') {
      i = QuotedEnd(t, i, n);
      continue;
    }
    if (t[i] != name[0] || i + ln >= n || memcmp(t + i, name, ln) != 0 || (i > 0 && is_word(t[i - 1]))) {
      i++;
      continue;
    }
    size_t a = i + ln;  // first character after the name; a < n
    char c1 = t[a];
    char c2 = a + 1 < n ? t[a + 1] : 0;
    bool indexed = c1 == '[' || (c1 == 'f' && c2 == '[');
    bool dotted = c1 == '.' || (c1 == 'f' && c2 == '.');
    size_t form_start = c1 == 'f' ? a + 1 : a;
    if ((indexed || dotted) && form_start + 1 >= n) {
      indexed = dotted = false;  // nothing follows the form's own text
    }
    if (indexed) {
      size_t close = form_start + 1;
      while (close < n && t[close] != ']') {
        if (t[close] == '.') return static_cast<int>(close);
        close++;
      }
      if (close >= n) return static_cast<int>(n);
      size_t dot = close + 1;
      while (dot < n && t[dot] != '.') {
        if (t[dot] == '(' || t[dot] == ')') return static_cast<int>(dot);
        dot++;
      }
      if (dot >= n) return static_cast<int>(n);
      std::string index(t + form_start + 1, close - form_start - 1);
      copy_run(i);
      i = kept = write_method(out, t, n, dot + 1, c1 == 'f', value, &index, true);
      changed = true;
      continue;
    }
    if (dotted) {
      copy_run(i);
      i = kept = write_method(out, t, n, form_start + 1, c1 == 'f', value, nullptr, false);
      changed = true;
      continue;
    }
    // The name a #ifdef, #ifndef or defined tests stays as written.
    if (!is_word(c1) && !script_detail::TestedByDefined(t, i)) {
      copy_run(i);
      append_value(out, value);
      i = kept = a;
      changed = true;
      continue;
    }
    i++;
  }
  if (!changed) return -1;
  copy_run(n);
  if (out.size() > max_size) return VTF_TOO_LARGE;
  char* fresh = make_text(out.data(), out.size(), "", 0);
  if (!fresh) return -1;
  for (Dropped& d : dropped) {
    auto run = std::upper_bound(runs.begin(), runs.end(), size_t(d.at),
                                [](size_t at, const std::pair<size_t, size_t>& r) { return at < r.first; });
    if (run == runs.begin()) continue;
    --run;
    d.at = clamp_length(std::min(run->second + (size_t(d.at) - run->first), out.size()));
  }
  free(text);
  text = fresh;
  end = clamp_length(out.size());
  return -1;
}

bool VirtualTextFile::Splice(int32_t at, int32_t length, const VirtualTextFile& with) {
  if (mode != VTF_MEMORY || !text || at < 0 || length < 0 || at > end - length) return false;
  const size_t n = with.text && with.end > 0 ? static_cast<size_t>(with.end) : 0;
  const size_t tail = static_cast<size_t>(end - at - length);
  char* fresh = static_cast<char*>(malloc(static_cast<size_t>(at) + n + tail + 2));
  if (!fresh) return false;
  memcpy(fresh, text, static_cast<size_t>(at));
  if (n) memcpy(fresh + at, with.text, n);
  memcpy(fresh + at + n, text + at + length, tail);
  fresh[static_cast<size_t>(at) + n + tail] = '\n';
  fresh[static_cast<size_t>(at) + n + tail + 1] = 0;
  // The pieces left out before the spliced bytes stay, those in them go,
  // the new text's own come in and the later ones move with their bytes.
  const int32_t grown = clamp_length(n) - length;
  std::vector<Dropped> pieces;
  for (const Dropped& d : dropped)
    if (d.at <= at) pieces.push_back(d);
  for (const Dropped& d : with.dropped) pieces.push_back({at + d.at, d.length});
  for (const Dropped& d : dropped)
    if (d.at > at + length) pieces.push_back({d.at + grown, d.length});
  dropped = std::move(pieces);
  free(text);
  text = fresh;
  end = clamp_length(static_cast<size_t>(at) + n + tail);
  return true;
}

void VirtualTextFile::Close() {
  if (mode == VTF_STREAM && stream) fclose(stream);
  stream = nullptr;
  free(text);
  text = nullptr;
  dropped.clear();
  if (mode != VTF_NONE) mode = VTF_NONE;
}
