#pragma once
// Constraint Jacobians and linear solvers. The Jacobian builders,
// ResolveAXB and the inverse updates are members of CMatrix_MxN.
#include "foundation/matrixmxn.h"

// Mixed linear complementarity problem, n free variables x and m pairs (z, w):
//   A x + B z + a = 0,  w = C x + D z + q0,  z >= 0, w >= 0, z.w = 0.
// x is eliminated, then Lemke's method solves w = M z + q, stopping after 50
// pivots or when no basic variable blocks the entering one; z and w then hold
// the last basic solution. `flag` is not used.
void ResolveLCP(const CMatrix_MxN& A, const CMatrix_MxN& B, const CMatrix_MxN& C, const CMatrix_MxN& D,
                const CMatrix_MxN& a, const CMatrix_MxN& q0, CMatrix_MxN& x, CMatrix_MxN& z, CMatrix_MxN& w,
                int flag);

#include <vector>

// A square linear system whose unknowns fall into groups coupled along a
// forest: the rows of group g reach only the unknowns of g, of its parent
// group and of its child groups. Eliminating the groups leaves first makes
// no fill-in, so the cost is that of the groups' own blocks (cubic in a
// group's size, linear in the number of groups) instead of cubic in the
// whole size. Each block is factored with partial pivoting, in doubles.
class TreeBlockSystem {
 public:
  // sizes[g] unknowns in group g, parent[g] its parent group (-1 for a
  // root). False, with nothing set up, for a size below 1, a parent outside
  // the groups or a cycle.
  bool Init(const std::vector<int>& sizes, const std::vector<int>& parent);
  int Groups() const { return static_cast<int>(sizes_.size()); }
  int Size(int g) const { return sizes_[g]; }
  int Parent(int g) const { return parent_[g]; }
  // Every block and the right-hand side back to zero.
  void Zero();
  // The block of rows of group g and columns of group h, row-major
  // Size(g) x Size(h): h equal to g, h the parent of g, or g the parent of
  // h. Null for any other pair.
  double* Block(int g, int h);
  // The right-hand side of group g; after Solve, its solution.
  double* Rhs(int g) { return rhs_[g].data(); }
  // Solves in place; false (blocks then spent, right-hand side unspecified)
  // when a group's block is singular or a value is not finite.
  bool Solve();

 private:
  std::vector<int> sizes_, parent_, order_;  // order_: children before parents
  std::vector<std::vector<double>> diag_, up_, down_, rhs_;
};

// Dense A x = b in doubles by elimination with partial pivoting (A is n x n
// row-major, both overwritten; b becomes x). False when A is singular or a
// value is not finite.
bool SolveDenseInPlace(std::vector<double>& A, std::vector<double>& b, int n);
