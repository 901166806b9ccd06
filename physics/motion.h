#pragma once
// Small pieces of rigid-body motion shared by the step and the joint
// solver: finiteness tests, the world-axes tensor, the quaternion product
// and the orientation update q <- normalise(q + (h/2) (0, w) q).
#include <cmath>

#include "physics/body.h"

inline bool Finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Finite(const CQuaternion& q) { return std::isfinite(q.s) && Finite(q.n); }

// R^T A R on the 3 x 3 blocks; the rest of the result is the identity's.
inline CMatrix TurnTensor(const CMatrix& R, const CMatrix& A) {
  CMatrix t;
  t.Id();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      float s = 0;
      for (int k = 0; k < 3; k++)
        for (int l = 0; l < 3; l++) s += R.m[4 * k + r] * A.m[4 * k + l] * R.m[4 * l + c];
      t.m[4 * r + c] = s;
    }
  return t;
}

inline CQuaternion Hamilton(const CQuaternion& a, const CQuaternion& b) {
  CQuaternion r;
  r.s = a.s * b.s - a.n.dot(b.n);
  r.n = b.n * a.s + a.n * b.s + cross(a.n, b.n);
  return r;
}

// The orientation turned by w over dt, scalar first, normalised.
inline CQuaternion Turned(const CQuaternion& q0, const CVector& w, float dt) {
  const CQuaternion spin = Hamilton(CQuaternion{0, w}, q0);
  CQuaternion q = q0;
  q.s += spin.s * (dt * 0.5f);
  q.n += spin.n * (dt * 0.5f);
  NormaliseOrientation(q);
  return q;
}

// The body's matrices from its orientation and position: rotation, world
// placement and the world inertia and its inverse.
inline void RefreshMatrices(CPhysicBody& b) {
  const CMatrix R = b.ActualOrientationMatrix();
  b.rotationMatrix = R;
  b.worldMatrix = R;
  b.worldMatrix.Translation(b.position);
  b.inverseInertiaWorld = TurnTensor(R, b.inverseInertia);
  b.inertiaWorld = TurnTensor(R, b.inertia);
}
