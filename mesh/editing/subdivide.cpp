// Midpoint subdivisions over the shared edge table: the four-way split of
// every face or of the tagged faces, the split of edges whose two ends are
// marked, and the three-way split around face centroids. Each builds a new
// mesh; the source is left as it is.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/editing/quick_edges.h"
#include "mesh/editing/repair.h"
#include "mesh/editing/subdivide.h"
#include "mesh/object3d.h"

namespace {
namespace subdivide {

CVector2 Mid(const CVector2& a, const CVector2& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// The four 16-bit bone indices share their bytes with the second mapping.
uint16_t FirstBone(const CVertex& v) {
  uint16_t b[4];
  std::memcpy(b, &v.Map2, sizeof b);
  return b[0];
}
void SetBones(CVertex& v, uint16_t b0, uint16_t b1) {
  const uint16_t b[4] = {b0, b1, 0, 0};
  std::memcpy(&v.Map2, b, sizeof b);
}

CVertex ZeroVertex() {
  CVertex v{};
  return v;
}
CFace ZeroFace() {
  CFace f{};
  return f;
}

// A new mesh with room for nv vertices and nf faces, the source's vertices
// copied to its first indices.
CObject3D* Begin(const CObject3D* src, int nv, int nf) {
  CObject3D* r = new CObject3D;
  naming(r->Name, src->Name);
  r->Init(nv, nf);
  for (int i = 0; i < src->nVertices && i < r->nVertices; i++) r->Vertices[i] = src->Vertices[i];
  return r;
}

CObject3D* Finish(CObject3D* r, const CObject3D* src) {
  if (r->nFaces > 0) r->SetFaces();
  r->InheritSettings(src);
  return r;
}

// What a mesh whose faces name missing vertices gives: its vertices alone.
CObject3D* Refused(const CObject3D* src) {
  const bool vertsOk = src->nVertices > 0 && src->Vertices;
  CObject3D* r = Begin(src, vertsOk ? src->nVertices : 0, 0);
  return Finish(r, src);
}

// Face f's three corners and corner coordinates.
struct Corners {
  int n[3];
  CVector2 t[3];
  explicit Corners(const CFace& f) : n{f.n0, f.n1, f.n2}, t{f.mp0, f.mp1, f.mp2} {}
};

void SetCorners(CFace& g, int a, int b, int c, const CVector2& ta, const CVector2& tb, const CVector2& tc) {
  g.Init(a, b, c);
  g.mp0 = ta;
  g.mp1 = tb;
  g.mp2 = tc;
}

// The four faces of a face split through its edge midpoints m01, m12 and
// m20, each started from `base`.
void FourWay(CFace* out, const CFace& base, const Corners& c, int m01, int m12, int m20) {
  const CVector2 c01 = Mid(c.t[0], c.t[1]), c12 = Mid(c.t[1], c.t[2]), c20 = Mid(c.t[2], c.t[0]);
  for (int k = 0; k < 4; k++) out[k] = base;
  SetCorners(out[0], c.n[0], m01, m20, c.t[0], c01, c20);
  SetCorners(out[1], m20, m01, m12, c20, c01, c12);
  SetCorners(out[2], c.n[1], m12, m01, c.t[1], c12, c01);
  SetCorners(out[3], c.n[2], m20, m12, c.t[2], c20, c12);
}

enum class Mode { Plain, Full, Selected };

// The midpoint of edge a-b (a the lower index) in the four-way splits.
// Fixed is the vertex selection value, set where both ends carry one.
CVertex EdgeMidpoint(const CVertex& a, const CVertex& b, Mode mode) {
  CVertex v = ZeroVertex();
  v.Stok = (a.Stok + b.Stok) * 0.5f;
  v.Norm = a.Norm + b.Norm;
  v.Norm.Normalise();
  v.Map = Mid(a.Map, b.Map);
  v.Diffuse = a.Diffuse;
  v.Map2 = a.Map2;  // the bone indices of a
  if (mode == Mode::Selected) {
    v.Calc2 = (a.Calc2 + b.Calc2) * 0.5f;
    v.Fixed = 1;
  } else {
    v.Fixed = (a.Fixed != 0 && b.Fixed != 0) ? 1 : 0;
  }
  if (mode == Mode::Full) {
    v.Calc = (a.Calc + b.Calc) * 0.5f;
    v.NormCalc = a.NormCalc + b.NormCalc;
    v.NormCalc.Normalise();
  }
  return v;
}

// The face fields a tagged four-way split and its copied faces carry.
CFace CarriedFace(const CFace& f) {
  CFace g = ZeroFace();
  g.Norm = f.Norm;
  g.tag = f.tag;
  g.tag2 = f.tag2;
  g.flag2 = f.flag2;
  g.nT = f.nT;
  g.nT2 = f.nT2;
  g.flag = f.flag;
  g.nL = f.nL;
  return g;
}

// The edges of the picked faces into the table (then filled); the count of
// picked faces.
template <class Pick>
int AddPickedEdges(const CObject3D* src, QuickEdges& edges, Pick pick) {
  int picked = 0;
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    if (!pick(f)) continue;
    picked++;
    edges.Add(f.n0, f.n1);
    edges.Add(f.n1, f.n2);
    edges.Add(f.n2, f.n0);
  }
  edges.FillEdgeArrays();
  return picked;
}

// The faces of src into r: a picked face split four ways at its edges'
// midpoints (vertex nv + edge number), any other copied; base_of gives the
// fields each result face carries from its source face.
template <class Pick, class Base>
void SplitFaces(CObject3D* r, const CObject3D* src, const QuickEdges& edges, Pick pick, Base base_of) {
  const int nv = src->nVertices;
  int out = 0;
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    const Corners c(f);
    const CFace base = base_of(f);
    if (!pick(f)) {
      CFace& g = r->Faces[out++];
      g = base;
      SetCorners(g, c.n[0], c.n[1], c.n[2], c.t[0], c.t[1], c.t[2]);
      continue;
    }
    FourWay(r->Faces + out, base, c, nv + edges.Find(c.n[0], c.n[1]), nv + edges.Find(c.n[1], c.n[2]),
            nv + edges.Find(c.n[2], c.n[0]));
    out += 4;
  }
}

template <class Pick>
CObject3D* FourWaySplit(const CObject3D* src, Mode mode, Pick pick) {
  if (!MeshFacesSound(src)) return Refused(src);
  const int nv = src->nVertices, nf = src->nFaces;
  QuickEdges edges(nv);
  const int picked = AddPickedEdges(src, edges, pick);
  CObject3D* r = Begin(src, nv + edges.nEdges, 4 * picked + (nf - picked));
  for (int e = 0; e < edges.nEdges; e++)
    r->Vertices[nv + e] = EdgeMidpoint(src->Vertices[edges.EdgeA[(size_t)e]], src->Vertices[edges.EdgeB[(size_t)e]], mode);
  SplitFaces(r, src, edges, pick, [mode](const CFace& f) { return mode == Mode::Selected ? CarriedFace(f) : f; });
  edges.Free();
  if (mode != Mode::Selected)
    for (int i = 0; i < r->nFaces; i++) r->Faces[i].tag = 0, r->Faces[i].tag2 = 0;
  return Finish(r, src);
}

// Centroid of a face for the three-way splits.
CVertex Centroid(const CObject3D* src, const CFace& f) {
  const CVertex &a = src->Vertices[f.n0], &b = src->Vertices[f.n1], &c = src->Vertices[f.n2];
  const float t = 0.33333334f;
  CVertex v = ZeroVertex();
  v.Stok = (a.Stok + b.Stok + c.Stok) * t;
  v.Norm = (a.Norm + b.Norm + c.Norm) * t;
  v.Map = {(a.Map.x + b.Map.x + c.Map.x) * t, (a.Map.y + b.Map.y + c.Map.y) * t};
  SetBones(v, FirstBone(a), 0);
  v.Diffuse = {1, 0, 0, 0};
  return v;
}

template <class Pick>
CObject3D* ThreeWaySplit(const CObject3D* src, bool all, Pick pick) {
  if (!MeshFacesSound(src)) return Refused(src);
  const int nv = src->nVertices, nf = src->nFaces;
  int picked = 0;
  for (int i = 0; i < nf; i++) picked += pick(src->Faces[i]) ? 1 : 0;
  CObject3D* r = Begin(src, nv + picked, nf + 2 * picked);
  int out = 0, k = 0;
  for (int i = 0; i < nf; i++) {
    const CFace& f = src->Faces[i];
    const Corners c(f);
    CFace base = ZeroFace();
    base.Norm = f.Norm;
    base.tag = f.tag;
    base.nT = f.nT;
    base.nT2 = f.nT2;
    base.flag = f.flag;
    if (all) {
      base.nL = f.nL;
      base.nLV = f.nLV;
      base.flag2 = f.flag2;
    }
    if (!pick(f)) {
      CFace& g = r->Faces[out++];
      g = base;
      SetCorners(g, c.n[0], c.n[1], c.n[2], c.t[0], c.t[1], c.t[2]);
      continue;
    }
    const int q = nv + k++;
    r->Vertices[q] = Centroid(src, f);
    const float t = 0.33333334f;
    const CVector2 cq = {(c.t[0].x + c.t[1].x + c.t[2].x) * t, (c.t[0].y + c.t[1].y + c.t[2].y) * t};
    for (int e = 0; e < 3; e++) {
      CFace& g = r->Faces[out++];
      g = base;
      SetCorners(g, c.n[e], c.n[(e + 1) % 3], q, c.t[e], c.t[(e + 1) % 3], cq);
    }
  }
  for (int i = 0; i < r->nFaces; i++) r->Faces[i].tag = 0, r->Faces[i].tag2 = 0;
  return Finish(r, src);
}


// ---- length-driven splits ----

enum class LengthMode { Plain, Map2, Selected, Nb, Four };

// The midpoint of edge a-b in the length-driven splits: halfway, the
// normal summed and halved, skinned 0.8 / 0.2 to the first bones of its
// ends (or, for meshes with second coordinates, halfway there too).
CVertex LengthMidpoint(const CVertex& a, const CVertex& b, bool map2) {
  CVertex v = ZeroVertex();
  v.Stok = (a.Stok + b.Stok) * 0.5f;
  v.Norm = (a.Norm + b.Norm) * 0.5f;
  v.Map = Mid(a.Map, b.Map);
  if (map2) {
    v.Map2 = Mid(a.Map2, b.Map2);
  } else {
    SetBones(v, FirstBone(a), FirstBone(b));
    v.Diffuse = {0.8f, 0.2f, 0, 0};
  }
  v.mark = a.mark;
  return v;
}

// The source's keys extended by one record per midpoint, each a copy of
// the record of the midpoint's lower end.
void CarryKeys(CObject3D* r, const CObject3D* src, const QuickEdges& edges) {
  if (src->nKeys <= 0 || r->nVertices <= 0) return;
  r->AllocKeys(src->nKeys);
  const int nv = src->nVertices;
  for (int k = 0; k < r->nKeys; k++) {
    if (!src->Keys[k] || !r->Keys[k]) continue;
    for (int i = 0; i < nv; i++) r->Keys[k][i] = src->Keys[k][i];
    for (int e = 0; e < edges.nEdges; e++) r->Keys[k][nv + e] = src->Keys[k][edges.EdgeA[(size_t)e]];
  }
}

// The three faces of a face whose edge `kept` (corner kept to kept + 1)
// stays whole while the other two split.
void ThreeWay(CFace* out, const CFace& base, const Corners& c, int kept, int P, int Q) {
  const int A = kept, B = (kept + 1) % 3, O = (kept + 2) % 3;
  const CVector2 cP = Mid(c.t[B], c.t[O]), cQ = Mid(c.t[O], c.t[A]);
  for (int k = 0; k < 3; k++) out[k] = base;
  SetCorners(out[0], c.n[B], P, c.n[A], c.t[B], cP, c.t[A]);
  SetCorners(out[1], c.n[A], P, Q, c.t[A], cP, cQ);
  SetCorners(out[2], Q, P, c.n[O], cQ, cP, c.t[O]);
}

CObject3D* LengthSplit(CObject3D* src, float L, LengthMode mode, int tag, int n) {
  if (!MeshFacesSound(src)) return Refused(src);
  const int nv = src->nVertices, nf = src->nFaces;
  const bool four = mode == LengthMode::Four;
  if (mode == LengthMode::Nb && nf > n) {
    CObject3D* r = Begin(src, nv, nf);
    for (int i = 0; i < nf && r->Faces; i++) {
      r->Faces[i] = src->Faces[i];
      r->Faces[i].tag = 0, r->Faces[i].tag2 = 0;
    }
    for (int i = 0; i < nf; i++) src->Faces[i].tag2 = 0;
    return Finish(r, src);
  }
  const float L2 = L * L;
  auto len = [src](int a, int b) { return (src->Vertices[a].Stok - src->Vertices[b].Stok).Norme(); };
  auto longSq = [src, L2](int a, int b) {
    const CVector d = src->Vertices[a].Stok - src->Vertices[b].Stok;
    return (d.x * d.x + d.y * d.y) + d.z * d.z > L2;
  };
  QuickEdges edges(nv);
  int f3 = 0, f4 = 0;
  for (int i = 0; i < nf; i++) {
    CFace& f = src->Faces[i];
    const Corners c(f);
    int cls = 0;
    if (four) {
      const bool hit = longSq(c.n[0], c.n[1]) || longSq(c.n[1], c.n[2]) || longSq(c.n[2], c.n[0]);
      f.tag = hit ? 1 : 0;
      cls = hit ? 2 : 0;
    } else if (mode != LengthMode::Selected || f.tag == tag) {
      const float l[3] = {len(c.n[0], c.n[1]), len(c.n[1], c.n[2]), len(c.n[2], c.n[0])};
      const bool anyLong = l[0] > L || l[1] > L || l[2] > L;
      const bool anyShort = l[0] < L || l[1] < L || l[2] < L;
      cls = !anyLong ? 0 : (!anyShort || mode == LengthMode::Nb) ? 2 : 1;
    }
    if (!four) f.tag2 = (short)cls;
    auto add = [&](int e) { edges.Add(c.n[e], c.n[(e + 1) % 3]); };
    if (cls == 2) {
      add(0), add(1), add(2);
      f4++;
    } else if (cls == 1) {
      const float l[3] = {len(c.n[0], c.n[1]), len(c.n[1], c.n[2]), len(c.n[2], c.n[0])};
      if (l[0] < L) add(1), add(2);
      if (l[1] < L) add(0), add(2);
      if (l[2] < L) add(1), add(0);
      f3++;
    }
  }
  edges.FillEdgeArrays();
  CObject3D* r = Begin(src, nv + edges.nEdges, nf + 2 * f3 + 3 * f4);
  for (int e = 0; e < edges.nEdges; e++)
    r->Vertices[nv + e] =
        LengthMidpoint(src->Vertices[edges.EdgeA[(size_t)e]], src->Vertices[edges.EdgeB[(size_t)e]], mode == LengthMode::Map2);
  const bool keys = mode == LengthMode::Plain || mode == LengthMode::Map2 || mode == LengthMode::Selected;
  if (keys) CarryKeys(r, src, edges);
  int out = 0;
  for (int i = 0; i < nf; i++) {
    const CFace& f = src->Faces[i];
    const Corners c(f);
    CFace base = f;
    if (four) {
      base = ZeroFace();
      base.Norm = f.Norm, base.tag = f.tag, base.nT = f.nT, base.nT2 = f.nT2, base.flag = f.flag;
    }
    const int cls = four ? (f.tag ? 2 : 0) : f.tag2;
    auto mid = [&](int e) { return nv + edges.Find(c.n[e], c.n[(e + 1) % 3]); };
    if (cls == 0) {
      CFace& g = r->Faces[out++];
      g = base;
      SetCorners(g, c.n[0], c.n[1], c.n[2], c.t[0], c.t[1], c.t[2]);
    } else if (cls == 2) {
      FourWay(r->Faces + out, base, c, mid(0), mid(1), mid(2));
      out += 4;
    } else {
      int kept = 0;
      for (int e = 0; e < 3; e++)
        if (len(c.n[e], c.n[(e + 1) % 3]) < L) kept = e;
      ThreeWay(r->Faces + out, base, c, kept, mid((kept + 1) % 3), mid((kept + 2) % 3));
      out += 3;
    }
  }
  edges.Free();
  for (int i = 0; i < r->nFaces; i++) {
    CFace& g = r->Faces[i];
    if (mode != LengthMode::Selected) g.tag2 = 0;
    if (mode == LengthMode::Nb || four) g.tag = 0;
  }
  return Finish(r, src);
}

CObject3D* CentroidLengthSplit(CObject3D* src, float L) {
  if (!MeshFacesSound(src)) return Refused(src);
  const float L2 = L * L;
  auto longSq = [src, L2](int a, int b) {
    const CVector d = src->Vertices[a].Stok - src->Vertices[b].Stok;
    return (d.x * d.x + d.y * d.y) + d.z * d.z > L2;
  };
  for (int i = 0; i < src->nFaces; i++) {
    CFace& f = src->Faces[i];
    f.tag = (longSq(f.n0, f.n1) || longSq(f.n1, f.n2) || longSq(f.n2, f.n0)) ? 1 : 0;
  }
  CObject3D* r = ThreeWaySplit(src, false, [](const CFace& f) { return f.tag == 1; });
  return r;
}

// ---- curved and rounded subdivisions ----

float MeshRadius(const CObject3D* o) {
  float r2 = 0;
  for (int i = 0; i < o->nVertices; i++) {
    const float d = o->Vertices[i].Stok.NormeCarree();
    if (d > r2) r2 = d;
  }
  return std::sqrt(r2);
}

uint64_t Directed(int from, int to) { return ((uint64_t)(uint32_t)from << 32) | (uint32_t)to; }

// The first face (in index order) along each directed edge.
std::unordered_map<uint64_t, int> FirstFaceAlong(const CObject3D* o) {
  std::unordered_map<uint64_t, int> first;
  first.reserve((size_t)o->nFaces * 3);
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    first.emplace(Directed(f.n0, f.n1), i);
    first.emplace(Directed(f.n1, f.n2), i);
    first.emplace(Directed(f.n2, f.n0), i);
  }
  return first;
}

CFace KeptFields(const CFace& f, bool withSelAndLightmap) {
  CFace g = ZeroFace();
  g.Norm = f.Norm;
  g.tag = f.tag;
  g.nT = f.nT;
  g.nT2 = f.nT2;
  g.flag = f.flag;
  if (withSelAndLightmap) {
    g.tag2 = f.tag2;
    g.nL = f.nL;
  }
  return g;
}

// Writes the faces of a split: picked faces four ways through the edge
// table's midpoints, the others whole; every face's tag and sel end 0.
template <class Pick>
void WriteSplitFaces(CObject3D* r, const CObject3D* src, const QuickEdges& edges, bool withSel, Pick pick) {
  SplitFaces(r, src, edges, pick, [withSel](const CFace& f) { return KeptFields(f, withSel); });
  for (int i = 0; i < r->nFaces; i++) r->Faces[i].tag = 0, r->Faces[i].tag2 = 0;
}

CObject3D* PatchBasic(const CObject3D* src, int tag, float factor) {
  if (!MeshFacesSound(src)) return Refused(src);
  const float R = MeshRadius(src);
  auto pick = [tag](const CFace& f) { return tag == -1 || f.tag == tag; };
  QuickEdges edges(src->nVertices);
  const int picked = AddPickedEdges(src, edges, pick);
  const int nv = src->nVertices;
  CObject3D* r = Begin(src, nv + edges.nEdges, 4 * picked + (src->nFaces - picked));
  const std::unordered_map<uint64_t, int> along = FirstFaceAlong(src);
  for (int e = 0; e < edges.nEdges; e++) {
    const int ia = edges.EdgeA[(size_t)e], ib = edges.EdgeB[(size_t)e];
    const CVertex &a = src->Vertices[ia], &b = src->Vertices[ib];
    CVertex v = ZeroVertex();
    v.Stok = (a.Stok + b.Stok) * 0.5f;
    v.Norm = (a.Norm + b.Norm) * 0.5f;
    v.Norm.Normalise();
    v.Map = Mid(a.Map, b.Map);
    SetBones(v, FirstBone(a), FirstBone(b));
    v.Diffuse = {0.8f, 0.2f, 0, 0};
    // Bent only where a face runs from b to a, and never for a mesh of
    // radius 0 (every vertex at the origin): the plain split then.
    if (R > 0 && along.count(Directed(ib, ia))) {
      const CVector d = b.Stok - a.Stok;
      const float L = d.Norme();
      CVector u = d;
      u.Normalise();
      const float h = L * factor * (1.0f / R) * dot(u, a.Norm);
      v.Stok = v.Stok + v.Norm * h;
    }
    r->Vertices[nv + e] = v;
  }
  WriteSplitFaces(r, src, edges, true, pick);
  edges.Free();
  return Finish(r, src);
}

// Each vertex's representative for the rounded subdivision: the last
// earlier vertex still its own (mark 1) within SMALLF2, found through a
// grid of that cell size.
std::vector<int> Representatives(CObject3D* src) {
  const int n = src->nVertices;
  std::vector<int> rep((size_t)n);
  const float tol = SMALLF2;
  std::unordered_map<uint64_t, std::vector<int>> grid;
  auto cellOf = [tol](float x) { return (int64_t)std::floor((double)x / (double)tol); };
  auto key = [](int64_t x, int64_t y, int64_t z) {
    return (uint64_t)x * 73856093u ^ (uint64_t)y * 19349663u ^ (uint64_t)z * 83492791u;
  };
  for (int i = 0; i < n; i++) {
    CVertex& v = src->Vertices[i];
    rep[(size_t)i] = i;
    v.mark = 1;
    if (!(tol > 0) || !std::isfinite(v.Stok.x) || !std::isfinite(v.Stok.y) || !std::isfinite(v.Stok.z)) continue;
    const int64_t cx = cellOf(v.Stok.x), cy = cellOf(v.Stok.y), cz = cellOf(v.Stok.z);
    int best = -1;
    for (int64_t dx = -1; dx <= 1; dx++)
      for (int64_t dy = -1; dy <= 1; dy++)
        for (int64_t dz = -1; dz <= 1; dz++) {
          auto it = grid.find(key(cx + dx, cy + dy, cz + dz));
          if (it == grid.end()) continue;
          for (int j : it->second)
            if (j > best && (src->Vertices[j].Stok - v.Stok).Norme() < tol) best = j;
        }
    if (best >= 0) {
      rep[(size_t)i] = best;
      v.mark = 0;
    } else {
      grid[key(cx, cy, cz)].push_back(i);
    }
  }
  return rep;
}

CObject3D* Rounded(CObject3D* src, float factor, bool selected) {
  if (!MeshFacesSound(src)) return Refused(src);
  const int nv = src->nVertices;
  std::vector<int> rep;
  if (selected) {
    rep.resize((size_t)nv);
    for (int i = 0; i < nv; i++) rep[(size_t)i] = i, src->Vertices[i].mark = 1;
  } else {
    rep = Representatives(src);
  }
  auto pick = [selected](const CFace& f) { return !selected || f.tag != 0; };
  QuickEdges edges(nv);
  const int picked = AddPickedEdges(src, edges, pick);
  CObject3D* r = Begin(src, nv + edges.nEdges, 4 * picked + (src->nFaces - picked));
  for (int i = 0; i < nv; i++) r->Vertices[i] = src->Vertices[i];
  if (src->nKeys > 0 && r->nVertices > 0) r->AllocKeys(src->nKeys);
  for (int k = 0; k < r->nKeys; k++)
    for (int i = 0; i < nv && src->Keys[k] && r->Keys[k]; i++) r->Keys[k][i] = src->Keys[k][i];
  for (int e = 0; e < edges.nEdges; e++) {
    const int ia = edges.EdgeA[(size_t)e], ib = edges.EdgeB[(size_t)e];
    const CVertex &a = src->Vertices[ia], &b = src->Vertices[ib];
    // A border edge of the selection stays straight.
    const float L = (selected && !edges.EdgeShared[(size_t)e]) ? 0.0f : (a.Stok - b.Stok).Norme();
    CVertex v = ZeroVertex();
    v.mark = a.mark;
    v.Norm = (src->Vertices[rep[(size_t)ia]].Norm + src->Vertices[rep[(size_t)ib]].Norm) * 0.5f;
    v.Stok = (a.Stok + b.Stok) * 0.5f - v.Norm * (L * factor);
    v.Map = Mid(a.Map, b.Map);
    v.Map2 = a.Map2;
    v.Diffuse = a.Diffuse;
    r->Vertices[nv + e] = v;
    for (int k = 0; k < r->nKeys; k++) {
      const CShortVertex* K = src->Keys[k];
      if (!K || !r->Keys[k]) continue;
      CShortVertex& m = r->Keys[k][nv + e];
      m.Norm = (K[rep[(size_t)ia]].Norm + K[rep[(size_t)ib]].Norm) * 0.5f;
      m.Stok = (K[ia].Stok + K[ib].Stok) * 0.5f - m.Norm * (L * factor);
    }
  }
  WriteSplitFaces(r, src, edges, false, pick);
  edges.Free();
  return Finish(r, src);
}

CObject3D* Spherical(const CObject3D* src) {
  if (!MeshFacesSound(src)) {
    CObject3D* r = Refused(src);
    r->Name[0] = 0;
    return r;
  }
  const float R = MeshRadius(src);
  const int nv = src->nVertices;
  QuickEdges edges(nv);
  AddPickedEdges(src, edges, [](const CFace&) { return true; });
  CObject3D* r = new CObject3D;
  r->Init(nv + edges.nEdges, 4 * src->nFaces);
  for (int i = 0; i < nv; i++) {
    const CVertex& s = src->Vertices[i];
    CVertex v = ZeroVertex();
    v.Stok = s.Stok + s.Norm * R;
    v.Norm = s.Norm;
    v.Map = s.Map;
    v.Map2 = s.Map2;
    v.Diffuse = s.Diffuse;
    r->Vertices[i] = v;
  }
  for (int e = 0; e < edges.nEdges; e++) {
    const CVertex &a = src->Vertices[edges.EdgeA[(size_t)e]], &b = src->Vertices[edges.EdgeB[(size_t)e]];
    CVertex v = ZeroVertex();
    v.Stok = (a.Stok + b.Stok) * 0.5f;
    v.Norm = (a.Norm + b.Norm) * 0.5f;
    v.Map = Mid(a.Map, b.Map);
    v.Map2 = Mid(a.Map2, b.Map2);
    v.Diffuse = {(a.Diffuse.r + b.Diffuse.r) * 0.5f, (a.Diffuse.g + b.Diffuse.g) * 0.5f,
                 (a.Diffuse.b + b.Diffuse.b) * 0.5f, (a.Diffuse.a + b.Diffuse.a) * 0.5f};
    r->Vertices[nv + e] = v;
  }
  WriteSplitFaces(r, src, edges, false, [](const CFace&) { return true; });
  edges.Free();
  if (r->nFaces > 0) r->SetFaces();
  return r;
}

CObject3D ByValue(CObject3D* r) {
  CObject3D out(std::move(*r));
  delete r;
  return out;
}

}  // namespace subdivide
}  // namespace

namespace sd = subdivide;

CObject3D* CObject3D::Tesselate2() { return sd::FourWaySplit(this, sd::Mode::Plain, [](const CFace&) { return true; }); }
CObject3D* CObject3D::Tesselate2full() { return sd::FourWaySplit(this, sd::Mode::Full, [](const CFace&) { return true; }); }
CObject3D* CObject3D::TesselateSelected2(int tag) {
  return sd::FourWaySplit(this, sd::Mode::Selected, [tag](const CFace& f) { return f.tag == tag; });
}
CObject3D* CObject3D::Tesselate3() { return sd::ThreeWaySplit(this, true, [](const CFace&) { return true; }); }
CObject3D* CObject3D::TesselateSelected3(int tag) {
  return sd::ThreeWaySplit(this, false, [tag](const CFace& f) { return f.tag == tag; });
}
CObject3D CObject3D::Tesselate() { return sd::ByValue(Tesselate2()); }
CObject3D CObject3D::TesselateSelected(int tag) { return sd::ByValue(TesselateSelected2(tag)); }
CObject3D CObject3D::SplitEdges() { return sd::ByValue(SplitEdges2()); }

CObject3D* CObject3D::SplitEdges2() {
  if (!MeshFacesSound(this)) return sd::Refused(this);
  const int nv = nVertices, nf = nFaces;
  auto splits = [this](int a, int b) { return Vertices[a].mark != 0 && Vertices[b].mark != 0; };
  QuickEdges edges(nv);
  int total = 0;
  for (int i = 0; i < nf; i++) {
    const sd::Corners c(Faces[i]);
    int k = 0;
    for (int e = 0; e < 3; e++)
      if (splits(c.n[e], c.n[(e + 1) % 3])) edges.Add(c.n[e], c.n[(e + 1) % 3]), k++;
    total += 1 + k;
  }
  edges.FillEdgeArrays();
  CObject3D* r = sd::Begin(this, nv + edges.nEdges, total);
  for (int e = 0; e < edges.nEdges; e++) {
    const CVertex &a = Vertices[edges.EdgeA[(size_t)e]], &b = Vertices[edges.EdgeB[(size_t)e]];
    CVertex v = sd::ZeroVertex();
    v.Stok = (a.Stok + b.Stok) * 0.5f;
    v.Calc2 = (a.Calc2 + b.Calc2) * 0.5f;
    v.Norm = (a.Norm + b.Norm) * 0.5f;
    v.Map = sd::Mid(a.Map, b.Map);
    sd::SetBones(v, sd::FirstBone(a), sd::FirstBone(b));
    v.Diffuse = {0.8f, 0.2f, 0, 0};
    r->Vertices[nv + e] = v;
  }
  int out = 0;
  for (int i = 0; i < nf; i++) {
    const CFace& f = Faces[i];
    const sd::Corners c(f);
    int m[3], k = 0;
    for (int e = 0; e < 3; e++) {
      m[e] = splits(c.n[e], c.n[(e + 1) % 3]) ? nv + edges.Find(c.n[e], c.n[(e + 1) % 3]) : -1;
      k += m[e] >= 0;
    }
    CFace* g = r->Faces + out;
    if (k == 0) {
      g[0] = f;
      out++;
      continue;
    }
    // Corner coordinates of the midpoint of edge e (corner e to e + 1).
    auto tm = [&c](int e) { return sd::Mid(c.t[e], c.t[(e + 1) % 3]); };
    if (k == 3) {
      sd::FourWay(g, f, c, m[0], m[1], m[2]);
    } else if (k == 1) {
      const int e = m[0] >= 0 ? 0 : m[1] >= 0 ? 1 : 2;
      const int e1 = e, e2 = (e + 1) % 3, o = (e + 2) % 3;
      g[0] = g[1] = f;
      sd::SetCorners(g[0], c.n[e1], m[e], c.n[o], c.t[e1], tm(e), c.t[o]);
      sd::SetCorners(g[1], c.n[e2], c.n[o], m[e], c.t[e2], c.t[o], tm(e));
    } else {
      // A: the corner between the two split edges (edge P-A and edge A-N).
      const int whole = m[0] < 0 ? 0 : m[1] < 0 ? 1 : 2;
      const int A = (whole + 2) % 3, N = (A + 1) % 3, P = (A + 2) % 3;
      const int man = m[A], mpa = m[P];
      g[0] = g[1] = g[2] = f;
      sd::SetCorners(g[0], c.n[A], man, mpa, c.t[A], tm(A), tm(P));
      sd::SetCorners(g[1], mpa, man, c.n[N], tm(P), tm(A), c.t[N]);
      sd::SetCorners(g[2], mpa, c.n[N], c.n[P], tm(P), c.t[N], c.t[P]);
    }
    for (int j = 0; j < (k == 3 ? 4 : 1 + k); j++) g[j].coef = -1.0f;
    out += 1 + k;
  }
  edges.Free();
  for (int i = 0; i < r->nFaces; i++) r->Faces[i].tag = 0;
  return sd::Finish(r, this);
}

CObject3D* CObject3D::TesselateLength2(float L) { return sd::LengthSplit(this, L, sd::LengthMode::Plain, 0, 0); }
CObject3D* CObject3D::TesselateLength2Map2(float L) { return sd::LengthSplit(this, L, sd::LengthMode::Map2, 0, 0); }
CObject3D* CObject3D::TesselateLengthSelected2(int tag, float L) {
  return sd::LengthSplit(this, L, sd::LengthMode::Selected, tag, 0);
}
CObject3D* CObject3D::TesselateLengthNb2(float L, int n) { return sd::LengthSplit(this, L, sd::LengthMode::Nb, 0, n); }
CObject3D* CObject3D::TesselateLength42(float L) { return sd::LengthSplit(this, L, sd::LengthMode::Four, 0, 0); }
CObject3D* CObject3D::TesselateLength32(float L) { return sd::CentroidLengthSplit(this, L); }
CObject3D CObject3D::TesselateLengthNb(float L, int n) { return sd::ByValue(TesselateLengthNb2(L, n)); }
CObject3D CObject3D::TesselateLengthSelected(int tag, float L) { return sd::ByValue(TesselateLengthSelected2(tag, L)); }
CObject3D CObject3D::TesselateLength4(float L) { return sd::ByValue(TesselateLength42(L)); }
CObject3D CObject3D::TesselateLength3(float L) { return sd::ByValue(TesselateLength32(L)); }

int EDGEN(const CObject3D* o, int a, int b) {
  if (!o) return -1;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if ((f.n0 == b && f.n1 == a) || (f.n1 == b && f.n2 == a) || (f.n2 == b && f.n0 == a)) return i;
  }
  return -1;
}

CObject3D* CObject3D::RTPatchSelected2Basic(int tag, float factor) { return sd::PatchBasic(this, tag, factor); }

CObject3D* CObject3D::RTPatchSelected2(int tag, float factor) {
  if (!MeshFacesSound(this)) return sd::Refused(this);
  // One vertex per place during the patch step; the seams come back from
  // the corner coordinates afterwards.
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    f.mp0 = Vertices[f.n0].Map;
    f.mp1 = Vertices[f.n1].Map;
    f.mp2 = Vertices[f.n2].Map;
  }
  CObject3D* welded = ConvertLinearFull(SMALLF, 100);
  if (!welded) return sd::Refused(this);
  CObject3D* r = welded->RTPatchSelected2Basic(tag, factor);
  welded->Free();
  delete welded;
  r->SetMappingVerticesFromFaces();
  return r;
}

CObject3D* CObject3D::RTPatch2(float factor) { return RTPatchSelected2(-1, factor); }
CObject3D CObject3D::RTPatch(float factor) { return sd::ByValue(RTPatchSelected2(-1, factor)); }
CObject3D CObject3D::RTPatchSelected(int tag, float factor) { return sd::ByValue(RTPatchSelected2(tag, factor)); }
CObject3D* CObject3D::TesselateInf2(float factor) { return sd::Rounded(this, factor, false); }
CObject3D* CObject3D::TesselateInfSelected2(float factor) { return sd::Rounded(this, factor, true); }
CObject3D CObject3D::TesselateInf(float factor) { return sd::ByValue(TesselateInf2(factor)); }
CObject3D CObject3D::TesselateInfSelected(float factor) { return sd::ByValue(TesselateInfSelected2(factor)); }
CObject3D* CObject3D::SphereDerivate2() { return sd::Spherical(this); }
CObject3D CObject3D::SphereDerivate() { return sd::ByValue(SphereDerivate2()); }

void CObject3D::Displace(float amount) {
  for (int i = 0; i < nVertices; i++) {
    CVector n = Vertices[i].Norm;
    n.Normalise();
    Vertices[i].Stok = Vertices[i].Stok + n * amount;
  }
}
