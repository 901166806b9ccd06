#pragma once
// Barycentric weights of a point over a triangle, from the edge vectors.
#include <cmath>

#include "foundation/maths.h"

// Weights (w0, w1, w2) with p = w0 p0 + w1 p1 + w2 p2 for the point
// projected onto the triangle's plane; false for a degenerate triangle.
// Unlike inverting the matrix of the corner positions, this holds for a
// triangle whose plane passes through the origin.
inline bool Barycentric(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p, float w[3]) {
  const CVector e1 = p1 - p0, e2 = p2 - p0, d = p - p0;
  const double d00 = dot(e1, e1), d01 = dot(e1, e2), d11 = dot(e2, e2);
  const double d20 = dot(d, e1), d21 = dot(d, e2);
  const double den = d00 * d11 - d01 * d01;
  if (!(std::fabs(den) > 1e-12 * (d00 * d11))) return false;
  const double b = (d11 * d20 - d01 * d21) / den, c = (d00 * d21 - d01 * d20) / den;
  w[0] = (float)(1.0 - b - c);
  w[1] = (float)b;
  w[2] = (float)c;
  return std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]);
}
