// Small meshes for the group-box, bend and unsetting tests.
#pragma once

#include <cmath>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/object3d.h"

namespace group_test {

inline CObject3D* make(const std::vector<CVector>& p, const std::vector<int>& idx) {
  auto* o = new CObject3D();
  o->Init(int(p.size()), int(idx.size() / 3));
  for (size_t i = 0; i < p.size(); i++) {
    CVertex& v = o->Vertices[i];
    v.Stok = p[i], v.tag = 0, v.Fixed = 0, v.mark = 0;
    v.Map = {0, 0};
  }
  for (size_t f = 0; f < idx.size() / 3; f++) {
    o->Faces[f].Init(idx[3 * f], idx[3 * f + 1], idx[3 * f + 2]);
    o->Faces[f].tag = 1, o->Faces[f].tag2 = 0;
  }
  o->SetFaces();
  return o;
}

// Points turned by `rot` degrees (RotationDegre angles) and moved by `at`.
inline std::vector<CVector> placed(std::vector<CVector> p, CVector rot, CVector at) {
  CMatrix M;
  M.Id();
  M.RotationDegre(rot);
  M.Translation(at);
  for (CVector& c : p) c = c * M;
  return p;
}

// A w x h rectangle in the xy plane about the origin: two triangles.
inline std::vector<CVector> rectangle(float w, float h) {
  return {{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
}
inline const std::vector<int> kRectangle = {0, 1, 2, 0, 2, 3};

// A box of sides sx, sy, sz about the origin, 8 shared corners, 12 faces.
inline std::vector<CVector> box_corners(float sx, float sy, float sz) {
  std::vector<CVector> p;
  for (int i = 0; i < 8; i++) p.push_back({(i & 1 ? 0.5f : -0.5f) * sx, (i & 2 ? 0.5f : -0.5f) * sy, (i & 4 ? 0.5f : -0.5f) * sz});
  return p;
}
inline const std::vector<int> kBox = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                      2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};

}  // namespace group_test
