#include "editor/splats.h"

#include <cmath>

#include "mesh/object3d.h"

namespace {

// The corner offsets of a splat's triangle: circumradius 2 around a unit
// circle.
constexpr float kRoot3 = 1.7320509f;
constexpr float kCorner[3][2] = {{0, -2}, {kRoot3, 1}, {-kRoot3, 1}};

}  // namespace

void CalculateGaussianSplats(CObject3D* object) {
  if (!object) return;
  CObject3D& o = *object;
  CMatrix R;
  R.Id();
  R.RotationDegre(o.Rot);
  CMatrix M = R;
  M.Translation(o.Coo);
  for (int i = 0; i < o.nVertices; i++) {
    CVertex& v = o.Vertices[i];
    const float ox = kCorner[i % 3][0], oy = kCorner[i % 3][1];
    const CVector A = Rotated(v.Norm, R);
    const float size = A.Norme();
    CVector n = A;
    n.Normalise();  // a zero axis stays zero
    const CVector T1{n.z, 0, -n.x};
    const CVector T2{-n.y * n.x, n.x * n.x + n.z * n.z, -n.y * n.z};
    const CVector D = T1 * v.Map.x + T2 * v.Map.y;
    v.Calc = v.Stok * M + A * (2.0f * ox) + D * (oy * size);
    v.NormCalc = n;
  }
  for (int k = 0; k < o.nFaces; k++) o.Faces[k].NormCalc = Rotated(o.Faces[k].Norm, R);
}
