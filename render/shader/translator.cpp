// Lifecycle of the translator object: construction, reset before a
// translation, release of everything it owns.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/shader/emulator_program.h"
#include "render/shader/vertexprogram.h"

const int32_t LENGTH_VAR[4] = {0, 4, 1, 1};

namespace {

template <class T, size_t N>
void zero(T (&table)[N]) {
  memset(table, 0, sizeof(table));
}

// Frees a text and clears its slot. An empty slot is passed over: the
// tables hold thousands of slots, mostly empty, and a reset frees them all
// (under the address checker each free, even of nothing, records a stack).
inline void free_text(char*& p) {
  if (!p) return;
  free(p);
  p = nullptr;
}

template <size_t N>
void free_texts(char* (&table)[N]) {
  for (char*& p : table) free_text(p);
}

// The same for the slots [0, extent) of a declared-name table.
void free_texts(char** table, int32_t extent) {
  for (int32_t i = 0; i < extent; i++) free_text(table[i]);
}

void free_pairs(StagePair (&table)[VP_STAGE_PAIRS], int32_t& count) {
  for (StagePair& pair : table) {
    free_text(pair.name);
    free_text(pair.translation);
  }
  count = 0;
}

}  // namespace

CVertexProgram::CVertexProgram() {
  target_family = TARGET_D3D;
  metal_output = 0;
  force_model3 = extended_registers = model3 = 0;
  flow_control = 1;
  depth_output = version300 = point_size_output = tiled = 0;
  fsr = 0;
  fsr_level0 = fsr_level1 = fsr_mode = 0;
  discard_statement[0] = 0;
  mesh_kind = -1;
  translation_flags = 0;
  header_option = 0;
  vertex_format = 0;
  skinning = morphing = 0;
  translated = 0;

  selected_technique = 0;
  shaders_technique = 0;
  pass_count = 0;
  zero(section_texts);

  // The declared-name tables are cleared as far as a translation uses them
  // (extend_vs_constants and the like): 2,048 slots each, of which an effect
  // uses a few, and a scene keeps a hundred programs.
  vs_constant_extent = ps_constant_extent = ps_vector_extent = 0;
  vs_constant_slots = vs_constant_end = 0;
  ps_constant_count = ps_constant_end = 0;
  ps_vector_count = 0;
  zero(texture_names);
  zero(vs_texture_names);
  texture_count = vs_texture_count = 0;
  refalpha = 0;
  size_dest_z = size_dest0 = size_dest1 = 0;
  fsr_source0 = fsr_source1 = nullptr;
  ps_block_mark = -1;

  zero(register_names);
  zero(reserved_registers);
  zero(busy_registers);
  zero(used_registers);
  named_register_count = 0;
  temporary_mark = 0;
  blank_symbol = new ShaderSymbol();
  blank_symbol->kind = 1;
  vector_variable_count = float_variable_count = defined_count = 0;
  zero(function_parameters);
  zero(constant_use);
  zero(stage_inputs);
  zero(stage_outputs);
  zero(pixel_outputs);
  stage_input_count = stage_output_count = pixel_output_count = 0;
  found_slot = found_length = 0;
  current_pass = 0;
  current_code = nullptr;
  statement_mode = check_names = in_macro = in_function = function_done = pixel_stage = 0;
  pixel_alu_count = 0;
  pixel_output_written = 0;
  scope_name[0] = 0;
  function_header[0] = 0;
  scratch_line.text[0] = 0;
  zero(inner_function_flags);

  // The function tables are read up to their counts only: their records
  // (11 KB each, 48 of them) are written when an effect defines a function.
  vs_function_count = ps_function_count = 0;
  make_work();

  parameter_bindings = ShaderParameterList{nullptr, nullptr, nullptr, 0, -1};
  zero(emulators);

  for (int t = 0; t < VP_TECHNIQUES; t++)
    for (int p = 0; p < VP_PASSES; p++) RS_Reset(&pass_render_states[t][p]);
  clear_error_record();
}

CVertexProgram::~CVertexProgram() {
  Free();
  release_texts();
  release_work();
  forget_function_names();
  delete blank_symbol;
}

void CVertexProgram::forget_function_names() {
  for (auto& stage : kept_function_names)
    for (char*& name : stage) {
      free(name);
      name = nullptr;
    }
  kept_function_count[0] = kept_function_count[1] = 0;
}

int32_t CVertexProgram::function_count(int stage) const {
  if (!work) return kept_function_count[stage ? 1 : 0];
  const int32_t n = stage ? ps_function_count : vs_function_count;
  return n < 0 ? 0 : n > VP_FUNCTIONS ? VP_FUNCTIONS : n;
}

const char* CVertexProgram::function_name(int stage, int k) const {
  if (k < 0 || k >= function_count(stage)) return nullptr;
  if (!work) return kept_function_names[stage ? 1 : 0][k];
  return (stage ? ps_functions : vs_functions)[k].name;
}

namespace {

// The work tables of the last translation wait for the next one: tables
// freed into the heap would leave a hole that the next program's record
// fills, and every program would keep the pages its tables wrote. One
// spare is kept (tables released while one waits replace it, which is
// freed), to the end of the process.
std::atomic<TranslatorWork*> spare_work{nullptr};

}  // namespace

void CVertexProgram::make_work() {
  if (work) return;
  forget_function_names();  // a new translation's tables
  // Left unwritten: each table is read up to its count.
  work = spare_work.exchange(nullptr);
  if (!work) work = new TranslatorWork;
  vs_functions = work->vs_functions;
  ps_functions = work->ps_functions;
  vector_variables = work->vector_variables;
  float_variables = work->float_variables;
  defined_names = work->defined_names;
}

void CVertexProgram::release_work() {
  if (!work) return;
  forget_function_names();
  const Macro* tables[2] = {vs_functions, ps_functions};
  const int32_t counts[2] = {vs_function_count, ps_function_count};
  for (int stage = 0; stage < 2; stage++) {
    const int n = counts[stage] < 0 ? 0 : counts[stage] > VP_FUNCTIONS ? VP_FUNCTIONS : counts[stage];
    for (int k = 0; k < n; k++) kept_function_names[stage][k] = strdup(tables[stage][k].name);
    kept_function_count[stage] = n;
  }
  delete spare_work.exchange(work);
  work = nullptr;
  vs_functions = ps_functions = nullptr;
  vector_variables = float_variables = defined_names = nullptr;
  vs_function_count = ps_function_count = 0;
  vector_variable_count = float_variable_count = defined_count = 0;
}

void CVertexProgram::clear_error_record() {
  error_text[0] = error_render_state[0] = error_parameters_text[0] = 0;
  error_obsolete_text[0] = error_loop_text[0] = error_unknown_name[0] = 0;
  error_line = 0;
  error_syntax = error_render_states = error_semicolon = error_modifiers = 0;
  error_unknown = error_obsolete = error_condition = error_parameters = error_loop = 0;
}

void CVertexProgram::syntax_error(const char* at, const char* why) {
  // The first error is the one reported; later ones keep it.
  if (!error_syntax) {
    if (at) qor::str_copy(error_text, at);
    qor::str_copy(error_unknown_name, why ? why : "");
  }
  error_syntax = 1;
}

void CVertexProgram::release_texts() {
  free_texts(register_names);
  free_pairs(stage_inputs, stage_input_count);
  free_pairs(stage_outputs, stage_output_count);
  free_pairs(pixel_outputs, pixel_output_count);
  free_texts(vs_constant_names, vs_constant_extent);
  free_texts(vs_constant_values, vs_constant_extent);
  memset(vs_constant_types, 0, sizeof vs_constant_types[0] * size_t(vs_constant_extent));
  free_texts(ps_constant_names, ps_constant_extent);
  free_texts(ps_constant_values, ps_constant_extent);
  free_texts(texture_names);
  free_texts(vs_texture_names);
  texture_count = vs_texture_count = 0;
  free_texts(ps_vector_names, ps_vector_extent);
  ps_vector_count = 0;
  release_sections();
}

void CVertexProgram::release_sections() {
  for (auto& technique : section_texts)
    for (auto& pass : technique)
      for (char*& text : pass) free_text(text);
}

void CVertexProgram::clear_registers() {
  variables.Free();
  named_register_count = 0;
  zero(reserved_registers);
  zero(busy_registers);
}

void CVertexProgram::cleanbuffs() {
  output_lines.Free();
  for (int p = 0; p < VP_PASS_LISTS; p++) {
    entry_lines[p].Free();
    vertex_lines[p].Free();
    vertex_function_lines[p].Free();
    pixel_lines[p].Free();
    pixel_entry_lines[p].Free();
    pixel_function_lines[p].Free();
    render_state_lines[p].Free();
    gl_vertex_lines[p].Free();
    gl_pixel_lines[p].Free();
    gl_pass_declaration_lines[p].Free();
    gl_register_lines[p].Free();
    gl_function_lines[p].Free();
    gl_pixel_function_lines[p].Free();
  }
  vertex_header_lines.Free();
  function_scratch_lines.Free();
  pixel_header_lines.Free();
  input_struct_lines.Free();
  gl_declaration_lines.Free();
  gl_pixel_declaration_lines.Free();
}

void CVertexProgram::reset(int32_t mode) {
  make_work();
  zero(constant_use);
  pixel_output_written = 0;
  version300 = point_size_output = 0;
  fsr_level0 = fsr_level1 = 0;
  tiled = 0;
  fsr = 0;
  fsr_mode = 0;
  zero(inner_function_flags);
  mesh_kind = mode;

  vector_variable_count = float_variable_count = 0;
  pass_count = 0;
  clear_error_record();
  vs_function_count = ps_function_count = 0;
  statement_mode = 0;
  translated = 0;
  macro_depth = macro_work = 0;

  clear_registers();
  cleanbuffs();

  vs_constant_slots = vs_constant_end = ps_constant_end = 0;
  RS_Reset(&RS);
  for (int t = 0; t < VP_TECHNIQUES; t++)
    for (int p = 0; p < VP_PASSES; p++) RS_Reset(&pass_render_states[t][p]);
  release_texts();
  refalpha = 0;
  size_dest_z = size_dest0 = size_dest1 = 0;
  fsr_source0 = fsr_source1 = nullptr;
  ps_block_mark = -1;
}

void CVertexProgram::Free() {
  vector_variable_count = float_variable_count = 0;
  free_texts(texture_names);
  free_texts(vs_texture_names);
  texture_count = vs_texture_count = 0;
  free_texts(vs_constant_names, vs_constant_extent);
  free_texts(vs_constant_values, vs_constant_extent);
  for (int i = 0; i < ps_constant_count && i < VP_PS_CONSTANTS; i++) {
    free(ps_constant_names[i]);
    free(ps_constant_values[i]);
    ps_constant_names[i] = ps_constant_values[i] = nullptr;
  }
  free_texts(ps_vector_names, ps_vector_extent);
  ps_vector_count = 0;
  free_emulators();
  cleanbuffs();
  macros.Free();
  macro_variables.Free();
  variables.Free();
}

uint8_t CVertexProgram::isValueCoef() const {
  auto declares = [this](const char* name) {
    for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++)
      if (vs_constant_names[i] && !vs_constant_values[i] && strcmp(vs_constant_names[i], name) == 0)
        return true;
    for (int i = 0; i < ps_vector_count && i < VP_PS_VECTORS; i++)
      if (ps_vector_names[i] && strcmp(ps_vector_names[i], name) == 0) return true;
    return false;
  };
  if (declares("Range")) return 0;
  return declares("value_coef") ? 1 : 0;
}

void CVertexProgram::free_emulators() {
  for (CEmulatedVertexProgram*& e : emulators) {
    if (!e) continue;
    e->Free();
    e->count = 0;
    delete e;
    e = nullptr;
  }
  emulator = nullptr;  // it was one of them
}
