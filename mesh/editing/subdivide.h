#pragma once
// Edge lookups of the subdivisions.
class CObject3D;

// The first face (in index order) whose winding runs from b to a, -1 when
// none does.
int EDGEN(const CObject3D* o, int a, int b);
