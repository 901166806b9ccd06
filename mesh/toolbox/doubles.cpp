// Duplicate faces and horizontal centring.
#include "mesh/toolbox/doubles.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"

namespace {

constexpr float kWeldMapping = 100.0f;

uint32_t last_word(const CVertex& v) {
  uint32_t w;
  std::memcpy(&w, &v.Mass, sizeof w);
  return w;
}

bool same_cycle(const CFace& f, const CFace& g) {
  return (g.n0 == f.n0 && g.n1 == f.n1 && g.n2 == f.n2) || (g.n0 == f.n1 && g.n1 == f.n2 && g.n2 == f.n0) ||
         (g.n0 == f.n2 && g.n1 == f.n0 && g.n2 == f.n1);
}

bool reverse_cycle(const CFace& f, const CFace& g) {
  return (g.n0 == f.n0 && g.n1 == f.n2 && g.n2 == f.n1) || (g.n0 == f.n1 && g.n1 == f.n0 && g.n2 == f.n2) ||
         (g.n0 == f.n2 && g.n1 == f.n1 && g.n2 == f.n0);
}

}  // namespace

bool doublons(const CObject3D* o, int a, int b) {
  if (!o || a < 0 || b < 0 || a >= o->nFaces || b >= o->nFaces) return false;
  const CFace& A = o->Faces[a];
  const CFace& B = o->Faces[b];
  const int ia[3] = {A.n0, A.n1, A.n2}, ib[3] = {B.n0, B.n1, B.n2};
  int same = 0;
  for (int i : ia)
    for (int j : ib) same += i == j;
  if (same == 3) return true;
  for (int k = 0; k < 3; k++)
    if (ia[k] < 0 || ia[k] >= o->nVertices || ib[k] < 0 || ib[k] >= o->nVertices) return false;
  int close = 0;
  for (int i : ia)
    for (int j : ib) {
      const CVertex& u = o->Vertices[i];
      const CVertex& v = o->Vertices[j];
      close += last_word(u) == last_word(v) && (u.Stok - v.Stok).NormeCarree() < SMALLF;
    }
  return close == 3;
}

void SelectDoublonsVertical(CObject3D* o, int mode) {
  if (!o || !MeshFacesSound(o)) return;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = f;
  CObject3D* W = ConvertLinear(o, SMALLF, kWeldMapping, 1);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 0;
  if (!W) return;
  const int nf = W->nFaces, nv = W->nVertices;
  // W keeps each face's tag: the number of the mesh face it came from. The
  // weld may drop faces, so mesh numbers go to W's faces through a map.
  std::vector<int> origin(static_cast<size_t>(nf)), toW(static_cast<size_t>(o->nFaces), -1),
      partner(static_cast<size_t>(nf), -1);
  for (int k = 0; k < nf; k++) {
    origin[size_t(k)] = W->Faces[k].tag;
    if (origin[size_t(k)] >= 0 && origin[size_t(k)] < o->nFaces) toW[size_t(origin[size_t(k)])] = k;
  }
  // The faces around each vertex of W, in face order.
  std::vector<int> start(size_t(nv) + 1, 0), items(size_t(nf) * 3);
  for (int k = 0; k < nf; k++) {
    const CFace& F = W->Faces[k];
    start[size_t(F.n0) + 1]++, start[size_t(F.n1) + 1]++, start[size_t(F.n2) + 1]++;
  }
  for (int v = 0; v < nv; v++) start[size_t(v) + 1] += start[size_t(v)];
  {
    std::vector<int> at(start.begin(), start.end() - 1);
    for (int k = 0; k < nf; k++) {
      const CFace& F = W->Faces[k];
      for (int c : {F.n0, F.n1, F.n2}) items[size_t(at[size_t(c)]++)] = k;
    }
  }
  std::vector<uint8_t> sel(size_t(nf), 1);
  for (int v = 0; v < nv; v++)
    for (int i = start[size_t(v)]; i < start[size_t(v) + 1]; i++)
      for (int j = start[size_t(v)]; j < start[size_t(v) + 1]; j++) {
        const int f = items[size_t(i)], g = items[size_t(j)];
        if (f == g) continue;
        const bool twin = mode == 0 ? same_cycle(W->Faces[f], W->Faces[g]) : reverse_cycle(W->Faces[f], W->Faces[g]);
        if (!twin) continue;
        sel[size_t(f)] = sel[size_t(g)] = 0;
        partner[size_t(f)] = g, partner[size_t(g)] = f;
        W->Faces[f].tag = origin[size_t(g)], W->Faces[g].tag = origin[size_t(f)];
      }
  W->Calculate();
  // Of each pair the chosen face takes flag 1 in W and ends selected in
  // the mesh; faces without a double keep flag 1 from above but stay
  // unselected.
  std::vector<uint8_t> chosen(size_t(nf), 0);
  for (int k = 0; k < nf; k++) {
    const int p = partner[size_t(k)];
    if (sel[size_t(k)] || p < 0 || sel[size_t(p)]) continue;
    int c = p;
    if (mode != 0 && W->Faces[k].NormCalc.y >= 0.0f) c = k;
    sel[size_t(c)] = 1;
    chosen[size_t(c)] = 1;
  }
  for (int f = 0; f < o->nFaces; f++) {
    const int k = toW[size_t(f)];
    o->Faces[f].tag2 = k >= 0 && chosen[size_t(k)] ? 1 : 0;
  }
  DisposeObject(W);
}

CVector BoundingCenterH(const CObject3D* o) {
  float x0 = 10000000.0f, x1 = -10000000.0f, z0 = 10000000.0f, z1 = -10000000.0f;
  if (o)
    for (int i = 0; i < o->nVertices; i++) {
      const CVector& p = o->Vertices[i].Stok;
      x0 = std::fmin(x0, p.x), x1 = std::fmax(x1, p.x);
      z0 = std::fmin(z0, p.z), z1 = std::fmax(z1, p.z);
    }
  return {(x0 + x1) * 0.5f, 0.0f, (z0 + z1) * 0.5f};
}

void BoundingCenteredH(CObject3D* o) {
  if (!o) return;
  const CVector h = BoundingCenterH(o);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Stok - h;
  for (int k = 0; k < o->nKeys && k < MESH_MAX_KEYS; k++)
    if (o->Keys[k])
      for (int i = 0; i < o->nVertices; i++) o->Keys[k][i].Stok = o->Keys[k][i].Stok - h;
  o->Modified = 1;
}
