// Translation errors as messages naming the line of the effect text at
// fault, and the line tools behind them. Effect texts come from scene files
// and scripts: every buffer here is sized from the text it holds.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "render/api/effect_attach.h"
#include "render/shader/backend.h"
#include "render/shader/vertexprogram.h"

namespace {

constexpr int kMessageSize = 128;

// Reads a text line by line, cut at '\n' as the engine's line reader does;
// `number` counts the lines read so far.
struct LineReader {
  const char* text;
  size_t pos = 0;
  int number = 0;

  explicit LineReader(const char* t) : text(t) {}
  bool next(std::string& line) {
    if (!text || !text[pos]) return false;
    const char* s = text + pos;
    const char* end = strchr(s, '\n');
    size_t n = end ? size_t(end - s) : strlen(s);
    line.assign(s, n);
    pos += n + (end ? 1 : 0);
    number++;
    return true;
  }
};

std::string blanks_removed_upper(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!strchr(" \t\r\n", c)) out += char(toupper(static_cast<unsigned char>(c)));
  return out;
}

// A line as the search compares it: no blanks, upper case, no comment.
std::string search_form(const std::string& line) {
  std::string l = blanks_removed_upper(line);
  size_t hash = l.find('#');
  return hash == std::string::npos ? l : l.substr(0, hash);
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// X=X+E written as X+=E (and X=X-E as X-=E); other statements unchanged.
std::string compound_form(const std::string& a) {
  size_t e = a.find('=');
  if (e == std::string::npos || e == 0) return a;
  size_t k = a.find_first_of("+-", e + 1);
  if (k == std::string::npos) return a;
  std::string x = a.substr(0, e);
  if (a.compare(e + 1, k - e - 1, x) != 0) return a;
  return x + a[k] + "=" + a.substr(k + 1);
}

// The two forms a statement may take in the source.
struct Needle {
  std::string plain, compound;
  explicit Needle(const char* statement)
      : plain(blanks_removed_upper(statement ? statement : "")), compound(compound_form(plain)) {}
  bool empty() const { return plain.empty(); }
  bool in(const std::string& l) const { return contains(l, plain) || contains(l, compound); }
};

// The line search of LineDebugReadShaderXX and LineDebugReadShader2:
// from the line `from` on; when `pass` >= 0, a line only matches while the
// count of lines naming "PASS" (from -1) equals it, and lines are cut at '='.
int find_line(const char* text, const char* statement, int from, int pass) {
  Needle needle(statement);
  if (!text || needle.empty()) return -1;
  LineReader reader(text);
  int passes = -1;
  for (std::string line; reader.next(line);) {
    std::string l = search_form(line);
    if (pass >= 0) {
      l = l.substr(0, l.find('='));
      if (contains(l, "PASS")) passes++;
      if (passes != pass) continue;
    }
    if (reader.number - 1 >= from && needle.in(l)) return reader.number - 1;
  }
  return -1;
}

}  // namespace

int LineDebugReadShader(const char* text, const char* statement) {
  Needle needle(statement);
  if (!text || needle.empty()) return -1;
  LineReader reader(text);
  std::string previous;  // the last non-empty line
  int span = 1;          // lines from it to this one
  for (std::string line; reader.next(line);) {
    std::string l = search_form(line);
    if (needle.in(l)) return reader.number - 1;
    // A statement split over two lines is reported on its first line.
    if (!previous.empty() && contains(previous + l, needle.plain)) return reader.number - 1 - span;
    if (l.empty()) {
      span++;
    } else {
      previous = l;
      span = 1;
    }
  }
  return -1;
}

int LineDebugReadShaderXX(const char* text, const char* statement, int from) {
  return find_line(text, statement, from, -1);
}

int LineDebugReadShader2(const char* text, const char* statement, int pass) {
  return pass < 0 ? -1 : find_line(text, statement, 0, pass);
}

namespace {

// A line that opens the function `name`: the name as a whole word followed
// by '(' after a return type, and no ';' ending it (which would be a call).
bool opens_function(const std::string& line, const char* name) {
  size_t n = strlen(name);
  if (!n) return false;
  size_t last = line.find_last_not_of(" \t\r");
  if (last == std::string::npos || line[last] == ';') return false;
  for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
    bool word_start = at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t');
    if (word_start && at + n < line.size() && line[at + n] == '(') return true;
  }
  return false;
}

int brace_balance(const std::string& line) {
  int d = 0;
  for (char c : line) d += c == '{' ? 1 : c == '}' ? -1 : 0;
  return d;
}

std::vector<std::string> split_lines(const char* text) {
  std::vector<std::string> out;
  LineReader reader(text);
  for (std::string line; reader.next(line);) out.push_back(line);
  return out;
}

// The effect text line a translated line came from: inside a shader
// function, the function's name; inside a stage's own code, the pass's
// [SHADER] section; elsewhere in the pass (declarations), its [PASSn] tag.
struct PassMapper {
  const std::vector<std::string>& lines;
  CVertexProgram* vp;
  int pass;

  // The region that opens on line i: a function name, "[SHADER]", or null.
  const char* region_opened(int i) const {
    const std::string& l = lines[size_t(i)];
    char entry[2][32];
    snprintf(entry[0], sizeof entry[0], "RenderPassVS%d", pass);
    snprintf(entry[1], sizeof entry[1], "RenderPassPS%d", pass);
    if (opens_function(l, "main") || opens_function(l, entry[0]) || opens_function(l, entry[1])) return "[SHADER]";
    for (int stage = 0; stage < 2; stage++)
      for (int k = 0; k < vp->function_count(stage); k++)
        if (const char* name = vp->function_name(stage, k); name && opens_function(l, name)) return name;
    return nullptr;
  }

  // Pass end: the line closing its fragment entry; -1 when absent.
  int end_after(int begin) const {
    char entry[32];
    snprintf(entry, sizeof entry, "RenderPassPS%d", pass);
    int depth = 0;
    bool inside = false;
    for (int i = begin; i < int(lines.size()); i++) {
      if (!inside && opens_function(lines[size_t(i)], entry)) inside = true;
      if (!inside) continue;
      depth += brace_balance(lines[size_t(i)]);
      if (depth <= 0 && lines[size_t(i)].find('}') != std::string::npos) return i;
    }
    return -1;
  }

  const char* statement_of(int begin, int line) const {
    const char* region = nullptr;
    int depth = 0;
    for (int i = begin; i <= line; i++) {
      if (!region) {
        region = region_opened(i);
        depth = 0;
      }
      if (region) {
        depth += brace_balance(lines[size_t(i)]);
        bool closed = depth <= 0 && lines[size_t(i)].find('}') != std::string::npos;
        if (closed && i < line) region = nullptr;
      }
    }
    return region;
  }
};

}  // namespace

int LineDebugCompileVP(const char* text, CVertexProgram* program, int line, const char* output) {
  if (!text || !program || !output || line < 0) return -1;
  std::vector<std::string> lines = split_lines(output);
  int begin = 0;
  for (int pass = 0; pass < program->pass_count && begin < int(lines.size()); pass++) {
    PassMapper mapper{lines, program, pass};
    int end = mapper.end_after(begin);
    if (end < 0) return -1;
    if (line <= end) {
      if (const char* region = mapper.statement_of(begin, line)) {
        int found = LineDebugReadShader2(text, region, pass);
        // Shader functions are defined ahead of the passes.
        return found >= 0 || region[0] == '[' ? found : LineDebugReadShader(text, region);
      }
      char tag[32];
      snprintf(tag, sizeof tag, "[PASS%d]", pass);
      return LineDebugReadShader2(text, tag, pass);
    }
    begin = end + 1;
  }
  return -1;
}

void PlusMoinsEgalCase(const char* statement, char* out) {
  if (!statement || !out) return;
  std::string a = statement, b = compound_form(a);
  // The compound form is never longer than the statement.
  if (b != a) memcpy(out, b.c_str(), b.size() + 1);
}

int GetNumberLines(const char* text) {
  LineReader reader(text);
  for (std::string line; reader.next(line);) {
  }
  return reader.number;
}

int GetNumberLinesFrom(const char* text, int n) {
  LineReader reader(text);
  for (std::string line; reader.next(line);)
    if (reader.number - 1 >= n && contains(line, "}")) return reader.number;
  return reader.number;
}

int LineBug(const char* text) {
  if (!text) return -1;
  const char* open = strchr(text, '(');
  const char* comma = strchr(text, ',');
  if (!open || !comma || open > comma) return -1;
  std::string inner(open + 1, comma);
  int value = 0;
  return sscanf(inner.c_str(), "%d", &value) == 1 ? value : -1;
}

char* str_vb_parse(const char* text, int* pos) {
  // One buffer shared by every call, grown to the longest line seen.
  static char* line_buffer = nullptr;
  static size_t line_capacity = 0;
  if (!text || !pos || *pos < 0 || !text[*pos]) return nullptr;
  const char* s = text + *pos;
  const char* end = strchr(s, '\n');
  size_t n = end ? size_t(end - s) : strlen(s);
  if (n + 1 > line_capacity) {
    char* grown = static_cast<char*>(realloc(line_buffer, n + 1));
    if (!grown) return nullptr;
    line_buffer = grown;
    line_capacity = n + 1;
  }
  memcpy(line_buffer, s, n);
  line_buffer[n] = 0;
  *pos += int(n) + (end ? 1 : 0);
  return line_buffer;
}

char* addlineinfo(const char* text, int numbered) {
  if (!text) text = "";
  // Each line gains at most its number (11 characters), a tab and CR LF.
  size_t lines = size_t(GetNumberLines(text));
  size_t capacity = strlen(text) + lines * 14 + 1;
  char* out = static_cast<char*>(malloc(capacity));
  if (!out) return nullptr;
  size_t at = 0;
  LineReader reader(text);
  for (std::string line; reader.next(line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (numbered) at += size_t(snprintf(out + at, capacity - at, "%04d\t", reader.number));
    memcpy(out + at, line.data(), line.size());
    at += line.size();
    out[at++] = '\r';
    out[at++] = '\n';
  }
  out[at] = 0;
  return out;
}

void ErrorManagement(CVertexProgram* vp, const char* text, char* out) {
  const char* s = vp->error_text;
  const char* u = vp->error_unknown_name;
  auto line_of = [&](const char* x) { return vp->error_line = LineDebugReadShader(text, x); };
  auto say = [&](const char* fmt, auto... args) { qor::str_format(out, kMessageSize, fmt, args...); };
  auto deprecated = [&] {
    const char* o = vp->error_obsolete_text;
    say("Deprecated unused variable in line : %d : \"%s\" obsolete : \"%s\"", line_of(o),
        suppressparameters(o), u);
  };
  if (vp->error_semicolon) {
    say("Semi colon error in braces in line : %d : \"%s\"", line_of(s), suppressparameters(s));
  } else if (vp->error_loop) {
    say("Loop rep/endrep error in line : %d : \"%s\"", line_of(vp->error_loop_text), vp->error_loop_text);
  } else if (vp->error_parameters) {
    say("Parameters error in line : %d : \"%s\" %s", line_of(vp->error_parameters_text),
        vp->error_parameters_text, u);
  } else if (vp->error_condition) {
    say("Incorrect condition error in line : %d : %s", line_of(s), s);
  } else if (vp->error_render_states) {
    int line = line_of("RENDER_STATE");
    say("Syntax error on '%s' render states in line : %d", vp->error_render_state, line);
  } else if (vp->error_syntax && vp->error_unknown) {
    if (strpbrk(u, "()"))
      say("Undefined function in line : %d : \"%s\" unknown \"%s\"", line_of(s), s, suppressparameters(u));
    else if (strchr(u, ','))
      say("Problem with parameters in line : %d : \"%s\" unknown \"%s\"", line_of(s), s, u);
    else
      say("Variable undefined in line : %d : \"%s\" unknown \"%s\"", line_of(s), s, u);
  } else if (vp->error_syntax && vp->error_obsolete) {
    deprecated();
  } else if (vp->error_syntax) {
    say("Syntax error in line : %d : \"%s\"", line_of(s), s);
  } else if (vp->error_unknown) {
    say("Something undefined in line : %d : \"%s\" unknown \"%s\"", line_of(s), s, u);
  } else if (vp->error_obsolete) {
    deprecated();
  } else {
    say("Syntax error on modifiers in line : %d : \"%s\"", line_of(s), s);
  }
}
