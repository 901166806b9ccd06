#pragma once
// Edge extrusion and face cleaning on one mesh. The vertex selection is
// the vertices' Fixed field (non-zero: selected).
#include "foundation/maths.h"

class CObject3D;

// Drops the faces naming a vertex the mesh does not have (a negative index
// or one past the array), with the vertices only they used. A mesh with no
// sound face keeps its arrays.
void CleanFacesDegen(CObject3D* o);
// The largest |du| and |dv| over the mapping edges of the faces touching a
// selected vertex; (0, 0) without one.
CVector2 DistanceMapping(CObject3D* o);
// Cleans the mesh, then, with two or more selected vertices, doubles them
// and closes every face edge joining two selected vertices with a strip of
// two faces between the old and the new ends. The new vertices stand where
// the old ones do, carry the mean selected normal and end the selection; the
// strip's mapping continues the edge's sideways. Nothing for null.
void ExtrudeEdgesMesh(CObject3D* o);
