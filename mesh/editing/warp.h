#pragma once
// Warps along a closed curve: each vertex takes a parameter from its
// coordinate along one axis, finds the point of the curve at that fraction
// of the curve's length and is rebuilt around it in the frame of the
// curve's local direction. The curve is given as its points in order; the
// last point joins the first. The measures serve the warp and the editor's
// shaping tool.
#include "foundation/maths.h"

class CObject3D;

// Segment i runs from point i to point i + 1, the last one back to point 0.
// The length of the closed curve: 0 for fewer than two points.
float getShapinglen(const CVector* points, int count);
// Walking the segments with a running sum of their lengths, the first
// segment whose sum (itself included) is strictly above length x f: its
// start point, its end point, and the sum before it over the length. (0, 0,
// 0) and 0 when no segment qualifies (f of 1 or more, a length of 0, NaN).
CVector getMiddle(const CVector* points, int count, float f);
CVector getMiddleNext(const CVector* points, int count, float f);
float getMiddleWeight(const CVector* points, int count, float f);

// The warp of o along the curve with the parameter from coordinate `axis`
// (0 x, 1 y, 2 z) of the model positions, widened by SMALLF3 on each side:
// a vertex (X, Y, Z) becomes (M - G) + X e0 + (Y - s) e1 + Z d, with M and N
// the ends of its segment, d the unit direction from M to N, e0 and e1 the
// base vectors of d, s the axis coordinate where the segment starts and G
// the mean of the points. Normals are recomputed and o marked modified. A
// curve without points leaves the vertices as they are (o still marked).
void TransformWarpObject(CObject3D* o, int axis, const CVector* points, int count);
void TransformWarpObjectX(CObject3D* o, const CVector* points, int count);
void TransformWarpObjectY(CObject3D* o, const CVector* points, int count);
void TransformWarpObjectZ(CObject3D* o, const CVector* points, int count);
