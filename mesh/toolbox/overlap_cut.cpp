#include "mesh/toolbox/overlap_cut.h"

#include <algorithm>
#include <new>
#include <vector>

#include "foundation/work_stop.h"
#include "mesh/alloc.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

constexpr float kFar = 10000.0f;

struct Plane {
  CVector n;
  float d;
  float s(const CVector& p) const { return dot(n, p) - d; }
};

Plane plane_of(const CObject3D* B, int b) {
  const CFace& f = B->Faces[b];
  return {f.NormCalc, dot(f.NormCalc, B->Vertices[f.n0].Calc)};
}

// The working copy: records by value, faces by vertex index, growing as
// the cuts append.
struct Work {
  std::vector<CVertex> v;
  std::vector<CFace> f;
};

int corner(const CFace& f, int c) { return c == 0 ? f.n0 : c == 1 ? f.n1 : f.n2; }

CVertex between(const CVertex& L, const CVertex& P, float t) {
  CVertex r{};
  r.Stok = L.Stok + (P.Stok - L.Stok) * t;
  r.Calc = L.Calc + (P.Calc - L.Calc) * t;
  r.Map = {L.Map.x + (P.Map.x - L.Map.x) * t, L.Map.y + (P.Map.y - L.Map.y) * t};
  return r;
}

CFace piece(const CFace& from, int a, int b, int c) {
  CFace r{};
  r.Init(a, b, c);
  r.tag = 1;
  r.nT = from.nT;
  return r;
}

// Room for `extra` more records, growing the capacity geometrically: a
// reserve of exactly the size needed reallocated and copied the whole
// array on every cut, making a long run of cuts quadratic. The growth
// stops at the cut's bound, which no array passes by more than a cut.
template <class T>
void room_for(std::vector<T>& a, size_t extra) {
  if (a.capacity() - a.size() >= extra) return;
  const size_t most = size_t(kOverlapCutMostFaces) + 3;
  a.reserve(std::max(a.size() + extra, std::min(2 * a.capacity(), most)));
}

// One cut of face a by the plane; false when not crossed or no room could
// be made.
bool cut(Work& w, int a, const Plane& p, float k) {
  CFace& F = w.f[size_t(a)];
  float s[3];
  for (int c = 0; c < 3; c++) {
    CVertex& v = w.v[size_t(corner(F, c))];
    s[c] = p.s(v.Calc);
    v.Mass = s[c];
  }
  const float m = k * SMALLF;
  int above = 0;
  for (float x : s) above += x > m;
  if (above == 0 || above == 3) return false;
  const float sign = above == 1 ? 1.0f : -1.0f;
  int lone = 0;
  while (lone < 2 && !(sign * s[lone] >= sign * m)) lone++;
  const int iL = corner(F, lone), iA = corner(F, (lone + 1) % 3), iB = corner(F, (lone + 2) % 3);
  const float sL = s[lone], sA = s[(lone + 1) % 3], sB = s[(lone + 2) % 3];
  try {
    room_for(w.v, 2);
    room_for(w.f, 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const CFace from = w.f[size_t(a)];
  const int n = int(w.v.size());
  const CVertex L = w.v[size_t(iL)];
  w.v.push_back(between(L, w.v[size_t(iA)], sL / (sL - sA)));
  w.v.push_back(between(L, w.v[size_t(iB)], sL / (sL - sB)));
  w.f[size_t(a)].tag = 0;
  w.f.push_back(piece(from, iL, n, n + 1));
  w.f.push_back(piece(from, n + 1, n, iA));
  w.f.push_back(piece(from, n + 1, iA, iB));
  return true;
}

Work work_of(const CObject3D* o) {
  Work w;
  w.v.assign(o->Vertices, o->Vertices + o->nVertices);
  w.f.assign(o->Faces, o->Faces + o->nFaces);
  return w;
}

// A mesh holding the work's records, corner pointers set; null when the
// arrays cannot be had.
CObject3D* mesh_of(const Work& w) {
  auto* o = new (std::nothrow) CObject3D();
  if (!o) return nullptr;
  try {
    o->Init(int(w.v.size()), int(w.f.size()));
  } catch (const std::bad_alloc&) {
    delete o;
    return nullptr;
  }
  std::copy(w.v.begin(), w.v.end(), o->Vertices);
  std::copy(w.f.begin(), w.f.end(), o->Faces);
  o->SetFaces();
  return o;
}

bool in_front(const Work& w, const CFace& f, const Plane& p) {
  for (int c = 0; c < 3; c++)
    if (!(p.s(w.v[size_t(corner(f, c))].Calc) > -SMALLF)) return false;
  return true;
}

bool boxes_overlap(const CVector& a0, const CVector& a1, const CVector& b0, const CVector& b1) {
  return a1.x >= b0.x && b1.x >= a0.x && a1.y >= b0.y && b1.y >= a0.y && a1.z >= b0.z && b1.z >= a0.z;
}

bool sound(const CObject3D* o) { return o && o->nFaces > 0 && o->nVertices > 0 && MeshFacesSound(o); }

}  // namespace

void TBoxObj(const CFace* f, CVector* mini, CVector* maxi) {
  *mini = {kFar, kFar, kFar};
  *maxi = {-kFar, -kFar, -kFar};
  for (const CVertex* v : {f->v0, f->v1, f->v2}) {
    const CVector& p = v->Calc;
    *mini = {std::min(mini->x, p.x), std::min(mini->y, p.y), std::min(mini->z, p.z)};
    *maxi = {std::max(maxi->x, p.x), std::max(maxi->y, p.y), std::max(maxi->z, p.z)};
  }
}

bool InOutFaceObject(CObject3D* A, int a, CObject3D* B, int b, float k) {
  if (!sound(A) || !sound(B) || a < 0 || a >= A->nFaces || b < 0 || b >= B->nFaces) return false;
  const Plane p = plane_of(B, b);
  const CFace& f = A->Faces[a];
  for (int c = 0; c < 3; c++)
    if (!(p.s(A->Vertices[corner(f, c)].Calc) > k * SMALLF)) return false;
  return true;
}

bool CutFaceObject(CObject3D* W, int a, CObject3D* B, int b, float k) {
  if (!sound(W) || !sound(B) || a < 0 || a >= W->nFaces || b < 0 || b >= B->nFaces) return false;
  Work w;
  try {
    w = work_of(W);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const bool done = cut(w, a, plane_of(B, b), k);
  // The distances are written whether or not the face was cut.
  for (int c = 0; c < 3; c++) W->Vertices[corner(W->Faces[a], c)].Mass = w.v[size_t(corner(W->Faces[a], c))].Mass;
  if (!done) return false;
  CObject3D* grown = mesh_of(w);
  if (!grown) return false;
  W->Free();
  W->Vertices = grown->Vertices;
  W->Faces = grown->Faces;
  W->nVertices = grown->nVertices;
  W->nFaces = grown->nFaces;
  grown->Vertices = nullptr;
  grown->Faces = nullptr;
  grown->nVertices = grown->nFaces = 0;
  delete grown;
  W->Modified = 1;
  return true;
}

CObject3D* TreatmentFacesOverlap(CObject3D* A, CObject3D* B, OverlapCut* end) {
  OverlapCut ignored;
  OverlapCut& why = end ? *end : ignored;
  why = OverlapCut::Empty;
  if (!sound(A) || !sound(B)) return nullptr;
  A->SetFaces();
  B->SetFaces();
  A->Calculate();
  B->Calculate();
  B->SetF012();
  std::vector<CVector> lo(size_t(B->nFaces)), hi(size_t(B->nFaces));
  for (int j = 0; j < B->nFaces; j++) TBoxObj(&B->Faces[j], &lo[size_t(j)], &hi[size_t(j)]);
  Work w = work_of(A);
  std::vector<int> list;
  for (int i = 0; i < A->nFaces; i++) {
    w.f[size_t(i)].tag = 1;
    CVector a0, a1;
    TBoxObj(&A->Faces[i], &a0, &a1);
    list.clear();
    for (int j = 0; j < B->nFaces; j++) {
      const CFace& g = B->Faces[j];
      if (g.nf01 == -1 || g.nf12 == -1 || g.nf20 == -1) continue;
      if (!boxes_overlap(a0, a1, lo[size_t(j)], hi[size_t(j)])) continue;
      // The collision test looks for an edge of its first face through the
      // second: both ways round, it finds every crossing pair.
      if (CalcFacesCollision(&A->Faces[i], &g) || CalcFacesCollision(&g, &A->Faces[i])) list.push_back(j);
    }
    if (list.empty()) continue;
    const size_t c0 = w.f.size();
    for (int j : list) {
      // A cut adds three faces a piece: the bound is asked before each
      // plane, with room for all the plane can make.
      if (qor::WorkStopRequested()) return why = OverlapCut::Stopped, nullptr;
      if (int64_t(w.f.size()) + 3 * int64_t(w.f.size() - c0 + 1) > kOverlapCutMostFaces)
        return why = OverlapCut::TooLarge, nullptr;
      const Plane p = plane_of(B, j);
      if (w.f[size_t(i)].tag == 1) cut(w, i, p, -1.0f);
      const size_t last = w.f.size();
      for (size_t f = c0; f < last; f++)
        if (w.f[f].tag != 0) cut(w, int(f), p, -1.0f);
    }
    for (size_t q = c0; q < w.f.size(); q++) {
      CFace& f = w.f[q];
      if (f.tag == 0) continue;
      bool keep = false;
      for (int j : list) keep = keep || in_front(w, f, plane_of(B, j));
      f.tag = keep ? 1 : 0;
    }
  }
  CObject3D* W = mesh_of(w);
  if (!W) return why = OverlapCut::TooLarge, nullptr;
  why = OverlapCut::Made;
  CObject3D* R = W->DuplicateSelected2(1);
  if (!R) return W;
  W->Free();
  delete W;
  R->SetFaces();
  R->CalculateNormals(-1);
  R->InheritSettings(A);
  R->Modified = 1;
  return R;
}
