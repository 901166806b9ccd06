#pragma once
// A solid BSP of one closed planar contour: every splitting plane holds a
// boundary segment and the contour's normal, so the tree tells points of the
// contour's plane inside the contour from outside. The contour turns
// clockwise about the normal: the inside lies behind every boundary plane.
#include <cstdint>
#include <vector>

#include "foundation/list.h"
#include "foundation/maths.h"

struct CVertex;
struct CFigure;

struct CSegment {
  CVector start;
  CVector end;
};

struct CSegmenti {
  int start, end;  // indices into CBSP2D::points
  int value;
};

enum : uint8_t { BSP2D_SPLIT = 1, BSP2D_INSIDE = 2, BSP2D_OUTSIDE = 3 };

struct CBSP2DNode {
  uint8_t type = BSP2D_OUTSIDE;
  float a = 0, b = 0, c = 0, d = 0;
  CBSP2DNode* front = nullptr;  // positive side
  CBSP2DNode* back = nullptr;

  float Distance(const CVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

class CBSP2D {
 public:
  CBSP2DNode* root = nullptr;
  CList<CSegmenti> outside;
  CList<CSegmenti> inside;
  // The point array of Apply: the segments' ends, and the cut points Apply
  // appends.
  std::vector<CVector> points;
  CVector normal{0, 0, 1};

  CBSP2D() = default;
  ~CBSP2D() { Free(); }
  CBSP2D(const CBSP2D&) = delete;
  CBSP2D& operator=(const CBSP2D&) = delete;

  // Builds the tree of the contour's edges; false (no tree) when an index
  // lies outside the vertex array. A figure without points gives no tree.
  bool Build(const CFigure* figure, const CVertex* vertices, int nVertices, const CVector& normal);
  // The subtree of a segment list, null for an empty list. Splits with a
  // work stack: the trees are unbalanced.
  CBSP2DNode* BuildNode(CList<CSegment>* segments);
  // Inside the contour; a point on a boundary plane goes behind it. An empty
  // tree has no inside.
  bool Inside(const CBSP2DNode* node, const CVector& p) const;
  bool Inside(const CVector& p) const { return Inside(root, p); }
  // Sorts segments of `points` into `outside` and `inside`, cutting them at
  // the planes; a segment whose ends lie outside `points` is passed over.
  void Apply(const CBSP2DNode* node, CList<CSegmenti>* segments);
  static void FreeNode(CBSP2DNode* node);
  void Free();
  int pointCount() const { return (int)points.size(); }
};
