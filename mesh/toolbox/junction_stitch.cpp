// Stitching one border loop to another: a fan from the edges of the longer
// loop, a midpoint fallback, then gap filling in sets of passes of falling
// strictness, each set repeated while the list grows.
#include <cmath>

#include "mesh/object3d.h"
#include "mesh/toolbox/junction_grid.h"
#include "mesh/toolbox/junction_passes.h"

namespace junction {

namespace {



}  // namespace

// With the grid of the running call, the lookups visit only the triangles
// with a corner near the first point; every triangle of the list is in the
// grid under its list number.
bool TriList::inUse(const CVector& p, const CVector& q) const {
  if (J.Grid)
    return J.Grid->AnyCornerAt(p, [&](int i) { return Junction::Tri2Tri(tri[i][0], tri[i][1], tri[i][2], p, q); });
  for (int i = 0; i < t; i++)
    if (Junction::Tri2Tri(tri[i][0], tri[i][1], tri[i][2], p, q)) return true;
  return false;
}

bool TriList::directed(const CVector& u, const CVector& v) const {
  if (J.Grid)
    return J.Grid->AnyCornerAt(u, [&](int i) {
      for (int c = 0; c < 3; c++)
        if (Same(tri[i][c], u) && Same(tri[i][(c + 1) % 3], v)) return true;
      return false;
    });
  for (int i = 0; i < t; i++)
    for (int c = 0; c < 3; c++)
      if (Same(tri[i][c], u) && Same(tri[i][(c + 1) % 3], v)) return true;
  return false;
}

bool TriList::put(const CVector& p, const CVector& q, const CVector& x) {
  if (full()) return false;
  tri[t][0] = p;
  tri[t][1] = q;
  tri[t][2] = x;
  J.Keep(tri[t]);
  t++;
  return true;
}

bool TriList::append(const CVector& p, const CVector& q, const CVector& x) {
  if (full()) return false;
  tri[t][0] = p;
  tri[t][1] = q;
  tri[t][2] = x;
  if (J.triexist(tri, t)) return false;
  J.Keep(tri[t]);
  t++;
  return true;
}

bool PrepareLoop(Junction& J, CObject3D* mesh, int side, int chain) {
  int& n = J.nPts[side][chain];
  n -= 1;
  if (n < 3) return false;
  CVector* p = J.Pts[side][chain];
  p[n] = p[0];
  p[n + 1] = p[1];
  J.CalcNormals(mesh, side, chain);
  CVector* m = J.Nrm[side][chain];
  m[n] = m[0];
  m[n + 1] = m[1];
  return true;
}

CVector CollectedMean(const Junction& J, int side, int chain) {
  CVector s{0, 0, 0};
  const int n = J.nPts[side][chain];
  for (int i = 0; i < n; i++) s += J.Pts[side][chain][i];
  return n > 0 ? s * (1.0f / float(n)) : s;
}

CVector LoopMean(const LoopRef& L) {
  CVector s{0, 0, 0};
  for (int i = 0; i < L.n(); i++) s += L.pt(i);
  return L.n() > 0 ? s * (1.0f / float(L.n())) : s;
}

bool FacingBoxes(const CVector& minA, const CVector& maxA, const CVector& minB, const CVector& maxB,
                 const CVector& towards) {
  const CVector D = (minB + maxB) * 0.5f - (minA + maxA) * 0.5f;
  const CVector E = maxB - minB;
  return !(D.dot(towards) < 0 && E.dot(towards) < 0);
}

int PickNearer(const LoopRef& other, int x1, int x2, const CVector& p, const CVector& q) {
  if (x1 < 0) return x2;
  if (x2 < 0) return x1;
  return Dist(q, other.pt(x2)) < Dist(p, other.pt(x1)) ? x2 : x1;
}

namespace {

// Pass 1: a fan from each edge of the main loop to a facing point of the
// other loop no further than 1.5 times the other loop's nearest point.
void fan_pass(Junction& J, TriList& l, const LoopRef& M, const LoopRef& O) {
  for (int i = 0; i < M.n() && !l.full(); i++) {
    const CVector &P = M.pt(i), &Q = M.pt(i + 1), &R = M.pt(i + 2);
    const int w = J.Closest(O.side, O.chain, P);
    if (w < 0 || l.inUse(P, Q)) continue;
    const int x1 = J.ARRgetCloserNADX(O.side, O.chain, P, M.nrm(i), Q, l.tri, l.t);
    const int x2 = J.ARRgetCloserNADX(O.side, O.chain, Q, M.nrm(i + 1), P, l.tri, l.t);
    const int x = PickNearer(O, x1, x2, P, Q);
    if (x < 0) continue;
    const CVector& X = O.pt(x);
    if (Dist(X, P) >= 1.5f * Dist(O.pt(w), P)) continue;
    if (Junction::Norm(P, Q, X).dot(Junction::Norm(Q, R, X)) <= 0) continue;
    l.append(P, Q, X);
  }
}

// Pass 2: each edge left free takes the other loop's point nearest its middle.
void midpoint_pass(Junction& J, TriList& l, const LoopRef& M, const LoopRef& O) {
  for (int i = 0; i < M.n() && !l.full(); i++) {
    const CVector &P = M.pt(i), &Q = M.pt(i + 1);
    if (l.inUse(P, Q)) continue;
    const int x = J.Closest(O.side, O.chain, (P + Q) * 0.5f);
    if (x >= 0) l.append(P, Q, O.pt(x));
  }
}

void hole_other(Junction& J, TriList& l, const LoopRef& M, const LoopRef& O) {
  EdgePass(l, O, M, [&](const CVector& P, const CVector& Q, const CVector& X, int) {
    return !J.incorrect(l.tri, l.t, P, Q, X);
  });
}

// Both side edges (P, X) and (Q, X) are held already.
void hole_main(TriList& l, const LoopRef& M, const LoopRef& O) {
  EdgePass(l, M, O, [&](const CVector& P, const CVector& Q, const CVector& X, int) {
    return l.inUse(P, X) && l.inUse(Q, X);
  });
}

void strip_other(Junction& J, TriList& l, const LoopRef& M, const LoopRef& O) {
  EdgePass(l, O, M, [&](const CVector& P, const CVector& Q, const CVector& X, int) {
    // The tests have no side effects: the cheap ones go first.
    if (l.t == 0 || l.directed(X, Q) == l.directed(P, X)) return false;
    return !J.complet(l.tri, l.t, P, Q, X) && !J.CrossesObject(1, P, Q, X);
  });
}

void notch_pass(TriList& l, const LoopRef& M, const LoopRef& O) {
  for (int p = 0; p < M.n(); p++) {
    const CVector& P = M.pt(p);
    for (int k = 0; k < O.n() && !l.full(); k++) {
      const CVector &X = O.pt(k), &X1 = O.pt(k + 1), &X2 = O.pt(k + 2);
      if (l.inUse(X, X1) || l.inUse(X1, X2)) continue;
      if (!l.inUse(P, X) || !l.inUse(X2, P)) continue;
      l.append(P, X, X2);
      l.append(X, X1, X2);
    }
  }
}

template <class Set>
void repeat_while_growing(TriList& l, Set&& set) {
  for (;;) {
    const int before = l.t;
    set();
    if (l.t == before || l.full()) return;
  }
}

}  // namespace

bool StitchOneLoop(Junction& J, TriList& l, const CVector& minA, const CVector& maxA, const CVector& minB,
                   const CVector& maxB) {
  for (int r = 0; r < J.nArr; r++) J.Arr[r].used = 0;
  const CVector cA = CollectedMean(J, 0, 0), cB = CollectedMean(J, 1, 0);
  if (!FacingBoxes(minA, maxA, minB, maxB, cB - cA)) return false;
  // A loop of fewer than three points closes nothing: no triangle.
  if (!PrepareLoop(J, J.ObjA, 0, 0) || !PrepareLoop(J, J.ObjB, 1, 0)) return true;
  const bool firstMain = J.nPts[0][0] >= J.nPts[1][0];
  const LoopRef M{&J, firstMain ? 0 : 1, 0};
  const LoopRef O{&J, firstMain ? 1 : 0, 0};

  fan_pass(J, l, M, O);
  midpoint_pass(J, l, M, O);
  repeat_while_growing(l, [&] {
    hole_other(J, l, M, O);
    strip_other(J, l, M, O);
    hole_main(l, M, O);
  });
  repeat_while_growing(l, [&] {
    hole_other(J, l, M, O);
    notch_pass(l, M, O);
  });
  repeat_while_growing(l, [&] {
    hole_other(J, l, M, O);
    EdgePass(l, M, O, [&](const CVector& P, const CVector& Q, const CVector& X, int) {
      return l.inUse(P, X) || l.inUse(Q, X);
    });
    hole_main(l, M, O);
  });
  EdgePass(l, O, M, [&](const CVector& P, const CVector& Q, const CVector& X, int) {
    return l.inUse(P, X) && l.inUse(Q, X);
  });
  return true;
}

}  // namespace junction
