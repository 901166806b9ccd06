// Clip-depth conversion, the 4 x 4 grid pick and its interpolations, tangent
// frames, shadow coordinates, parallax offsets and the secondary-scene
// coordinate intrinsics.

#include "foundation/textbuf.h"
#include "render/shader/intr_common.h"

namespace {

using intr::metal;

// A simple argument is translated; an expression is compiled into a fresh
// temporary with the result's selection (or none).
char* argument_value(CVertexProgram& p, const char* text, char* r, CodeList* l, bool masked) {
  if (str_simple(text)) return p.var(text, 0);
  char* t = intr::temp(p, masked ? TempShape::MaskedLikeResult : TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  return p.compile(p.temp_expression(text), t, l);
}

char* convert_clip_z(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* z = argument_value(p, p.intrinsic_argument_text(e), r, l, true);
  if (metal(p)) p.emit(l, "%s = %s", r, z);
  return r;
}

// --- the grid --------------------------------------------------------------------

const char* const kQuarterTests[4] = {"if (%s < 0.25f)", "if ((%s >= 0.25f)&&(%s < 0.5f))",
                                      "if ((%s >= 0.5f)&&(%s < 0.75f))", "if (%s >= 0.75f)"};

void test_line(CVertexProgram& p, CodeList* l, const char* fmt, const char* v) {
  p.AddInst2F(l, fmt, v, v);  // one-sided tests ignore the second value
}

char* quarter(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[6];
  if (!p.fixed_operands(e, 6, a)) return p.parameters_error(e);
  if (!metal(p) || intr::selection(r) == 0) return r;
  static const char letters[] = "xyzw";
  for (int row = 0; row < 4; ++row) {
    test_line(p, l, kQuarterTests[row], a[1]);
    p.emit_block(l, "{");
    for (int col = 0; col < 4; ++col) {
      test_line(p, l, kQuarterTests[col], a[0]);
      p.emit_block(l, "{");
      p.emit(l, "%s = %s.%c", r, a[2 + row], letters[col]);
      p.emit_block(l, "}");
    }
    p.emit_block(l, "}");
  }
  return r;
}

const char* const kCellTests[3] = {"if (%s < 0.333f)", "if ((%s >= 0.333f)&&(%s < 0.666f))",
                                   "if (%s >= 0.666f)"};
const char* const kCellY[3] = {"%s.y = (%s)/0.333f", "%s.y = (%s-0.333f)/0.333f",
                               "%s.y = (%s-0.666f)/0.334f"};
const char* const kCellX[3] = {"%s.x = (%s)/0.333f", "%s.x = (%s-0.333f)/0.333f",
                               "%s.x = (%s-0.666f)/0.334f"};

// Bilinear inside a 3 x 3 cut of the grid; `k` eases the cell position.
char* quarter_interpolate(CVertexProgram& p, const char* e, char* r, CodeList* l, bool eased) {
  char* a[7];
  int n = eased ? 7 : 6;
  if (!p.fixed_operands(e, n, a)) return p.parameters_error(e);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p) || intr::selection(r) == 0) return r;
  const char* x = a[0];
  const char* y = a[1];
  const char* k = eased ? a[2] : nullptr;
  char* const* rows = a + (eased ? 3 : 2);
  static const char letters[] = "xyzw";
  for (int cy = 0; cy < 3; ++cy) {
    test_line(p, l, kCellTests[cy], y);
    p.emit_block(l, "{");
    p.emit(l, kCellY[cy], t, y);
    if (k) p.emit(l, "%s.y = %s.y - %s*sin(%s.y * 6.2831853f)", t, t, k, t);
    const char* A = rows[cy];
    const char* B = rows[cy + 1];
    for (int cx = 0; cx < 3; ++cx) {
      test_line(p, l, kCellTests[cx], x);
      p.emit_block(l, "{");
      p.emit(l, kCellX[cx], t, x);
      if (k) p.emit(l, "%s.x = %s.x - %s*sin(%s.x * 6.2831853f)", t, t, k, t);
      char c0 = letters[cx], c1 = letters[cx + 1];
      p.emit(l, "%s.z = %s.%c + %s.y*(%s.%c - %s.%c)", t, A, c0, t, B, c0, A, c0);
      p.emit(l, "%s.w = %s.%c + %s.y*(%s.%c - %s.%c)", t, A, c1, t, B, c1, A, c1);
      p.emit(l, "%s = %s.z + %s.x*(%s.w - %s.z)", r, t, t, t, t);
      p.emit_block(l, "}");
    }
    p.emit_block(l, "}");
  }
  return r;
}
char* quarter_interpolate_sin(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return quarter_interpolate(p, e, r, l, true);
}
char* quarter_interpolate_plain(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return quarter_interpolate(p, e, r, l, false);
}

const IntrinsicEntry kGridTable[] = {
    {"ConvertClipZ", false, convert_clip_z},
    {"QuarterInterpolateSin", false, quarter_interpolate_sin},
    {"QuarterInterpolate", false, quarter_interpolate_plain},
    {"Quarter", false, quarter},
};

// --- tangent frames, reflection, shadow coordinates, parallax ------------------------

char* relative_to_normal(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[2];
  if (!p.fixed_operands(e, 2, a)) return p.parameters_error(e);
  char* A = intr::temp(p, TempShape::Plain, r);
  char* B = intr::temp(p, TempShape::Plain, r);
  if (!A || !B) return p.register_exhausted();
  if (!metal(p)) return r;
  const char* v = a[0];
  const char* n = a[1];
  p.emit(l, "%s.xyz = float3( %s.z, 0.0f, -%s.x)", B, n, n);
  p.emit(l, "%s.xyz = float3( %s.y, -%s.x, 0.0f)", A, n, n);
  p.emit(l, "if ( length(%s.xyz) < length(%s.xyz) ) %s.xyz=%s.xyz", B, A, B, A);
  p.emit(l, "%s.w = 0.0f", B);
  p.emit(l, "%s = normalize( %s )", B, B);
  p.emit(l, "%s.x = dot(%s,%s)", r, v, B);
  p.emit(l, "%s.xyz = cross( %s.xyz , %s.xyz )", A, n, B);
  p.emit(l, "%s.w = 0.0f", A);
  p.emit(l, "%s.y = dot(%s,%s)", r, v, A);
  p.emit(l, "%s.z = dot(%s,%s)", r, v, n);
  p.emit(l, "%s.w = 0.0f", r);
  return r;
}

char* normal_reflection(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[3];
  if (!p.fixed_operands(e, 3, a)) return p.parameters_error(e);
  if (!metal(p)) return r;
  p.emit(l, "%s = normalize( %s - %s )", r, a[1], a[0]);
  p.emit(l, "%s = normalize( 2.0f * %s - %s )", r, a[2], r);
  return r;
}

char* process_shadow_coord(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[1];
  if (!p.fixed_operands(e, 1, a)) return p.parameters_error(e);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.w = 1.0f / %s.w", t, a[0]);
  p.emit(l, "%s.xy = %s.xy * %s.ww", r, a[0], t);
  p.emit(l, "%s.xy = float2(0.5f,0.5f) + float2(0.5f,-0.5f) * %s.xy", r, r);
  return r;
}

char* eye_position_relative(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[3];
  if (!p.fixed_operands(e, 3, a)) return p.parameters_error(e);
  char* T = intr::temp(p, TempShape::Plain, r);
  char* B = intr::temp(p, TempShape::Plain, r);
  char* s = intr::temp(p, TempShape::Plain, r);
  if (!T || !B || !s) return p.register_exhausted();
  if (!metal(p)) return r;
  const char* n = a[2];
  p.emit(l, "%s = float4(-%s.z,0.0f,%s.x,0.0f)", T, n, n);
  p.emit(l, "%s = float4(%s.y,-%s.x,0.0f,0.0f)", B, n, n);
  p.emit(l, "%s.xy = float2(-%s.y,%s.y)", s, n, n);
  p.emit(l, "if ( %s.x < 0.0f ) %s.x = %s.y", s, s, s);
  p.emit(l, "%s.x = 1.0f - %s.x", s, s);
  p.emit(l, "if ( %s.x < 0.025f ) %s = %s", s, T, B);
  p.emit(l, "%s.xyz = cross( %s.xyz , %s.xyz )", B, n, T);
  p.emit(l, "%s = normalize( %s - %s )", s, a[0], a[1]);
  p.emit(l, "%s.z = dot(%s.xyz , %s.xyz)", r, s, n);
  p.emit(l, "%s.x = dot(%s.xyz , %s.xyz)", r, s, T);
  p.emit(l, "%s.y = dot(%s.xyz , %s.xyz)", r, s, B);
  p.emit(l, "%s.w = 0.0f", r);
  return r;
}

char* displacement(CVertexProgram& p, const char* e, char* r, CodeList* l, bool add) {
  char* a[2];
  if (!p.fixed_operands(e, 2, a)) return p.parameters_error(e);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.a = 0.08f * (%s.a - 0.5f)", t, a[0]);
  if (!add) {
    p.emit(l, "%s.xy = %s.aa * %s.xy", r, t, a[1]);
    return r;
  }
  p.emit(l, "%s.x += %s.a * %s.x", r, t, a[1]);
  p.emit(l, "%s.y -= %s.a * %s.y", r, t, a[1]);
  return r;
}
char* displacement_offset(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return displacement(p, e, r, l, false);
}
char* add_displacement_offset(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return displacement(p, e, r, l, true);
}

const IntrinsicEntry kTangentTable[] = {
    {"RelativeToNormal", false, relative_to_normal},
    {"NormalReflection", false, normal_reflection},
    {"ProcessShadowCoord", false, process_shadow_coord},
    {"EyePositionRelative", false, eye_position_relative},
    {"DisplacementOffset", false, displacement_offset},
    {"AddDisplacementOffset", false, add_displacement_offset},
};

// --- secondary scene -------------------------------------------------------------

char* scale_to_secondary(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* text = p.intrinsic_argument_text(e);
  if (!text[0]) return p.parameters_error(e);
  char* v = argument_value(p, text, r, l, true);
  if (!metal(p)) return r;
  if (intr::selection(r) > 0)
    p.emit(l, "%s = float2(0.5f,0.5f) + float2(0.5f,-0.5f) * %s", r, v);
  else
    p.emit(l, "%s.xy = float2(0.5f,0.5f) + float2(0.5f,-0.5f) * %s.xy", r, v);
  return r;
}

char* secondary_sign(CVertexProgram& p, const char* /*e*/, char* r, CodeList* l) {
  if (!metal(p)) return r;
  int n = intr::selection(r);
  if (n == 0) n = 4;
  if (n > 4) return r;
  p.emit(l, "%s = %s", r, intr::float_constant(p, n, "-1.0"));
  return r;
}

const IntrinsicEntry kSecondaryTable[] = {
    {"ScaleToSecondary", false, scale_to_secondary},
    {"SecondarySign", true, secondary_sign},
};

}  // namespace

namespace intr {
INTR_FAMILY(kGrid, kGridTable);
INTR_FAMILY(kTangent, kTangentTable);
INTR_FAMILY(kSecondary, kSecondaryTable);
}  // namespace intr
