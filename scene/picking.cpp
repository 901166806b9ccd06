// The geometric primitives of picking: a segment against one face, the foot
// of a point on a segment, and the skeleton segment table the bone overlay
// fills (appends stop at its capacity).
#include "mesh/object3d.h"
#include "scene/classQOR.h"

bool QOR::IntersectFaceSc(CVector a, CVector b, const CFace* face, float scale) {
  if (!face || !face->v0 || !face->v1 || !face->v2) return false;
  const CVector n = face->NormCalc * scale;
  const CVector c[3] = {face->v0->Calc, face->v1->Calc, face->v2->Calc};
  const float sa = dot(n, a) - dot(n, c[0]);
  const float sb = dot(n, b) - dot(n, c[0]);
  // Both ends on one side, or an end on the plane: no crossing.
  if (sa * sb >= 0) return false;
  const float t = sa / (sa - sb);
  const CVector p = a + t * (b - a);
  for (int k = 0; k < 3; k++) {
    const CVector& s = c[k];
    const CVector& e = c[(k + 1) % 3];
    // A point on an edge counts as inside.
    if (dot(cross(p - s, e - s), n) < 0) return false;
  }
  HitPoint = p;
  return true;
}

bool QOR::IntersectFace(CVector a, CVector b, const CFace* face) { return IntersectFaceSc(a, b, face, 1.0f); }

bool QOR::IntSegment(CVector a, CVector b, CVector p) {
  CVector d = b - a;
  d.Normalise();
  const float along = dot(d, b - a);
  const float u = along != 0 ? dot(d, p - a) / along : 0.0f;
  SegmentPoint = a + u * (b - a);
  return u >= 0 && u < 1;
}

bool QOR::AddSkeletonSegment(const QORSkeletonSegment& segment) {
  if (SkeletonSegmentCount < 0 || SkeletonSegmentCount >= QOR_SKELETON_SEGMENTS) return false;
  SkeletonSegments[SkeletonSegmentCount++] = segment;
  return true;
}
