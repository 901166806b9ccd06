// Vectors, planes and the fast float functions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/maths.h"

namespace {

constexpr float kPi = 3.14159265358979f;

void ExpectVec(const CVector& v, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// Largest absolute error of f against the reference over [lo, hi].
template <class F, class G>
double MaxError(F f, G ref, double lo, double hi, int steps, bool relative = false) {
  double worst = 0.0;
  for (int i = 0; i <= steps; i++) {
    double x = lo + (hi - lo) * i / steps;
    double r = ref(x);
    double e = std::fabs(static_cast<double>(f(static_cast<float>(x))) - r);
    if (relative) e /= std::fabs(r);
    if (e > worst) worst = e;
  }
  return worst;
}

}  // namespace

// The bit patterns these functions produce are part of stored and replayed
// behaviour, so the listed values are pinned exactly.
TEST(FastMaths, ExactBits) {
  EXPECT_EQ(std::bit_cast<uint32_t>(_M_invsqrtf(1.0f)), 0x3F7FFFB7u);  // 0.9999956
  EXPECT_EQ(std::bit_cast<uint32_t>(_M_sqrtf(100.0f)), 0x41200026u);   // 10.000036
  EXPECT_EQ(_M_sinf(1.5707964f), 1.0f);
  EXPECT_EQ(_M_cosf(0.0f), 1.0f);
  EXPECT_NEAR(_M_sinf(0.5f), 0.5353f, 5e-5f);
  EXPECT_NEAR(_M_atan2f(1.0f, -1.0f), 2.3564f, 5e-5f);
  EXPECT_EQ(_M_atan2f(0.0f, -1.0f), 3.1415927f);
  EXPECT_TRUE(std::isnan(_M_atan2f(0.0f, 0.0f)));
  EXPECT_TRUE(std::isnan(_M_invsqrtf(0.0f)));
}

// acos was evaluated by one polynomial over -1..1 and was coarse below 0
// (2.664 at -1); the symmetry keeps the 0..1 accuracy over the whole range.
TEST(FastMaths, AcosSymmetryAndEnds) {
  EXPECT_EQ(_M_acosf(1.0f), 0.0f);
  EXPECT_EQ(_M_acosf(-1.0f), 3.1415927f);
  EXPECT_EQ(_M_asinf(1.0f), 1.5707964f);
  for (float x : {0.1f, 0.5f, 0.9f, 0.999f})
    EXPECT_FLOAT_EQ(_M_acosf(-x), 3.1415927f - _M_acosf(x)) << x;
  // Above 0 the old polynomial bits stay.
  float x = 0.3f;
  float p = x * ((-0.02164095f * x + 0.07798048f) * x - 0.21330099f) + 1.5707964f;
  EXPECT_EQ(_M_acosf(x), p / _M_invsqrtf(1.0f - x));
}

TEST(FastMaths, SqrtOfZeroIsZero) {
  EXPECT_EQ(_M_sqrtf(0.0f), 0.0f);
  EXPECT_EQ(_M_sqrtf(-0.0f), 0.0f);
}

TEST(FastMaths, ErrorBoundsAgainstLibm) {
  auto sin_ref = [](double x) { return std::sin(x); };
  auto cos_ref = [](double x) { return std::cos(x); };
  EXPECT_LT(MaxError(_M_sinf, sin_ref, -20.0, 20.0, 40001), 0.0562);
  EXPECT_LT(MaxError(_M_cosf, cos_ref, -20.0, 20.0, 40001), 0.0562);
  // Parabola is exact at multiples of pi/2.
  for (int k = -6; k <= 6; k++) EXPECT_NEAR(_M_sinf(k * kPi / 2), std::sin(k * kPi / 2), 2e-6) << k;

  auto rsq = [](double x) { return 1.0 / std::sqrt(x); };
  auto sq = [](double x) { return std::sqrt(x); };
  EXPECT_LT(MaxError(_M_invsqrtf, rsq, 1e-4, 1e4, 200001, true), 5e-6);
  EXPECT_LT(MaxError(_M_sqrtf, sq, 1e-4, 1e4, 200001, true), 5e-6);

  auto acos_ref = [](double x) { return std::acos(x); };
  auto asin_ref = [](double x) { return std::asin(x); };
  EXPECT_LT(MaxError(_M_acosf, acos_ref, -1.0, 1.0, 20001), 1e-4);
  EXPECT_LT(MaxError(_M_asinf, asin_ref, -1.0, 1.0, 20001), 1e-4);

  auto atan_ref = [](double x) { return std::atan(x); };
  EXPECT_LT(MaxError(_M_atanf, atan_ref, -50.0, 50.0, 100001), 2.1e-4);
  double worst = 0.0;
  for (int i = 0; i < 3600; i++) {
    double t = i * 2.0 * M_PI / 3600 - M_PI + 1e-4;
    for (double r : {0.01, 1.0, 300.0}) {
      float y = static_cast<float>(r * std::sin(t)), x = static_cast<float>(r * std::cos(t));
      worst = std::fmax(worst, std::fabs(_M_atan2f(y, x) - std::atan2(y, x)));
    }
  }
  EXPECT_LT(worst, 2.1e-4);

  auto tan_ref = [](double x) { return std::tan(x); };
  EXPECT_LT(MaxError(_M_tanf, tan_ref, -0.5, 0.5, 1001), 0.08);
}

TEST(FastMaths, CopySignAndSaturate) {
  EXPECT_EQ(_M_copysignf(3.0f, -1.0f), -3.0f);
  EXPECT_EQ(_M_copysignf(-3.0f, -1.0f), -3.0f);
  float z = _M_copysignf(-0.0f, -1.0f);
  EXPECT_EQ(z, 0.0f);
  EXPECT_FALSE(std::signbit(z));
  EXPECT_EQ(f_sat(std::numeric_limits<float>::quiet_NaN()), 1.0f);
  EXPECT_EQ(f_sat(-2.0f), 0.0f);
  EXPECT_EQ(f_sat(0.25f), 0.25f);
  EXPECT_EQ(d_sat(7.0), 1.0);
  EXPECT_EQ(f_abs(-0.5f), 0.5f);
}

TEST(FastMaths, RandomHash) {
  EXPECT_FLOAT_EQ(random_double_01(0.0f), static_cast<float>(23453 * 1.00001e-5));
  // Out of the int32 range: INT32_MIN % 100000 = -83648.
  const float out_of_range = static_cast<float>(-83648 * 1.00001e-5);
  for (float x : {20.0f, -20.0f, 1e30f, std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(random_double_01(x), out_of_range) << x;
  for (float x : {0.001f, 0.37f, 5.0f}) {
    float r = random_double_01(x);
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 1.0f);
    EXPECT_EQ(r, random_double_01(x));
  }
  float r = random_double_01(-0.37f);
  EXPECT_LE(r, 0.0f);
  EXPECT_GT(r, -1.0f);
}

TEST(Vector, LengthsAndNormalise) {
  CVector v;
  v.Init(3, 4, 0);
  EXPECT_EQ(v.Norme(), 5.0f);
  EXPECT_EQ(v.NormeCarree(), 25.0f);
  EXPECT_EQ(v.Normalise2(), 5.0f);
  ExpectVec(v, 0.6f, 0.8f, 0.0f);
  CVector zero = {0, 0, 0};
  EXPECT_EQ(zero.Normalise2(), 0.0f);
  zero.Normalise();
  ExpectVec(zero, 0, 0, 0, 0);
  CVector2 p = {0, 0};
  p.Normalise();
  EXPECT_EQ(p.x, 0.0f);
  CPlane pl = {0, 0, 0, 5};
  pl.Normalise();
  EXPECT_EQ(pl.d, 5.0f);
}

TEST(Vector, ComponentOperations) {
  CVector a = {1, -1, 0}, b = {1, 1, 2};
  EXPECT_EQ(a.Max(), 1.0f);
  EXPECT_EQ(b.Min(), 1.0f);

  struct { int k; float x, y, z; } perm[] = {{1, 2, 3, 1}, {2, 3, 1, 2}, {0, 1, 2, 3}, {7, 1, 2, 3}};
  for (auto& c : perm) {
    CVector v = {1, 2, 3};
    v.permut(c.k);
    ExpectVec(v, c.x, c.y, c.z, 0);
  }

  CVector c = {5, -3, 1.5f};
  c.clamp(2, 1);
  ExpectVec(c, 1, 1, 1, 0);
  c.Init(5, -3, 0.5f);
  c.clamp(0, 1);
  ExpectVec(c, 1, 0, 0.5f, 0);

  CVector f = {2.75f, -1.25f, 0.5f};
  ExpectVec(f.integer(), 2, -1, 0, 0);
  ExpectVec(f.frac(), 0.75f, -0.25f, 0.5f, 0);
  ExpectVec(f, 2.75f, -1.25f, 0.5f, 0);

  CVector x = {1, 0, 0}, y = {0, 1, 0}, z;
  z.cross(x, y);
  ExpectVec(z, 0, 0, 1, 0);
  z.cross(z, x);  // the result may alias an operand
  ExpectVec(z, 0, 1, 0, 0);
  ExpectVec(x - y, 1, -1, 0, 0);
  z.neg();
  ExpectVec(z, 0, -1, 0, 0);
}

TEST(Vector, Nanish) {
  CVector v = {0, 0, 0};
  EXPECT_FALSE(v.nanish());
  v.y = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(v.nanish());
  v.z = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(v.nanish());
  v.z = std::bit_cast<float>(0xFF800001u);  // signalling, negative
  EXPECT_TRUE(v.nanish());
}

// rot_x and rot_y follow the row-vector matrices X(t), Y(t); rot_z turns the
// other way. Checked against the right-hand rule by hand.
TEST(Vector, Rotations) {
  float t = 0.3f, c = std::cos(t), s = std::sin(t);
  CVector v = {0, 1, 0};
  v.rot_x(t);
  ExpectVec(v, 0, c, -s);
  v.Init(1, 0, 0);
  CVector r = v.rot_y(t);
  ExpectVec(r, c, 0, s);
  ExpectVec(v, c, 0, s);
  v.Init(1, 0, 0);
  v.rot_z(t);
  ExpectVec(v, c, s, 0);
  CVector2 p = {1, 0};
  p.RotateDeg(90);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, -1, 1e-6);
  p.Mod1(1, 1);
  EXPECT_NEAR(p.y, -2, 1e-6);
}

TEST(Vector, Angles) {
  CVector x = {1, 0, 0}, y = {0, 1, 0}, zp = {0, 0, 1}, zm = {0, 0, -1};
  EXPECT_NEAR(x.angle(y), kPi / 2, 1e-6);
  EXPECT_NEAR(x.angle2(y, zp), kPi / 2, 1e-6);
  EXPECT_NEAR(x.angle2(y, zm), -kPi / 2, 1e-6);
  // A cosine that rounds past 1 must not give a NaN.
  CVector a = {0.1f, 0.7f, 0.3f}, b = a * 3.0f;
  EXPECT_EQ(a.angle(b), 0.0f);
  EXPECT_EQ(a.angle2(b, zp), 0.0f);
  EXPECT_NEAR(a.angle(a * -1.0f), kPi, 1e-6);
  CVector zero = {0, 0, 0};
  EXPECT_NEAR(zero.angle(x), kPi / 2, 1e-6);
}

TEST(Vector, BaseFrames) {
  struct { CVector v; int k; CVector want; } cases[] = {
      {{0, 0, 0}, 0, {0, -1, 0}}, {{0, 0, 0}, 1, {0, 0, 0}},  {{0, 1, 0}, 0, {-1, 0, 0}},
      {{0, -3, 0}, 0, {1, 0, 0}}, {{1, 0, 0}, 0, {0, -1, 0}}, {{1, 0, 0}, 1, {0, 0, -1}},
  };
  for (auto& c : cases) {
    CVector r;
    r.Base(c.v, c.k);
    ExpectVec(r, c.want.x, c.want.y, c.want.z, 1e-5f);
  }
  // Any direction: u, w and n form an orthonormal right-handed frame.
  CVector d = {0.3f, -2.0f, 1.1f}, u, w, n = d;
  n.Normalise();
  u.Base(d, 0);
  w.Base(d, 1);
  EXPECT_NEAR(u.Norme(), 1, 1e-5);
  EXPECT_NEAR(w.Norme(), 1, 1e-5);
  EXPECT_NEAR(u.dot(n), 0, 1e-6);
  EXPECT_NEAR(w.dot(n), 0, 1e-6);
  EXPECT_NEAR(u.dot(w), 0, 1e-6);
  CVector c;
  c.cross(n, u);
  ExpectVec(c, w.x, w.y, w.z, 1e-5f);
}

TEST(Vector, InitsAndPlanes) {
  CVector4 h;
  h.Init(CVector{1, 2, 3});
  EXPECT_EQ(h.w, 1.0f);
  CRGBA col;
  col.Init(0.1f, 0.2f, 0.3f);
  EXPECT_EQ(col.a, 1.0f);
  CPlane p;
  p.Init(0, 2, 0, -4);
  p.Normalise();
  EXPECT_FLOAT_EQ(p.Distance(CVector{7, 5, -1}), 3.0f);
  EXPECT_FLOAT_EQ(p.Distance_xyz(0, 0, 0), -2.0f);
  CPlane2 q;
  q.Init(0, 0, 4, 8);
  q.Normalise();
  EXPECT_DOUBLE_EQ(q.Distance(CVector{0, 0, 1}), 3.0);
  q.Init(0, 0, 0, 1);
  q.Normalise();
  EXPECT_FALSE(std::isfinite(q.d));
}

TEST(Vector, StrlogSharesOneBuffer) {
  CVector v = {1, -2.5f, 0};
  char* a = v.strlog();
  EXPECT_STREQ(a, "xyz: 1.00000 -2.50000 0.00000");
  char* b = v.strlogf();
  EXPECT_EQ(a, b);
  EXPECT_STREQ(b, "1.00000 -2.50000 0.00000");
}

TEST(Vector, RandomIsTheHashOfEachComponent) {
  CVector v = {0, 0.5f, 20};
  v.random();
  ExpectVec(v, random_double_01(0), random_double_01(0.5f), random_double_01(20), 0);
}
