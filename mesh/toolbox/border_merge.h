#pragma once
// Closing the small cracks between separate pieces of a mesh: every vertex
// snapped to a grid following the mesh's own edge sizes, every open-border
// vertex pulled together with its nearest vertex, and the face selection
// set from how each face came through (winding kept, lying on a turned
// face, or collapsed).
#include "foundation/maths.h"

class CObject3D;

void MergeClose(CObject3D* o);
// Vertices i and j are coincident (squared distance below SMALLF); false
// for indices outside the mesh.
bool fv(const CObject3D* o, int i, int j);
// The winding of face f agrees with its stored normal; false for a face
// outside the mesh.
bool normie(const CObject3D* o, int f);
// Each component x of p becomes trunc(x / s) * s (toward zero).
void magnet(CVector& p, float s);
