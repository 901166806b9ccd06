// Grids, cutters and measures for the cut and fold-binding tests.
#pragma once

#include <cmath>
#include <vector>

#include "depth_fixtures.h"
#include "mesh/object3d.h"

namespace cut_test {

using depth_test::Tri;

// An n x n grid of unit cells scaled by s in the plane y = 0 from the
// origin, two faces a cell.
inline CObject3D* Grid(int n, float s) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) p.push_back({i * s, 0, j * s});
  const auto at = [n](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  CObject3D* o = depth_test::MakeMesh(p, f);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map = {p[i].x, p[i].z};
  return o;
}

// A flat cutter at height y from the corner list, faces as given, normals
// turned to match the grid's; every face unselected, links current.
inline CObject3D* Cutter(const std::vector<CVector>& p, const std::vector<Tri>& f) {
  CObject3D* o = depth_test::MakeMesh(p, f);
  o->SetF012();
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  return o;
}

inline double AreaOf(const CObject3D* o) {
  double a = 0;
  for (int i = 0; o && i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    const CVector u = o->Vertices[f.n1].Calc - o->Vertices[f.n0].Calc;
    const CVector v = o->Vertices[f.n2].Calc - o->Vertices[f.n0].Calc;
    const double x = double(u.y) * v.z - double(u.z) * v.y, y = double(u.z) * v.x - double(u.x) * v.z,
                 z = double(u.x) * v.y - double(u.y) * v.x;
    a += 0.5 * std::sqrt(x * x + y * y + z * z);
  }
  return a;
}

}  // namespace cut_test
