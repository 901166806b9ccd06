#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/grid.h"
#include "mesh/object3d.h"


// ---- face normals -----------------------------------------------------------

// CVector::Norme and CVector::Normalise with the same operations in the
// same order, so the results are the same bits, but inline: the loops
// below run once per face and vertex of every mesh a scene loads.
static inline float Length(const CVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

static inline void Normalise(CVector& v) {
  const float l = Length(v);
  if (l > 0.0f) {
    const float k = 1.0f / l;
    v.x *= k;
    v.y *= k;
    v.z *= k;
  }
}

// Normal at corner k from the unit edges to the corner before and after it,
// in the orientation (P2 - P0) x (P1 - P0). False when the corner is unusable.
static bool CornerNormal(const CVector& pk, const CVector& prev, const CVector& next, CVector& n) {
  CVector a = prev - pk, b = next - pk;
  float la = Length(a), lb = Length(b);
  if (!(la > SMALLF && lb > SMALLF)) return false;
  a = a * (1.0f / la);
  b = b * (1.0f / lb);
  if (!(std::fabs(dot(a, b)) < 1.0f - SMALLF)) return false;
  n = cross(a, b);
  Normalise(n);
  return true;
}

static bool RobustNormal(const CVector& p0, const CVector& p1, const CVector& p2, CVector& n) {
  if (CornerNormal(p0, p2, p1, n)) return true;
  if (CornerNormal(p1, p0, p2, n)) return true;
  if (CornerNormal(p2, p1, p0, n)) return true;
  n = CVector{0, 0, 0};
  return false;
}

static inline CVector Corner0(const CVector& p0, const CVector& p1, const CVector& p2) {
  return cross(p2 - p0, p1 - p0);
}

static inline const CVector& P(const CObject3D* o, int i) { return o->Vertices[i].Stok; }

bool FaceNormalePrecalc(CFace* f, CObject3D* o) {
  bool ok = RobustNormal(P(o, f->n0), P(o, f->n1), P(o, f->n2), f->Norm);
  o->Vertices[f->n0].Norm += f->Norm;
  o->Vertices[f->n1].Norm += f->Norm;
  o->Vertices[f->n2].Norm += f->Norm;
  return ok;
}

bool FaceNormalePrecalcTag(CFace* f, CObject3D* o) {
  bool ok = RobustNormal(P(o, f->n0), P(o, f->n1), P(o, f->n2), f->Norm);
  const int c[3] = {f->n0, f->n1, f->n2};
  for (int i : c)
    if (o->Vertices[i].tag == 0) o->Vertices[i].Norm += f->Norm;
  return ok;
}

bool FaceNormalePrecalcBase(CFace* f, CObject3D* o) {
  f->Norm = Corner0(P(o, f->n0), P(o, f->n1), P(o, f->n2));
  f->Norm.Normalise();
  return true;
}

bool FaceNormalePrecalcBase2(CFace* f, CObject3D* o) {
  CVertex* v = o->Vertices;
  f->NormCalc = Corner0(v[f->n0].Calc, v[f->n1].Calc, v[f->n2].Calc);
  f->NormCalc.Normalise();
  return true;
}

void FaceNormalePrecalc2(CFace f, CObject3D* o) {
  CVector q = Corner0(P(o, f.n0), P(o, f.n1), P(o, f.n2));
  o->Vertices[f.n0].NormCalc += q;
  o->Vertices[f.n1].NormCalc += q;
  o->Vertices[f.n2].NormCalc += q;
}

void FaceNormalePrecalcXX(CFace& f, CObject3D* o) {
  const CVector &p0 = P(o, f.n0), &p1 = P(o, f.n1), &p2 = P(o, f.n2);
  CVector q0 = Corner0(p0, p1, p2);
  CVector q1 = cross(p0 - p1, p2 - p1);
  f.Norm = q0.Norme() > q1.Norme() ? q0 : q1;
  f.Norm.Normalise();
  o->Vertices[f.n0].Norm += q0;
  o->Vertices[f.n1].Norm += q0;
  o->Vertices[f.n2].Norm += q0;
}

void FaceNormalePrecalcXX2(CFace& f, CObject3D* o) {
  f.Norm = Corner0(P(o, f.n0), P(o, f.n1), P(o, f.n2));
  o->Vertices[f.n0].Norm += f.Norm;
  o->Vertices[f.n1].Norm += f.Norm;
  o->Vertices[f.n2].Norm += f.Norm;
}

// ---- position keys and coincident-vertex groups -----------------------------

static inline int KeyOf(const CVertex& v) {
  int k;
  memcpy(&k, &v.Mass, 4);
  return k;
}

// Writes every vertex's quantised position key into its Mass bits.
static void PositionKeys(CObject3D* o) {
  float lo[3] = {1e7f, 1e7f, 1e7f}, hi[3] = {-1e7f, -1e7f, -1e7f};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    const float c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; a++) {
      if (c[a] < lo[a]) lo[a] = c[a];
      if (c[a] > hi[a]) hi[a] = c[a];
    }
  }
  float span[3];
  for (int a = 0; a < 3; a++) span[a] = hi[a] - lo[a];
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    const float c[3] = {v.Stok.x, v.Stok.y, v.Stok.z};
    int q[3];
    for (int a = 0; a < 3; a++) {
      // A flat axis, and a NaN coordinate, give 0.
      float t = span[a] > 0 ? (c[a] - lo[a]) * 1024.0f / span[a] : 0.0f;
      q[a] = t >= 0 && t <= 1024.0f ? (int)t : 0;
    }
    int key = (int)((unsigned)q[0] + 1024u * (unsigned)q[1] + 1048576u * (unsigned)q[2]);
    memcpy(&v.Mass, &key, 4);
  }
}

// Vertices grouped by equal position key: Order lists vertex indices sorted
// by (key, index), GroupStart[v] .. GroupEnd[v] is the span of v's key.
// Sorts (key << 32 | index) words made in index order by their keys: a
// stable radix sort of the 32-bit keys in three 11-bit passes, which orders
// them as sorting the whole words would.
static void SortByKey(std::vector<uint64_t>& ks) {
  constexpr int kBits = 11, kDigits = 1 << kBits;
  std::vector<uint64_t> tmp(ks.size());
  for (int shift = 32; shift < 64; shift += kBits) {
    std::vector<size_t> start(kDigits + 1, 0);
    for (uint64_t k : ks) start[((k >> shift) & (kDigits - 1)) + 1]++;
    if (start[1] == ks.size()) continue;  // every digit 0: nothing moves
    for (int d = 0; d < kDigits; d++) start[d + 1] += start[d];
    for (uint64_t k : ks) tmp[start[(k >> shift) & (kDigits - 1)]++] = k;
    ks.swap(tmp);
  }
}

struct KeyGroups {
  std::vector<int> order;
  std::vector<int> first;  // per vertex: start of its group in order
  std::vector<int> end;    // per vertex: end of its group in order
  std::vector<int> stamp;  // per vertex: last face that touched it, plus 1

  void Build(const CObject3D* o) {
    int n = o->nVertices;
    std::vector<uint64_t> ks((size_t)n);
    for (int i = 0; i < n; i++) ks[i] = ((uint64_t)(uint32_t)KeyOf(o->Vertices[i]) << 32) | (uint32_t)i;
    SortByKey(ks);
    order.resize(n);
    first.resize(n);
    end.resize(n);
    stamp.assign(n, 0);
    for (int s = 0; s < n;) {
      int e = s;
      while (e < n && (ks[e] >> 32) == (ks[s] >> 32)) e++;
      for (int t = s; t < e; t++) {
        int v = (int)(uint32_t)ks[t];
        order[t] = v;
        first[v] = s;
        end[v] = e;
      }
      s = e;
    }
  }
};

// Which vertices a face's smoothing reaches beyond the key and distance test.
struct SmoothFilter {
  int lo = 0, hi = 0x7FFFFFFF;    // index window
  const GridObject3D* grid = nullptr;
  int cell = -1;                  // the grid cell of the face's centroid
};

static bool GridHolds(const GridObject3D* g, const CVector& p, int cell);

static CVector SmoothNormal(CFace* f, CObject3D* o) {
  f->Norm = Corner0(P(o, f->n0), P(o, f->n1), P(o, f->n2));
  f->Norm.Normalise();
  return f->Norm;
}

// Adds the face normal once to every participating vertex that shares a key
// with a corner and lies within SMALLF (squared) of it.
static void SmoothFace(CFace* f, CObject3D* o, KeyGroups& g, int faceStamp, const SmoothFilter& flt) {
  CVector N = SmoothNormal(f, o);
  CVertex* V = o->Vertices;
  const int corners[3] = {f->n0, f->n1, f->n2};
  for (int c : corners) {
    const CVector& pc = V[c].Stok;
    for (int t = g.first[c]; t < g.end[c]; t++) {
      int j = g.order[t];
      if (g.stamp[j] == faceStamp || V[j].Fixed == 0 || j < flt.lo || j >= flt.hi) continue;
      if (!((V[j].Stok - pc).NormeCarree() < SMALLF)) continue;
      if (flt.grid && !GridHolds(flt.grid, V[j].Stok, flt.cell)) continue;
      g.stamp[j] = faceStamp;
      V[j].Norm += N;
      V[j].tag++;
    }
  }
}

static void SmoothFaceMCV(CFace* f, CObject3D* o) {
  CVector N = SmoothNormal(f, o);
  const int corners[3] = {f->n0, f->n1, f->n2};
  for (int c : corners)
    for (const int* r = o->MCVRow(c); *r >= 0; r++) {
      CVertex& v = o->Vertices[*r];
      if (v.Fixed == 0) continue;
      v.Norm += N;
      v.tag++;
    }
}

static SmoothFilter WindowOf(const CFace* f, const CObject3D* o) {
  SmoothFilter flt;
  int w = o->SortWindow;
  if (w >= 0) {
    int mn = std::min(f->n0, std::min(f->n1, f->n2)), mx = std::max(f->n0, std::max(f->n1, f->n2));
    flt.lo = std::max(0, mn - w);
    flt.hi = std::min(o->nVertices, mx + w);
  }
  return flt;
}

// One face on its own: every participating vertex in the filter's range
// is compared with the corners (the whole-mesh loops below use key groups).
static void SmoothFaceScan(CFace* f, CObject3D* o, const SmoothFilter& flt) {
  CVector N = SmoothNormal(f, o);
  CVertex* V = o->Vertices;
  const int corners[3] = {f->n0, f->n1, f->n2};
  int hi = std::min(flt.hi, o->nVertices);
  for (int j = std::max(flt.lo, 0); j < hi; j++) {
    if (V[j].Fixed == 0) continue;
    if (flt.grid && !GridHolds(flt.grid, V[j].Stok, flt.cell)) continue;
    for (int c : corners)
      if (KeyOf(V[j]) == KeyOf(V[c]) && (V[j].Stok - V[c].Stok).NormeCarree() < SMALLF) {
        V[j].Norm += N;
        V[j].tag++;
        break;
      }
  }
}

void FaceNormalePrecalc_allsmoothing(CFace* f, CObject3D* o) {
  if (o->MCV) return SmoothFaceMCV(f, o);
  SmoothFaceScan(f, o, SmoothFilter());
}

void FaceNormalePrecalc_allsmoothing_a(CFace* f, CObject3D* o) { SmoothFaceScan(f, o, WindowOf(f, o)); }

static SmoothFilter GridFilter(const CFace* f, const CObject3D* o) {
  SmoothFilter flt = WindowOf(f, o);
  const CVector &p0 = P(o, f->n0), &p1 = P(o, f->n1), &p2 = P(o, f->n2);
  float k = 0.33333334f;
  flt.grid = o->Grid;
  flt.cell = o->Grid->CellOf((p0.x + p1.x + p2.x) * k, (p0.y + p1.y + p2.y) * k, (p0.z + p1.z + p2.z) * k);
  return flt;
}

void FaceNormalePrecalc_allsmoothing_a_grid(CFace* f, CObject3D* o) {
  if (!o->Grid) return FaceNormalePrecalc_allsmoothing_a(f, o);
  SmoothFaceScan(f, o, GridFilter(f, o));
}

static bool GridHolds(const GridObject3D* g, const CVector& p, int cell) {
  // Membership follows the filling rule of Affect in mode 0.
  const int counts[3] = {g->nx, g->ny, g->nz};
  const float mins[3] = {g->Mini.x, g->Mini.y, g->Mini.z};
  const float sizes[3] = {g->Size.x, g->Size.y, g->Size.z};
  const float c[3] = {p.x, p.y, p.z};
  int home[3];
  float frac[3];
  for (int a = 0; a < 3; a++) {
    float fa = sizes[a] > 0 ? (c[a] - mins[a]) * (counts[a] - 1) / sizes[a] : 0;
    int ci = fa == fa ? (int)fa : 0;
    if (ci < 0) ci = 0;
    if (ci >= counts[a]) ci = counts[a] - 1;
    home[a] = ci;
    frac[a] = fa - (float)(int)fa;
  }
  if (g->Cell(home[0], home[1], home[2]) == cell) return true;
  for (int a = 0; a < 3; a++) {
    int step = 0;
    if (home[a] > 0 && frac[a] < 0.05f) step = -1;
    else if (home[a] < counts[a] - 1 && frac[a] > 0.95f) step = 1;
    if (!step) continue;
    int nb[3] = {home[0], home[1], home[2]};
    nb[a] += step;
    if (g->Cell(nb[0], nb[1], nb[2]) == cell) return true;
  }
  return false;
}

// ---- whole-mesh operations --------------------------------------------------

// FaceNormalePrecalc over every face in order. The first corner's normal,
// the one nearly every face takes, is worked out four faces at a time with
// the same single-precision operations in the same order as CornerNormal
// (square roots and quotients are exact in both forms), so each face gets
// the same bits; a face whose first corner is unusable takes the scalar
// path. The vertex sums then run face by face, in the order of the loop.
static void AccumulateFaceNormals(CObject3D* o) {
  CFace* faces = o->Faces;
  const int n = o->nFaces;
  int i = 0;
#if defined(__SSE2__)
  const __m128 small = _mm_set1_ps(SMALLF), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 limit = _mm_set1_ps(1.0f - SMALLF), sign = _mm_set1_ps(-0.0f);
  for (; i + 4 <= n; i += 4) {
    alignas(16) float px[3][4], py[3][4], pz[3][4];
    for (int l = 0; l < 4; l++) {
      const CFace& f = faces[i + l];
      const int c[3] = {f.n0, f.n1, f.n2};
      for (int k = 0; k < 3; k++) {
        const CVector& p = P(o, c[k]);
        px[k][l] = p.x;
        py[k][l] = p.y;
        pz[k][l] = p.z;
      }
    }
    const __m128 x0 = _mm_load_ps(px[0]), y0 = _mm_load_ps(py[0]), z0 = _mm_load_ps(pz[0]);
    // a = p2 - p0 (the corner before), b = p1 - p0 (the corner after).
    __m128 ax = _mm_sub_ps(_mm_load_ps(px[2]), x0), ay = _mm_sub_ps(_mm_load_ps(py[2]), y0),
           az = _mm_sub_ps(_mm_load_ps(pz[2]), z0);
    __m128 bx = _mm_sub_ps(_mm_load_ps(px[1]), x0), by = _mm_sub_ps(_mm_load_ps(py[1]), y0),
           bz = _mm_sub_ps(_mm_load_ps(pz[1]), z0);
    auto length = [](__m128 x, __m128 y, __m128 z) {
      return _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    };
    const __m128 la = length(ax, ay, az), lb = length(bx, by, bz);
    __m128 ok = _mm_and_ps(_mm_cmpgt_ps(la, small), _mm_cmpgt_ps(lb, small));
    const __m128 ka = _mm_div_ps(one, la), kb = _mm_div_ps(one, lb);
    ax = _mm_mul_ps(ax, ka), ay = _mm_mul_ps(ay, ka), az = _mm_mul_ps(az, ka);
    bx = _mm_mul_ps(bx, kb), by = _mm_mul_ps(by, kb), bz = _mm_mul_ps(bz, kb);
    const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
    ok = _mm_and_ps(ok, _mm_cmplt_ps(_mm_andnot_ps(sign, d), limit));
    __m128 nx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
    __m128 ny = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
    __m128 nz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
    const __m128 ln = length(nx, ny, nz);
    const __m128 kn = _mm_div_ps(one, ln), scaled = _mm_cmpgt_ps(ln, zero);
    nx = _mm_or_ps(_mm_and_ps(scaled, _mm_mul_ps(nx, kn)), _mm_andnot_ps(scaled, nx));
    ny = _mm_or_ps(_mm_and_ps(scaled, _mm_mul_ps(ny, kn)), _mm_andnot_ps(scaled, ny));
    nz = _mm_or_ps(_mm_and_ps(scaled, _mm_mul_ps(nz, kn)), _mm_andnot_ps(scaled, nz));
    alignas(16) float rx[4], ry[4], rz[4];
    _mm_store_ps(rx, nx);
    _mm_store_ps(ry, ny);
    _mm_store_ps(rz, nz);
    const int good = _mm_movemask_ps(ok);
    for (int l = 0; l < 4; l++) {
      CFace& f = faces[i + l];
      if (good & (1 << l)) {
        f.Norm = CVector{rx[l], ry[l], rz[l]};
        o->Vertices[f.n0].Norm += f.Norm;
        o->Vertices[f.n1].Norm += f.Norm;
        o->Vertices[f.n2].Norm += f.Norm;
      } else {
        FaceNormalePrecalc(&f, o);
      }
    }
  }
#endif
  for (; i < n; i++) FaceNormalePrecalc(&faces[i], o);
}

static void ZeroNormals(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Norm = CVector{0, 0, 0};
}

static void NormaliseNormals(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) Normalise(o->Vertices[i].Norm);
}

// Runs normals(key) once per morph key with the key's positions loaded and
// stores the resulting vertex normals in the key.
template <class Fn>
static void KeyNormals(CObject3D* o, Fn normals) {
  for (int k = 0; k < o->nKeys; k++) {
    CShortVertex* key = o->Keys[k];
    if (!key) continue;
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = key[i].Stok;
    normals();
    for (int i = 0; i < o->nVertices; i++) key[i].Norm = o->Vertices[i].Norm;
  }
}

void CObject3D::CalculateNormals(int tag) {
  if (nFaces == 0 || Status == 88) return;
  if (nKeys > 0) {
    for (int i = 0; i < nVertices; i++) {
      Vertices[i].Calc = Vertices[i].Stok;
      Vertices[i].NormCalc = Vertices[i].Norm;
    }
    if (tag == -2) KeyNormals(this, [this] { CalculateNormalsBasic(-1); });
    else KeyNormals(this, [this] { CalculateNormalsSimple(-1); });
    for (int i = 0; i < nVertices; i++) {
      Vertices[i].Stok = Vertices[i].Calc;
      Vertices[i].Norm = Vertices[i].NormCalc;
    }
  }
  if (tag == -1) {
    ZeroNormals(this);
    AccumulateFaceNormals(this);
    NormaliseNormals(this);
    return;
  }
  for (int i = 0; i < nVertices; i++) Vertices[i].tag = -1;
  for (int i = 0; i < nFaces; i++)
    if (Faces[i].tag == tag) Faces[i].v0->tag = Faces[i].v1->tag = Faces[i].v2->tag = 0;
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].tag == 0) Vertices[i].Norm = CVector{0, 0, 0};
  for (int i = 0; i < nFaces; i++)
    if (Faces[i].tag == tag) FaceNormalePrecalcTag(&Faces[i], this);
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].tag == 0) Vertices[i].Norm.Normalise();
}

void CObject3D::CalculateNormalsSimple(int) {
  for (int i = 0; i < nVertices; i++) {
    Vertices[i].tag = 0;
    Vertices[i].Norm = CVector{0, 0, 0};
    Vertices[i].Fixed = 1;
  }
  AccumulateFaceNormals(this);
  NormaliseNormals(this);
}

void CObject3D::CalculateNormalsBasic(int) {
  for (int i = 0; i < nVertices; i++) {
    Vertices[i].tag = 0;
    Vertices[i].Norm = CVector{0, 0, 0};
  }
  PositionKeys(this);
  for (int i = 0; i < nVertices; i++) Vertices[i].Fixed = 1;
  if (MCV) {
    for (int i = 0; i < nFaces; i++) SmoothFaceMCV(&Faces[i], this);
  } else {
    KeyGroups g;
    g.Build(this);
    for (int i = 0; i < nFaces; i++) SmoothFace(&Faces[i], this, g, i + 1, SmoothFilter());
  }
  NormaliseNormals(this);
}

void CObject3D::CalculateNormals2(int) {
  if (Status == 88) return;
  KeyNormals(this, [this] { CalculateNormalsBasic(-1); });
  CalculateNormalsBasic(-1);
}

void CObject3D::CalculateNormals2a(int tag) {
  auto selected = [tag](const CFace& f) { return tag == -1 || f.tag == tag; };
  for (int i = 0; i < nVertices; i++) Vertices[i].tag = tag == -1 ? 0 : -1;
  if (tag != -1)
    for (int i = 0; i < nFaces; i++)
      if (Faces[i].tag == tag) Faces[i].v0->tag = Faces[i].v1->tag = Faces[i].v2->tag = 0;
  PositionKeys(this);
  for (int i = 0; i < nVertices; i++) {
    if (Vertices[i].tag == 0) Vertices[i].Norm = CVector{0, 0, 0};
    Vertices[i].Fixed = 0;
  }
  for (int i = 0; i < nFaces; i++)
    if (selected(Faces[i])) Faces[i].v0->Fixed = Faces[i].v1->Fixed = Faces[i].v2->Fixed = 1;
  KeyGroups g;
  g.Build(this);
  if (nFaces > 32767) {
    // Membership of a vertex in the centroid's cell follows from the grid's
    // dimensions (GridHolds), so the cell lists are not built.
    Grid = new GridObject3D;
    Grid->Dimension(this, 0);
    for (int i = 0; i < nFaces; i++)
      if (selected(Faces[i])) SmoothFace(&Faces[i], this, g, i + 1, GridFilter(&Faces[i], this));
    delete Grid;
    Grid = nullptr;
  } else {
    for (int i = 0; i < nFaces; i++)
      if (selected(Faces[i])) SmoothFace(&Faces[i], this, g, i + 1, WindowOf(&Faces[i], this));
  }
  NormaliseNormals(this);
}

// Distinct face tags in order of first occurrence.
static std::vector<int> DistinctTags(const CObject3D* o) {
  std::vector<int> tags;
  std::unordered_set<int> seen;
  for (int i = 0; i < o->nFaces; i++)
    if (seen.insert(o->Faces[i].tag).second) tags.push_back(o->Faces[i].tag);
  return tags;
}

void CObject3D::CalculateNormalsSmoothingGroups() {
  KeyNormals(this, [this] { CalculateNormalsBasic(-1); });
  for (int t : DistinctTags(this)) CalculateNormals(t);
}

void CObject3D::CalculateNormalsSmoothingGroups2() {
  if (Status == 88) return;
  SortWindow = ReorderY();
  KeyNormals(this, [this] { CalculateNormalsBasic(-1); });
  for (int t : DistinctTags(this)) CalculateNormals2a(t);
}

void CObject3D::CalculateNormalsQuick() {
  ZeroNormals(this);
  for (int i = 0; i < nFaces; i++) FaceNormalePrecalcXX2(Faces[i], this);
  NormaliseNormals(this);
}

static CVector ShortestEdgeNormal(const CVector& p0, const CVector& p1, const CVector& p2) {
  float dAB = (p1 - p0).NormeCarree(), dAC = (p2 - p0).NormeCarree(), dBC = (p2 - p1).NormeCarree();
  CVector n;
  if (dAB < dAC && dAB < dBC) n = cross(p1 - p2, p0 - p2);
  else if (dAC < dAB && dAC < dBC) n = cross(p0 - p1, p2 - p1);
  else n = Corner0(p0, p1, p2);
  n.Normalise();
  return n;
}

void CObject3D::CalculateFaceNormals() {
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    f.Norm = ShortestEdgeNormal(P(this, f.n0), P(this, f.n1), P(this, f.n2));
  }
}

void CObject3D::CalculateFaceNormalsCalc() {
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    f.NormCalc = ShortestEdgeNormal(Vertices[f.n0].Calc, Vertices[f.n1].Calc, Vertices[f.n2].Calc);
  }
}

void CObject3D::InvertNormals() {
  for (int i = 0; i < nFaces; i++) Faces[i].Norm.neg();
  for (int i = 0; i < nVertices; i++) Vertices[i].Norm.neg();
}

CObject3D* CObject3D::Triangles() {
  for (int i = 0; i < nFaces; i++) Faces[i].tag = Faces[i].tag2 = 0;
  CObject3D* t = new CObject3D;
  t->Init(3 * nFaces, nFaces);
  for (int i = 0; i < t->nFaces; i++) {
    const CFace& f = Faces[i];
    t->Vertices[3 * i] = *f.v0;
    t->Vertices[3 * i + 1] = *f.v1;
    t->Vertices[3 * i + 2] = *f.v2;
    t->Faces[i] = f;
    t->Faces[i].Init(3 * i, 3 * i + 1, 3 * i + 2);
  }
  t->SetFaces();
  t->CalculateNormals(-1);
  t->InheritSettings(this);
  return t;
}
