#include "foundation/quaternion.h"

#include <cmath>
#include <cstdio>

void CQuaternion::SetEuler(float x, float y, float z) {
  float hx = x * -0.008726647f, hy = y * -0.008726647f, hz = z * -0.008726647f;
  float sx = std::sin(hx), cx = std::cos(hx);
  float sy = std::sin(hy), cy = std::cos(hy);
  float sz = std::sin(hz), cz = std::cos(hz);
  s = cx * cy * cz + sx * sy * sz;
  n.x = sx * cy * cz - cx * sy * sz;
  n.y = cx * sy * cz + sx * cy * sz;
  n.z = cx * cy * sz - sx * sy * cz;
}

// (c, k a / |a|), or (c, 0) for a zero axis.
static CQuaternion scaled_axis(const CVector& axis, float c, float k) {
  CVector a = axis;
  float l = a.Norme();
  if (l > 0.0f) a = a * (k / l);
  else a.Init(0.0f, 0.0f, 0.0f);
  return {c, a};
}

void CQuaternion::AxisAngle(const CVector& axis, float t) {
  *this = scaled_axis(axis, std::cos(t * 0.5f), std::sin(t * 0.5f));
}

void CQuaternion::AxisAngleSC(const CVector& axis, float t) {
  *this = scaled_axis(axis, std::sin(t * 0.5f), std::cos(t * 0.5f));
}

void CQuaternion::GetAxisAngle(CVector* axis, float* angle) const {
  // A unit quaternion's scalar can drift a bit past 1 by rounding; acos would
  // give a NaN there.
  float c = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
  float h = std::acos(c);
  float k = std::sin(h);
  if (f_abs(k) > SMALLF) {
    *axis = n * (1.0f / k);
    axis->Normalise();
    *angle = 2.0f * h;
  } else {
    axis->Init(1.0f, 0.0f, 0.0f);
    *angle = 0.0f;
  }
}

void CQuaternion::GetEulers(float* x, float* y, float* z) const {
  *x = std::atan2(2.0f * (s * n.x + n.y * n.z), 1.0f - 2.0f * (n.x * n.x + n.y * n.y));
  float t = 2.0f * (s * n.y - n.x * n.z);
  if (f_abs(t) >= 1.0f) *y = t >= 0.0f ? HALF_PI : -HALF_PI;
  else *y = std::asin(t);
  *z = std::atan2(2.0f * (n.x * n.y + s * n.z), 1.0f - 2.0f * (n.y * n.y + n.z * n.z));
}

void CQuaternion::GetEulersDeg(float* x, float* y, float* z) const {
  GetEulers(x, y, z);
  *x *= RAD_TO_DEG;
  *y *= RAD_TO_DEG;
  *z *= RAD_TO_DEG;
}

// sqrt(u) as u times the refined reciprocal square root; 0 for tiny u.
static float refined_sqrt(float u) { return length_refined(u); }

void CQuaternion::From(const CMatrix& M) {
  const float* a = M.m;
  float m00 = a[0], m01 = a[1], m02 = a[2];
  float m10 = a[4], m11 = a[5], m12 = a[6];
  float m20 = a[8], m21 = a[9], m22 = a[10];
  float t = 1.0f + m00 + m11 + m22;
  if (t > 1e-7f) {
    float r = refined_sqrt(t);
    float l = 1.0f / (2.0f * r);
    Init(r * 0.5f, (m12 - m21) * l, (m20 - m02) * l, (m01 - m10) * l);
  } else if (m00 > m11 && m00 > m22) {
    float r = refined_sqrt(1.0f + m00 - (m22 + m11));
    float l = 1.0f / (2.0f * r);
    Init((m12 - m21) * l, r * 0.5f, (m01 + m10) * l, (m20 + m02) * l);
  } else if (m11 > m22) {
    float r = refined_sqrt(m11 + 1.0f - (m00 + m22));
    float l = 1.0f / (2.0f * r);
    Init((m20 - m02) * l, (m01 + m10) * l, r * 0.5f, (m12 + m21) * l);
  } else {
    float r = refined_sqrt(1.0f - (m00 + m11) + m22);
    float l = 1.0f / (2.0f * r);
    Init((m01 - m10) * l, (m20 + m02) * l, (m12 + m21) * l, r * 0.5f);
  }
  Normalise();
}

CMatrix CQuaternion::Transform() const {
  float x = n.x, y = n.y, z = n.z;
  CMatrix M;
  M.Id();
  M.m[0] = 1.0f - 2.0f * (y * y + z * z);
  M.m[1] = 2.0f * (x * y + s * z);
  M.m[2] = 2.0f * (x * z - s * y);
  M.m[4] = 2.0f * (x * y - s * z);
  M.m[5] = 1.0f - 2.0f * (x * x + z * z);
  M.m[6] = 2.0f * (y * z + s * x);
  M.m[8] = 2.0f * (x * z + s * y);
  M.m[9] = 2.0f * (y * z - s * x);
  M.m[10] = 1.0f - 2.0f * (x * x + y * y);
  return M;
}

static CQuaternion blend(const CQuaternion& p, float a, const CQuaternion& q, float b) {
  return {a * p.s + b * q.s, p.n * a + q.n * b};
}

void CQuaternion::Slerp(const CQuaternion& q1, const CQuaternion& q2, float t) {
  float k = q1.Dot(q2);
  double kd = k;
  if (k >= 0.0f || 1.0 + kd > 0.0) {
    float a = 1.0f - t, b = t;
    if (k < 0.0f || 1.0 - kd > 0.0) {
      float w = std::acos(k);
      float sw = std::sin(w);
      a = std::sin((1.0f - t) * w) / sw;
      b = std::sin(t * w) / sw;
    }
    // A negative cosine heads for -q2, the same rotation by the shorter arc.
    *this = blend(q1, a, q2, k < 0.0f ? -b : b);
  } else {
    // Opposite quaternions: turn toward one perpendicular to q1.
    float A = std::sin(HALF_PI - t * HALF_PI), B = std::sin(t * HALF_PI);
    Init(A * q1.s - B * q2.n.z, A * q1.n.x + B * q2.n.y, A * q1.n.y - B * q2.n.x, A * q1.n.z + B * q2.s);
  }
  Normalise();
}

float CQuaternion::Norme() const { return std::sqrt(Dot(*this)); }

void CQuaternion::Normalise() {
  float k = rsqrt_refined(Dot(*this));
  s *= k;
  n = n * k;
}

CQuaternion CQuaternion::Inverse() const {
  float k = rsqrt_refined(Dot(*this));
  return {s * k, n * -k};
}

char* CQuaternion::strlog() const {
  std::snprintf(strlog_buffer, STRLOG_SIZE, "s:%3.5f n:%3.5f %3.5f %3.5f", s, n.x, n.y, n.z);
  return strlog_buffer;
}

char* CQuaternion::strlogf() const {
  std::snprintf(strlog_buffer, STRLOG_SIZE, "%3.5f %3.5f %3.5f %3.5f", s, n.x, n.y, n.z);
  return strlog_buffer;
}

void CMatrix::Mq(const CQuaternion& q) { Mul(q.Transform()); }

void CMatrix::OrientationQuaternion(const CQuaternion& q) { Mul(q.Transform()); }
