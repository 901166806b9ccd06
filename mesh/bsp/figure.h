#pragma once
// A closed contour of mesh vertices: the vertex indices in contour order,
// the edge from the last point back to the first closing it.
#include <vector>

#include "foundation/list.h"

struct CVertex;

// Factor of the tolerance with which OptimizeFrom finds repeated points;
// COEF_MUL_OPTIMIZEFROM (mesh/object3d.h) scales the straight-corner test.
extern float COEF_MUL_OPTIMIZEFROM_LOCAL;

struct CFigure {
  CList<int> List;

  CFigure() = default;
  CFigure(const CFigure&) = delete;
  CFigure& operator=(const CFigure&) = delete;

  std::vector<int> Points() const;
  void SetPoints(const std::vector<int>& points);

  void Copy(CFigure* other);
  // Inserts, after the point at `position`, the other figure's points from
  // `start` to its last, then from its first to `start`, then the point at
  // `position` again: the keyhole that joins a hole to an outline.
  void Add(int position, CFigure* other, int start);
  // On a figure of at least 3 points, removes points that repeat their
  // successor and points that lie straight between their neighbours, keeping
  // at least 3 points. The indices must lie in the vertex array.
  void OptimizeFrom(const CVertex* vertices);
};
