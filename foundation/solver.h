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
