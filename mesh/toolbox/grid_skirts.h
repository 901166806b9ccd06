#pragma once
// Connecting skirts of a height-field tile (a grid-like mesh over the x-z
// plane, y up): the open border sorted into the four sides of the tile,
// each side straightened, and on one side per axis a strip of new faces
// whose outer edge lies one mean border-edge length further out and
// repeats the heights of the opposite side, so that copies laid side by
// side meet along identical profiles. Also the side-list routines the tile
// tools share.
#include "foundation/maths.h"

class CObject3D;

// The toolbox's message hook: refusals of the skirt builder are handed to
// it (the default shows nothing).
extern void (*ToolboxMessage)(const char* text);

// Builds the skirts and appends them to the mesh (marked modified). invert:
// the skirt faces are turned over first; check: open edges must pass
// CheckFaceEdge when the border is first marked. A mesh that does not cover
// its box in plan view is refused with a message, as is one without border.
void FlattenEdgesRaccordable(CObject3D* o, int invert, int check);

// The entry with the smallest |x - p.x| (z) among differences below 10000,
// the first on ties; -1 when none.
int FER_closestX(const CVector* list, int count, const CVector& p);
int FER_closestZ(const CVector* list, int count, const CVector& p);
// The same among differences below 1000.
int indexTabSupX(const CVector& p, const CVector* list, int count);
int indexTabSupZ(const CVector& p, const CVector* list, int count);
// Exchange sorts by increasing x (z): each entry is swapped with every
// later entry that is smaller.
void sortVX(CVector* list, int count);
void sortVZ(CVector* list, int count);
// The segment a-b crosses some face of the mesh (transformed triangles,
// IntersectFaceApprox).
bool IntersectObjectApprox(CObject3D* o, const CVector& a, const CVector& b);
