#include "script/codegen/fastmath.h"

float BytecodeSin(float a, bool refine, bool cosine) {
  float t = a * 0.31830987f;
  if (cosine) t = t + 0.5f;
  int32_t k = ScriptTruncate(t);
  float f = t - static_cast<float>(k);
  // Past the int range the fraction is meaningless: the value stays finite.
  if (k == std::numeric_limits<int32_t>::min()) f = 0.0f;
  float y = 3.1415927f * f;
  float s = y >= 0 ? -1.2732395f : 1.2732395f;
  float v = (f * s + 1.2732395f) * y;
  if (refine) {
    float m = v < 0 ? -v : v;
    v = (m * v - v) * 0.225f + v;
  }
  return (k & 1) ? -v : v;
}
