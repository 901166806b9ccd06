// Smooth subdivision by edge thirds (nine faces per face) or midpoints
// (four), a position weld and two smoothing passes of the interior.
#include "mesh/editing/smooth.h"

#include <algorithm>
#include <cstring>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

void free_smooth(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

uint64_t smooth_pair_key(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

size_t smooth_hash_pair(int a, int b) {
  uint64_t k = smooth_pair_key(a, b) * 0x9E3779B97F4A7C15ull;
  return size_t(k ^ (k >> 29));
}

float smooth_dist2(const CVector& a, const CVector& b) { return (a - b).NormeCarree(); }

bool qualifies(const CObject3D* o, const CFace& f) {
  const CVector &p0 = o->Vertices[f.n0].Stok, &p1 = o->Vertices[f.n1].Stok, &p2 = o->Vertices[f.n2].Stok;
  return smooth_dist2(p0, p1) > SMALLF && smooth_dist2(p1, p2) > SMALLF && smooth_dist2(p2, p0) > SMALLF;
}

// A vertex placed a fraction t along from a to b, taking a's other fields.
CVertex smooth_along(const CVertex& a, const CVertex& b, float t, const CVertex& fields) {
  CVertex v = fields;
  v.Stok = a.Stok + (b.Stok - a.Stok) * t;
  v.Map.x = a.Map.x + (b.Map.x - a.Map.x) * t;
  v.Map.y = a.Map.y + (b.Map.y - a.Map.y) * t;
  v.tag = 0;
  v.mark = 0;
  return v;
}

CFace smooth_corners(const CFace& src, int a, int b, int c) {
  CFace f = src;
  f.Init(a, b, c);
  return f;
}

// The open border from the neighbour records: an edge a-b that only one
// face uses puts b once in a's record (each face on the edge adds it once).
std::vector<uint8_t> border_vertices(const CObject3D* o, const SmoothingNeighbours& records) {
  std::vector<uint8_t> border(size_t(o->nVertices), 0);
  std::vector<int> seen(size_t(o->nVertices), 0);
  for (int a = 0; a < o->nVertices; a++) {
    const int* ids = records.Of(a);
    const int n = records.Count(a);
    for (int k = 0; k < n; k++) seen[size_t(ids[k])]++;
    for (int k = 0; k < n; k++) {
      if (seen[size_t(ids[k])] == 1) border[size_t(a)] = border[size_t(ids[k])] = 1;
    }
    for (int k = 0; k < n; k++) seen[size_t(ids[k])] = 0;
  }
  return border;
}

// True when some face corner's mapping differs from its vertex's: only
// then are there seams to split again.
bool has_seams(const CObject3D* o) {
  const float t = SMALLF * SMALLF;
  const auto differs = [t](const CVector2& a, const CVector2& b) {
    const float du = a.x - b.x, dv = a.y - b.y;
    return du * du + dv * dv > t;
  };
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (differs(F.mp0, o->Vertices[F.n0].Map) || differs(F.mp1, o->Vertices[F.n1].Map) ||
        differs(F.mp2, o->Vertices[F.n2].Map))
      return true;
  }
  return false;
}

// The attribute carry-over of a rebuilt mesh.
void smooth_carry(CObject3D* w, const CObject3D* obj) {
  w->InheritSettings(obj);
  memcpy(w->Params, obj->Params, sizeof w->Params);
  w->Attribut4 = obj->Attribut4;
  naming(w->Name, obj->Name);
}

CObject3D* smooth_level(CObject3D* obj, bool full) {
  CObject3D* w = NurbsSplitWeld(obj, full);
  if (!w) return nullptr;
  NurbsSmooth(w);
  for (int v = 0; v < w->nVertices; v++) w->Vertices[v].mark = 1;
  for (int f = 0; f < w->nFaces; f++) w->Faces[f].tag = 0, w->Faces[f].tag2 = 0;
  if (has_seams(w)) {
    w->SetMappingVerticesFromFaces();
  } else {
    // No corner disagrees with its vertex: the split would give the same
    // arrays; its other effects are the corner counts in the vertex tags
    // and the normals.
    for (int v = 0; v < w->nVertices; v++) w->Vertices[v].tag = 0;
    for (int f = 0; f < w->nFaces; f++)
      for (int c : {w->Faces[f].n0, w->Faces[f].n1, w->Faces[f].n2}) w->Vertices[c].tag++;
    w->CalculateNormals(-1);
  }
  for (int f = 0; f < w->nFaces; f++) w->Faces[f].tag = 0, w->Faces[f].tag2 = 0;
  smooth_carry(w, obj);
  return w;
}

CObject3D* smooth_selective(CObject3D* obj, bool full) {
  if (!MeshFacesSound(obj)) return nullptr;
  int selected = 0;
  for (int f = 0; f < obj->nFaces; f++) selected += obj->Faces[f].tag2 != 0;
  CObject3D* result = nullptr;
  if (selected > 0 && selected < obj->nFaces) {
    for (int f = 0; f < obj->nFaces; f++) obj->Faces[f].tag = obj->Faces[f].tag2;
    CObject3D* rest = obj->DuplicateSelected2(0);
    if (rest) {
      CObject3D* sel = obj->DuplicateSelected2(1);
      CObject3D* sub = sel ? smooth_level(sel, full) : nullptr;
      free_smooth(sel);
      if (sub) rest->Add(sub);
      free_smooth(sub);
      result = rest;
    } else {
      result = obj->Duplicate2();
    }
  } else {
    result = smooth_level(obj, full);
  }
  if (result) CleanNaN(result);
  return result;
}

}  // namespace

// ---- edge list ---------------------------------------------------------

void SubdivisionEdgeList::EDGELIST_Init(const CObject3D* o, int n) {
  obj_ = o;
  capacity_ = size_t(std::max(n, 0));
  list_.clear();
  list_.reserve(capacity_);
  size_t slots = 16;
  while (slots < capacity_ * 2) slots <<= 1;
  slots_.assign(slots, -1);
}

int SubdivisionEdgeList::EDGELIST_AddEdge(int a, int b) {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t h = smooth_hash_pair(a, b) & mask;; h = (h + 1) & mask) {
    const int at = slots_[h];
    if (at < 0) {
      if (list_.size() >= capacity_) return -1;
      slots_[h] = int(list_.size());
      list_.push_back(Entry{a, b, 0, {0, 0, 0}, a + b});
      return slots_[h];
    }
    if (list_[size_t(at)].a == a && list_[size_t(at)].b == b) return at;
  }
}

int SubdivisionEdgeList::EDGELIST_WitchEdge(int a, int b) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t h = smooth_hash_pair(a, b) & mask;; h = (h + 1) & mask) {
    const int at = slots_[h];
    if (at < 0) return -1;
    if (list_[size_t(at)].a == a && list_[size_t(at)].b == b) return at;
  }
}

void SubdivisionEdgeList::EDGELIST_Free() {
  std::vector<Entry>().swap(list_);
  std::vector<int>().swap(slots_);
  capacity_ = 0;
  obj_ = nullptr;
}

// ---- neighbourhoods ----------------------------------------------------

void SmoothingNeighbours::Build(const CObject3D* o) {
  const size_t n = size_t(std::max(o->nVertices, 0));
  start_.assign(n + 1, 0);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    start_[size_t(F.n0) + 1] += 2;
    start_[size_t(F.n1) + 1] += 2;
    start_[size_t(F.n2) + 1] += 2;
  }
  for (size_t v = 0; v < n; v++) start_[v + 1] += start_[v];
  ids_.assign(size_t(start_[n]), 0);
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    for (int k = 0; k < 3; k++) {
      int& at = fill[size_t(c[k])];
      ids_[size_t(at++)] = c[(k + 1) % 3];
      ids_[size_t(at++)] = c[(k + 2) % 3];
    }
  }
}

template <class PositionOf>
bool SmoothingNeighbours::mean_of(int v, CVector& out, PositionOf position) const {
  if (v < 0 || size_t(v) + 1 >= start_.size()) return false;
  const int n = Count(v);
  if (n == 0) return false;
  CVector sum{0, 0, 0};
  const int* ids = Of(v);
  for (int k = 0; k < n; k++) sum += position(ids[k]);
  out = sum * (1.0f / float(n));
  return true;
}

bool SmoothingNeighbours::medium2(const CObject3D* o, int v, CVector& out) const {
  return mean_of(v, out, [o](int i) -> const CVector& { return o->Vertices[i].Stok; });
}

bool SmoothingNeighbours::medium2(const CVector* positions, int v, CVector& out) const {
  return mean_of(v, out, [positions](int i) -> const CVector& { return positions[i]; });
}

CVector medium(CObject3D* o, int v) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].mark = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    for (int k = 0; k < 3; k++)
      if (c[k] == v) o->Vertices[c[(k + 1) % 3]].mark = o->Vertices[c[(k + 2) % 3]].mark = 1;
  }
  CVector sum{0, 0, 0};
  int n = 0;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].mark) sum += o->Vertices[i].Stok, n++;
  return n ? sum * (1.0f / float(n)) : sum;
}

bool closy(const CObject3D* o, int a, int b) {
  if (a < 0 || b < 0 || a >= o->nVertices || b >= o->nVertices) return false;
  const CVertex &A = o->Vertices[a], &B = o->Vertices[b];
  const float du = A.Map.x - B.Map.x, dv = A.Map.y - B.Map.y;
  return A.Fixed == B.Fixed && smooth_dist2(A.Stok, B.Stok) < SMALLF && du * du + dv * dv < SMALLF;
}

// ---- the subdivision -----------------------------------------------------

CObject3D* NurbsSplitWeld(CObject3D* obj, bool full) {
  if (!MeshFacesSound(obj) || obj->nFaces == 0) return nullptr;
  obj->SetFaces();
  obj->ReorderY();
  int qualified = 0;
  for (int f = 0; f < obj->nFaces; f++) {
    CFace& F = obj->Faces[f];
    F.tag = qualifies(obj, F) ? 1 : 0;
    qualified += F.tag;
  }
  if (qualified == 0) return nullptr;
  SubdivisionEdgeList edges;
  edges.EDGELIST_Init(obj, 3 * obj->nFaces);
  for (int f = 0; f < obj->nFaces; f++) {
    const CFace& F = obj->Faces[f];
    if (!F.tag) continue;
    edges.EDGELIST_AddEdge(F.n0, F.n1);
    edges.EDGELIST_AddEdge(F.n1, F.n2);
    edges.EDGELIST_AddEdge(F.n2, F.n0);
  }
  const long long nv = obj->nVertices, nf = obj->nFaces, ne = edges.count();
  const long long vertices = full ? nv + nf + 2 * ne : nv + ne;
  const long long faces = (full ? 9LL : 4LL) * qualified;
  if (vertices > 0x7fffffff || faces > 0x7fffffff) return nullptr;
  auto* out = new CObject3D;
  naming(out->Name, obj->Name);
  out->Init(int(vertices), int(faces));
  for (int v = 0; v < obj->nVertices; v++) out->Vertices[v] = obj->Vertices[v];
  const auto& list = edges.EDGELIST_List();
  for (size_t j = 0; j < list.size(); j++) {
    const CVertex &a = obj->Vertices[list[j].a], &b = obj->Vertices[list[j].b];
    if (full) {
      out->Vertices[nv + 2 * j] = smooth_along(a, b, 1.0f / 3.0f, a);
      out->Vertices[nv + 2 * j + 1] = smooth_along(a, b, 2.0f / 3.0f, b);
    } else {
      out->Vertices[nv + j] = smooth_along(a, b, 0.5f, a);
    }
  }
  if (full)
    for (int f = 0; f < obj->nFaces; f++) {
      const CFace& F = obj->Faces[f];
      const CVertex &a = obj->Vertices[F.n0], &b = obj->Vertices[F.n1], &c = obj->Vertices[F.n2];
      CVertex k = a;  // the reserved slot of an unqualified face sits on its first corner
      k.tag = 0;
      k.mark = 0;
      if (F.tag) {
        k.Stok = (a.Stok + b.Stok + c.Stok) * (1.0f / 3.0f);
        k.Map.x = (a.Map.x + b.Map.x + c.Map.x) / 3.0f;
        k.Map.y = (a.Map.y + b.Map.y + c.Map.y) / 3.0f;
      }
      out->Vertices[nv + 2 * ne + f] = k;
    }
  int at = 0;
  for (int f = 0; f < obj->nFaces; f++) {
    const CFace& F = obj->Faces[f];
    if (!F.tag) continue;
    const int e01 = edges.EDGELIST_WitchEdge(F.n0, F.n1), e12 = edges.EDGELIST_WitchEdge(F.n1, F.n2),
              e20 = edges.EDGELIST_WitchEdge(F.n2, F.n0);
    const int i0 = F.n0, i1 = F.n1, i2 = F.n2;
    CFace* o = out->Faces + at;
    if (full) {
      const int p01 = int(nv + 2 * e01), q01 = p01 + 1, p12 = int(nv + 2 * e12), q12 = p12 + 1;
      const int p20 = int(nv + 2 * e20), q20 = p20 + 1, k = int(nv + 2 * ne + f);
      o[0] = smooth_corners(F, i0, p01, q20);
      o[1] = smooth_corners(F, q20, p01, k);
      o[2] = smooth_corners(F, k, p01, q01);
      o[3] = smooth_corners(F, k, q01, p12);
      o[4] = smooth_corners(F, p12, q01, i1);
      o[5] = smooth_corners(F, q20, k, p20);
      o[6] = smooth_corners(F, p20, k, q12);
      o[7] = smooth_corners(F, q12, k, p12);
      o[8] = smooth_corners(F, q12, i2, p20);
      at += 9;
    } else {
      const int m01 = int(nv + e01), m12 = int(nv + e12), m20 = int(nv + e20);
      o[0] = smooth_corners(F, i0, m01, m20);
      o[1] = smooth_corners(F, m01, i1, m12);
      o[2] = smooth_corners(F, m12, i2, m20);
      o[3] = smooth_corners(F, m01, m12, m20);
      at += 4;
    }
  }
  edges.EDGELIST_Free();
  out->SetFaces();
  out->SetMappingFacesFromVertices();
  // The weld looks at every corner: the selection marks would restrict it
  // to the selected ones (the smoothing clears them afterwards anyway).
  for (int f = 0; f < out->nFaces; f++) out->Faces[f].tag2 = 0;
  CObject3D* w = ConvertLinear(out, SMALLF, 100, 1);
  free_smooth(out);
  return w;
}

void NurbsSmooth(CObject3D* w) {
  if (!w || !MeshFacesSound(w)) return;
  SmoothingNeighbours records;
  records.Build(w);
  const std::vector<uint8_t> border = border_vertices(w, records);
  // The passes read and move a flat copy of the positions (the records are
  // large and the neighbours scattered), written back at the end.
  std::vector<CVector> at(size_t(w->nVertices));
  for (int v = 0; v < w->nVertices; v++) {
    w->Vertices[v].Calc2 = w->Vertices[v].Stok;
    w->Vertices[v].tag = border[size_t(v)] ? 0 : 1;
    at[size_t(v)] = w->Vertices[v].Stok;
  }
  std::vector<uint8_t> moved(size_t(w->nVertices), 0);
  for (int pass = 0; pass < 2; pass++)
    for (int v = 0; v < w->nVertices; v++) {
      if (border[size_t(v)]) continue;
      CVector m;
      if (records.medium2(at.data(), v, m)) {
        at[size_t(v)] = m;
        moved[size_t(v)] = 1;
      }
    }
  for (int v = 0; v < w->nVertices; v++) {
    if (!moved[size_t(v)]) continue;
    w->Vertices[v].Stok = at[size_t(v)];
    w->Vertices[v].Fixed = -1;
  }
}

CObject3D* levelnurbs(CObject3D* obj) { return smooth_level(obj, true); }
CObject3D* levelnurbslow(CObject3D* obj) { return smooth_level(obj, false); }
CObject3D* nurbs(CObject3D* obj) { return smooth_selective(obj, true); }
CObject3D* nurbslow(CObject3D* obj) { return smooth_selective(obj, false); }
