// Point-cloud fitting of one object onto another.
#include "mesh/toolbox/fitting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/boxes.h"
#include "mesh/toolbox/jacobi.h"

float K_CFCK = 0;

namespace {

constexpr float kPairScale = 1.5f;
constexpr float kApartScale = 0.1f;
constexpr float kFarSquared = 1000000;
constexpr float kWideningTurn = 50;
constexpr float kExtendedWeight = 16;
constexpr int kGrowRings = 5;
constexpr float kNoEdge = 10000;
constexpr float kBoxStart = 10000;
constexpr double kNoiseSpread = 1e-10;

void release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

void face_box(const CFace* f, float k, float margin, CVector& lo, CVector& hi) {
  lo = {kBoxStart, kBoxStart, kBoxStart};
  hi = {-kBoxStart, -kBoxStart, -kBoxStart};
  for (const CVertex* v : {f->v0, f->v1, f->v2}) {
    const CVector& p = v->Calc;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  const CVector c = (lo + hi) * 0.5f;
  const CVector m{margin, margin, margin};
  lo = (lo - c) * k + c - m;
  hi = (hi - c) * k + c + m;
}


struct Box {
  CVector lo, hi;
};

Box face_box(const CFace* f, float k, float margin) {
  Box b;
  face_box(f, k, margin, b.lo, b.hi);
  return b;
}

// Cells of a uniform grid over a bounding box: about one per item, at most
// kMaxCellsPerAxis along an axis.
constexpr int kMaxCellsPerAxis = 256;

struct Cells {
  CVector lo{0, 0, 0};
  CVector size{1, 1, 1};
  int dim[3] = {1, 1, 1};

  void fit(const CVector& mini, const CVector& maxi, int items) {
    lo = mini;
    const CVector ext = maxi - mini;
    const float e[3] = {ext.x, ext.y, ext.z};
    const float largest = std::fmax(e[0], std::fmax(e[1], e[2]));
    const float side = largest > 0 ? largest / std::fmax(1.0f, std::cbrt(float(items))) : 1.0f;
    float* sz = &size.x;
    for (int a = 0; a < 3; a++) {
      const float n = e[a] > 0 ? std::ceil(e[a] / side) : 1.0f;
      dim[a] = n < 1 ? 1 : n > kMaxCellsPerAxis ? kMaxCellsPerAxis : int(n);
      sz[a] = e[a] > 0 ? e[a] / float(dim[a]) : 1.0f;
    }
  }
  // The cell coordinate of v along axis a, clamped into the grid.
  int at(float v, int a) const {
    const float t = (v - (&lo.x)[a]) / (&size.x)[a];
    if (!(t > 0)) return 0;
    const int c = trunc_to_int32(std::fmin(t, float(dim[a] - 1)));
    return c < 0 ? 0 : c;
  }
  size_t index(int x, int y, int z) const { return (size_t(z) * size_t(dim[1]) + size_t(y)) * size_t(dim[0]) + size_t(x); }
  size_t count() const { return size_t(dim[0]) * size_t(dim[1]) * size_t(dim[2]); }
};

// The face boxes of one mesh in the cells they cover: a query visits each
// box overlapping its own once, in face order within a cell.
class BoxGrid {
 public:
  explicit BoxGrid(std::vector<Box> boxes) : boxes_(std::move(boxes)), stamp_(boxes_.size(), 0) {
    if (boxes_.empty()) return;
    CVector mini = boxes_[0].lo, maxi = boxes_[0].hi;
    for (const Box& b : boxes_) {
      mini = {std::fmin(mini.x, b.lo.x), std::fmin(mini.y, b.lo.y), std::fmin(mini.z, b.lo.z)};
      maxi = {std::fmax(maxi.x, b.hi.x), std::fmax(maxi.y, b.hi.y), std::fmax(maxi.z, b.hi.z)};
    }
    cells_.fit(mini, maxi, int(boxes_.size()));
    start_.assign(cells_.count() + 1, 0);
    for (int pass = 0; pass < 2; pass++) {
      std::vector<int> fill;
      if (pass == 1) {
        for (size_t c = 1; c < start_.size(); c++) start_[c] += start_[c - 1];
        items_.resize(size_t(start_.back()));
        fill.assign(start_.begin(), start_.end() - 1);
      }
      for (size_t i = 0; i < boxes_.size(); i++)
        visit_cells(boxes_[i], [&](size_t c) {
          if (pass == 0) start_[c + 1]++;
          else items_[size_t(fill[c]++)] = int(i);
        });
    }
  }
  // True when some box overlaps q (TBoxBox), calling f on each until it
  // answers true.
  template <class F>
  bool any(const Box& q, F f) {
    if (boxes_.empty()) return false;
    ++round_;
    bool hit = false;
    visit_cells(q, [&](size_t c) {
      if (hit) return;
      for (int k = start_[c]; k < start_[c + 1] && !hit; k++) {
        const int i = items_[size_t(k)];
        if (stamp_[size_t(i)] == round_) continue;
        stamp_[size_t(i)] = round_;
        if (TBoxBox(q.lo, q.hi, boxes_[size_t(i)].lo, boxes_[size_t(i)].hi) && f(i)) hit = true;
      }
    });
    return hit;
  }

 private:
  template <class F>
  void visit_cells(const Box& b, F f) const {
    const int x0 = cells_.at(b.lo.x, 0), x1 = cells_.at(b.hi.x, 0);
    const int y0 = cells_.at(b.lo.y, 1), y1 = cells_.at(b.hi.y, 1);
    const int z0 = cells_.at(b.lo.z, 2), z1 = cells_.at(b.hi.z, 2);
    for (int z = z0; z <= z1; z++)
      for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) f(cells_.index(x, y, z));
  }
  std::vector<Box> boxes_;
  std::vector<uint32_t> stamp_;
  uint32_t round_ = 0;
  Cells cells_;
  std::vector<int> start_, items_;
};

// The transformed positions of a mesh's vertices in cells, for nearest
// searches that skip vertices by their mark.
class PointGrid {
 public:
  explicit PointGrid(const CObject3D* T) : T_(T) {
    if (T->nVertices == 0) return;
    CVector mini = T->Vertices[0].Calc, maxi = mini;
    for (int i = 0; i < T->nVertices; i++) {
      const CVector& p = T->Vertices[i].Calc;
      mini = {std::fmin(mini.x, p.x), std::fmin(mini.y, p.y), std::fmin(mini.z, p.z)};
      maxi = {std::fmax(maxi.x, p.x), std::fmax(maxi.y, p.y), std::fmax(maxi.z, p.z)};
    }
    lo_ = mini, hi_ = maxi;
    cells_.fit(mini, maxi, T->nVertices);
    start_.assign(cells_.count() + 1, 0);
    std::vector<size_t> cell(size_t(T->nVertices));
    for (int i = 0; i < T->nVertices; i++) {
      const CVector& p = T->Vertices[i].Calc;
      cell[size_t(i)] = cells_.index(cells_.at(p.x, 0), cells_.at(p.y, 1), cells_.at(p.z, 2));
      start_[cell[size_t(i)] + 1]++;
    }
    for (size_t c = 1; c < start_.size(); c++) start_[c] += start_[c - 1];
    items_.resize(size_t(T->nVertices));
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (int i = 0; i < T->nVertices; i++) items_[size_t(fill[cell[size_t(i)]]++)] = i;
    step_ = std::fmin(cells_.size.x, std::fmin(cells_.size.y, cells_.size.z));
  }

  // The vertex a whole scan in array order would pick: the smallest
  // squared distance below 1e6, the lowest index among equals.
  int nearest(const CVector& p, int mark) const {
    if (T_->nVertices == 0) return -1;
    const bool inside = p.x >= lo_.x && p.y >= lo_.y && p.z >= lo_.z && p.x <= hi_.x && p.y <= hi_.y && p.z <= hi_.z;
    int best = -1;
    float d2 = kFarSquared;
    auto consider = [&](int j) {
      const CVertex& v = T_->Vertices[j];
      if (v.tag != mark) return;
      const float d = (v.Calc - p).NormeCarree();
      if (d < d2 || (d == d2 && best >= 0 && j < best)) d2 = d, best = j;
    };
    if (!inside) {
      // Rings about a point outside the grid give no distance bound.
      for (int j = 0; j < T_->nVertices; j++) consider(j);
      return best;
    }
    const int cx = cells_.at(p.x, 0), cy = cells_.at(p.y, 1), cz = cells_.at(p.z, 2);
    const int rings = std::max(cells_.dim[0], std::max(cells_.dim[1], cells_.dim[2]));
    for (int r = 0; r <= rings; r++) {
      for (int z = cz - r; z <= cz + r; z++) {
        if (z < 0 || z >= cells_.dim[2]) continue;
        for (int y = cy - r; y <= cy + r; y++) {
          if (y < 0 || y >= cells_.dim[1]) continue;
          const bool shell = z == cz - r || z == cz + r || y == cy - r || y == cy + r;
          for (int x = cx - r; x <= cx + r; x += (shell ? 1 : 2 * r)) {
            if (x >= 0 && x < cells_.dim[0]) {
              const size_t c = cells_.index(x, y, z);
              for (int k = start_[c]; k < start_[c + 1]; k++) consider(items_[size_t(k)]);
            }
            if (r == 0) break;
          }
        }
      }
      // Every cell of ring r + 1 lies at least r cell steps away.
      const float bound = float(r) * step_;
      if (best >= 0 && d2 < bound * bound) break;
    }
    return best;
  }

 private:
  const CObject3D* T_;
  CVector lo_{0, 0, 0}, hi_{0, 0, 0};
  Cells cells_;
  float step_ = 1;
  std::vector<int> start_, items_;
};

std::vector<Box> boxes_of(CObject3D* o, float k, float margin) {
  std::vector<Box> b(size_t(o->nFaces));
  for (int f = 0; f < o->nFaces; f++) b[size_t(f)] = face_box(&o->Faces[f], k, margin);
  return b;
}

// Both faces of every touching pair (at scale k) get tag 1; all others 0.
void tag_touching(CObject3D* a, CObject3D* b, float k) {
  for (int f = 0; f < a->nFaces; f++) a->Faces[f].tag = 0;
  for (int f = 0; f < b->nFaces; f++) b->Faces[f].tag = 0;
  BoxGrid grid(boxes_of(b, 1, K_CFCK));
  for (int i = 0; i < a->nFaces; i++)
    grid.any(face_box(&a->Faces[i], k, K_CFCK), [&](int j) {
      a->Faces[i].tag = b->Faces[j].tag = 1;
      return false;
    });
}

void mark_tagged_corners(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag) o->Faces[f].v0->tag = o->Faces[f].v1->tag = o->Faces[f].v2->tag = 1;
}


// The weighted displacements (Calc2, Mass) of S: their mean and covariance.
struct Pairing {
  double w = 0;
  CVector mean{0, 0, 0};
};

Pairing mean_of(const CObject3D* S) {
  Pairing P;
  double s[3] = {0, 0, 0};
  for (int i = 0; i < S->nVertices; i++) {
    const CVertex& v = S->Vertices[i];
    P.w += v.Mass;
    s[0] += double(v.Mass) * v.Calc2.x, s[1] += double(v.Mass) * v.Calc2.y, s[2] += double(v.Mass) * v.Calc2.z;
  }
  const double div = P.w > SMALLF ? P.w : 1;
  P.mean = {float(s[0] / div), float(s[1] / div), float(s[2] / div)};
  return P;
}

CMatrix translation(const CVector& t) {
  CMatrix M;
  M.Id();
  M.Translation(t);
  return M;
}

// (inverse of the covariance's eigenvectors) x translation by the mean;
// the y components leave the covariance when `flat`. Nothing paired: the
// identity.
CMatrix turn_and_shift(const CObject3D* S, bool flat) {
  const Pairing P = mean_of(S);
  CMatrix I;
  I.Id();
  if (!(P.w > 0)) return I;
  double C[3][3] = {};
  CVector m = P.mean;
  if (flat) m.y = 0;
  for (int i = 0; i < S->nVertices; i++) {
    const CVertex& v = S->Vertices[i];
    if (v.Mass == 0) continue;
    CVector d = v.Calc2 - m;
    if (flat) d.y = 0;
    const double e[3] = {d.x, d.y, d.z};
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) C[r][c] += double(v.Mass) * e[c] * e[r];
  }
  CMatrix Cm;
  Cm.Id();
  double spread = 0;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      Cm.m[4 * r + c] = float(C[r][c] / P.w);
      spread = std::fmax(spread, std::fabs(C[r][c] / P.w));
    }
  // Displacements that agree to rounding have no direction in their
  // spread: the eigenvectors of such noise would turn by any angle.
  const CMatrix V = spread > kNoiseSpread ? Jacobi(Cm) : I;
  return V.Inverse4x4() * translation(P.mean);
}

// Pairs every vertex of S (whose mark passes `take`) with the nearest
// vertex of T of the mark `targetMark` (its own mark when negative); a
// paired target vertex becomes `used` when `used` is nonnegative.
template <class Take, class Weight>
void pair(CObject3D* S, CObject3D* T, Take take, int targetMark, int used, Weight weight) {
  const PointGrid grid(T);
  for (int i = 0; i < S->nVertices; i++) {
    CVertex& v = S->Vertices[i];
    v.Calc2 = {0, 0, 0};
    v.Mass = 0;
    if (!take(v)) continue;
    const int j = grid.nearest(v.Calc, targetMark < 0 ? v.tag : targetMark);
    if (j < 0) continue;
    if (used >= 0) T->Vertices[j].tag = used;
    v.Calc2 = T->Vertices[j].Calc - v.Calc;
    v.Mass = weight(v);
  }
}

// The smallest edge of T's faces above SMALLF (100 when none is).
float smallest_edge(const CObject3D* T) {
  float e2 = kNoEdge;
  for (int f = 0; f < T->nFaces; f++) {
    const CFace& F = T->Faces[f];
    const CVector* c[3] = {&F.v0->Stok, &F.v1->Stok, &F.v2->Stok};
    for (int k = 0; k < 3; k++) {
      const float d = (*c[k] - *c[(k + 1) % 3]).NormeCarree();
      if (d > SMALLF && d < e2) e2 = d;
    }
  }
  return std::sqrt(e2);
}

// T' with copies of its touching region turned +-50 degrees about the
// vertical through the region's box centre.
CObject3D* widened(CObject3D* S, CObject3D* T) {
  tag_touching(S, T, kPairScale);
  CVector lo{kBoxStart, kBoxStart, kBoxStart}, hi{-kBoxStart, -kBoxStart, -kBoxStart};
  for (int f = 0; f < T->nFaces; f++) {
    if (!T->Faces[f].tag) continue;
    for (const CVertex* v : {T->Faces[f].v0, T->Faces[f].v1, T->Faces[f].v2}) {
      lo = {std::fmin(lo.x, v->Stok.x), std::fmin(lo.y, v->Stok.y), std::fmin(lo.z, v->Stok.z)};
      hi = {std::fmax(hi.x, v->Stok.x), std::fmax(hi.y, v->Stok.y), std::fmax(hi.z, v->Stok.z)};
    }
  }
  const CVector c = (lo + hi) * 0.5f;
  CObject3D* wide = T->Duplicate2();
  for (float turn : {kWideningTurn, -kWideningTurn}) {
    CObject3D* part = T->DuplicateSelected2(1);
    if (!part) break;
    CMatrix R;
    R.Id();
    R.RotationDegre(0, turn, 0);
    const CMatrix M = translation(c * -1.0f) * R * translation(c);
    part->Apply(M, R);
    wide->Add(part);
    release(part);
  }
  return wide;
}

// The faces of S touching no face of T at scale k get selection flag 1.
void select_apart(CObject3D* S, CObject3D* T, float k) {
  BoxGrid grid(boxes_of(T, 1, K_CFCK));
  for (int i = 0; i < S->nFaces; i++)
    if (!grid.any(face_box(&S->Faces[i], k, K_CFCK), [](int) { return true; })) S->Faces[i].tag2 = 1;
}

void grow_selection(CObject3D* S) {
  for (int ring = 0; ring < kGrowRings; ring++) {
    for (int f = 0; f < S->nFaces; f++) S->Faces[f].tag = 0;
    for (int f = 0; f < S->nFaces; f++) {
      const CFace& F = S->Faces[f];
      if (!F.tag2) continue;
      for (int n : {F.nf01, F.nf12, F.nf20})
        if (n >= 0 && n < S->nFaces) S->Faces[n].tag = 1;
    }
    for (int f = 0; f < S->nFaces; f++)
      if (S->Faces[f].tag == 1) S->Faces[f].tag2 = 1;
  }
}

}  // namespace

bool CalcFacesCollisionK(CFace* f1, CFace* f2, float k) {
  if (!f1 || !f2) return false;
  CVector lo1, hi1, lo2, hi2;
  face_box(f1, k, K_CFCK, lo1, hi1);
  face_box(f2, 1, K_CFCK, lo2, hi2);
  return TBoxBox(lo1, hi1, lo2, hi2);
}

CMatrix AffineTransformPointCloud(CObject3D* S, CObject3D* T, int mode) {
  CMatrix I;
  I.Id();
  if (!S || !T) return I;
  CObject3D* Sc = Cleaner(S);
  CObject3D* Tc = Cleaner(T);
  Sc->Calculate();
  const float e = smallest_edge(Tc);
  Sc->Calculate();
  Tc->Calculate();
  CObject3D* Tw = mode ? widened(Sc, Tc) : Tc;
  Sc->Calculate();
  Tw->Calculate();
  tag_touching(Sc, Tw, kPairScale);
  mark_tagged_corners(Sc);
  for (int i = 0; i < Tw->nVertices; i++) Tw->Vertices[i].tag = 0;
  for (int f = 0; f < Tw->nFaces; f++)
    if (Tw->Faces[f].tag) Tw->Faces[f].v0->tag = Tw->Faces[f].v1->tag = Tw->Faces[f].v2->tag = 1;
  const float heavy = mode ? kExtendedWeight : 1;
  pair(Sc, Tw, [](const CVertex&) { return true; }, -1, 2, [heavy](const CVertex& v) { return v.tag ? heavy : 1.0f; });
  const CMatrix M1 = turn_and_shift(Sc, mode != 0);
  for (int i = 0; i < Sc->nVertices; i++) Sc->Vertices[i].Stok = Sc->Vertices[i].Stok * M1;
  if (Tw != Tc) release(Tw);
  Sc->Calculate();
  for (int i = 0; i < Tc->nVertices; i++) Tc->Vertices[i].tag = 0;
  pair(Sc, Tc, [](const CVertex& v) { return v.tag == 1; }, 0, -1, [](const CVertex&) { return 1.0f; });
  const Pairing P2 = mean_of(Sc);
  const CMatrix Tr2 = P2.w > SMALLF ? translation(P2.mean) : I;
  release(Sc);
  const CMatrix result = M1 * Tr2;
  release(Tc);
  if (!mode) return result;
  T->Calculate();
  S->Calculate();
  for (int f = 0; f < S->nFaces; f++) S->Faces[f].tag2 = 0;
  K_CFCK = 0.25f * e;
  select_apart(S, T, kPairScale);
  for (int i = 0; i < S->nVertices; i++) S->Vertices[i].Calc = S->Vertices[i].Stok * result;
  K_CFCK = e;
  select_apart(S, T, kApartScale);
  K_CFCK = 0;
  S->SetF012Near();
  grow_selection(S);
  return result;
}

void MakeAffineTransformFitRotateUp(CObject3D* A, CObject3D* B) {
  if (!A || !B) return;
  if (A->nFaces < B->nFaces) {
    const CMatrix M = AffineTransformPointCloud(A, B, 1);
    for (int i = 0; i < A->nVertices; i++) A->Vertices[i].Stok = A->Vertices[i].Stok * M;
  } else {
    const CMatrix M = AffineTransformPointCloud(B, A, 1).Inverse4x4();
    for (int i = 0; i < A->nVertices; i++) A->Vertices[i].Stok = A->Vertices[i].Stok * M;
  }
  A->CalculateNormals(-1);
  A->Modified = 1;
}

CMatrix AffineTransformPointCloudBasic(CObject3D* S, CObject3D* T, int mode) {
  CMatrix I;
  I.Id();
  if (!S || !T) return I;
  S->Calculate();
  T->Calculate();
  for (CObject3D* o : {S, T}) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  }
  const float heavy = float(mode) * 15 + 1;
  pair(S, T, [](const CVertex&) { return true; }, -1, 1, [heavy](const CVertex& v) { return v.tag ? heavy : 1.0f; });
  return turn_and_shift(S, mode != 0);
}

void MakeAffineTransformFit(CObject3D* A, CObject3D* B) {
  if (!A || !B) return;
  CMatrix W;
  W.Id();
  W.RotationDegre(A->Rot);
  W.Translation(A->Coo);
  const CMatrix M = A->nFaces < B->nFaces ? AffineTransformPointCloudBasic(A, B, 0)
                                          : AffineTransformPointCloudBasic(B, A, 0).Inverse4x4();
  const CMatrix N = M * W;
  N.EulersDegrees(&A->Rot.x, &A->Rot.y, &A->Rot.z);
  A->Coo = N.getTranslation();
  A->Modified = 1;
}
