// Output code lines: every translated line is a `Code` appended to a list.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "render/shader/stages.h"

bool CVertexProgram::store_line(CodeList* list, const char* text, bool terminate) {
  Code line;
  int n = snprintf(line.text, sizeof line.text, terminate ? "%s;" : "%s", text);
  if (n < 0 || n >= static_cast<int>(sizeof line.text)) {
    syntax_error(line.text, "output line too long");
    return false;
  }
  list->Add(line);
  if (pixel_stage && !strstr(text, "texld")) pixel_alu_count++;
  return true;
}

void CVertexProgram::AddInst(CodeList* list, const char* line) {
  bool terminate = statement_mode && (target_family != TARGET_GL || !is_gl_control_line(line));
  store_line(list, line, terminate);
}

void CVertexProgram::AddInst(CodeList* list, const Code& line) { AddInst(list, line.text); }
void CVertexProgram::AddInst2(CodeList* list, const char* line) { store_line(list, line, false); }
void CVertexProgram::AddInst2(CodeList* list, const Code& line) { AddInst2(list, line.text); }
void CVertexProgram::AddInst00(CodeList* list, const char* line) { store_line(list, line, false); }
void CVertexProgram::AddInst00(CodeList* list, const Code& line) { AddInst00(list, line.text); }

namespace {

// Formats into a line buffer; a text that does not fit fails the translation.
bool format_line(CVertexProgram& vp, Code& line, const char* fmt, va_list args) {
  int n = vsnprintf(line.text, sizeof line.text, fmt, args);
  if (n >= 0 && n < static_cast<int>(sizeof line.text)) return true;
  vp.syntax_error(line.text, "output line too long");
  return false;
}

}  // namespace

void CVertexProgram::AddInstF(CodeList* list, const char* fmt, ...) {
  Code line;
  va_list args;
  va_start(args, fmt);
  bool ok = format_line(*this, line, fmt, args);
  va_end(args);
  if (ok) AddInst(list, line.text);
}

void CVertexProgram::AddInst2F(CodeList* list, const char* fmt, ...) {
  Code line;
  va_list args;
  va_start(args, fmt);
  bool ok = format_line(*this, line, fmt, args);
  va_end(args);
  if (ok) AddInst2(list, line.text);
}
