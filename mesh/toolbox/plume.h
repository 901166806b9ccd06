#pragma once
// The feather of the fur generator: a strip bent up in three steps, made
// twice a little apart with opposite windings so that it shows from both
// sides.
#include "foundation/maths.h"

class CObject3D;
struct CMatrix;

// A new feather of half width w and height h: 16 vertices, 12 faces, named
// "OBJ", relinked, normals computed. The caller owns it.
CObject3D* Plume(float w, float h);

// The placement of a feather at a scatter record: a tilt of `angle` radians
// about x, then the frame of the rows (K.x, N.x, D.x), (K.y, N.y, D.y),
// (K.z, N.z, D.z) at P, with N the unit normal, D the unit direction and K
// = D x N made unit. False when the direction is zero or lies along the
// normal (K has no length): no feather stands there.
bool PlumeMatrix(const CVector& position, const CVector& normal, const CVector& direction, float angle, CMatrix& out);
