#pragma once
// Small generated meshes for the mesh tests.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"

namespace fx {

inline CVector V(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

// A mesh from positions and index triples; every other field cleared.
inline CObject3D* Make(const std::vector<CVector>& p, const std::vector<int>& idx) {
  CObject3D* o = new CObject3D;
  o->Init((int)p.size(), (int)idx.size() / 3);
  if (!p.empty()) memset(o->Vertices, 0, sizeof(CVertex) * p.size());
  if (o->nFaces) memset(o->Faces, 0, sizeof(CFace) * o->nFaces);
  for (size_t i = 0; i < p.size(); i++) o->Vertices[i].Stok = p[i];
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init(idx[3 * f], idx[3 * f + 1], idx[3 * f + 2]);
  o->SetFaces();
  return o;
}

inline void Release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

// A unit cube with 4 own vertices per side (24 vertices, 12 faces), faces
// wound so their normals point outwards; side s has face tag s + 1.
inline CObject3D* SplitCube() {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int axis = 0; axis < 3; axis++)
    for (int side = 0; side < 2; side++) {
      int base = (int)p.size();
      for (int c = 0; c < 4; c++) {
        float u = (c == 1 || c == 2) ? 1.0f : 0.0f, w = c >= 2 ? 1.0f : 0.0f;
        float q[3];
        q[axis] = (float)side;
        q[(axis + 1) % 3] = u;
        q[(axis + 2) % 3] = w;
        p.push_back(V(q[0], q[1], q[2]));
      }
      // The normal is (P2 - P0) x (P1 - P0); pick the winding that points out.
      int a[6] = {0, 1, 2, 0, 2, 3};
      if (side == 1) { a[1] = 2; a[2] = 1; a[4] = 3; a[5] = 2; }
      for (int k : a) idx.push_back(base + k);
    }
  CObject3D* o = Make(p, idx);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = f / 2 + 1;
  return o;
}

// A regular grid of (n + 1) x (n + 1) vertices in the xz plane with a height
// bump, two faces per cell.
inline CObject3D* Grid(int n, float size = 1.0f) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      float x = size * i / n, z = size * j / n;
      p.push_back(V(x, 0.1f * std::sin(6 * x) * std::cos(5 * z), z));
    }
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
  return Make(p, idx);
}

// The same grid with three own vertices per face (triangle soup).
inline CObject3D* Soup(int n, float size = 1.0f) {
  CObject3D* g = Grid(n, size);
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int f = 0; f < g->nFaces; f++) {
    const CFace& face = g->Faces[f];
    for (int c : {face.n0, face.n1, face.n2}) {
      idx.push_back((int)p.size());
      p.push_back(g->Vertices[c].Stok);
    }
  }
  Release(g);
  return Make(p, idx);
}

// Deterministic pseudo-random floats in [0, 1).
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed) {}
  float next() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) * (1.0f / 16777216.0f);
  }
};

}  // namespace fx
