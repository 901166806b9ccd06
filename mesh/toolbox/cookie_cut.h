#pragma once
// Cutting a mesh by the prisms of a cutter's selected faces, or by a plane.
// Every operation works on the world positions (Calc) and world normals
// (NormCalc) the meshes last computed, and answers a new mesh in world
// positions, owned by the caller, or null when nothing was kept.
#include "foundation/maths.h"

class CObject3D;

// Each selected cutter face (tag 1) stands for the unbounded prism of its
// three edge planes (each holding the face normal); the pieces of obj
// inside are kept and the pieces of all faces merged. With exactly two
// selected faces a face is first joined with a coplanar neighbour into a
// quad whose prism cuts as one. The cutter's face tag3 marks the faces
// used (cleared on entry); its neighbour links must be current.
CObject3D* CutByObjSelectedFaces(CObject3D* obj, CObject3D* cutter);
// One prism per selected face, no joining, work arrays of 8,192 entries.
CObject3D* CutByObjSelectedFacesQuad(CObject3D* obj, CObject3D* cutter);
// The pieces of obj whose centroids lie strictly on the positive side of
// a x + b y + c z + d = 0, whatever their selection.
CObject3D* CutByPlaneSelectedFaces(CObject3D* obj, float a, float b, float c, float d);

// The quad of cutter face j and a coplanar neighbour across one of its
// edges (tried v0-v1, v1-v2, v2-v0): the neighbour has tag3 0, a normal
// within SMALLF of face j's, and runs the shared edge the other way. On
// success q holds the four corners in face order with the neighbour's far
// corner in the joined edge, and *partner the neighbour's index.
bool JoinCoplanarQuad(const CObject3D* cutter, int j, CVector q[4], int* partner);
