#pragma once
// A joint chain's system [[M, -J^T], [J, 0]] (x, l) = (b, d) solved through
// its joint rows alone. The mass blocks M (one 6 x 6 block per listed body,
// the identity for an immovable one) are eliminated first, which leaves
// (J M^-1 J^T) l = d - J M^-1 b for the multipliers l, then x = M^-1 (b + J^T l).
// The reduced system has only the joint rows, where the full one has six
// more rows per body, most of whose entries are zero.
#include <vector>

#include "physics/joint.h"

struct CMatrix_MxN;

// A square system whose nonzero entries lie within `lower` diagonals below
// and `upper` above the main one, solved as CMatrix_MxN::ResolveAXB solves
// it: the same row exchanges, the same singularity test and the same
// operations in the same order, only the entries outside the band (zero,
// and left zero by the elimination) are neither stored nor visited. Row r
// keeps columns r - lower to r + lower + upper: the row exchanges widen
// the band above the diagonal by `lower`.
struct BandSystem {
  int n = 0, lower = 0, upper = 0, width = 0;
  std::vector<float> w;    // n rows of `width` entries
  std::vector<float> rhs;  // n entries
  // The smallest pivot of the last Solve as a share of the largest entry
  // of its row or column (1 for a diagonal system).
  float weakest = 1;

  // Sized and zero-filled.
  void Init(int size, int below, int above);
  bool InBand(int r, int c) const { return c >= r - lower && c <= r + upper; }
  // An entry within the band (InBand).
  float& at(int r, int c) { return w[(size_t)r * (size_t)width + (size_t)(c - r + lower)]; }
  float at(int r, int c) const { return w[(size_t)r * (size_t)width + (size_t)(c - r + lower)]; }
  // The solution into x (n entries); false where ResolveAXB finds the
  // system singular. The stored entries are consumed.
  bool Solve(float* x);
};

// The solution in the full system's rows (the bodies' six unknowns, then
// the multipliers), a new matrix; null when the reduced system is singular.
// *inverted is false (and the answer null) when a movable body's mass block
// has no inverse, or when nearly redundant joint rows leave the reduced
// elimination a pivot too small to trust: the full system must then be
// solved.
//
// A spring's first row holds its stiffness over the sub-step h (SpringRow);
// its other rows are empty.
CMatrix_MxN* SolveChainReduced(const CPhysicJoint& head, const CMatrix_MxN& b, bool* inverted, float h,
                               int iterations);

// A spring's row in a chain's solves. The step's spring pass applies the
// spring's force for its stretch at the start of the sub-step; moved at the
// solved velocity, a body on a spring then oscillates stably only while
// (h w)^2 = h^2 K (1 / mA + 1 / mB) is below 4, K the force per unit of
// stretch. Past 3 a share theta of the force is taken at the stretch the
// solved velocity gives at the end of the sub-step instead: the row
// sigma u . (vA - vB), u the spring's direction from its far end to A, with
// a 1 on its diagonal, adds the impulse -theta h^2 K (u . (vA - vB)) along
// u when sigma^2 = theta h^2 K. With theta = 1 - 3 / (h w)^2 the
// oscillation stays bounded at any stiffness: one sub-step multiplies it by
// the roots of z^2 + z / (a - 2) + 1 / (a - 2), a = (h w)^2, of size
// 1 / sqrt(a - 2), so the stiffer the spring the faster its oscillation,
// which the sub-step cannot resolve, dies out; below 3 sigma is 0 and the
// row asks for nothing (the explicit force alone, as before).
// False (sigma 0) for the other kinds and for a spring of no length.
bool SpringRow(const CPhysicJoint& j, float h, int iterations, CVector* u, float* sigma);
