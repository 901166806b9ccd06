#include "mesh/bsp/edge_points.h"

#include <algorithm>
#include <cmath>

namespace {

bool finite_place(const CVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Whether the segment from a by d (s from 0 to 1) meets the box lo..hi
// grown by m on every side: the slabs' entry and exit along the segment.
bool segment_meets_box(const CVector& a, const CVector& d, const float lo[3], const float hi[3], float m) {
  double enter = 0, leave = 1;
  for (int k = 0; k < 3; k++) {
    const double o = PointCoordinate(a, k), v = PointCoordinate(d, k);
    const double l = double(lo[k]) - m, h = double(hi[k]) + m;
    if (v == 0) {
      if (o < l || o > h) return false;
      continue;
    }
    double s0 = (l - o) / v, s1 = (h - o) / v;
    if (s0 > s1) std::swap(s0, s1);
    enter = std::max(enter, s0);
    leave = std::min(leave, s1);
    if (enter > leave) return false;
  }
  return true;
}

}  // namespace

void EdgePoints::Build(const std::vector<CVector>& places, const std::vector<int>& ids) {
  points_.clear();
  for (size_t i = 0; i < places.size() && i < ids.size(); i++)
    if (finite_place(places[i])) points_.push_back({places[i], ids[i], uint32_t(i)});
  BuildPointBoxes(nodes_, points_);
}

int EdgePoints::NearestAlong(const CVector& a, const CVector& b, float eps, int skipA, int skipB,
                             uint64_t* tested) const {
  const CVector AB = b - a;
  const float len2 = AB.NormeCarree();
  // An edge of no length, or one the floats cannot measure, has no point
  // on it (the scan finds none either).
  if (nodes_.empty() || !(len2 > 0) || !std::isfinite(len2) || !finite_place(a)) return -1;
  const float tmin = eps / std::sqrt(len2);
  // A point within eps of the edge lies in a box that the edge meets once
  // the box is grown by eps; twice that covers the roundings of the test.
  const float margin = 2 * eps;
  int best = -1;
  float bestT = 2;
  uint32_t bestOrder = UINT32_MAX;
  // The median splits keep the depth near log2 of the count: 64 slots
  // hold the walk of any tree that fits in memory.
  int32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = nodes_[size_t(stack[--top])];
    if (!segment_meets_box(a, AB, n.lo, n.hi, margin)) continue;
    if (n.left >= 0) {
      stack[top++] = n.left;
      stack[top++] = n.right;
      continue;
    }
    *tested += n.count;
    for (uint32_t i = n.first; i < n.first + n.count; i++) {
      const Point& q = points_[i];
      float t;
      if (q.id == skipA || q.id == skipB || !OnEdge(a, AB, len2, tmin, q.p, eps, &t)) continue;
      if (t < bestT || (t == bestT && q.order < bestOrder)) best = q.id, bestT = t, bestOrder = q.order;
    }
  }
  return best;
}
