#pragma once
// A uniform grid over the x-z plane that lists, per cell, the rectangles
// (face or box extents) that reach into it, in their own order. A vertical
// line or a point test then looks only at the rectangles of one cell
// instead of all of them, and meets them in the same order as a full scan.
#include <cstdint>
#include <vector>

class CObject3D;

struct XZRect {
  float minX, maxX, minZ, maxZ;
};

class XZGrid {
 public:
  // About `perCell` rectangles a cell on average; at most 1,024 cells a side.
  explicit XZGrid(const std::vector<XZRect>& rects, int perCell = 4);
  // The rectangles of the cell holding (x, z), in increasing index; empty
  // outside the grid.
  void Candidates(float x, float z, const int*& first, const int*& last) const;

 private:
  int Cell(float v, float lo, float step, int n) const;
  float minX_ = 0, minZ_ = 0, maxX_ = 0, maxZ_ = 0, stepX_ = 1, stepZ_ = 1;
  int nx_ = 0, nz_ = 0;
  std::vector<int> start_, items_;
};

// The x-z extents of the faces of o's transformed positions, widened by a
// little so that a test on a face's edge finds it; a face naming missing
// vertices gets an empty rectangle.
std::vector<XZRect> FaceRects(const CObject3D& o);
