#pragma once
// A k-d tree over a mesh's vertex positions (model or calculated) for the
// nearest vertex to a point without measuring every vertex. Its answer is
// the full scan's: the smallest squared distance, computed in floats as
// the scan computes it, strictly below a limit, the lowest vertex number
// on a tie; vertices whose position is not finite never win.
#include <cstdint>
#include <vector>

#include "mesh/object3d.h"

class PointTree {
 public:
  // Builds over the first n vertices' Calc (calc) or Stok positions.
  void Build(const CVertex* vertices, int n, bool calc);
  // The nearest vertex to p at a squared distance below limit, or -1.
  int Nearest(const CVector& p, float limit) const;
  bool empty() const { return nodes_.empty(); }

 private:
  struct Node {
    float lo[3], hi[3];
    uint32_t first, count;  // a leaf's points; an inner node's are its children's
    int32_t left = -1, right = -1;
  };
  struct Point {
    CVector p;
    int index;
  };
  int32_t Split(uint32_t first, uint32_t count);
  std::vector<Node> nodes_;
  std::vector<Point> points_;
};
