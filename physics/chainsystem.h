#pragma once
// A joint chain's system [[M, -J^T], [J, 0]] (x, l) = (b, d) solved through
// its joint rows alone. The mass blocks M (one 6 x 6 block per listed body,
// the identity for an immovable one) are eliminated first, which leaves
// (J M^-1 J^T) l = d - J M^-1 b for the multipliers l, then x = M^-1 (b + J^T l).
// The reduced system has only the joint rows, where the full one has six
// more rows per body, most of whose entries are zero.
#include "physics/joint.h"

struct CMatrix_MxN;

// The solution in the full system's rows (the bodies' six unknowns, then
// the multipliers), a new matrix; null when the reduced system is singular.
// *inverted is false (and the answer null) when a movable body's mass block
// has no inverse: the full system must then be solved.
CMatrix_MxN* SolveChainReduced(const CPhysicJoint& head, const CMatrix_MxN& b, bool* inverted);
