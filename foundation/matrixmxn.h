#pragma once
// Dense float matrix of any size for the constraint solvers. Row-major:
// element (r, c) is data[r * cols + c]; the empty matrix is (null, 0, 0).
//
// Every operation that writes a result into this matrix first sizes it with
// Init, which zero-fills it: the result must be a different object from the
// operands. The solvers rebuild these matrices every physics step, so Init
// keeps the array whenever the element count is unchanged.
#include "foundation/maths.h"
#include "foundation/matrix.h"

struct CMatrix_MxN {
  float* data = nullptr;
  int rows = 0;
  int cols = 0;

  CMatrix_MxN() = default;
  // Copies own their own array.
  CMatrix_MxN(const CMatrix_MxN& o) { Duplicate(o); }
  CMatrix_MxN& operator=(const CMatrix_MxN& o);
  ~CMatrix_MxN() { Free(); }

  float& at(int r, int c) { return data[r * cols + c]; }
  float at(int r, int c) const { return data[r * cols + c]; }

  // ---- lifecycle ----
  void Init(int r, int c);
  void Free();

  // ---- in place ----
  void Id();
  void Zero();
  void Mul(float f);
  void Swap(int i, int j);
  // Copies S (or its nr x nc block at (sr, sc)) with its first element at
  // (r0, c0); nothing happens when the block does not lie inside both.
  void Patch(int r0, int c0, const CMatrix_MxN& S);
  void Patch(int r0, int c0, const CMatrix_MxN& S, int sr, int sc, int nr, int nc);

  // ---- results into this matrix ----
  void Duplicate(const CMatrix_MxN& S);
  void Add(const CMatrix_MxN& A, const CMatrix_MxN& B);
  void Sub(const CMatrix_MxN& A, const CMatrix_MxN& B);
  void Neg(const CMatrix_MxN& S);
  void Div(const CMatrix_MxN& S, float f);
  void Mul(const CMatrix_MxN& A, const CMatrix_MxN& B);
  void Line(const CMatrix_MxN& S, int i);
  void Column(const CMatrix_MxN& S, int j);
  void LEn(int n, int i, float v);
  void CEn(int n, int i, float v);
  void Load4x4(const CMatrix& M);
  void Inverse(const CMatrix_MxN& S);

  // ---- new matrices (release with Free and delete) ----
  CMatrix_MxN* Transpose() const;
  CMatrix_MxN* TransposeSign() const;
  // Null when the matrix is not square.
  CMatrix_MxN* Inverse() const;

  // ---- readers ----
  // 0 for a matrix that is not square; cofactor expansion, small sizes only.
  float Determinant() const;
  // Elements row by row in the shared text buffer, cut at its size.
  char* strlog() const;

  // ---- constraint Jacobians (solver.cpp) (body velocity columns: angular, then linear) ----
  void Jacobian3(const CVector& r, float k);
  void Jacobian(const CVector& r, float k);
  void JacobianSpring(const CVector& r, float k, float s);
  void JacobianPivotFixe(const CVector& r, const CVector& axis, float k);
  void JacobianPivot(const CVector& r, const CVector& axis, float k);
  // Linear columns first, then angular.
  void JacobianContact(const CVector& p, const CVector& n, const CVector& o, float k);
  void Jacobian2D(float x, float y, float k);
  void Jacobian2DPivot(float x, float y, float k);
  void Jacobian2DSpring(float x, float y, float k, float s);

  // ---- solvers (solver.cpp) ----
  // Solves this x = b (n x n, b n x 1) by elimination with partial pivoting.
  // Returns a new n x 1 matrix, or null when the shapes do not fit or the
  // system is singular. Neither input changes.
  CMatrix_MxN* ResolveAXB(const CMatrix_MxN& b) const;
  // Sherman-Morrison: M2 = M with column (row) i replaced by col (row), and
  // M2inv its inverse updated from Minv.
  static void InvExchangeColumn(int i, const CMatrix_MxN& M, const CMatrix_MxN& Minv, const CMatrix_MxN& col,
                                CMatrix_MxN& M2, CMatrix_MxN& M2inv);
  static void InvExchangeLine(int i, const CMatrix_MxN& M, const CMatrix_MxN& Minv, const CMatrix_MxN& row,
                              CMatrix_MxN& M2, CMatrix_MxN& M2inv);
};
