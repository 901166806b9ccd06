#pragma once
// Meshes for the collision row tests: squares and grids with their normals,
// calculated copies and boxes (model and world) in place as a scene start leaves them.
#include <cmath>
#include <vector>

#include "mesh/bounds.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

namespace collide_test {

// Face normals from the winding, vertex normals their sum, then the
// calculated copies from the object's position and rotation and the box.
inline CObject3D* Prepared(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Norm = {0, 0, 0};
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    CVector n = cross(F.v1->Stok - F.v0->Stok, F.v2->Stok - F.v0->Stok);
    n.Normalise();
    F.Norm = n;
    F.v0->Norm = F.v0->Norm + n;
    F.v1->Norm = F.v1->Norm + n;
    F.v2->Norm = F.v2->Norm + n;
  }
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Norm.Normalise();
  const MeshBox b = StoredBox(o);
  o->Mini = b.lo;
  o->Maxi = b.hi;
  o->Calculate();
  WorldBox(o);
  return o;
}

// Squares of side 2 s centred on (0, y, 0) for each y, in order, facing up
// (normal +y) or down.
inline CObject3D* Floors(const std::vector<float>& ys, bool up = true, float s = 1.0f) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (float y : ys) {
    const int b = (int)p.size();
    p.push_back({-s, y, -s});
    p.push_back({s, y, -s});
    p.push_back({s, y, s});
    p.push_back({-s, y, s});
    if (up) idx.insert(idx.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
    else idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  return Prepared(fx::Make(p, idx));
}

// An n x n grid of squares of side `cell` on y = 0 facing up, centred on
// the origin, with heights from f(x, z).
template <class F>
CObject3D* Terrain(int n, float cell, F f) {
  std::vector<CVector> p;
  std::vector<int> idx;
  const float h = 0.5f * n * cell;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) {
      const float x = i * cell - h, z = j * cell - h;
      p.push_back({x, f(x, z), z});
    }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int a = i * (n + 1) + j, b = a + n + 1;
      idx.insert(idx.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  return Prepared(fx::Make(p, idx));
}

}  // namespace collide_test
