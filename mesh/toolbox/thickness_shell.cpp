// The offset shell: the surface, its copy along the normals turned inside
// out, and a rim of quads over every open edge.
#include <array>
#include <cstring>
#include <vector>

#include "foundation/maths.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"
#include "mesh/toolbox/thickness.h"

namespace {

constexpr float kMappingIgnoredShell = 100.0f;
constexpr float kShortestStart = 10000000.0f;

using Corners = std::array<CVector2, 3>;

// The shortest edge longer than SMALLF3.
float shortest_edge(const CObject3D& w) {
  float t0 = kShortestStart;
  for (int f = 0; f < w.nFaces; f++) {
    const CFace& F = w.Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    for (int e = 0; e < 3; e++) {
      const float l = (w.Vertices[c[e]].Stok - w.Vertices[c[(e + 1) % 3]].Stok).Norme();
      if (l > SMALLF3 && l < t0) t0 = l;
    }
  }
  return t0;
}

void set_face(CFace& r, const CFace& src, int a, int b, int c, const Corners& mp) {
  r = src;
  r.Init(a, b, c);
  r.mp0 = mp[0];
  r.mp1 = mp[1];
  r.mp2 = mp[2];
}

}  // namespace

CObject3D* MakeThickNessRaw(CObject3D* o, float k) {
  if (!o) return nullptr;
  o->SetMappingFacesFromVertices();
  CObject3D* w = ConvertLinear(o, SMALLF, kMappingIgnoredShell, 1);
  if (!w) return nullptr;
  // The adjacency takes the corner slots: the corner mapping is kept aside.
  std::vector<Corners> maps(size_t(w->nFaces));
  for (int f = 0; f < w->nFaces; f++) maps[size_t(f)] = {w->Faces[f].mp0, w->Faces[f].mp1, w->Faces[f].mp2};
  w->SetF012();
  const int n = w->nVertices, m = w->nFaces;
  int e = 0;
  for (int f = 0; f < m; f++) e += (w->Faces[f].nf01 < 0) + (w->Faces[f].nf12 < 0) + (w->Faces[f].nf20 < 0);
  const float t = shortest_edge(*w) * k;
  auto* r = new CObject3D;
  r->Init(4 * n, 2 * (m + e));
  for (int i = 0; i < n; i++) {
    const CVertex& v = w->Vertices[i];
    r->Vertices[i] = r->Vertices[2 * n + i] = v;
    r->Vertices[n + i] = v;
    r->Vertices[n + i].Stok += t * v.Norm;
    r->Vertices[3 * n + i] = r->Vertices[n + i];
  }
  int rim = 2 * m;
  for (int j = 0; j < m; j++) {
    const CFace& F = w->Faces[j];
    const Corners& mp = maps[size_t(j)];
    set_face(r->Faces[j], F, F.n0, F.n1, F.n2, mp);
    set_face(r->Faces[m + j], F, F.n0 + n, F.n2 + n, F.n1 + n, {mp[0], mp[2], mp[1]});
    const int c[3] = {F.n0, F.n1, F.n2};
    const int nb[3] = {F.nf01, F.nf12, F.nf20};
    for (int s = 0; s < 3; s++) {
      if (nb[s] >= 0) continue;
      const int p = c[s], q = c[(s + 1) % 3];
      set_face(r->Faces[rim], F, 2 * n + q, 2 * n + p, 3 * n + p, mp);
      set_face(r->Faces[rim + 1], F, 2 * n + q, 3 * n + p, 3 * n + q, mp);
      rim += 2;
    }
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  for (int i = 0; i < r->nVertices; i++) r->Vertices[i].tag = r->Vertices[i].Fixed = 0;
  for (int f = 0; f < r->nFaces; f++) r->Faces[f].tag = 0, r->Faces[f].tag2 = f >= m && f < 2 * m ? 1 : 0;
  r->SetMappingVerticesFromFaces();
  std::memcpy(r->Name, w->Name, sizeof r->Name);
  r->InheritSettings(w);
  r->Status = w->Status;
  r->nGroup = w->nGroup;
  DisposeObject(w);
  return r;
}

CObject3D* MakeThickNess(CObject3D* o, float k) {
  if (!o) return nullptr;
  const bool turned = o->Status == 0;
  if (turned) o->InverseOrientation();
  CObject3D* r = MakeThickNessRaw(o, k);
  // Without a result the caller's object is left as it came.
  if (!r && turned) o->InverseOrientation();
  return r;
}
