// Splitting triangles through their edge midpoints (all, the tagged ones,
// or those with long edges), and welding vertices on a grid.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/editing/modelling.h"
#include "mesh/object3d.h"

namespace {

CVector2 Mid(const CVector2& a, const CVector2& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

bool FaceCornersIn(const CFace& f, int n) {
  return unsigned(f.n0) < unsigned(n) && unsigned(f.n1) < unsigned(n) && unsigned(f.n2) < unsigned(n);
}

// The new mesh: the source's vertices, then one midpoint per split edge
// (shared by the faces on that edge), then each face re-triangulated by
// which of its edges split (none: the face as it is; all three: four
// faces). `split`(face, a, b) says whether face's edge a -> b splits; the
// answer must not depend on the face for an edge that two faces share,
// except where a face is left whole (then its edges are not asked). full
// also interpolates the second mapping, the colour and the vertex normals;
// the other form recomputes the normals. Calculated positions are split
// too, so the result can be appended in world space at once. `place`
// (midpoint, end, end) may move a midpoint after it is made; it must not
// depend on the order of the two ends.
struct AtMidpoint {
  void operator()(CVertex&, const CVertex&, const CVertex&) const {}
};

// Midpoint numbers by edge: an open-addressing table sized for every edge
// the faces may name, so it never grows.
class EdgeMidpoints {
 public:
  explicit EdgeMidpoints(size_t edges) {
    size_t cap = 16;
    while (cap < edges + edges / 2 + 1) cap <<= 1;
    keys_.assign(cap, kEmpty);
    values_.resize(cap);
    mask_ = cap - 1;
  }
  // The midpoint of the edge a-b: the one already made, or `fresh`, which
  // the bool then says was taken.
  std::pair<int, bool> Emplace(int a, int b, int fresh) {
    if (a > b) std::swap(a, b);
    const uint64_t key = (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
    for (size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;; i = (i + 1) & mask_) {
      if (keys_[i] == key) return {values_[i], false};
      if (keys_[i] == kEmpty) {
        keys_[i] = key;
        values_[i] = fresh;
        return {fresh, true};
      }
    }
  }

 private:
  static constexpr uint64_t kEmpty = ~0ull;
  std::vector<uint64_t> keys_;
  std::vector<int> values_;
  size_t mask_ = 0;
};

template <class SplitEdge, class Place = AtMidpoint>
CObject3D* Split(const CObject3D* src, bool full, SplitEdge split, Place place = {}) {
  EdgeMidpoints mids(size_t(src->nFaces > 0 ? src->nFaces : 0) * 3);
  // Per face edge: its midpoint, -1 when the edge stays whole.
  std::vector<int> faceMids(size_t(src->nFaces > 0 ? src->nFaces : 0) * 3, -1);
  std::vector<uint8_t> masks((size_t)src->nFaces, 0);
  int nv = src->nVertices, nf = 0;
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    const int c[3] = {f.n0, f.n1, f.n2};
    uint8_t mask = 0;
    for (int e = 0; e < 3; e++)
      if (split(i, c[e], c[(e + 1) % 3])) {
        mask |= uint8_t(1 << e);
        const auto [m, fresh] = mids.Emplace(c[e], c[(e + 1) % 3], nv);
        faceMids[size_t(i) * 3 + size_t(e)] = m;
        if (fresh) nv++;
      }
    masks[(size_t)i] = mask;
    nf += 1 + std::popcount(unsigned(mask));
  }
  CObject3D* r = new CObject3D;
  naming(r->Name, src->Name);
  r->Init(nv, nf);
  if (r->nVertices == 0) {
    r->InheritSettings(src);
    return r;
  }
  for (int i = 0; i < src->nVertices; i++) r->Vertices[i] = src->Vertices[i];
  int out = 0;
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    const int c[3] = {f.n0, f.n1, f.n2};
    const uint8_t mask = masks[(size_t)i];
    int m[3] = {-1, -1, -1};
    for (int e = 0; e < 3; e++) {
      if (!(mask & (1 << e))) continue;
      const int a = c[e], b = c[(e + 1) % 3];
      m[e] = faceMids[size_t(i) * 3 + size_t(e)];
      const CVertex &va = src->Vertices[a], &vb = src->Vertices[b];
      CVertex& v = r->Vertices[m[e]];
      v = va;
      v.Stok = (va.Stok + vb.Stok) * 0.5f;
      v.Calc = (va.Calc + vb.Calc) * 0.5f;
      v.Map = Mid(va.Map, vb.Map);
      if (full) {
        v.Map2 = Mid(va.Map2, vb.Map2);
        v.Diffuse = {(va.Diffuse.r + vb.Diffuse.r) * 0.5f, (va.Diffuse.g + vb.Diffuse.g) * 0.5f,
                     (va.Diffuse.b + vb.Diffuse.b) * 0.5f, (va.Diffuse.a + vb.Diffuse.a) * 0.5f};
        v.Norm = va.Norm + vb.Norm;
        v.Norm.Normalise();
        v.NormCalc = va.NormCalc + vb.NormCalc;
        v.NormCalc.Normalise();
      }
      place(v, va, vb);
    }
    // Points 0..2 are the corners, 3..5 the midpoints of edges 0..2; the
    // pieces keep the face's winding. Corner texture coordinates split the
    // same way.
    const CVector2 t[3] = {f.mp0, f.mp1, f.mp2};
    const int pv[6] = {c[0], c[1], c[2], m[0], m[1], m[2]};
    const CVector2 pt[6] = {t[0], t[1], t[2], Mid(t[0], t[1]), Mid(t[1], t[2]), Mid(t[2], t[0])};
    int pieces[4][3];
    int n = 0;
    const int count = std::popcount(unsigned(mask));
    if (count == 0) {
      pieces[n][0] = 0, pieces[n][1] = 1, pieces[n][2] = 2, n++;
    } else if (count == 3) {
      const int k[4][3] = {{0, 3, 5}, {3, 1, 4}, {5, 4, 2}, {3, 4, 5}};
      for (const auto& p : k) pieces[n][0] = p[0], pieces[n][1] = p[1], pieces[n][2] = p[2], n++;
    } else if (count == 1) {
      const int e = mask == 1 ? 0 : mask == 2 ? 1 : 2;
      const int a = e, b = (e + 1) % 3, o = (e + 2) % 3, mid = 3 + e;
      pieces[n][0] = a, pieces[n][1] = mid, pieces[n][2] = o, n++;
      pieces[n][0] = mid, pieces[n][1] = b, pieces[n][2] = o, n++;
    } else {
      // Edges e and e + 1 split, the edge from corner e + 2 back to e whole.
      const int e = (mask & 1) && (mask & 2) ? 0 : (mask & 2) && (mask & 4) ? 1 : 2;
      const int a = e, b = (e + 1) % 3, o = (e + 2) % 3, m1 = 3 + e, m2 = 3 + (e + 1) % 3;
      pieces[n][0] = m1, pieces[n][1] = b, pieces[n][2] = m2, n++;
      pieces[n][0] = a, pieces[n][1] = m1, pieces[n][2] = m2, n++;
      pieces[n][0] = a, pieces[n][1] = m2, pieces[n][2] = o, n++;
    }
    for (int k = 0; k < n; k++) {
      CFace& nf2 = r->Faces[out++];
      nf2 = f;
      nf2.Init(pv[pieces[k][0]], pv[pieces[k][1]], pv[pieces[k][2]]);
      nf2.mp0 = pt[pieces[k][0]];
      nf2.mp1 = pt[pieces[k][1]];
      nf2.mp2 = pt[pieces[k][2]];
    }
  }
  r->SetFaces();
  r->InheritSettings(src);
  if (!full) r->CalculateNormals(-1);
  return r;
}

auto Every = [](int, int, int) { return true; };

}  // namespace

CObject3D* CObject3D::Tesselate2full() { return Split(this, true, Every); }
CObject3D* CObject3D::Tesselate2() { return Split(this, false, Every); }

CObject3D* CObject3D::TesselateSelected2(int tag) {
  return Split(this, false, [this, tag](int f, int, int) { return Faces[f].tag == tag; });
}

CObject3D* CObject3D::TesselateLength2(float L) {
  return Split(this, false, [this, L](int, int a, int b) {
    return (Vertices[a].Stok - Vertices[b].Stok).Norme() > L;
  });
}

namespace {

bool Sound(const CObject3D& o) {
  if (o.nFaces <= 0 || o.nVertices <= 0 || !o.Faces || !o.Vertices) return false;
  for (int i = 0; i < o.nFaces; i++)
    if (!FaceCornersIn(o.Faces[i], o.nVertices)) return false;
  return true;
}

}  // namespace

CObject3D* SplitEdges2(const CObject3D& o) {
  if (!Sound(o)) return nullptr;
  const CVertex* v = o.Vertices;
  return Split(&o, false, [v](int, int a, int b) { return v[a].mark != 0 && v[b].mark != 0; });
}

CObject3D* RTPatch2(const CObject3D& o, int sign) {
  if (!Sound(o)) return nullptr;
  const float s = sign > 0 ? 1.0f : sign < 0 ? -1.0f : 0.0f;
  // The cubic edge curve of the two corner normals at its middle:
  // (A + B) / 2 - (wab Na + wba Nb) / 8, with wab = (B - A) . Na.
  return Split(&o, false, Every, [s](CVertex& m, const CVertex& a, const CVertex& b) {
    const float wab = dot(b.Stok - a.Stok, a.Norm), wba = dot(a.Stok - b.Stok, b.Norm);
    m.Stok = m.Stok - (a.Norm * wab + b.Norm * wba) * (0.125f * s);
  });
}

CObject3D* CObject3D::TesselateLength42(float L) {
  const float L2 = L * L;
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    int longEdge = 0;
    if (FaceCornersIn(f, nVertices)) {
      const int c[3] = {f.n0, f.n1, f.n2};
      for (int e = 0; e < 3 && !longEdge; e++) {
        const CVector d = Vertices[c[e]].Stok - Vertices[c[(e + 1) % 3]].Stok;
        longEdge = (d.x * d.x + d.y * d.y) + d.z * d.z > L2;
      }
    }
    f.tag = longEdge;
  }
  CObject3D* r = Split(this, false, [this](int f, int, int) { return Faces[f].tag == 1; });
  for (int i = 0; i < r->nFaces; i++) r->Faces[i].tag = 0;
  return r;
}

CObject3D CObject3D::TesselateLength4(float L) {
  CObject3D* r = TesselateLength42(L);
  CObject3D out(std::move(*r));
  delete r;
  return out;
}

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
