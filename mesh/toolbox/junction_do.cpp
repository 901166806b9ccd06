// Entry of the junction tool: loads both borders, dispatches on how many
// loops each has, splits the two-loop case into two one-loop junctions and
// builds the result mesh from the candidate triangles.
#include <memory>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/junction.h"
#include "mesh/toolbox/junction_grid.h"
#include "mesh/toolbox/junction_passes.h"
#include "mesh/toolbox/small.h"

using junction::Same;
using junction::Dist;
using junction::Unit;
using junction::CornerCalc;
using junction::EdgeLink;
using junction::CornerIndex;

namespace {


struct LoopCopy {
  std::vector<CVector> pts;
  CVector lo{1.0e7f, 1.0e7f, 1.0e7f}, hi{-1.0e7f, -1.0e7f, -1.0e7f};
  CVector sum{0, 0, 0};
  CVector mean() const { return pts.empty() ? sum : sum * (1.0f / float(pts.size())); }
};

// False when the loop does not fit the split's copy.
bool copy_loop(const Junction& J, int side, int chain, LoopCopy& c) {
  const int n = J.nPts[side][chain];
  if (n > JUNCTION_SPLIT_POINTS) return false;
  for (int i = 0; i < n; i++) {
    const CVector& p = J.Pts[side][chain][i];
    c.pts.push_back(p);
    c.sum += p;
    c.lo = {std::min(c.lo.x, p.x), std::min(c.lo.y, p.y), std::min(c.lo.z, p.z)};
    c.hi = {std::max(c.hi.x, p.x), std::max(c.hi.y, p.y), std::max(c.hi.z, p.z)};
  }
  return true;
}

// The loop `other` meets the reference loop's box shrunk to 90 % about its
// centre on all three axes.
bool overlaps(const LoopCopy& ref, const LoopCopy& other) {
  const float rl[3] = {ref.lo.x, ref.lo.y, ref.lo.z}, rh[3] = {ref.hi.x, ref.hi.y, ref.hi.z};
  const float ol[3] = {other.lo.x, other.lo.y, other.lo.z}, oh[3] = {other.hi.x, other.hi.y, other.hi.z};
  for (int k = 0; k < 3; k++) {
    const float m = (rl[k] + rh[k]) * 0.5f;
    const float lo = m + (rl[k] - m) * 0.9f, hi = m + (rh[k] - m) * 0.9f;
    if (!(ol[k] <= hi && oh[k] >= lo)) return false;
  }
  return true;
}

// Selects the vertices of o that lie on a point of the loop, and only those.
void select_loop(CObject3D* o, const LoopCopy& loop) {
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    x.Fixed = 0;
    for (const CVector& p : loop.pts)
      if (Same(x.Calc, p)) {
        x.Fixed = 1;
        break;
      }
  }
}


}  // namespace

namespace junction {

CObject3D* AssembleJunction(const TriList& list, short texture, int group) {
  std::vector<int> keep;
  for (int k = 0; k < list.t; k++) {
    const JunctionTri& T = list.tri[k];
    if (Same(T[1], T[2]) || Same(T[0], T[1]) || Same(T[0], T[2])) continue;
    keep.push_back(k);
  }
  const int t = int(keep.size());
  auto* o = new CObject3D;
  o->Init(3 * t, t);
  for (int k = 0; k < t; k++) {
    const JunctionTri& T = list.tri[keep[size_t(k)]];
    for (int c = 0; c < 3; c++) o->Vertices[3 * k + c].Stok = T[c];
    CFace& F = o->Faces[k];
    F.Init(3 * k, 3 * k + 1, 3 * k + 2);
    F.mark = 0;
    F.tag2 = 0;
    F.flag = 0;
    F.nT = texture;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Status = 2;
  o->Coo = CVector{0, 0, 0};
  o->Rot = CVector{0, 0, 0};
  std::snprintf(o->Name, sizeof o->Name, "%s", "JUNCTION");
  resetobjecttags(o);
  o->Attribut = 2;
  o->Status = 2;
  o->nGroup = group;
  o->Modified = 1;
  return o;
}

}  // namespace junction

// Two loops on each mesh: each loop of a is joined to the loop of b whose
// centre lies nearer (loop 0 of a first), as two one-loop junctions.
static CObject3D* two_loops(Junction& J, CObject3D* a, CObject3D* b, int group) {
  LoopCopy A0, A1, B0, B1;
  if (!copy_loop(J, 0, 0, A0) || !copy_loop(J, 0, 1, A1) || !copy_loop(J, 1, 0, B0) || !copy_loop(J, 1, 1, B1))
    return nullptr;
  if (overlaps(A0, A1) || overlaps(B0, B1) || overlaps(A1, A0) || overlaps(B1, B0)) return nullptr;
  const CVector cA0 = A0.mean(), cB0 = B0.mean(), cB1 = B1.mean();
  const bool crossed = (cB1 - cA0).Norme() <= (cB0 - cA0).Norme();
  const LoopCopy& pairA0 = crossed ? B1 : B0;
  const LoopCopy& pairA1 = crossed ? B0 : B1;
  select_loop(a, A0);
  select_loop(b, pairA0);
  CObject3D* r1 = J.Do(a, b, group);
  select_loop(a, A1);
  select_loop(b, pairA1);
  CObject3D* r2 = J.Do(a, b, group);
  if (!r2) return r1;
  if (!r1) return r2;
  r1->Add(r2);
  DisposeObject(r2);
  return r1;
}

CObject3D* Junction::Do(CObject3D* a, CObject3D* b, int group) {
  nArr = 0;
  nPts[0][0] = nPts[0][1] = nPts[1][0] = nPts[1][1] = 0;
  if (!a || !b) return nullptr;
  ObjB = b;
  ObjA = a;
  CVector minA, maxA, minB, maxB;
  BoxCalc(a, minA, maxA);
  BoxCalc(b, minB, maxB);
  a->SetF012Near();
  b->SetF012Near();
  const short texture = a->nFaces > 0 ? a->Faces[0].nT : 0;
  const int ra = ARRupload(a, 0, a->Status == 0 ? -1.0f : 1.0f);
  const int rb = ARRupload(b, 1, b->Status == 0 ? -1.0f : 1.0f);
  if (ra == 2 && rb == 2) return two_loops(*this, a, b, group);
  const bool one = ra == 1 && rb == 1, branch = ra == 1 && rb == 2;
  if (!one && !branch) return nullptr;

  auto tri = std::make_unique<JunctionTri[]>(JUNCTION_TRIANGLES);
  junction::TriList list{*this, tri.get(), 0};
  std::unique_ptr<JunctionGrid> grid;
  if (UseGrid) grid = std::make_unique<JunctionGrid>(a, b, *this);
  Grid = grid.get();
  bool ok;
  if (one) {
    ok = junction::StitchOneLoop(*this, list, minA, maxA, minB, maxB);
  } else {
    ok = junction::BranchCrotch(*this, list, minA, maxA, minB, maxB);
    if (ok) junction::BranchFans(*this, list);
  }
  Grid = nullptr;
  if (!ok) return nullptr;
  return junction::AssembleJunction(list, texture, group);
}
