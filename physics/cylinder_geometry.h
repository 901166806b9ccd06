#pragma once
// Pieces of cylinder geometry shared by the cylinder tests against balls,
// cylinders and box trees.
#include "physics/body.h"

// Normalised with the processor's estimate and one Newton step; a zero
// vector stays zero.
inline CVector UnitRefined(const CVector& v) {
  const float d = v.NormeCarree();
  if (!(d > 0.0f)) return {0, 0, 0};
  return v * rsqrt_refined(d);
}

inline CVector CylinderAxisWorld(const CPhysicBody& b) { return UnitRefined(b.cylinderAxis * b.rotationMatrix); }

// Distance of X from the line through A along unit u.
inline float DistanceToAxis(const CVector& X, const CVector& A, const CVector& u) {
  const CVector r = X - A;
  return (r - u * r.dot(u)).Norme();
}

// The roots of a t^2 + b t + c = 0 into r1, r2 (+ then - the root of the
// discriminant); they are not written when *disc < 0.
void ResoudAttBtC(float a, float b, float c, float* r1, float* r2, float* disc);
