#pragma once
// Coplanar conflicts: two meshes with faces in one plane at one place, which
// the depth test cannot order. The tests read the transformed positions and
// normals left by the last Calculate of each mesh; only the first corner of a
// face is measured against the plane.
#include "foundation/maths.h"

class CObject3D;

// The separation distance; the coplanarity tolerance is a third of it.
extern float CONST_REPLACEMENT_CONFLICT_COPLANAR;
// The transformed normal of the face of the last conflict found.
extern CVector NCCO;

// Normals facing the same way: their dot product above this.
constexpr float COPLANAR_NORMAL_DOT = 0.97f;
float CoplanarTolerance();

// A face of the mesh lies in the plane through `point` with unit `normal`.
bool CoplanarConflict(CObject3D* o, const CVector& point, const CVector& normal);
// The two meshes (closer than the sum of their Radius fields) have a
// coplanar face pair; NCCO takes the normal of a's face of the first pair.
bool CoplanarConflictObjects(CObject3D* a, CObject3D* b);
