// The branching junction: one loop on the first mesh (a trunk end) against
// two on the second (two branch ends). The crotch joins the facing parts of
// the two branch loops; fans then join each branch loop to the trunk loop,
// and the gap filling closes what is left.
#include <algorithm>
#include <cmath>

#include "mesh/object3d.h"
#include "mesh/toolbox/junction_passes.h"

namespace junction {

namespace {



// Points that lie on a stretch turning against the branching axis cannot
// start a crotch bridge.
void tag_loop(Junction& J, int chain, const CVector& axis) {
  const LoopRef L{&J, 1, chain};
  const int n = L.n();
  int* tag = J.Flag[1][chain];
  for (int k = 0; k < n; k++) tag[k] = 1;
  for (int k = 0; k < n; k++) {
    const CVector &P = L.at(k + n - 1), &Q = L.pt(k), &R = L.at(k + 2);
    const CVector w = Unit(cross(axis, Q - P));
    if (w.dot(R - P) > SMALLF2) tag[k] = tag[(k + n - 1) % n] = 0;
  }
}

struct Bridge {
  int chain = -1;  // loop of the bridge edge
  int edge = 0;
  int f = -1;      // nearest tagged point of the other loop
};

void search_bridge(Junction& J, int chain, const CVector& cOther, const CVector& cOwn, const CVector& cA,
                   float& best, Bridge& bridge) {
  const LoopRef L{&J, 1, chain};
  const int other = 1 - chain;
  const CVector facing = Unit(cOwn - cA);
  for (int k = 0; k < L.n(); k++) {
    if (J.Flag[1][chain][k] != 1) continue;
    const CVector &P = L.pt(k), &Q = L.pt(k + 1);
    const CVector E = Dist(Q, cOther) < Dist(P, cOther) ? Q : P;
    const int f = J.ARRgetCloserTag(1, other, E);
    if (f < 0) continue;  // no tagged partner: no bridge from this edge
    const CVector& F = J.Pts[1][other][f];
    if (Dist(E, F) < best && Unit(cross(P - F, Q - F)).dot(facing) > 0) {
      best = Dist(E, F);
      bridge = {chain, k, f};
    }
  }
}

// A crotch triangle: one crossing either mesh refuses the whole junction
// (false); it stays when its normal does not turn to N0 (or unconditioned).
bool crotch(Junction& J, TriList& l, const CVector& a, const CVector& b, const CVector& c, const CVector& N0,
            bool testN0 = true) {
  if (Junction::Intersect(J.ObjB, a, b, c) || Junction::Intersect(J.ObjA, a, b, c)) return false;
  if (!testN0 || Junction::Norm(a, b, c).dot(N0) < 0.7f) l.put(a, b, c);
  return true;
}

bool angle_stop(const CVector& a0, const CVector& a1, const CVector& b0, const CVector& b1) {
  return Unit(b1 - a0).dot(Unit(b0 - a0)) > 0.9f || Unit(a0 - b1).dot(Unit(a1 - b1)) > 0.9f;
}

// The two zipper walks of the crotch, from the bridge along both loops. A
// walk takes at most one turn of the longer loop and ends when the list is
// full. False when a triangle crosses a mesh.
bool zipper(Junction& J, TriList& l, const LoopRef& Lb, const LoopRef& Lo, const Bridge& br, const CVector& N0,
            const CVector& N1) {
  const int limit = std::max(Lb.n(), Lo.n());
  CVector ref = N1;
  for (int s = 0, i = br.f, j = br.edge; s < limit && !l.full(); s++, i++, j--) {
    const CVector &a0 = Lo.at(i), &a1 = Lo.at(i + 1), &b0 = Lb.at(j), &b1 = Lb.at(j - 1);
    const CVector u1 = Junction::Norm(a0, b1, b0), u2 = Junction::Norm(a0, a1, b1);
    if (angle_stop(a0, a1, b0, b1)) break;
    bool last = false;
    if (u1.dot(ref) > 0) {
      if (!crotch(J, l, a0, b1, b0, N0)) return false;
    } else {
      last = true;
    }
    if (!(u1.dot(u2) > 0)) break;
    if (!crotch(J, l, a0, a1, b1, N0)) return false;
    ref = u2;
    if (last) break;
  }
  ref = N1;
  for (int s = 0, i = br.f - 2, j = br.edge + 1; s < limit && !l.full(); s++, i--, j++) {
    const CVector &a0 = Lo.at(i + 1), &a1 = Lo.at(i), &b0 = Lb.at(j), &b1 = Lb.at(j + 1);
    const CVector u1 = Junction::Norm(a0, b0, b1), u2 = Junction::Norm(a0, b1, a1);
    if (angle_stop(a0, a1, b0, b1)) break;
    bool last = false;
    if (u1.dot(ref) > 0) {
      // The first step's (G, Q, H) repeats the crotch's (Q, H, G).
      if (s > 0 && !crotch(J, l, a0, b0, b1, N0)) return false;
    } else {
      last = true;
    }
    if (!(u1.dot(u2) > 0)) break;
    if (!crotch(J, l, a0, b1, a1, N0)) return false;
    ref = u2;
    if (last) break;
  }
  return true;
}

}  // namespace

bool BranchCrotch(Junction& J, TriList& l, const CVector& minA, const CVector& maxA, const CVector& minB,
                  const CVector& maxB) {
  for (int r = 0; r < J.nArr; r++) J.Arr[r].used = 0;
  if (!PrepareLoop(J, J.ObjA, 0, 0) || !PrepareLoop(J, J.ObjB, 1, 0) || !PrepareLoop(J, J.ObjB, 1, 1))
    return false;
  const LoopRef S{&J, 0, 0}, B0{&J, 1, 0}, B1{&J, 1, 1};
  const CVector cA = LoopMean(S), cB0 = LoopMean(B0), cB1 = LoopMean(B1);
  const CVector Mb = (cB0 + cB1) * 0.5f;
  if (!FacingBoxes(minA, maxA, minB, maxB, Mb - cA)) return false;
  const CVector axis = Unit(Mb - cA);
  tag_loop(J, 0, axis);
  tag_loop(J, 1, axis);

  float best = 10000.0f;
  Bridge br;
  search_bridge(J, 0, cB1, cB0, cA, best, br);
  search_bridge(J, 1, cB0, cB1, cA, best, br);
  if (br.chain < 0) return true;

  const LoopRef Lb{&J, 1, br.chain}, Lo{&J, 1, 1 - br.chain};
  const CVector &P = Lb.pt(br.edge), &Q = Lb.pt(br.edge + 1), &H = Lb.at(br.edge + 2);
  const CVector& F = Lo.pt(br.f);
  const CVector& G = Lo.at(br.f - 1);
  const CVector N0 = Unit(cross(Q - P, H - P)), N1 = Junction::Norm(P, Q, F);
  if (!crotch(J, l, Q, F, P, N0) || !crotch(J, l, Q, G, F, N0)) return false;
  if (Lb.n() < 5 && Lo.n() < 5) {
    if (Lb.n() == 4 && Lo.n() == 4 && Junction::Norm(Q, H, G).dot(N1) > 0) return crotch(J, l, Q, H, G, N0, false);
    return true;
  }
  if (!crotch(J, l, Q, H, G, N0)) return false;
  return zipper(J, l, Lb, Lo, br, N0, N1);
}

namespace {

// Fans from the edges of a branch loop to the trunk loop.
void fan_branch(Junction& J, TriList& l, const LoopRef& B, const LoopRef& S) {
  for (int k = 0; k < B.n() && !l.full(); k++) {
    const CVector &P = B.pt(k), &Q = B.pt(k + 1);
    const int w = J.Closest(S.side, S.chain, P);
    if (w < 0 || l.inUse(P, Q)) continue;
    const int x1 = J.ARRgetCloserNADX(S.side, S.chain, P, B.nrm(k), Q, l.tri, l.t);
    const int x2 = J.ARRgetCloserNADX(S.side, S.chain, Q, B.nrm(k), P, l.tri, l.t);
    const int x = PickNearer(S, x1, x2, P, Q);
    if (x < 0) continue;
    const CVector& X = S.pt(x);
    if (Dist(X, P) >= 2.0f * Dist(S.pt(w), P)) continue;
    const CVector u = Junction::Norm(P, Q, X);
    // Without a crotch the list may be empty: the loop normal alone decides.
    const bool facing = u.dot(B.nrm(k)) > -0.5f ||
                        (l.t > 0 && u.dot(Junction::Norm(l.tri[0][0], l.tri[0][1], l.tri[0][2])) > -0.5f);
    if (facing) l.append(P, Q, X);
  }
}

// One sweep of the trunk loop's edges against both branch loops.
void sweep(Junction& J, TriList& l, const LoopRef& S, const LoopRef* B, bool gated) {
  for (int pass = 0; pass < 2; pass++)
    for (int b = 0; b < 2; b++) {
      const LoopRef& X = B[b];
      EdgePass(l, S, X, [&](const CVector& P, const CVector& Q, const CVector& x, int k) {
        if (!(Junction::Norm(P, Q, x).dot(S.nrm(k)) > 0)) return false;
        if (gated) {
          const int w = J.Closest(X.side, X.chain, P);
          if (w < 0) return false;
          const float near = Dist(X.pt(w), P);
          if (Dist(x, P) < 2.0f * near || Dist(x, Q) < 2.0f * near) return false;
        }
        if (pass == 0) return !J.incorrect(l.tri, l.t, P, Q, x);
        if (l.t == 0 || J.complet(l.tri, l.t, P, Q, x)) return false;
        return l.directed(x, Q) != l.directed(P, x);
      });
    }
}

template <class Run>
void until_still(TriList& l, Run&& run) {
  for (;;) {
    const int before = l.t;
    run();
    if (l.t == before || l.full()) return;
  }
}

void notch_trunk(TriList& l, const LoopRef& S, const LoopRef* B) {
  for (int k = 0; k < S.n(); k++) {
    const CVector &P = S.pt(k), &Q = S.pt(k + 1), &R = S.pt(k + 2);
    for (int b = 0; b < 2; b++)
      for (int x = 0; x < B[b].n() && !l.full(); x++) {
        const CVector& X = B[b].pt(x);
        if (l.inUse(P, Q) || l.inUse(Q, R)) continue;
        if (!(l.inUse(P, X) && l.inUse(R, X) && !l.inUse(Q, X))) continue;
        l.append(P, Q, X);
        l.append(Q, R, X);
      }
  }
}

void bridge_strips(TriList& l, const LoopRef& L0, const LoopRef& L1) {
  for (int x = 0; x < L0.n(); x++)
    for (int y = 0; y < L1.n() && !l.full(); y++) {
      const CVector &X = L0.pt(x), &X1 = L0.pt(x + 1), &Y = L1.pt(y), &Y1 = L1.pt(y + 1);
      if (l.directed(Y, X)) {
        if (!l.inUse(X, X1)) l.append(X, Y, X1);
        if (!l.inUse(Y, Y1)) l.append(X, Y, Y1);
      } else if (l.directed(X, Y)) {
        if (!l.inUse(X, X1)) l.append(Y, X, X1);
        if (!l.inUse(Y, Y1)) l.append(Y, X, Y1);
      }
    }
}

void bridge_holes(TriList& l, const LoopRef& L0, const LoopRef& L1, const LoopRef& S) {
  for (int x = 0; x < L0.n(); x++)
    for (int y = 0; y < L1.n(); y++) {
      const CVector &X = L0.pt(x), &Y = L1.pt(y);
      const bool yx = l.directed(Y, X);
      if (!yx && !l.directed(X, Y)) continue;
      for (int z = 0; z < S.n() && !l.full(); z++) {
        const CVector& Z = S.pt(z);
        if (!(l.inUse(X, Z) && l.inUse(Y, Z))) continue;
        if (yx) l.append(X, Y, Z);
        else l.append(Y, X, Z);
      }
    }
}

void branch_quads(TriList& l, const LoopRef* B, const LoopRef& S) {
  for (int b = 0; b < 2; b++)
    for (int m = 0; m < B[b].n(); m++) {
      const CVector &U = B[b].pt(m), &V = B[b].pt(m + 1);
      for (int k = 0; k < S.n() && !l.full(); k++) {
        const CVector &Z = S.pt(k), &Z1 = S.pt(k + 1);
        if (l.directed(V, U) || !l.inUse(U, Z) || !l.inUse(V, Z1)) continue;
        // A loop edge already held takes no further triangle here either:
        // a third triangle on one edge folds the surface.
        if (!l.inUse(U, V)) l.append(U, V, Z);
        if (!l.inUse(Z, Z1)) l.append(V, Z, Z1);
      }
    }
}

void bridge_quads(TriList& l, const LoopRef& S, const LoopRef& L0, const LoopRef& L1) {
  for (int k = 0; k < S.n(); k++) {
    const CVector &P = S.pt(k), &Q = S.pt(k + 1);
    for (int x = 0; x < L0.n(); x++)
      for (int y = 0; y < L1.n() && !l.full(); y++) {
        if (l.inUse(P, Q)) continue;
        const CVector &X = L0.pt(x), &Y = L1.pt(y);
        if (l.inUse(P, Y) && l.inUse(Q, X) && l.inUse(X, Y)) {
          l.append(P, Q, X);
          l.append(P, X, Y);
        }
        if (l.inUse(P, X) && l.inUse(Q, Y) && l.inUse(X, Y)) {
          l.append(P, Q, X);
          l.append(Q, Y, X);
        }
      }
  }
}

void open_branch_quads(TriList& l, const LoopRef& S, const LoopRef* B) {
  for (int b = 0; b < 2; b++)
    for (int k = 0; k < S.n(); k++) {
      const CVector &P = S.pt(k), &Q = S.pt(k + 1);
      for (int x = 0; x < B[b].n() && !l.full(); x++) {
        if (l.inUse(P, Q)) continue;
        const CVector &X = B[b].pt(x), &X1 = B[b].pt(x + 1);
        if (l.inUse(P, X1) && l.inUse(Q, X) && !l.inUse(X, X1)) {
          l.append(P, Q, X);
          l.append(P, X, X1);
        }
        if (l.inUse(P, X) && l.inUse(Q, X1) && !l.inUse(X, X1)) {
          l.append(P, Q, X);
          l.append(Q, X1, X);
        }
      }
    }
}

}  // namespace

void BranchFans(Junction& J, TriList& l) {
  const LoopRef S{&J, 0, 0};
  const LoopRef B[2] = {{&J, 1, 0}, {&J, 1, 1}};
  fan_branch(J, l, B[0], S);
  fan_branch(J, l, B[1], S);
  until_still(l, [&] { sweep(J, l, S, B, true); });
  until_still(l, [&] { sweep(J, l, S, B, false); });
  for (int b = 0; b < 2; b++)
    EdgePass(l, B[b], S, [&](const CVector& P, const CVector& Q, const CVector& X, int) {
      return !J.complet(l.tri, l.t, P, Q, X);
    });
  notch_trunk(l, S, B);
  until_still(l, [&] {
    until_still(l, [&] { bridge_strips(l, B[0], B[1]); });
    until_still(l, [&] { bridge_holes(l, B[0], B[1], S); });
  });
  branch_quads(l, B, S);
  bridge_quads(l, S, B[0], B[1]);
  open_branch_quads(l, S, B);
}

}  // namespace junction
