#pragma once
// What the stitching passes of the junction share: the candidate list with
// its edge tests and its one way of appending, a view of one loop of the
// record, and the stages that Junction::Do chains.
#include "mesh/object3d.h"
#include "mesh/toolbox/junction.h"

namespace junction {

// Two points coincide when their squared distance is below SMALLF.
inline bool Same(const CVector& a, const CVector& b) { return (a - b).NormeCarree() < SMALLF; }
inline float Dist(const CVector& a, const CVector& b) { return (a - b).Norme(); }
inline CVector Unit(CVector v) {
  v.Normalise();
  return v;
}
inline int CornerIndex(const CFace& f, int c) { return c == 0 ? f.n0 : c == 1 ? f.n1 : f.n2; }
// Neighbour index across edge e (0: 0-1, 1: 1-2, 2: 2-0); -1 when open.
inline int EdgeLink(const CFace& f, int e) { return e == 0 ? f.nf01 : e == 1 ? f.nf12 : f.nf20; }
inline const CVector& CornerCalc(const CObject3D* o, const CFace& f, int c) {
  return o->Vertices[CornerIndex(f, c)].Calc;
}

// Loop `chain` of mesh `side` in the record, after the stitching dropped its
// closing point: n points, points and normals n and n + 1 repeating 0 and 1.
struct LoopRef {
  Junction* J;
  int side, chain;
  int n() const { return J->nPts[side][chain]; }
  const CVector& pt(int i) const { return J->Pts[side][chain][i]; }
  const CVector& nrm(int i) const { return J->Nrm[side][chain][i]; }
  // Point i taken around the loop (any integer).
  const CVector& at(int i) const {
    const int k = n();
    return pt(((i % k) + k) % k);
  }
};

// The candidate triangle list of one call.
struct TriList {
  Junction& J;
  JunctionTri* tri;  // JUNCTION_TRIANGLES entries
  int t = 0;

  bool full() const { return t >= JUNCTION_TRIANGLES; }
  // Some triangle has the segment p-q as an edge, in either direction.
  bool inUse(const CVector& p, const CVector& q) const;
  // Some triangle has corners u then v in its winding.
  bool directed(const CVector& u, const CVector& v) const;
  // Writes the candidate at t and keeps it (t grows) when it is valid
  // (triexist false); nothing once the list is full. True when kept.
  bool append(const CVector& p, const CVector& q, const CVector& x);
  // Writes a triangle without the validity test (the crotch, whose
  // triangles are tested on their own); false when the list is full.
  bool put(const CVector& p, const CVector& q, const CVector& x);
};

// Visits the edges (P, Q) = (point k, point k + 1) of loop E and, for each
// edge not in use, the points X of loop X in index order: the candidate
// (P, Q, X) is appended when `admit`(P, Q, X, k) holds; an edge takes at
// most one new triangle (once kept, it is in use).
template <class Admit>
void EdgePass(TriList& l, const LoopRef& E, const LoopRef& X, Admit&& admit) {
  for (int k = 0; k < E.n(); k++) {
    const CVector &P = E.pt(k), &Q = E.pt(k + 1);
    if (l.inUse(P, Q)) continue;
    for (int x = 0; x < X.n(); x++) {
      if (l.full()) return;
      if (admit(P, Q, X.pt(x), k) && l.append(P, Q, X.pt(x))) break;
    }
  }
}

// Drops the repeated closing point of a loop, repeats points and normals 0
// and 1 after the last, and computes the loop normals from `mesh`. False
// for a loop of fewer than 3 points.
bool PrepareLoop(Junction& J, CObject3D* mesh, int side, int chain);
// Mean of a loop's points as collected (the first point counts twice).
CVector CollectedMean(const Junction& J, int side, int chain);
// Mean of the first n points.
CVector LoopMean(const LoopRef& L);
// The direction test: false when `towards` runs against both the direction
// between the boxes' centres and the second box's extent.
bool FacingBoxes(const CVector& minA, const CVector& maxA, const CVector& minB, const CVector& maxB,
                 const CVector& towards);
// Picks X between the two nearest-point answers (-1: none): -1 when
// neither exists.
int PickNearer(const LoopRef& other, int x1, int x2, const CVector& p, const CVector& q);

// One loop on each mesh (loop 0 of side 0 and of side 1): false when the
// direction test refuses.
bool StitchOneLoop(Junction& J, TriList& list, const CVector& minA, const CVector& maxA, const CVector& minB,
                   const CVector& maxB);
// One loop on the first mesh, two on the second: preparation and crotch
// (false: refused), then the fans and the gap filling.
bool BranchCrotch(Junction& J, TriList& list, const CVector& minA, const CVector& maxA, const CVector& minB,
                  const CVector& maxB);
void BranchFans(Junction& J, TriList& list);

// The "JUNCTION" mesh of the list's triangles (degenerate ones dropped).
CObject3D* AssembleJunction(const TriList& list, short texture, int group);

}  // namespace junction
