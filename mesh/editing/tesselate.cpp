// Welding vertices on a grid.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/object3d.h"

CObject3D* CObject3D::Regroupe2(float x) {
  // Cells of side 1 / trunc(1 / x): a vertex joins the first vertex of its
  // cell; a face whose three corners land in one cell goes.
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
    Vertices[i].mark = 1;
    for (int j : bucket) {
      const CVector& q = Vertices[kept[(size_t)j]].Stok;
      if (cell(q.x) == c[0] && cell(q.y) == c[1] && cell(q.z) == c[2]) {
        to[(size_t)i] = j;
        Vertices[i].mark = 0;
        break;
      }
    }
    if (to[(size_t)i] >= 0) continue;
    to[(size_t)i] = (int)kept.size();
    bucket.push_back((int)kept.size());
    kept.push_back(i);
  }
  // Faces naming a vertex the mesh lacks are left out with them.
  const int nv = nVertices;
  auto point = [&to, nv](const CFace& f) {
    if (unsigned(f.n0) >= unsigned(nv) || unsigned(f.n1) >= unsigned(nv) || unsigned(f.n2) >= unsigned(nv)) return true;
    return to[(size_t)f.n0] == to[(size_t)f.n1] && to[(size_t)f.n1] == to[(size_t)f.n2];
  };
  int faces = 0;
  for (int i = 0; i < nFaces; i++) faces += point(Faces[i]) ? 0 : 1;
  r->Init((int)kept.size(), faces);
  if (nKeys > 0 && r->nVertices > 0) r->AllocKeys(nKeys);
  for (size_t j = 0; j < kept.size(); j++) {
    const CVertex& s = Vertices[kept[j]];
    CVertex v{};
    v.Stok = s.Stok;
    v.Norm = s.Norm;
    v.Map = s.Map;
    v.Map2 = s.Map2;
    v.Diffuse = s.Diffuse;
    r->Vertices[j] = v;
    for (int key = 0; key < r->nKeys; key++)
      if (Keys[key] && r->Keys[key]) r->Keys[key][j] = Keys[key][kept[j]];
  }
  for (int i = 0, o = 0; i < nFaces; i++) {
    const CFace& s = Faces[i];
    if (point(s)) continue;
    CFace f{};
    f.Init(to[(size_t)s.n0], to[(size_t)s.n1], to[(size_t)s.n2]);
    f.Norm = s.Norm;
    f.tag = s.tag;
    f.nT = s.nT;
    f.nT2 = s.nT2;
    f.flag = s.flag;
    f.mp0 = s.mp0;
    f.mp1 = s.mp1;
    f.mp2 = s.mp2;
    f.tag2 = (short)i;  // the source face's index, in 16 bits
    r->Faces[o++] = f;
  }
  if (r->nFaces > 0) r->SetFaces();
  r->InheritSettings(this);
  return r;
}
