// Scene intrinsics: clip volumes that discard, the point light, the colour
// polynomial, the shadow-map and surface-texture library calls, the distance
// fall-off family, and the morph interpolations.

#include "foundation/textbuf.h"
#include "render/shader/intr_common.h"

namespace {

using intr::metal;

// --- clip volumes -------------------------------------------------------------

char* clip_volume(CVertexProgram& p, char* r, CodeList* l, const char* centre, const char* box) {
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  const char* discard = p.discard_statement;
  p.AddInst2F(l, p.target_family == TARGET_GL ? "if (%s.w>0.001)" : "if (%s.w>0.001f)", centre);
  p.emit_block(l, "{");
  p.emit(l, "%s.xyz = %s.xyz - %s.xyz", t, centre, r);
  if (!box) {
    p.emit(l, "%s.w = length(%s.xyz)", t, t);
    p.emit(l, "if (%s.w<%s.w) %s", t, centre, discard);
  } else {
    const char* c = box == centre ? "w" : nullptr;
    if (c)
      p.emit(l, "if ((abs(%s.x)<%s.w)&&(abs(%s.y)<%s.w)&&(abs(%s.z)<%s.w)) %s", t, box, t, box, t,
             box, discard);
    else
      p.emit(l, "if ((abs(%s.x)<%s.x)&&(abs(%s.y)<%s.y)&&(abs(%s.z)<%s.z)) %s", t, box, t, box, t,
             box, discard);
  }
  p.emit_block(l, "}");
  return r;
}

char* inside_ball(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* b = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  return clip_volume(p, r, l, b, nullptr);
}
char* inside_cube(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* c = p.one_operand(e, TempShape::MaskedLikeResult, r, l);
  return clip_volume(p, r, l, c, c);
}
char* inside_box(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char *c, *h;
  if (!p.two_operands(e, TempShape::MaskedLikeResult, r, l, &c, &h)) return p.missing_comma();
  return clip_volume(p, r, l, c, h);
}

// --- point light and polynomial -----------------------------------------------------

char* lighting(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[4];
  if (!p.fixed_operands(e, 4, a)) return p.parameters_error(e);
  char* t2 = intr::temp(p, TempShape::Plain, r);
  char* t3 = intr::temp(p, TempShape::Plain, r);
  if (!t2 || !t3) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.xyz = %s.xyz - %s.xyz", t2, a[0], a[2]);
  p.emit(l, "%s.w = length(%s.xyz)", t3, t2);
  p.emit(l, "%s.y = dot(%s.xyz,%s.xyz)", t3, t2, a[1]);
  p.emit(l, "%s.y = clamp(-%s.y,0.0f,1.0f)", t3, t3);
  p.emit(l, "%s.x = %s.w/%s.w", t3, a[2], t3);
  p.emit(l, "%s = float4(0.0f,0.0f,0.0f,0.0f)", r);
  p.AddInst2F(l, "if (%s.x<%s.w)", t3, a[3]);
  p.emit_block(l, "{");
  p.emit(l, "%s.rgb=%s.rgb*%s.x*%s.y", r, a[3], t3, t3);
  p.emit_block(l, "}");
  return r;
}

// The pieces of a fixed list as written, or false on a wrong count.
bool raw_pieces(CVertexProgram& p, const char* e, int count, char** out) {
  char* text = p.intrinsic_argument_text(e);
  if (!text[0]) return false;
  return multiple_argument_parse_virg(text, out, 8) == count;
}

char* polynomial(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[8];
  if (!raw_pieces(p, e, 5, a)) return p.parameters_error(e);
  char* x = p.var(a[0], 0);
  if (!metal(p)) return r;
  bool rm = intr::selection(r) > 0, xm = intr::selection(x) > 0;
  p.emit(l, "%s%s = libpolynomial(%s%s,float4(%sf,%sf,%sf,%sf))", r, rm ? "" : ".rgb", x,
         xm ? "" : ".rgb", a[1], a[2], a[3], a[4]);
  return r;
}

// --- library calls ----------------------------------------------------------------

char* shadow_call(CVertexProgram& p, const char* e, char* r, CodeList* l, const char* fn,
                  int count) {
  char* a[8];
  if (!raw_pieces(p, e, count, a)) return p.parameters_error(e);
  char* pos = p.var(a[1], 0);
  char* z = p.var(a[2], 0);
  if (count == 4 && fn[std::strlen(fn) - 1] == 'X')
    p.emit(l, "%s = %s%s(%s,%s,%s)", r, fn, a[0], pos, z, p.var(a[3], 0));
  else
    p.emit(l, "%s = %s%s(%s,%s)", r, fn, a[0], pos, z);
  return r;
}
char* shadow_simple(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return shadow_call(p, e, r, l, "libcalcsimpleshadow", 3);
}
char* shadow_soft(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return shadow_call(p, e, r, l, "libcalcshadowsoft", 3);
}
char* shadow_soft_extended(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return shadow_call(p, e, r, l, "libcalcshadowsoftX", 4);
}
char* shadow_bilinear(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return shadow_call(p, e, r, l, "libshadowbilinear", 4);
}

char* texture_space_simple(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[8];
  if (!raw_pieces(p, e, 3, a) || std::strchr(a[2], '.')) return p.parameters_error(e);
  char* pos = p.var(a[1], 0);
  char* m = p.var(a[2], 0);
  bool rm = intr::selection(r) > 0, pm = intr::selection(pos) > 0;
  p.emit(l, "%s%s = libsimplemouss%s(%s%s,%s)", r, rm ? "" : ".rgb", a[0], pos, pm ? "" : ".xyz",
         m);
  return r;
}

char* texture_space(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[8];
  if (!raw_pieces(p, e, 5, a) || std::strchr(a[3], '.') || p.nb_modifiers(a[2]) != 2 ||
      p.nb_modifiers(a[4]) != 2)
    return p.parameters_error(e);
  char* pos = p.var(a[1], 0);
  char* d = p.var(a[2], 0);
  char* m = p.var(a[3], 0);
  char* t = p.var(a[4], 0);
  bool rm = intr::selection(r) > 0, pm = intr::selection(pos) > 0;
  p.emit(l, "%s%s = libmouss%s(%s%s,%s,%s,%s)", r, rm ? "" : ".rgb", a[0], pos, pm ? "" : ".xyz",
         d, m, t);
  return r;
}

// --- distance fall-off --------------------------------------------------------------
// The factor is 1 up to Range.y, 0 beyond Range.x and (Range.x - d) * Range.z
// between; the distance d is R.w or the value operand.

void block(CVertexProgram& p, CodeList* l, const char* text) { p.emit_block(l, text); }

void fall_off(CVertexProgram& p, CodeList* l, const char* r, const char* d, const char* range) {
  p.AddInst2F(l, "if (%s < %s.y)", d, range);
  block(p, l, "{");
  p.emit(l, "%s.z = 1.0f", r);
  block(p, l, "}");
  block(p, l, "else");
  block(p, l, "{");
  p.AddInst2F(l, "if (%s > %s.x)", d, range);
  block(p, l, "{");
  p.emit(l, "%s.z = 0.0f", r);
  block(p, l, "}");
  block(p, l, "else");
  block(p, l, "{");
  p.emit(l, "%s.z = ( %s.x - %s ) * %s.z", r, range, d, range);
  block(p, l, "}");
  block(p, l, "}");
}

void complete_fall_off(CVertexProgram& p, CodeList* l, const char* out, const char* d,
                       const char* range) {
  p.AddInst2F(l, "if (%s > %s.y)", d, range);
  block(p, l, "{");
  p.AddInst2F(l, "if (%s > %s.x)", d, range);
  block(p, l, "{");
  p.emit(l, "%s = 0.0f", out);
  block(p, l, "}");
  block(p, l, "else");
  block(p, l, "{");
  p.emit(l, "%s *= ( %s.x - %s ) * %s.z", out, range, d, range);
  block(p, l, "}");
  block(p, l, "}");
}

char* range_operand(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* text = p.intrinsic_argument_text(e);
  if (!text[0]) return nullptr;
  return intr::prepared_in_temp(p, text, TempShape::Plain, r, l);
}

// The distance is the length of R.xyz (no norm() exists in the output).
char* fall_off_range_norm(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* range = range_operand(p, e, r, l);
  if (!range) return p.parameters_error(e);
  if (!metal(p)) return r;
  p.emit(l, "%s.w = length( %s.xyz )", r, r);
  fall_off(p, l, r, p.pool_format("%s.w", r), range);
  return r;
}

char* fall_off_range(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* range = range_operand(p, e, r, l);
  if (!range) return p.parameters_error(e);
  if (metal(p)) fall_off(p, l, r, p.pool_format("%s.w", r), range);
  return r;
}

char* fall_off_range_value(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[2];
  if (!p.fixed_operands(e, 2, a)) return p.parameters_error(e);
  if (metal(p)) fall_off(p, l, r, a[0], a[1]);
  return r;
}

char* complete_fall_off_range_value(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[3];
  if (!p.fixed_operands(e, 3, a) || intr::selection(a[2]) == 0) return p.parameters_error(e);
  if (metal(p)) complete_fall_off(p, l, a[2], a[0], a[1]);
  return r;
}

char* complete_fall_off_range(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* a[2];
  if (!p.fixed_operands(e, 2, a) || intr::selection(a[1]) == 0) return p.parameters_error(e);
  if (metal(p)) complete_fall_off(p, l, a[1], p.pool_format("%s.w", r), a[0]);
  return r;
}

const IntrinsicEntry kLightingTable[] = {
    {"InsideBall", false, inside_ball},
    {"InsideCube", false, inside_cube},
    {"InsideBox", false, inside_box},
    {"Lighting", false, lighting},
    {"Polynomial", false, polynomial},
    {"ShadowMappingSimple", false, shadow_simple},
    {"TextureSpaceSimple", false, texture_space_simple},
    {"TextureSpace", false, texture_space},
    {"ShadowMappingSoftExtended", false, shadow_soft_extended},
    {"ShadowMappingSoft", false, shadow_soft},
    {"ShadowMappingBilinear", false, shadow_bilinear},
    {"FallOffRangeNorm", false, fall_off_range_norm},
    {"FallOffRangeValue", false, fall_off_range_value},
    {"FallOffRange", false, fall_off_range},
    {"CompleteFallOffRangeValue", false, complete_fall_off_range_value},
    {"CompleteFallOffRange", false, complete_fall_off_range},
};

// --- morph interpolation ----------------------------------------------------------

// Metal multiplies the matrix on the left of the column vector.
char* interpolation(CVertexProgram& p, const char* e, char* r, CodeList* l, bool normal) {
  char* a[5];
  if (!p.fixed_operands(e, 5, a)) return p.parameters_error(e);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.xyz = %s.xyz * %s.xyz", t, a[0], a[2]);
  p.emit(l, "%s.xyz = %s.xyz * %s.xyz + %s.xyz", t, a[1], a[3], t);
  p.emit(l, normal ? "%s.w = 0.0f" : "%s.w = 1.0f", t);
  p.emit(l, "%s = %s * %s", r, a[4], t);
  return r;
}
char* interpolation_p(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return interpolation(p, e, r, l, false);
}
char* interpolation_n(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return interpolation(p, e, r, l, true);
}

char* interpolate_base(CVertexProgram& p, const char* e, char* r, CodeList* l, bool normal) {
  char* a[3];
  if (!p.fixed_operands(e, 3, a)) return p.parameters_error(e);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.xyz = %s.xyz - %s.xyz", t, a[1], a[0]);
  if (normal)
    p.emit(l, "%s.xyz = %s.xyz * %s.xyz + %s.xyz", r, t, a[2], a[0]);
  else
    p.emit(l, "%s.xyz = %s.xyz * %s.xyz + %s.xyz", r, a[2], t, a[0]);
  p.emit(l, normal ? "%s.w = 0.0f" : "%s.w = 1.0f", r);
  return r;
}
char* interpolate_base_p(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return interpolate_base(p, e, r, l, false);
}
char* interpolate_base_n(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return interpolate_base(p, e, r, l, true);
}

char* interpolate(CVertexProgram& p, const char* e, char* r, CodeList* l, bool normal) {
  char* a[4];
  if (!p.fixed_operands(e, 4, a)) return p.parameters_error(e);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.xyz = %s.xyz - %s.xyz", t, a[1], a[0]);
  if (normal)
    p.emit(l, "%s.xyz = %s.xyz * %s.xyz + %s.xyz", t, t, a[2], a[0]);
  else
    p.emit(l, "%s.xyz = %s.xyz * %s.xyz + %s.xyz", t, a[2], t, a[0]);
  p.emit(l, normal ? "%s.w = 0.0f" : "%s.w = 1.0f", t);
  p.emit(l, "%s = %s * %s", r, a[3], t);
  return r;
}
char* interpolate_p(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return interpolate(p, e, r, l, false);
}
char* interpolate_n(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return interpolate(p, e, r, l, true);
}

const IntrinsicEntry kInterpolationTable[] = {
    {"normal_interpolation", false, interpolation_n},
    {"NormalInterpolation", false, interpolation_n},
    {"interpolation", false, interpolation_p},
    {"Interpolation", false, interpolation_p},
    {"normal_interpolate_base", false, interpolate_base_n},
    {"NormalInterpolateBase", false, interpolate_base_n},
    {"normal_interpolate", false, interpolate_n},
    {"NormalInterpolate", false, interpolate_n},
    {"interpolate_base", false, interpolate_base_p},
    {"InterpolateBase", false, interpolate_base_p},
    {"interpolate", false, interpolate_p},
    {"Interpolate", false, interpolate_p},
};

}  // namespace

namespace intr {
INTR_FAMILY(kLighting, kLightingTable);
INTR_FAMILY(kInterpolation, kInterpolationTable);
}  // namespace intr
