// Welds and copies that keep every face: the close-point weld over all
// earlier vertices, cell regrouping at the default step, double-sided
// copies, and the per-vertex grid key and per-face edge sides.
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/maths.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

CObject3D* ConvertConnerie(CObject3D* o) {
  if (!MeshFacesSound(o)) return nullptr;
  const int n = o->nVertices;
  std::vector<int> joined((size_t)n, -1);
  for (int i = 0; i < n; i++) {
    CVertex& v = o->Vertices[i];
    v.mark = 1;
    for (int k = 0; k < i; k++) {
      const CVertex& w = o->Vertices[k];
      if (w.mark != 1) continue;
      if (!((v.Stok - w.Stok).Norme() < 0.0001f)) continue;
      const float du = v.Map.x - w.Map.x, dv = v.Map.y - w.Map.y;
      if (!(du * du + dv * dv < 0.0001f)) continue;
      v.mark = 0;
      joined[(size_t)i] = k;
      break;
    }
  }
  int reps = 0;
  for (int i = 0; i < n; i++) reps += joined[(size_t)i] < 0;
  // Sized from the source: every representative and every face fits.
  CObject3D* r = new CObject3D;
  r->Init(reps, o->nFaces);
  for (int i = 0, at = 0; i < n; i++) {
    if (joined[(size_t)i] >= 0) continue;
    const CVertex& s = o->Vertices[i];
    CVertex v{};
    v.Stok = s.Stok;
    v.Norm = s.Norm;
    v.Map = s.Map;
    v.Map2 = s.Map2;
    v.Diffuse = s.Diffuse;
    r->Vertices[at] = v;
    o->Vertices[i].Fixed = at++;
  }
  auto index = [o, &joined](int c) { return o->Vertices[joined[(size_t)c] >= 0 ? joined[(size_t)c] : c].Fixed; };
  for (int i = 0; i < r->nFaces; i++) {
    const CFace& s = o->Faces[i];
    CFace f{};
    f.Init(index(s.n0), index(s.n1), index(s.n2));
    f.Norm = s.Norm;
    f.nT = s.nT;
    f.flag = s.flag;
    r->Faces[i] = f;
  }
  if (r->nFaces > 0) r->SetFaces();
  r->CalculateNormals(-1);
  r->InheritSettings(o);
  return r;
}

CObject3D* CObject3D::Regroupe2() { return Regroupe2(SMALLF2); }

CObject3D CObject3D::Regroupe() { return TakeOver(Regroupe2()); }

CObject3D* CObject3D::Dedouble2() {
  CObject3D* r = new CObject3D;
  naming(r->Name, Name);
  const bool ok = MeshFacesSound(this);
  const int n = ok ? nVertices : 0;
  r->Init(2 * n, ok ? 2 * nFaces : 0);
  for (int i = 0; i < n; i++) r->Vertices[i] = r->Vertices[n + i] = Vertices[i];
  for (int i = 0; i < r->nFaces / 2; i++) {
    const CFace& s = Faces[i];
    r->Faces[2 * i] = s;
    CFace& b = r->Faces[2 * i + 1];
    b = s;
    b.Init(s.n0 + n, s.n2 + n, s.n1 + n);
  }
  if (r->nFaces > 0) r->SetFaces();
  r->CalculateNormals(-1);
  r->InheritSettings(this);
  return r;
}

CObject3D CObject3D::Dedouble() { return TakeOver(Dedouble2()); }

float CObject3D::SetTagTopo() {
  if (nVertices <= 0) return std::numeric_limits<float>::infinity();
  float r2 = 0;
  for (int i = 0; i < nVertices; i++) {
    const CVector& p = Vertices[i].Stok;
    const float d = p.x * p.x + p.y * p.y + p.z * p.z;
    if (d > r2) r2 = d;
  }
  // Every vertex at the origin: scale 1, so every key is the origin's.
  const float R = std::sqrt(r2);
  const float h = R > 0 ? 256.0f / R : 1.0f;
  for (int i = 0; i < nVertices; i++) {
    const CVector& p = Vertices[i].Stok;
    const int x = trunc_to_int32(p.x * h + 256), y = trunc_to_int32(p.y * h + 256), z = trunc_to_int32(p.z * h + 256);
    Vertices[i].Fixed = x + (y << 9) + (z << 18);
  }
  return h;
}

void CObject3D::PrecomputeSides() {
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    if (!f.v0 || !f.v1 || !f.v2) continue;
    const CVector a = cross(f.NormCalc, f.v2->Calc - f.v1->Calc);
    const CVector b = cross(f.NormCalc, f.v0->Calc - f.v2->Calc);
    const float sides[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
    static_assert(sizeof sides == 3 * sizeof(CVector2));
    std::memcpy((void*)&f.mp0, sides, sizeof sides);
  }
}
