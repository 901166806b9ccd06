// Packed-depth shadow-map tests and the bounds-view tests of a shadow
// coordinate.

#include <cstdlib>

#include "foundation/textbuf.h"
#include "render/shader/intr_common.h"

namespace {

using intr::metal;

const char* const kBoundTests[5] = {"if (%s.x < %sf) %s = %s", "if (%s.y < %sf) %s = %s",
                                    "if (%s.x > %sf) %s = %s", "if (%s.y > %sf) %s = %s",
                                    "if (%s.z < %sf) %s = %s"};
const char* const kBounds[5] = {"0.001", "0.001", "0.999", "0.999", "0.001"};

void bound_tests(CVertexProgram& p, CodeList* l, const char* sc, const char* target,
                 const char* value) {
  for (int i = 0; i < 5; ++i) p.emit(l, kBoundTests[i], sc, kBounds[i], target, value);
}

char* bounds_value(CVertexProgram& p, const char* e, char* r, CodeList* l, bool* empty) {
  char* text = p.intrinsic_argument_text(e);
  *empty = !text[0];
  if (*empty) return nullptr;
  if (str_simple(text)) return p.var(text, 0);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  return p.compile(p.temp_expression(text), t, l);
}

char* bounds_integrate(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  bool empty;
  char* sc = bounds_value(p, e, r, l, &empty);
  if (empty) return p.parameters_error(e);
  if (metal(p) && intr::selection(r) > 0) bound_tests(p, l, sc, r, "1.0f");
  return r;
}

char* bounds_affect(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  bool empty;
  char* sc = bounds_value(p, e, r, l, &empty);
  if (empty) return p.parameters_error(e);
  if (metal(p) && intr::selection(r) > 0) bound_tests(p, l, sc, r, "0.0f");
  return r;
}

// Any result: an unmasked one takes the factor in w.
char* bounds_view(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  bool empty;
  char* sc = bounds_value(p, e, r, l, &empty);
  if (empty) return p.parameters_error(e);
  if (!metal(p)) return r;
  char* target = intr::selection(r) > 0 ? p.pool_text(r) : p.pool_format("%s.w", r);
  p.emit(l, "%s = 1.0f", target);
  bound_tests(p, l, sc, target, "0.0f");
  return r;
}

// Samples the packed depth at sc, compares it with d and applies the bounds
// test. The nested compilations release only the temporaries taken after t,
// so that t stays held while it is still written and read.
char* shadow_mapping(CVertexProgram& p, const char* e, char* r, CodeList* l, bool integrate) {
  char* text = p.intrinsic_argument_text(e);
  char* a[8];
  if (!text[0] || multiple_argument_parse_virg(text, a, 8) != 3) return p.parameters_error(e);
  char* sc = p.var(a[0], 0);
  char* d = p.var(a[1], 0);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p)) return r;
  int mark = p.temporary_mark;
  int after_t = std::atoi(t + 1) + 1;

  char* sampled = p.pool_text(t);
  p.compile(p.pool_format("sample(%s,%s.xy)", a[2], sc), sampled, l);
  p.close_temp_register(after_t);
  p.emit(l,
         "%s.x = dot(%s , float4(1.0f/(256.0f*256.0f*256.0f), 1.0f/(256.0f*256.0f), 1.0f/256.0f, "
         "1.0f))",
         t, t);
  p.emit(l, integrate ? "%s.x = ( %s >= %s.x ) ? 0.0f : 1.0f" : "%s.x = ( %s >= %s.x ) ? 1.0f : 0.0f",
         t, d, t);
  char* bounded = p.pool_format("%s.x", t);
  p.compile(p.pool_format(integrate ? "BoundsViewIntegrate(%s)" : "BoundsViewAffect(%s)", sc),
            bounded, l);
  p.close_temp_register(after_t);
  p.temporary_mark = mark;
  p.emit(l, intr::selection(r) > 0 ? "%s = %s.x" : "%s.x = %s.x", r, t);
  return r;
}
char* shadow_integrate(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return shadow_mapping(p, e, r, l, true);
}
char* shadow_plain(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return shadow_mapping(p, e, r, l, false);
}

const IntrinsicEntry kShadowTable[] = {
    {"CalculateShadowMappingIntegrate", false, shadow_integrate},
    {"CalculateShadowMapping", false, shadow_plain},
    {"BoundsViewIntegrate", false, bounds_integrate},
    {"BoundsViewAffect", false, bounds_affect},
    {"BoundsView", false, bounds_view},
};

}  // namespace

namespace intr {
INTR_FAMILY(kShadow, kShadowTable);
}  // namespace intr
