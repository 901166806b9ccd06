// Small meshes for the cleaning toolbox tests: grids, a cylinder, cubes.
#pragma once

#include <cmath>
#include <vector>

#include "mesh/object3d.h"

namespace cleaning_test {

struct Soup {
  std::vector<CVector> p;
  std::vector<int> idx;
};

inline CObject3D* Mesh(const Soup& s) {
  auto* o = new CObject3D;
  o->Init(int(s.p.size()), int(s.idx.size() / 3));
  for (size_t i = 0; i < s.p.size(); i++) o->Vertices[i].Stok = s.p[i];
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init(s.idx[size_t(3 * f)], s.idx[size_t(3 * f + 1)], s.idx[size_t(3 * f + 2)]);
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

inline void Release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

// Quad a, b, c, d counter-clockwise seen from its front, in the engine's
// winding (normal = (P2 - P0) x (P1 - P0)).
inline void Quad(Soup& s, int a, int b, int c, int d) { s.idx.insert(s.idx.end(), {a, c, b, a, d, c}); }

// n x m cells of size h over x from x0 and z from z0 at height f(x, z),
// facing +y (up false: turned over). Vertices row by row along x.
template <class F>
Soup Grid(int n, int m, float h, float x0, float z0, F f, bool up = true) {
  Soup s;
  for (int j = 0; j <= m; j++)
    for (int i = 0; i <= n; i++) {
      const float x = x0 + h * float(i), z = z0 + h * float(j);
      s.p.push_back({x, f(x, z), z});
    }
  for (int j = 0; j < m; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = b + n + 1, d = a + n + 1;
      if (up) Quad(s, a, d, c, b);
      else Quad(s, a, b, c, d);
    }
  return s;
}

inline Soup FlatGrid(int n, float h = 1.0f) {
  return Grid(n, n, h, 0, 0, [](float, float) { return 0.0f; });
}

// An open cylinder about y: `segments` around, `rows` cells high of height
// h, radius r, facing out. Vertex k of ring j is j * segments + k.
inline Soup Cylinder(int segments, int rows, float r, float h) {
  Soup s;
  for (int j = 0; j <= rows; j++)
    for (int k = 0; k < segments; k++) {
      const float t = 6.2831853f * float(k) / float(segments);
      s.p.push_back({r * std::cos(t), h * float(j), r * std::sin(t)});
    }
  for (int j = 0; j < rows; j++)
    for (int k = 0; k < segments; k++) {
      const int a = j * segments + k, b = j * segments + (k + 1) % segments;
      Quad(s, a, a + segments, b + segments, b);
    }
  return s;
}

// A closed axis-aligned box from lo to hi, facing out, 8 shared corners.
inline Soup Box(CVector lo, CVector hi) {
  Soup s;
  for (int i = 0; i < 8; i++)
    s.p.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  Quad(s, 0, 2, 3, 1);  // z low, facing -z
  Quad(s, 4, 5, 7, 6);  // z high
  Quad(s, 0, 4, 6, 2);  // x low
  Quad(s, 1, 3, 7, 5);  // x high
  Quad(s, 0, 1, 5, 4);  // y low
  Quad(s, 2, 6, 7, 3);  // y high
  return s;
}

inline void Append(Soup& s, const Soup& t) {
  const int base = int(s.p.size());
  s.p.insert(s.p.end(), t.p.begin(), t.p.end());
  for (int i : t.idx) s.idx.push_back(base + i);
}

inline int Selected(const CObject3D* o) {
  int n = 0;
  for (int v = 0; v < o->nVertices; v++) n += o->Vertices[v].Fixed != 0;
  return n;
}

}  // namespace cleaning_test
