// The script's approximate sine and cosine: a parabola through 0, pi/2 and
// pi on each half period, refined once in the fast forms. Single precision
// throughout, with the exact constant bits the scripts were tuned on.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/compiler/rsscript.h"

namespace {

float from_bits(uint32_t b) {
  float f;
  memcpy(&f, &b, 4);
  return f;
}

const float INV_PI = from_bits(0x3EA2F983);
const float PI_F = from_bits(0x40490FDB);
const float LINEAR = from_bits(0x3FA2F983);
const float QUADRATIC = from_bits(0xBECF817A);
const float REFINE = from_bits(0x3E666666);

float absmax(float v) { return v > -v ? v : -v; }

float parabola(float a, bool refine) {
  // The half-period count: NaN and values past the int range count as 0,
  // as the compiled code's conversion guard does.
  long long n = (std::isfinite(a) && std::fabs(a) < 2147483648.0f) ? static_cast<long long>(a) : 0;
  float f = a - std::trunc(a);
  float t = f * PI_F;
  float y = (absmax(t) * QUADRATIC + LINEAR) * t;
  if (refine) y = (absmax(y) * y - y) * REFINE + y;
  return (n & 1) ? -y : y;
}

}  // namespace

float sinfast(float x) { return parabola(x * INV_PI, true); }
float cosfast(float x) { return parabola(x * INV_PI + 0.5f, true); }
float sinquick(float x) { return parabola(x * INV_PI, false); }
float cosquick(float x) { return parabola(x * INV_PI + 0.5f, false); }
float __absf(float x) { return absmax(x); }
