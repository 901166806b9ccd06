// Arithmetic intrinsics: the multiply forms and the reciprocal, the
// trigonometric and component-wise functions, clamping, the impostor
// accessors, and max, min, plane, equation and pow.

#include <cstdlib>

#include "foundation/textbuf.h"
#include "render/shader/intr_common.h"

namespace {

using intr::metal;

// --- multiply and reciprocal ---------------------------------------------------

char* product(CVertexProgram& p, const char* e, char* r, CodeList* l, const char* fmt) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b)) return p.missing_comma();
  if (metal(p)) p.emit(l, fmt, r, a, b);
  return r;
}
char* mul_x2(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return product(p, e, r, l, "%s = 2.0 * %s * %s");
}
char* mul_x4(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return product(p, e, r, l, "%s = 4.0 * %s * %s");
}
char* mul_sat(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return product(p, e, r, l, "%s = clamp( %s * %s , 0.0f, 1.0f)");
}
char* mul(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return product(p, e, r, l, "%s = %s * %s");
}
char* reciprocal(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  // GLSL assigns no scalar to a vector: the reciprocal is spread over R.
  const int n = intr::selection(r);
  if (p.target_family == TARGET_GL && n != 1) p.emit(l, "%s = vec%d(1.0 / %s.w)", r, n > 1 ? n : 4, a);
  else if (metal(p)) p.emit(l, "%s = 1.0f / %s.w", r, a);
  return r;
}

const IntrinsicEntry kMultiplyTable[] = {
    {"mul_x2", false, mul_x2}, {"reciprocal", false, reciprocal}, {"rcp", false, reciprocal},
    {"mul_x4", false, mul_x4}, {"mul_sat", false, mul_sat},       {"mul", false, mul},
};

// --- one-operand functions ---------------------------------------------------
// "%s = fn( %s )" into the written field. `first_temp` takes the shaped
// temporary before the argument is looked at (the component-wise family).

struct Function {
  const char* name;
  const char* metal;  // (W, x)
  bool first_temp;
};

const Function kFunctions[] = {
    {"tanh", "%s = tanh( %s )", false},   {"tan", "%s = tan( %s )", false},
    {"asin", "%s = asin( %s )", false},   {"sinh", "%s = sinh( %s )", false},
    {"sin", "%s = sin( %s )", false},     {"acos", "%s = acos( %s )", false},
    {"cosh", "%s = cosh( %s )", false},   {"cos", "%s = cos( %s )", false},
    {"log2", "%s = log2( %s )", true},    {"log", "%s = log( %s )", true},
    {"exp2", "%s = exp2( %s )", true},    {"exp", "%s = exp( %s )", true},
    {"abs", "%s = abs( %s )", true},      {"floor", "%s = floor( %s )", true},
    {"trunc", "%s = trunc( %s )", true},  {"round", "%s = round( %s )", true},
    // Metal has no degrees() or radians(): the factor is written out.
    {"degrees", "%s = ( %s ) * 57.295779513f", true},
    {"radians", "%s = ( %s ) * 0.017453292520f", true},
    {"rsqrt", "%s = rsqrt( %s )", true},  {"sqrt", "%s = sqrt( %s )", true},
};

template <int I>
char* function(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  const Function& f = kFunctions[I];
  char* text = p.intrinsic_argument_text(e);
  char* x = f.first_temp ? intr::prepared_in_temp(p, text, TempShape::ShapedLikeResult, r, l)
                         : p.prepare_operand(text, TempShape::ShapedLikeResult, r, l);
  p.component_check(x, r);
  if (!metal(p)) return r;
  char* w = p.written_field(r, x);
  p.emit(l, f.metal, w, x);
  return w;
}

char* atan_fn(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = p.one_operand(e, TempShape::ShapedLikeResult, r, l);
  p.component_check(x, r);
  // GLSL assigns no scalar to a vector: a one-letter operand is spread over R.
  const int n = intr::selection(r);
  if (p.target_family == TARGET_GL && intr::selection(x) == 1 && n != 1)
    p.emit(l, "%s = vec%d(atan( %s ))", r, n > 1 ? n : 4, x);
  else if (metal(p)) p.emit(l, "%s = atan( %s )", r, x);
  return r;
}

char* atan2_fn(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b)) return p.missing_comma();
  if (metal(p)) p.emit(l, "%s = atan2( %s, %s )", r, a, b);
  return r;
}

const IntrinsicEntry kTrigonometryTable[] = {
    {"atan2", false, atan2_fn},   {"atan", false, atan_fn},    {"tanh", false, function<0>},
    {"tan", false, function<1>},  {"asin", false, function<2>}, {"sinh", false, function<3>},
    {"sin", false, function<4>},  {"acos", false, function<5>}, {"cosh", false, function<6>},
    {"cos", false, function<7>},
};

// --- fractional part, rsq, mirror, mod, iter ---------------------------------

// frc copies its operand in the model-3 outputs (the effects use it on
// texture coordinates).
char* frc(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = intr::prepared_in_temp(p, p.intrinsic_argument_text(e), TempShape::Plain, r, l);
  if (!metal(p)) return r;
  if (p.force_model3) {
    p.emit(l, "%s = %s", r, x);
    return r;
  }
  char* w = p.written_field(r, x);
  p.emit(l, "%s = fract( %s )", w, x);
  return w;
}

char* fract_fn(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = intr::prepared_in_temp(p, p.intrinsic_argument_text(e), TempShape::Plain, r, l);
  if (!metal(p)) return r;
  char* w = p.written_field(r, x);
  p.emit(l, "%s = fract( %s )", w, x);
  return w;
}

// rsq delivers its value in a new temporary, never in the result.
char* rsq(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = intr::prepared_in_temp(p, p.intrinsic_argument_text(e), TempShape::ShapedLikeResult,
                                   r, l);
  p.component_check(x, r);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p)) return r;
  char* w = p.written_field(t, x);
  p.emit(l, "%s = 1.0f / sqrt( %s )", w, x);
  return w;
}

// A triangle wave of period 2: 1 - |2 frac(x/2) - 1|.
char* mirror(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = intr::prepared_in_temp(p, p.intrinsic_argument_text(e), TempShape::ShapedLikeResult,
                                   r, l);
  p.component_check(x, r);
  if (!metal(p)) return r;
  char* w = p.written_field(r, x);
  char* one = intr::float_constant(p, p.numberswz(x), "1.0f");
  p.emit(l, "%s = fract( %s * 0.5f ) * 2.0f", w, x);
  p.emit(l, "%s = %s - abs( %s - %s )", w, one, w, one);
  return w;
}

char* mod(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b)) return p.missing_comma();
  if (metal(p)) p.emit(l, "%s = fmod( %s , %s )", r, a, b);
  return r;
}

// The counter of the loop at nesting level n: a0, b1, c2 or d3.
char* iter(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* text = p.intrinsic_argument_text(e);
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (!metal(p) || end == text || n < 0) return nullptr;
  if (n > 3) return p.parameters_error(e);
  char letter = "abcd"[n];
  if (intr::selection(r) > 0) {
    p.emit(l, "%s = (float) %c%ld", r, letter, n);
    return r;
  }
  char* w = p.pool_format("%s.x", r);
  p.emit(l, "%s = (float) %c%ld", w, letter, n);
  return w;
}

const IntrinsicEntry kComponentwiseTable[] = {
    {"frc", false, frc},           {"fractionnal", false, fract_fn}, {"frac", false, fract_fn},
    {"fract", false, fract_fn},    {"log2", false, function<8>},     {"log", false, function<9>},
    {"exp2", false, function<10>}, {"exp", false, function<11>},     {"abs", false, function<12>},
    {"mod", false, mod},           {"iter", false, iter},            {"floor", false, function<13>},
    {"mirror", false, mirror},     {"trunc", false, function<14>},   {"round", false, function<15>},
    {"degrees", false, function<16>}, {"radians", false, function<17>}, {"rsq", false, rsq},
    {"rsqrt", false, function<18>}, {"sqrt", false, function<19>},
};

// --- clamping and impostors ------------------------------------------------------

char* clamp_fn(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *x, *lo, *hi;
  if (!p.three_operands(e, TempShape::MaskedLikeResult, r, l, &x, &lo, &hi))
    return p.missing_comma();
  char* w = p.written_field(r, x);
  p.emit(l, "%s = clamp( %s , %s , %s )", w, x, lo, hi);
  return w;
}

// Coordinates kept just inside the unit square; the bounds take R's type, as
// clamp wants its three arguments of one type.
char* borderize(CVertexProgram& p, const char* /*e*/, char* r, CodeList* l) {
  if (!metal(p)) return r;
  int n = p.numberswz(r);
  if (n <= 1)
    p.emit(l, "%s = clamp( %s , 0.0001f, 0.9999f )", r, r);
  else
    p.emit(l, "%s = clamp( %s , %s(0.0001f), %s(0.9999f) )", r, r, intr::float_type(n),
           intr::float_type(n));
  return r;
}

char* saturate_fn(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  char* w = p.written_field(r, x);
  if (metal(p)) p.emit(l, "%s = saturate( %s )", w, x);
  return w;
}

char* impostor_position(CVertexProgram& p, const char* /*e*/, char* r, CodeList* l) {
  if (!metal(p)) return r;
  char* centre = p.var("iTexture1.xy", 0);
  char* z = p.var("iTexture2.x", 0);
  p.emit(l, "%s.xy = %s", r, centre);
  p.emit(l, "%s.z = %s", r, z);
  p.emit(l, "%s.w = 1.0f", r);
  return r;
}

char* impostor_radius(CVertexProgram& p, const char* /*e*/, char* r, CodeList* l) {
  if (intr::selection(r) > 0) {
    p.error_syntax = 1;
    return p.pool_text("");
  }
  if (metal(p)) p.emit(l, "%s = float4(%s,0.0f,0.0f,0.0f)", r, p.var("iTexture2.y", 0));
  return r;
}

const IntrinsicEntry kClampingTable[] = {
    {"getImpostorPosition", false, impostor_position},
    {"getImpostorRadius", false, impostor_radius},
    {"clamp", false, clamp_fn},
    {"borderize", false, borderize},
    {"sat", false, saturate_fn},
    {"saturate", false, saturate_fn},
};

// --- max, min, equation, plane, pow --------------------------------------------

struct Split {
  char* a;
  char* b;
  bool a_simple, b_simple;
  const char* b_text;
};

bool split_two(CVertexProgram& p, const char* e, char* r, CodeList* l, Split& s) {
  char* text = p.intrinsic_argument_text(e);
  int comma = str_char_prt(text, ',');
  if (comma < 0) return false;
  text[comma] = 0;
  s.a_simple = str_simple(text);
  s.b_simple = str_simple(text + comma + 1);
  s.b_text = text + comma + 1;
  s.a = p.prepare_operand(text, TempShape::MaskedLikeResult, r, l);
  s.b = p.prepare_operand(text + comma + 1, TempShape::MaskedLikeResult, r, l);
  return true;
}

char* extremum(CVertexProgram& p, const char* e, char* r, CodeList* l, const char* fn) {
  Split s;
  if (!split_two(p, e, r, l, s)) return p.missing_comma();
  if (!metal(p)) return r;
  char* d = newString();
  if (!d) return p.register_exhausted();
  p.outputfield2(d, STR_POOL_SLOT_SIZE, r, s.a, s.b);
  p.emit(l, "%s = %s( %s , %s )", d, fn, s.a, s.b);
  return d;
}
char* max_fn(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return extremum(p, e, r, l, "max");
}
char* min_fn(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return extremum(p, e, r, l, "min");
}

char* plane_form(CVertexProgram& p, const char* e, char* r, CodeList* l, const char* fmt) {
  Split s;
  if (!split_two(p, e, r, l, s)) return p.missing_comma();
  char* d = !s.a_simple ? s.a : !s.b_simple ? s.b : r;
  if (metal(p)) p.emit(l, fmt, d, s.a, s.b);
  return d;
}
char* equation(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return plane_form(p, e, r, l, "%s = -dot( %s , %s )");
}
char* plane(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return plane_form(p, e, r, l, "%s = dot( %s , %s )");
}

char* pow_fn(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  Split s;
  if (!split_two(p, e, r, l, s)) return p.missing_comma();
  if (!metal(p)) return r;
  int na = p.nb_modifiers_syntax(s.a), nb = p.nb_modifiers_syntax(s.b);
  if (na >= 5 || nb >= 5) p.error_modifiers = 1;
  int dot_a = str_last_char(s.a, '.');
  if (na >= 2 && na < 5 && nb == -1 && dot_a >= 0) {
    int dot_r = str_last_char(r, '.');
    int rlen = dot_r >= 0 ? dot_r : static_cast<int>(std::strlen(r));
    for (const char* c = s.a + dot_a + 1; *c; ++c)
      p.emit(l, "%.*s.%c = pow( %.*s.%c , %s )", rlen, r, *c, dot_a, s.a, *c, s.b);
    return r;
  }
  char* d = newString();
  if (!d) return p.register_exhausted();
  p.outputfield2(d, STR_POOL_SLOT_SIZE, r, s.a, s.b);
  p.emit(l, "%s = pow( abs(%s) , %s )", d, s.a, s.b);
  return d;
}

const IntrinsicEntry kExtremumTable[] = {
    {"max", false, max_fn}, {"equation", false, equation}, {"plane", false, plane},
    {"min", false, min_fn}, {"pow", false, pow_fn},
};

}  // namespace

namespace intr {
INTR_FAMILY(kMultiply, kMultiplyTable);
INTR_FAMILY(kTrigonometry, kTrigonometryTable);
INTR_FAMILY(kComponentwise, kComponentwiseTable);
INTR_FAMILY(kClamping, kClampingTable);
INTR_FAMILY(kExtremum, kExtremumTable);
}  // namespace intr
