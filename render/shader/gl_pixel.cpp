// The pixel stage of a pass for the OpenGL family and the GLSL fragment
// program that get_ps / get_string_psh make of it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/shader/stages.h"

namespace {

void append_list(CodeList* to, const CodeList& from) {
  for (CElement<Code>* e = from.first; e; e = e->next) to->Add(e->data);
}

}  // namespace

void CVertexProgram::compile_gl_pixel_stage(int pass) {
  char** sections = section_texts[selected_technique][pass];
  CodeList* code = &gl_pixel_lines[pass];
  current_pass = pass;
  // Each fragment program carries the FSR texts its own pass reads.
  const int32_t effect_fsr_mode = fsr_mode;
  fsr_mode = 0;
  if (sections[SECTION_SHADER]) {
    // A fresh register state: the vertex variables are not the pixel ones.
    register_high_mark = 0;
    clear_symbols(variables);
    named_register_count = 0;
    temporary_mark = 0;
    memset(reserved_registers, 0, sizeof reserved_registers);
    memset(busy_registers, 0, sizeof busy_registers);
    memset(used_registers, 0, sizeof used_registers);
    parse_script_ps_functions(sections[SECTION_PSFUNCTIONS]);
    pixel_stage = 1;
    statement_mode = 0;
    defined_count = 0;
    // The pixel program declares its own floats and matrices: a name the
    // vertex program declared is still undeclared here.
    vector_variable_count = float_variable_count = 0;
    qor::str_copy(scope_name, "SHADER");
    compile_script(sections[SECTION_SHADER], code);
    unused_variables();
    const char* out = var("Out", 0);
    if (!out || !out[0]) out = "vec4(0.0, 0.0, 0.0, 0.0)";
    char tested[VP_LINE_SIZE];
    qor::str_copy(tested, out);
    if (RS.alpha_test == 508 && force_model3) {
      bool parameter = RS.alpha_ref == RS_UNKNOWN && is_psvector("REFALPHA") >= 0;
      write_alpha_test(code, tested, parameter);
    }
    AddInst2F(code, "gl_FragColor = %s", tested);
  } else if (pass_render_states[selected_technique][pass].color_op[0] != RS_UNDEFINED) {
    // The texture-stage operations of the render states make the pixel code.
    render_state_route[pass] = 1;
    memset(used_registers, 0, sizeof used_registers);
    statement_mode = 0;
    if (compile_render_state_pixelshader(selected_technique, pass, code)) {
      if (RS.alpha_test == 508 && force_model3) {
        bool parameter = RS.alpha_ref == RS_UNKNOWN && is_psvector("REFALPHA") >= 0;
        write_alpha_test(code, "r0", parameter);
      }
      AddInst2(code, "gl_FragColor = r0");
      for (int n = 0; n <= 4; n++)
        if (IsRegisterIn(n, code)) used_registers[n] = 1;
    }
  } else {
    // Without pixel code the fragment program passes the interpolated
    // colour on, so that the vertex program still has its partner.
    AddInst2(code, "gl_FragColor = gl_Color");
  }

  if (register_high_mark < temporary_mark) register_high_mark = temporary_mark;
  if (register_high_mark < named_register_count) register_high_mark = named_register_count;
  prepend_line(code, "");
  for (int n = VP_REGISTERS - 1; n >= 0; n--) {
    if (!used_registers[n]) continue;
    char line[32];
    snprintf(line, sizeof line, "vec4 r%d", n);
    prepend_line(code, line);
  }
  prepend_line(code, "");

  if (sections[SECTION_SHADER] && sections[SECTION_PSFUNCTIONS]) {
    CodeList* functions = &gl_pixel_function_lines[pass];
    functions->Free();
    AddInst2(functions, "");
    pixel_stage = 1;
    for (int f = 0; f < ps_function_count && f < VP_FUNCTIONS; f++) {
      named_register_count = 0;
      temporary_mark = 0;
      defined_count = 0;
      function_done = 0;
      compile_psfunction(&ps_functions[f], functions);
      function_done = 1;
      unused_variables();
      AddInst2(functions, "");
    }
    pixel_stage = 0;
  }
  statement_mode = 0;
  pixel_stage = 0;
  pixel_output_written = 0;
  gl_pass_fsr_mode[pass] = fsr_mode;
  if (!fsr_mode) fsr_mode = effect_fsr_mode;
}

void CVertexProgram::watch_section_lines(int pass) {
  int technique = selected_technique >= 0 && selected_technique < VP_TECHNIQUES ? selected_technique : 0;
  const int32_t* marks = section_line_marks[technique][pass < VP_PASSES ? pass : 0];
  for (int i = 0; i < 11; i++)
    watched_section_lines[i] = marks[i] + gl_declaration_lines.count + gl_pass_declaration_lines[pass].count;
}

void CVertexProgram::get_ps(int pass) {
  if (target_family == TARGET_D3D || pass < 0 || pass >= VP_PASS_LISTS) return;
  watch_section_lines(pass);
  output_lines.Free();
  CodeList* out = &output_lines;
  append_list(out, gl_pixel_declaration_lines);
  // Pixel vectors that the pass code asked for after the declarations were
  // written (the FSR sizes).
  for (int i = 0; i < ps_vector_count && i < VP_PS_VECTORS; i++) {
    const char* name = ps_vector_names[i];
    if (name && !names_word_in(gl_pixel_declaration_lines, name)) AddInst2F(out, "uniform vec4 %s;", name);
  }
  // The fixed-value constants of the effect that the pixel code reads (the
  // built-in trigonometric ones among them) are declared in each program.
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    const char* name = vs_constant_names[i];
    if (!name || !vs_constant_values[i]) continue;
    if (!names_word_in(gl_pixel_lines[pass], name) && !names_word_in(gl_functions_of(gl_pixel_function_lines, pass), name)) continue;
    AddInst2F(out, "const vec4 %s = vec4( %s );", name, vs_constant_values[i]);
  }
  append_list(out, gl_functions_of(gl_pixel_function_lines, pass));
  AddInst2(out, "");
  append_fsr_texts(out, gl_pass_fsr_mode[pass]);
  AddInst2(out, "");
  AddInst2(out, "void main(void)");
  AddInst2(out, "{");
  for (CElement<Code>* e = gl_pixel_lines[pass].first; e; e = e->next) {
    const char* s = e->data.text;
    if (!s[0] || is_gl_control_line(s)) AddInst2(out, s);
    else AddInst2F(out, "%s;", s);
  }
  AddInst2(out, "}");
}

char* CVertexProgram::get_string_psh(int pass) {
  // The OpenGL family always has a fragment program (the vertex program
  // needs one to link); the Direct3D family only with SHADERS techniques.
  if (!shaders_technique && target_family == TARGET_D3D) return nullptr;
  get_ps(pass);
  if (output_lines.count < 3) return nullptr;
  return join_output_lines();
}

char* CVertexProgram::join_output_lines() {
  for (int32_t& o : watched_section_offsets) o = 0;
  size_t total = 0;
  int depth = 0;
  int line = 0;
  for (CElement<Code>* e = output_lines.first; e; e = e->next, line++) {
    for (int j = 10; j >= 0; j--)
      if (watched_section_lines[j] == line) {
        watched_section_offsets[j] = static_cast<int32_t>(total);
        break;
      }
    const char* s = e->data.text;
    if (s[0] == '}') depth--;
    total += strlen(s) + 2 + (depth > 0 ? 2 * static_cast<size_t>(depth) : 0);
    if (s[0] == '{') depth++;
  }
  char* text = static_cast<char*>(malloc(total + 1));
  if (!text) return nullptr;
  char* w = text;
  depth = 0;
  for (CElement<Code>* e = output_lines.first; e; e = e->next) {
    const char* s = e->data.text;
    if (s[0] == '}') depth--;
    for (int k = 0; k < 2 * depth; k++) *w++ = ' ';
    size_t n = strlen(s);
    memcpy(w, s, n);
    w += n;
    *w++ = '\n';
    if (s[0] == '{') depth++;
  }
  *w = 0;
  return text;
}
