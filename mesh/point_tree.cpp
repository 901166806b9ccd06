#include "mesh/point_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

float point_squared(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return d.dot(d);
}

}  // namespace

void PointTree::Build(const CVertex* vertices, int n, bool calc) {
  points_.clear();
  for (int i = 0; i < n; i++) {
    const CVector& p = calc ? vertices[i].Calc : vertices[i].Stok;
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) points_.push_back({p, i});
  }
  BuildPointBoxes(nodes_, points_);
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
