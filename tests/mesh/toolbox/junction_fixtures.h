#pragma once
// Generated meshes for the junction tests: open tubes along y, capped at the
// far end, with their near rim selected; a plate with a polygonal hole.
#include <cmath>
#include <vector>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

namespace jfx {

struct TubeShape {
  int n = 16;
  float r = 1.0f;
  float yNear = 0, yFar = -2;
  float x = 0, z = 0;
  float turn = 0;          // angle of point 0, in turns of one segment
  bool capFar = true;
  bool selectFar = false;  // the far rim too (left open, uncapped)
};

// Rings of n points at yNear (indices 0..n-1) and yFar (n..2n-1); the far
// end closed by a fan about a centre vertex unless it is left open. Faces
// wound clockwise seen from outside, as the engine's meshes are.
inline CObject3D* Tube(const TubeShape& s) {
  std::vector<CVector> p;
  std::vector<int> idx;
  const float step = 2.0f * float(M_PI) / float(s.n);
  for (float y : {s.yNear, s.yFar})
    for (int i = 0; i < s.n; i++) {
      const float a = (float(i) + s.turn) * step;
      p.push_back(fx::V(s.x + s.r * std::cos(a), y, s.z + s.r * std::sin(a)));
    }
  const bool down = s.yFar < s.yNear;
  for (int i = 0; i < s.n; i++) {
    const int j = (i + 1) % s.n;
    if (down) idx.insert(idx.end(), {i, j, s.n + j, i, s.n + j, s.n + i});
    else idx.insert(idx.end(), {i, s.n + j, j, i, s.n + i, s.n + j});
  }
  if (s.capFar) {
    p.push_back(fx::V(s.x, s.yFar, s.z));
    const int c = 2 * s.n;
    for (int i = 0; i < s.n; i++) {
      const int j = (i + 1) % s.n;
      if (down) idx.insert(idx.end(), {s.n + i, s.n + j, c});
      else idx.insert(idx.end(), {s.n + i, c, s.n + j});
    }
  }
  // The engine's winding: clockwise seen from outside.
  for (size_t f = 0; f < idx.size(); f += 3) std::swap(idx[f + 1], idx[f + 2]);
  CObject3D* o = fx::Make(p, idx);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = (v < s.n || (s.selectFar && v < 2 * s.n)) ? 1 : 0;
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

// A flat ring at height y between radius r (the hole, n points, indices
// 0..n-1, selected) and radius R, its outside facing +y.
inline CObject3D* Plate(int n, float r, float R, float y) {
  std::vector<CVector> p;
  std::vector<int> idx;
  const float step = 2.0f * float(M_PI) / float(n);
  for (float rad : {r, R})
    for (int i = 0; i < n; i++) p.push_back(fx::V(rad * std::cos(float(i) * step), y, rad * std::sin(float(i) * step)));
  for (int i = 0; i < n; i++) {
    const int j = (i + 1) % n;
    idx.insert(idx.end(), {i, j, n + j, i, n + j, n + i});
  }
  // Clockwise seen from +y: (q - p) x (r - p) points down.
  for (size_t f = 0; f < idx.size(); f += 3) {
    const CVector c = cross(p[size_t(idx[f + 1])] - p[size_t(idx[f])], p[size_t(idx[f + 2])] - p[size_t(idx[f])]);
    if (c.y > 0) std::swap(idx[f + 1], idx[f + 2]);
  }
  CObject3D* o = fx::Make(p, idx);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = v < n ? 1 : 0;
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

// Several meshes as one (stored positions, selection kept).
inline CObject3D* Union(std::initializer_list<CObject3D*> parts) {
  std::vector<CVector> p;
  std::vector<int> idx;
  std::vector<int> sel;
  for (CObject3D* o : parts) {
    const int base = int(p.size());
    for (int v = 0; v < o->nVertices; v++) p.push_back(o->Vertices[v].Stok), sel.push_back(o->Vertices[v].Fixed);
    for (int f = 0; f < o->nFaces; f++)
      idx.insert(idx.end(), {base + o->Faces[f].n0, base + o->Faces[f].n1, base + o->Faces[f].n2});
  }
  CObject3D* u = fx::Make(p, idx);
  for (int v = 0; v < u->nVertices; v++) u->Vertices[v].Fixed = sel[size_t(v)];
  u->CalculateNormals(-1);
  u->Calculate();
  return u;
}

}  // namespace jfx
