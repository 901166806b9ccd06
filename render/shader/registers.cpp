// Register bookkeeping and the operand-shape services the statement compiler
// uses to fit source operands to their destinations.

#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/backend.h"
#include "render/shader/emulator_program.h"
#include "render/shader/vertexprogram.h"

int CVertexProgram::new_register() {
  for (int k = 0; k < 32; ++k) {
    if (reserved_registers[k] == 0 && busy_registers[k] != VP_REGISTER_HELD) {
      reserved_registers[k] = 1;
      used_registers[k] = 1;
      return k;
    }
  }
  return -1;
}

void CVertexProgram::close_temp_register() { close_temp_register(named_register_count); }

void CVertexProgram::close_temp_register(int first) {
  temporary_mark = first;
  if (first > 31) return;
  for (int k = first < 0 ? 0 : first; k < 32; ++k)
    if (busy_registers[k] == 1) busy_registers[k] = 0;
}

const char* CVertexProgram::set_register(int index, const char* name) {
  if (index < 0 || index >= 32 || !name) return nullptr;
  std::free(register_names[index]);
  register_names[index] = strdup(name);
  return register_names[index];
}

const char* CVertexProgram::is_input(const char* name) {
  const char* found = nullptr;
  for (int i = 0; i < stage_input_count; ++i)
    if (stage_inputs[i].name && std::strcmp(stage_inputs[i].name, name) == 0)
      found = stage_inputs[i].translation;
  return found;
}

namespace {

const char* const kScalarNames[] = {"SCALAR_1DIV3", "SCALAR_1DIV5", "SCALAR_1DIV10",
                                    "SCALAR_1DIV4", "SCALAR_HALF",  "SCALAR_ZERO",
                                    "SCALAR_ONE",   "SCALAR_PI",    "SPRITEZVALUE",
                                    "ZSCALE"};

}  // namespace

bool shader_builtin_scalar(const char* name) {
  for (const char* s : kScalarNames)
    if (std::strcmp(name, s) == 0) return true;
  return name[0] == 'r' && name[1] >= '0' && name[1] <= '9';
}

// The name cut at its first '.' and then at its first '['.
void shader_base_name(const char* name, char* out, std::size_t cap) {
  qor::str_copy(out, cap, name);
  out[std::strcspn(out, ".[")] = 0;
}

int CVertexProgram::isbasicdefined(const char* name) {
  if (!name || !*name || numb(name)) return VP_KNOWN_OPERAND;
  char cut[512];
  shader_base_name(name, cut, sizeof cut);
  for (auto& p : function_parameters)
    if (p[0] && std::strcmp(cut, p) == 0) return VP_KNOWN_OPERAND;
  if (is_constant(cut) || is_ps_constant(cut)) return VP_KNOWN_OPERAND;
  if (is_output(cut) || is_input(cut) || std::strcmp(cut, "Out") == 0) return VP_KNOWN_OPERAND;
  return shader_builtin_scalar(name) ? VP_KNOWN_OPERAND : -1;
}

void CVertexProgram::unused_variables() {
  for (ShaderSymbol* s = first_symbol(variables); s; s = next_symbol(variables)) {
    // Declared and built-in names are never obsolete. Any other name is: one
    // read but never assigned, and one assigned but never read.
    if (isbasicdefined(s->source) >= 0 || isfloat(s->source) || s->reserved != 0) continue;
    bool assigned = isdefined(s->source) >= 0;
    if (assigned && s->use_count > 0) continue;
    if (std::strlen(s->statement) >= 10) {
      if (std::strstr(s->statement, "FSRSample0") && fsr_level0) continue;
      if (std::strstr(s->statement, "FSRSample1") && fsr_level1) continue;
    }
    error_obsolete = 1;
    if (!error_obsolete_text[0]) {
      qor::str_copy(error_obsolete_text, s->statement);
      qor::str_copy(error_unknown_name, sizeof error_unknown_name, s->source);
    }
  }
  if (open_loops > 0) error_loop = 1;
  open_loops = 0;
}

// Letters after the selection dot, or -1 without one; 0x100 flags a
// structure member (".v0", ".t1"), which is not a selection.
static int selection_length(const char* operand) {
  const char* last = std::strrchr(operand, '.');
  if (last && last[1] == 'v') return 0x100;
  if (str_last_char(operand, '.') < 0) return -1;
  const char* letters = shader_selection(operand);
  return letters ? static_cast<int>(std::strlen(letters)) : 0x100;
}

// N for a text that is one constructor "floatN(...)" or "vecN(...)" (an
// input read as "float2(indexed.v7)" or "vec2(MultiTexCoord0)"), 0 otherwise.
static int constructor_width(const char* operand) {
  int at = std::strncmp(operand, "float", 5) == 0 ? 5 : std::strncmp(operand, "vec", 3) == 0 ? 3 : 0;
  if (!at || operand[at] < '2' || operand[at] > '4' || operand[at + 1] != '(') return 0;
  int depth = 0;
  for (const char* p = operand + at + 1; *p; ++p) {
    if (*p == '(') ++depth;
    if (*p == ')' && --depth == 0) return p[1] ? 0 : operand[at] - '0';
  }
  return 0;
}

int CVertexProgram::numberswz(const char* operand) {
  if (!operand || !*operand || numb(operand) || isfloat(operand)) return 1;
  for (int k = 0; k < 4; ++k)
    if (function_parameters[k][0] && std::strcmp(operand, function_parameters[k]) == 0)
      return type_components(param_types[k]);
  char inner[256];
  const char* text = operand;
  std::size_t n = std::strlen(operand);
  if (std::strncmp(operand, "float(", 6) == 0 && operand[n - 1] == ')') {
    qor::str_copy(inner, operand + 6);
    inner[std::strcspn(inner, ")")] = 0;
    text = inner;
  }
  if (int width = constructor_width(operand)) return width;
  int len = selection_length(text);
  return (len < 0 || len == 0x100) ? 4 : len;
}

int type_components(int code) {
  switch (code) {
    case 1: case 5: return 1;
    case 2: case 6: return 2;
    case 3: case 7: return 3;
    default: return 4;
  }
}

static const char* const kFieldMasks[] = {"", ".x", ".xy", ".xyz"};

void CVertexProgram::swizzle(const char* destination, char* source, std::size_t cap) {
  if (!source[0] || numb(source)) return;
  if (numberswz(destination) == numberswz(source)) return;
  int dl = selection_length(destination);
  if (dl < 0) return;
  int sl = selection_length(source);
  int want = (dl == 0x100 || dl >= 4) ? 4 : dl;
  if (sl < 0) {
    if (want < 4) qor::str_append(source, cap, kFieldMasks[want]);
    return;
  }
  if (sl == 1) {
    int p = str_last_char(source, '.');
    char c = source[p + 1];
    source[p + 1] = 0;
    for (int i = 0; i < want; ++i) {
      const char letter[2] = {c, 0};
      qor::str_append(source, cap, letter);
    }
  }
}

void CVertexProgram::resfield(const char* source, char* destination, std::size_t cap) {
  if (str_last_char(destination, '.') >= 0) return;
  int sl = selection_length(source);
  if (sl >= 1 && sl <= 3) {
    qor::str_append(destination, cap, kFieldMasks[sl]);
  } else if (sl < 0 && isfloat(source)) {
    qor::str_append(destination, cap, ".x");
  }
}

// Shared body of outputfield1/2/3: `member_source` is the index of the source
// whose ".v" member gives ".xyzw" (-1 for none).
void CVertexProgram::outputfield(char* out, std::size_t cap, const char* destination,
                                 const char* const* sources, int n, int member_source) {
  qor::str_copy(out, cap, destination);
  if (str_last_char(out, '.') >= 0) return;
  for (int i = 0; i < n; ++i) {
    const char* s = sources[i];
    if (!s) continue;
    int sl = selection_length(s);
    if (sl >= 0 && !numb(s)) {
      if (sl == 0x100) {
        if (i == member_source) {
          qor::str_append(out, cap, ".xyzw");
          return;
        }
        continue;
      }
      if (sl >= 1 && sl <= 3) {
        qor::str_append(out, cap, kFieldMasks[sl]);
        return;
      }
      continue;
    }
    if (sl < 0 && isfloat(s)) {
      qor::str_append(out, cap, ".x");
      return;
    }
  }
  // Only literals (or nothing): the value is one number. A whole vector
  // among the sources keeps the whole destination, as in max(v, 0.0).
  bool only_numbers = false;
  for (int i = 0; i < n; ++i) {
    if (!sources[i]) continue;
    if (sources[i][0] && !numb(sources[i])) return;
    only_numbers = true;
  }
  if (only_numbers) qor::str_append(out, cap, ".x");
}

void CVertexProgram::outputfield1(char* out, std::size_t cap, const char* destination,
                                  const char* s1) {
  const char* sources[] = {s1};
  outputfield(out, cap, destination, sources, 1, -1);
}

void CVertexProgram::outputfield2(char* out, std::size_t cap, const char* destination,
                                  const char* s1, const char* s2) {
  const char* sources[] = {s1, s2};
  outputfield(out, cap, destination, sources, 2, 0);
}

void CVertexProgram::outputfield3(char* out, std::size_t cap, const char* destination,
                                  const char* s1, const char* s2, const char* s3) {
  const char* sources[] = {s1, s2, s3};
  outputfield(out, cap, destination, sources, 3, 2);
}

// --- symbol lists ------------------------------------------------------------

ShaderSymbol* CVertexProgram::first_symbol(SymbolList& list) {
  list.cursor = list.first;
  return list.cursor ? &list.cursor->data : nullptr;
}

ShaderSymbol* CVertexProgram::next_symbol(SymbolList& list) {
  if (list.cursor) list.cursor = list.cursor->next;
  return list.cursor ? &list.cursor->data : nullptr;
}

ShaderSymbol* CVertexProgram::append_symbol(SymbolList& list) { return list.InsertLast(); }

void CVertexProgram::clear_symbols(SymbolList& list) { list.Free(); }
