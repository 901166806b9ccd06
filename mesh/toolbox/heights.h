#pragma once
// An object seen as a height field over the x-z plane: its chosen faces
// (those with a non-zero tag2, or all when none or every face has it) are
// drawn into a depth grid holding the lowest height y, the grid is
// smoothed, and the chosen vertices' heights are pulled toward it. The
// chosen vertices end with tag 1, the others with tag 0.
class CObject3D;

// The 512 x 512 grid smoothed over 49 x 49 cells with wrapped edges; the
// vertices within 24 cells of the grid's border are blended toward it once,
// those within 4 cells twice. `cull` is the raster's cull sign. A patch
// with no extent along x or z changes no height.
void MergeBordersFromObject(CObject3D* o, float cull);
// The 256 x 256 grid smoothed over 33 x 33 cells with clipped edges; every
// chosen vertex is blended toward it once.
void SmoothVertical(CObject3D* o, float cull);
// The lowest y at which the vertical line through (x, z) crosses a face
// other than number `skip` (model positions, the probe reaching 2 Radius
// up and down), or 1,000,000 when none. Fills each face's adjCenter and
// coef (the square of its horizontal reach) first.
float GetUpperObject(CObject3D* o, float x, float z, int skip);
