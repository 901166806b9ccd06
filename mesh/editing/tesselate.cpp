// Welding vertices on a grid.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/object3d.h"

namespace {

bool FaceCornersIn(const CFace& f, int n) {
  return unsigned(f.n0) < unsigned(n) && unsigned(f.n1) < unsigned(n) && unsigned(f.n2) < unsigned(n);
}

}  // namespace

CObject3D* CObject3D::Regroupe2(float x) {
  // Cells of side 1 / trunc(1 / x): a vertex joins the first vertex of its
  // cell; faces keep their records, re-indexed.
  if (!(x > 0)) return Duplicate2();
  const float k = std::trunc(1.0f / x);
  CObject3D* r = new CObject3D;
  naming(r->Name, Name);
  std::unordered_map<uint64_t, std::vector<int>> cells;
  std::vector<int> to((size_t)std::max(nVertices, 0), -1);
  std::vector<int> kept;
  auto cell = [k](float v) { return (int64_t)trunc_to_int32(v * k); };
  for (int i = 0; i < nVertices; i++) {
    const CVector& p = Vertices[i].Stok;
    const int64_t c[3] = {cell(p.x), cell(p.y), cell(p.z)};
    const uint64_t h = (uint64_t)c[0] * 73856093u ^ (uint64_t)c[1] * 19349663u ^ (uint64_t)c[2] * 83492791u;
    std::vector<int>& bucket = cells[h];
    for (int j : bucket) {
      const CVector& q = Vertices[kept[(size_t)j]].Stok;
      if (cell(q.x) == c[0] && cell(q.y) == c[1] && cell(q.z) == c[2]) {
        to[(size_t)i] = j;
        break;
      }
    }
    if (to[(size_t)i] >= 0) continue;
    to[(size_t)i] = (int)kept.size();
    bucket.push_back((int)kept.size());
    kept.push_back(i);
  }
  int faces = 0;
  for (int i = 0; i < nFaces; i++) faces += FaceCornersIn(Faces[i], nVertices);
  r->Init((int)kept.size(), faces);
  for (size_t j = 0; j < kept.size(); j++) r->Vertices[j] = Vertices[kept[j]];
  for (int i = 0, o = 0; i < nFaces; i++) {
    if (!FaceCornersIn(Faces[i], nVertices)) continue;
    CFace& f = r->Faces[o++];
    f = Faces[i];
    f.Init(to[(size_t)Faces[i].n0], to[(size_t)Faces[i].n1], to[(size_t)Faces[i].n2]);
  }
  r->SetFaces();
  r->InheritSettings(this);
  return r;
}
