#pragma once
// The twist of a mesh about an axis through its model-space origin: the
// vertices at one end of the axis range are turned by one angle, those at
// the other end by another, and those between lie on the straight line
// between their two turned positions.
#include "foundation/maths.h"

class CObject3D;

// Every vertex: work value (the vertex's Mass) = position . axis, t = (work - lo) / (hi -
// lo) over the range of those values, position = B + t (A - B) with A and
// B the position turned by angleTop and angleBottom degrees about the axis
// (used as given: pass a unit axis). With hi = lo every vertex gets t = 0.
// Normals are recomputed and the modified flag set.
void Twist(CObject3D& o, float angleTop, float angleBottom, const CVector& axis);
// The same over the selected vertices only (the range too); the others
// keep their position and work value.
void TwistSel(CObject3D& o, float angleTop, float angleBottom, const CVector& axis);
