#include "foundation/maths.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

float SMALLF = 0.00001f;
float SMALLF2 = 0.001f;
float SMALLF3 = 0.01f;

char strlog_buffer[STRLOG_SIZE];

// ---- scalar helpers --------------------------------------------------------


float rsqrt_refined(float x) {
#if defined(__SSE__)
  float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
  float r = 1.0f / std::sqrt(x);
#endif
  return r * -0.5f * (x * r * r - 3.0f);
}

float length_refined(float squared) {
  if (squared < FLT_MIN) return 0.0f;
  return squared * rsqrt_refined(squared);
}

float _M_copysignf(float a, float b) { return ((a >= 0.0f) == (b >= 0.0f)) ? a : -a; }

float random_double_01(float x) {
  float t = x * 223715620.0f + 23453.424f;
  int32_t n = trunc_to_int32(t);
  int32_t r = n % 100000;
  return static_cast<float>(r * 1.00001e-5);
}

// ---- CVector ----------------------------------------------------------------

float CVector::Norme() const { return std::sqrt(x * x + y * y + z * z); }

void CVector::Normalise() { Normalise2(); }

float CVector::Normalise2() {
  float l = Norme();
  if (l > 0.0f) {
    float k = 1.0f / l;
    x *= k;
    y *= k;
    z *= k;
  }
  return l;
}

void CVector::cross(const CVector& a, const CVector& b) {
  float cx = a.y * b.z - a.z * b.y;
  float cy = a.z * b.x - a.x * b.z;
  float cz = a.x * b.y - a.y * b.x;
  Init(cx, cy, cz);
}

float CVector::Max() const {
  float m = f_abs(x);
  if (f_abs(y) > m) m = f_abs(y);
  if (f_abs(z) > m) m = f_abs(z);
  return m;
}

float CVector::Min() const {
  float m = f_abs(x);
  if (f_abs(y) < m) m = f_abs(y);
  if (f_abs(z) < m) m = f_abs(z);
  return m;
}

void CVector::permut(int k) {
  if (k == 1) Init(y, z, x);
  else if (k == 2) Init(z, x, y);
}

void CVector::clamp(float lo, float hi) {
  if (x < lo) x = lo;
  if (y < lo) y = lo;
  if (z < lo) z = lo;
  if (x > hi) x = hi;
  if (y > hi) y = hi;
  if (z > hi) z = hi;
}

CVector CVector::integer() const { return {std::trunc(x), std::trunc(y), std::trunc(z)}; }

CVector CVector::frac() const { return {x - std::trunc(x), y - std::trunc(y), z - std::trunc(z)}; }

CVector CVector::rot_x(float t) {
  float c = std::cos(t), s = std::sin(t);
  float ny = y * c + z * s;
  float nz = z * c - y * s;
  y = ny;
  z = nz;
  return *this;
}

CVector CVector::rot_y(float t) {
  float c = std::cos(t), s = std::sin(t);
  float nx = x * c - z * s;
  float nz = z * c + x * s;
  x = nx;
  z = nz;
  return *this;
}

CVector CVector::rot_z(float t) {
  float c = std::cos(t), s = std::sin(t);
  float nx = x * c - y * s;
  float ny = y * c + x * s;
  x = nx;
  y = ny;
  return *this;
}

// Cosine of the angle between a and b, clamped to -1..1; `zero_m` stands in
// for a zero length product.
static float clamped_cosine(const CVector& a, const CVector& b, float zero_m) {
  float m = std::sqrt(a.NormeCarree() * b.NormeCarree());
  if (m == 0.0f) m = zero_m;
  float q = a.dot(b) / m;
  if (q > 1.0f) q = 1.0f;
  if (q < -1.0f) q = -1.0f;
  return q;
}

float CVector::angle(const CVector& v) const { return std::acos(clamped_cosine(*this, v, 0.00001f)); }

float CVector::angle2(const CVector& v, const CVector& axis) const {
  float theta = std::acos(clamped_cosine(*this, v, 1.0f));
  CVector c;
  c.cross(*this, axis);
  return c.dot(v) > 0.0f ? -theta : theta;
}

void CVector::Base(CVector v, int k) {
  float l = v.Norme();
  CVector n = v;
  if (l > 0.0f) n = v * (1.0f / l);
  CVector u;
  if (f_abs(n.y) > 1.0f - SMALLF) {
    u.Init(n.y >= 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
  } else {
    u.Init(n.x * n.y, n.y * n.y - 1.0f, n.z * n.y);
    u.Normalise();
  }
  if (k == 0) {
    *this = u;
    return;
  }
  CVector w;
  w.cross(n, u);
  float wl = length_refined(w.NormeCarree());
  if (wl > 0.0f) w = w * (1.0f / wl);
  *this = w;
}

void CVector::random() {
  x = random_double_01(x);
  y = random_double_01(y);
  z = random_double_01(z);
}

static bool is_nan_bits(float f) {
  uint32_t b = std::bit_cast<uint32_t>(f);
  return (b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0;
}

bool CVector::nanish() const { return is_nan_bits(x) || is_nan_bits(y) || is_nan_bits(z); }

char* CVector::strlog() const {
  std::snprintf(strlog_buffer, STRLOG_SIZE, "xyz: %3.5f %3.5f %3.5f", x, y, z);
  return strlog_buffer;
}

char* CVector::strlogf() const {
  std::snprintf(strlog_buffer, STRLOG_SIZE, "%3.5f %3.5f %3.5f", x, y, z);
  return strlog_buffer;
}


// ---- CVector2 ---------------------------------------------------------------

float CVector2::Norme() const { return std::sqrt(x * x + y * y); }

void CVector2::Normalise() {
  float l = Norme();
  if (l > 0.0f) {
    float k = 1.0f / l;
    x *= k;
    y *= k;
  }
}

void CVector2::Rotate(float t) {
  float c = std::cos(t), s = std::sin(t);
  float nx = x * c + y * s;
  float ny = y * c - x * s;
  x = nx;
  y = ny;
}

// ---- planes -----------------------------------------------------------------

void CPlane::Normalise() {
  float l = std::sqrt(a * a + b * b + c * c);
  if (l > 0.0f) {
    float k = 1.0f / l;
    a *= k;
    b *= k;
    c *= k;
    d *= k;
  }
}

void CPlane2::Normalise() {
  double k = 1.0 / std::sqrt(a * a + b * b + c * c);
  a *= k;
  b *= k;
  c *= k;
  d *= k;
}
