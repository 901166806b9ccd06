#pragma once
// The engine's 4x4 transform. Row-major: element (r, c) is m[4r + c]. Points
// are row vectors multiplied on the left (p' = p x M), so the translation is
// row 3 (m[12..14]). Mul and every "multiply on the right" builder apply
// their transform after the ones already in the matrix.
//
// Euler angles (x, y, z) mean E = X(x) Y(y) Z(z) with
//   X(t) rows (1,0,0) (0,c,-s) (0,s,c), Y(t) rows (c,0,s) (0,1,0) (-s,0,c),
//   Z(t) rows (c,-s,0) (s,c,0) (0,0,1).
// There is no constructor: a matrix is undefined until a setter runs.
#include "foundation/maths.h"

struct CQuaternion;

struct CMatrix {
  float m[16];

  // ---- setters (previous content discarded unless noted) ----
  void Id();
  void Diag(float a, float b, float c, float d);
  void Egal(const CMatrix& M) { *this = M; }
  void Base(const CVector& X, const CVector& Y, const CVector& Z);
  // Only the upper 3x3 block changes: its columns become X, Y, Z.
  void XYZ(const CVector& X, const CVector& Y, const CVector& Z);
  // Only the upper 3x3 block changes, to E of the angles in degrees.
  void BaseRotationDegre(float x, float y, float z);
  // Mirror in the plane a x + b y + c z + d = 0; (a, b, c) is not normalised.
  void Reflection(float a, float b, float c, float d);
  // Flattening onto plane P from light L (w = 1 position, w = 0 direction).
  void ShadowProjection(const CVector4& L, const CPlane& P);
  // Camera at eye looking along dir, rolled by roll degrees; uses `up`.
  void View(const CVector& eye, const CVector& dir, float roll);
  void Transpose(const CMatrix& M);
  // Identity, with the upper block set to the transpose of the inverse of M's
  // upper block (the cofactors over the determinant).
  void Inverse3x3(const CMatrix& M);
  void Inverse4x4(const CMatrix& M);
  // Copy of M with columns 1 and 2 negated.
  void CFrame(const CMatrix& M);
  // Rows become the unit eigenvectors of A's symmetric upper 3x3 block, so
  // V A V^T is diagonal. A is not changed.
  void Jacobi(const CMatrix& A);

  // ---- this = this x B ----
  void Mul(const CMatrix& B);
  void Rotation(float x, float y, float z);
  void Rotation(const CVector& r) { Rotation(r.x, r.y, r.z); }
  void RotationDegre(float x, float y, float z);
  void RotationDegre(const CVector& r) { RotationDegre(r.x, r.y, r.z); }
  // Rotation by +t about the axis (right-hand rule); the axis is used as
  // given, so only a unit axis gives a rotation.
  void RotationAngleVecteur(const CVector& axis, float t);
  void RotationAngleVecteurDegre(const CVector& axis, float t) { RotationAngleVecteur(axis, t * DEG_TO_RAD); }
  void Scaling(float x, float y, float z);
  void Scaling(const CVector& s) { Scaling(s.x, s.y, s.z); }
  // Frames at position p with the x, y or z axis along direction d.
  void Orientation_x(const CVector& p, const CVector& d);
  void Orientation_y(const CVector& p, const CVector& d);
  void Orientation_z(const CVector& p, const CVector& d);
  void Mq(const CQuaternion& q);
  void OrientationQuaternion(const CQuaternion& q);

  // ---- other modifiers ----
  // Adds to m[12..14] only.
  void Translation(float x, float y, float z);
  void Translation(const CVector& t) { Translation(t.x, t.y, t.z); }
  // this = S this S with S = diag(v.x, v.y, v.z, 1).
  void Symetric(const CVector& v);
  // Upper 3x3 block = this block x M's block; the rest stays.
  void mul3x3(const CMatrix& M);

  // ---- readers ----
  CVector getTranslation() const { return {m[12], m[13], m[14]}; }
  CVector row(int i) const { return {m[4 * i], m[4 * i + 1], m[4 * i + 2]}; }
  CVector column(int i) const { return {m[i], m[4 + i], m[8 + i]}; }
  CVector4 row4(int i) const { return {m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]}; }
  CVector4 column4(int i) const { return {m[i], m[4 + i], m[8 + i], m[12 + i]}; }
  CMatrix Transpose() const;
  // Copy without translation.
  CMatrix Transform() const;
  // Lengths of the columns of the upper 3x3 block.
  CVector getScaling() const;
  CMatrix unScale() const;
  CMatrix Inverse3x3() const;
  CMatrix Inverse4x4() const;
  float Trace3x3() const { return m[0] + m[5] + m[10]; }
  float Determinant3x3() const;
  // Sum of the squares of rows 0..2 (all four columns); no square root.
  float Norme3x3() const;
  // Angles (x, y, z) such that Rotation(x, y, z) rebuilds the rotation part.
  void Eulers(float* x, float* y, float* z) const;
  void EulersDegrees(float* x, float* y, float* z) const;
  bool isNan() const;
  char* strlog() const;
};

CMatrix operator*(const CMatrix& a, const CMatrix& b);
// Row-vector product divided by its w (no test for w = 0); w of the result is 1.
CVector4 operator*(const CVector4& v, const CMatrix& M);
// A point times M (w = 1), without the divide.
inline CVector operator*(const CVector& v, const CMatrix& M) {
  const float* a = M.m;
  return {v.x * a[0] + v.y * a[4] + v.z * a[8] + a[12], v.x * a[1] + v.y * a[5] + v.z * a[9] + a[13],
          v.x * a[2] + v.y * a[6] + v.z * a[10] + a[14]};
}
// A direction times M: the 3 x 3 part only, no translation.
inline CVector Rotated(const CVector& v, const CMatrix& M) {
  const float* a = M.m;
  return {v.x * a[0] + v.y * a[4] + v.z * a[8], v.x * a[1] + v.y * a[5] + v.z * a[9],
          v.x * a[2] + v.y * a[6] + v.z * a[10]};
}
