// Small meshes for the face group, ring, sort and connected-face tests.
#pragma once

#include <array>
#include <vector>

#include "foundation/maths.h"
#include "mesh/object3d.h"

namespace groups_test {

// A mesh of the given positions and triangles, corner pointers set and
// face normals from the winding (right-handed).
inline CObject3D* mesh(const std::vector<CVector>& p, const std::vector<std::array<int, 3>>& t) {
  auto* o = new CObject3D();
  o->Init(int(p.size()), int(t.size()));
  for (size_t i = 0; i < p.size(); i++) {
    o->Vertices[i].Stok = p[i];
    o->Vertices[i].tag = 0;
  }
  for (size_t i = 0; i < t.size(); i++) {
    CFace& f = o->Faces[i];
    f.Init(t[i][0], t[i][1], t[i][2]);
    f.tag = 0;
    f.tag2 = 0;
    f.tag3 = 0;
    f.tagSel = 0;
  }
  o->SetFaces();
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    CVector n = cross(p[size_t(f.n1)] - p[size_t(f.n0)], p[size_t(f.n2)] - p[size_t(f.n0)]);
    const float len = n.Norme();
    f.Norm = len > 0 ? n * (1.0f / len) : CVector{0, 0, 0};
  }
  return o;
}

// A strip of n triangles along x on y = 0 (shared vertex indices):
// triangle i uses the vertices i, i + 1, i + 2.
inline CObject3D* strip(int n) {
  std::vector<CVector> p;
  for (int i = 0; i < n + 2; i++) p.push_back({float(i / 2 + (i % 2) * 0.5f), 0, float(i % 2)});
  std::vector<std::array<int, 3>> t;
  for (int i = 0; i < n; i++) t.push_back(i % 2 ? std::array<int, 3>{i + 1, i, i + 2} : std::array<int, 3>{i, i + 1, i + 2});
  return mesh(p, t);
}

// A grid of w by h quads on y = 0, two triangles each, vertices shared.
inline CObject3D* grid(int w, int h) {
  std::vector<CVector> p;
  for (int j = 0; j <= h; j++)
    for (int i = 0; i <= w; i++) p.push_back({float(i), 0, float(j)});
  std::vector<std::array<int, 3>> t;
  auto at = [w](int i, int j) { return j * (w + 1) + i; };
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      t.push_back({at(i, j), at(i, j + 1), at(i + 1, j)});
      t.push_back({at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
    }
  return mesh(p, t);
}

// Cubes of side 1 at x = 2k, each side with four vertices of its own (the
// sides meet by position only), normals outward.
inline CObject3D* cubes(int count) {
  std::vector<CVector> p;
  std::vector<std::array<int, 3>> t;
  for (int k = 0; k < count; k++)
    for (int axis = 0; axis < 3; axis++)
      for (int side = 0; side < 2; side++) {
        const int base = int(p.size());
        for (int c = 0; c < 4; c++) {
          float q[3];
          q[axis] = float(side);
          q[(axis + 1) % 3] = float(c & 1);
          q[(axis + 2) % 3] = float(c >> 1);
          p.push_back({q[0] + 2.0f * float(k), q[1], q[2]});
        }
        // (axis+1) x (axis+2) is +axis: side 1 keeps that winding.
        if (side) t.push_back({base, base + 1, base + 3}), t.push_back({base, base + 3, base + 2});
        else t.push_back({base, base + 3, base + 1}), t.push_back({base, base + 2, base + 3});
      }
  return mesh(p, t);
}

inline void dispose(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

inline std::vector<int> face_tags(const CObject3D* o) {
  std::vector<int> t;
  for (int i = 0; i < o->nFaces; i++) t.push_back(o->Faces[i].tag);
  return t;
}

inline std::vector<int> vertex_tags(const CObject3D* o) {
  std::vector<int> t;
  for (int i = 0; i < o->nVertices; i++) t.push_back(o->Vertices[i].tag);
  return t;
}

// Two labelings describe the same partition.
inline bool same_partition(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = i + 1; j < a.size(); j++)
      if ((a[i] == a[j]) != (b[i] == b[j])) return false;
  return true;
}

}  // namespace groups_test
