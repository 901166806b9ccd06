// TreeBlockSystem: systems whose groups of unknowns couple along a forest,
// solved leaves first, against Eigen's dense LU of the same matrix; the
// refusals (a cycle, a bad parent, a singular block, a non-finite value).
#include <gtest/gtest.h>

#include <cmath>
#include <eigen3/Eigen/Dense>
#include <random>
#include <vector>

#include "foundation/solver.h"

namespace {

struct Forest {
  std::vector<int> sizes, parent, start;
  int N = 0;
};

// n groups of 1 to 8 unknowns, group g under a random earlier group (or a
// root when roots is set and the draw says so).
Forest RandomForest(int n, std::mt19937& rng, bool roots) {
  Forest f;
  for (int g = 0; g < n; g++) {
    f.sizes.push_back(1 + static_cast<int>(rng() % 8));
    f.parent.push_back(g == 0 || (roots && rng() % 5 == 0) ? -1 : static_cast<int>(rng() % g));
    f.start.push_back(f.N);
    f.N += f.sizes.back();
  }
  return f;
}

// Random blocks on the diagonal (made dominant) and between each group and
// its parent, into both the system and the dense copy.
void Fill(const Forest& f, TreeBlockSystem& S, Eigen::MatrixXd& A, Eigen::VectorXd& b, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  A = Eigen::MatrixXd::Zero(f.N, f.N);
  b.resize(f.N);
  auto block = [&](int g, int h, double diagonal) {
    double* B = S.Block(g, h);
    ASSERT_NE(B, nullptr);
    for (int r = 0; r < f.sizes[g]; r++)
      for (int c = 0; c < f.sizes[h]; c++) {
        const double v = u(rng) + (r == c ? diagonal : 0);
        B[r * f.sizes[h] + c] = v;
        A(f.start[g] + r, f.start[h] + c) = v;
      }
  };
  for (int g = 0; g < S.Groups(); g++) {
    block(g, g, 12);
    if (f.parent[g] >= 0) {
      block(g, f.parent[g], 0);
      block(f.parent[g], g, 0);
    }
    for (int r = 0; r < f.sizes[g]; r++) b(f.start[g] + r) = S.Rhs(g)[r] = u(rng);
  }
}

TEST(TreeBlockSystem, MatchesDenseLuOnRandomForests) {
  std::mt19937 rng(7);
  for (int n : {1, 2, 3, 10, 60, 250}) {
    for (bool roots : {false, true}) {
      Forest f = RandomForest(n, rng, roots);
      TreeBlockSystem S;
      ASSERT_TRUE(S.Init(f.sizes, f.parent));
      Eigen::MatrixXd A;
      Eigen::VectorXd b;
      Fill(f, S, A, b, rng);
      EXPECT_EQ(S.Block(0, 0) != nullptr, true);
      const Eigen::VectorXd x = A.partialPivLu().solve(b);
      ASSERT_TRUE(S.Solve()) << n;
      double err = 0;
      for (int g = 0; g < S.Groups(); g++)
        for (int r = 0; r < f.sizes[g]; r++) err = std::fmax(err, std::fabs(S.Rhs(g)[r] - x(f.start[g] + r)));
      EXPECT_LT(err, 1e-10 * (1 + x.cwiseAbs().maxCoeff())) << n << " groups";
    }
  }
}

// A saddle block: zero on a diagonal the pivoting reaches from below.
TEST(TreeBlockSystem, PivotsWithinABlock) {
  TreeBlockSystem S;
  ASSERT_TRUE(S.Init({2}, {-1}));
  double* B = S.Block(0, 0);
  B[0] = 0, B[1] = 1, B[2] = 1, B[3] = 0;
  S.Rhs(0)[0] = 3, S.Rhs(0)[1] = 5;
  ASSERT_TRUE(S.Solve());
  EXPECT_DOUBLE_EQ(S.Rhs(0)[0], 5);
  EXPECT_DOUBLE_EQ(S.Rhs(0)[1], 3);
}

TEST(TreeBlockSystem, Refusals) {
  TreeBlockSystem S;
  EXPECT_FALSE(S.Init({1, 1}, {1, 0}));    // a cycle
  EXPECT_FALSE(S.Init({1, 1}, {-1, 2}));   // a parent outside
  EXPECT_FALSE(S.Init({1, 0}, {-1, 0}));   // an empty group
  EXPECT_FALSE(S.Init({1, 1}, {-1}));      // counts differ
  ASSERT_TRUE(S.Init({2, 1}, {-1, 0}));
  EXPECT_EQ(S.Block(1, 1) != nullptr, true);
  EXPECT_EQ(S.Block(0, 1) != nullptr, true);

  // Rank one block: singular.
  S.Zero();
  double* B = S.Block(0, 0);
  B[0] = 1, B[1] = 2, B[2] = 2, B[3] = 4;
  S.Block(1, 1)[0] = 1;
  EXPECT_FALSE(S.Solve());

  ASSERT_TRUE(S.Init({1}, {-1}));
  S.Block(0, 0)[0] = 2;
  S.Rhs(0)[0] = NAN;
  EXPECT_FALSE(S.Solve());
}

TEST(SolveDenseInPlace, AgreesWithEigenAndRefusesSingular) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  const int n = 40;
  Eigen::MatrixXd M(n, n);
  std::vector<double> A(n * n), b(n);
  Eigen::VectorXd e(n);
  for (int r = 0; r < n; r++) {
    for (int c = 0; c < n; c++) A[r * n + c] = M(r, c) = u(rng);
    b[r] = e(r) = u(rng);
  }
  const Eigen::VectorXd x = M.partialPivLu().solve(e);
  ASSERT_TRUE(SolveDenseInPlace(A, b, n));
  for (int r = 0; r < n; r++) EXPECT_NEAR(b[r], x(r), 1e-9 * (1 + std::fabs(x(r))));
  std::vector<double> S = {1, 2, 2, 4}, s = {1, 1};
  EXPECT_FALSE(SolveDenseInPlace(S, s, 2));
}

}  // namespace
