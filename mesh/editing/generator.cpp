// The mesh accumulator: pools, the whole-mesh and triangle appends, the
// result meshes and the distance sorts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <vector>

#include "mesh/editing/generator.h"
#include "mesh/editing/generator_pool.h"

// The attributes an append takes from a source face, its corners aside.
void CopyPooledFaceFields(CFace& d, const CFace& s, bool computedNormal, bool tag2) {
  d.Norm = computedNormal ? s.NormCalc : s.Norm;
  d.tag = s.tag;
  if (tag2) d.tag2 = s.tag2;
  d.nT = s.nT;
  d.nT2 = s.nT2;
  d.mark = s.mark;
  d.nL = s.nL;
  d.nLV = s.nLV;
  d.flag2 = s.flag2;
  d.mp0 = s.mp0;
  d.mp1 = s.mp1;
  d.mp2 = s.mp2;
}

namespace {

// Which source fields a whole-mesh append takes.
enum class From { Stored, Calculated };

struct AppendKind {
  From geometry;
  bool vertexTagFixed;  // vertex tag and Fixed
  bool vertexMark;
  bool faceTag2;
  bool inverse;  // corners first, third, second
};

void CopyFaceFields(CFace& d, const CFace& s, From geometry, bool tag2) {
  CopyPooledFaceFields(d, s, geometry == From::Calculated, tag2);
}

// Every vertex that fits, then every face whose corners all fit.
void AppendMesh(CGenerator* g, const CObject3D* o, const AppendKind& k) {
  if (!o) return;
  const int V0 = g->nVertices;
  int copied = 0;
  for (int j = 0; j < o->nVertices; j++) {
    int slot;
    CVertex* v = PoolVertex(g, slot);
    if (!v) continue;
    copied++;
    const CVertex& s = o->Vertices[j];
    v->Stok = k.geometry == From::Stored ? s.Stok : s.Calc;
    v->Norm = k.geometry == From::Stored ? s.Norm : s.NormCalc;
    v->Map = s.Map;
    v->Diffuse = s.Diffuse;
    v->Map2 = s.Map2;
    if (k.vertexTagFixed) {
      v->tag = s.tag;
      v->Fixed = s.Fixed;
    }
    if (k.vertexMark) v->mark = s.mark;
  }
  auto pooled = [&](int i) { return i >= 0 && i < copied ? V0 + i : -1; };
  for (int j = 0; j < o->nFaces; j++) {
    const CFace& s = o->Faces[j];
    const int a = pooled(s.n0), b = pooled(k.inverse ? s.n2 : s.n1), c = pooled(k.inverse ? s.n1 : s.n2);
    CFace* f = PoolFace(g, a, b, c);
    if (!f) continue;
    CopyFaceFields(*f, s, k.geometry, k.faceTag2);
    PoolKeep(g);
  }
}

void AppendTriangle(CGenerator* g, const CVector* p, const CVector* n) {
  // Three vertices and a face, or nothing: half a triangle is no use.
  if (g->nVertices > g->maxVertices - 3 || g->nFaces >= g->maxFaces) {
    g->droppedVertices += 3;
    g->droppedFaces++;
    return;
  }
  int slot[3];
  for (int k = 0; k < 3; k++) {
    CVertex* v = PoolVertex(g, slot[k]);
    v->Stok = p[k];
    if (n) v->Norm = n[k];
  }
  PoolFace(g, slot[0], slot[1], slot[2]);
  PoolKeep(g);
}

// A new mesh of the pool's vertices and faces with the result fields.
CObject3D* Result(const CGenerator* g) {
  CObject3D* r = new CObject3D;
  r->Init(g->nVertices, g->nVertices > 0 ? g->nFaces : 0);
  for (int i = 0; i < r->nVertices; i++) {
    CVertex& d = r->Vertices[i];
    const CVertex& s = g->Vertices[i];
    memset(&d, 0, sizeof d);
    d.Stok = s.Stok;
    d.Norm = s.Norm;
    d.Map = s.Map;
    d.Diffuse = s.Diffuse;
    d.Map2 = s.Map2;
    d.tag = s.tag;
    d.Fixed = s.Fixed;
    d.mark = s.mark;
  }
  for (int i = 0; i < r->nFaces; i++) {
    CFace& d = r->Faces[i];
    const CFace& s = g->Faces[i];
    memset(&d, 0, sizeof d);
    d.Init(s.n0, s.n1, s.n2);
    CopyFaceFields(d, s, From::Stored, true);
  }
  r->Coo = CVector{0, 0, 0};
  r->Rot = CVector{0, 0, 0};
  r->SetFaces();
  return r;
}

// A float's bits as an unsigned key in the float order (negative values
// below positive ones, larger magnitudes further out).
inline uint32_t OrderedBits(float k) {
  uint32_t u;
  memcpy(&u, &k, 4);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Sorts the pool faces by a key, smallest first; a NaN key counts as
// smallest and equal keys keep their order. Each face's key stays in coef.
// The order is a stable radix sort of the keys' bits, in three passes of
// 11 bits (a pass whose digit is the same for every face is skipped): the
// order of a comparison sort of (key, index), NaN first, zeros of either
// sign equal, in linear time.
template <class Key>
void SortFaces(CGenerator* g, Key key) {
  const int n = g->nFaces;
  if (n <= 1) {
    if (n == 1) g->Faces[0].coef = key(g->Faces[0]);
    return;
  }
  thread_local std::vector<uint32_t> keys, keys2;
  thread_local std::vector<int> order, order2;
  thread_local std::vector<float> coefs;
  keys.resize((size_t)n);
  keys2.resize((size_t)n);
  order.resize((size_t)n);
  order2.resize((size_t)n);
  coefs.resize((size_t)n);
  // Only the corners are read here; the keys go into coef as the records
  // move, so this pass dirties no face record.
  uint32_t lo = UINT32_MAX, hi = 0;
  for (int i = 0; i < n; i++) {
    const float k = key(g->Faces[i]);
    coefs[i] = k;
    // NaN below everything (-INF's bits map above 0); -0 as +0.
    const uint32_t b = std::isnan(k) ? 0u : OrderedBits(k == 0 ? 0.0f : k);
    keys[i] = b;
    lo = std::min(lo, b);
    hi = std::max(hi, b);
  }
  // Keys within 2^24 of the smallest are sorted on their offset from it in
  // two passes of 12 bits (same order: the offset keeps the keys' order),
  // others in three passes of 11 bits.
  const bool narrow = hi - lo < (1u << 24);
  const int passes = narrow ? 2 : 3, bits = narrow ? 12 : 11;
  const uint32_t base = narrow ? lo : 0u, mask = (1u << bits) - 1;
  constexpr int kMaxDigits = 1 << 12;
  std::vector<int> counts((size_t)3 * kMaxDigits, 0);
  for (int i = 0; i < n; i++) {
    const uint32_t b = keys[i] - base;
    keys[i] = b;
    for (int pass = 0; pass < passes; pass++) counts[(size_t)pass * kMaxDigits + ((b >> (pass * bits)) & mask)]++;
  }
  bool placed = false;  // order holds a permutation
  for (int pass = 0; pass < passes; pass++) {
    int* c = &counts[(size_t)pass * kMaxDigits];
    const int shift = pass * bits;
    if (c[(keys[0] >> shift) & mask] == n) continue;  // one digit for all
    int sum = 0;
    for (uint32_t d = 0; d <= mask; d++) {
      const int t = c[d];
      c[d] = sum;
      sum += t;
    }
    for (int i = 0; i < n; i++) {
      const uint32_t b = keys[i];
      const int at = c[(b >> shift) & mask]++;
      keys2[at] = b;
      order2[at] = placed ? order[i] : i;
    }
    keys.swap(keys2);
    order.swap(order2);
    placed = true;
  }
  if (!placed) std::iota(order.begin(), order.end(), 0);
  // The records move in place along the permutation's cycles: place j takes
  // the record from order[j], whose own place is filled next. Each record is
  // read once and written where it was just read from, with no spare array
  // to fill and copy back; faces already in place are not moved. A second
  // cursor runs ahead along the cycle to fetch the records soon needed.
  // Visited places get order[j] = -1.
  CFace* F = g->Faces;
  int* ord = order.data();
  const float* kf = coefs.data();
  constexpr int kAhead = 8;
  for (int i = 0; i < n; i++) {
    int from = ord[i];
    if (from < 0) continue;
    if (from == i) {
      F[i].coef = kf[i];
      continue;
    }
    int ahead = from;
    for (int s = 0; s < kAhead && ahead != i; s++) {
      __builtin_prefetch(&F[ahead]);
      ahead = ord[ahead];
    }
    CFace held;
    memcpy(static_cast<void*>(&held), &F[i], sizeof(CFace));
    int j = i;
    while (from != i) {
      if (ahead != i) {
        __builtin_prefetch(&F[ahead]);
        ahead = ord[ahead];
      }
      memcpy(static_cast<void*>(&F[j]), &F[from], sizeof(CFace));
      F[j].coef = kf[from];
      ord[j] = -1;
      j = from;
      from = ord[j];
    }
    memcpy(static_cast<void*>(&F[j]), &held, sizeof(CFace));
    F[j].coef = kf[i];
    ord[j] = -1;
  }
}

}  // namespace

CGenerator::CGenerator() : CGenerator(GENERATOR_DEFAULT_VERTICES, GENERATOR_DEFAULT_FACES) {}

// The vertex pool starts with every mark 0. It comes zeroed from calloc,
// which for a large pool takes fresh pages from the system without writing
// them: a pool of 1.5M vertices (160 MB) costs nothing until its vertices
// are used, where setting each mark wrote every page of it.
static_assert(std::is_trivially_default_constructible_v<CVertex> && std::is_trivially_destructible_v<CVertex>,
              "the vertex pool is allocated as plain zeroed memory");

CGenerator::CGenerator(int nv, int nf) {
  maxVertices = std::max(nv, 0);
  maxFaces = std::max(nf, 0);
  Vertices = static_cast<CVertex*>(std::calloc(std::max<size_t>(size_t(maxVertices), 1), sizeof(CVertex)));
  if (!Vertices) maxVertices = 0;
  Faces = new CFace[(size_t)maxFaces];
}

CGenerator::~CGenerator() {
  std::free(Vertices);
  delete[] Faces;
}

void CGenerator::Add(CObject3D* o) { AppendMesh(this, o, {From::Stored, true, true, false, false}); }
void CGenerator::AddCalc(CObject3D* o) { AppendMesh(this, o, {From::Calculated, true, true, true, false}); }
void CGenerator::AddInverse(CObject3D* o) { AppendMesh(this, o, {From::Stored, false, false, false, true}); }

void CGenerator::AddMatrix(CObject3D* o, CMatrix m) {
  if (!o) return;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    const CVector p = v.Stok, n = v.Norm;
    const float* e = m.m;
    v.Calc = CVector{p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
                     p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
    v.NormCalc = CVector{n.x * e[0] + n.y * e[4] + n.z * e[8], n.x * e[1] + n.y * e[5] + n.z * e[9],
                         n.x * e[2] + n.y * e[6] + n.z * e[10]};
  }
  AppendMesh(this, o, {From::Calculated, true, false, true, false});
}

void CGenerator::AddCalcTess(CObject3D* o) {
  if (!o) return;
  CVector mx{-10000000.0f, -10000000.0f, -10000000.0f}, mn{10000000.0f, 10000000.0f, 10000000.0f};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    mx = CVector{std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    mn = CVector{std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
  }
  const float ex = std::max(mx.x - mn.x, 1.0f), ey = std::max(mx.y - mn.y, 1.0f), ez = std::max(mx.z - mn.z, 1.0f);
  // Sparse meshes (large volume per face) are split so that what is built
  // from the pool gets enough vertices.
  const bool plain = o->nFaces == 0 || ex * ey * ez / (float)o->nFaces >= 16.0f;
  CObject3D* copy = plain ? o->Duplicate2() : o->Tesselate2full();
  AddCalc(copy);
  copy->Free();
  delete copy;
}

void CGenerator::AddTri(const CVector& p0, const CVector& p1, const CVector& p2) {
  const CVector p[3] = {p0, p1, p2};
  AppendTriangle(this, p, nullptr);
}

void CGenerator::AddTriNorm(const CVector& p0, const CVector& n0, const CVector& p1, const CVector& n1,
                            const CVector& p2, const CVector& n2) {
  const CVector p[3] = {p0, p1, p2}, n[3] = {n0, n1, n2};
  AppendTriangle(this, p, n);
}

CObject3D* CGenerator::pResObjet() { return Result(this); }
CObject3D* CGenerator::pResObjetMap2() { return Result(this); }

CObject3D CGenerator::ResObjet() {
  CObject3D r;
  r.Init(nVertices, nVertices > 0 ? nFaces : 0);
  for (int i = 0; i < r.nVertices; i++) {
    CVertex& d = r.Vertices[i];
    const CVertex& s = Vertices[i];
    memset(&d, 0, sizeof d);
    d.Stok = s.Stok;
    d.Norm = s.Norm;
    d.Map = s.Map;
    d.Map2 = s.Map2;
    d.Diffuse = s.Diffuse;
  }
  for (int i = 0; i < r.nFaces; i++) {
    CFace& d = r.Faces[i];
    const CFace& s = Faces[i];
    memset(&d, 0, sizeof d);
    d.Init(s.n0, s.n1, s.n2);
    d.Norm = s.Norm;
    d.tag = s.tag;
    d.nT = s.nT;
    d.mp0 = s.mp0;
    d.mp1 = s.mp1;
    d.mp2 = s.mp2;
  }
  r.SetFaces();
  return r;
}

void CGenerator::SetFaces() {
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    f.v0 = &Vertices[f.n0];
    f.v1 = &Vertices[f.n1];
    f.v2 = &Vertices[f.n2];
  }
}

void CGenerator::Tri(CVector p) {
  // Each vertex's squared distance is worked out once, in pool order: the
  // faces' corners, read through faces already sorted by an earlier view,
  // would fetch scattered vertex records, while the distances fit in cache.
  // A face naming no pooled vertex reads its corner as before.
  thread_local std::vector<float> dist;
  const int nv = std::max(nVertices, 0);
  dist.resize((size_t)nv);
  for (int i = 0; i < nv; i++) dist[i] = (Vertices[i].Stok - p).NormeCarree();
  const float* d = dist.data();
  const auto corner = [this, d, nv, p](int n) {
    return (unsigned)n < (unsigned)nv ? d[n] : (Vertices[n].Stok - p).NormeCarree();
  };
  // The square root of the largest squared distance is the largest distance.
  SortFaces(this, [corner](const CFace& f) {
    const float a = corner(f.n0), b = corner(f.n1), c = corner(f.n2);
    return std::sqrt(std::max(a, std::max(b, c)));
  });
}

void CGenerator::Tric(CVector p) {
  // The positions are copied once in pool order into a packed array, so the
  // corner reads of faces sorted by an earlier view land in 12-byte records
  // instead of scattered vertex records.
  thread_local std::vector<CVector> packed;
  const int nv = std::max(nVertices, 0);
  packed.resize((size_t)nv);
  for (int i = 0; i < nv; i++) packed[i] = Vertices[i].Stok;
  const CVector* q = packed.data();
  const auto corner = [this, q, nv](int n) -> const CVector& {
    return (unsigned)n < (unsigned)nv ? q[n] : Vertices[n].Stok;
  };
  SortFaces(this, [corner, p](const CFace& f) {
    const CVector c = (corner(f.n0) + corner(f.n1) + corner(f.n2)) * 0.33333334f;
    return std::sqrt((c - p).NormeCarree());
  });
}
