#include "mesh/toolbox/texels.h"

#include <cmath>
#include <cstdlib>

int ComparePTex(const unsigned char* a, const unsigned char* b, int width, int height) {
  int score = width * height;
  if (width <= 0 || height <= 0 || !a || !b) return score;
  int agreed = 0, agreedBefore = 0;
  const int64_t n = int64_t(width) * height;
  for (int64_t p = 0; p < n; p++) {
    const unsigned char* x = a + p * 4;
    const unsigned char* y = b + p * 4;
    if (x[0] + x[1] + x[2] == 0 || y[0] + y[1] + y[2] == 0) continue;
    const int d = std::abs(x[0] - y[0]) + std::abs(x[1] - y[1]) + std::abs(x[2] - y[2]);
    if (d <= 3) {
      score -= 1 + agreedBefore + agreed;
      agreedBefore = agreed;
      agreed = 1;
    } else {
      agreed = agreedBefore = 0;
    }
  }
  return score;
}

namespace {

// trunc(n t) mod n in 0..n-1. The product is reduced in double, so a
// coordinate far outside the image still lands in it.
int64_t wrap(int n, float t) {
  const double k = std::trunc(double(n) * double(t));
  double r = std::fmod(k, double(n));
  if (r < 0) r += n;
  return int64_t(r);
}

}  // namespace

int64_t TexelIndex(int width, int height, float u, float v) {
  if (width <= 0 || height <= 0 || !std::isfinite(u) || !std::isfinite(v)) return -1;
  return wrap(width, u) + int64_t(width) * wrap(height, v);
}
