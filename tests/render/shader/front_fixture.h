#pragma once
// Helpers shared by the front-end tests of the translator.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/textparse.h"
#include "render/shader/vertexprogram.h"
#include "tests/render/shader/code_lines.h"

// The flags every vertex buffer passes: Metal, every technique acceptable.
constexpr unsigned int kMetalFlags = 0x1043800;

struct ProgramDeleter {
  void operator()(CVertexProgram* vp) const {
    vp->Free();
    delete vp;
  }
};
using Program = std::unique_ptr<CVertexProgram, ProgramDeleter>;

inline Program new_program(int mode = -1) {
  Program vp(new CVertexProgram());
  vp->reset(mode);
  return vp;
}

// A translated effect; `ok` is read_shader's result.
struct Translated {
  Program vp;
  bool ok;
};

inline Translated translate(const std::string& text, unsigned int flags = kMetalFlags, int mode = -1) {
  Program vp = new_program(mode);
  bool ok = vp->read_shader(text.c_str(), flags);
  return {std::move(vp), ok};
}

// Takes ownership of a malloc'ed result.
inline std::string take(char* text) {
  std::string s = text ? text : "<null>";
  free(text);
  return s;
}

// 0-based line of the effect text that holds the statement at fault, compared
// without blanks and case, as the vertex buffer's error report finds it.
inline int line_of(const std::string& text, const char* statement) {
  std::string want = statement;
  std::string clean;
  for (char c : want)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += static_cast<char>(toupper(c));
  int line = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string l;
    for (size_t i = start; i < end; i++)
      if (!strchr(" \t\r", text[i])) l += static_cast<char>(toupper(text[i]));
    if (!clean.empty() && l.find(clean) != std::string::npos) return line;
    line++;
    start = end + 1;
  }
  return -1;
}
