// Coplanar face pairs between meshes, measured on transformed positions.
#include "mesh/toolbox/coplanar.h"

#include <cmath>

#include "mesh/object3d.h"

float CONST_REPLACEMENT_CONFLICT_COPLANAR = 0.088f;
CVector NCCO{0, 0, 0};

float CoplanarTolerance() { return CONST_REPLACEMENT_CONFLICT_COPLANAR * 0.33333334f; }

namespace {

const CVector& FirstCorner(const CFace& f) { return f.v0->Calc; }

bool FaceInPlane(const CFace& f, const CVector& normal, float d0, float tol) {
  return dot(f.NormCalc, normal) > COPLANAR_NORMAL_DOT && std::fabs(dot(normal, FirstCorner(f)) - d0) < tol;
}

bool Usable(const CObject3D* o) { return o && o->nFaces > 0 && o->Faces && o->Vertices; }

}  // namespace

bool CoplanarConflict(CObject3D* o, const CVector& point, const CVector& normal) {
  if (!Usable(o)) return false;
  const float d0 = dot(normal, point), tol = CoplanarTolerance();
  for (int i = 0; i < o->nFaces; i++)
    if (FaceInPlane(o->Faces[i], normal, d0, tol)) return true;
  return false;
}

bool CoplanarConflictObjects(CObject3D* a, CObject3D* b) {
  if (!a || !b) return false;
  if (!((a->Coo - b->Coo).Norme() < a->Radius + b->Radius)) return false;
  if (!Usable(a) || !Usable(b)) return false;
  const float tol = CoplanarTolerance();
  for (int i = 0; i < a->nFaces; i++) {
    const CVector& ni = a->Faces[i].NormCalc;
    const float d0 = dot(ni, FirstCorner(a->Faces[i]));
    for (int j = 0; j < b->nFaces; j++)
      if (FaceInPlane(b->Faces[j], ni, d0, tol)) {
        NCCO = ni;
        return true;
      }
  }
  return false;
}
