// The feather mesh and its placement frame.
#include "mesh/toolbox/plume.h"

#include "foundation/matrix.h"
#include "mesh/object3d.h"

CObject3D* Plume(float w, float h) {
  const float S = SMALLF3;
  auto* o = new CObject3D();
  o->Init(16, 12);
  // Rows of the strip at heights 0, h, h, h and depths 0, w, 2w, 3w; the
  // back layer lies S higher.
  const float depth[4] = {0, w, 2 * w, 3 * w};
  const float height[4] = {0, h, h, h};
  const float v[4] = {0, 0.333f, 0.666f, 1};
  for (int layer = 0; layer < 2; layer++)
    for (int row = 0; row < 4; row++)
      for (int side = 0; side < 2; side++) {
        CVertex& p = o->Vertices[8 * layer + 2 * row + side];
        const float y = layer ? (row ? S + h : S) : height[row];
        p.Stok = CVector{side ? w : -w, y, depth[row]};
        p.Map = CVector2{side ? 1.0f : 0.0f, v[row]};
      }
  o->Carre(0, 0, 1, 3, 2);
  o->Carre(2, 2, 3, 5, 4);
  o->Carre(4, 4, 5, 7, 6);
  o->Carre(6, 10, 11, 9, 8);
  o->Carre(8, 12, 13, 11, 10);
  o->Carre(10, 14, 15, 13, 12);
  o->Faces[0].tag = 0;
  o->SetFaces();
  o->CalculateNormals(-1);
  naming(o->Name, "OBJ");
  return o;
}

bool PlumeMatrix(const CVector& position, const CVector& normal, const CVector& direction, float angle, CMatrix& out) {
  CVector N = normal, D = direction;
  N.Normalise();
  if (!(D.Norme() > 0)) return false;
  D.Normalise();
  CVector K = cross(D, N);
  if (!(K.Norme() > 0)) return false;
  K.Normalise();
  CMatrix tilt;
  tilt.Id();
  tilt.RotationAngleVecteur(CVector{1, 0, 0}, angle);
  CMatrix frame;
  frame.Id();
  const CVector rows[3] = {{K.x, N.x, D.x}, {K.y, N.y, D.y}, {K.z, N.z, D.z}};
  for (int r = 0; r < 3; r++) {
    frame.m[4 * r] = rows[r].x;
    frame.m[4 * r + 1] = rows[r].y;
    frame.m[4 * r + 2] = rows[r].z;
  }
  frame.m[12] = position.x, frame.m[13] = position.y, frame.m[14] = position.z;
  out = tilt * frame;
  return true;
}
