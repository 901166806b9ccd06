// The vertex stage of a pass for the OpenGL family (GLSL statements,
// temporaries and shader functions, joined into a program by get_vp) and
// for the CPU emulation (one recorded program per pass).
#include <cstdio>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/shader/emulator_program.h"
#include "render/shader/stages.h"

namespace {

const char* const kVertexSectionNames[11] = {"POSITION", "DIFFUSE",  "SPECULAR", "MAPPING0",
                                             "MAPPING1", "MAPPING2", "MAPPING3", "MAPPING4",
                                             "MAPPING5", "MAPPING6", "MAPPING7"};

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool has_keyword(const char* s, const char* word) {
  size_t n = strlen(word);
  for (const char* at = strstr(s, word); at; at = strstr(at + 1, word)) {
    bool start = at == s || !is_word_char(at[-1]);
    if (start && !is_word_char(at[n])) return true;
  }
  return false;
}

}  // namespace

bool names_word_in(const CodeList& list, const char* name) {
  for (CElement<Code>* e = list.first; e; e = e->next)
    if (has_keyword(e->data.text, name)) return true;
  return false;
}

// Only whole keywords count: "diffuse" or "transform" hold the letters of
// "if" and "for" and are statements like any other.
const CodeList& gl_functions_of(const CodeList lists[], int pass) {
  for (int p = pass; p > 0; p--)
    if (lists[p].count > 0) return lists[p];
  return lists[0];
}

bool is_gl_control_line(const char* s) {
  // "if (c) statement" on one line is a statement: it takes the ";".
  const char* t = s;
  while (*t == ' ' || *t == '\t') t++;
  if (strncmp(t, "if", 2) == 0 && !is_word_char(t[2]) && !strchr(t, '{') && !strchr(t, '}')) {
    const char* open = strchr(t, '(');
    int depth = 0;
    for (const char* c = open; c && *c; c++) {
      if (*c == '(') depth++;
      else if (*c == ')' && --depth == 0) {
        for (c++; *c == ' ' || *c == '\t'; c++) {}
        if (*c && *c != ';') return false;
        break;
      }
    }
  }
  return strchr(s, '{') || strchr(s, '}') || has_keyword(s, "for") || has_keyword(s, "while") ||
         has_keyword(s, "if") || has_keyword(s, "else");
}

void CVertexProgram::compile_gl_vertex_stage(int pass) {
  char** sections = section_texts[selected_technique][pass];
  pixel_output_written = 0;
  pixel_stage = 0;
  // The GLSL lines are kept bare: the program join closes the statements.
  statement_mode = 0;
  parse_script_vs_functions(sections[SECTION_FUNCTIONS]);
  memset(used_registers, 0, sizeof used_registers);
  defined_count = 0;

  CodeList* code = &gl_vertex_lines[pass];
  int32_t* marks = section_line_marks[selected_technique][pass];
  for (int s = 0; s < 11; s++) {
    marks[s] = code->count;
    if (!sections[SECTION_POSITION + s]) continue;
    qor::str_copy(scope_name, kVertexSectionNames[s]);
    compile_script(sections[SECTION_POSITION + s], code);
  }
  unused_variables();
  // The flow-control temporaries are declared whether used or not.
  used_registers[29] = used_registers[30] = used_registers[31] = 1;
  for (int n = 0; n < VP_REGISTERS; n++)
    if (used_registers[n]) AddInst2F(&gl_register_lines[pass], "vec4 r%d;", n);

  if (sections[SECTION_FUNCTIONS] && pass < VP_PASS_LISTS) {
    CodeList* functions = &gl_function_lines[pass];
    functions->Free();
    AddInst2(functions, "");
    for (int k = 0; k < vs_function_count && k < VP_FUNCTIONS; k++) {
      named_register_count = 0;
      defined_count = 0;
      function_done = 0;
      compile_function(&vs_functions[k], functions);
      function_done = 1;
      unused_variables();
      AddInst2(functions, "");
    }
  }
  statement_mode = 0;
  AddInst2(&gl_pass_declaration_lines[pass], "");
}

void CVertexProgram::compile_emulation_vertex_stage(int pass) {
  char** sections = section_texts[selected_technique][pass];
  if (pass < 0 || pass >= VP_PASS_LISTS) return;
  if (emulators[pass]) {
    if (emulator == emulators[pass]) emulator = nullptr;
    delete emulators[pass];
  }
  CEmulatedVertexProgram* e = new CEmulatedVertexProgram();
  emulators[pass] = e;
  emulator = e;
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    if (!vs_constant_names[i]) continue;
    const float* v = vs_constant_floats[i];
    if (vs_constant_values[i]) e->Set(i, v[0], v[1], v[2], v[3]);
    else if ((vs_constant_types[i] & 0xFFFF) == VP_TYPE_VECTOR) e->Set(i, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  pixel_output_written = 0;
  pixel_stage = 0;
  statement_mode = 0;
  memset(used_registers, 0, sizeof used_registers);
  defined_count = 0;
  for (int s = 0; s < 11; s++) {
    if (!sections[SECTION_POSITION + s]) continue;
    qor::str_copy(scope_name, kVertexSectionNames[s]);
    compile_script(sections[SECTION_POSITION + s], &output_lines);
  }
  unused_variables();
}
