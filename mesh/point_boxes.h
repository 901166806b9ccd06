#pragma once
// The box tree the mesh library's point searches share (the nearest vertex,
// the points on an edge): points split at the median of their box's widest
// axis until a leaf holds kPointBoxLeaf or fewer, each node with the box of
// its points. The searches walk the nodes their own way.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

constexpr uint32_t kPointBoxLeaf = 8;

struct PointBox {
  float lo[3], hi[3];
  uint32_t first, count;  // a leaf's points; an inner node's are its children's
  int32_t left = -1, right = -1;
};

inline float PointCoordinate(const CVector& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// The node of points first .. first + count - 1 and those below it, appended
// to nodes; `Point` has a CVector `p`. Built on the call stack, whose depth
// is the tree's (about log2 of the count).
template <class Point>
int32_t SplitPointBoxes(std::vector<PointBox>& nodes, std::vector<Point>& points, uint32_t first, uint32_t count) {
  const int32_t id = int32_t(nodes.size());
  nodes.emplace_back();
  PointBox nd{};
  for (int k = 0; k < 3; k++) nd.lo[k] = nd.hi[k] = PointCoordinate(points[first].p, k);
  for (uint32_t i = first; i < first + count; i++)
    for (int k = 0; k < 3; k++) {
      const float c = PointCoordinate(points[i].p, k);
      nd.lo[k] = std::min(nd.lo[k], c);
      nd.hi[k] = std::max(nd.hi[k], c);
    }
  nd.first = first;
  nd.count = count;
  if (count > kPointBoxLeaf) {
    int k = 0;
    for (int j = 1; j < 3; j++)
      if (nd.hi[j] - nd.lo[j] > nd.hi[k] - nd.lo[k]) k = j;
    const uint32_t half = count / 2;
    std::nth_element(points.begin() + first, points.begin() + first + half, points.begin() + first + count,
                     [k](const Point& a, const Point& b) { return PointCoordinate(a.p, k) < PointCoordinate(b.p, k); });
    nd.left = SplitPointBoxes(nodes, points, first, half);
    nd.right = SplitPointBoxes(nodes, points, first + half, count - half);
  }
  nodes[size_t(id)] = nd;
  return id;
}

// The whole tree over points (empty for no point).
template <class Point>
void BuildPointBoxes(std::vector<PointBox>& nodes, std::vector<Point>& points) {
  nodes.clear();
  if (points.empty()) return;
  nodes.reserve(2 * (points.size() / kPointBoxLeaf + 1));
  SplitPointBoxes(nodes, points, 0, uint32_t(points.size()));
}
