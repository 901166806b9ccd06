#include "mesh/toolbox/jacobi.h"

#include <cmath>

#include "mesh/editing/pobfit.h"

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

// The Jacobi iteration of both solvers. `quarterTurn` gives a pivot pair
// with equal diagonal elements the turn that clears it (a quarter turn's
// half, with the pivot's sign) instead of none; `keepPair` rotates the
// previous pair again when no pair is accepted instead of answering the
// identity.
static CMatrix JacobiIterate(CMatrix A, bool quarterTurn, bool keepPair) {
  CMatrix V;
  V.Id();
  CMatrix W = A;
  int q = 1, p = 2;
  for (int it = 0; it < kIterations; it++) {
    float m = 0;
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++)
        if (r != c) m = std::fmax(m, f_abs(W.m[4 * r + c]));
    // The pair (q, p), q < p, preferred in the order (1, 2), (0, 2), (0, 1).
    static const int kPairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    bool found = false;
    for (const auto& pair : kPairs)
      if (f_abs(f_abs(W.m[4 * pair[0] + pair[1]]) - m) < kPivotTolerance) {
        q = pair[0];
        p = pair[1];
        found = true;
        break;
      }
    if (!found && !keepPair) {
      V.Id();
      return V;
    }
    const float diff = W.m[4 * p + p] - W.m[4 * q + q];
    const float pivot = W.m[4 * q + p];
    float theta = 0;
    if (f_abs(diff) > SMALLF)
      theta = 0.5f * std::atan(2 * pivot / diff);
    else if (quarterTurn && pivot != 0)
      theta = pivot > 0 ? PI / 4 : -PI / 4;
    JacobiRotate(W, V, q, p, theta);
    if (off_measure(W) < kConverged) return V;
  }
  return V;
}

CMatrix Jacobi(CMatrix A) { return JacobiIterate(A, false, false); }

CMatrix JacobiResolve(CMatrix A) { return JacobiIterate(A, true, true); }
