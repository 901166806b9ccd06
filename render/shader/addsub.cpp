// Compound assignment splitting: "a+=b" and its kin become plain assignments
// before conditional rewriting, since the statement compiler takes only "=".
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/shader/vertexprogram.h"

namespace {

bool has_compound(const std::string& s) {
  return s.find("+=") != std::string::npos || s.find("-=") != std::string::npos ||
         s.find("*=") != std::string::npos || s.find("/=") != std::string::npos;
}

bool has_operator(const std::string& s) { return s.find_first_of("+-*/") != std::string::npos; }

// Index of the ')' closing the first '(' of s, or npos.
size_t first_group_end(const std::string& s) {
  size_t open = s.find('(');
  if (open == std::string::npos) return open;
  int depth = 0;
  for (size_t i = open; i < s.size(); i++) {
    if (s[i] == '(') depth++;
    if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

}  // namespace

char* CVertexProgram::str_parse_addsub(const char* text) {
  std::string out;
  out.reserve(strlen(text) + 16);
  for (const char* p = text; *p;) {
    const char* semi = strchr(p, ';');
    if (!semi) break;  // text after the last ";" belongs to no statement
    std::string st(p, static_cast<size_t>(semi - p));
    p = semi + 1;
    if (st.size() > static_cast<size_t>(VP_STATEMENT_MAX)) {
      syntax_error(st.substr(0, VP_STATEMENT_MAX).c_str(), "statement longer than 256 characters");
      return nullptr;
    }
    if (st.size() < 2 || !has_compound(st)) {
      out += st;
      out += ';';
      continue;
    }
    // Peel off a condition header and an else prefix, written unchanged.
    std::string rest = st;
    if (st.find("if(") != std::string::npos) {
      size_t close = first_group_end(st);
      if (close == std::string::npos) {
        error_condition = 1;
      } else {
        size_t cut = close + 1;
        if (cut < st.size() && st[cut] == '{') cut++;
        out += st.substr(0, cut);
        rest = st.substr(cut);
      }
    }
    size_t prefix = 0;
    if (rest.compare(0, 6, "}else{") == 0)
      prefix = 6;
    else if (rest.compare(0, 5, "}else") == 0 || rest.compare(0, 5, "else{") == 0)
      prefix = 5;
    else if (rest.compare(0, 4, "else") == 0)
      prefix = 4;
    out += rest.substr(0, prefix);
    rest = rest.substr(prefix);

    static const char* const ops[] = {"*=", "/=", "+=", "-="};
    for (const char* op : ops) {
      size_t at = rest.find(op);
      if (at == std::string::npos) continue;
      // The left side ends at the operator itself, so a sign inside an index
      // before "-=" stays part of the name.
      std::string l = rest.substr(0, at);
      std::string r = rest.substr(at + 2);
      bool group = op[0] != '+' && has_operator(r);
      out += l + "=" + l + op[0] + (group ? "(" + r + ")" : r) + ";";
      break;
    }
  }
  return strdup(out.c_str());
}
