// Text preparation of effect texts: comment removal with the expansion of
// the built-in position and normal calls, section extraction, and the
// signature lookup used as error context. Outputs grow with the input; the
// results are malloc'ed copies that the caller frees.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/vertexprogram.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char* finish(const std::string& out) { return strdup(out.c_str()); }

std::string remove_comments(const char* text) {
  std::string out;
  out.reserve(strlen(text));
  for (const char* p = text; *p;) {
    if (*p == '#' || (p[0] == '/' && p[1] == '/')) {
      while (*p && *p != '\n' && *p != '\r') p++;
      continue;
    }
    out += *p++;
  }
  return out;
}

// Longest line a built-in call may take.
constexpr size_t EXPANSION_LINE_MAX = 1023;

enum Call { GET_POSITION_MATRIX, GET_NORMAL_MATRIX, GET_POSITION, GET_NORMAL, CALL_COUNT };

const char* const kCallNames[CALL_COUNT] = {"GetPositionMatrix", "GetNormalMatrix", "GetPosition",
                                             "GetNormal"};

// Templates by call and mode 0, 1, 2; the arguments are listed by letter
// (v the variable, M the matrix) in the order the template uses them.
struct Template {
  const char* format;
  const char* args;
};

const Template kTemplates[CALL_COUNT][3] = {
    {{"%s = iPos *4 %s;\n", "vM"},
     {"%s = interpolate(iPos,iPos2,Interpolant,%s);\n", "vM"},
     {"%s = iWeights.xxxx*iPos*4PALETTE[iWIndices.x] + iWeights.yyyy*iPos*4PALETTE[iWIndices.y];\n", "v"}},
    {{"%s = iNorm *3 %s;\n", "vM"},
     {"%s = normal_interpolate(iNorm,iNorm2,Interpolant,%s);\n\t%s = normalise(%s);\n", "vMvv"},
     {"%s = iWeights.xxxx*iNorm*3PALETTE[iWIndices.x]  + iWeights.yyyy*iNorm*3PALETTE[iWIndices.y];\n\t%s = normalise(%s);\n",
      "vvv"}},
    {{"%s.xyz = iPos.xyz;\n\t%s.w=1.0;\n", "vv"},
     {"%s = interpolate_base(iPos,iPos2,Interpolant);\n", "v"},
     {"%s = iWeights.xxxx*iPos*4PALETTE[iWIndices.x] + iWeights.yyyy*iPos*4PALETTE[iWIndices.y];\n", "v"}},
    {{"%s.xyz = iNorm.xyz;\n\t%s.w=0.0;\n", "vv"},
     {"%s = normal_interpolate_base(iNorm,iNorm2,Interpolant);\n\t%s = normalise(%s);\n", "vvv"},
     {"%s = iWeights.xxxx*iNorm*3PALETTE[iWIndices.x]  + iWeights.yyyy*iNorm*3PALETTE[iWIndices.y];\n\t%s = normalise(%s);\n",
      "vvv"}},
};

// Writes a template, substituting each "%s" with the argument its letter names.
void emit_template(std::string& out, const Template& t, const std::string& v, const std::string& m) {
  const char* arg = t.args;
  for (const char* p = t.format; *p; p++) {
    if (p[0] == '%' && p[1] == 's') {
      out += (*arg++ == 'v') ? v : m;
      p++;
    } else {
      out += *p;
    }
  }
}

// Index of the ')' closing the '(' at `open`, or -1.
int matching_paren(const std::string& s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); i++) {
    if (s[i] == '(') depth++;
    if (s[i] == ')' && --depth == 0) return static_cast<int>(i);
  }
  return -1;
}

// Expands the call starting at `at`; returns false when it is malformed.
// `next` receives the position of the line break that ends the call's line.
bool expand_call(const std::string& src, size_t at, Call call, int mode, std::string& out,
                 size_t* next) {
  size_t end = src.find_first_of("\r\n", at);
  if (end == std::string::npos) end = src.size();
  *next = end;
  if (end - at > EXPANSION_LINE_MAX) return false;
  std::string line = src.substr(at, end - at);
  if (!line.empty()) line.pop_back();  // the ';' of the statement
  if (mode > 2) {
    out += line;
    return true;
  }
  size_t open = line.find('(');
  if (open == std::string::npos) return false;
  int close = matching_paren(line, open);
  if (close < 0 || close == static_cast<int>(open) + 1) return false;
  std::string args = line.substr(open + 1, close - open - 1);
  std::string v = args, m;
  if (call == GET_POSITION_MATRIX || call == GET_NORMAL_MATRIX) {
    int comma = str_char_prt(args.c_str(), ',');
    if (comma < 0) return false;
    v = args.substr(0, comma);
    m = args.substr(comma + 1);
  }
  emit_template(out, kTemplates[call][mode < 0 ? 0 : mode], v, m);
  return true;
}

}  // namespace

char* DeleteCommentsAndWarps(const char* text, int32_t mesh_kind) {
  if (!text) return nullptr;
  std::string src = remove_comments(text);
  int mode = mesh_kind <= 0 ? 0 : mesh_kind;
  std::string out;
  out.reserve(src.size());
  // The text between possible call starts is copied whole: comparing the
  // call names at every character was most of a long effect's preparation.
  char firsts[CALL_COUNT + 1] = {};
  for (int c = 0; c < CALL_COUNT; c++) firsts[c] = kCallNames[c][0];
  for (size_t i = 0; i < src.size();) {
    const size_t start = src.find_first_of(firsts, i);
    if (start == std::string::npos) {
      out.append(src, i, std::string::npos);
      break;
    }
    out.append(src, i, start - i);
    i = start;
    int call = 0;
    for (; call < CALL_COUNT; call++) {
      size_t n = strlen(kCallNames[call]);
      if (src.size() - i >= n && src.compare(i, n, kCallNames[call]) == 0) break;
    }
    if (call == CALL_COUNT) {
      out += src[i++];
      continue;
    }
    if (!expand_call(src, i, static_cast<Call>(call), mode, out, &i)) return nullptr;
  }
  return finish(out);
}

// --- sections -----------------------------------------------------------------

namespace {

std::string without_blanks(const char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i++)
    if (!is_blank(s[i])) out += s[i];
  return out;
}

// The next piece from *pos up to `stop` (excluded). Sets *tag when its first
// non-blank character opens a section tag.
struct Piece {
  const char* start;
  size_t length;
  bool found_stop;
  bool tag;
};

Piece next_piece(const char* text, int pos, char stop) {
  Piece piece{text + pos, 0, false, false};
  const char* p = piece.start;
  while (*p && *p != stop) p++;
  piece.length = static_cast<size_t>(p - piece.start);
  piece.found_stop = *p == stop;
  const char* q = piece.start;
  while (q < p && is_blank(*q)) q++;
  piece.tag = q < p && *q == '[';
  return piece;
}

// Offset of the first line of the piece (after its first) whose first
// non-blank character opens a section tag, or npos.
size_t tag_line_in(const char* text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (text[i] != '\n') continue;
    size_t j = i + 1;
    while (j < length && is_blank(text[j]) && text[j] != '\n') j++;
    if (j < length && text[j] == '[') return i + 1;
  }
  return std::string::npos;
}

}  // namespace

char* CVertexProgram::str_get_script(const char* text, int* pos) {
  std::string out;
  while (text[*pos]) {
    Piece piece = next_piece(text, *pos, ';');
    // A piece that reaches the next tag, or a tail without ";", ends the
    // section; the position stays at its start so the tag is read next.
    if (piece.tag || !piece.found_stop) break;
    // A block closed on its own line before the next tag ("}" then "[SHADER]"):
    // the braces up to that tag end the section, the tag is read next.
    size_t tag_at = tag_line_in(piece.start, piece.length);
    if (tag_at != std::string::npos) {
      // Only closing braces are kept: other text without its ";" is dropped
      // like any tail of a section.
      std::string tail = without_blanks(piece.start, tag_at);
      if (!tail.empty() && tail.find_first_not_of('}') == std::string::npos) out += tail + ";";
      *pos += static_cast<int>(tag_at);
      break;
    }
    if (piece.length > static_cast<size_t>(VP_STATEMENT_MAX)) {
      std::string head = without_blanks(piece.start, piece.length);
      syntax_error(head.c_str(), "statement longer than 256 characters");
      *pos += static_cast<int>(piece.length) + 1;
      return nullptr;
    }
    out += without_blanks(piece.start, piece.length);
    out += ';';
    *pos += static_cast<int>(piece.length) + 1;
  }
  char* split = str_parse_addsub(out.c_str());
  if (!split) return nullptr;
  char* rewritten = str_if_else_virg_treatment(split);
  free(split);
  return rewritten;
}

char* CVertexProgram::str_get_scriptm(const char* text, int* pos) {
  std::string out;
  while (text[*pos]) {
    Piece piece = next_piece(text, *pos, '\n');
    if (piece.tag) break;
    if (piece.length > static_cast<size_t>(VP_STATEMENT_MAX)) {
      std::string head = without_blanks(piece.start, piece.length);
      syntax_error(head.c_str(), "macro line longer than 256 characters");
      return nullptr;
    }
    out += without_blanks(piece.start, piece.length);
    *pos += static_cast<int>(piece.length) + (piece.found_stop ? 1 : 0);
  }
  return str_if_else_virg_treatment(out.c_str());
}

const char* getfnname(const char* text, int pos) {
  static thread_local char getfnname_str[1024];
  int len = static_cast<int>(strlen(text));
  if (pos > len) pos = len;
  int close = pos;
  while (close >= 1 && text[close] != ')') close--;
  if (close < 1) return "<Unknown space-time>";
  int open = close;
  while (open > 0 && text[open] != '(') open--;
  int start = open;
  while (start > 0 && !(text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) start--;
  start = start > 0 ? start + 1 : 1;
  int end = close + 1 < len ? close + 2 : len;  // through the character after ')'
  if (start > end) start = end;
  std::string name = without_blanks(text + start, static_cast<size_t>(end - start));
  qor::str_copy(getfnname_str, name.c_str());
  return getfnname_str;
}
