#pragma once
// The texts of a translated code list, one string a line: the front-end and
// the statement tests compare them with the expected lines.
#include <string>
#include <vector>

#include "render/shader/vertexprogram.h"

inline std::vector<std::string> lines_of(const CodeList& list) {
  std::vector<std::string> out;
  for (CElement<Code>* e = list.first; e; e = e->next) out.push_back(e->data.text);
  return out;
}
