#pragma once
// Fold binding: every border edge of a cutter's selected region becomes a
// bone whose matrix turns by -125 degrees about that edge, and the vertices
// of a mesh that lie beyond an edge are bound to its bone. The matrices are
// left in EFQMs and the influences in the vertices' bone numbers (Map2, four
// 16-bit numbers) and weights (Diffuse r, g, b, a), with the vertex tag
// counting the slots in use. One binding is in progress at a time.
#include "foundation/maths.h"
#include "foundation/matrix.h"

class CObject3D;

constexpr int FOLD_MATRICES = 128;
// Entry 0 stays the identity; entry k is bone k's fold matrix.
extern CMatrix EFQMs[FOLD_MATRICES];
// Fall-off distance of the weights; 0 (every weight 1) until an editor
// control sets it.
extern float EFCBOSF;
constexpr float FOLD_ANGLE_DEGREES = -125.0f;

// Binds obj to the border edges of the cutter's faces whose tag equals
// `tag` (the last such face's normal serves every edge): each vertex to
// its nearest edge and, at a corner, its second nearest. The cutter's
// vertex tag3 (mark) ends 1 on the selected faces' corners. More border
// edges than EFQMs holds (127) refuses the binding: skin and matrices stay.
// False when refused or when obj or the cutter is unusable.
bool EdgesForCutByObjSelectedFacesTag(CObject3D* obj, CObject3D* cutter, int tag);
bool EdgesForCutByObjSelectedFaces(CObject3D* obj, CObject3D* cutter);
// The older, face-by-face binding: each selected face (or coplanar pair)
// is bound afresh, so the last one processed is what stays.
void oldEdgesForCutByObjSelectedFaces(CObject3D* obj, CObject3D* cutter);
// Bones 1 to 4 for the edges A-B, B-C, C-D, D-A (1 to 3 for a triangle);
// every vertex beyond an edge is bound to its bone. The second mesh is not
// used.
void EdgesFromQuad(CObject3D* obj, CObject3D* unused, CVector& N, CVector& A, CVector& B, CVector& C, CVector& D);
void EdgesFromTri(CObject3D* obj, CObject3D* unused, CVector& N, CVector& A, CVector& B, CVector& C);

// Distance from P to the segment AB.
float DistancePtoAB(CVector& P, CVector& A, CVector& B);
// The marked vertices (mark not 0) all lie on one side of the plane, one
// side being a x + b y + c z + d > 1 (one unit); true with none marked.
bool testinterieurplan(CObject3D* obj, float a, float b, float c, float d);
// Binds every vertex with a x + b y + c z + d > 0 to the bone; the number of
// such vertices (one without a free slot counts but stays as it is).
int NbVerticesObjectFarAway(CObject3D* obj, float a, float b, float c, float d, int bone, CVector& unused1,
                            CVector& unused2);
void VerticesObjectFarAway(CObject3D* obj, int vertex, float a, float b, float c, float d, int bone);

// The fold matrix of the edge A -> B: a turn of -125 degrees about B - A
// through the edge's midpoint.
CMatrix FoldMatrix(const CVector& A, const CVector& B);
