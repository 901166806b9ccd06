#include "foundation/matrix.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/random.h"

// out = a x b as four row combinations: each result row is the rows of b
// weighted by that row of a. b is read into locals first, so out may be a or
// b and the compiler need not reload b after each store.
static void mul4(const float* a, const float* b, float* out) {
  float bb[16];
  for (int i = 0; i < 16; i++) bb[i] = b[i];
  for (int r = 0; r < 4; r++) {
    float a0 = a[4 * r], a1 = a[4 * r + 1], a2 = a[4 * r + 2], a3 = a[4 * r + 3];
    float row[4];
    for (int c = 0; c < 4; c++) row[c] = a0 * bb[c] + a1 * bb[4 + c] + a2 * bb[8 + c] + a3 * bb[12 + c];
    for (int c = 0; c < 4; c++) out[4 * r + c] = row[c];
  }
}

// Divides v by its length measured with the refined estimate, when that
// length is not 0.
static void normalise_refined(CVector& v) {
  float l = length_refined(v.NormeCarree());
  if (l > 0.0f) v = v * (1.0f / l);
}

// The upper 3x3 block of E(x, y, z) = X(x) Y(y) Z(z), row-major.
static void euler_block(float x, float y, float z, float e[9]) {
  float cx = std::cos(x), sx = std::sin(x);
  float cy = std::cos(y), sy = std::sin(y);
  float cz = std::cos(z), sz = std::sin(z);
  // X(x) Y(y)
  float xy[9] = {cy, 0.0f, sy, sx * sy, cx, -sx * cy, -cx * sy, sx, cx * cy};
  float zb[9] = {cz, -sz, 0.0f, sz, cz, 0.0f, 0.0f, 0.0f, 1.0f};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) e[3 * r + c] = xy[3 * r] * zb[c] + xy[3 * r + 1] * zb[3 + c] + xy[3 * r + 2] * zb[6 + c];
}

static CMatrix from_block(const float b[9]) {
  CMatrix M;
  M.Id();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) M.m[4 * r + c] = b[3 * r + c];
  return M;
}

static void set_block(CMatrix& M, const float b[9]) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) M.m[4 * r + c] = b[3 * r + c];
}

// ---- setters ------------------------------------------------------------------

void CMatrix::Id() { Diag(1.0f, 1.0f, 1.0f, 1.0f); }

void CMatrix::Diag(float a, float b, float c, float d) {
  std::memset(m, 0, sizeof(m));
  m[0] = a;
  m[5] = b;
  m[10] = c;
  m[15] = d;
}

void CMatrix::Base(const CVector& X, const CVector& Y, const CVector& Z) {
  Id();
  const CVector* rows[3] = {&X, &Y, &Z};
  for (int r = 0; r < 3; r++) {
    m[4 * r] = rows[r]->x;
    m[4 * r + 1] = rows[r]->y;
    m[4 * r + 2] = rows[r]->z;
  }
}

void CMatrix::XYZ(const CVector& X, const CVector& Y, const CVector& Z) {
  const CVector* cols[3] = {&X, &Y, &Z};
  for (int c = 0; c < 3; c++) {
    m[c] = cols[c]->x;
    m[4 + c] = cols[c]->y;
    m[8 + c] = cols[c]->z;
  }
}

void CMatrix::BaseRotationDegre(float x, float y, float z) {
  float e[9];
  euler_block(x * DEG_TO_RAD, y * DEG_TO_RAD, z * DEG_TO_RAD, e);
  set_block(*this, e);
}

void CMatrix::Reflection(float a, float b, float c, float d) {
  float n[3] = {a, b, c};
  Id();
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++) m[4 * r + k] -= 2.0f * n[r] * n[k];
  m[12] = -2.0f * d * a;
  m[13] = -2.0f * d * b;
  m[14] = -2.0f * d * c;
}

void CMatrix::ShadowProjection(const CVector4& L, const CPlane& P) {
  float p[4] = {P.a, P.b, P.c, P.d};
  float l[4] = {L.x, L.y, L.z, L.w};
  float dot = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3] * l[3];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) m[4 * i + j] = (i == j ? dot : 0.0f) - p[i] * l[j];
}

// The view's roll starts a quarter turn round: one float step above
// HALF_PI, the value every view matrix has been made with.
constexpr float kViewRollStart = 1.5707965f;

void CMatrix::View(const CVector& eye, const CVector& dir, float roll) {
  CVector n = dir;
  normalise_refined(n);
  float o = up.dot(n);
  CVector w;
  if (f_abs(o) > 1.0f - SMALLF) {
    w.Init(0.0f, 0.0f, o > 0.0f ? -1.0f : 1.0f);
  } else {
    w = up - n * o;
    normalise_refined(w);
  }
  CVector v;
  v.cross(n, w);
  normalise_refined(v);

  CMatrix V;
  V.Id();
  V.XYZ(w, v, n);
  CMatrix T;
  T.Id();
  T.m[12] = -eye.x;
  T.m[13] = -eye.y;
  T.m[14] = -eye.z;
  float theta = roll * DEG_TO_RAD + kViewRollStart;
  float c = std::cos(theta), s = std::sin(theta);
  CMatrix R;
  R.Id();
  R.m[0] = c;
  R.m[1] = -s;
  R.m[4] = s;
  R.m[5] = c;
  *this = T * V * R;
}

void CMatrix::Transpose(const CMatrix& M) { *this = M.Transpose(); }

void CMatrix::Inverse3x3(const CMatrix& M) {
  const float* a = M.m;
  float det = a[0] * a[5] * a[10] + a[1] * a[6] * a[8] + a[2] * a[4] * a[9] - a[2] * a[5] * a[8] -
              a[1] * a[4] * a[10] - a[0] * a[6] * a[9];
  float k = 1.0f / det;
  float b[9];
  for (int i = 0; i < 3; i++) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; j++) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      b[3 * i + j] = (a[4 * i1 + j1] * a[4 * i2 + j2] - a[4 * i1 + j2] * a[4 * i2 + j1]) * k;
    }
  }
  Id();
  set_block(*this, b);
}

static void swap_rows(float* a, int i, int j) {
  for (int c = 0; c < 4; c++) {
    float t = a[4 * i + c];
    a[4 * i + c] = a[4 * j + c];
    a[4 * j + c] = t;
  }
}

void CMatrix::Inverse4x4(const CMatrix& M) {
  CMatrix w = M;
  CMatrix res;
  res.Id();
  float* a = w.m;
  float* b = res.m;
  for (int i = 0; i < 4; i++) {
    // The last row below whose element beats the diagonal one.
    int p = i;
    for (int j = i + 1; j < 4; j++)
      if (f_abs(a[4 * j + i]) > f_abs(a[4 * i + i])) p = j;
    if (p != i) {
      swap_rows(a, i, p);
      swap_rows(b, i, p);
    }
    float k = 1.0f / a[4 * i + i];
    for (int c = 0; c < 4; c++) {
      a[4 * i + c] *= k;
      b[4 * i + c] *= k;
    }
    for (int r = 0; r < 4; r++) {
      if (r == i) continue;
      float f = a[4 * r + i];
      for (int c = 0; c < 4; c++) {
        a[4 * r + c] -= a[4 * i + c] * f;
        b[4 * r + c] -= b[4 * i + c] * f;
      }
    }
  }
  *this = res;
}

void CMatrix::CFrame(const CMatrix& M) {
  *this = M;
  for (int r = 0; r < 4; r++) {
    m[4 * r + 1] = -m[4 * r + 1];
    m[4 * r + 2] = -m[4 * r + 2];
  }
}

// Sum of squares of the off-diagonal elements of rows 0..2, all four columns.
static float off_diagonal_energy(const CMatrix& A) {
  float s = 0.0f;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++)
      if (r != c) s += A.m[4 * r + c] * A.m[4 * r + c];
  return s;
}

void CMatrix::Jacobi(const CMatrix& A0) {
  CMatrix A = A0;
  CMatrix V;
  V.Id();
  static const int pivots[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
  for (int iter = 0; iter < 250; iter++) {
    int p = 0, q = 1;
    float best = 0.0f;
    for (const auto& pq : pivots) {
      float v = f_abs(A.m[4 * pq[0] + pq[1]]);
      if (v > best) {
        best = v;
        p = pq[0];
        q = pq[1];
      }
    }
    if (best == 0.0f) break;
    float apq = A.m[4 * p + q];
    float diff = A.m[4 * q + q] - A.m[4 * p + p];
    float theta = f_abs(diff) > 1e-10f ? 0.5f * std::atan(2.0f * apq / diff)
                                       : (apq >= 0.0f ? PI / 4 : -PI / 4);
    float c = std::cos(theta), s = std::sin(theta);
    CMatrix J;
    J.Id();
    J.m[4 * p + p] = c;
    J.m[4 * q + q] = c;
    J.m[4 * p + q] = s;
    J.m[4 * q + p] = -s;
    CMatrix Jt = J.Transpose();
    V = Jt * V;
    A = Jt * (A * J);
    float e = off_diagonal_energy(A);
    if (e < 1e-10f || std::isnan(e)) break;
  }
  *this = V;
}

// ---- this = this x B ----------------------------------------------------------

void CMatrix::Mul(const CMatrix& B) { mul4(m, B.m, m); }

void CMatrix::Rotation(float x, float y, float z) {
  float e[9];
  euler_block(x, y, z, e);
  Mul(from_block(e));
}

void CMatrix::RotationDegre(float x, float y, float z) { Rotation(x * DEG_TO_RAD, y * DEG_TO_RAD, z * DEG_TO_RAD); }

void CMatrix::RotationAngleVecteur(const CVector& a, float t) {
  float k = std::cos(t), s = std::sin(t), K = 1.0f - k;
  float x = a.x, y = a.y, z = a.z;
  float b[9] = {k + x * x * K,     x * y * K + z * s, x * z * K - y * s,
                x * y * K - z * s, k + y * y * K,     y * z * K + x * s,
                x * z * K + y * s, y * z * K - x * s, k + z * z * K};
  Mul(from_block(b));
}

void CMatrix::Scaling(float x, float y, float z) {
  for (int r = 0; r < 4; r++) {
    m[4 * r] *= x;
    m[4 * r + 1] *= y;
    m[4 * r + 2] *= z;
  }
}

// The axes of an orientation frame along d: n (along d), w (the reference
// direction made perpendicular to n) and m = n x w.
static void orientation_axes(const CVector& d, CVector& n, CVector& w, CVector& mm) {
  n = d;
  normalise_refined(n);
  CVector u = up;
  if (f_abs(up.dot(n)) > 0.9999f) u.Init(up.z, up.x, up.y);
  w = u - n * u.dot(n);
  normalise_refined(w);
  mm.cross(n, w);
  normalise_refined(mm);
}

static CMatrix orientation_frame(const CVector& p, const CVector& r0, const CVector& r1, const CVector& r2) {
  CMatrix F;
  F.Base(r0, r1, r2);
  F.m[12] = p.x;
  F.m[13] = p.y;
  F.m[14] = p.z;
  return F;
}

void CMatrix::Orientation_x(const CVector& p, const CVector& d) {
  CVector n, w, mm;
  orientation_axes(d, n, w, mm);
  Mul(orientation_frame(p, n, w, mm));
}

void CMatrix::Orientation_y(const CVector& p, const CVector& d) {
  CVector n, w, mm;
  orientation_axes(d, n, w, mm);
  Mul(orientation_frame(p, mm, n, w));
}

void CMatrix::Orientation_z(const CVector& p, const CVector& d) {
  CVector n, w, mm;
  orientation_axes(d, n, w, mm);
  Mul(orientation_frame(p, w, mm, n));
}

// ---- other modifiers ---------------------------------------------------------

void CMatrix::Translation(float x, float y, float z) {
  m[12] += x;
  m[13] += y;
  m[14] += z;
}

void CMatrix::Symetric(const CVector& v) {
  float s[4] = {v.x, v.y, v.z, 1.0f};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) m[4 * r + c] *= s[r] * s[c];
}

void CMatrix::mul3x3(const CMatrix& M) {
  float a[9], b[9];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      a[3 * r + c] = m[4 * r + c];
      b[3 * r + c] = M.m[4 * r + c];
    }
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m[4 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

// ---- readers -------------------------------------------------------------------

CMatrix CMatrix::Transpose() const {
  CMatrix t;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) t.m[4 * c + r] = m[4 * r + c];
  return t;
}

CMatrix CMatrix::Transform() const {
  CMatrix t = *this;
  t.m[12] = t.m[13] = t.m[14] = 0.0f;
  return t;
}

CVector CMatrix::getScaling() const {
  CVector c0 = column(0), c1 = column(1), c2 = column(2);
  return {length_refined(c0.NormeCarree()), length_refined(c1.NormeCarree()), c2.Norme()};
}

CMatrix CMatrix::unScale() const {
  CMatrix t = *this;
  for (int c = 0; c < 3; c++) {
    float k = rsqrt_refined(column(c).NormeCarree());
    t.m[c] *= k;
    t.m[4 + c] *= k;
    t.m[8 + c] *= k;
  }
  return t;
}

CMatrix CMatrix::Inverse3x3() const {
  CMatrix t;
  t.Inverse3x3(*this);
  return t;
}

CMatrix CMatrix::Inverse4x4() const {
  CMatrix t;
  t.Inverse4x4(*this);
  return t;
}

float CMatrix::Determinant3x3() const {
  const float* a = m;
  return a[0] * (a[5] * a[10] - a[6] * a[9]) - a[1] * (a[4] * a[10] - a[6] * a[8]) +
         a[2] * (a[4] * a[9] - a[5] * a[8]);
}

float CMatrix::Norme3x3() const {
  float s = 0.0f;
  for (int i = 0; i < 12; i++) s += m[i] * m[i];
  return s;
}

void CMatrix::Eulers(float* x, float* y, float* z) const {
  float m02 = m[2];
  if (m02 >= -0.9995f && m02 <= 0.9995f) {
    *x = std::atan2(-m[6], m[10]);
    *y = std::asin(m02);
    *z = std::atan2(-m[1], m[0]);
    return;
  }
  // Gimbal lock (and NaN): turn the frame a quarter about Y so the split
  // between x and z can be read off.
  const float e = -1.6292068e-07f;
  CMatrix F;
  F.Id();
  F.m[0] = e;
  F.m[2] = 1.0f;
  F.m[8] = -1.0f;
  F.m[10] = e;
  CMatrix G = *this * F;
  *x = std::atan2(-G.m[6], G.m[10]);
  *z = std::atan2(-G.m[1], G.m[0]);
  *y = m02 > 0.9995f ? HALF_PI : (m02 < -0.9995f ? -HALF_PI : std::asin(m02));
}

void CMatrix::EulersDegrees(float* x, float* y, float* z) const {
  Eulers(x, y, z);
  *x *= RAD_TO_DEG;
  *y *= RAD_TO_DEG;
  *z *= RAD_TO_DEG;
}

bool CMatrix::isNan() const {
  for (float f : m)
    if (std::isnan(f)) return true;
  return false;
}

char* CMatrix::strlog() const {
  std::snprintf(strlog_buffer, STRLOG_SIZE,
                "%3.5f %3.5f %3.5f %3.5f\n%3.5f %3.5f %3.5f %3.5f\n%3.5f %3.5f %3.5f %3.5f\n%3.5f %3.5f %3.5f %3.5f\n",
                m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
  return strlog_buffer;
}

CMatrix operator*(const CMatrix& a, const CMatrix& b) {
  CMatrix r;
  mul4(a.m, b.m, r.m);
  return r;
}

CVector4 operator*(const CVector4& v, const CMatrix& M) {
  const float* a = M.m;
  float x = v.x * a[0] + v.y * a[4] + v.z * a[8] + v.w * a[12];
  float y = v.x * a[1] + v.y * a[5] + v.z * a[9] + v.w * a[13];
  float z = v.x * a[2] + v.y * a[6] + v.z * a[10] + v.w * a[14];
  float w = v.x * a[3] + v.y * a[7] + v.z * a[11] + v.w * a[15];
  return {x / w, y / w, z / w, 1.0f};
}

