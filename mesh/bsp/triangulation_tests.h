#pragma once
// The edge-plane tests of the triangulation over a contour held as a vector
// of vertex indices (the ear clipper and the hole joining share them).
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
  CVector EdgePlane(int a, int b) const {
    CVector n = cross(normal, P(b) - P(a));
    float l = n.NormeCarree();
    return l > 0 ? n * (1.0f / std::sqrt(l)) : n;
  }
  float Side(const CVector& plane, int a, int x) const { return dot(plane, P(x) - P(a)); }
};

bool PointsInsideTriangle(const Contour& c, int i0, int i1, int i2);
bool SegmentCrosses(const Contour& c, int a, int b, bool touching);
// No point other than a and b lies more than `small` on the positive side
// of the edge plane of a -> b.
bool HullEdge(const Contour& c, int a, int b);
int Recurrence(const Contour& c, int i);
bool DegenerateCorner(const Contour& c, int i, int a, int b);
// Every index is a vertex of the input.
bool IndicesValid(TriInput in, const std::vector<int>& pts);

}  // namespace tri
