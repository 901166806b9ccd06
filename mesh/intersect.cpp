// Segment against face and mesh, point in face, and texture coordinates at a
// point of a face. The tests read the calculated positions and accept hits
// from both sides of a face.
#include <cmath>

#include "mesh/barycentric.h"
#include "mesh/object3d.h"

namespace {

enum class Bounds { Exact, Widened };

// The segment A -> B against the triangle (V0, V1, V2): t along the unit
// direction within [lo, L + hi]. Every comparison fails on a NaN, so a
// zero-length segment or a degenerate face never hits.
bool SegmentTriangle(const CVector& A, const CVector& B, const CVector& V0, const CVector& V1,
                     const CVector& V2, Bounds bounds, CVector& point, float& ratio, float minDet = SMALLF) {
  const CVector dir = B - A;
  const float x = dir.NormeCarree();
  const float r = rsqrt_refined(x);
  const CVector D = dir * r;
  const CVector e1 = V1 - V0, e2 = V2 - V0;
  const CVector P = cross(D, e2);
  const float det = dot(e1, P);
  if (!(std::fabs(det) >= minDet)) return false;
  const float inv = 1.0f / det;
  const CVector T = A - V0;
  const float u = dot(T, P) * inv;
  if (!(u >= 0 && u <= 1)) return false;
  const CVector Q = cross(T, e1);
  const float v = dot(D, Q) * inv;
  if (!(v >= 0 && u + v <= 1)) return false;
  const float t = dot(e2, Q) * inv;
  const float L = length_refined(x);
  const float slack = bounds == Bounds::Widened ? SMALLF : 0.0f;
  if (!(t >= -slack && t <= L + slack)) return false;
  point = A + D * t;
  ratio = t / L;
  return true;
}

bool FaceHit(const CVector& A, const CVector& B, const CFace* f, Bounds bounds, MeshHit& hit) {
  CVector p;
  float ratio;
  if (!SegmentTriangle(A, B, f->v0->Calc, f->v1->Calc, f->v2->Calc, bounds, p, ratio)) return false;
  hit.point = p;
  hit.ratio = ratio;
  hit.normal = f->NormCalc;
  return true;
}

void Record(CObject3D* o, const MeshHit& h, bool withFace) {
  if (withFace) o->hitFace = h.face;
  o->hitPoint = h.point;
  o->hitRatio = h.ratio;
  o->hitNormal = h.normal;
}

// The whole-mesh scan: the first face in index order hit farther from A
// than R. The exact form compares refined lengths and names the face only
// when it qualifies; the widened form compares squared lengths and names
// every face it hits. any tells whether some face was hit; h then holds the
// last one.
bool ScanMesh(const CObject3D* o, const CVector& A, const CVector& B, const CVector& R, Bounds bounds,
              MeshHit& h, bool& any) {
  any = false;
  const bool exact = bounds == Bounds::Exact;
  const float dr2 = (R - A).NormeCarree();
  const float dr = exact ? length_refined(dr2) : dr2;
  for (int i = 0; i < o->nFaces; i++) {
    if (!FaceHit(A, B, &o->Faces[i], bounds, h)) continue;
    any = true;
    if (!exact) h.face = i;
    const float dh2 = (h.point - A).NormeCarree();
    if ((exact ? length_refined(dh2) : dh2) > dr) {
      h.face = i;
      return true;
    }
  }
  return false;
}

}  // namespace

bool SegmentTriangleHit(const CVector& A, const CVector& B, const CVector& V0, const CVector& V1, const CVector& V2,
                        CVector& point, float& ratio, float minDet) {
  return SegmentTriangle(A, B, V0, V1, V2, Bounds::Exact, point, ratio, minDet);
}

bool CFace::Inside(const CVector& P) const {
  // The corner area read as two vectors: its first and its last 12 bytes.
  const float* w = &mp0.x;
  const CVector E1{w[0], w[1], w[2]}, E2{w[3], w[4], w[5]};
  if (!(dot(P - v0->Calc, E2) < 0)) return false;
  if (!(dot(P - v1->Calc, E1) < 0)) return false;
  if (!(dot(P - v2->Calc, E2) < 0)) return false;
  // The area holds two sides only: the side of edge v0-v1 comes from the
  // corners and the face normal.
  return dot(P - v0->Calc, cross(NormCalc, v1->Calc - v0->Calc)) < 0;
}

bool CObject3D::IntersectFace(const CVector& A, const CVector& B, const CFace* f, MeshHit& hit) const {
  return FaceHit(A, B, f, Bounds::Exact, hit);
}

bool CObject3D::IntersectFaceApprox(const CVector& A, const CVector& B, const CFace* f, MeshHit& hit) const {
  return FaceHit(A, B, f, Bounds::Widened, hit);
}

bool CObject3D::IntersectFace(const CVector& A, const CVector& B, const CFace* f) {
  MeshHit h;
  if (!FaceHit(A, B, f, Bounds::Exact, h)) return false;
  Record(this, h, false);
  return true;
}

bool CObject3D::IntersectFaceApprox(const CVector& A, const CVector& B, const CFace* f) {
  MeshHit h;
  if (!FaceHit(A, B, f, Bounds::Widened, h)) return false;
  Record(this, h, false);
  return true;
}

bool CObject3D::IntersectFaceMatrix(const CVector& A, const CVector& B, const CFace* f, const CVector& N) {
  CVector p;
  float ratio;
  if (!SegmentTriangle(A, B, f->v0->Calc2, f->v1->Calc2, f->v2->Calc2, Bounds::Exact, p, ratio)) return false;
  hitPoint = p;
  hitRatio = ratio;
  hitNormal = N;
  return true;
}

bool CObject3D::IntersectObjet(const CVector& A, const CVector& B, const CVector& R, MeshHit& hit) const {
  bool any;
  return ScanMesh(this, A, B, R, Bounds::Exact, hit, any);
}

bool CObject3D::IntersectObjetApprox(const CVector& A, const CVector& B, const CVector& R, MeshHit& hit) const {
  bool any;
  return ScanMesh(this, A, B, R, Bounds::Widened, hit, any);
}

bool CObject3D::IntersectObjet(const CVector& A, const CVector& B, const CVector& R) {
  MeshHit h;
  h.face = hitFace;
  bool any;
  const bool found = ScanMesh(this, A, B, R, Bounds::Exact, h, any);
  if (any) Record(this, h, true);
  return found;
}

bool CObject3D::IntersectObjetApprox(const CVector& A, const CVector& B, const CVector& R) {
  MeshHit h;
  h.face = hitFace;
  bool any;
  const bool found = ScanMesh(this, A, B, R, Bounds::Widened, h, any);
  if (any) Record(this, h, true);
  return found;
}

bool CObject3D::IntersectObjetNearest(const CVector& A, const CVector& B, MeshHit& hit) const {
  bool found = false;
  MeshHit h;
  for (int i = 0; i < nFaces; i++) {
    if (!FaceHit(A, B, &Faces[i], Bounds::Exact, h)) continue;
    // A hit at the start itself does not count, as with R = A.
    if (!(h.ratio > 0)) continue;
    if (!found || h.ratio < hit.ratio) {
      hit = h;
      hit.face = i;
      found = true;
    }
  }
  return found;
}

bool CObject3D::FaceApprox(const CVector& P, const CFace* f) const {
  const CVector& N = f->NormCalc;
  const CVector* V[3] = {&f->v0->Calc, &f->v1->Calc, &f->v2->Calc};
  for (int e = 0; e < 3; e++) {
    const CVector& Vi = *V[e];
    const CVector& Vj = *V[(e + 1) % 3];
    if (!(dot(cross(P - Vi, Vj - Vi), N) >= -SMALLF2)) return false;
  }
  return true;
}

CVector2 CObject3D::CalculateMappingFromPointAndFace(int face, const CVector& P) const {
  CVector2 r{0, 0};
  if (face < 0 || face >= nFaces) return r;
  const CFace& f = Faces[face];
  // Weights from the edge vectors: sound for every face that is not
  // degenerate, whether or not its plane holds the origin.
  float w[3];
  if (!Barycentric(f.v0->Calc, f.v1->Calc, f.v2->Calc, P, w)) return f.v0->Map;
  r.x = w[0] * f.v0->Map.x + w[1] * f.v1->Map.x + w[2] * f.v2->Map.x;
  r.y = w[0] * f.v0->Map.y + w[1] * f.v1->Map.y + w[2] * f.v2->Map.y;
  return r;
}
