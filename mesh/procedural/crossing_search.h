#pragma once

// The false-position search for the level between two grid corners, with
// the field's sampling passed in so a field can have it inlined. Every
// field runs these same float operations in this order, so a crossing has
// the same bits whichever way its samples are taken.

#include <cmath>

#include "foundation/maths.h"

inline CVector CrossingLerp(const CVector& a, const CVector& b, float t) {
  CVector r;
  r.Init(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
  return r;
}

// Between the end at or above level L (A) and the other: at most K
// refinements, stopping once a sample lies within T of the level.
template <class SampleFn>
[[gnu::always_inline]] inline CVector FalsePositionCrossing(const CVector& p1, const CVector& p2, float f1, float f2, float L, int K,
                                     float T, SampleFn&& sample) {
  CVector a = f1 >= L ? p1 : p2, b = f1 >= L ? p2 : p1;
  float fa = f1 >= L ? f1 : f2, fb = f1 >= L ? f2 : f1;
  if (!((fa > L && L > fb) || (fa < L && L < fb))) return a;
  float t = (L - fa) / (fb - fa);
  CVector x = CrossingLerp(a, b, t);
  float m = sample(x);
  for (int n = 0; n < K && fabsf(m - L) > T; n++) {
    if (m >= L) a = x, fa = m;
    else b = x, fb = m;
    t = (L - fa) / (fb - fa);
    x = CrossingLerp(a, b, t);
    m = sample(x);
  }
  if (m >= L) a = x, fa = m;
  else b = x, fb = m;
  t = (L - fa) / (fb - fa);
  return CrossingLerp(a, b, t);
}
