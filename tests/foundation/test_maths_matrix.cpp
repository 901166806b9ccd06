// CMatrix against GLM and Eigen. A row-major matrix for row vectors has the
// same sixteen floats in memory as GLM's column-major matrix for column
// vectors of the same transform, so the comparisons are element by element;
// GLM products therefore read in the opposite order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <eigen3/Eigen/Dense>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <random>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random.h"

namespace {

glm::mat4 ToGlm(const CMatrix& M) { return glm::make_mat4(M.m); }

void ExpectMatrixNear(const CMatrix& a, const float* b, float tol, const char* what = "") {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b[i], tol) << what << " element " << i;
}
void ExpectMatrixNear(const CMatrix& a, const glm::mat4& b, float tol, const char* what = "") {
  ExpectMatrixNear(a, glm::value_ptr(b), tol, what);
}
void ExpectMatrixNear(const CMatrix& a, const CMatrix& b, float tol, const char* what = "") {
  ExpectMatrixNear(a, b.m, tol, what);
}

CMatrix RandomMatrix(std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-2.0f, 2.0f);
  CMatrix M;
  for (float& f : M.m) f = d(rng);
  return M;
}

CMatrix Filled(float v) {
  CMatrix M;
  for (float& f : M.m) f = v;
  return M;
}

glm::mat4 GlmRotate(float t, float x, float y, float z) { return glm::rotate(glm::mat4(1.0f), t, glm::vec3(x, y, z)); }

// Restores the world up vector changed by a test.
struct UpGuard {
  CVector saved = up;
  ~UpGuard() { up = saved; }
};

}  // namespace

TEST(Matrix, ProductsMatchGlm) {
  std::mt19937 rng(7);
  for (int n = 0; n < 20; n++) {
    CMatrix A = RandomMatrix(rng), B = RandomMatrix(rng);
    glm::mat4 expect = ToGlm(B) * ToGlm(A);
    ExpectMatrixNear(A * B, expect, 1e-5f, "operator*");
    CMatrix C = A;
    C.Mul(B);
    ExpectMatrixNear(C, expect, 1e-5f, "Mul");
    C = A;
    C.Mul(C);
    ExpectMatrixNear(C, ToGlm(A) * ToGlm(A), 1e-5f, "Mul self");
  }
}

TEST(Matrix, VectorProducts) {
  CMatrix M;
  M.Id();
  M.RotationDegre(10, 20, 30);
  M.Translation(1, 2, 3);
  M.m[3] = 0.5f;  // a projective column: operator* divides by w
  CVector4 v = {1, -2, 0.5f, 1};
  glm::vec4 g = ToGlm(M) * glm::vec4(v.x, v.y, v.z, v.w);
  CVector4 r = v * M;
  EXPECT_NEAR(r.x, g.x / g.w, 1e-5);
  EXPECT_NEAR(r.y, g.y / g.w, 1e-5);
  EXPECT_NEAR(r.z, g.z / g.w, 1e-5);
  EXPECT_EQ(r.w, 1.0f);
  M.m[3] = 0;
  CVector p = CVector{1, -2, 0.5f} * M;
  g = ToGlm(M) * glm::vec4(1, -2, 0.5f, 1);
  EXPECT_NEAR(p.x, g.x, 1e-5);
  EXPECT_NEAR(p.y, g.y, 1e-5);
  EXPECT_NEAR(p.z, g.z, 1e-5);
}

TEST(Matrix, InversesMatchGlm) {
  std::mt19937 rng(11);
  for (int n = 0; n < 20; n++) {
    CMatrix A = RandomMatrix(rng);
    glm::mat4 inv = glm::inverse(ToGlm(A));
    ExpectMatrixNear(A.Inverse4x4(), inv, 2e-3f, "Inverse4x4");
    CMatrix B = A;
    B.Inverse4x4(B);  // in place
    ExpectMatrixNear(B, inv, 2e-3f, "Inverse4x4 in place");
    // Inverse3x3 gives the transposed inverse of the upper block.
    glm::mat3 it = glm::inverseTranspose(glm::mat3(ToGlm(A)));
    CMatrix C = A.Inverse3x3();
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) EXPECT_NEAR(C.m[4 * r + c], it[r][c], 2e-3f);
    EXPECT_EQ(C.m[15], 1.0f);
    EXPECT_EQ(C.m[12], 0.0f);
  }
  // Column 0 = (1, 5, 2, 0): the pivot search compares with the diagonal.
  CMatrix P;
  float p[16] = {1, 3, 0, 2, 5, 1, 1, 0, 2, 0, 4, 1, 0, 1, 2, 3};
  std::memcpy(P.m, p, sizeof(p));
  ExpectMatrixNear(P.Inverse4x4(), glm::inverse(ToGlm(P)), 1e-5f, "pivot case");
  CMatrix singular = Filled(1.0f).Inverse4x4();
  EXPECT_FALSE(std::all_of(singular.m, singular.m + 16, [](float f) { return std::isfinite(f); }));
}

TEST(Matrix, Inverse3x3OfRotations) {
  CMatrix R;
  R.Id();
  R.RotationDegre(30, -50, 70);
  ExpectMatrixNear(R.Inverse3x3(), R.Transform(), 1e-6f);
  CMatrix Rt;
  Rt.Transpose(R);
  ExpectMatrixNear(Rt.Inverse3x3(), R.Transpose(), 1e-6f);
}

TEST(Matrix, EulerRotationsMatchGlm) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-3.0f, 3.0f);
  for (int n = 0; n < 20; n++) {
    float x = d(rng), y = d(rng), z = d(rng);
    CMatrix M;
    M.Id();
    M.Rotation(x, y, z);
    // Row vector turned about X, then Y, then Z, each in E's (left-hand) sense.
    glm::mat4 g = GlmRotate(-z, 0, 0, 1) * GlmRotate(-y, 0, 1, 0) * GlmRotate(-x, 1, 0, 0);
    ExpectMatrixNear(M, g, 1e-5f, "Rotation");
    CMatrix D;
    D.Id();
    D.RotationDegre(x * RAD_TO_DEG, y * RAD_TO_DEG, z * RAD_TO_DEG);
    ExpectMatrixNear(D, g, 1e-5f, "RotationDegre");
    if (std::fabs(M.m[2]) > 0.9995f) continue;  // gimbal band: rebuilt exactly only at |m02| = 1
    float ex, ey, ez;
    M.Eulers(&ex, &ey, &ez);
    CMatrix back;
    back.Id();
    back.Rotation(ex, ey, ez);
    ExpectMatrixNear(back, M, 1e-5f, "Eulers round trip");
  }
}

TEST(Matrix, EulersKnownCases) {
  struct { float in[3], out[3]; } cases[] = {
      {{30, -50, 70}, {30, -50, 70}},
      {{30, 90, 20}, {-130, 90, -180}},
      {{30, -90, 20}, {10, -90, 0}},
  };
  for (auto& c : cases) {
    CMatrix M;
    M.Id();
    M.RotationDegre(c.in[0], c.in[1], c.in[2]);
    float x, y, z;
    M.EulersDegrees(&x, &y, &z);
    auto wrapped = [](float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); };
    EXPECT_LT(wrapped(x, c.out[0]), 2e-3) << c.in[0] << " " << c.in[1];
    EXPECT_LT(wrapped(y, c.out[1]), 2e-3);
    EXPECT_LT(wrapped(z, c.out[2]), 2e-3);
    CMatrix back;
    back.Id();
    back.RotationDegre(x, y, z);
    ExpectMatrixNear(back, M, 1e-4f, "rebuild");
  }
  CMatrix N = Filled(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(N.isNan());
}

TEST(Matrix, AxisRotationMatchesGlm) {
  CVector axis = {0.48f, -0.6f, 0.64f};  // unit
  for (float t : {0.3f, -1.2f, 2.9f}) {
    CMatrix M;
    M.Id();
    M.RotationAngleVecteur(axis, t);
    ExpectMatrixNear(M, GlmRotate(t, axis.x, axis.y, axis.z), 1e-5f);
    CMatrix Z, E;
    Z.Id();
    Z.RotationAngleVecteurDegre(CVector{0, 0, 1}, t * RAD_TO_DEG);
    E.Id();
    E.Rotation(0, 0, -t);
    ExpectMatrixNear(Z, E, 1e-5f, "about z");
  }
  // The axis is used as given: (0, 0, 2) scales as well as turns.
  CMatrix S;
  S.Id();
  S.RotationAngleVecteur(CVector{0, 0, 2}, 0.5f);
  EXPECT_GT(std::fabs(S.Determinant3x3() - 1.0f), 0.1f);
}

TEST(Matrix, BuildersApplyInOrder) {
  CMatrix M;
  M.Id();
  M.Scaling(2, 2, 2);
  M.RotationDegre(0, 0, 90);
  M.Translation(1, 0, 0);
  CVector p = CVector{1, 0, 0} * M;  // scaled, then turned, then moved
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, -2, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  // Translation only adds, even when column 3 is not (0, 0, 0, 1).
  CMatrix T = Filled(1.0f);
  T.Translation(1, 2, 3);
  for (int i = 0; i < 16; i++) EXPECT_EQ(T.m[i], (i >= 12 && i <= 14) ? 1.0f + (i - 11) : 1.0f);
}

TEST(Matrix, ViewMatchesLeftHandedLookAt) {
  UpGuard guard;
  CVector eye = {3, -2, 5};
  CVector dirs[] = {{1, 0.5f, -2}, {0, 0, 1}, {-0.3f, -0.2f, 0.9f}};
  for (const CVector& dir : dirs) {
    CMatrix V = Filled(std::numeric_limits<float>::quiet_NaN());  // prior content never matters
    V.View(eye, dir, 0);
    glm::mat4 g = glm::lookAtLH(glm::vec3(eye.x, eye.y, eye.z), glm::vec3(eye.x + dir.x, eye.y + dir.y, eye.z + dir.z),
                                glm::vec3(-up.x, -up.y, -up.z));
    ExpectMatrixNear(V, g, 1e-4f, "View");
    // A roll turns view space about its z axis: View(roll) = View(0) Z(roll).
    CMatrix R, Zr;
    R.View(eye, dir, 30);
    Zr = V;
    Zr.RotationDegre(0, 0, 30);
    ExpectMatrixNear(R, Zr, 1e-4f, "roll");
  }
  // Looking straight along up takes the fixed-axis branch.
  CMatrix V;
  V.View(eye, CVector{0, -1, 0}, 0);
  EXPECT_FALSE(V.isNan());
  CVector ahead = CVector{eye.x, eye.y - 1, eye.z} * V;
  EXPECT_NEAR(ahead.z, 1, 1e-5);
  EXPECT_NEAR(ahead.x, 0, 1e-5);
  // An up vector of length 2 still gives unit axes.
  Init_WorldUp(0, 2, 0);
  V.View(eye, CVector{0.2f, 0.1f, 1}, 0);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(V.column(c).Norme(), 1, 1e-4) << c;
}

TEST(Matrix, OrientationFrames) {
  UpGuard guard;
  CVector p = {1, 2, 3};
  CVector dirs[] = {{0, 0, 2}, {1, 1, 0}, {0, -5, 0}, {0, 3, 0}};
  for (const CVector& d : dirs) {
    CVector n = d;
    n.Normalise();
    CMatrix X, Y, Z;
    X.Id();
    Y.Id();
    Z.Id();
    X.Orientation_x(p, d);
    Y.Orientation_y(p, d);
    Z.Orientation_z(p, d);
    CMatrix* frames[3] = {&X, &Y, &Z};
    for (int a = 0; a < 3; a++) {
      CMatrix& F = *frames[a];
      CVector axis = F.row(a);
      EXPECT_NEAR(axis.dot(n), 1, 1e-4) << a;
      EXPECT_NEAR(F.Determinant3x3(), 1, 1e-4) << a;
      CMatrix FFt = F.Transform() * F.Transform().Transpose();
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(FFt.m[4 * i + j], i == j ? 1 : 0, 1e-4);
      CVector t = F.getTranslation();
      EXPECT_EQ(t.x, 1);
      EXPECT_EQ(t.z, 3);
    }
  }
  // They multiply on the right.
  CMatrix A, B;
  A.Id();
  A.Translation(5, 0, 0);
  A.Orientation_z(p, CVector{1, 1, 0});
  B.Id();
  B.Orientation_z(p, CVector{1, 1, 0});
  CMatrix T;
  T.Id();
  T.Translation(5, 0, 0);
  ExpectMatrixNear(A, T * B, 1e-6f);
}

TEST(Matrix, ReflectionAndShadowProjection) {
  CMatrix R;
  R.Reflection(0, 1, 0, -2);  // mirror in y = 2
  CVector p = CVector{1, 5, -3} * R;
  EXPECT_NEAR(p.x, 1, 1e-6);
  EXPECT_NEAR(p.y, -1, 1e-6);
  EXPECT_NEAR(p.z, -3, 1e-6);
  EXPECT_EQ(R.m[15], 1.0f);

  CPlane plane = {0.2f, 1, -0.1f, 0.5f};
  CVector4 lights[] = {{2, 10, 1, 1}, {0.3f, 1, 0.2f, 0}};
  for (const CVector4& L : lights) {
    CMatrix S;
    S.ShadowProjection(L, plane);
    CVector4 q = CVector4{1, 2, 3, 1} * S;
    EXPECT_NEAR(plane.Distance(CVector{q.x, q.y, q.z}), 0, 1e-4);  // lands on the plane
    // ... on the line from the light through the point.
    CVector dir = L.w != 0 ? CVector{1 - L.x, 2 - L.y, 3 - L.z} : CVector{L.x, L.y, L.z};
    CVector off = CVector{q.x - 1, q.y - 2, q.z - 3}, c;
    c.cross(off, dir);
    EXPECT_NEAR(c.Norme(), 0, 1e-3);
  }
}

TEST(Matrix, BlockOperations) {
  CMatrix I;
  for (int i = 0; i < 16; i++) I.m[i] = static_cast<float>(i);
  EXPECT_EQ(I.Norme3x3(), 506.0f);
  EXPECT_EQ(I.Trace3x3(), 15.0f);
  EXPECT_EQ(I.row(1).y, 5.0f);
  EXPECT_EQ(I.column(2).z, 10.0f);
  EXPECT_EQ(I.row4(3).w, 15.0f);
  EXPECT_EQ(I.column4(1).w, 13.0f);

  CMatrix F;
  F.CFrame(I);
  for (int i = 0; i < 16; i++) EXPECT_EQ(F.m[i], (i % 4 == 1 || i % 4 == 2) ? -I.m[i] : I.m[i]);

  std::mt19937 rng(5);
  CMatrix A = RandomMatrix(rng), B = RandomMatrix(rng);
  EXPECT_NEAR(A.Determinant3x3(), glm::determinant(glm::mat3(ToGlm(A))), 1e-4);
  CMatrix C = A;
  C.mul3x3(B);
  glm::mat3 blk = glm::mat3(ToGlm(B)) * glm::mat3(ToGlm(A));
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) EXPECT_NEAR(C.m[4 * r + c], blk[r][c], 1e-5);
    EXPECT_EQ(C.m[4 * r + 3], A.m[4 * r + 3]);
  }
  EXPECT_EQ(C.m[12], A.m[12]);
  C = A;
  C.mul3x3(C);
  blk = glm::mat3(ToGlm(A)) * glm::mat3(ToGlm(A));
  EXPECT_NEAR(C.m[0], blk[0][0], 1e-5);

  CMatrix S = A;
  S.Symetric(CVector{-1, 1, 1});
  CMatrix D;
  D.Diag(-1, 1, 1, 1);
  ExpectMatrixNear(S, D * A * D, 1e-6f, "Symetric");

  CMatrix X = Filled(9.0f);
  X.XYZ(CVector{1, 2, 3}, CVector{4, 5, 6}, CVector{7, 8, 9});
  EXPECT_EQ(X.m[4], 2.0f);
  EXPECT_EQ(X.m[1], 4.0f);
  EXPECT_EQ(X.m[3], 9.0f);
  X.Base(CVector{1, 2, 3}, CVector{4, 5, 6}, CVector{7, 8, 9});
  EXPECT_EQ(X.m[1], 2.0f);
  EXPECT_EQ(X.m[3], 0.0f);
  EXPECT_EQ(X.m[15], 1.0f);

  CMatrix B3 = Filled(4.0f);
  B3.BaseRotationDegre(0, 0, 90);
  EXPECT_NEAR(B3.m[1], -1.0f, 1e-6);
  EXPECT_EQ(B3.m[12], 4.0f);
  EXPECT_EQ(B3.m[3], 4.0f);
}

TEST(Matrix, ScalingReaders) {
  CMatrix M;
  M.Id();
  M.Scaling(2, 3, 4);
  M.RotationDegre(20, 40, 60);
  M.Translation(7, 8, 9);
  CVector s = M.getScaling();
  // The columns of a row-vector transform scale the output axes.
  CMatrix Mt = M.Transform().Transpose();
  CVector cs = Mt.getScaling();
  EXPECT_NEAR(cs.x, 2, 1e-3);
  EXPECT_NEAR(cs.y, 3, 1e-3);
  EXPECT_NEAR(cs.z, 4, 1e-3);
  EXPECT_NEAR(s.x, M.column(0).Norme(), 1e-4);
  CMatrix U = M.unScale();
  for (int c = 0; c < 3; c++) EXPECT_NEAR(U.column(c).Norme(), 1, 1e-5);
  EXPECT_EQ(U.m[12], 7.0f);
  CMatrix Z;
  Z.Diag(0, 1, 1, 1);
  EXPECT_EQ(Z.getScaling().x, 0.0f);
}

// Jacobi's rows are eigenvectors of the symmetric block; Eigen's
// self-adjoint solver is the reference.
TEST(Matrix, JacobiMatchesEigen) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> d(-3.0f, 3.0f);
  for (int n = 0; n < 25; n++) {
    CMatrix A;
    A.Id();
    Eigen::Matrix3d E;
    for (int r = 0; r < 3; r++)
      for (int c = r; c < 3; c++) {
        float v = d(rng);
        A.m[4 * r + c] = A.m[4 * c + r] = v;
        E(r, c) = E(c, r) = v;
      }
    CMatrix V;
    V.Jacobi(A);
    CMatrix Dg = V * A * V.Transpose();
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) {
        if (r != c) {
          EXPECT_NEAR(Dg.m[4 * r + c], 0, 1e-5) << n;
        }
      }
    }
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(E);
    float ours[3] = {Dg.m[0], Dg.m[5], Dg.m[10]};
    std::vector<int> order = {0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return ours[a] < ours[b]; });
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(ours[order[k]], es.eigenvalues()(k), 1e-4) << n;
      CVector row = V.row(order[k]);
      Eigen::Vector3d ev = es.eigenvectors().col(k);
      EXPECT_NEAR(std::fabs(row.x * ev(0) + row.y * ev(1) + row.z * ev(2)), 1.0, 1e-3) << n;
    }
  }
  CMatrix D, V;
  D.Diag(3, 2, 1, 1);
  V.Jacobi(D);
  CMatrix I;
  I.Id();
  ExpectMatrixNear(V, I, 0);
  CMatrix B;
  B.Id();
  B.m[1] = B.m[4] = 1;  // ((1, 1, 0), (1, 1, 0), (0, 0, 1))
  V.Jacobi(B);
  CMatrix Dg = V * B * V.Transpose();
  EXPECT_NEAR(Dg.m[0], 0, 1e-6);
  EXPECT_NEAR(Dg.m[5], 2, 1e-6);
  EXPECT_NEAR(Dg.m[10], 1, 1e-6);
}

TEST(Matrix, Strlog) {
  CMatrix M;
  M.Id();
  EXPECT_STREQ(M.strlog(),
               "1.00000 0.00000 0.00000 0.00000\n0.00000 1.00000 0.00000 0.00000\n"
               "0.00000 0.00000 1.00000 0.00000\n0.00000 0.00000 0.00000 1.00000\n");
}
