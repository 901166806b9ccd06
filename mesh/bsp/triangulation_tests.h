#pragma once
// The edge-plane tests of the triangulation over a contour held as a vector
// of vertex indices (the ear clipper and the hole joining share them).
#include <cstdint>
#include <vector>

#include "mesh/bsp/triangularisation.h"

namespace tri {

struct Contour {
  const CVertex* v;
  const std::vector<int>& pts;
  CVector normal;
  const TriParams& prm;

  const CVector& P(int vertex) const { return v[vertex].Stok; }
  // Unit normal of the plane through the directed edge a -> b that contains
  // the contour's normal.
  CVector EdgePlane(int a, int b) const { return PlaneThrough(P(a), P(b)); }
  // The same for an edge between positions A and B.
  CVector PlaneThrough(const CVector& A, const CVector& B) const {
    CVector n = cross(normal, B - A);
    float l = n.NormeCarree();
    return l > 0 ? n * (1.0f / std::sqrt(l)) : n;
  }
  float Side(const CVector& plane, int a, int x) const { return dot(plane, P(x) - P(a)); }
};

// Whether some point of the contour other than the corners lies inside the
// triangle (and farther than small2 from each corner). The prepared form
// lets a caller test candidate points of its own choosing.
struct EarTriangle {
  bool open;  // false: no point can count (repeated corner or short edge)
  int k[3];
  CVector planes[3];
  CVector lo, hi;  // the box a counted point lies in
};
EarTriangle PrepareTriangle(const Contour& c, int i0, int i1, int i2);
// The same with the three edge planes (i0 -> i1, i1 -> i2, i2 -> i0) known.
EarTriangle PrepareTriangleWith(const Contour& c, int i0, int i1, int i2, const CVector planes[3]);
bool PointInTriangle(const Contour& c, const EarTriangle& t, int x);
// The same for point x at position p (a copy of its own, read from a
// compact array).
inline bool PointInTriangleAt(const Contour& c, const EarTriangle& t, int x, const CVector& p) {
  if (x == t.k[0] || x == t.k[1] || x == t.k[2]) return false;
  // One branch for the six comparisons: most candidates miss the box, in
  // no order a predictor can learn.
  if ((p.x < t.lo.x) | (p.y < t.lo.y) | (p.z < t.lo.z) | (p.x > t.hi.x) | (p.y > t.hi.y) | (p.z > t.hi.z))
    return false;
  for (int e = 0; e < 3; e++)
    if (dot(t.planes[e], p - c.P(t.k[e])) > 0) return false;  // Side(planes[e], k[e], x)
  const float s2 = c.prm.small2;
  for (int e = 0; e < 3; e++)
    if ((p - c.P(t.k[e])).NormeCarree() <= s2 * s2) return false;
  return true;
}
bool PointsInsideTriangle(const Contour& c, int i0, int i1, int i2);

// Whether the new segment a -> b meets an edge of the contour (properly
// crossing, or with touching also end and edge contacts).
struct Segment {
  int a, b;
  CVector plane;
  CVector lo, hi;  // box, for the proper-crossing test
};
Segment PrepareSegment(const Contour& c, int a, int b);
// The same with the edge plane of a -> b known.
Segment PrepareSegmentWith(const Contour& c, int a, int b, const CVector& plane);
bool EdgeMeets(const Contour& c, const Segment& g, int p, int q, bool touching);
// EdgeMeets without touching for the edge p -> q at positions P and Q.
bool EdgeCrossesAt(const Contour& c, const Segment& g, int p, int q, const CVector& P, const CVector& Q);
// An edge no longer than small2, which never counts as crossing.
inline bool ShortEdge(const Contour& c, const CVector& P, const CVector& Q) {
  const float s2 = c.prm.small2;
  return (Q - P).NormeCarree() <= s2 * s2;
}
// EdgeCrossesAt for an edge known not to be short.
bool LongEdgeCrossesAt(const Contour& c, const Segment& g, int p, int q, const CVector& P, const CVector& Q);
bool SegmentCrosses(const Contour& c, int a, int b, bool touching);
// No point other than a and b lies more than `small` on the positive side
// of the edge plane of a -> b.
bool HullEdge(const Contour& c, int a, int b);
int Recurrence(const Contour& c, int i);
bool DegenerateCorner(const Contour& c, int i, int a, int b);
// Every index is a vertex of the input.
bool IndicesValid(TriInput in, const std::vector<int>& pts);
// Where the crossing test's query stamps start in the contour grids made
// after this call on this thread (0 unless a test moves it close to the
// stamps' end, to see them start again).
void SetFirstCrossingStamp(uint32_t stamp);

}  // namespace tri
