#pragma once
// Random displacement of a mesh's vertices along their normals, coincident
// vertices moving together so that a closed surface stays closed.
class CObject3D;

// Every vertex i in order draws h from the shared random table and moves,
// with every unmoved vertex of its position key lying within sqrt(SMALLF)
// of it, by (h mod 10000) * amplitude * m / 600000 along its normal (m: twice
// the smallest plus the largest box extent). The vertex selection flags end
// holding the position keys, every mark 1; normals are recomputed.
void Randomize(CObject3D* o, float amplitude);
