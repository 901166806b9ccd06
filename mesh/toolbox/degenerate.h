#pragma once
// Removal of degenerate and crossing faces, and the segment-against-face
// test on model positions that reports the height of the crossing.
#include "foundation/maths.h"

class CObject3D;
struct CFace;

// The y of the last crossing found by IntersectFaceApprox.
extern float upperY;

// Deletes the faces with an edge shorter than SMALLF, the faces folded back
// against a neighbour, and the faces with an open edge that cross another
// face. Degenerate faces (StrangeFace) are spared by the crossing tests.
// The crossing tests read the model positions, so the mesh's placement
// does not change what goes. The neighbour links, centres and extents are
// rewritten (they share the faces' corner mapping area).
void DeleteDegenNormals(CObject3D* o);
// True when face f has an edge shorter than SMALLF or two almost parallel
// edges (a sliver).
bool StrangeFace(CObject3D* o, int f);
// The face's normal plus those of its linked neighbours, normalised.
CVector NormNeightboor(CObject3D* o, int f);
// The segment A-B crosses the face (model positions, ends widened by
// SMALLF), and neither end lies within SMALLF of one of its corners.
bool IntersectMerge(CObject3D* o, const CVector& A, const CVector& B, const CFace* f);
// An edge of face f crosses face g, or one of g crosses f.
bool StrangeIntersect(CObject3D* o, int f, int g);
// The segment A-B against the face's plane (its stored normal Norm and its
// model positions): true when the ends lie strictly on opposite sides and
// the crossing lies inside the face within SMALLF2; upperY then takes the
// crossing's y. The mesh is not read.
bool IntersectFaceApprox(CObject3D* o, const CVector& A, const CVector& B, const CFace* f);
