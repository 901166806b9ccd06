#pragma once
// New rotations for a mesh object: seen along a direction, turned to the
// view in which its projected faces overlap least, or expressed in the
// frame of its oriented box.
#include "foundation/maths.h"

class CObject3D;

// Repairs invalid numbers and sets the rotation that views the object
// along dir (eye at the origin, no roll). Vertices stay.
void OrientationView(CObject3D* o, CVector dir);
// Tries 1,008 view directions (48 azimuths x 21 elevations) and keeps the
// first whose rasterised interior faces overlap least on a 256 x 256 grid,
// then turns the object in the view plane so that the oriented box of its
// flat projection lines up with the axes. An object without a finite
// radius is left as it is.
void OrientationProj(CObject3D* o);
// Fills the triangle p0 p1 p2 (one winding only) into a side x side grid
// of bytes: a covered pixel raises count, an empty one becomes 1.
// Coordinates are clamped into the grid before they become integers, so
// points outside it, or not numbers, only clip the spans.
void TriSuper(CVector2& p0, CVector2& p1, CVector2& p2, char* grid, int side, int& count);
// Bakes the object's transform into its vertices and re-expresses them in
// the frame of their oriented box, the longest box axis as local x; the
// object is drawn where it was. An object with positions that are not
// numbers is left as it is.
void OrientationHighVertical(CObject3D* o);
