// Conditional rewriting: braces are normalised, then each conditional becomes
// "#if" / "#else" / "#endif" lines that the code compiler turns into
// branches, and every ";" becomes a line feed.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "render/shader/vertexprogram.h"

namespace {

constexpr size_t CONDITION_HEADER_MAX = 256;

bool starts(const char* p, const char* word) { return strncmp(p, word, strlen(word)) == 0; }

// Index past the ')' closing the '(' at p (p points at '('), or null.
const char* closing(const char* p) {
  int depth = 0;
  for (; *p; p++) {
    if (*p == '(') depth++;
    if (*p == ')' && --depth == 0) return p;
  }
  return nullptr;
}

}  // namespace

char* str_extend_c(const char* text) {
  std::string out;
  out.reserve(strlen(text) + 16);
  bool pending = false;  // an unbraced statement follows an "if(...)"
  for (const char* p = text; *p;) {
    if (starts(p, "if(")) {
      const char* close = closing(p + 2);
      if (close && static_cast<size_t>(close - p + 1) <= CONDITION_HEADER_MAX) {
        out.append(p, static_cast<size_t>(close - p + 1));
        out += '{';
        p = close + 1;
        if (*p == '{')
          p++;
        else
          pending = true;
        continue;
      }
      out += *p++;
    } else if (*p == ';') {
      out += ';';
      if (pending) out += '}';
      pending = false;
      p++;
    } else if (starts(p, "}else{")) {
      out += "}else{";
      p += 6;
    } else if (starts(p, "}else")) {
      out += "}else{";
      p += 5;
    } else if (starts(p, "else{")) {
      if (pending) out += '}';
      out += "else{";
      pending = false;
      p += 5;
    } else if (starts(p, "else")) {
      if (pending) out += '}';
      out += "else{";
      pending = true;
      p += 4;
    } else {
      out += *p++;
    }
  }
  return strdup(out.c_str());
}

namespace {

// A condition must compare, hold no ";" and balance its parentheses.
bool condition_ok(const std::string& c) {
  if (c.find_first_of("<>=") == std::string::npos) return false;
  if (c.find(';') != std::string::npos) return false;
  int depth = 0;
  for (char ch : c) {
    if (ch == '(') depth++;
    if (ch == ')') depth--;
  }
  return depth == 0;
}

}  // namespace

char* CVertexProgram::str_if_else_virg_treatment(const char* text) {
  if (error_syntax) return nullptr;
  char* normal = str_extend_c(text);
  std::string out;
  out.reserve(strlen(normal) + 16);
  int open = 0;
  for (const char* p = normal; *p;) {
    if (*p == ';') {
      out += '\n';
      p++;
    } else if (starts(p, "if(")) {
      const char* stop = strchr(p + 2, '{');
      if (!stop) stop = p + strlen(p);
      std::string condition(p + 2, static_cast<size_t>(stop - (p + 2)));
      if (!condition_ok(condition)) {
        error_condition = 1;
        std::string statement(p, static_cast<size_t>(stop - p));
        qor::str_copy(error_text, statement.c_str());
        break;
      }
      out += "#if";
      out += condition;
      out += '\n';
      open++;
      p = *stop ? stop + 1 : stop;
    } else if (starts(p, "}else{")) {
      out += "#else\n";
      p += 6;
    } else if (*p == '}' && open > 0) {
      out += "#endif\n";
      open--;
      p++;
    } else {
      out += *p++;
    }
  }
  free(normal);
  return strdup(out.c_str());
}
