#pragma once
// Eigenvectors of a symmetric 3 x 3 matrix by Jacobi plane rotations, each
// aimed at the largest off-diagonal element.
#include "foundation/matrix.h"

// Rows 0 to 2 of the result are unit eigenvectors of the upper 3 x 3 block
// of A (callers give A the identity's fourth row and column); row i goes
// with the eigenvalue the rotations leave at (i, i). The rows come in the
// order the rotations make them, not sorted. A pivot pair whose diagonal
// elements differ by SMALLF or less is not turned, and an input whose
// largest off-diagonal element has no upper partner within 1e-8 answers
// the identity.
CMatrix Jacobi(CMatrix A);

// The same rotations for the box fitting of face groups, which wants true
// axes: a pivot pair with equal diagonal elements is turned by a quarter
// turn's half (the sign of the pivot), which clears it, and when no pair is
// accepted the previous pair is turned again.
CMatrix JacobiResolve(CMatrix A);
