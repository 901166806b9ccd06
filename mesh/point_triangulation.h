#pragma once
// Greedy triangulation of a point set: round after round it adds the
// smallest triangle that repeats no directed edge of the triangles so far,
// is not too small, not too flat (unless it turns counter-clockwise in xy)
// and whose circumscribed sphere, shrunk to 0.94 of its squared radius,
// holds no point. For points in a plane this approximates a Delaunay
// triangulation; a triangle and its reverse both come out.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

namespace qor::tri {

// Half the length of (b - a) x (c - a).
float TriangleArea(const CVector& a, const CVector& b, const CVector& c);

// The centre of the circle through a, b and c, in their plane, and its
// squared radius |a - centre|^2. False (nothing written) when the three
// points are collinear or coincide: no such circle.
bool SquareCircumCenter(const CVector& a, const CVector& b, const CVector& c, CVector& centre, float& r2);

// Triangulates the n points (xyz, 3 floats each) into vertex-number
// triples; the number of triangles.
int32_t TriangulatePoints(const float* xyz, int32_t n, std::vector<int32_t>& triangles);

// The same triangles in the same order, round after round as described
// above (each round tests every triple again): what TriangulatePoints is
// checked against, and what it runs when its candidates would not fit.
int32_t TriangulatePointsByRounds(const float* xyz, int32_t n, std::vector<int32_t>& triangles);

}  // namespace qor::tri
