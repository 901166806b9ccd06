// The built-in functions of the effect language: how a call is recognised,
// how its arguments become operands, and the table the statement compiler
// walks. Each intrinsic is one entry; the table keeps the language's order.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/backend.h"
#include "render/shader/emulator_program.h"
#include "render/shader/intr_common.h"  // shader4: the intrinsic families
#include "render/shader/vertexprogram.h"

// --- argument conventions --------------------------------------------------

char* CVertexProgram::intrinsic_argument_text(const char* expression) {
  return long_scratch(str_return_parentheses(expression));
}

char* CVertexProgram::one_operand(const char* expression, TempShape shape, const char* result,
                                  CodeList* list) {
  return prepare_operand(intrinsic_argument_text(expression), shape, result, list);
}

bool CVertexProgram::two_operands(const char* expression, TempShape shape, const char* result,
                                  CodeList* list, char** a, char** b) {
  char* text = intrinsic_argument_text(expression);
  int comma = str_char_prt(text, ',');
  if (comma < 0) return false;
  text[comma] = 0;
  *a = prepare_operand(text, shape, result, list);
  *b = prepare_operand(text + comma + 1, shape, result, list);
  return true;
}

bool CVertexProgram::three_operands(const char* expression, TempShape shape, const char* result,
                                    CodeList* list, char** a, char** b, char** c) {
  char* text = intrinsic_argument_text(expression);
  int comma = str_char_prt(text, ',');
  if (comma < 0) return false;
  text[comma] = 0;
  char* rest = text + comma + 1;
  int second = str_char_prt(rest, ',');
  *a = prepare_operand(text, shape, result, list);
  if (second < 0) {
    *b = prepare_operand(rest, shape, result, list);
    *c = *b;
    return true;
  }
  rest[second] = 0;
  *b = prepare_operand(rest, shape, result, list);
  *c = prepare_operand(rest + second + 1, shape, result, list);
  return true;
}

bool CVertexProgram::fixed_operands(const char* expression, int count, char** out) {
  char* text = intrinsic_argument_text(expression);
  if (!text[0] || count > 16) return false;
  char* pieces[17];
  int n = multiple_argument_parse_virg(text, pieces, 17);
  if (n != count) return false;
  for (int i = 0; i < n; ++i) out[i] = var(pieces[i], 0);
  return true;
}

char* CVertexProgram::written_field(const char* result, const char* operand) {
  char* w = newString();
  if (!w) return register_exhausted();
  const char* sources[] = {operand};
  outputfield(w, STR_POOL_SLOT_SIZE, result, sources, 1, -1);
  return w;
}

// --- comparisons -------------------------------------------------------------
// A vector comparison in a ternary does not compile as Metal, and a literal
// takes no component selection: one line per component, each written from
// the component texts of its operands.

char* CVertexProgram::per_component(CodeList* list, const char* result, const char* fmt,
                                    const char* a, const char* b, const char* c) {
  static const char letters[] = "xyzw";
  for (int i = 0; i < 4; ++i) {
    char* ra = component_text(a, i);
    char* rb = component_text(b, i);
    char* rc = c ? component_text(c, i) : nullptr;
    if (rc)
      emit(list, fmt, result, letters[i], ra, rb, rc);
    else
      emit(list, fmt, result, letters[i], ra, rb);
  }
  return pool_text(result);
}

// cmp(a, b, c): b where a >= 0, else c.
static char* intrinsic_cmp(CVertexProgram& p, const char* expression, char* result,
                           CodeList* list) {
  char *a, *b, *c;
  if (!p.three_operands(expression, TempShape::MaskedLikeResult, result, list, &a, &b, &c))
    return p.missing_comma();
  if (p.target_family == TARGET_EMULATION) return result;
  const char* zero = p.target_family == TARGET_GL ? "0.0" : "0.0f";
  int n = p.numberswz(result);
  if (p.target_family == TARGET_D3D && p.metal_output == 0) {
    p.emit(list, "%s = ( %s >= 0.0f ) ? %s : %s", result, a, b, c);
    return result;
  }
  if (p.numberswz(a) == 1) {
    char fmt[64];
    std::snprintf(fmt, sizeof fmt, "%%s = ( %%s >= %s ) ? %%s : %%s", zero);
    p.emit(list, fmt, result, a, p.fit_operand(b, n), p.fit_operand(c, n));
    return result;
  }
  if (str_last_char(result, '.') < 0 && !p.isfloat(result)) {
    char fmt[64];
    std::snprintf(fmt, sizeof fmt, "%%s.%%c = ( %%s >= %s ) ? %%s : %%s", zero);
    return p.per_component(list, result, fmt, a, b, c);
  }
  // select(false value, true value, condition) works component by component.
  p.emit(list, "%s = select( %s , %s , %s >= %s )", result, p.broadcast_operand(c, n),
         p.broadcast_operand(b, n), p.fit_operand(a, n), zero);
  return result;
}

// sge(a, b) / slt(a, b): 1 where a >= b (a < b), else 0.
static char* compare_intrinsic(CVertexProgram& p, const char* expression, char* result,
                               CodeList* list, const char* op, int opcode) {
  char *a, *b;
  if (!p.two_operands(expression, TempShape::MaskedLikeResult, result, list, &a, &b))
    return p.missing_comma();
  if (p.target_family == TARGET_EMULATION) {
    if (p.emulator) p.emulator->Add(opcode, result, a, b);
    return result;
  }
  bool gl = p.target_family == TARGET_GL;
  const char* one = gl ? "1.0" : "1.0f";
  const char* zero = gl ? "0.0" : "0.0f";
  char fmt[80];
  bool one_line = (p.target_family == TARGET_D3D && p.metal_output == 0) || str_last_char(result, '.') >= 0;
  if (one_line) {
    int n = p.numberswz(result);
    if (n > 1 && p.metal_output) {
      std::snprintf(fmt, sizeof fmt, "%%s = select( %s(%s) , %s(%s) , %%s %s %%s )",
                    p.vector_type(n), zero, p.vector_type(n), one, op);
      p.emit(list, fmt, result, p.fit_operand(a, n), p.fit_operand(b, n));
      return result;
    }
    std::snprintf(fmt, sizeof fmt, "%%s = ( %%s %s %%s ) ? %s : %s", op, one, zero);
    p.emit(list, fmt, result, p.fit_operand(a, n), p.fit_operand(b, n));
    return result;
  }
  std::snprintf(fmt, sizeof fmt, "%%s.%%c = ( %%s %s %%s ) ? %s : %s", op, one, zero);
  return p.per_component(list, result, fmt, a, b, nullptr);
}

static char* intrinsic_sge(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return compare_intrinsic(p, e, r, l, ">=", EVP_OP_SGE);
}

static char* intrinsic_slt(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return compare_intrinsic(p, e, r, l, "<", EVP_OP_SLT);
}

// --- the table ---------------------------------------------------------------
// Order of the name tests: the sampling and multiply forms, then InsideBall
// ... RGBToValue, then the clip-depth to secondary-scene groups, then max,
// equation, plane, min, pow, sge, slt. Entries not listed yet fall through
// to the plain-operand fallback, which reports the call as undefined.

namespace {

const IntrinsicEntry kIntrinsics[] = {
    {"cmp", false, intrinsic_cmp},
    {"compare", false, intrinsic_cmp},
    {"sge", false, intrinsic_sge},
    {"slt", false, intrinsic_slt},
};

}  // namespace

const IntrinsicEntry* find_intrinsic(const char* expression) {
  for (const IntrinsicEntry& e : kIntrinsics) {
    bool match = e.prefix ? str_match00(expression, e.name) : str_match0(expression, e.name);
    if (match) return &e;
  }
  return intr::find_family_intrinsic(expression);  // shader4: intr_*.cpp families
}

bool takes_no_arguments(const IntrinsicEntry* e) {
  if (!e || !e->prefix) return false;
  // Prefix names ending in '.' carry a selection and their argument list
  // after it; the others are whole names that need no list.
  std::size_t n = std::strlen(e->name);
  return n > 0 && e->name[n - 1] != '.';
}

char* CVertexProgram::compile_intrinsic(const char* expression, char* result, CodeList* list) {
  const IntrinsicEntry* e = find_intrinsic(expression);
  if (!e) return nullptr;
  const bool borrow = intr::borrows_float_form(*this, e);
  const bool saved = intr::borrowed_float_form;
  intr::borrowed_float_form = borrow;
  CElement<Code>* before = list ? list->last : nullptr;
  char* out = e->compile(*this, expression, result, list);
  intr::borrowed_float_form = saved;
  if (borrow && list)
    for (CElement<Code>* c = before ? before->next : list->first; c; c = c->next)
      if (!intr::target_form(*this, c->data.text, sizeof c->data.text)) {
        syntax_error(c->data.text, "output line too long");
        break;
      }
  return out;
}
