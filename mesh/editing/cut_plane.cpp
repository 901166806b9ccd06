// The plane cut that keeps a mesh's non-positive side, the square portion
// made of four such cuts, and the split of a mesh into two smoothing groups.
#include "mesh/editing/cut_plane.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

// What the first pass decides for a face: its lone corner (-1: none) and
// how many faces it becomes (0, 1 or 2; 3 kept whole).
struct CutClass {
  int lone = -1;
  int faces = 0;
  bool keepCorners = false;
};

constexpr int WHOLE = 3;

CutClass Classify(const float s[3]) {
  CutClass k;
  int positive = 0;
  for (int c = 0; c < 3; c++) positive += s[c] > 0;
  if (positive == 3) return k;
  if (positive == 0) {
    k.faces = WHOLE;
    k.keepCorners = true;
    return k;
  }
  for (int c = 0; c < 3; c++)
    if ((positive == 1) == (s[c] > 0)) k.lone = c;
  const float o1 = s[(k.lone + 1) % 3], o2 = s[(k.lone + 2) % 3];
  if (std::fabs(o1) < SMALLF && std::fabs(o2) < SMALLF) {
    // Lying on the plane: no face, but the corners stay for neighbours.
    k.keepCorners = true;
    return k;
  }
  if (positive == 1) {
    k.faces = 2;
  } else if (s[k.lone] < 0) {
    k.faces = 1;
  }
  return k;
}

CVector2 Lerp(const CVector2& p, const CVector2& q, float t) { return {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)}; }
CVector Lerp(const CVector& p, const CVector& q, float t) { return p + (q - p) * t; }
CRGBA Lerp(const CRGBA& p, const CRGBA& q, float t) {
  return {p.r + t * (q.r - p.r), p.g + t * (q.g - p.g), p.b + t * (q.b - p.b), p.a + t * (q.a - p.a)};
}

void CopyKept(CVertex& d, const CVertex& s) {
  memset(&d, 0, sizeof d);
  d.Stok = s.Stok;
  d.Norm = s.Norm;
  d.mark = s.mark;
  d.Fixed = s.Fixed;
  d.tag = s.tag;
  d.Diffuse = s.Diffuse;
}

// The point at fraction t from L to X: position, unit normal and colour
// interpolated, the work fields L's.
void CutPoint(CVertex& d, const CVertex& L, const CVertex& X, float t) {
  CopyKept(d, L);
  d.Stok = Lerp(L.Stok, X.Stok, t);
  d.Norm = Lerp(L.Norm, X.Norm, t);
  d.Norm.Normalise();
  d.Diffuse = Lerp(L.Diffuse, X.Diffuse, t);
}

void PutFace(CFace& d, const CFace& s, int a, int b, int c, const CVector2& ma, const CVector2& mb,
             const CVector2& mc) {
  memset(&d, 0, sizeof d);
  d.Init(a, b, c);
  d.mp0 = ma;
  d.mp1 = mb;
  d.mp2 = mc;
  d.nT = s.nT;
  d.tag = s.tag;
  d.tag2 = s.tag2;
}

}  // namespace

CObject3D CutPlane(const CObject3D* o, float a, float b, float c, float d) {
  CObject3D r;
  if (!o) return r;
  naming(r.Name, o->Name);
  if (!MeshFacesSound(o)) return r;
  const CVector N{a, b, c};
  std::vector<float> s((size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++) s[(size_t)i] = dot(N, o->Vertices[i].Stok) + d;
  std::vector<CutClass> cls((size_t)o->nFaces);
  std::vector<char> kept((size_t)o->nVertices, 0);
  long long faces = 0, cut = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int n[3] = {F.n0, F.n1, F.n2};
    const float fs[3] = {s[(size_t)n[0]], s[(size_t)n[1]], s[(size_t)n[2]]};
    CutClass k = Classify(fs);
    cls[(size_t)f] = k;
    if (k.keepCorners)
      for (int v : n) kept[(size_t)v] = 1;
    if (k.faces == WHOLE) {
      faces++;
    } else if (k.faces > 0) {
      // The corners that stay: the two beside a dropped lone corner, or the
      // lone corner alone.
      for (int e = 0; e < 3; e++)
        if ((e == k.lone) == (k.faces == 1)) kept[(size_t)n[e]] = 1;
      faces += k.faces;
      cut++;
    }
  }
  std::vector<int> map((size_t)o->nVertices, -1);
  int nv = 0;
  for (int i = 0; i < o->nVertices; i++)
    if (kept[(size_t)i]) map[(size_t)i] = nv++;
  const long long total = nv + 2 * cut;
  if (total > 0x7fffffff || faces > 0x7fffffff) return r;
  r.Init((int)total, total > 0 ? (int)faces : 0);
  for (int i = 0; i < o->nVertices; i++)
    if (map[(size_t)i] >= 0) CopyKept(r.Vertices[map[(size_t)i]], o->Vertices[i]);
  int at = 0;
  for (int f = 0; f < o->nFaces && r.nFaces > 0; f++) {
    const CFace& F = o->Faces[f];
    const CutClass& k = cls[(size_t)f];
    if (k.faces == 0) continue;
    const int n[3] = {F.n0, F.n1, F.n2};
    const CVector2 mp[3] = {F.mp0, F.mp1, F.mp2};
    if (k.faces == WHOLE) {
      PutFace(r.Faces[at++], F, map[(size_t)n[0]], map[(size_t)n[1]], map[(size_t)n[2]], mp[0], mp[1], mp[2]);
      continue;
    }
    // L, A, B in the face's own cyclic order, so the winding stays.
    const int iL = k.lone, iA = (k.lone + 1) % 3, iB = (k.lone + 2) % 3;
    const int L = n[iL], A = n[iA], B = n[iB];
    // s(L) / (s(L) - s(X)) is -s(L) / (N . (X - L)); the difference of
    // values of opposite signs never vanishes.
    const float sL = s[(size_t)L];
    const float t1 = sL / (sL - s[(size_t)A]), t2 = sL / (sL - s[(size_t)B]);
    const int I1 = nv++, I2 = nv++;
    CutPoint(r.Vertices[I1], o->Vertices[L], o->Vertices[A], t1);
    CutPoint(r.Vertices[I2], o->Vertices[L], o->Vertices[B], t2);
    const CVector2 m1 = Lerp(mp[iL], mp[iA], t1), m2 = Lerp(mp[iL], mp[iB], t2);
    if (k.faces == 1) {
      PutFace(r.Faces[at++], F, map[(size_t)L], I1, I2, mp[iL], m1, m2);
    } else {
      PutFace(r.Faces[at++], F, map[(size_t)B], I2, map[(size_t)A], mp[iB], m2, mp[iA]);
      PutFace(r.Faces[at++], F, map[(size_t)A], I2, I1, mp[iA], m2, m1);
    }
  }
  r.SetFaces();
  return r;
}

CObject3D CObject3D::PortionCarree(float a, float b, float c, float d, int texture, float du, float dv) {
  const float planes[4][4] = {{1, 0, 0, -c}, {0, 1, 0, -d}, {-1, 0, 0, a}, {0, -1, 0, b}};
  CObject3D r = CutPlane(this, planes[0][0], planes[0][1], planes[0][2], planes[0][3]);
  for (int k = 1; k < 4; k++) {
    CObject3D next = CutPlane(&r, planes[k][0], planes[k][1], planes[k][2], planes[k][3]);
    r.Free();
    std::swap(r.Vertices, next.Vertices);
    std::swap(r.Faces, next.Faces);
    std::swap(r.nVertices, next.nVertices);
    std::swap(r.nFaces, next.nFaces);
  }
  for (int i = 0; i < r.nFaces; i++) {
    CFace& f = r.Faces[i];
    f.nT = (short)texture;
    for (CVector2* m : {&f.mp0, &f.mp1, &f.mp2}) {
      m->x -= du;
      m->y -= dv;
    }
  }
  return r;
}

void CObject3D::SmoothingGroupFaces() {
  if (!MeshFacesSound(this)) return;
  CObject3D* groups[2] = {DuplicateSelected2(0), DuplicateSelected2(1)};
  long long nv = 0, nf = 0;
  int keys = 0;
  for (CObject3D* g : groups)
    if (g) {
      nv += g->nVertices;
      nf += g->nFaces;
      keys = g->nKeys;
    }
  if (nv > 0x7fffffff || nf > 0x7fffffff) {
    for (CObject3D* g : groups)
      if (g) g->Free(), delete g;
    return;
  }
  const int status = Status;
  delete[] Vertices;
  delete[] Faces;
  Vertices = nullptr;
  Faces = nullptr;
  FreeKeys();
  Init((int)nv, (int)nf);
  // The morph keys follow the vertices: each group's records after the
  // previous group's.
  if (nVertices > 0) AllocKeys(keys);
  int v0 = 0, f0 = 0;
  for (int k = 0; k < 2; k++) {
    CObject3D* g = groups[k];
    if (!g) continue;
    for (int i = 0; i < g->nVertices; i++) {
      CVertex& d = Vertices[v0 + i];
      const CVertex& s = g->Vertices[i];
      memset(&d, 0, sizeof d);
      d.Stok = s.Stok;
      d.Map = s.Map;
      d.Map2 = s.Map2;
      d.Diffuse = s.Diffuse;
      for (int m = 0; m < nKeys; m++)
        if (Keys[m] && g->Keys[m]) Keys[m][v0 + i] = g->Keys[m][i];
    }
    for (int i = 0; i < g->nFaces; i++) {
      CFace& d = Faces[f0 + i];
      const CFace& s = g->Faces[i];
      memset(&d, 0, sizeof d);
      d.Init(s.n0 + v0, s.n1 + v0, s.n2 + v0);
      d.Norm = s.Norm;
      d.nT = s.nT;
      d.nT2 = s.nT2;
      d.flag = s.flag;
      d.nL = s.nL;
      d.nLV = s.nLV;
      d.mp0 = s.mp0;
      d.mp1 = s.mp1;
      d.mp2 = s.mp2;
      d.tag2 = (short)k;
    }
    v0 += g->nVertices;
    f0 += g->nFaces;
    g->Free();
    delete g;
  }
  SetFaces();
  CalculateNormals(-1);
  Status = status;
  Modified = 1;
}
