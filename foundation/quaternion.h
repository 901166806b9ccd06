#pragma once
// Rotations as quaternions: s (scalar) first, then the vector part n. The
// identity is (1, 0, 0, 0); the rotation by t about unit axis a is
// (cos(t/2), sin(t/2) a). A row vector times M(q) turns in the right-hand
// sense, like CMatrix::RotationAngleVecteur.
#include "foundation/maths.h"
#include "foundation/matrix.h"

struct CQuaternion {
  float s;
  CVector n;

  void Id() { Init(1.0f, 0.0f, 0.0f, 0.0f); }
  void Init(float as, float x, float y, float z) { s = as; n.Init(x, y, z); }
  // Euler angles in degrees; M(q) equals CMatrix::RotationDegre(x, y, z).
  void SetEuler(float x, float y, float z);
  // t in radians; a zero axis gives (cos(t/2), 0, 0, 0).
  void AxisAngle(const CVector& axis, float t);
  // Half-angle sine and cosine exchanged: the rotation by pi - t.
  void AxisAngleSC(const CVector& axis, float t);
  void GetAxisAngle(CVector* axis, float* angle) const;
  // Standard angles of qZ(z) qY(y) qX(x): the negation of what SetEuler took.
  void GetEulers(float* x, float* y, float* z) const;
  void GetEulersDeg(float* x, float* y, float* z) const;
  // The quaternion of the rotation part of M.
  void From(const CMatrix& M);
  CMatrix Transform() const;
  void Slerp(const CQuaternion& q1, const CQuaternion& q2, float t);
  float Norme() const;
  void Normalise();
  CQuaternion Conjugate() const { return {s, {-n.x, -n.y, -n.z}}; }
  // Conjugate over the length (not the squared length).
  CQuaternion Inverse() const;
  float Dot(const CQuaternion& q) const { return s * q.s + n.dot(q.n); }
  char* strlog() const;
  char* strlogf() const;
};

static_assert(sizeof(CQuaternion) == 16);
