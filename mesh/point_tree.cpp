#include "mesh/point_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t POINT_TREE_LEAF = 8;

float point_squared(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return d.dot(d);
}

float coordinate(const CVector& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

}  // namespace

void PointTree::Build(const CVertex* vertices, int n, bool calc) {
  nodes_.clear();
  points_.clear();
  for (int i = 0; i < n; i++) {
    const CVector& p = calc ? vertices[i].Calc : vertices[i].Stok;
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) points_.push_back({p, i});
  }
  if (points_.empty()) return;
  nodes_.reserve(2 * (points_.size() / POINT_TREE_LEAF + 1));
  Split(0, uint32_t(points_.size()));
}

// The node of points first .. first + count - 1, split at the median of
// its box's widest axis; built on the call stack, whose depth is the
// tree's (about log2 of the count).
int32_t PointTree::Split(uint32_t first, uint32_t count) {
  const int32_t id = int32_t(nodes_.size());
  nodes_.emplace_back();
  Node nd{};
  for (int k = 0; k < 3; k++) nd.lo[k] = nd.hi[k] = coordinate(points_[first].p, k);
  for (uint32_t i = first; i < first + count; i++)
    for (int k = 0; k < 3; k++) {
      const float c = coordinate(points_[i].p, k);
      nd.lo[k] = std::min(nd.lo[k], c);
      nd.hi[k] = std::max(nd.hi[k], c);
    }
  nd.first = first;
  nd.count = count;
  nd.left = nd.right = -1;
  if (count > POINT_TREE_LEAF) {
    int k = 0;
    for (int j = 1; j < 3; j++)
      if (nd.hi[j] - nd.lo[j] > nd.hi[k] - nd.lo[k]) k = j;
    const uint32_t half = count / 2;
    std::nth_element(points_.begin() + first, points_.begin() + first + half, points_.begin() + first + count,
                     [k](const Point& a, const Point& b) { return coordinate(a.p, k) < coordinate(b.p, k); });
    nd.left = Split(first, half);
    nd.right = Split(first + half, count - half);
  }
  nodes_[size_t(id)] = nd;
  return id;
}

int PointTree::Nearest(const CVector& p, float limit) const {
  if (nodes_.empty() || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return -1;
  float best = limit;
  int found = -1;
  // The squared distance from p to a node's box, in doubles and shrunk a
  // little below the float distance of any point in it, so that a box is
  // passed over only when none of its points can win or tie. The float
  // squares lose a relative 2^-24 a rounding where they are normal, but up
  // to a whole subnormal step where they underflow (within about 1e-19 of
  // p points at different distances square to the same float, often 0):
  // the margin is relative, less an absolute floor of the smallest normal
  // float, far above what the underflowing roundings can lose.
  auto reach = [&](const Node& n) {
    double s = 0;
    const double q[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; k++) {
      const double d = q[k] < n.lo[k] ? n.lo[k] - q[k] : q[k] > n.hi[k] ? q[k] - n.hi[k] : 0.0;
      s += d * d;
    }
    return s * (1 - 1e-5) - double(std::numeric_limits<float>::min());
  };
  int32_t stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = nodes_[size_t(stack[--top])];
    if (reach(n) > double(best)) continue;
    if (n.left < 0) {
      for (uint32_t i = n.first; i < n.first + n.count; i++) {
        const float d = point_squared(p, points_[i].p);
        if (d < best || (found >= 0 && d == best && points_[i].index < found)) best = d, found = points_[i].index;
      }
      continue;
    }
    // The nearer child is searched first (pushed last).
    const Node &l = nodes_[size_t(n.left)], &r = nodes_[size_t(n.right)];
    const bool leftFirst = reach(l) <= reach(r);
    if (top + 2 > 128) return -1;
    stack[top++] = leftFirst ? n.right : n.left;
    stack[top++] = leftFirst ? n.left : n.right;
  }
  return found;
}
