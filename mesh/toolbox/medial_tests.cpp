// Face tests of the medial-axis extractions.
#include "mesh/toolbox/medial_tests.h"

#include <cmath>

#include "mesh/object3d.h"

namespace {

bool vertex_ok(const CObject3D* o, int i) { return i >= 0 && i < o->nVertices; }

bool face_uses(const CFace& F, int v) { return F.n0 == v || F.n1 == v || F.n2 == v; }

int& neighbour(CFace& F, int e) { return e == 0 ? F.nf01 : e == 1 ? F.nf12 : F.nf20; }

}  // namespace

bool FaceSecante(CObject3D* o, int f) {
  if (!o || f < 0 || f >= o->nFaces) return false;
  const CFace& F = o->Faces[f];
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  const int c[3] = {F.n0, F.n1, F.n2};
  for (int k : c)
    if (!vertex_ok(o, k)) return false;
  for (int k : c) o->Vertices[k].tag = 1;
  const CVector N = F.Norm;
  const float d0 = N.dot(o->Vertices[F.n0].Stok);
  for (int i = 0; i < o->nVertices; i++)
    if (!o->Vertices[i].tag && N.dot(o->Vertices[i].Stok) - d0 > SMALLF2) return true;
  return false;
}

bool IntersectNewFace(const CObject3D* o, const CVector& P, const CVector& Q, int ia, int ib, int ic) {
  if (!o || !vertex_ok(o, ia) || !vertex_ok(o, ib) || !vertex_ok(o, ic)) return false;
  const float L = (Q - P).Norme();
  if (!(L > 0.0f)) return false;
  const CVector D = (Q - P) * (1.0f / L);
  const CVector& A = o->Vertices[ia].Stok;
  const CVector E1 = o->Vertices[ib].Stok - A, E2 = o->Vertices[ic].Stok - A;
  const CVector H = cross(D, E2);
  const float det = E1.dot(H);
  if (!(std::fabs(det) >= SMALLF)) return false;
  const CVector S = P - A;
  const float u = S.dot(H) / det;
  if (u < 0.0f || u > 1.0f) return false;
  const CVector K = cross(S, E1);
  const float v = D.dot(K) / det;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float t = E2.dot(K) / det;
  return SMALLF2 < t && t < L - SMALLF2;
}

bool MedialCrossBox(const CObject3D* o, int ia, int ib, int ic, CVector& lo, CVector& hi) {
  if (!o || !vertex_ok(o, ia) || !vertex_ok(o, ib) || !vertex_ok(o, ic)) return false;
  // A crossing lies on the triangle and on the edge, so an edge whose box
  // misses the triangle's box (widened well past rounding) never crosses:
  // it is passed without the full test.
  const CVector& A = o->Vertices[ia].Stok;
  const CVector& B = o->Vertices[ib].Stok;
  const CVector& C = o->Vertices[ic].Stok;
  lo = {std::fmin(A.x, std::fmin(B.x, C.x)), std::fmin(A.y, std::fmin(B.y, C.y)), std::fmin(A.z, std::fmin(B.z, C.z))};
  hi = {std::fmax(A.x, std::fmax(B.x, C.x)), std::fmax(A.y, std::fmax(B.y, C.y)), std::fmax(A.z, std::fmax(B.z, C.z))};
  const float span = std::fmax(hi.x - lo.x, std::fmax(hi.y - lo.y, hi.z - lo.z));
  const float m = 1e-3f + 1e-4f * (span + std::fabs(lo.x) + std::fabs(lo.y) + std::fabs(lo.z));
  lo = lo - CVector{m, m, m}, hi = hi + CVector{m, m, m};
  return true;
}

bool MedialFaceCrosses(const CObject3D* o, int f, int ia, int ib, int ic, const CVector& lo, const CVector& hi) {
  const CFace& F = o->Faces[f];
  if (face_uses(F, ia) || face_uses(F, ib) || face_uses(F, ic)) return false;
  const int c[3] = {F.n0, F.n1, F.n2};
  for (int k : c)
    if (!vertex_ok(o, k)) return false;
  auto misses = [&](const CVector& P, const CVector& Q) {
    return std::fmax(P.x, Q.x) < lo.x || std::fmin(P.x, Q.x) > hi.x || std::fmax(P.y, Q.y) < lo.y ||
           std::fmin(P.y, Q.y) > hi.y || std::fmax(P.z, Q.z) < lo.z || std::fmin(P.z, Q.z) > hi.z;
  };
  for (int e = 0; e < 3; e++) {
    const CVector& P = o->Vertices[c[e]].Stok;
    const CVector& Q = o->Vertices[c[(e + 1) % 3]].Stok;
    if (!misses(P, Q) && IntersectNewFace(o, P, Q, ia, ib, ic)) return true;
  }
  return false;
}

bool FaceInterstionnante(const CObject3D* o, int ia, int ib, int ic) {
  CVector lo, hi;
  if (!MedialCrossBox(o, ia, ib, ic, lo, hi)) return false;
  for (int f = 0; f < o->nFaces; f++)
    if (MedialFaceCrosses(o, f, ia, ib, ic, lo, hi)) return true;
  return false;
}

void SetF012(CObject3D* o, int i, int j) {
  if (!o || i < 0 || i >= o->nFaces || j < 0 || j >= o->nFaces) return;
  // The faces the per-vertex lists would hold, in the order they enter.
  int cand[8];
  int n = 0;
  cand[n++] = i;
  cand[n++] = j;
  for (int face : {i, j})
    for (int e = 0; e < 3; e++) {
      const int g = neighbour(o->Faces[face], e);
      if (g >= 0 && g < o->nFaces) cand[n++] = g;
    }
  for (int face : {i, j}) {
    CFace& F = o->Faces[face];
    const int c[3] = {F.n0, F.n1, F.n2};
    int found[3];
    for (int e = 0; e < 3; e++) {
      const int x = c[e], y = c[(e + 1) % 3];
      found[e] = -1;
      // The lists under x hold the candidates that use x, in entry order:
      // the first one (not the face) that also uses y is the neighbour.
      for (int k = 0; k < n && found[e] < 0; k++) {
        const CFace& G = o->Faces[cand[k]];
        if (cand[k] != face && face_uses(G, x) && face_uses(G, y)) found[e] = cand[k];
      }
    }
    for (int e = 0; e < 3; e++) neighbour(F, e) = found[e];
  }
}
