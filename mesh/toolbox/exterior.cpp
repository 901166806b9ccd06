// Exterior faces by shield and escape segments, then closure, coplanar
// spread and isolation over the face links.
#include "mesh/toolbox/exterior.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

bool Blocked(const CObject3D* o, const CVector& a, const CVector& b, int self, const std::vector<int>* only) {
  MeshHit hit;
  if (only) {
    for (int g : *only)
      if (g != self && o->IntersectFace(a, b, &o->Faces[g], hit)) return true;
    return false;
  }
  for (int g = 0; g < o->nFaces; g++)
    if (g != self && o->IntersectFace(a, b, &o->Faces[g], hit)) return true;
  return false;
}

int Links(const CFace& f, int i) { return i == 0 ? f.nf01 : (i == 1 ? f.nf12 : f.nf20); }

// A side that is open or shared with a selected face.
int SelectedOrOpenSides(const CObject3D* o, const CFace& f) {
  int n = 0;
  for (int i = 0; i < 3; i++) {
    const int g = Links(f, i);
    n += g < 0 || o->Faces[g].tag2 != 0;
  }
  return n;
}

void Closure(CObject3D* o) {
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < o->nFaces; i++) {
      CFace& f = o->Faces[i];
      if (f.tag2 == 0 && SelectedOrOpenSides(o, f) >= 2) f.tag2 = 1, changed = true;
    }
  }
}

// Face centres hashed into unit cells, for the coplanar spread's distance
// below 1.
class CentreCells {
 public:
  explicit CentreCells(const CObject3D* o) {
    for (int i = 0; i < o->nFaces; i++) cells_[Key(o->Faces[i].adjCenter, 0, 0, 0)].push_back(i);
  }
  template <class Use>
  void Near(const CVector& c, Use use) const {
    for (int dx = -1; dx <= 1; dx++)
      for (int dy = -1; dy <= 1; dy++)
        for (int dz = -1; dz <= 1; dz++) {
          const auto it = cells_.find(Key(c, dx, dy, dz));
          if (it == cells_.end()) continue;
          for (int h : it->second) use(h);
        }
  }

 private:
  static int64_t Cell(float x) {
    const float c = std::floor(x);
    return c > -1e6f && c < 1e6f ? int64_t(c) : (c > 0 ? 1000000 : -1000000);
  }
  // Cells lie within +-1e6 + 1, so 21 bits per axis (offset to be positive)
  // keep the key unique.
  static uint64_t Key(const CVector& c, int dx, int dy, int dz) {
    const auto bits = [](int64_t v) { return uint64_t(v + (int64_t(1) << 20)) & ((uint64_t(1) << 21) - 1); };
    return bits(Cell(c.x) + dx) << 42 | bits(Cell(c.y) + dy) << 21 | bits(Cell(c.z) + dz);
  }
  std::unordered_map<uint64_t, std::vector<int>> cells_;
};

void CoplanarSpread(CObject3D* o) {
  const CentreCells cells(o);
  for (int g = 0; g < o->nFaces; g++) {
    const CFace& G = o->Faces[g];
    if (G.tag2 == 0) continue;
    cells.Near(G.adjCenter, [&](int h) {
      CFace& H = o->Faces[h];
      if (H.tag2 != 0) return;
      const CVector d = H.adjCenter - G.adjCenter;
      if (dot(H.NormCalc, G.NormCalc) > 0.99f && std::fabs(dot(G.NormCalc, d)) < SMALLF && d.Norme() < 1.0f)
        H.tag2 = 1;
    });
  }
}

bool Escapes(const CObject3D* o, int i, float s, const CVector& mn, const CVector& mx) {
  const CFace& F = o->Faces[i];
  const CVector c = F.adjCenter, N = F.NormCalc;
  const CVector V[3] = {F.v0->Calc, F.v1->Calc, F.v2->Calc};
  float lo[3], hi[3];
  for (int a = 0; a < 3; a++) {
    const float x0 = a == 0 ? V[0].x : (a == 1 ? V[0].y : V[0].z);
    lo[a] = hi[a] = x0;
    for (int k = 1; k < 3; k++) {
      const float x = a == 0 ? V[k].x : (a == 1 ? V[k].y : V[k].z);
      lo[a] = std::fmin(lo[a], x), hi[a] = std::fmax(hi[a], x);
    }
  }
  const float ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
  float L = -1;
  if (ex > ey && ex > ez) L = ex;
  else if (ey > ex && ey > ez) L = ey;
  else if (ez > ex && ez > ey) L = ez;
  const float wx0 = c.x - 2 * L, wx1 = c.x + 2 * L, wz0 = c.z - 2 * L, wz1 = c.z + 2 * L;

  if (std::fabs(N.y) > 0.5f) {
    const float r = 100.0f * s;
    int blocked = 0;
    const CVector starts[4] = {c, (c + 3 * V[0]) * 0.25f, (c + 3 * V[1]) * 0.25f, (c + 3 * V[2]) * 0.25f};
    for (const CVector& P : starts) blocked += Blocked(o, P, P + r * N, i, nullptr);
    if (blocked == 4) return false;
  }

  std::vector<int> window;
  for (int g = 0; g < o->nFaces; g++) {
    const CVector& k = o->Faces[g].adjCenter;
    if (k.x > wx0 - 12 && k.x < wx1 + 12 && k.z > wz0 - 12 && k.z < wz1 + 12) window.push_back(g);
  }
  const CVector starts[4] = {c, (c + V[0]) * 0.5f, (c + V[1]) * 0.5f, (c + V[2]) * 0.5f};
  for (const CVector& S : starts)
    for (int U = 0; U <= 1; U++) {
      const float xU = wx0 + (wx1 - wx0) * float(U);
      const CVector targets[4] = {{xU, mn.y, wz0}, {xU, mx.y, wz0}, {xU, mn.y, wz1}, {xU, mx.y, wz1}};
      for (const CVector& T : targets)
        if (dot(N, T - S) * s > 0 && !Blocked(o, S, T, i, &window)) return true;
    }
  return false;
}

}  // namespace

void SelectExterior(CObject3D* o, int addedTable) {
  if (!o || !MeshFacesSound(o) || o->nFaces <= 0) return;
  o->Calculate();
  o->SetFaces();
  std::vector<int> links(size_t(o->nFaces) * 3);
  for (int i = 0; i < o->nFaces; i++) {
    links[size_t(i) * 3] = o->Face_01QZ(i, 0, o->nFaces);
    links[size_t(i) * 3 + 1] = o->Face_12QZ(i, 0, o->nFaces);
    links[size_t(i) * 3 + 2] = o->Face_20QZ(i, 0, o->nFaces);
  }
  CVector mn, mx;
  BoxCalc(o, mn, mx);
  mn = mn - CVector{10, 10, 10}, mx = mx + CVector{10, 10, 10};
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.nf01 = links[size_t(i) * 3], f.nf12 = links[size_t(i) * 3 + 1], f.nf20 = links[size_t(i) * 3 + 2];
    f.tag2 = 0;
    f.adjCenter = (f.v0->Calc + f.v1->Calc + f.v2->Calc) * 0.33333334f;
  }
  const float s = (addedTable || o->Status == 0) ? 1.0f : -1.0f;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag2 == 0 && Escapes(o, i, s, mn, mx)) o->Faces[i].tag2 = 1;
  Closure(o);
  CoplanarSpread(o);
  Closure(o);
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (f.tag2 == 0) continue;
    int lonely = 0;
    for (int k = 0; k < 3; k++) {
      const int g = Links(f, k);
      lonely += g < 0 || o->Faces[g].tag2 == 0;
    }
    if (lonely == 3) f.tag2 = 0;
  }
}

int RecursTagExt(int depth, CObject3D* o, int f) {
  if (!o || f < 0 || f >= o->nFaces) return 0;
  struct Step {
    int depth, face;
  };
  std::vector<Step> stack{{depth, f}};
  int result = 0;
  while (!stack.empty()) {
    const Step s = stack.back();
    stack.pop_back();
    CFace& F = o->Faces[s.face];
    if (s.depth > 0 || F.tag == 1) {
      result |= F.tag2 != 0;
      continue;
    }
    F.tag = 1;
    for (int k = 2; k >= 0; k--) {
      const int n = Links(F, k);
      if (n >= 0 && n < o->nFaces) stack.push_back({s.depth + 1, n});
    }
  }
  return result;
}
