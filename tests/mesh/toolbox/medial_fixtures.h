// Small meshes for the skeleton extractions: a fan disk, a V fold and a
// closed triangulated tube along x.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "mesh/object3d.h"

namespace medial_test {

using Tri = std::array<int, 3>;

inline CObject3D* MeshOf(const std::vector<CVector>& p, const std::vector<Tri>& f) {
  auto* o = new CObject3D;
  o->Init(int(p.size()), int(f.size()));
  for (size_t i = 0; i < p.size(); i++) o->Vertices[i].Stok = o->Vertices[i].Calc = p[i];
  for (size_t k = 0; k < f.size(); k++) o->Faces[k].Init(f[k][0], f[k][1], f[k][2]);
  o->SetFaces();
  for (int k = 0; k < o->nFaces; k++) FaceNormalePrecalc(&o->Faces[k], o);
  return o;
}

inline void Dispose(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

// A disk of k faces around vertex 0 in the plane y = 0, faces facing +y.
inline CObject3D* Fan(int k) {
  std::vector<CVector> p{{0, 0, 0}};
  std::vector<Tri> f;
  for (int i = 0; i < k; i++) {
    const float a = 6.2831853f * float(i) / float(k);
    p.push_back({std::cos(a), 0, std::sin(a)});
  }
  for (int i = 0; i < k; i++) f.push_back({0, 1 + i, 1 + (i + 1) % k});
  return MeshOf(p, f);
}

// A closed tube of radius r along x from -h to h: `rings` rings of `sides`
// vertices, capped by fans to a centre vertex at each end; faces outward.
inline CObject3D* Tube(int rings, int sides, float r, float h) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < sides; j++) {
      const float a = 6.2831853f * float(j) / float(sides);
      p.push_back({-h + 2 * h * float(i) / float(rings - 1), r * std::cos(a), r * std::sin(a)});
    }
  auto at = [&](int i, int j) { return i * sides + (j % sides); };
  for (int i = 0; i + 1 < rings; i++)
    for (int j = 0; j < sides; j++) {
      f.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      f.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    }
  const int c0 = int(p.size());
  p.push_back({-h, 0, 0});
  const int c1 = int(p.size());
  p.push_back({h, 0, 0});
  for (int j = 0; j < sides; j++) {
    f.push_back({c0, at(0, j + 1), at(0, j)});
    f.push_back({c1, at(rings - 1, j), at(rings - 1, j + 1)});
  }
  CObject3D* o = MeshOf(p, f);
  // Outward: the first side face's normal points away from the axis.
  const CFace& F = o->Faces[0];
  const CVector c = (F.v0->Stok + F.v1->Stok + F.v2->Stok) * (1.0f / 3);
  if (F.Norm.dot(CVector{0, c.y, c.z}) < 0) {
    for (int k = 0; k < o->nFaces; k++) std::swap(o->Faces[k].n1, o->Faces[k].n2);
    o->SetFaces();
    for (int k = 0; k < o->nFaces; k++) FaceNormalePrecalc(&o->Faces[k], o);
  }
  return o;
}

}  // namespace medial_test
