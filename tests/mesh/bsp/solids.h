#pragma once
// Closed triangle meshes for the solid BSP tests, the peer checks and the
// benchmark: boxes, spheres and tori with outward normals in the engine's
// winding (normal = (P2 - P0) x (P1 - P0)), and their enclosed volume.
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"

namespace solids {

struct Soup {
  std::vector<CVector> p;
  std::vector<int> idx;  // three per face
};

inline CObject3D* ToMesh(const Soup& s) {
  CObject3D* o = new CObject3D;
  o->Init((int)s.p.size(), (int)s.idx.size() / 3);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * s.p.size());
  if (o->nFaces) memset((void*)o->Faces, 0, sizeof(CFace) * (size_t)o->nFaces);
  for (size_t i = 0; i < s.p.size(); i++) o->Vertices[i].Stok = s.p[i];
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init(s.idx[3 * f], s.idx[3 * f + 1], s.idx[3 * f + 2]);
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

// Quad (a, b, c, d) counter-clockwise seen from outside, as two faces in
// the engine's winding.
inline void Quad(Soup& s, int a, int b, int c, int d) {
  s.idx.insert(s.idx.end(), {a, c, b, a, d, c});
}

// The unit cube of 8 shared corners and 12 faces.
inline Soup WeldedCube() {
  Soup s;
  s.p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  Quad(s, 0, 3, 2, 1);
  Quad(s, 4, 5, 6, 7);
  Quad(s, 0, 1, 5, 4);
  Quad(s, 3, 7, 6, 2);
  Quad(s, 0, 4, 7, 3);
  Quad(s, 1, 2, 6, 5);
  return s;
}

// An axis box from lo to hi, each side cut into n x n quads.
inline Soup Box(CVector lo, CVector hi, int n = 1) {
  Soup s;
  for (int axis = 0; axis < 3; axis++)
    for (int side = 0; side < 2; side++) {
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      const int base = (int)s.p.size();
      const float L[3] = {lo.x, lo.y, lo.z}, H[3] = {hi.x, hi.y, hi.z};
      for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
          float q[3];
          q[axis] = side ? H[axis] : L[axis];
          // The ends exactly, so that the sides' corners meet.
          auto at = [n](float l, float h, int k) { return k == n ? h : l + (h - l) * k / n; };
          q[u] = at(L[u], H[u], i);
          q[w] = at(L[w], H[w], j);
          s.p.push_back({q[0], q[1], q[2]});
        }
      for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
          int a = base + j * (n + 1) + i, b = a + 1, c = b + n + 1, d = a + n + 1;
          // (u, w) is counter-clockwise seen from +axis.
          if (side) Quad(s, a, b, c, d);
          else Quad(s, a, d, c, b);
        }
    }
  return s;
}

// A sphere of `rings` latitude bands and `segments` longitudes.
inline Soup Sphere(CVector c, float r, int rings, int segments) {
  Soup s;
  s.p.push_back({c.x, c.y - r, c.z});
  for (int i = 1; i < rings; i++) {
    float th = (float)M_PI * i / rings - (float)M_PI / 2;
    for (int j = 0; j < segments; j++) {
      float ph = 2 * (float)M_PI * j / segments;
      s.p.push_back({c.x + r * std::cos(th) * std::cos(ph), c.y + r * std::sin(th), c.z + r * std::cos(th) * std::sin(ph)});
    }
  }
  s.p.push_back({c.x, c.y + r, c.z});
  const int top = (int)s.p.size() - 1;
  auto at = [&](int ring, int j) { return 1 + (ring - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; j++) {
    // The caps in the engine's winding.
    s.idx.insert(s.idx.end(), {0, at(1, j + 1), at(1, j)});
    s.idx.insert(s.idx.end(), {top, at(rings - 1, j), at(rings - 1, j + 1)});
  }
  for (int i = 1; i + 1 < rings; i++)
    for (int j = 0; j < segments; j++) Quad(s, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  return s;
}

inline Soup Torus(CVector c, float R, float r, int n, int m) {
  Soup s;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      float u = 2 * (float)M_PI * i / n, v = 2 * (float)M_PI * j / m;
      s.p.push_back({c.x + (R + r * std::cos(v)) * std::cos(u), c.y + r * std::sin(v),
                     c.z + (R + r * std::cos(v)) * std::sin(u)});
    }
  auto at = [&](int i, int j) { return (i % n) * m + (j % m); };
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) Quad(s, at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
  return s;
}

// The volume a closed mesh encloses (positive for outward normals), from
// its calculated positions.
inline double Volume(const CObject3D* o) {
  double v = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CVector &a = o->Faces[f].v0->Calc, &b = o->Faces[f].v1->Calc, &c = o->Faces[f].v2->Calc;
    v -= (double)a.x * ((double)b.y * c.z - (double)b.z * c.y) + (double)a.y * ((double)b.z * c.x - (double)b.x * c.z) +
         (double)a.z * ((double)b.x * c.y - (double)b.y * c.x);
  }
  return v / 6;
}

// A horizontal square of side 2h at height y, facing up or down, with the
// planar mapping u = x / 8 + 0.5, v = z / 8 + 0.5.
inline CObject3D* MappedSquare(float h, float y, bool up) {
  Soup s;
  s.p = {{-h, y, -h}, {h, y, -h}, {h, y, h}, {-h, y, h}};
  Quad(s, 0, 1, 2, 3);
  CObject3D* o = ToMesh(s);
  if ((o->Faces[0].Norm.y > 0) != up) {
    Release(o);
    s.idx.clear();
    Quad(s, 0, 3, 2, 1);
    o = ToMesh(s);
  }
  for (int i = 0; i < o->nVertices; i++)
    o->Vertices[i].Map.Init(o->Vertices[i].Stok.x / 8 + 0.5f, o->Vertices[i].Stok.z / 8 + 0.5f);
  return o;
}

}  // namespace solids
