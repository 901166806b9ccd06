// The statement compiler: one right-hand side (already reduced to a single
// operation by text preparation) becomes target lines; the returned text holds
// the value, and the caller copies it into the destination when they differ.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/backend.h"
#include "render/shader/emulator_program.h"
#include "render/shader/vertexprogram.h"

namespace {

const char* const kMasks[] = {"", ".x", ".xy", ".xyz", ""};

const char* selection_of(const char* operand) { return shader_selection(operand); }

bool same_text(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

const char* shader_selection(const char* operand) {
  int p = str_last_char(operand, '.');
  if (p < 0 || !operand[p + 1]) return nullptr;
  const char* letters = operand + p + 1;
  for (const char* c = letters; *c; ++c)
    if (*c < 'a' || *c > 'z') return nullptr;
  if (letters[0] == 'v') return nullptr;
  return letters;
}

int shader_selection_count(const char* operand) {
  const char* s = selection_of(operand);
  return s ? static_cast<int>(std::strlen(s)) : 0;
}

// Operand text giving component `i` (0..3) of an operand: a literal or float
// is a scalar already; a selection repeats its last letter like the register
// swizzles of the assembly languages.
char* CVertexProgram::component_text(const char* operand, int i) {
  static const char letters[] = "xyzw";
  if (numb(operand) || isfloat(operand)) return pool_text(operand);
  const char* s = selection_of(operand);
  // A one-component operand (a float parameter of the function) has no
  // components to select: it stands for each of them.
  if (!s && numberswz(operand) == 1) return pool_text(operand);
  if (!s) return pool_format("%s.%c", operand, letters[i]);
  int n = static_cast<int>(std::strlen(s));
  if (n == 1) return pool_text(operand);
  char c = s[i < n ? i : n - 1];
  return pool_format("%.*s%c", static_cast<int>(s - operand), operand, c);
}

// The operand cut or widened to `n` components so that it can be assigned to
// or combined with an n-component value in the target language.
char* CVertexProgram::fit_operand(const char* operand, int n) {
  if (n < 1 || n > 4 || numb(operand) || isfloat(operand)) return pool_text(operand);
  int have = numberswz(operand);
  if (have == n || have == 1) return pool_text(operand);
  const char* s = selection_of(operand);
  if (!s && have > n) return pool_format("%s%s", operand, kMasks[n]);
  // A narrower value repeats its last component, like a register swizzle;
  // an unselected one ("float2(indexed.v7)") gets the selection appended.
  const char* from = s ? s : "xyzw";
  int len = s ? static_cast<int>(std::strlen(s)) : have;
  char letters[5] = {};
  for (int i = 0; i < n; ++i) letters[i] = from[i < len ? i : len - 1];
  if (!s) return pool_format("%s.%s", operand, letters);
  return pool_format("%.*s%s", static_cast<int>(s - operand), operand, letters);
}

// As fit_operand, and a scalar repeated to n components (select() takes
// operands of one type).
char* CVertexProgram::broadcast_operand(const char* operand, int n) {
  if (n <= 1 || n > 4 || numberswz(operand) != 1) return fit_operand(operand, n);
  if (shader_selection_count(operand) == 1) {
    std::size_t len = std::strlen(operand);
    char c = operand[len - 1];
    char letters[5] = {c, c, c, c, 0};
    letters[n] = 0;
    return pool_format("%.*s%s", static_cast<int>(len - 1), operand, letters);
  }
  return pool_format("%s(%s)", vector_type(n), operand);
}

// A three-component view of an operand for dot and cross products.
char* CVertexProgram::xyz_operand(const char* operand) {
  if (numb(operand) || isfloat(operand) || shader_selection_count(operand) == 1)
    return pool_format(target_family == TARGET_GL ? "vec3(%s)" : "float3(%s)", operand);
  int n = numberswz(operand);
  if (n == 3) return pool_text(operand);
  if (n == 2) return pool_format(target_family == TARGET_GL ? "vec3(%s,0.0)" : "float3(%s,0.0f)", operand);
  return pool_format("%s.xyz", operand);
}

void CVertexProgram::emit(CodeList* list, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(line_buffer.text, sizeof line_buffer.text, fmt, args);
  va_end(args);
  if (n < 0 || n >= static_cast<int>(sizeof line_buffer.text) - 1) {
    shader_statement_error();
    return;
  }
  AddInst(list, line_buffer);
}

void CVertexProgram::emit_block(CodeList* list, const char* text) {
  if (!qor::str_copy(line_buffer.text, text)) {
    shader_statement_error();
    return;
  }
  AddInst00(list, line_buffer);
}

// An argument: a simple operand is translated, an expression is compiled into
// a fresh temporary whose name takes the given shape.
char* CVertexProgram::prepare_operand(const char* text, TempShape shape, const char* result,
                                      CodeList* list) {
  if (str_simple(text)) return var(text, 0);
  int t = new_temp_register();
  if (t < 0) return register_exhausted();
  char* temp = pool_format("r%d", t);
  if (shape == TempShape::MaskedLikeResult) {
    resfield(result, temp, STR_POOL_SLOT_SIZE);
  } else if (shape == TempShape::ShapedLikeResult) {
    int n = shader_selection_count(result);
    if (n >= 1 && n <= 3) qor::str_append(temp, STR_POOL_SLOT_SIZE, kMasks[n]);
  } else if (shape == TempShape::Scalar) {
    qor::str_append(temp, STR_POOL_SLOT_SIZE, ".x");
  }
  return compile(temp_expression(text), temp, list);
}

// compile() may modify its expression argument's copy; keep callers' texts intact.
char* CVertexProgram::temp_expression(const char* text) {
  char* copy = newString();
  if (copy && qor::str_copy(copy, STR_POOL_SLOT_SIZE, text)) return copy;
  // Longer than a pool slot: keep it in the statement's long scratch.
  return long_scratch(text);
}

char* CVertexProgram::long_scratch(const char* text) {
  if (long_scratch_used >= kLongScratch) {
    shader_statement_error();
    return pool_text("");
  }
  char* slot = long_scratch_texts[long_scratch_used++];
  qor::str_copy(slot, 256, text);
  return slot;
}

char* CVertexProgram::missing_comma() {
  error_syntax = 1;
  return pool_text("");
}

char* CVertexProgram::parameters_error(const char* expression) {
  error_parameters = 1;
  error_syntax = 1;
  if (!error_parameters_text[0]) qor::str_copy(error_parameters_text, expression);
  return pool_text("");
}

void CVertexProgram::component_check(const char* operand, const char* result) {
  if (numberswz(operand) > numberswz(result)) error_modifiers = 1;
}

// --- entry and dispatch ----------------------------------------------------

char* CVertexProgram::compile(const char* expression_in, char* result, CodeList* list) {
  if (scalar_context && !isfloat(result) && str_last_char(result, '.') < 0)
    qor::str_append(result, STR_POOL_SLOT_SIZE, ".x");
  if (nb_modifiers_syntax(result) >= 5) error_modifiers = 1;

  char* first = newString();
  for (int i = 0; i < 5; ++i) newString();
  if (!first) return register_exhausted();

  if (!expression_in || !expression_in[0]) {
    // "R = null" is no statement of any target language.
    shader_statement_error();
    return pool_text("null");
  }
  if (std::strchr(expression_in, '=')) error_syntax = 1;

  char expression[256];
  if (!qor::str_copy(expression, expression_in)) {
    shader_statement_error();
    return pool_text("");
  }
  std::size_t n = std::strlen(expression);
  if (n >= 2 && expression[0] == '(' && str_parentheses(expression)) {
    std::memmove(expression, expression + 1, n - 2);
    expression[n - 2] = 0;
  }

  if (char* r = compile_additive(expression, result, list)) return r;
  if (char* r = compile_binary(expression, result, list)) return r;
  if (std::strchr(expression, '(')) {
    if (char* r = compile_call(expression, result, list)) return r;
    if (char* r = compile_constructor(expression, result, list)) return r;
    if (char* r = compile_intrinsic(expression, result, list)) return r;
  } else if (takes_no_arguments(find_intrinsic(expression))) {
    // "flip = SecondarySign" is as good as "flip = SecondarySign()".
    return compile_intrinsic(expression, result, list);
  }
  return compile_operand(expression, first, result);
}

char* CVertexProgram::compile_operand(const char* expression, char* first, const char* result) {
  if (std::strchr(expression, '(')) {
    // A call of nothing the translator knows: no target text can stand for it.
    error_syntax = 1;
    if (!error_unknown) qor::str_copy(error_unknown_name, sizeof error_unknown_name, expression);
    error_unknown = 1;
    return pool_text("");
  }
  char* text = var(expression, 0);
  int want = numberswz(result);
  int have = numberswz(text);
  // The translated operand has the width ("iTexture0" reads a float2). A
  // selection wider than the destination is an error; an operand without
  // one ("pixel.t0") is cut, and a narrower one ("r0 = v.xy") widened.
  if (!pixel_output_result && have > want && shader_selection_count(text) > 0) error_modifiers = 1;
  if (!pixel_output_result && have > 1 && have != want) text = fit_operand(text, want);
  qor::str_copy(first, STR_POOL_SLOT_SIZE, text);
  return first;
}

BinaryOperands CVertexProgram::binary_operands(const char* left, const char* right,
                                               const char* result, CodeList* list) {
  BinaryOperands ops;
  ops.a = prepare_operand(left, TempShape::ShapedLikeResult, result, list);
  ops.b = prepare_operand(right, TempShape::ShapedLikeResult, result, list);
  return ops;
}

// Gives an unmasked result the width of the operation: the widest operand.
// A result narrower than an operand gets that operand cut to its width.
void CVertexProgram::fit_binary(char* result, BinaryOperands& ops) {
  int wa = numberswz(ops.a);
  int wb = numberswz(ops.b);
  int width = wa > wb ? wa : wb;
  if (width > 4) width = 4;  // an over-long selection is reported by the width checks
  if (str_last_char(result, '.') < 0) {
    if (!(scalar_context && isfloat(result)) && width < 4 && !isfloat(result))
      qor::str_append(result, STR_POOL_SLOT_SIZE, kMasks[width]);
    return;
  }
  int n = numberswz(result);
  if (wa > n) ops.a = fit_operand(ops.a, n);
  if (wb > n) ops.b = fit_operand(ops.b, n);
}

char* CVertexProgram::compile_additive(const char* expression, char* result, CodeList* list) {
  char* left = nullptr;
  char* right = nullptr;
  bool overflow = false;
  int kind = str_operateur_moins(expression, &left, &right, &overflow);
  if (overflow) {
    // An operand longer than a pool slot cannot be translated.
    shader_statement_error();
    return pool_text("");
  }
  if (kind == 0) return nullptr;
  BinaryOperands ops = binary_operands(left, right, result, list);
  // Sums and differences take operands of one width. The one broadcast kept
  // is a numeric literal on either side of a vector ("b = b - 1.0",
  // "k.xy = 1.0 - s.zw"), which the built-in effects are written with.
  if (numberswz(ops.a) != numberswz(ops.b) && !numb(ops.a) && !numb(ops.b)) error_modifiers = 1;
  fit_binary(result, ops);
  if (target_family == TARGET_EMULATION) {
    if (emulator) emulator->Add(kind == 2 ? EVP_OP_ADD : EVP_OP_SUB, result, ops.a, ops.b);
    return result;
  }
  emit(list, kind == 2 ? "%s = %s + %s" : "%s = %s - %s", result, ops.a, ops.b);
  return result;
}

namespace {

// Position and kind of the first binary operator that splits the expression
// into two balanced parts: '*', '/', '|', '^', or '4'/'3'/'2' for the
// matrix products "*4", "*3", "*2" (right part after the digit).
struct Split {
  int at = -1;
  char op = 0;
  int right = 0;
};

bool balanced_piece(const char* s, int from, int to) {
  if (to <= from) return false;
  char piece[256];
  if (!str_cut(s, from, to - from, piece)) return false;
  return str_valid(piece);
}

Split find_binary(const char* e) {
  int n = static_cast<int>(std::strlen(e));
  for (int i = 1; i < n; ++i) {
    char c = e[i];
    if (c != '*' && c != '/' && c != '|' && c != '^') continue;
    Split s;
    s.at = i;
    s.op = c;
    s.right = i + 1;
    if (c == '*' && (e[i + 1] == '4' || e[i + 1] == '3' || e[i + 1] == '2')) {
      char after = e[i + 2];
      bool product = !(after >= '0' && after <= '9') && after != '.' && after != '*' &&
                     after != '/' && after != 0;
      if (product) {
        s.op = e[i + 1];
        s.right = i + 2;
      }
    }
    if (balanced_piece(e, 0, i) && balanced_piece(e, s.right, n)) return s;
  }
  return Split();
}

}  // namespace

char* CVertexProgram::compile_binary(const char* expression, char* result, CodeList* list) {
  Split s = find_binary(expression);
  if (s.at < 0) return nullptr;
  char left[256], right[256];
  str_cut(expression, 0, s.at, left);
  str_cut(expression, s.right, static_cast<int>(std::strlen(expression)) - s.right, right);
  switch (s.op) {
    case '*': return compile_multiply(left, right, result, list);
    case '/': return compile_divide(left, right, result, list);
    case '|': return compile_dot(left, right, result, list);
    case '^': return compile_cross(left, right, result, list);
    default: return compile_matrix_product(s.op - '0', left, right, result, list);
  }
}

char* CVertexProgram::compile_multiply(const char* left, const char* right, char* result,
                                       CodeList* list) {
  BinaryOperands ops = binary_operands(left, right, result, list);
  fit_binary(result, ops);
  if (target_family == TARGET_EMULATION) {
    if (emulator) emulator->Add(EVP_OP_MUL, result, ops.a, ops.b);
    return result;
  }
  emit(list, "%s = %s * %s", result, ops.a, ops.b);
  int wa = numberswz(ops.a), wb = numberswz(ops.b);
  if (!(wa == wb || wa == 1 || wb == 1)) error_modifiers = 1;
  if (wb > 1 && wb != numberswz(result)) error_modifiers = 1;
  return result;
}

char* CVertexProgram::compile_divide(const char* left, const char* right, char* result,
                                     CodeList* list) {
  division_context = 1;
  char* a = prepare_operand(left, TempShape::ShapedLikeResult, result, list);
  char* b = prepare_operand(right, TempShape::Scalar, result, list);
  division_context = 0;
  BinaryOperands ops{a, b};
  fit_binary(result, ops);
  if (target_family == TARGET_EMULATION) {
    if (!emulator) return result;
    char* inverse = b;
    if (str_simple(right)) {
      int t = new_temp_register();
      if (t < 0) return register_exhausted();
      inverse = pool_format("r%d.x", t);
    }
    emulator->Add(EVP_OP_RCP, inverse, b, nullptr);
    emulator->Add(EVP_OP_MUL, result, ops.a, inverse);
    return result;
  }
  emit(list, "%s = %s / %s", result, ops.a, ops.b);
  return result;
}

char* CVertexProgram::compile_dot(const char* left, const char* right, char* result,
                                  CodeList* list) {
  BinaryOperands ops = binary_operands(left, right, result, list);
  if (target_family == TARGET_EMULATION) {
    if (emulator) emulator->Add(EVP_OP_DP3, result, ops.a, ops.b);
    return result;
  }
  char* a = xyz_operand(ops.a);
  char* b = xyz_operand(ops.b);
  if (str_last_char(result, '.') >= 0) {
    if (numberswz(result) == 1) {
      emit(list, "%s = dot(%s,%s)", result, a, b);
    } else {
      // dot() is a scalar; a wider destination receives it in every component.
      emit(list, "%s = %s(dot(%s,%s))", result, vector_type(numberswz(result)), a, b);
    }
    return result;
  }
  int t = new_temp_register();
  if (t < 0) return register_exhausted();
  emit(list, "r%d.x = dot(%s,%s)", t, a, b);
  if (isfloat(result)) {
    emit(list, "%s = r%d.x", result, t);
  } else {
    emit(list, "%s = r%d.xxxx", result, t);
  }
  return result;
}

const char* CVertexProgram::vector_type(int n) const {
  static const char* const fl[] = {"float", "float", "float2", "float3", "float4"};
  static const char* const gl[] = {"float", "float", "vec2", "vec3", "vec4"};
  if (n < 1 || n > 4) n = 4;
  return target_family == TARGET_GL ? gl[n] : fl[n];
}

char* CVertexProgram::compile_cross(const char* left, const char* right, char* result,
                                    CodeList* list) {
  BinaryOperands ops = binary_operands(left, right, result, list);
  if (target_family == TARGET_EMULATION) {
    if (emulator) emulator->Add(EVP_OP_CROSS, result, ops.a, ops.b);
    return result;
  }
  char* a = xyz_operand(ops.a);
  char* b = xyz_operand(ops.b);
  if (str_last_char(result, '.') >= 0) {
    if (numberswz(result) != 3) error_modifiers = 1;
    emit(list, "%s = cross( %s , %s )", result, a, b);
    return result;
  }
  emit(list, "%s.xyz = cross( %s , %s )", result, a, b);
  emit(list, target_family == TARGET_GL ? "%s.w = 0.0" : "%s.w = 0.0f", result);
  return result;
}

// V *4 M, V *3 M, V *2 M: the vector on the left, the matrix on the right.
char* CVertexProgram::compile_matrix_product(int size, const char* left, const char* right,
                                             char* result, CodeList* list) {
  char* v = prepare_operand(left, TempShape::Plain, result, list);
  char* m = prepare_operand(right, TempShape::Plain, result, list);
  if (target_family == TARGET_EMULATION) {
    if (emulator && size != 2) emulator->Add(size == 4 ? EVP_OP_M4X4 : EVP_OP_M3X3, result, v, m);
    return result;
  }
  // The product is a four-component value: a masked destination, or the
  // vector itself, takes it from a temporary.
  char* r = result;
  const char* mask = selection_of(result);
  if (mask || same_text(result, v)) {
    int t = new_temp_register();
    if (t < 0) return register_exhausted();
    r = pool_format("r%d", t);
  }
  bool metal = metal_output != 0 && target_family == TARGET_D3D;
  bool glsl = target_family == TARGET_GL;
  if (size == 4) {
    if (metal && same_text(v, "indexed.v0"))
      emit(list, "%s = %s * float4(%s, 1.0)", r, m, v);
    else if (metal || glsl)
      emit(list, "%s = %s * %s", r, m, v);
    else
      emit(list, "%s = mul(%s,%s)", r, v, m);
  } else if (size == 3) {
    if (glsl) {
      emit(list, "%s = vec4(%s,0.0)", r, xyz_operand(v));
      emit(list, "%s = %s  * %s", r, m, r);
    } else {
      emit(list, "%s = float4( %s , 0.0f)", r, xyz_operand(v));
      if (metal)
        emit(list, "%s = %s * %s", r, m, r);
      else
        emit(list, "%s = mul(%s,%s)", r, r, m);
      emit(list, "%s.w = 0.0f", r);
    }
  } else {
    char* xy = fit_operand(v, 2);
    if (shader_selection_count(xy) != 2) xy = pool_format("%s.xy", xy);
    if (glsl) {
      emit(list, "%s.xy = %s", r, xy);
      emit(list, "%s.zw = vec2(0.0,0.0)", r);
      emit(list, "%s = %s  * %s", r, m, r);
      emit(list, "%s.zw = vec2(0.0,0.0)", r);
    } else {
      int t = new_temp_register();
      if (t < 0) return register_exhausted();
      emit(list, "r%d.xy = %s", t, xy);
      emit(list, "r%d.zw = float2(0.0f,0.0f)", t);
      // Metal has no mul(): the matrix goes on the left as in the *4 product.
      if (metal)
        emit(list, "%s = %s * r%d", r, m, t);
      else
        emit(list, "%s = mul(r%d,%s)", r, t, m);
      emit(list, "%s.zw = float2(0.0f,0.0f)", r);
    }
  }
  if (r == result) return result;
  return mask ? pool_format("%s.%s", r, mask) : r;
}

// --- calls of macros and user functions ------------------------------------

char* CVertexProgram::compile_call(const char* expression, char* result, CodeList* list) {
  char name[256];
  const char* paren = std::strchr(expression, '(');
  if (!str_cut(expression, 0, static_cast<int>(paren - expression), name)) return nullptr;
  if (Macro* m = find_macro(name)) {
    char arguments[256];
    qor::str_copy(arguments, str_return_parentheses(expression));
    return compile_macro(m, arguments, list);
  }
  Macro* function = nullptr;
  if (pixel_stage || vs_function_mode == 0) {
    int k = psfnnum(expression);
    if (k >= 0) function = &ps_functions[k];
  }
  if (!function) {
    int k = vsfnnum(expression);
    if (k >= 0) function = &vs_functions[k];
  }
  if (!function) return nullptr;

  char arguments[256];
  qor::str_copy(arguments, str_return_parentheses(expression));
  modifiersfn(function, arguments, sizeof arguments, list);
  if (error_parameters) {
    if (!error_parameters_text[0]) qor::str_copy(error_parameters_text, expression);
    return result;
  }
  int width = function->return_type >= 1 && function->return_type <= 3 ? function->return_type : 4;
  if (str_last_char(result, '.') < 0) {
    emit(list, "%s%s = %s(%s)", result, kMasks[width], function->name, arguments);
    return result;
  }
  // A masked destination takes as many components as it names.
  int n = numberswz(result);
  if (!metal_output || n == width || width == 1 || n > 4) {
    emit(list, "%s = %s(%s)", result, function->name, arguments);
  } else if (n < width) {
    emit(list, "%s = %s(%s).%.*s", result, function->name, arguments, n, "xyzw");
  } else {
    emit(list, "%s = %s(%s(%s)%s)", result, vector_type(n), function->name, arguments,
         n - width == 1 ? ",0.0f" : ",0.0f,0.0f");
  }
  return result;
}

// --- constructors ----------------------------------------------------------

char* CVertexProgram::constructor_argument(const char* text, CodeList* list) {
  if (str_simple(text)) return var(text, 0);
  int t = new_temp_register();
  if (t < 0) return register_exhausted();
  return compile(temp_expression(text), pool_format("r%d", t), list);
}

// Splits an argument list at its top-level commas into `out`; the count, or
// -1 when there are more than `max` pieces or a piece is empty.
int CVertexProgram::split_arguments(const char* text, char** out, int max) {
  char* pieces[17];
  int n = multiple_argument_parse_virg(text, pieces, 17);
  if (n < 0 || n > max) return -1;
  for (int i = 0; i < n; ++i) {
    if (!pieces[i][0]) return -1;
    out[i] = pieces[i];
  }
  return n;
}

char* CVertexProgram::compile_constructor(const char* expression, char* result, CodeList* list) {
  static const struct { const char* name; int size; } vectors[] = {
      {"vec2", 2}, {"vector2", 2}, {"vec3", 3}, {"vector3", 3}, {"vec4", 4}, {"vector4", 4}};
  for (const auto& v : vectors)
    if (str_match0(expression, v.name)) return compile_vector(v.size, expression, result, list);
  if (str_match0(expression, "mat4") || str_match0(expression, "matrix") ||
      str_match0(expression, "matrix4"))
    return compile_matrix(expression, result, list);
  if (str_match0(expression, "float")) return compile_float(expression, result, list);
  return nullptr;
}

char* CVertexProgram::compile_vector(int size, const char* expression, char* result,
                                     CodeList* list) {
  char* args[4];
  char inner[256];
  qor::str_copy(inner, str_return_parentheses(expression));
  int n = split_arguments(inner, args, 4);
  if (n != size) {
    error_syntax = 1;
    return pool_text("");
  }
  unsigned char saved = scalar_context;
  scalar_context = 1;
  char* values[4];
  for (int i = 0; i < size; ++i) values[i] = fit_operand(constructor_argument(args[i], list), 1);
  scalar_context = saved;
  if (str_last_char(result, '.') < 0 && size < 4) qor::str_append(result, STR_POOL_SLOT_SIZE, kMasks[size]);
  if (target_family == TARGET_EMULATION) return result;
  const char* type = vector_type(size);
  if (size == 2) emit(list, "%s = %s( %s, %s )", result, type, values[0], values[1]);
  if (size == 3) emit(list, "%s = %s( %s, %s, %s )", result, type, values[0], values[1], values[2]);
  if (size == 4)
    emit(list, target_family == TARGET_GL ? "%s = %s( %s, %s, %s,%s )" : "%s = %s( %s, %s, %s, %s )",
         result, type, values[0], values[1], values[2], values[3]);
  return result;
}

char* CVertexProgram::compile_matrix(const char* expression, char* result, CodeList* list) {
  char* args[16];
  char inner[256];
  qor::str_copy(inner, str_return_parentheses(expression));
  int n = inner[0] ? split_arguments(inner, args, 16) : 0;
  if (n < 0) {
    error_syntax = 1;
    return pool_text("");
  }
  bool glsl = target_family == TARGET_GL;
  char line[256];
  bool ok;
  // A matrix assigned a second time is not declared again.
  if (matrix_redeclared)
    ok = qor::str_format(line, sizeof line, "%s = %s(", result, glsl ? "mat4" : "float4x4");
  else
    ok = qor::str_format(line, sizeof line, glsl ? "mat4 %s = mat4(" : "float4x4 %s = float4x4(",
                         result);
  unsigned char saved = scalar_context;
  scalar_context = 1;
  for (int i = 0; i < 16 && ok; ++i) {
    const char* value = i < n ? fit_operand(constructor_argument(args[i], list), 1)
                              : (glsl ? "0.0" : "0.0f");
    char piece[80];
    std::snprintf(piece, sizeof piece, i == 0 ? " %s" : ", %s", value);
    ok = qor::str_append(line, piece);
  }
  scalar_context = saved;
  if (!ok || !qor::str_append(line, " )")) {
    shader_statement_error();
    return result;
  }
  emit(list, "%s", line);
  return result;
}

char* CVertexProgram::compile_float(const char* expression, char* result, CodeList* list) {
  char inner[256];
  qor::str_copy(inner, str_return_parentheses(expression));
  char* value = fit_operand(constructor_argument(inner, list), 1);
  // The destination is declared by its own line; "float x = float(...)" would
  // declare it twice.
  emit(list, "%s = float( %s )", result, value);
  return result;
}

void CVertexProgram::emit_raw(CodeList* list, const char* text) { AddInst00(list, text); }

void CVertexProgram::append_lines(CodeList* to, CodeList& from) {
  for (CElement<Code>* e = from.first; e; e = e->next) to->Add(e->data);
}

void CVertexProgram::free_lines(CodeList& list) { list.Free(); }

Macro* CVertexProgram::find_macro(const char* name) {
  for (CElement<Macro>* e = macros.first; e; e = e->next)
    if (std::strcmp(e->data.name, name) == 0) return &e->data;
  return nullptr;
}
