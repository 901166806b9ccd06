#include "mesh/toolbox/jacobi.h"

#include <cmath>

#include "physics/pobfit.h"

namespace {

constexpr float kPivotTolerance = 1e-8f;
constexpr float kConverged = 1e-8f;
constexpr int kIterations = 500;

// The sum of squares of rows 0 to 2 (fourth column included) with the
// diagonal left out.
float off_measure(const CMatrix& W) {
  float s = 0;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++)
      if (r != c) s += W.m[4 * r + c] * W.m[4 * r + c];
  return s;
}

}  // namespace

CMatrix Jacobi(CMatrix A) {
  CMatrix V;
  V.Id();
  CMatrix W = A;
  for (int it = 0; it < kIterations; it++) {
    float m = 0;
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++)
        if (r != c) m = std::fmax(m, f_abs(W.m[4 * r + c]));
    // The pair (q, p), q < p, preferred in the order (1, 2), (0, 2), (0, 1).
    static const int kPairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    int q = -1, p = -1;
    for (const auto& pair : kPairs)
      if (f_abs(f_abs(W.m[4 * pair[0] + pair[1]]) - m) < kPivotTolerance) {
        q = pair[0];
        p = pair[1];
        break;
      }
    if (q < 0) {
      V.Id();
      return V;
    }
    const float diff = W.m[4 * p + p] - W.m[4 * q + q];
    const float theta = f_abs(diff) > SMALLF ? 0.5f * std::atan(2 * W.m[4 * q + p] / diff) : 0.0f;
    JacobiRotate(W, V, q, p, theta);
    if (off_measure(W) < kConverged) return V;
  }
  return V;
}
