#include "mesh/bsp/edge_points.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kLeaf = 8;

float edge_coordinate(const CVector& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

bool finite_place(const CVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Whether the segment from a by d (s from 0 to 1) meets the box lo..hi
// grown by m on every side: the slabs' entry and exit along the segment.
bool segment_meets_box(const CVector& a, const CVector& d, const float lo[3], const float hi[3], float m) {
  double enter = 0, leave = 1;
  for (int k = 0; k < 3; k++) {
    const double o = edge_coordinate(a, k), v = edge_coordinate(d, k);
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
  nodes_.clear();
  points_.clear();
  for (size_t i = 0; i < places.size() && i < ids.size(); i++)
    if (finite_place(places[i])) points_.push_back({places[i], ids[i], uint32_t(i)});
  if (points_.empty()) return;
  nodes_.reserve(2 * (points_.size() / kLeaf + 1));
  Split(0, uint32_t(points_.size()));
}

// The node of points first .. first + count - 1, split at the median of its
// box's widest axis; the call stack's depth is the tree's, about log2 of
// the count.
int32_t EdgePoints::Split(uint32_t first, uint32_t count) {
  const int32_t id = int32_t(nodes_.size());
  nodes_.emplace_back();
  Node nd{};
  for (int k = 0; k < 3; k++) nd.lo[k] = nd.hi[k] = edge_coordinate(points_[first].p, k);
  for (uint32_t i = first; i < first + count; i++)
    for (int k = 0; k < 3; k++) {
      const float c = edge_coordinate(points_[i].p, k);
      nd.lo[k] = std::min(nd.lo[k], c);
      nd.hi[k] = std::max(nd.hi[k], c);
    }
  nd.first = first;
  nd.count = count;
  if (count > kLeaf) {
    int k = 0;
    for (int j = 1; j < 3; j++)
      if (nd.hi[j] - nd.lo[j] > nd.hi[k] - nd.lo[k]) k = j;
    const uint32_t half = count / 2;
    std::nth_element(points_.begin() + first, points_.begin() + first + half, points_.begin() + first + count,
                     [k](const Point& a, const Point& b) { return edge_coordinate(a.p, k) < edge_coordinate(b.p, k); });
    nd.left = Split(first, half);
    nd.right = Split(first + half, count - half);
  }
  nodes_[size_t(id)] = nd;
  return id;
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
