// The Jacobi eigenvectors against Eigen's and numpy's symmetric solvers on
// random matrices, and the inputs that answer the identity.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <sstream>

#include "mesh/toolbox/jacobi.h"
#include "peers.h"

namespace {

CMatrix from3(const float a[9]) {
  CMatrix M;
  M.Id();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) M.m[4 * r + c] = a[3 * r + c];
  return M;
}

// Random symmetric matrices Q diag(l) Q^T with eigenvalues in -20..20 at
// least 2.5 apart and a norm of 10 or more. The rotations stop at an absolute off-diagonal measure
// (sum of squares below 1e-8), so a norm of this order keeps the residue
// within 1e-5 of it.
std::vector<CMatrix> random_symmetric(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<CMatrix> out;
  while (int(out.size()) < n) {
    Eigen::Matrix3d X;
    for (int i = 0; i < 9; i++) X(i / 3, i % 3) = u(rng);
    const Eigen::Matrix3d Q = Eigen::HouseholderQR<Eigen::Matrix3d>(X).householderQ();
    double l[3] = {20 * u(rng), 20 * u(rng), 20 * u(rng)};
    std::sort(l, l + 3);
    if (l[1] - l[0] < 2.5 || l[2] - l[1] < 2.5 || l[0] * l[0] + l[1] * l[1] + l[2] * l[2] < 100) continue;
    const Eigen::Matrix3d A = Q * Eigen::Vector3d(l[0], l[1], l[2]).asDiagonal() * Q.transpose();
    float a[9];
    for (int i = 0; i < 9; i++) a[i] = float(A(i / 3, i % 3));
    // Rounded to floats the matrix stays exactly symmetric.
    a[3] = a[1], a[6] = a[2], a[7] = a[5];
    out.push_back(from3(a));
  }
  return out;
}

// Every row of V is within 1 - 1e-5 (|dot|) of one of the given unit
// eigenvectors, and V A V^T is diagonal within 1e-5 of A's norm.
void expect_eigenvectors(const CMatrix& A, const CMatrix& V, const Eigen::Matrix3d& vectors, int index) {
  Eigen::Matrix3d Vm, Am;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) Vm(r, c) = V.m[4 * r + c], Am(r, c) = A.m[4 * r + c];
  for (int r = 0; r < 3; r++) {
    double best = 0;
    for (int k = 0; k < 3; k++) best = std::max(best, std::fabs(Vm.row(r).dot(vectors.row(k))));
    EXPECT_GE(best, 1 - 1e-5) << "matrix " << index << " row " << r;
  }
  const Eigen::Matrix3d D = Vm * Am * Vm.transpose();
  const double norm = Am.norm();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      if (r != c) {
        EXPECT_LE(std::fabs(D(r, c)), 1e-5 * norm) << "matrix " << index;
      }
}

TEST(JacobiPeers, EigenSelfAdjointSolver) {
  const std::vector<CMatrix> As = random_symmetric(10000, 7);
  for (size_t i = 0; i < As.size(); i++) {
    Eigen::Matrix3d A;
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) A(r, c) = As[i].m[4 * r + c];
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(A);
    const CMatrix V = Jacobi(As[i]);
    expect_eigenvectors(As[i], V, solver.eigenvectors().transpose(), int(i));
    // The fourth row and column stay the identity's.
    EXPECT_EQ(V.m[3], 0.0f);
    EXPECT_EQ(V.m[15], 1.0f);
    if (HasFailure()) break;
  }
}

TEST(JacobiPeers, NumpyEigh) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::vector<CMatrix> As = random_symmetric(10000, 11);
  std::ostringstream text;
  text.precision(9);
  for (const CMatrix& A : As) {
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) text << A.m[4 * r + c] << ' ';
    text << '\n';
  }
  const std::vector<double> ref =
      toolbox_test::numbers<double>(toolbox_test::peer("eigh " + toolbox_test::temp_file("jacobi.txt", text.str())));
  ASSERT_EQ(ref.size(), As.size() * 12);
  for (size_t i = 0; i < As.size(); i++) {
    Eigen::Matrix3d vectors;
    for (int k = 0; k < 9; k++) vectors(k / 3, k % 3) = ref[12 * i + 3 + size_t(k)];
    expect_eigenvectors(As[i], Jacobi(As[i]), vectors, int(i));
    if (HasFailure()) break;
  }
}

// Inputs on which no rotation is made: the identity comes back.
TEST(Jacobi, IdentityCases) {
  struct Case {
    const char* what;
    float a[9];
  } cases[] = {
      {"diagonal", {1, 0, 0, 0, 2, 0, 0, 0, 3}},
      {"largest below the diagonal, upper partner 0.5 away", {1, 0, 0, 0, 2, 0.5f, 0, 1, 3}},
      {"equal diagonal elements of the pivot pair", {2, 1, 0, 1, 2, 0, 0, 0, 3}},
      {"zero matrix", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const CMatrix V = Jacobi(from3(c.a));
    for (int k = 0; k < 16; k++) EXPECT_EQ(V.m[k], (k % 5 == 0) ? 1.0f : 0.0f) << c.what << " element " << k;
  }
}

// Equal off-diagonal magnitudes: a tie of the pivot search still ends in
// the eigenvectors.
TEST(Jacobi, EqualMagnitudesStillDiagonalise) {
  const float a[9] = {1, 0.5f, -0.5f, 0.5f, 3, 0.5f, -0.5f, 0.5f, 6};
  const CMatrix A = from3(a);
  Eigen::Matrix3d Ae;
  for (int k = 0; k < 9; k++) Ae(k / 3, k % 3) = a[k];
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(Ae);
  expect_eigenvectors(A, Jacobi(A), solver.eigenvectors().transpose(), 0);
}

}  // namespace
