// Tile border regularisation: sides, corners and copied profiles.
#include "mesh/toolbox/border_detect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/grid_skirts.h"

namespace {

struct XZ {
  float x, z;
};

float PlanDistance(const CVector& p, const XZ& c) {
  return std::sqrt((p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z));
}

bool NearSide(const CVector& p, const CVector& mn, const CVector& mx, float a) {
  return p.x < mn.x + a || p.x > mx.x - a || p.z < mn.z + a || p.z > mx.z - a;
}

// A vertical plane through o with unit normal along c2 - c1 (in x-z).
struct PlanPlane {
  float nx, nz, d;
  PlanPlane(const XZ& c1, const XZ& c2, const XZ& o) {
    CVector n{c2.x - c1.x, 0, c2.z - c1.z};
    n.Normalise();
    nx = n.x, nz = n.z, d = -(n.x * o.x + n.z * o.z);
  }
  float Distance(const CVector& p) const { return nx * p.x + nz * p.z + d; }
};

float LongestEdge(const CObject3D* o) {
  float U = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    const CVector &p0 = o->Vertices[f.n0].Stok, &p1 = o->Vertices[f.n1].Stok, &p2 = o->Vertices[f.n2].Stok;
    U = std::max({U, (p1 - p0).Norme(), (p2 - p0).Norme(), (p2 - p1).Norme()});
  }
  return U;
}

// The entry nearest along the side, then the better of it and the next one
// (the next one on a tie); -1 when none lies within reach.
int ProfileEntry(const std::vector<CVector>& list, const CVector& p, bool byZ) {
  const int n = int(list.size());
  const int k = byZ ? indexTabSupZ(p, list.data(), n) : indexTabSupX(p, list.data(), n);
  if (k < 0 || k + 1 >= n) return k;
  const auto diff = [&](int i) { return std::fabs(byZ ? list[size_t(i)].z - p.z : list[size_t(i)].x - p.x); };
  return diff(k + 1) <= diff(k) ? k + 1 : k;
}

enum Side { MinX, MaxX, MinZ, MaxZ };

}  // namespace

void BordersDetectLow(CObject3D* o, float, int keep) {
  if (!o || !MeshFacesSound(o) || o->nVertices <= 0) return;
  CVertex* V = o->Vertices;
  const float U = LongestEdge(o), A = 0.25f * U;
  CVector mn, mx;
  Box(o, mn, mx);
  const XZ C1{mn.x, mn.z}, C2{mx.x, mn.z}, C3{mx.x, mx.z}, C4{mn.x, mx.z};
  const XZ centre{(mn.x + mx.x) * 0.5f, (mn.z + mx.z) * 0.5f};
  const PlanPlane plane1(C1, C3, centre), plane2(C4, C2, centre);

  o->SetF012Near();
  for (int v = 0; v < o->nVertices; v++) V[v].Fixed = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    const int c[3] = {f.n0, f.n1, f.n2};
    const int nb[3] = {f.nf01, f.nf12, f.nf20};
    int open = 0;
    for (int e = 0; e < 3; e++)
      if (nb[e] < 0) V[c[e]].Fixed = V[c[(e + 1) % 3]].Fixed = 1, open++;
    if (open == 1) V[c[0]].Fixed = V[c[1]].Fixed = V[c[2]].Fixed = 1;
  }
  for (int v = 0; v < o->nVertices; v++)
    if (V[v].Fixed) V[v].Fixed = NearSide(V[v].Stok, mn, mx, A) ? 1 : 0;
  for (int v = 0; v < o->nVertices; v++)
    if (NearSide(V[v].Stok, mn, mx, U * 0.125f)) V[v].Fixed = 1;

  int quadrant[4] = {0, 0, 0, 0};
  for (int v = 0; v < o->nVertices; v++) {
    if (!V[v].Fixed) continue;
    const float g = plane1.Distance(V[v].Stok), h = plane2.Distance(V[v].Stok);
    const Side s = g > 0 ? (h > 0 ? MaxX : MaxZ) : (h > 0 ? MinZ : MinX);
    quadrant[s]++;
    if (keep != 0) continue;
    CVector& p = V[v].Stok;
    if (s == MaxX) p.x = mx.x;
    else if (s == MinX) p.x = mn.x;
    else if (s == MaxZ) p.z = mx.z;
    else p.z = mn.z;
  }

  Box(o, mn, mx);
  std::vector<CVector> list[4];
  for (int s = 0; s < 4; s++) list[s].reserve(size_t(2 * quadrant[s]));
  const auto add = [&](int s, const CVector& p) {
    if (int(list[s].size()) < 2 * quadrant[s]) list[s].push_back(p);
  };
  for (int v = 0; v < o->nVertices; v++) {
    V[v].Fixed = 0;
    const CVector& p = V[v].Stok;
    const bool t[4] = {p.x < mn.x + SMALLF, p.x > mx.x - SMALLF, p.z < mn.z + SMALLF, p.z > mx.z - SMALLF};
    for (int s = 0; s < 4; s++)
      if (t[s]) V[v].Fixed = 1, add(s, p);
  }
  sortVZ(list[MinX].data(), int(list[MinX].size()));
  sortVZ(list[MaxX].data(), int(list[MaxX].size()));
  sortVX(list[MinZ].data(), int(list[MinZ].size()));
  sortVX(list[MaxZ].data(), int(list[MaxZ].size()));

  const XZ corners[4] = {C1, C2, C4, C3};
  float sum = 0;
  int count = 0;
  for (int v = 0; v < o->nVertices; v++)
    for (const XZ& c : corners)
      if (PlanDistance(V[v].Stok, c) < A) sum += V[v].Stok.y, count++;
  if (count > 0) {
    const float H = sum / float(count);
    for (const XZ& c : corners)
      for (int v = 0; v < o->nVertices; v++)
        if (PlanDistance(V[v].Stok, c) < A) V[v].Stok = CVector{c.x, H, c.z}, V[v].Fixed = 0;
  }

  for (int v = 0; v < o->nVertices; v++) {
    if (V[v].Fixed != 1) continue;
    const CVector p = V[v].Stok;
    if (p.x < mn.x + SMALLF) {
      const int k = ProfileEntry(list[MaxX], p, true);
      if (k >= 0) V[v].Stok.y = list[MaxX][size_t(k)].y, V[v].Stok.z = list[MaxX][size_t(k)].z;
    }
    if (p.z < mn.z + SMALLF) {
      const int k = ProfileEntry(list[MaxZ], p, false);
      if (k >= 0) V[v].Stok.y = list[MaxZ][size_t(k)].y, V[v].Stok.x = list[MaxZ][size_t(k)].x;
    }
  }
  o->Modified = 1;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag2 = 0;
}

void BordersDetect(CObject3D* o, float level, int keep) {
  for (int pass = 0; pass < 8; pass++) BordersDetectLow(o, level, keep);
}
