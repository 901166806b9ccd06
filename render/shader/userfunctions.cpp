// The effect's own functions ([FUNCTIONS], [PSFUNCTIONS]) and macros
// ([MACROS]): function headers and bodies, inline macro expansion, and the
// translation of call arguments.

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/backend.h"
#include "render/shader/emulator_program.h"
#include "render/shader/vertexprogram.h"

namespace {

constexpr int kMaxParameters = 4;
constexpr int kMaxMacroArguments = 16;
constexpr int kMaxMacroDepth = 8;
// Macro expansions plus the statements they compile, per translation. A body
// that calls a macro k times expands k^depth times, and a chain of distinct
// macros fans out the same way: the budget keeps such a text from taking
// minutes and gigabytes. Hand-written effects use a few dozen at most.
constexpr int kMacroWorkBudget = 1 << 14;

bool contains(const char* s, const char* w) { return std::strstr(s, w) != nullptr; }

// Statements of a body that compile_code handles (control words and
// assignments); anything else is the result expression.
bool is_body_statement(const char* s, int& loop_change) {
  int n = static_cast<int>(std::strlen(s));
  loop_change = 0;
  if ((n > 5 && contains(s, "#endif")) || (n > 4 && contains(s, "break")) ||
      (n > 6 && contains(s, "discard")) || (n > 7 && contains(s, "continue")) ||
      (n > 4 && contains(s, "#else")) || (n > 2 && contains(s, "if(")))
    return true;
  if (n > 5 && contains(s, "endrep")) return loop_change = -1, true;
  if (n > 2 && contains(s, "rep")) return loop_change = 1, true;
  if (n > 7 && contains(s, "endwhile")) return loop_change = -1, true;
  if (contains(s, "while")) return loop_change = 1, true;
  return std::strchr(s, '=') != nullptr;
}

}  // namespace

const char* CVertexProgram::parameter_type_word(int code) const {
  static const char* const hl[] = {"float4", "float", "float2", "float3", "float4"};
  static const char* const gl[] = {"vec4", "float", "vec2", "vec3", "vec4"};
  int c = type_components(code);
  return target_family == TARGET_GL ? gl[c] : hl[c];
}

// Splits a parameter list "a,b,c" into at most `max` names; -1 when there are
// more, or a name does not fit.
int CVertexProgram::split_parameters(const char* list, char names[][256], int max) {
  int n = 0;
  int pos = 0;
  if (!list[0]) return 0;
  while (list[pos]) {
    const char* start = list + pos;
    const char* comma = std::strchr(start, ',');
    int len = comma ? static_cast<int>(comma - start) : static_cast<int>(std::strlen(start));
    if (n >= max || len > 255) return -1;
    str_cut(list, pos, len, names[n]);
    ++n;
    pos += len + (comma ? 1 : 0);
    if (!comma) break;
  }
  return n;
}

const char* CVertexProgram::compile_function(Macro* function, CodeList* list) {
  bool high = target_family == TARGET_D3D && model3;
  vector_variable_count = 0;
  float_variable_count = 0;
  for (auto& p : function_parameters) p[0] = 0;
  for (int k = 0; k < 4; ++k) param_types[k] = function->parameter_types[k];
  loop_depth = 0;
  in_function = 0;

  CodeList local;
  CodeList* body_list = high ? list : &local;
  if (high) {
    in_function = 1;
    named_register_count = 0;
    clear_symbols(variables);
    std::memset(reserved_registers, 0, sizeof reserved_registers);
    std::memset(busy_registers, 0, sizeof busy_registers);
    current_code = list;
    temporary_mark = function_temp_mark = 0;
  } else {
    begin_statement();
    temporary_mark = function_temp_mark = named_register_count;
    std::memset(reserved_registers, 0, sizeof reserved_registers);
    std::memset(busy_registers, 0, sizeof busy_registers);
    std::memset(used_registers, 0, sizeof used_registers);
    if (target_family == TARGET_GL) {
      named_register_count = 0;
      clear_symbols(variables);
      temporary_mark = function_temp_mark = 0;
    }
    current_code = &local;
  }
  if (high || target_family == TARGET_GL) {
    int pos = 0;
    while (char* word = str_parse(function->body, &pos)) {
      char statement[STR_TOKEN_MAX + 1];
      qor::str_copy(statement, word);
      begin_statement();
      compile_init_variables(statement, body_list);
    }
  }

  in_macro = 0;
  write_function_header(function, high);
  if (!high && target_family == TARGET_GL) statement_mode = 1;
  open_ifs = 0;

  int loops = 0;
  int pos = 0;
  while (char* word = str_parse(function->body, &pos)) {
    char statement[STR_TOKEN_MAX + 1];
    qor::str_copy(statement, word);
    if (!error_syntax && !error_modifiers && !error_unknown) qor::str_copy(error_text, statement);
    int loop_change = 0;
    if (is_body_statement(statement, loop_change)) {
      begin_statement();
      compile_code(statement, body_list, 0);
      close_temp_register();
      loops += loop_change;
    } else if (statement[0]) {
      compile_function_result(statement, body_list, high, function->return_type);
    }
  }

  if (!high && target_family == TARGET_GL) {
    emit_raw(list, function_header);
    emit_raw(list, "{");
    for (int k = 0; k < 32; ++k)
      if (used_registers[k]) {
        char line[32];
        std::snprintf(line, sizeof line, "vec4 r%d;", k);
        emit_raw(list, line);
      }
    emit_raw(list, "");
    append_lines(list, local);
  }
  free_lines(local);

  if (!high) statement_mode = 0;
  in_macro = 0;
  clear_symbols(macro_variables);
  named_register_count = temporary_mark = function_temp_mark;
  close_temp_register();
  for (int& r : busy_registers)
    if (r == VP_REGISTER_HELD) r = 0;
  in_function = 0;
  for (auto& p : function_parameters) p[0] = 0;
  if (loops > 0) {
    error_loop = 1;
    remember_loop(function->name);
  }
  if (open_ifs > 0) {
    // A block left open would leave the function's braces unbalanced.
    if (!error_syntax) qor::str_copy(error_text, open_if_statement);
    error_syntax = 1;
    open_ifs = 0;
  }
  return high ? function->name : "r11";
}

void CVertexProgram::write_function_header(Macro* function, bool high) {
  char header[1024];
  static const char* const hl_ret[] = {"float4 %s", "float %s", "float2 %s", "float3 %s"};
  static const char* const gl_ret[] = {"vec4 %s", "float %s", "vec2 %s", "vec3 %s"};
  int rt = function->return_type >= 1 && function->return_type <= 3 ? function->return_type : 0;
  qor::str_format(header, sizeof header, (target_family == TARGET_GL ? gl_ret : hl_ret)[rt], function->name);

  char names[kMaxParameters + 1][256];
  int n = split_parameters(function->parameters, names, kMaxParameters);
  if (n < 0) {
    // Four type codes, four parameter names and five registers per function.
    shader_statement_error();
    qor::str_copy(error_text, function->name);
    n = 0;
  }
  bool metal = metal_output && target_family == TARGET_D3D;
  bool ok = true;
  for (int k = 0; k < n; ++k) {
    char target[256];
    if (!high && target_family == TARGET_D3D) {
      int reg = function->param_register[k];
      std::snprintf(target, sizeof target, "r%d", reg);
      if (reg >= 0 && reg < 32) busy_registers[reg] = VP_REGISTER_HELD;
    } else {
      qor::str_copy(target, names[k]);
    }
    param_types[k] = function->parameter_types[k];
    bool io = function->parameter_types[k] >= 5 && function->parameter_types[k] <= 8;
    const char* type = parameter_type_word(function->parameter_types[k]);
    // Metal passes in-out parameters by reference in the thread address space.
    const bool by_reference = io && metal;
    for (const char* piece : {k == 0 ? "(" : ",", by_reference ? "thread " : io ? "inout " : "", type,
                              by_reference ? "& " : " ", static_cast<const char*>(names[k])})
      ok = ok && qor::str_append(header, piece);
    if (!qor::str_copy(function_parameters[k], target)) shader_statement_error();
    // A parameter has its value from the call: never an undefined name.
    add_symbol(variables, 2, target, names[k])->reserved = 1;
  }
  ok = ok && qor::str_append(header, n == 0 ? "()" : ")");
  if (!ok) shader_statement_error();
  qor::str_copy(function_header, header);
}

// A function declared float, vec2 or vec3 returns that many components of a
// whole temporary register (the value sits in its first components).
void CVertexProgram::compile_function_result(const char* expression, CodeList* list, bool high,
                                             int32_t return_type) {
  if (!high && target_family == TARGET_D3D) {
    char* r = var(expression, 0);
    if (std::strcmp(r, "r11") != 0) emit(list, "mov r11,%s", r);
    return;
  }
  int dots = str_char_count(expression, '.');
  if (std::strpbrk(expression, "+-/*()") || dots > 1) shader_statement_error();
  check_names = 1;
  char* r = var(expression, 0);
  static const char* const kReturnMasks[4] = {"", ".x", ".xy", ".xyz"};
  bool whole_register = r[0] == 'r' && r[1] && std::strspn(r + 1, "0123456789") == std::strlen(r + 1);
  int rt = return_type >= 1 && return_type <= 3 ? return_type : 0;
  emit(list, "return %s%s", r, whole_register ? kReturnMasks[rt] : "");
  check_names = 0;
  if (!high) {
    statement_mode = 0;
    emit(list, "}");
  }
}

const char* CVertexProgram::compile_psfunction(Macro* function, CodeList* list) {
  vs_function_mode = 0;
  const char* r = compile_function(function, list);
  vs_function_mode = 1;
  return r;
}

// Expands a macro call in place: arguments are moved into the macro's
// parameters, then its statements are compiled where the call stands.
char* CVertexProgram::compile_macro(Macro* macro, const char* arguments, CodeList* list) {
  // A macro that expands itself, directly or through others, never ends.
  if (macro_depth >= kMaxMacroDepth) {
    shader_statement_error();
    return pool_text("");
  }
  if (!take_macro_work(macro)) return pool_text("");
  ++macro_depth;
  char* result = expand_macro(macro, arguments, list);
  --macro_depth;
  return result;
}

bool CVertexProgram::take_macro_work(const Macro* macro) {
  if (macro_work >= kMacroWorkBudget) {
    syntax_error(macro->name, "macro expansion budget exceeded");
    return false;
  }
  ++macro_work;
  return true;
}

char* CVertexProgram::expand_macro(Macro* macro, const char* arguments, CodeList* list) {
  close_temp_register();
  function_temp_mark = temporary_mark;
  current_code = list;
  uint8_t outer = in_macro;
  in_macro = 1;

  int pos = 0;
  while (char* word = str_parse(macro->body, &pos)) {
    char left[STR_TOKEN_MAX + 1];
    qor::str_copy(left, word);
    if (char* eq = std::strchr(left, '=')) {
      *eq = 0;
      var(left, 0);
    }
  }

  char names[kMaxMacroArguments + 1][256];
  int np = split_parameters(macro->parameters, names, kMaxMacroArguments);
  char* args[kMaxMacroArguments + 1];
  int na = arguments[0] ? multiple_argument_parse_virg(arguments, args, kMaxMacroArguments + 1) : 0;
  if (np < 0 || na < 0 || na > np) {
    // Every argument needs a parameter to move into; at most 16 of each.
    shader_statement_error();
    in_macro = outer;
    return pool_text("");
  }
  for (int i = 0; i < na; ++i) {
    char* p = var(names[i], 0);
    char* a = var(args[i], 0);
    write_move(p, a, list);
  }
  char* result = nullptr;

  pos = 0;
  while (char* word = str_parse(macro->body, &pos)) {
    char statement[STR_TOKEN_MAX + 1];
    qor::str_copy(statement, word);
    if (!take_macro_work(macro)) break;
    if (std::strchr(statement, '=')) {
      int saved = nstrings;
      compile_code(statement, list, 0);
      nstrings = saved;
    } else if (statement[0]) {
      result = var(statement, 0);
    }
  }
  close_temp_register();
  in_macro = outer;
  temporary_mark = function_temp_mark;
  if (!result) {
    // Without a result statement the call has no value to assign.
    shader_statement_error();
    return pool_text("");
  }
  return result;
}

// Replaces a call's argument text by the translated arguments, one per
// parameter of the function.
void CVertexProgram::modifiersfn(Macro* function, char* arguments, std::size_t cap, CodeList* list) {
  char names[kMaxParameters + 1][256];
  int np = split_parameters(function->parameters, names, kMaxParameters);
  if (np <= 0) {
    if (np < 0) shader_statement_error();
    arguments[0] = 0;
    return;
  }
  char* args[kMaxParameters + 1];
  char copy[256];
  qor::str_copy(copy, arguments);
  int na = copy[0] ? multiple_argument_parse_virg(copy, args, kMaxParameters + 1) : 0;
  char output[256] = "";
  for (int k = 0; k < np; ++k) {
    if (k >= na) {
      qor::str_format(error_unknown_name, sizeof error_unknown_name, "forgetten : \"%s\"", names[k]);
      error_parameters = 1;
      return;
    }
    check_names = 1;
    char* translation;
    if (str_simple(args[k])) {
      if (isdefined(args[k]) < 0) {
        qor::str_format(error_unknown_name, sizeof error_unknown_name, "unknown : \"%s\"", args[k]);
        error_parameters = 1;
        check_names = 0;
        return;
      }
      translation = var(args[k], 0);
    } else {
      int t = new_temp_register();
      if (t < 0) {
        register_exhausted();
        check_names = 0;
        return;
      }
      translation = compile(temp_expression(args[k]), pool_format("r%d", t), list);
    }
    check_names = 0;
    translation = fit_argument(translation, type_components(function->parameter_types[k]));
    if ((k > 0 && !qor::str_append(output, ",")) || !qor::str_append(output, translation))
      shader_statement_error();
  }
  qor::str_copy(arguments, cap, output);
}

// An argument shaped to its parameter's type: Metal converts no vector to a
// narrower or wider one, only a scalar to a vector.
char* CVertexProgram::fit_argument(char* argument, int n) {
  int have = numberswz(argument);
  if (have == n || have == 1 || !metal_output) return argument;
  if (have > n) return fit_operand(argument, n);
  const char* padding = n - have == 1 ? ",0.0f" : ",0.0f,0.0f";
  return pool_format("%s(%s%s)", vector_type(n), argument, padding);
}

void CVertexProgram::affectparameters(const char* call, Macro* function, CodeList* list) {
  function->param_register[4] = 0;
  const char* open = call ? std::strchr(call, '(') : nullptr;
  if (!open) return;
  char text[256];
  const char* close = std::strchr(open, ')');
  str_cut(open, 1, close ? static_cast<int>(close - open) - 1 : 255, text);
  char names[kMaxParameters + 1][256];
  int np = split_parameters(function->parameters, names, kMaxParameters);
  if (np <= 0) return;
  char* args[kMaxParameters + 1];
  int na = text[0] ? multiple_argument_parse_virg(text, args, kMaxParameters + 1) : 0;
  for (int k = 0; k < np; ++k) {
    const char* arg = k < na ? args[k] : "";
    int g = new_temp_register();
    if (g < 0) {
      register_exhausted();
      return;
    }
    function->param_register[k] = g;
    char reg[16];
    std::snprintf(reg, sizeof reg, "r%d", g);
    char* t = var(arg, 0);
    if (std::strcmp(t, reg) == 0) continue;
    int c = type_components(function->parameter_types[k]);
    bool dotted = std::strchr(arg, '.') != nullptr;
    static const char* const with_dot[] = {"", "mov %s.xyzw,%s", "mov %s.xy,%s", "mov %s.xyz,%s",
                                           "mov %s,%s"};
    static const char* const without[] = {"", "mov %s.xyzw,%s.x", "mov %s.xy,%s.xy",
                                          "mov %s.xyz,%s.xyz", "mov %s,%s"};
    emit(list, (dotted ? with_dot : without)[c], reg, t);
  }
}

// The first `count` records of a table are its functions: records past the
// count are left from earlier translations (or never written) and not read.
static int find_function(const Macro* table, int32_t count, const char* call) {
  const char* open = std::strchr(call, '(');
  if (!open) return -1;
  std::size_t n = static_cast<std::size_t>(open - call);
  for (int i = 0; i < count && i < VP_FUNCTIONS; ++i)
    if (table[i].name[0] && std::strlen(table[i].name) == n && std::strncmp(table[i].name, call, n) == 0)
      return i;
  return -1;
}

int CVertexProgram::vsfnnum(const char* call) { return find_function(vs_functions, vs_function_count, call); }
int CVertexProgram::psfnnum(const char* call) { return find_function(ps_functions, ps_function_count, call); }

int CVertexProgram::getsmp(const char* name) {
  for (int i = 0; i < 16; ++i)
    if (texture_names[i] && std::strcmp(texture_names[i], name) == 0) return i;
  return 0;
}

unsigned char CVertexProgram::correct_modifier_texture2d(const char* operand) {
  if (isfloat(operand)) return 1;
  int p = str_last_char(operand, '.');
  return (p < 0 || std::strlen(operand + p + 1) == 2) ? 1 : 0;
}
