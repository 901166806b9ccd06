// Temporaries and tables shared by the intrinsic families.

#include "render/shader/intr_common.h"

#include "foundation/textbuf.h"

namespace intr {

namespace {
const char* const kMasks[] = {"", ".x", ".xy", ".xyz", ""};
}

char* temp(CVertexProgram& p, TempShape shape, const char* result) {
  int t = p.new_temp_register();
  if (t < 0) return nullptr;
  char* name = p.pool_format("r%d", t);
  if (shape == TempShape::MaskedLikeResult) {
    p.resfield(result, name, STR_POOL_SLOT_SIZE);
  } else if (shape == TempShape::ShapedLikeResult) {
    int n = selection(result);
    if (n >= 1 && n <= 3) qor::str_append(name, STR_POOL_SLOT_SIZE, kMasks[n]);
  } else if (shape == TempShape::Scalar) {
    qor::str_append(name, STR_POOL_SLOT_SIZE, ".x");
  }
  return name;
}

char* prepared_in_temp(CVertexProgram& p, const char* text, TempShape shape, const char* result,
                       CodeList* list) {
  char* t = temp(p, shape, result);
  if (!t) return p.register_exhausted();
  if (str_simple(text)) return p.var(text, 0);
  return p.compile(p.temp_expression(text), t, list);
}

const char* float_type(int n) {
  static const char* const types[] = {"float", "float", "float2", "float3", "float4"};
  return types[n >= 1 && n <= 4 ? n : 1];
}

char* float_constant(CVertexProgram& p, int n, const char* v) {
  if (n < 2 || n > 4) return p.pool_text(v);
  if (n == 2) return p.pool_format("float2(%s,%s)", v, v);
  if (n == 3) return p.pool_format("float3(%s,%s,%s)", v, v, v);
  return p.pool_format("float4(%s,%s,%s,%s)", v, v, v, v);
}

const IntrinsicEntry* find_family_intrinsic(const char* expression) {
  static const Family* const families[] = {
      &kSampling,      &kMultiply, &kLighting, &kTrigonometry, &kInterpolation,
      &kEncoding,      &kClamping, &kComponentwise, &kVector,  &kGrid,
      &kTangent,       &kShadow,   &kSecondary,     &kExtremum};
  for (const Family* f : families)
    for (int i = 0; i < f->count; ++i) {
      const IntrinsicEntry& e = f->entries[i];
      if (e.prefix ? str_match00(expression, e.name) : str_match0(expression, e.name)) return &e;
    }
  return nullptr;
}

}  // namespace intr
