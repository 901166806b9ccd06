// Degenerate, folded and crossing face removal.
#include "mesh/toolbox/degenerate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/kept_faces.h"

float upperY = 0.0f;

namespace {

bool ValidFace(const CObject3D* o, int f) { return o && f >= 0 && f < o->nFaces; }

// The neighbour across each edge, -1 for none (or a link that names no face).
int Neighbour(const CObject3D* o, const CFace& F, int k) {
  const int n = k == 0 ? F.nf01 : k == 1 ? F.nf12 : F.nf20;
  return n >= 0 && n < o->nFaces ? n : -1;
}

bool OpenEdge(const CObject3D* o, const CFace& F) {
  return Neighbour(o, F, 0) < 0 || Neighbour(o, F, 1) < 0 || Neighbour(o, F, 2) < 0;
}

bool Linked(const CObject3D* o, int p, int q) {
  for (int k = 0; k < 3; k++)
    if (Neighbour(o, o->Faces[p], k) == q || Neighbour(o, o->Faces[q], k) == p) return true;
  return false;
}

float Distance(const CVector& a, const CVector& b) { return (a - b).Norme(); }

bool ShortEdge(const CFace& F) {
  return Distance(F.v0->Stok, F.v1->Stok) < SMALLF || Distance(F.v1->Stok, F.v2->Stok) < SMALLF ||
         Distance(F.v2->Stok, F.v0->Stok) < SMALLF;
}

constexpr float kFolded = -1.0f;  // SMALLF2 - 1: normals almost opposite

}  // namespace

bool StrangeFace(CObject3D* o, int f) {
  if (!ValidFace(o, f)) return false;
  const CFace& F = o->Faces[f];
  CVector e[3] = {F.v0->Stok - F.v1->Stok, F.v1->Stok - F.v2->Stok, F.v2->Stok - F.v0->Stok};
  for (CVector& v : e)
    if (v.Normalise2() < SMALLF) return true;
  const float limit = 1.0f - SMALLF2;
  return std::fabs(dot(e[0], e[1])) > limit || std::fabs(dot(e[2], e[0])) > limit ||
         std::fabs(dot(e[1], e[2])) > limit;
}

CVector NormNeightboor(CObject3D* o, int f) {
  if (!ValidFace(o, f)) return {0, 0, 0};
  const CFace& F = o->Faces[f];
  CVector n = F.Norm;
  for (int k = 0; k < 3; k++)
    if (const int g = Neighbour(o, F, k); g >= 0) n += o->Faces[g].Norm;
  n.Normalise();
  return n;
}

bool IntersectMerge(CObject3D*, const CVector& A, const CVector& B, const CFace* f) {
  const CVector* V[3] = {&f->v0->Stok, &f->v1->Stok, &f->v2->Stok};
  for (const CVector* v : V)
    if (Distance(A, *v) < SMALLF || Distance(B, *v) < SMALLF) return false;
  // The widened segment test of the mesh core, on model positions: the
  // segment's ends stretched by SMALLF.
  CVector d = B - A;
  if (!(d.Normalise2() > 0)) return false;
  CVector point;
  float ratio;
  return SegmentTriangleHit(A - d * SMALLF, B + d * SMALLF, *V[0], *V[1], *V[2], point, ratio);
}

bool StrangeIntersect(CObject3D* o, int f, int g) {
  if (!ValidFace(o, f) || !ValidFace(o, g)) return false;
  const CFace* faces[2] = {&o->Faces[f], &o->Faces[g]};
  for (int side = 0; side < 2; side++) {
    const CFace& E = *faces[side];
    const CFace* other = faces[1 - side];
    if (IntersectMerge(o, E.v0->Stok, E.v1->Stok, other) || IntersectMerge(o, E.v1->Stok, E.v2->Stok, other) ||
        IntersectMerge(o, E.v2->Stok, E.v0->Stok, other))
      return true;
  }
  return false;
}

bool IntersectFaceApprox(CObject3D*, const CVector& A, const CVector& B, const CFace* f) {
  const CVector& N = f->Norm;
  const CVector* V[3] = {&f->v0->Stok, &f->v1->Stok, &f->v2->Stok};
  const float d = dot(N, *V[0]);
  const float sa = dot(N, A) - d, sb = dot(N, B) - d;
  if (!(sa * sb < 0)) return false;
  const float t = sa / (dot(N, A) - dot(N, B));
  const CVector X = A + (B - A) * t;
  for (int k = 0; k < 3; k++) {
    const CVector& Vi = *V[k];
    const CVector& Vj = *V[(k + 1) % 3];
    if (!(dot(N, cross(X - Vi, Vj - Vi)) >= -SMALLF2)) return false;
  }
  upperY = X.y;
  return true;
}

namespace {

// Step 4: a face folded back on a neighbour; the one whose normal
// disagrees with its neighbourhood goes, with any neighbour of the other
// turned against the face.
void RemoveFolds(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (!F.tag) continue;
    const CVector nf = F.Norm;
    for (int k = 0; k < 3; k++) {
      const int g = Neighbour(o, F, k);
      if (g < 0) continue;
      CFace& G = o->Faces[g];
      if (dot(G.Norm, nf) < SMALLF2 + kFolded) {
        if (dot(nf, NormNeightboor(o, f)) < 0) {
          F.tag = 0;
        } else {
          G.tag = 0;
        }
      }
      for (int m = 0; m < 3; m++) {
        const int h = Neighbour(o, G, m);
        if (h >= 0 && h != f && dot(o->Faces[h].Norm, nf) < SMALLF2 + kFolded) o->Faces[h].tag = 0;
      }
    }
  }
}

// Step 5: faces sharing a vertex, turned against each other, not linked,
// that cross: each with an open edge goes.
void RemoveCrossingsAtVertices(CObject3D* o) {
  const int nv = o->nVertices;
  std::vector<int> start(static_cast<size_t>(nv) + 1, 0), list;
  const auto corner = [o](int f, int k) { return k == 0 ? o->Faces[f].n0 : k == 1 ? o->Faces[f].n1 : o->Faces[f].n2; };
  for (int f = 0; f < o->nFaces; f++)
    for (int k = 0; k < 3; k++)
      if (const int v = corner(f, k); v >= 0 && v < nv) start[static_cast<size_t>(v) + 1]++;
  for (int v = 0; v < nv; v++) start[static_cast<size_t>(v) + 1] += start[static_cast<size_t>(v)];
  list.resize(static_cast<size_t>(start[static_cast<size_t>(nv)]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int f = 0; f < o->nFaces; f++)
    for (int k = 0; k < 3; k++)
      if (const int v = corner(f, k); v >= 0 && v < nv) list[static_cast<size_t>(fill[static_cast<size_t>(v)]++)] = f;
  for (int v = 0; v < nv; v++) {
    for (int a = start[static_cast<size_t>(v)]; a < start[static_cast<size_t>(v) + 1]; a++) {
      for (int b = start[static_cast<size_t>(v)]; b < start[static_cast<size_t>(v) + 1]; b++) {
        const int p = list[static_cast<size_t>(a)], q = list[static_cast<size_t>(b)];
        if (p == q) continue;
        CFace &P = o->Faces[p], &Q = o->Faces[q];
        if (!(dot(P.Norm, Q.Norm) < 0) || P.tag3 || Q.tag3 || Linked(o, p, q)) continue;
        if (!StrangeIntersect(o, p, q)) continue;
        if (OpenEdge(o, P)) P.tag = 0;
        if (OpenEdge(o, Q)) Q.tag = 0;
      }
    }
  }
}

// Steps 6 and 7: border faces whose extents meet and that cross both go.
void RemoveCrossingBorders(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.adjCenter = (F.v0->Stok + F.v1->Stok + F.v2->Stok) * (1.0f / 3.0f);
    F.coef = std::max({Distance(F.adjCenter, F.v0->Stok), Distance(F.adjCenter, F.v1->Stok),
                       Distance(F.adjCenter, F.v2->Stok)});
  }
  std::vector<int> border;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag3 == 0 && OpenEdge(o, o->Faces[f])) border.push_back(f);
  for (size_t a = 0; a < border.size(); a++) {
    for (size_t b = a + 1; b < border.size(); b++) {
      CFace &K = o->Faces[border[a]], &L = o->Faces[border[b]];
      if (!(Distance(K.adjCenter, L.adjCenter) < std::max(K.coef, L.coef))) continue;
      if (StrangeIntersect(o, border[a], border[b])) K.tag = 0, L.tag = 0;
    }
  }
}

}  // namespace

void DeleteDegenNormals(CObject3D* o) {
  if (!o || o->nFaces <= 0 || !o->Faces || !o->Vertices) return;
  o->SetF012Near();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = ShortEdge(o->Faces[f]) ? 0 : 1;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag3 = StrangeFace(o, f) ? 1 : 0;
  RemoveFolds(o);
  RemoveCrossingsAtVertices(o);
  RemoveCrossingBorders(o);
  KeepTaggedFaces(o, 1);
}
