// Operand translation: every name a statement reads or writes becomes the
// text the target language needs (register, constant, stage field, literal).

#include <cstdarg>
#include <cstdio>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/backend.h"
#include "render/shader/emulator_program.h"
#include "render/shader/stages.h"
#include "render/shader/vertexprogram.h"

namespace {

struct ScalarName {
  const char* name;
  const char* text;
  int constant;  // index into the built-in constant names below
};

const char* const kBuiltinConstants[] = {"trigo_mod",  "trigo_cst",  "trigo_cst2",
                                         "trigo_cst3", "trigo_cst4", "zerocinq"};

const ScalarName kScalars[] = {
    {"SCALAR_ZERO", "trigo_cst.x", 1},   {"SCALAR_ONE", "trigo_cst.z", 1},
    {"SCALAR_PI", "trigo_cst.w", 1},     {"SCALAR_HALF", "trigo_cst2.w", 2},
    {"SCALAR_1DIV3", "trigo_cst3.x", 3}, {"SCALAR_1DIV10", "trigo_cst3.w", 3},
    {"SCALAR_1DIV5", "trigo_cst4.y", 4}, {"SCALAR_1DIV4", "trigo_cst4.w", 4},
};

bool in_name_table(const char (*table)[32], int count, const char* name) {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(table[i], name) == 0) return true;
  return false;
}

bool is_register_name(const char* s) { return s[0] == 'r' && s[1] >= '0' && s[1] <= '9'; }

}  // namespace

void CVertexProgram::mark_constant_use(int index) {
  if (current_pass < 0 || current_pass >= 8) return;
  int* flags[] = {&constant_use[current_pass].trigo_mod,  &constant_use[current_pass].trigo_cst,
                  &constant_use[current_pass].trigo_cst2, &constant_use[current_pass].trigo_cst3,
                  &constant_use[current_pass].trigo_cst4, &constant_use[current_pass].zerocinq};
  *flags[index] = 1;
}

char* CVertexProgram::pool_text(const char* text) {
  char* slot = newString();
  if (!slot) {
    shader_statement_error();
    static thread_local char spare[STR_POOL_SLOT_SIZE];
    spare[0] = 0;
    return spare;
  }
  if (!qor::str_copy(slot, STR_POOL_SLOT_SIZE, text)) shader_statement_error();
  return slot;
}

char* CVertexProgram::pool_format(const char* fmt, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) {
    shader_statement_error();
    buffer[0] = 0;
  }
  return pool_text(buffer);
}

void CVertexProgram::shader_statement_error() { error_syntax = 1; }

char* CVertexProgram::signedvar(const char* text, int kind) {
  if (kind == 1) return pool_format("-%s", text);
  if (kind == 2) return pool_format("1-%s", text);
  return pool_text(text);
}

char* CVertexProgram::signedvarf(const char* text, int kind) {
  if (kind == 1) return pool_format("-float(%s)", text);
  if (kind == 2) return pool_format("1-float(%s)", text);
  return pool_format("float(%s)", text);
}

bool CVertexProgram::isfloat(const char* text) {
  if (!text || !*text || numb(text)) return false;
  return in_name_table(float_variables, float_variable_count, text);
}

bool CVertexProgram::nametype(const char* text) {
  static const char* const words[] = {"float", "vector2", "vector3", "vector4",
                                      "vec2",  "vec3",    "vec4"};
  for (const char* w : words)
    if (std::strstr(text, w)) return true;
  return false;
}

int CVertexProgram::nummodifiers(const char* operand) {
  if (std::strchr(operand, '[')) return 0;
  const char* dot = std::strchr(operand, '.');
  return dot ? static_cast<int>(std::strlen(dot + 1)) : 0;
}

int CVertexProgram::isdefined(const char* operand) {
  if (!operand || !*operand || numb(operand)) return VP_KNOWN_OPERAND;
  char cut[512];
  shader_base_name(operand, cut, sizeof cut);
  for (int i = 0; i < defined_count; ++i)
    if (std::strcmp(defined_names[i], cut) == 0) return i;
  return isbasicdefined(operand);
}

// A numeric literal in the target's float syntax: "2" gives "2.0f" and "0.5"
// gives "0.5f" in the Direct3D family; a literal already ending in 'f' keeps
// its suffix (a second one would not compile).
char* CVertexProgram::literal_text(const char* text) {
  std::size_t n = std::strlen(text);
  bool has_dot = std::strchr(text, '.') != nullptr;
  bool has_f = n > 1 && text[n - 1] == 'f';
  if (target_family == TARGET_D3D) {
    if (has_f) {
      if (has_dot) return pool_text(text);
      return pool_format("%.*s.0f", static_cast<int>(n - 1), text);
    }
    return pool_format(has_dot ? "%sf" : "%s.0f", text);
  }
  if (has_f) return pool_format(has_dot ? "%.*s" : "%.*s.0", static_cast<int>(n - 1), text);
  return has_dot ? pool_text(text) : pool_format("%s.0", text);
}

char* CVertexProgram::var(const char* operand) { return var(operand, 0); }

char* CVertexProgram::var(const char* operand, int create) {
  if (!operand) return pool_text("");

  for (int i = 0; i < 6; ++i)
    if (std::strcmp(operand, kBuiltinConstants[i]) == 0) mark_constant_use(i);

  const char* unsigned_operand = operand[0] == '-' ? operand + 1 : operand;
  char base[512];
  // "z.xy.x": a selection of a selection. The width rules read only the last
  // one, so the text written would not fit its destination; the language
  // selects once. (The declaration pass leaves it to the compilation pass,
  // which names the statement.)
  if (const char* dot = create == 1 ? nullptr : std::strchr(operand, '.')) {
    size_t letters = std::strspn(dot + 1, "xyzwrgba");
    if (letters > 0 && dot[1 + letters] == '.') {
      shader_statement_error();
      return pool_text("");
    }
  }
  if (pixel_stage) {
    qor::str_copy(base, unsigned_operand);
    base[std::strcspn(base, ".")] = 0;
    if (is_psvector(base) >= 0) return pool_text(operand);
  }

  // A macro body's names are bound by its expansion, not by earlier statements.
  if (check_names && !in_macro && isdefined(unsigned_operand) < 0) {
    if (!error_unknown) qor::str_copy(error_unknown_name, sizeof error_unknown_name, operand);
    error_unknown = 1;
  }

  if (const char* bracket = std::strchr(operand, '[')) {
    qor::str_copy(base, operand);
    base[bracket - operand] = 0;
    if (in_name_table(vector_variables, vector_variable_count, base)) return pool_text(operand);
  } else if (in_name_table(vector_variables, vector_variable_count, operand) ||
             in_name_table(float_variables, float_variable_count, operand)) {
    return pool_text(operand);
  }

  int sign = 0;
  const char* name = operand;
  if (std::strncmp(operand, "1-", 2) == 0) {
    sign = 2;
    name = operand + 2;
  } else if (operand[0] == '-') {
    sign = 1;
    name = operand + 1;
    if (isfloat(name)) return pool_text(operand);
  }

  if (std::strcmp(operand, "-") == 0) return pool_text(operand);
  if (numb(operand)) return literal_text(operand);

  if (std::strcmp(name, "SPRITEZVALUE") == 0 || std::strcmp(name, "ZSCALE") == 0)
    return pool_text(target_family == TARGET_GL ? "0.00002" : "0.00002f");
  for (const ScalarName& s : kScalars) {
    if (std::strcmp(name, s.name) == 0) {
      mark_constant_use(s.constant);
      name = s.text;
      break;
    }
  }

  if (is_register_name(name)) return explicit_register(name, sign);

  char suffix[256] = "";
  qor::str_copy(base, name);
  char* bracket = std::strchr(base, '[');
  if (!bracket) {
    if (char* dot = std::strchr(base, '.')) {
      qor::str_copy(suffix, dot);
      *dot = 0;
    }
  }

  bool relative = false;
  if (bracket && !translate_index(name, base, sizeof base, suffix, sizeof suffix, relative))
    return pool_text("");

  char* text = lookup_operand(base, suffix, relative, create);
  if (target_family == TARGET_GL && std::strcmp(base, "iWIndices") == 0 && !index_pending)
    return signedvarf(text, sign);
  return signedvar(text, sign);
}

// "r5.xyz" names register 5 directly; it is marked used and, outside the
// registers a macro body may borrow, reserved.
char* CVertexProgram::explicit_register(const char* name, int sign) {
  int number = 0;
  const char* p = name + 1;
  while (*p >= '0' && *p <= '9' && number < 1000) number = number * 10 + (*p++ - '0');
  if (number > 31) {
    shader_statement_error();
    return pool_text("");
  }
  used_registers[number] = 1;
  if (!(in_macro && number <= 11)) reserved_registers[number] = 1;
  const char* dot = std::strchr(name, '.');
  const char* suffix = (dot && !std::strchr(name, '[')) ? dot : "";
  static const char* const formats[] = {"r%d%s", "-r%d%s", "1 - r%d%s"};
  return pool_format(formats[sign], number, suffix);
}

// Rewrites base "name[index]" in place: an integer index stays, an expression
// is compiled into a temporary first. The suffix is the selection after ']'.
bool CVertexProgram::translate_index(const char* name, char* base, std::size_t cap, char* suffix,
                                     std::size_t suffix_cap, bool& relative) {
  index_pending = 1;
  const char* open = std::strchr(name, '[');
  int depth = 0;
  const char* close = nullptr;
  for (const char* p = open; *p; ++p) {
    if (*p == '[') ++depth;
    if (*p == ']' && --depth == 0) {
      close = p;
      break;
    }
  }
  if (!close) {
    index_pending = 0;
    shader_statement_error();
    return false;
  }
  char prefix[256];
  char index[256];
  if (!str_cut(name, 0, static_cast<int>(open - name), prefix) ||
      !str_cut(name, static_cast<int>(open - name) + 1, static_cast<int>(close - open) - 1, index)) {
    index_pending = 0;
    shader_statement_error();
    return false;
  }
  const char* dot = std::strchr(close, '.');
  qor::str_copy(suffix, suffix_cap, dot ? dot : "");

  bool ok = true;
  if (index[0] && isentier(index)) {
    ok = qor::str_format(base, cap, "%s[%d]", prefix, std::atoi(index));
  } else {
    relative = true;
    // The statement's other operands may already hold temporaries: only
    // those the index expression takes for itself are given back, and the
    // register holding the index stays busy until the statement ends.
    uint8_t busy_before[VP_REGISTERS];
    for (int k = 0; k < VP_REGISTERS; ++k) busy_before[k] = busy_registers[k] == 1;
    int t = new_temp_register();
    if (t < 0) {
      index_pending = 0;
      shader_statement_error();
      return false;
    }
    char* temp = pool_format(target_family == TARGET_EMULATION ? "r%d" : "r%d.x", t);
    const char* result = compile(index, temp, current_code);
    release_index_temporaries(busy_before, t, result);
    if (target_family == TARGET_EMULATION) {
      if (emulator) emulator->Add(EVP_OP_MOV, "a0.x", result, nullptr);
      ok = qor::str_format(base, cap, "%s0", prefix);
    } else if (metal_output && is_register_name(result)) {
      // Metal subscripts must be integers; a computed index lives in a float register.
      ok = qor::str_format(base, cap, "%s[int(%s)]", prefix, result);
    } else {
      ok = qor::str_format(base, cap, "%s[%s]", prefix, result);
    }
  }
  index_pending = 0;
  if (!ok) shader_statement_error();
  return ok;
}

void CVertexProgram::release_index_temporaries(const uint8_t* busy_before, int index_register,
                                               const char* result) {
  int result_register = is_register_name(result) ? std::atoi(result + 1) : -1;
  for (int k = 0; k < VP_REGISTERS; ++k)
    if (busy_registers[k] == 1 && !busy_before[k] && k != index_register && k != result_register)
      busy_registers[k] = 0;
}

ShaderSymbol* CVertexProgram::find_symbol(SymbolList& list, const char* source) {
  for (ShaderSymbol* s = first_symbol(list); s; s = next_symbol(list))
    if (std::strcmp(s->source, source) == 0) return s;
  return nullptr;
}

ShaderSymbol* CVertexProgram::add_symbol(SymbolList& list, int kind, const char* translated,
                                         const char* source) {
  ShaderSymbol* s = append_symbol(list);
  s->kind = kind;
  qor::str_copy(s->translated, translated);
  qor::str_copy(s->scope, scope_name);
  qor::str_copy(s->statement, current_statement);
  s->writable = kind >= 2;
  s->use_count = 0;
  s->reserved = 0;
  qor::str_copy(s->source, source);
  return s;
}

// Finds or makes the record of a base name and formats its text.
char* CVertexProgram::lookup_operand(const char* base, const char* suffix, bool relative,
                                     int create) {
  ShaderSymbol* found = nullptr;
  bool from_variables = false;
  if (in_macro) found = find_symbol(macro_variables, base);
  if (!found) {
    found = find_symbol(variables, base);
    from_variables = found != nullptr;
  }
  if (found) {
    // Reads count for the obsolete-variable check, also those of a macro's
    // arguments, which name the caller's variables.
    if (check_names && (!in_macro || from_variables)) ++found->use_count;
    if (relative && in_macro && from_variables && target_family != TARGET_GL)
      return pool_format("%s[a0.x]%s", found->translated, suffix);
    return pool_format("%s%s", found->translated, suffix);
  }

  char cut[512];
  qor::str_copy(cut, base);
  if (!in_macro && !pixel_stage) cut[std::strcspn(cut, "[")] = 0;
  bool constant = false;
  if (pixel_stage && !in_macro) {
    if (is_ps_constant(base)) {
      ps_constant_end = found_slot + 1;
      constant = true;
    } else if (is_trigo_constant(base) && is_constant(base)) {
      // The built-in trigonometric constants are declared at program scope
      // for every pass that reads them, so the pixel code reads them too.
      constant = true;
    }
  } else if (is_constant(cut)) {
    vs_constant_end = found_slot + found_length;
    constant = true;
  }
  if (constant) {
    add_symbol(variables, 1, base, base);
    if (target_family == TARGET_EMULATION && !pixel_stage) {
      // The emulator names its constants by register: "c12", an element of
      // an array "c13", an element chosen by the address register
      // "c[12+a0.x]".
      int slot = found_slot;
      const char* open = std::strchr(base, '[');
      if (!open) return pool_format("c%d%s", slot, suffix);
      char* end = nullptr;
      long k = std::strtol(open + 1, &end, 10);
      if (end != open + 1 && *end == ']' && k >= 0 && k < VP_CONSTANT_SLOTS) {
        int element = (vs_constant_types[slot] & 0xFFFF) == VP_TYPE_MATRIX ? 4 : 1;
        return pool_format("c%ld%s", slot + k * element, suffix);
      }
      return pool_format("c[%d+a0.x]%s", slot, suffix);
    }
    return pool_format("%s%s", base, suffix);
  }
  if (const char* out = is_output(base)) {
    add_symbol(variables, 4, out, base);
    return pool_format("%s%s", out, suffix);
  }
  if (const char* in = is_input(base)) {
    add_symbol(variables, 3, in, base);
    return pool_format("%s%s", in, suffix);
  }

  char reg[16];
  if (in_macro) {
    int t = new_temp_register();
    if (t < 0) return register_exhausted();
    std::snprintf(reg, sizeof reg, "r%d", t);
    add_symbol(macro_variables, 2, reg, base);
  } else {
    if (create == 0) shader_statement_error();
    int r = new_register();
    if (r < 0) return register_exhausted();
    ++named_register_count;
    std::snprintf(reg, sizeof reg, "r%d", r);
    add_symbol(variables, 2, reg, base);
  }
  return pool_format("%s%s", reg, suffix);
}

char* CVertexProgram::register_exhausted() {
  shader_statement_error();
  return pool_text("");
}
