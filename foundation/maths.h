#pragma once
// Small value types of the engine (vectors, planes, colours) and the cheap
// float approximations used on hot paths. The types are plain data: no
// constructors, public members, copied by value, set through Init.
#include <bit>
#include <cmath>
#include <cstdint>

// Shared geometric tolerances; the scene code lowers the precision at times.
extern float SMALLF;
extern float SMALLF2;
extern float SMALLF3;

// Pi, its double and its half in single precision: the one definition the
// engine uses.
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
constexpr float HALF_PI = 1.5707964f;

// Degrees to radians and back, with the engine's own rounding of the factors.
constexpr float DEG_TO_RAD = 0.017453294f;
constexpr float RAD_TO_DEG = 57.295776f;

// One text buffer shared by every strlog/strlogf of the maths types; each call
// overwrites what the previous one left.
constexpr int STRLOG_SIZE = 1024;
extern char strlog_buffer[STRLOG_SIZE];

struct CVector {
  float x, y, z;

  void Init(float ax, float ay, float az) { x = ax; y = ay; z = az; }
  float Norme() const;
  float NormeCarree() const { return x * x + y * y + z * z; }
  void Normalise();
  float Normalise2();
  void neg() { x = -x; y = -y; z = -z; }
  float dot(const CVector& v) const { return x * v.x + y * v.y + z * v.z; }
  void cross(const CVector& a, const CVector& b);
  float Max() const;
  float Min() const;
  void permut(int k);
  void clamp(float lo, float hi);
  CVector integer() const;
  CVector frac() const;
  CVector rot_x(float t);
  CVector rot_y(float t);
  CVector rot_z(float t);
  float angle(const CVector& v) const;
  float angle2(const CVector& v, const CVector& axis) const;
  void Base(CVector v, int k);
  void random();
  bool nanish() const;
  char* strlog() const;
  char* strlogf() const;
};

// Component arithmetic, inline: the mesh loops call these per vertex.
inline CVector operator-(const CVector& a, const CVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline CVector operator+(const CVector& a, const CVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline CVector operator*(const CVector& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
inline CVector operator*(float f, const CVector& a) { return a * f; }
inline CVector& operator+=(CVector& a, const CVector& b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
  return a;
}
inline float dot(const CVector& a, const CVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline CVector cross(const CVector& a, const CVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct CVector2 {
  float x, y;

  void Init(float ax, float ay) { x = ax; y = ay; }
  float Norme() const;
  void Normalise();
  void Mod1(float a, float b) { x -= a; y -= b; }
  void Rotate(float t);
  void RotateDeg(float t) { Rotate(t * DEG_TO_RAD); }
};

struct CVector4 {
  float x, y, z, w;

  void Init(float ax, float ay, float az, float aw) { x = ax; y = ay; z = az; w = aw; }
  void Init(const CVector& v) { x = v.x; y = v.y; z = v.z; w = 1.0f; }
};

struct CRGBA {
  float r, g, b, a;

  void Init(float ar, float ag, float ab, float aa) { r = ar; g = ag; b = ab; a = aa; }
  void Init(float ar, float ag, float ab) { r = ar; g = ag; b = ab; a = 1.0f; }
};

struct CPlane {
  float a, b, c, d;

  void Init(float pa, float pb, float pc, float pd) { a = pa; b = pb; c = pc; d = pd; }
  void Normalise();
  float Distance(const CVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
  float Distance_xyz(float x, float y, float z) const { return a * x + b * y + c * z + d; }
};

struct CPlane2 {
  double a, b, c, d;

  void Init(double pa, double pb, double pc, double pd) { a = pa; b = pb; c = pc; d = pd; }
  void Normalise();
  double Distance(const CVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
  double Distance_xyz(double x, double y, double z) const { return a * x + b * y + c * z + d; }
};

static_assert(sizeof(CVector) == 12 && sizeof(CRGBA) == 16 && sizeof(CVector4) == 16);

inline float f_abs(float x) { return x > -x ? x : -x; }
inline double d_abs(double x) { return x > -x ? x : -x; }
// The smaller of x and 1, then the larger of that and 0: a NaN gives 1.
inline float f_sat(float x) {
  float m = x < 1.0f ? x : 1.0f;
  return m > 0.0f ? m : 0.0f;
}
inline double d_sat(double x) {
  double m = x < 1.0 ? x : 1.0;
  return m > 0.0 ? m : 0.0;
}
// A colour channel in [0, 1] as a byte, truncated: above 1 stays 255 rather
// than wrapping, below 0 and NaN give 0 (colours come from scene files).
inline uint8_t unit_to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f);
}

// Truncation toward zero to int32; NaN, infinities and values outside the
// int32 range give INT32_MIN (what the x86 conversion instruction yields).
inline int32_t trunc_to_int32(float x) {
  // 2^31 is exactly representable; anything at or beyond it does not fit.
  if (!(x > -2147483904.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// The processor's reciprocal-square-root estimate refined by one Newton step
// (no zero test: 0 gives a NaN).
float rsqrt_refined(float x);
// Length from a squared length with that estimate; 0 below the smallest
// normal float.
float length_refined(float squared);

// The fast approximations are inline: they exist for hot loops.

// Two Newton steps from the classic bit-level guess. Returns the final
// estimate of 1/sqrt(x).
inline float fast_invsqrt_steps(float x) {
  // Wrapping arithmetic: negative inputs would overflow a signed subtraction.
  uint32_t half = static_cast<uint32_t>(std::bit_cast<int32_t>(x) >> 1);
  float y = std::bit_cast<float>(0x5F3759DFu - half);
  float h = 0.5f * x;
  y = y * (1.5f - (y * y) * h);
  y = y * (1.5f - (y * y) * h);
  return y;
}

inline float _M_invsqrtf(float x) { return fast_invsqrt_steps(x); }

// The two Newton steps overflow at 0 and would give a NaN; the square root of
// 0 is 0.
inline float _M_sqrtf(float x) {
  if (x == 0.0f) return 0.0f;
  return 1.0f / fast_invsqrt_steps(x);
}

// Parabola over one half period; `t` is the argument in half periods.
inline float fast_parabola_sine(float t) {
  int32_t n = trunc_to_int32(t);
  float f = t - std::trunc(t);
  float a = f * PI;
  float y = (std::fabs(a) * -0.4052847f + 1.2732395f) * a;
  return (n & 1) ? -y : y;
}

inline float _M_sinf(float x) { return fast_parabola_sine(x * 0.31830987f); }
inline float _M_cosf(float x) { return fast_parabola_sine(x * 0.31830987f + 0.5f); }
inline float _M_tanf(float x) { return _M_sinf(x) / _M_cosf(x); }

// The polynomial is accurate on 0..1 only; below 0 the symmetry
// acos(-x) = pi - acos(x) keeps the error bound, and acos(1) is exactly 0
// (the inverse square root of 0 is not finite).
inline float fast_acos_nonnegative(float x) {
  if (x == 1.0f) return 0.0f;
  float y = fast_invsqrt_steps(1.0f - x);
  float p = x * ((-0.02164095f * x + 0.07798048f) * x - 0.21330099f) + HALF_PI;
  return p / y;
}

inline float _M_acosf(float x) {
  if (x < 0.0f) return PI - fast_acos_nonnegative(-x);
  return fast_acos_nonnegative(x);
}

inline float _M_asinf(float x) { return HALF_PI - _M_acosf(x); }

// Arc tangent of r in 0..1.
inline float fast_atan_unit(float r) {
  float r2 = r * r;
  return r + r * r2 * (-0.32762277f + r2 * (0.15931422f - 0.046496473f * r2));
}

inline float _M_atanf(float x) {
  float a = std::fabs(x);
  float r = (a < 1.0f ? a : 1.0f) / (a > 1.0f ? a : 1.0f);
  float p = fast_atan_unit(r);
  if (a > 1.0f) p = HALF_PI - p;
  return x < 0.0f ? -p : p;
}

inline float _M_atan2f(float y, float x) {
  float ax = std::fabs(x), ay = std::fabs(y);
  float p = fast_atan_unit((ax < ay ? ax : ay) / (ax > ay ? ax : ay));
  if (ax < ay) p = HALF_PI - p;
  if (x < 0.0f) p = PI - p;
  if (y < 0.0f) p = -p;
  return p;
}

float _M_copysignf(float a, float b);
float random_double_01(float x);
