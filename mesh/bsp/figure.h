#pragma once
// A closed contour of mesh vertices: the vertex indices in contour order,
// the edge from the last point back to the first closing it.
#include <vector>

#include "foundation/list.h"
#include "foundation/maths.h"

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
  // This figure becomes the other's points in reverse order.
  void InvCopy(CFigure* other);
  // Inserts, after the point at `position`, the other figure's points from
  // `start` to its last, then from its first to `start`, then the point at
  // `position` again: the keyhole that joins a hole to an outline.
  // False (nothing changes) when position or start lies outside its
  // figure.
  bool Add(int position, CFigure* other, int start);
  // On a figure of at least 3 points, removes points that repeat their
  // successor and points that lie straight between their neighbours, keeping
  // at least 3 points. The indices must lie in the vertex array.
  void OptimizeFrom(const CVertex* vertices);

  // One forward pass that removes every point whose outgoing edge has
  // points of the figure on both sides of its plane along the normal. An
  // empty figure: nothing (false); true otherwise.
  bool ConvexHull(const CVertex* vertices, const CVector& normal);
  // True when sign x the turn at the first point of the hull pass's copy
  // about the normal is positive (sign 1: counter-clockwise seen from the
  // normal's side). False for an empty or degenerate figure.
  bool Sens(int sign, const CVertex* vertices, const CVector& normal) const;
  // True when no point of the other figure lies inside this outline (in
  // the plane of the normal); indices must lie below nVertices.
  bool Disjoint(const CVertex* vertices, int nVertices, const CVector& normal, CFigure* other) const;
  // One forward pass (none on entry below 3 points; it may leave fewer)
  // removing points within SMALLF of their successor and points in line
  // with or folded back onto their neighbours, where a point is removed
  // only when it and both its neighbours carry the same run mark (the
  // vertices' Fixed, all 0 or all 1).
  void OptimizeFromPreserve(const CVertex* vertices);
  // Repeated points first, then an in-line test whose tolerance shrinks as
  // the two edges together pass length 1.
  void preOptimizeFrom(const CVertex* vertices);
  // Short edges removed at SMALLF2, fold-backs at a tolerance that grows
  // as the edges get shorter.
  void OptimizeHugeFrom(const CVertex* vertices);
};
