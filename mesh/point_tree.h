#pragma once
// A k-d tree over a mesh's vertex positions (model or calculated) for the
// nearest vertex to a point without measuring every vertex. Its answer is
// the full scan's: the smallest squared distance, computed in floats as
// the scan computes it, strictly below a limit, the lowest vertex number
// on a tie; vertices whose position is not finite never win.
#include <cstdint>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/point_boxes.h"

class PointTree {
 public:
  // Builds over the first n vertices' Calc (calc) or Stok positions.
  void Build(const CVertex* vertices, int n, bool calc);
  // The nearest vertex to p at a squared distance below limit, or -1.
  int Nearest(const CVector& p, float limit) const;
  bool empty() const { return nodes_.empty(); }

 private:
  using Node = PointBox;
  struct Point {
    CVector p;
    int index;
  };
  std::vector<Node> nodes_;
  std::vector<Point> points_;
};
