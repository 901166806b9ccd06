// CQuaternion against GLM (same memory trick as the matrix tests: GLM's
// column-vector matrix of a rotation holds the floats of our row-vector one).
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <random>

#include "foundation/quaternion.h"

namespace {

glm::quat ToGlm(const CQuaternion& q) { return glm::quat(q.s, q.n.x, q.n.y, q.n.z); }

void ExpectQuat(const CQuaternion& q, float s, float x, float y, float z, float tol) {
  EXPECT_NEAR(q.s, s, tol);
  EXPECT_NEAR(q.n.x, x, tol);
  EXPECT_NEAR(q.n.y, y, tol);
  EXPECT_NEAR(q.n.z, z, tol);
}

// q and -q are the same rotation.
void ExpectSameRotation(const CQuaternion& a, const glm::quat& b, float tol) {
  float sign = (a.s * b.w + a.n.x * b.x + a.n.y * b.y + a.n.z * b.z) < 0 ? -1.0f : 1.0f;
  ExpectQuat(a, sign * b.w, sign * b.x, sign * b.y, sign * b.z, tol);
}

void ExpectMatrixNear(const CMatrix& a, const float* b, float tol) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b[i], tol) << "element " << i;
}

CQuaternion RandomUnit(std::mt19937& rng) {
  std::normal_distribution<float> d;
  CQuaternion q;
  q.Init(d(rng), d(rng), d(rng), d(rng));
  float l = q.Norme();
  q.Init(q.s / l, q.n.x / l, q.n.y / l, q.n.z / l);
  return q;
}

}  // namespace

TEST(Quaternion, MatrixMatchesGlm) {
  std::mt19937 rng(17);
  for (int n = 0; n < 20; n++) {
    CQuaternion q = RandomUnit(rng);
    glm::mat4 g = glm::mat4_cast(ToGlm(q));
    ExpectMatrixNear(q.Transform(), glm::value_ptr(g), 1e-5f);
    CMatrix M;
    M.Id();
    M.Translation(1, 2, 3);
    M.Mq(q);
    CMatrix T;
    T.Id();
    T.Translation(1, 2, 3);
    CMatrix expect = T * q.Transform();
    ExpectMatrixNear(M, expect.m, 1e-6f);
    M = T;
    M.OrientationQuaternion(q);
    ExpectMatrixNear(M, expect.m, 1e-6f);
  }
}

TEST(Quaternion, FromMatrixMatchesGlm) {
  std::mt19937 rng(19);
  for (int n = 0; n < 50; n++) {
    CQuaternion q = RandomUnit(rng), r;
    r.From(q.Transform());
    glm::quat g = glm::quat_cast(glm::mat4_cast(ToGlm(q)));
    ExpectSameRotation(r, g, 1e-4f);
  }
  struct { float euler[3]; } turns[] = {{{180, 30, 0}}, {{0, 180, 10}}, {{10, 0, 180}}, {{180, 0, 0}}, {{0, 0, 180}}};
  for (auto& c : turns) {
    CMatrix M;
    M.Id();
    M.RotationDegre(c.euler[0], c.euler[1], c.euler[2]);
    CQuaternion r;
    r.From(M);
    ExpectMatrixNear(r.Transform(), M.m, 1e-5f);
  }
  CMatrix I;
  I.Id();
  CQuaternion r;
  r.From(I);
  ExpectQuat(r, 1, 0, 0, 0, 1e-6f);
  CMatrix Z;
  Z.Id();
  Z.RotationAngleVecteurDegre(CVector{0, 0, 1}, 180);
  r.From(Z);
  ExpectQuat(r, 0, 0, 0, 1, 1e-6f);
}

TEST(Quaternion, EulerAngles) {
  CQuaternion q;
  q.SetEuler(30, -50, 70);
  ExpectQuat(q, 0.77985f, 0.04200f, 0.46894f, -0.41252f, 1e-5f);
  float x, y, z;
  q.GetEulersDeg(&x, &y, &z);
  EXPECT_NEAR(x, -30, 1e-3);
  EXPECT_NEAR(y, 50, 1e-3);
  EXPECT_NEAR(z, -70, 1e-3);
  CMatrix E;
  E.Id();
  E.RotationDegre(30, -50, 70);
  ExpectMatrixNear(q.Transform(), E.m, 1e-5f);
  // GetEulers clamps the pole instead of taking asin of more than 1.
  q.SetEuler(0, 90, 0);
  q.GetEulers(&x, &y, &z);
  EXPECT_NEAR(std::fabs(y), 1.5707964f, 1e-3);
  EXPECT_FALSE(std::isnan(y));
}

TEST(Quaternion, AxisAngle) {
  CVector axis = {0, 0, 3};
  for (float t : {0.4f, -2.0f}) {
    CQuaternion q;
    q.AxisAngle(axis, t);
    ExpectSameRotation(q, glm::angleAxis(t, glm::vec3(0, 0, 1)), 1e-6f);
    CMatrix R, E;
    R.Id();
    R.RotationAngleVecteur(CVector{0, 0, 1}, t);
    E.Id();
    E.Rotation(0, 0, -t);
    ExpectMatrixNear(q.Transform(), R.m, 1e-6f);
    ExpectMatrixNear(q.Transform(), E.m, 1e-6f);
    CQuaternion sc;
    sc.AxisAngleSC(axis, t);
    ExpectSameRotation(sc, glm::angleAxis(3.14159265f - t, glm::vec3(0, 0, 1)), 1e-6f);
  }
  CQuaternion z;
  z.AxisAngle(CVector{0, 0, 0}, 1.0f);
  ExpectQuat(z, std::cos(0.5f), 0, 0, 0, 0);

  struct { float q[4]; float axis[3]; float angle; } back[] = {
      {{-0.5f, 0.5f, 0.5f, 0.5f}, {0.57735f, 0.57735f, 0.57735f}, 4.18879f},
      {{0, 0, 0, 1}, {0, 0, 1}, 3.14159265f},
      {{1, 0, 0, 0}, {1, 0, 0}, 0},
      {{1.0000001f, 0, 0, 0}, {1, 0, 0}, 0},  // rounding past 1 is not a NaN
  };
  for (auto& c : back) {
    CQuaternion q;
    q.Init(c.q[0], c.q[1], c.q[2], c.q[3]);
    CVector a;
    float angle;
    q.GetAxisAngle(&a, &angle);
    EXPECT_NEAR(a.x, c.axis[0], 1e-5);
    EXPECT_NEAR(a.y, c.axis[1], 1e-5);
    EXPECT_NEAR(a.z, c.axis[2], 1e-5);
    EXPECT_NEAR(angle, c.angle, 1e-5);
  }
}

TEST(Quaternion, SlerpMatchesGlm) {
  std::mt19937 rng(23);
  for (int n = 0; n < 30; n++) {
    CQuaternion a = RandomUnit(rng), b = RandomUnit(rng);
    if (a.Dot(b) < 0) b.Init(-b.s, -b.n.x, -b.n.y, -b.n.z);
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
      CQuaternion r;
      r.Slerp(a, b, t);
      ExpectSameRotation(r, glm::slerp(ToGlm(a), ToGlm(b), t), 2e-4f);
    }
  }
  // A negative cosine heads for -q2 along the short arc, ending on q2's
  // rotation.
  CQuaternion a = RandomUnit(rng), b = RandomUnit(rng);
  if (a.Dot(b) > 0) b.Init(-b.s, -b.n.x, -b.n.y, -b.n.z);
  CQuaternion r;
  r.Slerp(a, b, 1.0f);
  ExpectQuat(r, -b.s, -b.n.x, -b.n.y, -b.n.z, 1e-4f);
  r.Slerp(a, b, 0.0f);
  ExpectQuat(r, a.s, a.n.x, a.n.y, a.n.z, 1e-4f);
  r.Slerp(a, b, 0.5f);
  EXPECT_GT(r.Dot(a), 0);

  CQuaternion one, minus, x;
  one.Id();
  minus.Init(-1, 0, 0, 0);
  x.Init(0, 1, 0, 0);
  r.Slerp(one, minus, 0.3f);
  ExpectQuat(r, 0.8910f, 0, 0, -0.4540f, 1e-4f);
  r.Slerp(one, x, 0.5f);
  ExpectQuat(r, 0.70711f, 0.70711f, 0, 0, 1e-4f);
  r.Slerp(one, one, 0.7f);
  ExpectQuat(r, 1, 0, 0, 0, 1e-5f);
}

TEST(Quaternion, NormInverseConjugate) {
  CQuaternion q;
  q.Init(0.5f, 1, -2, 3);
  ExpectQuat(q.Inverse(), 0.1325f, -0.2649f, 0.5298f, -0.7947f, 1e-4f);
  ExpectQuat(q.Conjugate(), 0.5f, -1, 2, -3, 0);
  EXPECT_NEAR(q.Norme(), std::sqrt(14.25f), 1e-6);
  q.Normalise();
  EXPECT_NEAR(q.Norme(), 1, 1e-6);
  CQuaternion z;
  z.Init(0, 0, 0, 0);
  z.Normalise();
  EXPECT_TRUE(std::isnan(z.s));
  q.Init(1, 2, 3, 4);
  EXPECT_STREQ(q.strlog(), "s:1.00000 n:2.00000 3.00000 4.00000");
  EXPECT_STREQ(q.strlogf(), "1.00000 2.00000 3.00000 4.00000");
}
