// Vector intrinsics (dot products, scaling, normalisation, bx2, tangents,
// reflection, blends) and the value and colour encodings.

#include "foundation/textbuf.h"
#include "render/shader/intr_common.h"

namespace {

using intr::metal;

// --- dot products ------------------------------------------------------------

char* xyz_if_bare(CVertexProgram& p, char* operand) {
  if (std::strchr(operand, '.') || numb(operand) || p.isfloat(operand)) return operand;
  return p.pool_format("%s.xyz", operand);
}

char* dot_form(CVertexProgram& p, const char* e, char* r, CodeList* l, bool extend) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::Plain, r, l, &a, &b)) return p.missing_comma();
  if (!metal(p)) return r;
  if (extend) {
    a = xyz_if_bare(p, a);
    b = xyz_if_bare(p, b);
  }
  if (intr::selection(r) > 0) {
    p.emit(l, "%s = dot( %s , %s )", r, a, b);
    return r;
  }
  p.emit(l, "%s.x = dot( %s , %s )", r, a, b);
  p.emit(l, "%s = %s.xxxx", r, r);
  return r;
}
char* dot(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return dot_form(p, e, r, l, true);
}
char* dot4(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return dot_form(p, e, r, l, false);
}

// A masked result takes the scalar in one line ("r.x.x" and "r.x.xxxx" are
// no Metal).
char* dot_sat(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b)) return p.missing_comma();
  if (!metal(p)) return r;
  if (intr::selection(r) > 0) {
    p.emit(l, "%s = saturate( dot( %s.xyz , %s.xyz ) )", r, a, b);
    return r;
  }
  p.emit(l, "%s.x = saturate( dot( %s.xyz , %s.xyz ) )", r, a, b);
  p.emit(l, "%s = %s.xxxx", r, r);
  return r;
}

char* dotbx2(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b)) return p.missing_comma();
  char* t1 = intr::temp(p, TempShape::Plain, r);
  char* t2 = intr::temp(p, TempShape::Plain, r);
  if (!t1 || !t2) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.xyz = %s.xyz - float3( 0.5f, 0.5f, 0.5f)", t1, a);
  p.emit(l, "%s.xyz = %s.xyz - float3( 0.5f, 0.5f, 0.5f)", t2, b);
  if (intr::selection(r) > 0) {
    p.emit(l, "%s = 4.0f * dot( %s.xyz , %s.xyz )", r, t1, t2);
    return r;
  }
  p.emit(l, "%s.x = dot( %s.xyz , %s.xyz )", r, t1, t2);
  p.emit(l, "%s = 4.0f * %s.xxxx", r, r);
  return r;
}

// --- scale, load, unpacking and normalisation ------------------------------------

char* scale(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* text = p.intrinsic_argument_text(e);
  int comma = str_char_prt(text, ',');
  if (comma < 0) return p.missing_comma();
  text[comma] = 0;
  if (!str_simple(text) || intr::selection(r) > 0) return nullptr;
  char* a = p.var(text, 0);
  char* b = p.prepare_operand(text + comma + 1, TempShape::Plain, r, l);
  p.emit(l, "%s.xyz = %s.xyz * %s", r, a, b);
  p.emit(l, p.target_family == TARGET_GL || p.metal_output == 1 ? "%s.w = 1.0" : "%s.w = 1.0f", r);
  return r;
}

char* load(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* text = p.intrinsic_argument_text(e);
  if (!str_simple(text) || intr::selection(r) > 0) return nullptr;
  p.emit(l, "%s.xyz = %s.xyz", r, p.var(text, 0));
  p.emit(l, p.target_family == TARGET_GL ? "%s.w = 1.0" : "%s.w = 1.0f", r);
  return r;
}

char* half_scale(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = intr::prepared_in_temp(p, p.intrinsic_argument_text(e), TempShape::Plain, r, l);
  if (!metal(p)) return r;
  p.emit(l, "%s.xyz = %s.xyz * 2.0f - float3(1.0f,1.0f,1.0f)", r, x);
  p.emit(l, "%s.w = 0.0f", r);
  return r;
}

char* half_scale_normalize(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* text = p.intrinsic_argument_text(e);
  if (!text[0]) return p.parameters_error(e);
  char* x = intr::prepared_in_temp(p, text, TempShape::Plain, r, l);
  if (!metal(p)) return r;
  p.emit(l, "%s.xyz = %s.xyz - float3(0.5f,0.5f,0.5f)", r, x);
  p.emit(l, "%s.xyz = normalize( %s.xyz )", r, r);
  p.emit(l, "%s.w = 0.0f", r);
  return r;
}

char* normalize(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  if (!intr::temp(p, TempShape::Plain, r)) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.xyz = normalize( %s.xyz )", r, x);
  p.emit(l, "%s.w = 0.0f", r);
  return p.pool_text(r);
}

char* norm(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  if (!intr::temp(p, TempShape::Plain, r)) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s = length( %s )", r, x);
  return p.pool_text(r);
}

char* normecarree(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = p.one_operand(e, TempShape::Plain, r, l);
  if (metal(p)) p.emit(l, "%s = %s.x*%s.x + %s.y*%s.y + %s.z*%s.z ", r, x, x, x, x, x, x);
  return r;
}

char* inv(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = intr::prepared_in_temp(p, p.intrinsic_argument_text(e), TempShape::Plain, r, l);
  if (!metal(p)) return r;
  p.emit(l, "%s = 1.0f / length(%s.xyz)", r, x);
  return p.pool_text(r);
}

char* lit(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  if (metal(p)) p.emit(l, "%s = %s", r, x);
  return p.pool_text(r);
}

char* bx2(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = intr::prepared_in_temp(p, p.intrinsic_argument_text(e), TempShape::ShapedLikeResult,
                                   r, l);
  p.component_check(x, r);
  int n = static_cast<int>(p.nb_modifiers(r));
  if (!metal(p) || n < 1 || n > 4) return r;
  p.emit(l, "%s = 2.0f * (%s - %s)", r, x, intr::float_constant(p, n, "0.5f"));
  return r;
}

// Two vectors perpendicular to a; the longer one is kept.
char* tangent(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b)) return p.missing_comma();
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.xyz = cross( -%s.xyz, %s.xyz )", r, a, b);
  p.emit(l, "%s.xyz = cross( float3(0.0f,%s.z,%s.y), %s.xyz )", t, a, a, b);
  p.emit(l, "if ( length(%s.xyz) < length(%s.xyz) ) %s.xyz=%s.xyz", r, t, r, t);
  p.emit(l, "%s.w = 0.0f", r);
  return r;
}

char* reflect(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b)) return p.missing_comma();
  if (metal(p)) p.emit(l, "%s = reflect( %s , %s )", r, a, b);
  return r;
}

char* three(CVertexProgram& p, const char* e, char* r, CodeList* l, const char* fmt) {
  char *a, *b, *c;
  if (!p.three_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b, &c))
    return p.missing_comma();
  // The three have the same names in GLSL.
  if (metal(p) || p.target_family == TARGET_GL) p.emit(l, fmt, r, a, b, c);
  return r;
}
char* refract(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return three(p, e, r, l, "%s = refract( %s , %s , %s)");
}
char* mix_sat(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  // GLSL has no saturate(): the clamp to 0..1 is written out.
  if (p.target_family == TARGET_GL) return three(p, e, r, l, "%s = clamp( mix( %s , %s , %s) , 0.0, 1.0)");
  return three(p, e, r, l, "%s = saturate( mix( %s , %s , %s) )");
}
char* mix(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return three(p, e, r, l, "%s =  mix( %s , %s , %s  )");
}
char* smoothstep(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return three(p, e, r, l, "%s = smoothstep( %s , %s , %s )");
}

char* coord(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* x = p.var(p.intrinsic_argument_text(e), 0);
  if (p.target_family == TARGET_EMULATION)
    p.emit(l, "MOV %s,%s", r, x);
  else
    p.emit(l, "%s = %s", r, x);
  return r;
}

const IntrinsicEntry kVectorTable[] = {
    {"dot_sat", false, dot_sat},
    {"dotofbx2", false, dotbx2},
    {"dotbx2", false, dotbx2},
    {"dot4", false, dot4},
    {"dot", false, dot},
    {"scale", false, scale},
    {"HalfScale", false, half_scale},
    {"HalfScaleNormalize", false, half_scale_normalize},
    {"HalfScaleNorm", false, half_scale_normalize},
    {"load", false, load},
    {"refract", false, refract},
    {"mix_sat", false, mix_sat},
    {"lerp_sat", false, mix_sat},
    {"mix", false, mix},
    {"lerp", false, mix},
    {"smoothstep", false, smoothstep},
    {"coord", false, coord},
    {"normalise", false, normalize},
    {"normalize", false, normalize},
    {"norme", false, norm},
    {"norm", false, norm},
    {"normecarree", false, normecarree},
    {"inv", false, inv},
    {"lit", false, lit},
    {"bx2", false, bx2},
    {"tgt", false, tangent},
    {"tangent", false, tangent},
    {"reflect", false, reflect},
};

// --- value and colour encodings ---------------------------------------------------

// The value operand: itself when it has a mask, else its x.
char* value_of(CVertexProgram& p, const char* operand) {
  if (str_last_char(operand, '.') >= 0 || numb(operand) || p.isfloat(operand))
    return p.pool_text(operand);
  return p.pool_format("%s.x", operand);
}

char* rgb_to_intensity(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* c = p.one_operand(e, TempShape::Plain, r, l);
  if (metal(p)) p.emit(l, "%s = 0.3f * %s.r + 0.6f * %s.g + 0.1f * %s.b", r, c, c, c);
  return r;
}

char* signed_value16_to_rgb(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* v = value_of(p, p.one_operand(e, TempShape::MaskedLikeResult, r, l));
  char* u = intr::temp(p, TempShape::Scalar, r);
  if (!u) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s =  0.5f * (1.0f + %s)", u, v);
  p.emit(l, "%s.x = fract( 255.0f * %s )", r, u);
  p.emit(l, "%s.y = floor( 255.0f * %s) / 255.0f", r, u);
  p.emit(l, "%s.zw = float2(0.0f,0.0f)", r);
  return r;
}

char* rgb_to_signed_value16(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* c = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  if (!metal(p)) return r;
  p.emit(l, "%s.x = (255.0f * %s.g + %s.r)/255.0f", r, c, c);
  p.emit(l, "%s.x = 2.0f * %s.x - 1.0f", r, r);
  p.emit(l, "%s = %s.xxxx", r, r);
  return r;
}

char* rgb_to_two_value16(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* c = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  if (!metal(p)) return r;
  p.emit(l, "%s.x = (255.0f * %s.g + %s.r)/255.0f", r, c, c);
  p.emit(l, "%s.x = 2.0f * %s.x - 1.0f", r, r);
  p.emit(l, "%s.y = (255.0f * %s.a + %s.b)/255.0f", r, c, c);
  p.emit(l, "%s.y = 2.0f * %s.y - 1.0f", r, r);
  p.emit(l, "%s.zw = float2(0.0f,0.0f)", r);
  return r;
}

char* two_value16_to_rgb(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b)) return p.missing_comma();
  if (!metal(p)) return r;
  p.emit(l, "%s.x = 0.5f + 0.5f * (%s)", r, a);
  p.emit(l, "%s.w = 0.5f + 0.5f * (%s)", r, b);
  p.emit(l, "%s.y = floor( 255.0f * %s.x ) / 255.0f", r, r);
  p.emit(l, "%s.x = fract( 255.0f * %s.x )", r, r);
  p.emit(l, "%s.z = fract( 255.0f * %s.w )", r, r);
  p.emit(l, "%s.w = floor( 255.0f * %s.w ) / 255.0f", r, r);
  return r;
}

char* half_value16_to_rgb(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *a, *b;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &a, &b)) return p.missing_comma();
  if (!metal(p)) return r;
  p.emit(l, "%s.x = 0.5f + 0.5f * (%s)", r, a);
  p.emit(l, "%s.w = 0.5f + 0.5f * (%s)", r, b);
  p.emit(l, "%s.y = fract( 255.0f * %s.w )", r, r);
  p.emit(l, "%s.z = floor( 255.0f * %s.w ) / 255.0f", r, r);
  p.emit(l, "%s.w = 1.0f", r);
  return r;
}

// The two channel letters after "Name." (p low part, q high part), or 0.
bool channels(const char* e, const char* name, char& lo, char& hi) {
  const char* s = e + std::strlen(name);
  if (!s[0] || !s[1] || s[2] != '(') return false;
  lo = s[0];
  hi = s[1];
  return std::strchr("xyzwrgba", lo) && std::strchr("xyzwrgba", hi);
}

char* value16_to_rgb_channels(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char lo, hi;
  if (!channels(e, "Value16ToRGB.", lo, hi)) return p.parameters_error(e);
  char* v = value_of(p, p.one_operand(e, TempShape::MaskedLikeResult, r, l));
  if (!metal(p)) return r;
  p.emit(l, "%s.%c = fract( 255.0f * %s )", r, lo, v);
  p.emit(l, "%s.%c = floor( 255.0f * %s) / 255.0f", r, hi, v);
  return r;
}

char* value16_to_rgb(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* v = value_of(p, p.one_operand(e, TempShape::MaskedLikeResult, r, l));
  if (!metal(p)) return r;
  p.emit(l, "%s.x = fract( 255.0f * %s )", r, v);
  p.emit(l, "%s.y = floor( 255.0f * %s) / 255.0f", r, v);
  p.emit(l, "%s.zw = float2(0.0f,0.0f)", r);
  return r;
}

char* rgb_to_value16_channels(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char lo, hi;
  if (!channels(e, "RGBToValue16.", lo, hi)) return p.parameters_error(e);
  char* c = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  if (!metal(p)) return r;
  p.emit(l, "%s.x = (255.0f * %s.%c + %s.%c)/255.0f", r, c, hi, c, lo);
  p.emit(l, "%s = %s.xxxx", r, r);
  return r;
}

char* rgb_to_value16(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* c = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  if (!metal(p)) return r;
  p.emit(l, "%s.x = (255.0f * %s.g + %s.r)/255.0f", r, c, c);
  p.emit(l, "%s = %s.xxxx", r, r);
  return r;
}

const char kSpread[] =
    "%s = fract(%s * float4(256.0f*256.0f*256.0f, 256.0f*256.0f, 256.0f, 1.0f))";
const char kCarry[] = "%s.yzw -= %s.xyz * float3(1.0f/256.0f, 1.0f/256.0f, 1.0f/256.0f)";
const char kGather[] =
    "%s.x = dot(%s , float4(1.0f/(256.0f*256.0f*256.0f), 1.0f/(256.0f*256.0f), 1.0f/256.0f, "
    "1.0f))";

char* signed_value_to_rgb(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* v = value_of(p, p.one_operand(e, TempShape::MaskedLikeResult, r, l));
  char* u = intr::temp(p, TempShape::Scalar, r);
  if (!u) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s =  0.5f * (1.0f + %s)", u, v);
  p.emit(l, kSpread, r, u);
  p.emit(l, kCarry, r, r);
  return r;
}

char* rgb_to_signed_value(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* c = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  if (!metal(p)) return r;
  p.emit(l, kGather, r, c);
  p.emit(l, "%s.x = 2.0f * %s.x - 1.0f", r, r);
  p.emit(l, "%s = %s.xxxx", r, r);
  return r;
}

char* value_to_rgb(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* v = value_of(p, p.one_operand(e, TempShape::MaskedLikeResult, r, l));
  if (!metal(p)) return r;
  p.emit(l, kSpread, r, v);
  p.emit(l, kCarry, r, r);
  return r;
}

char* rgb_to_value(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* c = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  if (!metal(p)) return r;
  p.emit(l, kGather, r, c);
  p.emit(l, "%s = %s.xxxx", r, r);
  return r;
}

const IntrinsicEntry kEncodingTable[] = {
    {"RGBToIntensity", false, rgb_to_intensity},
    {"SignedValue16ToRGB", false, signed_value16_to_rgb},
    {"RGBToSignedValue16", false, rgb_to_signed_value16},
    {"RGBToTwoValue16", false, rgb_to_two_value16},
    {"TwoValue16ToRGB", false, two_value16_to_rgb},
    {"halfValue16ToRGB", false, half_value16_to_rgb},
    {"Value16ToRGB.", true, value16_to_rgb_channels},
    {"Value16ToRGB", false, value16_to_rgb},
    {"RGBToValue16.", true, rgb_to_value16_channels},
    {"RGBToValue16", false, rgb_to_value16},
    {"SignedValueToRGB", false, signed_value_to_rgb},
    {"RGBToSignedValue", false, rgb_to_signed_value},
    {"ValueToRGB", false, value_to_rgb},
    {"RGBToValue", false, rgb_to_value},
};

}  // namespace

namespace intr {
INTR_FAMILY(kVector, kVectorTable);
INTR_FAMILY(kEncoding, kEncodingTable);
}  // namespace intr
