#include "mesh/toolbox/deform.h"

#include <algorithm>

#include "foundation/matrix.h"
#include "mesh/object3d.h"

namespace {

void twist(CObject3D& o, float angleTop, float angleBottom, const CVector& axis, bool selectedOnly) {
  auto considered = [&](const CVertex& v) { return !selectedOnly || v.Fixed != 0; };
  float lo = 10000000.0f, hi = -10000000.0f;
  for (int i = 0; i < o.nVertices; i++) {
    CVertex& v = o.Vertices[i];
    if (!considered(v)) continue;
    v.Mass = v.Stok.x * axis.x + v.Stok.y * axis.y + v.Stok.z * axis.z;
    lo = std::min(lo, v.Mass);
    hi = std::max(hi, v.Mass);
  }
  CMatrix top, bottom;
  top.Id();
  top.RotationAngleVecteurDegre(axis, angleTop);
  bottom.Id();
  bottom.RotationAngleVecteurDegre(axis, angleBottom);
  // A range of no extent (one height, or nothing considered) turns every
  // vertex by the bottom angle.
  const float inv = hi > lo ? 1.0f / (hi - lo) : 0.0f;
  for (int i = 0; i < o.nVertices; i++) {
    CVertex& v = o.Vertices[i];
    if (!considered(v)) continue;
    const float t = (v.Mass - lo) * inv;
    const CVector b = v.Stok * bottom;
    const CVector a = v.Stok * top;
    v.Stok = b + (a - b) * t;
  }
  o.CalculateNormals(-1);
  o.Modified = 1;
}

}  // namespace

void Twist(CObject3D& o, float angleTop, float angleBottom, const CVector& axis) {
  twist(o, angleTop, angleBottom, axis, false);
}

void TwistSel(CObject3D& o, float angleTop, float angleBottom, const CVector& axis) {
  twist(o, angleTop, angleBottom, axis, true);
}
