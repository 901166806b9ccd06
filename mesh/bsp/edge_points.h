#pragma once
// The points lying on an edge, found without measuring every point: a k-d
// tree over a fixed set of places, asked for the one nearest the start of a
// segment among those within a distance of it and away from its ends. The
// T-junction repair of the plane cut asks this once for every twinless
// edge of every pass. Its answer is the full scan's (OnEdge over the points
// in their order, the smallest position along the edge, the first on a
// tie); points whose place is not finite are never found.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "mesh/point_boxes.h"

// Where point P lies along the edge from A by AB (|AB|^2 = len2, ends kept
// off by tmin in the edge's own length): true with *t when P is within eps
// of the edge's line and t lies strictly between tmin and 1 - tmin.
inline bool OnEdge(const CVector& A, const CVector& AB, float len2, float tmin, const CVector& P, float eps,
                   float* t) {
  const CVector AP = P - A;
  const float s = (AP.x * AB.x + AP.y * AB.y + AP.z * AB.z) / len2;
  if (!(s > tmin && s < 1 - tmin)) return false;
  const CVector off = AP - AB * s;
  if (!(off.NormeCarree() < eps * eps)) return false;
  *t = s;
  return true;
}

class EdgePoints {
 public:
  // The places, each with the caller's id; ids need not be distinct.
  void Build(const std::vector<CVector>& places, const std::vector<int>& ids);
  // The id of the point on edge a-b (OnEdge with eps) nearest a, skipping
  // the ids skipA and skipB; -1 when none. *tested grows by the points
  // measured against the edge.
  int NearestAlong(const CVector& a, const CVector& b, float eps, int skipA, int skipB, uint64_t* tested) const;

 private:
  using Node = PointBox;
  struct Point {
    CVector p;
    int id;
    uint32_t order;  // the place's rank in Build's list, for the scan's tie
  };
  std::vector<Node> nodes_;
  std::vector<Point> points_;
};
