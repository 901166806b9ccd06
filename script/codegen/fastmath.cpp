#include "script/codegen/fastmath.h"

#include <cmath>

#include "foundation/maths.h"

float BytecodeSin(float a, bool refine, bool cosine) {
  float t = a * 0.31830987f;
  if (cosine) t = t + 0.5f;
  // Past the int range (and for NaN) the half-period count is 0; the
  // fraction of a huge value is 0 and that of NaN stays NaN.
  const bool in_range = t >= -2147483648.0f && t < 2147483648.0f;
  int32_t k = in_range ? static_cast<int32_t>(t) : 0;
  float f = t - std::trunc(t);
  float y = PI * f;
  float s = y >= 0 ? -1.2732395f : 1.2732395f;
  float v = (f * s + 1.2732395f) * y;
  if (refine) {
    float m = v < 0 ? -v : v;
    v = (m * v - v) * 0.225f + v;
  }
  return (k & 1) ? -v : v;
}
