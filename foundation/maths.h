#pragma once
// Small value types of the engine (vectors, planes, colours) and the cheap
// float approximations used on hot paths. The types are plain data: no
// constructors, public members, copied by value, set through Init.
#include <cstdint>

// Shared geometric tolerances; the scene code lowers the precision at times.
extern float SMALLF;
extern float SMALLF2;
extern float SMALLF3;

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

CVector operator-(const CVector& a, const CVector& b);
CVector operator+(const CVector& a, const CVector& b);
CVector operator*(const CVector& a, float f);
CVector operator*(float f, const CVector& a);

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

// Truncation toward zero to int32; NaN, infinities and values outside the
// int32 range give INT32_MIN (what the x86 conversion instruction yields).
int32_t trunc_to_int32(float x);

// The processor's reciprocal-square-root estimate refined by one Newton step
// (no zero test: 0 gives a NaN).
float rsqrt_refined(float x);
// Length from a squared length with that estimate; 0 below the smallest
// normal float.
float length_refined(float squared);

float _M_invsqrtf(float x);
float _M_sqrtf(float x);
float _M_sinf(float x);
float _M_cosf(float x);
float _M_tanf(float x);
float _M_acosf(float x);
float _M_asinf(float x);
float _M_atanf(float x);
float _M_atan2f(float y, float x);
float _M_copysignf(float a, float b);
float random_double_01(float x);
