// Accumulator topology: neighbour searches over the face pool, searches for
// faces by corners and directed edges, collinear edges, the neighbour links
// and the coplanar and connectivity fills.
#include <cmath>
#include <vector>

#include "mesh/editing/generator.h"
#include "mesh/faceedges.h"

namespace {

int& Link(CFace& f, int edge) { return edge == 0 ? f.nf01 : edge == 1 ? f.nf12 : f.nf20; }

bool HasEdge(const CFace& f, int a, int b) { return FaceEdges::HasEdge(f, a, b); }

// The skip-th face other than f (and other than `also`) holding f's edge
// reversed, by a scan in index order; -1 when there is none.
int ScanAcross(const CGenerator* g, int f, int edge, int also) {
  if (f < 0 || f >= g->nFaces) return -1;
  int a, b;
  FaceEdges::Ends(g->Faces[f], edge, a, b);
  for (int i = 0; i < g->nFaces; i++)
    if (i != f && i != also && HasEdge(g->Faces[i], b, a)) return i;
  return -1;
}

int SecondAcross(const CGenerator* g, int f, int edge) {
  const int first = ScanAcross(g, f, edge, -1);
  return first < 0 ? -1 : ScanAcross(g, f, edge, first);
}

int FirstSearched(const CGenerator* g) { return g->firstFace < 1 ? 0 : g->firstFace; }

bool ValidVertex(const CGenerator* g, int i) { return i >= 0 && i < g->nVertices; }

int FacesAlong(const CGenerator* g, int f, int edge, int* out, int* count) {
  *count = 0;
  if (f < 0 || f >= g->nFaces) return -1;
  int x, y;
  FaceEdges::Ends(g->Faces[f], edge, x, y);
  int last = -1;
  for (int i = 0; i < g->nFaces; i++) {
    if (i == f) continue;
    const CFace& F = g->Faces[i];
    bool match = HasEdge(F, y, x);
    for (int e = 0; e < 3 && !match; e++) {
      int a, b;
      FaceEdges::Ends(F, e, a, b);
      match = g->EdgeConfondue(a, b, y, x);
    }
    last = match ? i : -1;
    if (match) out[(*count)++] = i;
  }
  return last;
}

// The coplanar fills: every face with tag 0 reachable from f whose normal
// lies within SMALLF2 of ref's (all of them when `any`), tagged t.
template <class Nb>
void PoolFill(CGenerator* g, int f, int ref, int t, bool any, Nb nb) {
  if (f < 0 || f >= g->nFaces || ref < 0 || ref >= g->nFaces || t == 0) return;
  const CVector R = g->Faces[ref].Norm;
  FloodFaces(
      f, ref, [g](int i) { return g->Faces[i].tag == 0; }, [g, t](int i) { g->Faces[i].tag = t; },
      [g, R, any](int i, int) { return any || dot(g->Faces[i].Norm, R) > 1.0f - SMALLF2; }, nb,
      [](int, int, int) { return true; });
}

void SearchedFill(CGenerator* g, int f, int ref, int t, bool any) {
  const FaceEdges edges(g->Faces, g->nFaces, g->nVertices);
  PoolFill(g, f, ref, t, any, [g, &edges](int i, int e) { return edges.Across(g->Faces[i], i, e); });
}

}  // namespace

int CGenerator::Face_01(int f) const { return ScanAcross(this, f, 0, -1); }
int CGenerator::Face_12(int f) const { return ScanAcross(this, f, 1, -1); }
int CGenerator::Face_20(int f) const { return ScanAcross(this, f, 2, -1); }
int CGenerator::iFace_01(int f) const { return SecondAcross(this, f, 0); }
int CGenerator::iFace_12(int f) const { return SecondAcross(this, f, 1); }
int CGenerator::iFace_20(int f) const { return SecondAcross(this, f, 2); }

int CGenerator::Faces_01(int f, int* out, int* count) const { return FacesAlong(this, f, 0, out, count); }
int CGenerator::Faces_12(int f, int* out, int* count) const { return FacesAlong(this, f, 1, out, count); }
int CGenerator::Faces_20(int f, int* out, int* count) const { return FacesAlong(this, f, 2, out, count); }

bool CGenerator::FacePresent(int a, int b, int c) const {
  for (int i = FirstSearched(this); i < nFaces; i++) {
    const CFace& f = Faces[i];
    if ((f.n0 == a && f.n1 == b && f.n2 == c) || (f.n0 == b && f.n1 == c && f.n2 == a) ||
        (f.n0 == c && f.n1 == a && f.n2 == b))
      return true;
  }
  return false;
}

int CGenerator::FaceWithEdges(int a, int b) const { return FaceWithEdges(a, b, -1); }

int CGenerator::FaceWithEdges(int a, int b, int skip) const {
  for (int i = FirstSearched(this); i < nFaces; i++)
    if (i != skip && HasEdge(Faces[i], a, b)) return i;
  return -1;
}

int CGenerator::nbFaceWithEdges(int a, int b) const {
  int n = 0;
  for (int i = FirstSearched(this); i < nFaces; i++) {
    const CFace& f = Faces[i];
    if (f.tag != 1) continue;
    n += (f.n0 == a && f.n1 == b) + (f.n1 == a && f.n2 == b) + (f.n2 == a && f.n0 == b);
  }
  return n;
}

bool CGenerator::EdgeConfondue(int a, int b, int p, int q) const {
  if (!ValidVertex(this, a) || !ValidVertex(this, b) || !ValidVertex(this, p) || !ValidVertex(this, q)) return false;
  const CVector &A = Vertices[a].Stok, &B = Vertices[b].Stok, &P = Vertices[p].Stok, &Q = Vertices[q].Stok;
  CVector u = B - A, w = Q - P;
  u.Normalise();
  w.Normalise();
  if (!(std::fabs(dot(u, w)) > 1.0f - SMALLF2)) return false;
  const float s = (dot(u, A) - dot(u, P)) / (dot(u, Q) - dot(u, P));
  const CVector on = P + (Q - P) * s;
  return (on - A).Norme() < SMALLF3;
}

void CGenerator::SetTopo() {
  for (int i = 0; i < nFaces; i++) Faces[i].nf01 = Faces[i].nf12 = Faces[i].nf20 = -2;
  // The lowest-indexed other face holding an edge reversed, from a table
  // of the directed edges instead of a scan per edge.
  const FaceEdges edges(Faces, nFaces, nVertices);
  for (int j = 0; j < nFaces; j++) {
    for (int e = 0; e < 3; e++) {
      CFace& f = Faces[j];
      if (Link(f, e) != -2) continue;
      int a, b;
      FaceEdges::Ends(f, e, a, b);
      const int k = edges.Find(b, a, 0, j);
      if (k < 0) {
        Link(f, e) = -1;
        continue;
      }
      // On several matching edges of k the last one wins.
      int matched = 0;
      for (int m = 0; m < 3; m++) {
        int c, d;
        FaceEdges::Ends(Faces[k], m, c, d);
        if (c == b && d == a) matched = m;
      }
      Link(f, e) = k;
      Link(Faces[k], matched) = j;
    }
  }
}

void CGenerator::TagCoplanarFacesTopo(int f, int ref, int t) {
  PoolFill(this, f, ref, t, false, [this](int i, int e) {
    const int n = StoredNeighbour(Faces[i], e);
    return n >= 0 && n < nFaces ? n : -1;
  });
}

void CGenerator::TagCoplanarFaces(int f, int ref, int t) { SearchedFill(this, f, ref, t, false); }
void CGenerator::TagALLRecCoplanarFaces(int f, int ref, int t, int) { SearchedFill(this, f, ref, t, false); }
void CGenerator::TagRecursNearToNear(int f, int, int t) { SearchedFill(this, f, f, t, true); }

void CGenerator::TagAllCoplanarFaces(int f, int t, int max) {
  if (nFaces < 1 || max < 1 || f < 0 || f >= nFaces) return;
  const CVector n = Faces[f].Norm;
  const float d = dot(n, Vertices[Faces[f].n0].Stok);
  int tagged = 0;
  for (int k = 0; k < nFaces && tagged < max; k++) {
    CFace& F = Faces[k];
    if (k == f || F.tag != 0) continue;
    const float cs = dot(F.Norm, n), e = dot(F.Norm, Vertices[F.n0].Stok);
    if ((cs > 1.0f - SMALLF2 && std::fabs(d - e) < SMALLF2) || (cs < SMALLF2 - 1.0f && std::fabs(e + d) < SMALLF2)) {
      F.tag = t;
      tagged++;
    }
  }
  Faces[f].tag = t;
}
