#pragma once
// Dressing a mesh with a pattern: each selected quad (a connected piece of
// exactly two selected triangles) is replaced by a copy of a pattern mesh
// bent onto it, the pattern's x and z spanning the quad, its y standing
// along the quad's normal, its mapping moved to the quad's texture tile.
#include "foundation/maths.h"

class CObject3D;

// When face f holds the edge from vertex b to vertex a, the position (Stok)
// or mapping (Map) of its third corner; otherwise zero.
CVector FaceCompletion(CObject3D* o, int f, int a, int b);
CVector2 FaceCompletionMap(CObject3D* o, int f, int a, int b);

// The corners of the quad made of the first two faces tagged t (linked
// through a neighbour slot of the first): A -> B its lower edge in texture
// space, C and D the upper corners, continuing around it. shift is the
// whole texture tile (1 in u when the mean u passes 1, 1 in v when the mean
// v does). False, A .. D unwritten, when no rotation of the corners puts
// two below v 0.5 and two above, or the two faces do not form a quad.
bool QuadFromSelectedTag(CObject3D* o, int t, CVector* A, CVector* B, CVector* C, CVector* D, CVector2* shift);

// Replaces every selected quad of o by the pattern placed on it: scaled
// along the normal by the quad's longer side over the pattern's box
// diagonal when `scale` is nonzero; the winding reversed around the work
// when `inverse` is above 0. With `shiftHeld` (the left Shift key) every
// copy is only lifted to the quad's mean x, z and highest y. Selected
// pieces of another size lose their group tag and stay. A pattern without
// extent in x or z leaves the mesh unchanged. The pattern is not changed.
void ReplaceQuadsByMeshOriented(CObject3D* o, CObject3D* pattern, int scale, int inverse, bool shiftHeld);
