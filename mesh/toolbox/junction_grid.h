#pragma once
// A uniform grid over the faces of the junction's two meshes and the
// triangles the running call has kept, so that a candidate is tested only
// against what lies near it. Every face or triangle is entered in each cell
// its box (slightly widened) touches; anything that can cross a candidate
// shares a cell with it, so the answers are those of the direct scan.
#include <cstdint>
#include <vector>

#include "mesh/toolbox/junction.h"

struct JunctionGrid {
  JunctionGrid(const CObject3D* a, const CObject3D* b);

  // A face of mesh `side` (0 first, 1 second) crosses the triangle.
  bool Crosses(int side, const CVector& a, const CVector& b, const CVector& c) const;
  // A kept triangle coincides with or crosses the triangle.
  bool Conflicts(const CVector& a, const CVector& b, const CVector& c) const;
  void Keep(const JunctionTri& t);

 private:
  struct Box {
    int x0, y0, z0, x1, y1, z1;
  };
  Box box_of(const CVector& a, const CVector& b, const CVector& c) const;
  void enter(int kind, int item, const Box& b);
  template <class Test>
  bool any_near(int kind, const Box& b, Test&& test) const;

  const CObject3D* mesh_[2];
  CVector lo_{0, 0, 0}, size_{1, 1, 1};
  int n_[3] = {1, 1, 1};
  float pad_ = 0;
  std::vector<std::vector<int>> cells_[3];  // per kind: faces of a, faces of b, kept triangles
  std::vector<CVector> kept_;               // three corners per kept triangle
  mutable std::vector<uint32_t> seen_[3];
  mutable uint32_t clock_ = 0;
};
