// Declared-name tables: vertex and pixel constants, pixel vectors, stage
// inputs and outputs, temporary registers and the variable table. Every
// append is checked against its table; a full table fails the translation.
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/shader/vertexprogram.h"

namespace {

int32_t length_of(int32_t type) {
  int32_t code = type & 0xFFFF;
  return (code >= 0 && code < 4) ? LENGTH_VAR[code] : 0;
}

char* copy_text(const char* s) { return s ? strdup(s) : nullptr; }

}  // namespace

// --- table extents ------------------------------------------------------------

void CVertexProgram::extend_vs_constants(int32_t end) {
  for (; vs_constant_extent < end && vs_constant_extent < VP_CONSTANT_SLOTS; vs_constant_extent++) {
    vs_constant_names[vs_constant_extent] = vs_constant_values[vs_constant_extent] = nullptr;
    vs_constant_types[vs_constant_extent] = 0;
  }
}

void CVertexProgram::extend_ps_constants(int32_t end) {
  for (; ps_constant_extent < end && ps_constant_extent < VP_PS_CONSTANTS; ps_constant_extent++) {
    ps_constant_names[ps_constant_extent] = ps_constant_values[ps_constant_extent] = nullptr;
    ps_constant_kinds[ps_constant_extent] = 0;
  }
}

void CVertexProgram::extend_ps_vectors(int32_t end) {
  for (; ps_vector_extent < end && ps_vector_extent < VP_PS_VECTORS; ps_vector_extent++)
    ps_vector_names[ps_vector_extent] = nullptr;
}

// --- vertex constants ---------------------------------------------------------

int32_t CVertexProgram::new_constant(const char* name, int32_t type) {
  return new_constant(name, type, 0);
}

// count 0 is a single value; an array takes count times the element size and
// records the count in the high half of the type word.
int32_t CVertexProgram::new_constant(const char* name, int32_t type, int32_t count) {
  int64_t elements = count > 0 ? count : 1;
  int64_t length = elements * length_of(type);
  // The name takes its slot even when its type takes no register.
  const int64_t taken = length > 0 ? length : 1;
  if (count < 0 || count > 0xFFFF || vs_constant_slots + taken > VP_CONSTANT_SLOTS) {
    syntax_error(name, "too many vertex constants");
    return -1;
  }
  int slot = vs_constant_slots;
  extend_vs_constants(slot + static_cast<int32_t>(taken));
  free(vs_constant_names[slot]);
  vs_constant_names[slot] = copy_text(name);
  vs_constant_types[slot] = type + (count > 0 ? count * 65536 : 0);
  vs_constant_slots += static_cast<int32_t>(length);
  return static_cast<int32_t>(length);
}

char* CVertexProgram::is_constant(const char* name) {
  for (int i = 0; i < vs_constant_slots; i++) {
    if (vs_constant_names[i] && strcmp(vs_constant_names[i], name) == 0) {
      found_slot = i;
      found_length = length_of(vs_constant_types[i]);
      return vs_constant_names[i];
    }
  }
  return nullptr;
}

// Takes ownership of value: attached on a match, freed otherwise.
int32_t CVertexProgram::set_translate_constant(const char* name, char* value) {
  if (!is_constant(name)) {
    free(value);
    return found_slot;
  }
  if (vs_constant_values[found_slot] != value) free(vs_constant_values[found_slot]);
  vs_constant_values[found_slot] = value;
  return found_slot;
}

int32_t CVertexProgram::new_constant_register() {
  vs_constant_end = found_slot + found_length;
  return found_slot;
}

// --- pixel constants ----------------------------------------------------------

namespace {

int32_t append_ps(CVertexProgram* vp, const char* name, uint8_t kind) {
  if (vp->ps_constant_count < 0 || vp->ps_constant_count >= VP_PS_CONSTANTS) {
    vp->syntax_error(name, "too many pixel constants");
    return -1;
  }
  int i = vp->ps_constant_count++;
  vp->extend_ps_constants(i + 1);
  free(vp->ps_constant_names[i]);
  vp->ps_constant_names[i] = copy_text(name);
  vp->ps_constant_kinds[i] = kind;
  return i;
}

char* find_ps(CVertexProgram* vp, const char* name, int32_t length) {
  char* found = nullptr;
  for (int i = 0; i < vp->ps_constant_count && i < VP_PS_CONSTANTS; i++) {
    if (vp->ps_constant_names[i] && strcmp(vp->ps_constant_names[i], name) == 0) {
      vp->found_slot = i;
      vp->found_length = length;
      found = vp->ps_constant_names[i];
    }
  }
  return found;
}

int32_t attach_ps(CVertexProgram* vp, const char* name, char* value, int32_t length) {
  if (!find_ps(vp, name, length)) {
    free(value);
    return vp->found_slot;
  }
  char*& slot = vp->ps_constant_values[vp->found_slot];
  if (slot != value) free(slot);
  slot = value;
  return vp->found_slot;
}

}  // namespace

int32_t CVertexProgram::new_ps_constant(const char* name) { return append_ps(this, name, 1); }
int32_t CVertexProgram::new_ps_matrix(const char* name) { return append_ps(this, name, 4); }
char* CVertexProgram::is_ps_constant(const char* name) { return find_ps(this, name, 1); }
char* CVertexProgram::is_ps_matrix(const char* name) { return find_ps(this, name, 4); }

int32_t CVertexProgram::set_translate_ps_constant(const char* name, char* value) {
  return attach_ps(this, name, value, 1);
}

int32_t CVertexProgram::set_translate_ps_matrix(const char* name, char* value) {
  return attach_ps(this, name, value, 4);
}

int32_t CVertexProgram::new_ps_constant_register() {
  ps_constant_end = found_slot + 1;
  return found_slot;
}

// --- pixel vectors ------------------------------------------------------------

int32_t CVertexProgram::new_psvector(const char* name) {
  if (ps_vector_count < 0 || ps_vector_count >= VP_PS_VECTORS) {
    syntax_error(name, "too many pixel vectors");
    return -1;
  }
  extend_ps_vectors(ps_vector_count + 1);
  free(ps_vector_names[ps_vector_count]);
  ps_vector_names[ps_vector_count] = copy_text(name);
  return ps_vector_count++;
}

void CVertexProgram::use_psvector(const char* name) {
  if (is_psvector(name) < 0) new_psvector(name);
}

int32_t CVertexProgram::is_psvector(const char* name) const {
  for (int i = 0; i < ps_vector_count && i < VP_PS_VECTORS; i++)
    if (ps_vector_names[i] && strcmp(ps_vector_names[i], name) == 0) return i;
  return -1;
}

// --- stage tables -------------------------------------------------------------

namespace {

int32_t append_pair(CVertexProgram* vp, StagePair* table, int32_t& count, const char* name,
                    const char* translation) {
  if (count < 0 || count >= VP_STAGE_PAIRS) {
    vp->syntax_error(name, "too many stage inputs or outputs");
    return -1;
  }
  StagePair& pair = table[count];
  free(pair.name);
  free(pair.translation);
  pair.name = copy_text(name);
  pair.translation = copy_text(translation);
  return count++;
}

const char* last_pair(const StagePair* table, int32_t count, const char* name) {
  const char* found = nullptr;
  for (int i = 0; i < count && i < VP_STAGE_PAIRS; i++)
    if (table[i].name && strcmp(table[i].name, name) == 0) found = table[i].translation;
  return found;
}

}  // namespace

int32_t CVertexProgram::new_input_register(const char* name, const char* translation) {
  return append_pair(this, stage_inputs, stage_input_count, name, translation);
}

int32_t CVertexProgram::new_output_register(const char* name, const char* translation) {
  return append_pair(this, stage_outputs, stage_output_count, name, translation);
}

int32_t CVertexProgram::new_output2_register(const char* name, const char* translation) {
  return append_pair(this, pixel_outputs, pixel_output_count, name, translation);
}

const char* CVertexProgram::is_output(const char* name) {
  if (in_function && model3) {
    const char* found = last_pair(pixel_outputs, pixel_output_count, name);
    if (found) pixel_output_written = 1;
    return found;
  }
  return last_pair(stage_outputs, stage_output_count, name);
}

bool CVertexProgram::register_writeonly(const char* operand) {
  if (strncmp(operand, "1-", 2) == 0)
    operand += 2;
  else if (operand[0] == '-')
    operand += 1;
  char name[512];
  if (!qor::str_copy(name, operand)) return false;
  if (!strchr(name, '[')) {
    char* dot = strchr(name, '.');
    if (dot) *dot = 0;
  }
  return is_output(name) != nullptr;
}

// --- temporaries and the variable table ---------------------------------------

int32_t CVertexProgram::new_temp_register() {
  for (int n = 0; n < VP_REGISTERS; n++) {
    if (reserved_registers[n] == 0 && busy_registers[n] == 0) {
      busy_registers[n] = 1;
      used_registers[n] = 1;
      return n;
    }
  }
  syntax_error(nullptr, "no free temporary register");
  return -1;
}

ShaderSymbol* CVertexProgram::Translate(const char* text) {
  if (text[0] == 'r') return blank_symbol;
  ShaderSymbol* found = nullptr;
  for (variables.cursor = variables.first; variables.cursor; variables.cursor = variables.cursor->next)
    if (strcmp(variables.cursor->data.translated, text) == 0) found = &variables.cursor->data;
  return found;
}
