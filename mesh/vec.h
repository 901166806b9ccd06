#pragma once
// Small inline vector helpers for the mesh loops (component arithmetic on
// the plain CVector record).
#include <cmath>

#include "foundation/maths.h"
#include "foundation/matrix.h"

namespace meshv {

inline CVector make(float x, float y, float z) { CVector v; v.x = x; v.y = y; v.z = z; return v; }
inline CVector sub(const CVector& a, const CVector& b) { return make(a.x - b.x, a.y - b.y, a.z - b.z); }
inline CVector add(const CVector& a, const CVector& b) { return make(a.x + b.x, a.y + b.y, a.z + b.z); }
inline CVector mul(const CVector& a, float s) { return make(a.x * s, a.y * s, a.z * s); }
inline float dot(const CVector& a, const CVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline CVector cross(const CVector& a, const CVector& b) {
  return make(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float len2(const CVector& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
inline float len(const CVector& a) { return std::sqrt(len2(a)); }
inline float dist2(const CVector& a, const CVector& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return (dx * dx + dy * dy) + dz * dz;
}
// Divides by the length when it is above 0; a zero or NaN length leaves v.
inline void normalise(CVector& v) {
  float l = len(v);
  if (l > 0) {
    float k = 1.0f / l;
    v.x *= k; v.y *= k; v.z *= k;
  }
}
inline void addTo(CVector& a, const CVector& b) { a.x += b.x; a.y += b.y; a.z += b.z; }
inline void zero(CVector& a) { a.x = a.y = a.z = 0; }
inline bool nan(const CVector& a) { return a.x != a.x || a.y != a.y || a.z != a.z; }

// Row-vector transforms by a row-major 4x4 matrix (translation in 12..14).
inline const float* el(const CMatrix& m) { return m.m; }
inline CVector point(const CVector& p, const float* m) {
  return make(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
              p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
              p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}
inline CVector dir(const CVector& p, const float* m) {
  return make(p.x * m[0] + p.y * m[4] + p.z * m[8],
              p.x * m[1] + p.y * m[5] + p.z * m[9],
              p.x * m[2] + p.y * m[6] + p.z * m[10]);
}

}  // namespace meshv
