// CMatrix_MxN, the constraint Jacobians and the solvers. Inverses and
// determinants are checked against Eigen; linear systems against numpy
// (values computed once, the one-liner is beside them); the complementarity
// solver against a brute-force search over complementary bases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <eigen3/Eigen/Dense>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "foundation/solver.h"

namespace {

CMatrix_MxN Make(int r, int c, std::initializer_list<float> v) {
  CMatrix_MxN M;
  M.Init(r, c);
  int i = 0;
  for (float f : v) M.data[i++] = f;
  return M;
}

void ExpectElements(const CMatrix_MxN& M, int r, int c, std::initializer_list<float> v, float tol = 0) {
  ASSERT_EQ(M.rows, r);
  ASSERT_EQ(M.cols, c);
  int i = 0;
  for (float f : v) {
    EXPECT_NEAR(M.data[i], f, tol) << "element " << i;
    i++;
  }
}

struct Owned {
  std::unique_ptr<CMatrix_MxN> p;
  explicit Owned(CMatrix_MxN* m) : p(m) {}
  CMatrix_MxN* operator->() const { return p.get(); }
  explicit operator bool() const { return p != nullptr; }
};

CMatrix_MxN Random(std::mt19937& rng, int r, int c) {
  std::uniform_real_distribution<float> d(-2, 2);
  CMatrix_MxN M;
  M.Init(r, c);
  for (int i = 0; i < r * c; i++) M.data[i] = d(rng);
  return M;
}

Eigen::MatrixXd ToEigen(const CMatrix_MxN& M) {
  Eigen::MatrixXd E(M.rows, M.cols);
  for (int r = 0; r < M.rows; r++)
    for (int c = 0; c < M.cols; c++) E(r, c) = M.at(r, c);
  return E;
}

}  // namespace

TEST(MatrixMxN, InitKeepsTheArrayAndClears) {
  CMatrix_MxN M = Make(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  float* before = M.data;
  M.Init(2, 6);
  EXPECT_EQ(M.data, before);
  ExpectElements(M, 2, 6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  M.Init(0, 5);
  EXPECT_EQ(M.data, nullptr);
  M.Init(-2, -3);  // no negative sizes
  EXPECT_EQ(M.data, nullptr);
  M.Init(2, 2);
  M.Id();
  ExpectElements(M, 2, 2, {1, 0, 0, 1});
  M.Free();
  EXPECT_EQ(M.rows, 0);
  EXPECT_EQ(M.data, nullptr);
  // Copies are deep.
  CMatrix_MxN a = Make(1, 2, {1, 2}), b = a;
  b.data[0] = 9;
  EXPECT_EQ(a.data[0], 1);
}

TEST(MatrixMxN, Arithmetic) {
  CMatrix_MxN A = Make(2, 3, {1, 2, 3, 4, 5, 6}), B = Make(3, 2, {1, 0, 0, 1, 2, 2}), R;
  R.Mul(A, B);
  ExpectElements(R, 2, 2, {7, 8, 16, 17});
  CMatrix_MxN keep = Make(1, 1, {42});
  keep.Mul(A, A);  // 2x3 by 2x3: untouched
  ExpectElements(keep, 1, 1, {42});
  keep.Add(A, B);
  ExpectElements(keep, 1, 1, {42});
  R.Add(A, A);
  ExpectElements(R, 2, 3, {2, 4, 6, 8, 10, 12});
  R.Sub(R, A);  // an operand that is the result is cleared first: 0 - A
  ExpectElements(R, 2, 3, {-1, -2, -3, -4, -5, -6});
  R.Neg(A);
  ExpectElements(R, 2, 3, {-1, -2, -3, -4, -5, -6});
  R.Div(A, 2);
  ExpectElements(R, 2, 3, {0.5f, 1, 1.5f, 2, 2.5f, 3});
  R.Mul(2.0f);
  ExpectElements(R, 2, 3, {1, 2, 3, 4, 5, 6});
  R.Swap(0, 1);
  ExpectElements(R, 2, 3, {4, 5, 6, 1, 2, 3});
  R.Line(A, 1);
  ExpectElements(R, 1, 3, {4, 5, 6});
  R.Column(A, 2);
  ExpectElements(R, 2, 1, {3, 6});
  R.LEn(3, 1, 7);
  ExpectElements(R, 1, 3, {0, 7, 0});
  R.CEn(2, 1, 7);
  ExpectElements(R, 2, 1, {0, 7});
  CMatrix M;
  for (int i = 0; i < 16; i++) M.m[i] = static_cast<float>(i);
  R.Load4x4(M);
  EXPECT_EQ(R.at(3, 1), 13.0f);
  Owned T(A.Transpose()), S(A.TransposeSign());
  ExpectElements(*T.p, 3, 2, {1, 4, 2, 5, 3, 6});
  ExpectElements(*S.p, 3, 2, {-1, -4, -2, -5, -3, -6});
  CMatrix_MxN empty;
  Owned E(empty.Transpose());
  EXPECT_EQ(E->rows, 0);
  EXPECT_EQ(E->data, nullptr);
}

TEST(MatrixMxN, Patch) {
  CMatrix_MxN S = Make(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), D;
  D.Init(4, 6);
  D.Patch(1, 2, S, 1, 1, 2, 3);
  ExpectElements(D, 4, 6, {0, 0, 0, 0, 0, 0, 0, 0, 6, 7, 8, 0, 0, 0, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0});
  D.Zero();
  D.Patch(1, 1, Make(2, 2, {1, 2, 3, 4}));
  EXPECT_EQ(D.at(2, 2), 4.0f);
  EXPECT_EQ(D.at(1, 1), 1.0f);
  // Blocks and indices outside the arrays are refused, not written past them.
  CMatrix_MxN small = Make(2, 2, {1, 2, 3, 4});
  small.Patch(1, 1, S);
  small.Patch(0, 0, S, 2, 2, 2, 2);
  small.Patch(-1, 0, Make(1, 1, {9}));
  small.Swap(0, 5);
  ExpectElements(small, 2, 2, {1, 2, 3, 4});
  CMatrix_MxN r;
  r.Line(S, 3);
  ExpectElements(r, 1, 4, {0, 0, 0, 0});
  r.Column(S, -1);
  ExpectElements(r, 3, 1, {0, 0, 0});
  r.LEn(2, 2, 1);
  ExpectElements(r, 1, 2, {0, 0});
  r.CEn(0, 0, 1);
  EXPECT_EQ(r.data, nullptr);
}

TEST(MatrixMxN, InverseAndDeterminantMatchEigen) {
  std::mt19937 rng(29);
  for (int n = 1; n <= 6; n++) {
    CMatrix_MxN A = Random(rng, n, n);
    CMatrix_MxN copy = A;
    Owned inv(A.Inverse());
    Eigen::MatrixXd ref = ToEigen(A).inverse();
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++) EXPECT_NEAR(inv->at(r, c), ref(r, c), 1e-3 * (1 + std::fabs(ref(r, c))));
    EXPECT_EQ(std::memcmp(A.data, copy.data, sizeof(float) * n * n), 0);
    EXPECT_NEAR(A.Determinant(), ToEigen(A).determinant(), 1e-4 * (1 + std::fabs(ToEigen(A).determinant())));
    CMatrix_MxN into;
    into.Inverse(A);
    EXPECT_EQ(into.at(n - 1, 0), inv->at(n - 1, 0));
  }
  CMatrix_MxN swap = Make(2, 2, {0, 1, 1, 0});
  Owned s(swap.Inverse());
  ExpectElements(*s.p, 2, 2, {0, 1, 1, 0});
  ExpectElements(swap, 2, 2, {0, 1, 1, 0});
  Owned sing(Make(2, 2, {1, 2, 2, 4}).Inverse());
  EXPECT_FALSE(std::isfinite(sing->at(1, 1)));
  EXPECT_EQ(Make(2, 3, {1, 2, 3, 4, 5, 6}).Inverse(), nullptr);

  EXPECT_EQ(Make(1, 1, {5}).Determinant(), 5.0f);
  EXPECT_EQ(Make(2, 2, {1, 2, 3, 4}).Determinant(), -2.0f);
  EXPECT_EQ(Make(3, 3, {2, 0, 0, 0, 3, 0, 0, 0, 4}).Determinant(), 24.0f);
  EXPECT_EQ(Make(2, 3, {1, 2, 3, 4, 5, 6}).Determinant(), 0.0f);
  EXPECT_EQ(CMatrix_MxN().Determinant(), 0.0f);
}

TEST(MatrixMxN, StrlogIsCutAtTheBuffer) {
  EXPECT_STREQ(Make(2, 2, {1, 2, 3, -4}).strlog(), "1.00000 2.00000\n3.00000 -4.00000\n");
  EXPECT_STREQ(CMatrix_MxN().strlog(), "");
  CMatrix_MxN big;
  big.Init(40, 40);
  char* t = big.strlog();
  EXPECT_EQ(std::strlen(t), static_cast<size_t>(STRLOG_SIZE - 1));
}

TEST(Jacobian, BlocksOf3DJoints) {
  CVector r = {2, 3, 4};
  CMatrix_MxN J;
  J.Jacobian(r, 5);
  ExpectElements(J, 4, 6,
                 {0, 20, -15, 5, 0, 0, -20, 0, 10, 0, 5, 0, 15, -10, 0, 0, 0, 5, 2, 3, 4, 0, 0, 0});
  J.Jacobian3(r, 5);
  ExpectElements(J, 3, 6, {0, 20, -15, 5, 0, 0, -20, 0, 10, 0, 5, 0, 15, -10, 0, 0, 0, 5});
  J.JacobianSpring(r, 5, 2);
  EXPECT_EQ(J.at(1, 4), 10.0f);
  EXPECT_EQ(J.at(1, 2), 10.0f);
  EXPECT_EQ(J.at(3, 2), 4.0f);

  // Rows 0-2 give k (v + w x r), the velocity of the attachment point.
  CVector w = {0.3f, -1, 2}, v = {1, 2, 3}, wr;
  wr.cross(w, r);
  J.Jacobian3(r, -1);
  float vel[6] = {w.x, w.y, w.z, v.x, v.y, v.z};
  for (int i = 0; i < 3; i++) {
    float s = 0;
    for (int c = 0; c < 6; c++) s += J.at(i, c) * vel[c];
    float want[3] = {v.x + wr.x, v.y + wr.y, v.z + wr.z};
    EXPECT_NEAR(s, -want[i], 1e-5);
  }

  struct { CVector axis; float row3[3], row4[3]; } hinges[] = {
      {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
      {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
  };
  for (auto& h : hinges) {
    J.JacobianPivot(r, h.axis, 5);
    ASSERT_EQ(J.rows, 6);
    for (int c = 0; c < 3; c++) {
      EXPECT_NEAR(J.at(3, c), h.row3[c], 1e-6);
      EXPECT_NEAR(J.at(4, c), h.row4[c], 1e-6);
      EXPECT_EQ(J.at(3, 3 + c), 0.0f);
      EXPECT_EQ(J.at(5, c), (c == 0 ? 2.0f : c == 1 ? 3.0f : 4.0f));
    }
    J.JacobianPivotFixe(r, h.axis, 5);
    EXPECT_EQ(J.rows, 5);
    EXPECT_NEAR(J.at(4, 0), h.row4[0], 1e-6);
  }

  J.JacobianContact(CVector{2, 3, 4}, CVector{0, 1, 0}, CVector{1, 0, 0}, 5);
  ExpectElements(J, 1, 6, {0, 5, 0, -20, 0, 5});
}

TEST(Jacobian, BlocksOf2DJoints) {
  CMatrix_MxN J;
  J.Jacobian2D(2, 3, 5);
  ExpectElements(J, 2, 3, {15, 5, 0, -10, 0, 5});
  J.Jacobian2DSpring(2, 3, 5, 7);
  ExpectElements(J, 2, 3, {15, 35, 0, -10, 0, 35});
  J.Jacobian2DPivot(2, 3, 5);
  ExpectElements(J, 2, 3, {0, 5, 0, 0, 0, 5});
}

// The old elimination divided by a zero pivot's stand-in and answered
// (-3e10, 3e5) here.
TEST(ResolveAXB, PivotsAndReportsSingularSystems) {
  CMatrix_MxN A = Make(2, 2, {0, 1, 1, 0}), b = Make(2, 1, {2, 3});
  Owned x(A.ResolveAXB(b));
  ASSERT_TRUE(x);
  ExpectElements(*x.p, 2, 1, {3, 2}, 1e-6f);
  ExpectElements(A, 2, 2, {0, 1, 1, 0});
  ExpectElements(b, 2, 1, {2, 3});

  EXPECT_EQ(Make(2, 2, {1, 2, 2, 4}).ResolveAXB(b), nullptr);
  EXPECT_EQ(Make(2, 2, {1, 2, 2, 4.0000005f}).ResolveAXB(b), nullptr);  // dependent to float precision
  // Rows or columns of very different size are still well posed.
  struct { float a[4]; double x[2]; } scaled[] = {
      // np.linalg.solve([[1e-9,1],[2e-9,3]], [2,3]); np.linalg.solve([[1e-6,0],[1,1]], [2,3])
      {{1e-9f, 1, 2e-9f, 3}, {3e9, -1}},
      {{1e-6f, 0, 1, 1}, {2e6, 3 - 2e6}},
  };
  for (auto& c : scaled) {
    Owned xs(Make(2, 2, {c.a[0], c.a[1], c.a[2], c.a[3]}).ResolveAXB(b));
    ASSERT_TRUE(xs);
    EXPECT_NEAR(xs->data[0], c.x[0], 1e-5 * std::fabs(c.x[0]));
    EXPECT_NEAR(xs->data[1], c.x[1], 1e-5 * std::fabs(c.x[1]) + 1e-5);
  }
  EXPECT_EQ(Make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}).ResolveAXB(Make(3, 1, {1, 1, 1})), nullptr);
  CMatrix_MxN zero;
  zero.Init(2, 2);
  EXPECT_EQ(zero.ResolveAXB(b), nullptr);
  EXPECT_EQ(Make(2, 3, {1, 2, 3, 4, 5, 6}).ResolveAXB(b), nullptr);
  EXPECT_EQ(A.ResolveAXB(Make(1, 2, {1, 2})), nullptr);
  EXPECT_EQ(CMatrix_MxN().ResolveAXB(CMatrix_MxN()), nullptr);
}

TEST(ResolveAXB, MatchesNumpy) {
  struct Case {
    int n;
    std::vector<float> a, b;
    std::vector<double> x;
  } cases[] = {
      // np.linalg.solve([[4,-2,1,0],[3,6,-4,2],[2,1,8,-5],[0,3,-1,7]], [1,-2,3,4])
      {4,
       {4, -2, 1, 0, 3, 6, -4, 2, 2, 1, 8, -5, 0, 3, -1, 7},
       {1, -2, 3, 4},
       {0.026966292134831468, -0.03932584269662917, 0.8134831460674158, 0.7044943820224718}},
      // np.linalg.solve([[0,2,0,1,0],[1,0,3,0,0],[0,1,0,0,4],[2,0,0,0,1],[0,0,1,5,0]], [1,2,3,4,5])
      {5,
       {0, 2, 0, 1, 0, 1, 0, 3, 0, 0, 0, 1, 0, 0, 4, 2, 0, 0, 0, 1, 0, 0, 1, 5, 0},
       {1, 2, 3, 4, 5},
       {1.6265560165975104, 0.012448132780082943, 0.12448132780082988, 0.9751037344398341, 0.7468879668049793}},
  };
  for (auto& c : cases) {
    CMatrix_MxN A, b;
    A.Init(c.n, c.n);
    b.Init(c.n, 1);
    std::memcpy(A.data, c.a.data(), sizeof(float) * c.n * c.n);
    std::memcpy(b.data, c.b.data(), sizeof(float) * c.n);
    Owned x(A.ResolveAXB(b));
    ASSERT_TRUE(x);
    for (int i = 0; i < c.n; i++) EXPECT_NEAR(x->data[i], c.x[i], 1e-6) << c.n << " " << i;
  }
}

TEST(ResolveAXB, SparseJointSystemMatchesEigen) {
  // J M^-1 J^T lambda = rhs for two bodies joined by a ball joint.
  CMatrix_MxN J1, J2, J;
  J1.Jacobian3(CVector{0.5f, 1, -0.2f}, 1);
  J2.Jacobian3(CVector{-0.3f, 0.1f, 0.8f}, -1);
  J.Init(3, 12);
  J.Patch(0, 0, J1);
  J.Patch(0, 6, J2);
  Owned Jt(J.Transpose());
  CMatrix_MxN A, rhs = Make(3, 1, {0.1f, -0.4f, 0.25f});
  A.Mul(J, *Jt.p);
  Owned x(A.ResolveAXB(rhs));
  ASSERT_TRUE(x);
  Eigen::VectorXd ref = ToEigen(A).partialPivLu().solve(ToEigen(rhs));
  for (int i = 0; i < 3; i++) EXPECT_NEAR(x->data[i], ref(i), 1e-5);
}

TEST(InvExchange, UpdatesTheInverse) {
  std::mt19937 rng(31);
  for (int n = 0; n < 5; n++) {
    CMatrix_MxN M = Random(rng, 4, 4);
    for (int i = 0; i < 4; i++) M.at(i, i) += 4;  // keep it well conditioned
    Owned Minv(M.Inverse());
    CMatrix_MxN col = Random(rng, 4, 1), row = Random(rng, 1, 4), M2, M2inv, P;
    col.data[n % 4] += 4;
    row.data[n % 4] += 4;
    CMatrix_MxN::InvExchangeColumn(n % 4, M, *Minv.p, col, M2, M2inv);
    for (int r = 0; r < 4; r++) EXPECT_EQ(M2.at(r, n % 4), col.data[r]);
    P.Mul(M2, M2inv);
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++) EXPECT_NEAR(P.at(r, c), r == c ? 1 : 0, 1e-4);
    CMatrix_MxN::InvExchangeLine(n % 4, M, *Minv.p, row, M2, M2inv);
    for (int c = 0; c < 4; c++) EXPECT_EQ(M2.at(n % 4, c), row.data[c]);
    P.Mul(M2, M2inv);
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++) EXPECT_NEAR(P.at(r, c), r == c ? 1 : 0, 1e-4);
  }
}

namespace {

// Solves w = M z + q with the equality part empty.
void SolvePureLCP(const CMatrix_MxN& M, const CMatrix_MxN& q, CMatrix_MxN& z, CMatrix_MxN& w) {
  CMatrix_MxN A, B, C, a, x;
  A.Init(0, 0);
  B.Init(0, q.rows);
  C.Init(q.rows, 0);
  a.Init(0, 1);
  ResolveLCP(A, B, C, M, a, q, x, z, w, 0);
}

// Every solution of a small LCP by trying each complementary basis.
std::vector<std::vector<double>> BruteForceLCP(const Eigen::MatrixXd& M, const Eigen::VectorXd& q) {
  int m = static_cast<int>(q.size());
  std::vector<std::vector<double>> out;
  for (int mask = 0; mask < (1 << m); mask++) {
    std::vector<int> S;
    for (int i = 0; i < m; i++)
      if (mask & (1 << i)) S.push_back(i);
    Eigen::VectorXd z = Eigen::VectorXd::Zero(m);
    if (!S.empty()) {
      Eigen::MatrixXd Ms(S.size(), S.size());
      Eigen::VectorXd qs(S.size());
      for (size_t i = 0; i < S.size(); i++) {
        qs(i) = -q(S[i]);
        for (size_t j = 0; j < S.size(); j++) Ms(i, j) = M(S[i], S[j]);
      }
      Eigen::VectorXd zs = Ms.fullPivLu().solve(qs);
      for (size_t i = 0; i < S.size(); i++) z(S[i]) = zs(i);
    }
    Eigen::VectorXd w = M * z + q;
    if (z.minCoeff() >= -1e-9 && w.minCoeff() >= -1e-9) out.emplace_back(z.data(), z.data() + m);
  }
  return out;
}

}  // namespace

TEST(ResolveLCP, KnownProblems) {
  struct Case {
    int m;
    std::vector<float> M, q, z, w;
  } cases[] = {
      {1, {2}, {-1}, {0.5f}, {0}},
      {2, {2, 1, 1, 3}, {-1, -2}, {0.2f, 0.6f}, {0, 0}},
      {2, {2, 1, 1, 3}, {1, -2}, {0, 0.66667f}, {1.66667f, 0}},
      {2, {2, 1, 1, 3}, {1, 2}, {0, 0}, {1, 2}},
      // A zero basic value used to make the ratio test pick a position that
      // does not block, cycling to the pivot limit with z = w = 0.
      {2, {2, 0, 0, 3}, {-1, -1}, {0.5f, 0.33333f}, {0, 0}},
  };
  for (auto& c : cases) {
    CMatrix_MxN M, q, z, w;
    M.Init(c.m, c.m);
    q.Init(c.m, 1);
    std::memcpy(M.data, c.M.data(), sizeof(float) * c.m * c.m);
    std::memcpy(q.data, c.q.data(), sizeof(float) * c.m);
    SolvePureLCP(M, q, z, w);
    ASSERT_EQ(z.rows, c.m);
    ASSERT_EQ(w.rows, c.m);
    for (int i = 0; i < c.m; i++) {
      EXPECT_NEAR(z.data[i], c.z[i], 1e-4) << c.m << " q0=" << c.q[0];
      EXPECT_NEAR(w.data[i], c.w[i], 1e-4) << c.m << " q0=" << c.q[0];
    }
  }
}

TEST(ResolveLCP, MatchesBruteForceOnRandomProblems) {
  std::mt19937 rng(37);
  std::uniform_real_distribution<float> d(-1, 1);
  for (int n = 0; n < 40; n++) {
    int m = 2 + n % 4;
    // M = G G^T + I: positive definite, so the solution is unique.
    CMatrix_MxN G = Random(rng, m, m), M, q;
    Eigen::MatrixXd Ge = ToEigen(G);
    Eigen::MatrixXd Me = Ge * Ge.transpose() + Eigen::MatrixXd::Identity(m, m);
    M.Init(m, m);
    q.Init(m, 1);
    for (int r = 0; r < m; r++) {
      q.data[r] = d(rng);
      for (int c = 0; c < m; c++) M.at(r, c) = static_cast<float>(Me(r, c));
    }
    Me = ToEigen(M);
    auto sols = BruteForceLCP(Me, ToEigen(q));
    ASSERT_EQ(sols.size(), 1u) << n;
    CMatrix_MxN z, w;
    SolvePureLCP(M, q, z, w);
    for (int i = 0; i < m; i++) {
      EXPECT_NEAR(z.data[i], sols[0][i], 2e-4) << n << " " << i;
      EXPECT_GE(w.data[i], -2e-4);
    }
  }
}

TEST(ResolveLCP, MixedProblemEliminatesTheFreeVariables) {
  // A x + B z + a = 0 and w = C x + D z + q0.
  CMatrix_MxN A = Make(2, 2, {2, 0.5f, 0.5f, 1}), B = Make(2, 2, {1, 0, 0, -1}), C = Make(2, 2, {-1, 0, 0.3f, 1}),
              D = Make(2, 2, {3, 1, 1, 2}), a = Make(2, 1, {0.5f, -1}), q0 = Make(2, 1, {-1, 0.2f});
  CMatrix_MxN x, z, w;
  ResolveLCP(A, B, C, D, a, q0, x, z, w, 0);
  ASSERT_EQ(x.rows, 2);
  CMatrix_MxN Ax, Bz, Cx, Dz, r1, r2, r3, r4;
  Ax.Mul(A, x);
  Bz.Mul(B, z);
  r1.Add(Ax, Bz);
  r2.Add(r1, a);
  for (int i = 0; i < 2; i++) EXPECT_NEAR(r2.data[i], 0, 1e-5);
  Cx.Mul(C, x);
  Dz.Mul(D, z);
  r3.Add(Cx, Dz);
  r4.Add(r3, q0);
  for (int i = 0; i < 2; i++) {
    EXPECT_NEAR(w.data[i], r4.data[i], 1e-5);
    EXPECT_GE(z.data[i], -1e-6);
    EXPECT_GE(w.data[i], -1e-6);
    EXPECT_NEAR(z.data[i] * w.data[i], 0, 1e-5);
  }
}
