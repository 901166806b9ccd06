#pragma once
// Telling doubled shells apart: two surfaces at one place with opposite
// windings. Each selection works on a welded copy (FullConvertLinear at
// SMALLF) and writes its face selection (tag2) back to the source faces the
// copy's faces were made from; faces that collapse in the copy keep their
// own. When every face collapses nothing changes.
#include "foundation/matrix.h"

class CObject3D;

// The depth grid the view tests draw into: 2048 x 2048 cells.
constexpr int DOUBLED_VIEW_GRID = 2048;

// Sets tag 1 on every face seen in view M (looking along y, the smallest y
// nearest) and leaves other tags; k is the cull sign and scales the small
// offset along the normals. A view without extent in x or z tags nothing.
// The corners' grid points are left in Calc2.
void SelectView(CObject3D* o, CMatrix M, float k);

// Keeps selected the connected groups of which more than half the faces
// are seen from 54 directions, then of each back-to-back pair left selected
// deselects the face with fewer selected neighbours. Returns o.
CObject3D* SelectDoublonsDiscrim(CObject3D* o, float k);

// For each group, its partner holding the reverse of its first face: the
// one with the smaller normal-offset box is selected (the partner on equal
// boxes), as is every group without a partner.
void SelectDoublonsDiscrimGroups(CObject3D* o, float unused);

// Spreads the face selection across neighbours whose normals agree (0.8).
// False, nothing done, when no face is selected or the copy is empty.
bool SelectDoublonsSel(CObject3D* o, float unused);

// The diagonal of the box of the corners of the faces tagged g, each moved
// by k times its face normal; 20,000,000 sqrt 3 when no face carries g.
float RadiusGroup(CObject3D* o, int g, float k);

// The first face whose corners are (a, b, c) wound the other way: (a, c, b)
// or a rotation of it; -1 when there is none.
int FaceGroupWithDouble(CObject3D* o, int a, int b, int c);
