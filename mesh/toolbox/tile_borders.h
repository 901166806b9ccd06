#pragma once
// Preparing a mesh to be laid side by side as a tile (a terrain in the x-z
// plane, heights in y).
class CObject3D;

// Makes the heights along opposite vertical sides of the bounding box
// agree: each vertex within 0.15 of a side is averaged (its own height
// twice) with up to four vertices of the opposite side nearest along the
// side, and all of them take the average. Only y changes.
void BorderFit(CObject3D* o);
// Folds every texture coordinate into the unit interval: a positive w
// gives its fractional part, 0 or a negative w gives w + 1 - trunc(w) (so
// 0 gives 1), NaN gives 0.
void ClampObjectToZeroOne(CObject3D* o);
float WrapUnit(float w);
