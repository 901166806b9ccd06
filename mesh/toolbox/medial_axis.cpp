// Skeleton extraction by edge flips and by vertex removal over a welded
// working copy of a mesh, and the segment store both fill.
#include "mesh/toolbox/medial_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/editing/principal_axes.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/medial_tests.h"
#include "mesh/toolbox/small.h"

MedialSegment SegmentsMedialAxis[MEDIAL_SEGMENTS_MAX];
int nSegmentsMedialAxis = 0;

namespace {

// Mapping tolerance of the weld: large enough that mapping seams never
// keep two coincident vertices apart.
constexpr float kWeldMapping = 1000.0f;
// Faces whose normals are closer to perpendicular than this are not
// flipped across their shared edge.
constexpr float kFlipNormalDot = 0.3f;

int& neighbour(CFace& F, int e) { return e == 0 ? F.nf01 : e == 1 ? F.nf12 : F.nf20; }

bool face_uses(const CFace& F, int v) { return F.n0 == v || F.n1 == v || F.n2 == v; }

void record(const CVector& A, const CVector& B) {
  if (nSegmentsMedialAxis < 0) nSegmentsMedialAxis = 0;
  if (nSegmentsMedialAxis >= MEDIAL_SEGMENTS_MAX) return;
  SegmentsMedialAxis[nSegmentsMedialAxis++] = {A, B, 0.0f};
}

void face_normal(CObject3D* W, int f) {
  CFace& F = W->Faces[f];
  F.v0 = W->Vertices + F.n0;
  F.v1 = W->Vertices + F.n1;
  F.v2 = W->Vertices + F.n2;
  FaceNormalePrecalc(&F, W);
}

void all_normals(CObject3D* W) {
  W->SetFaces();
  for (int f = 0; f < W->nFaces; f++) FaceNormalePrecalc(&W->Faces[f], W);
}

// The faces of a working copy filed by the cells of a uniform grid that
// their boxes overlap, kept up to date as flips rewrite faces (vertices
// never move during the flips). It answers FaceInterstionnante from the
// faces whose boxes meet the triangle's widened box: every other face has
// all its edges' boxes outside that box, so it could not answer true.
class FaceGrid {
 public:
  explicit FaceGrid(const CObject3D* W) : W_(W) {
    CVector lo{0, 0, 0}, hi{0, 0, 0};
    bool any = false;
    for (int i = 0; i < W->nVertices; i++) {
      const CVector& v = W->Vertices[i].Stok;
      if (!finite(v)) continue;
      if (!any) lo = hi = v, any = true;
      lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
      hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
    }
    // Cells about the mean face's size, at most about four per face.
    double mean = 0;
    int counted = 0;
    for (int f = 0; f < W->nFaces; f++) {
      CVector a, b;
      if (!face_box(f, a, b)) continue;
      mean += std::fmax(double(b.x) - a.x, std::fmax(double(b.y) - a.y, double(b.z) - a.z));
      counted++;
    }
    // In double: the extent of finite floats far apart may not fit a float.
    const double e[3] = {double(hi.x) - lo.x, double(hi.y) - lo.y, double(hi.z) - lo.z};
    double h = counted ? mean / counted : 1.0;
    const double big = std::fmax(e[0], std::fmax(e[1], e[2]));
    if (!(h > big * 1e-4)) h = big > 0 ? big * 1e-4 : 1.0;
    auto cells = [&](double hh) {
      return double(axis_cells(e[0], hh)) * axis_cells(e[1], hh) * axis_cells(e[2], hh);
    };
    const double cap = 4.0 * W->nFaces + 64;
    while (cells(h) > cap) h *= 1.25;
    lo_ = lo;
    inv_ = float(1.0 / h);
    n_[0] = axis_cells(e[0], h), n_[1] = axis_cells(e[1], h), n_[2] = axis_cells(e[2], h);
    cells_.resize(size_t(n_[0]) * size_t(n_[1]) * size_t(n_[2]));
    where_.resize(size_t(W->nFaces));
    seen_.assign(size_t(W->nFaces), 0u);
    for (int f = 0; f < W->nFaces; f++) insert(f);
  }

  // Files face f again after its corners changed.
  void update(int f) {
    if (f < 0 || f >= int(where_.size())) return;
    remove(f);
    insert(f);
  }

  bool crossed(int ia, int ib, int ic) {
    CVector lo, hi;
    if (!MedialCrossBox(W_, ia, ib, ic, lo, hi)) return false;
    if (!finite(lo) || !finite(hi) || int(where_.size()) != W_->nFaces) return FaceInterstionnante(W_, ia, ib, ic);
    if (++stamp_ == 0) std::fill(seen_.begin(), seen_.end(), 0u), stamp_ = 1;
    for (int f : wide_)
      if (MedialFaceCrosses(W_, f, ia, ib, ic, lo, hi)) return true;
    const Range r = range_of(lo, hi);
    for (int z = r.a[2]; z <= r.b[2]; z++)
      for (int y = r.a[1]; y <= r.b[1]; y++)
        for (int x = r.a[0]; x <= r.b[0]; x++)
          for (int f : cells_[cell(x, y, z)]) {
            if (seen_[size_t(f)] == stamp_) continue;
            seen_[size_t(f)] = stamp_;
            if (MedialFaceCrosses(W_, f, ia, ib, ic, lo, hi)) return true;
          }
    return false;
  }

 private:
  struct Range {
    int a[3], b[3];
    bool wide;
  };

  static bool finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

  static int axis_cells(double extent, double h) {
    const double n = extent / h;
    return n < 1.0 ? 1 : n > 4096.0 ? 4096 : int(n) + 1;
  }

  bool face_box(int f, CVector& a, CVector& b) const {
    const CFace& F = W_->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    for (int k : c)
      if (k < 0 || k >= W_->nVertices || !finite(W_->Vertices[k].Stok)) return false;
    const CVector& P = W_->Vertices[c[0]].Stok;
    const CVector& Q = W_->Vertices[c[1]].Stok;
    const CVector& R = W_->Vertices[c[2]].Stok;
    a = {std::fmin(P.x, std::fmin(Q.x, R.x)), std::fmin(P.y, std::fmin(Q.y, R.y)), std::fmin(P.z, std::fmin(Q.z, R.z))};
    b = {std::fmax(P.x, std::fmax(Q.x, R.x)), std::fmax(P.y, std::fmax(Q.y, R.y)), std::fmax(P.z, std::fmax(Q.z, R.z))};
    return true;
  }

  // The cell coordinate of x along an axis: monotone in x and clamped, so
  // two overlapping intervals always share a cell.
  int coord(float x, float lo, int n) const {
    const float t = (x - lo) * inv_;
    if (!(t > 0.0f)) return 0;
    if (t >= float(n - 1)) return n - 1;
    return int(t);
  }

  Range range_of(const CVector& a, const CVector& b) const {
    Range r{};
    const float A[3] = {a.x, a.y, a.z}, B[3] = {b.x, b.y, b.z}, L[3] = {lo_.x, lo_.y, lo_.z};
    for (int k = 0; k < 3; k++) r.a[k] = coord(A[k], L[k], n_[k]), r.b[k] = coord(B[k], L[k], n_[k]);
    r.wide = false;
    return r;
  }

  size_t cell(int x, int y, int z) const { return (size_t(z) * size_t(n_[1]) + size_t(y)) * size_t(n_[0]) + size_t(x); }

  void insert(int f) {
    CVector a, b;
    Range& r = where_[size_t(f)];
    if (!face_box(f, a, b)) {
      r.wide = true;
      wide_.push_back(f);
      return;
    }
    r = range_of(a, b);
    for (int z = r.a[2]; z <= r.b[2]; z++)
      for (int y = r.a[1]; y <= r.b[1]; y++)
        for (int x = r.a[0]; x <= r.b[0]; x++) cells_[cell(x, y, z)].push_back(f);
  }

  void remove(int f) {
    auto drop = [f](std::vector<int>& list) {
      for (size_t k = 0; k < list.size(); k++)
        if (list[k] == f) {
          list[k] = list.back();
          list.pop_back();
          return;
        }
    };
    const Range& r = where_[size_t(f)];
    if (r.wide) {
      drop(wide_);
      return;
    }
    for (int z = r.a[2]; z <= r.b[2]; z++)
      for (int y = r.a[1]; y <= r.b[1]; y++)
        for (int x = r.a[0]; x <= r.b[0]; x++) drop(cells_[cell(x, y, z)]);
  }

  const CObject3D* W_;
  CVector lo_{0, 0, 0};
  float inv_ = 1.0f;
  int n_[3] = {1, 1, 1};
  std::vector<std::vector<int>> cells_;
  std::vector<Range> where_;
  std::vector<int> wide_;
  std::vector<uint32_t> seen_;
  uint32_t stamp_ = 0;
};

// FaceSecante over a copy whose vertex marks nothing else touches: the
// marks it leaves are its last face's corners, so clearing those (after
// one full clear) leaves the marks as the full clear would. Its answers
// are kept by corners and normal.
class SecantScan {
 public:
  bool operator()(CObject3D* W, int f) {
    if (!W || f < 0 || f >= W->nFaces) return false;
    if (!cleared_) {
      cleared_ = true;
      return remember(W, f, FaceSecante(W, f));
    }
    for (int k : last_)
      if (k >= 0 && k < W->nVertices) W->Vertices[k].tag = 0;
    last_[0] = last_[1] = last_[2] = -1;
    const CFace& F = W->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    for (int k : c)
      if (k < 0 || k >= W->nVertices) {
        // FaceSecante would clear every mark and leave none.
        return false;
      }
    for (int k : c) W->Vertices[k].tag = 1;
    last_[0] = c[0], last_[1] = c[1], last_[2] = c[2];
    const CVector N = F.Norm;
    // The answer depends only on the corners, the normal and the vertices
    // (which stay put): the flips test the same faces again and again, so
    // answers are kept.
    Key key{{c[0], c[1], c[2], 0, 0, 0}};
    std::memcpy(&key.v[3], &N, sizeof N);
    const auto known = answers_.find(key);
    if (known != answers_.end()) return known->second;
    const float d0 = N.dot(W->Vertices[F.n0].Stok);
    bool front = false;
    for (int i = 0; i < W->nVertices && !front; i++)
      front = !W->Vertices[i].tag && N.dot(W->Vertices[i].Stok) - d0 > SMALLF2;
    answers_.emplace(key, front);
    return front;
  }

 private:
  struct Key {
    int32_t v[6];
    bool operator==(const Key& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = 1469598103934665603ull;
      for (int32_t x : k.v) h = (h ^ uint32_t(x)) * 1099511628211ull;
      return size_t(h ^ (h >> 29));
    }
  };
  std::unordered_map<Key, bool, KeyHash> answers_;
  bool remember(CObject3D* W, int f, bool r) {
    const CFace& F = W->Faces[f];
    last_[0] = F.n0, last_[1] = F.n1, last_[2] = F.n2;
    return r;
  }
  bool cleared_ = false;
  int last_[3] = {-1, -1, -1};
};

// The indexed searches one run of the flips uses (none: the plain scans).
struct FlipIndex {
  FaceGrid grid;
  SecantScan secant;
  explicit FlipIndex(const CObject3D* W) : grid(W) {}
};

}  // namespace

CObject3D* MedialWorkingCopy(CObject3D* mesh, int inside) {
  if (!mesh || !MeshFacesSound(mesh)) return nullptr;
  CObject3D* W = ConvertLinear(mesh, SMALLF, kWeldMapping, 1);
  if (!W) return nullptr;
  if (inside > 0) W->InverseOrientation();
  CMatrix R;
  R.Id();
  R.RotationDegre(mesh->Rot);
  W->Apply(R, R);
  W->Rot = {0, 0, 0};
  all_normals(W);
  W->SetF012Cull(0);
  return W;
}

// ---- edge flips ----

namespace {

bool flip_step(CObject3D* W, int a, int b, int& o1, int& o2, bool flip, const CVector& axis, bool shift,
               FlipIndex* index) {
  if (!W || a < 0 || b < 0 || a >= W->nFaces || b >= W->nFaces || a == b) return false;
  CFace& Fa = W->Faces[a];
  CFace& Fb = W->Faces[b];
  if (std::fabs(Fa.Norm.dot(Fb.Norm)) <= kFlipNormalDot) return false;
  if (!(index ? index->secant(W, a) : FaceSecante(W, a))) return false;
  const int c[3] = {Fa.n0, Fa.n1, Fa.n2};
  int k = -1;
  for (int e = 0; e < 3 && k < 0; e++)
    if (!face_uses(Fb, c[e]) && face_uses(Fb, c[(e + 1) % 3]) && face_uses(Fb, c[(e + 2) % 3])) k = e;
  if (k < 0) return false;
  const int p = c[k], s1 = c[(k + 1) % 3], s2 = c[(k + 2) % 3];
  const int cb[3] = {Fb.n0, Fb.n1, Fb.n2};
  int q = -1;
  for (int v : cb)
    if (v != s1 && v != s2) q = v;
  if (q < 0 || q == p) return false;
  o1 = neighbour(Fa, (k + 2) % 3);
  o2 = neighbour(Fa, k);
  auto crossed = [&](int i, int j, int l) {
    return index ? index->grid.crossed(i, j, l) : FaceInterstionnante(W, i, j, l);
  };
  if (crossed(s1, p, q) || crossed(s2, q, p)) return false;
  if (!flip) return true;
  const CVector& Vp = W->Vertices[p].Stok;
  const CVector& Vq = W->Vertices[q].Stok;
  if (shift && axis.dot(Vq - Vp) >= 0.0f) record(Vq, Vp);
  else record(Vp, Vq);
  Fb.Init(s1, p, q);
  Fa.Init(s2, q, p);
  SetF012(W, a, b);
  face_normal(W, a);
  face_normal(W, b);
  if (index) index->grid.update(a), index->grid.update(b);
  return true;
}

bool flip_walk(int depth, CObject3D* W, int f, const CVector& axis, bool shift, FlipIndex* index) {
  if (!W) return false;
  // Each successful flip goes on with a's two outer neighbours, the first
  // one's whole walk before the second: the pending calls wait on a stack.
  std::vector<std::pair<int, int>> pending{{depth, f}};
  bool first = true, result = false;
  while (!pending.empty()) {
    const auto [d, g] = pending.back();
    pending.pop_back();
    bool done = false;
    int o1 = -1, o2 = -1;
    if (g >= 0 && g < W->nFaces && d < W->nFaces) {
      for (int e = 0; e < 3; e++) {
        const int nb = neighbour(W->Faces[g], e);
        if (nb <= 0) break;
        if (flip_step(W, nb, g, o1, o2, true, axis, shift, index)) {
          done = true;
          break;
        }
      }
    }
    if (first) result = done, first = false;
    if (done) {
      pending.push_back({d + 1, o2});
      pending.push_back({d + 1, o1});
    }
  }
  return result;
}

}  // namespace

bool IterationObjectMedialAxis(CObject3D* W, int a, int b, int& o1, int& o2, bool flip, const CVector& axis,
                               bool shift) {
  return flip_step(W, a, b, o1, o2, flip, axis, shift, nullptr);
}

bool Iterations(int depth, CObject3D* W, int f, const CVector& axis, bool shift) {
  return flip_walk(depth, W, f, axis, shift, nullptr);
}

int MedialAxisFlips(CObject3D* mesh, int inside, bool shift, CVector& Pw) {
  nSegmentsMedialAxis = 0;
  CObject3D* W = MedialWorkingCopy(mesh, inside);
  if (!W) return 0;
  Pw = W->Coo;
  CVector first, axis, third;
  CalcJacobiAxes(W, first, axis, third);
  FlipIndex index(W);
  for (int i = 0; i < W->nFaces; i++) flip_walk(0, W, i, axis, shift, &index);
  DisposeObject(W);
  return nSegmentsMedialAxis;
}

float MedialFlipThreshold() {
  float lo = 100000.0f, hi = 0.0f;
  for (int i = 0; i < nSegmentsMedialAxis; i++) {
    const float h = (SegmentsMedialAxis[i].B - SegmentsMedialAxis[i].A).Norme() * 0.5f;
    if (h < lo) lo = h;
    if (h > hi) hi = h;
  }
  return (lo + hi) * 0.5f;
}

// ---- vertex removal ----

bool IterationObjectMedialAxis2cone(CObject3D* W, int x, int, int, int& r, bool) {
  if (!W || x < 0 || x >= W->nVertices) return false;
  struct FanEntry {
    int a, b;
    bool taken;
  };
  std::vector<FanEntry> fan;
  for (int f = 0; f < W->nFaces; f++) {
    CFace& F = W->Faces[f];
    F.tag = 0;
    if (!face_uses(F, x)) continue;
    F.tag = 1;
    if (fan.size() >= size_t(MEDIAL_FAN_MAX)) return false;
    if (F.n0 == x) fan.push_back({F.n1, F.n2, false});
    else if (F.n1 == x) fan.push_back({F.n2, F.n0, false});
    else fan.push_back({F.n0, F.n1, false});
  }
  if (fan.empty()) return false;
  std::vector<int> ring{fan[0].a, fan[0].b};
  fan[0].taken = true;
  for (;;) {
    size_t k = 0;
    while (k < fan.size() && (fan[k].taken || fan[k].a != ring.back())) k++;
    if (k == fan.size()) break;
    if (ring.size() >= size_t(MEDIAL_FAN_MAX)) return false;
    ring.push_back(fan[k].b);
    fan[k].taken = true;
  }
  const int n = int(ring.size());
  if (n < 4 || ring.back() != ring.front()) return false;
  for (int m = 0; m <= n - 4; m++)
    if (FaceInterstionnante(W, x, ring[size_t(m)], ring[size_t(m) + 1])) return false;
  CFace model = W->Faces[0];
  for (int f = 0; f < W->nFaces; f++)
    if (W->Faces[f].tag == 1) {
      model = W->Faces[f];
      break;
    }
  int count = W->nFaces;
  for (int f = 0; f < count;) {
    CFace& F = W->Faces[f];
    if (F.tag != 1) {
      f++;
      continue;
    }
    const CFace& L = W->Faces[count - 1];
    F.n0 = L.n0, F.n1 = L.n1, F.n2 = L.n2, F.tag = L.tag;
    count--;
  }
  CVector centre{0, 0, 0};
  for (int m = 0; m < n - 1; m++) centre += W->Vertices[ring[size_t(m)]].Stok;
  record(W->Vertices[x].Stok, centre * (1.0f / float(n - 1)));
  r = count;
  // The removed faces numbered at least n - 1, so the n - 3 new ones fit.
  for (int i = 1; i <= n - 3; i++) {
    CFace& F = W->Faces[count++];
    F = model;
    F.Init(ring[0], ring[size_t(i)], ring[size_t(i) + 1]);
    F.tag = 0;
  }
  W->nFaces = count;
  W->SetFaces();
  W->SetF012Cull(0);
  for (int f = 0; f < W->nFaces; f++) FaceNormalePrecalc(&W->Faces[f], W);
  return true;
}

bool IterationObjectMedialAxis2(CObject3D* W, int a, int b, int& r, bool) {
  if (!W || a < 0 || b < 0 || a >= W->nFaces || b >= W->nFaces) return false;
  CFace& Fa = W->Faces[a];
  if (Fa.Norm.dot(W->Faces[b].Norm) <= 0.0f || !FaceSecante(W, a)) return false;
  const int c[3] = {Fa.n0, Fa.n1, Fa.n2};
  int edge = -1;
  for (int e = 0; e < 3; e++)
    if (neighbour(Fa, e) == b) edge = e;
  if (edge < 0) return false;
  const int first = c[edge], second = c[(edge + 1) % 3];
  return IterationObjectMedialAxis2cone(W, first, 0, 0, r, false) ||
         IterationObjectMedialAxis2cone(W, second, 0, 0, r, false);
}

namespace {

// Steps 1 and 2 of one chained call: a removal around face g at depth d.
bool removal_around(CObject3D* W, int d, int g, int& r) {
  r = -1;
  if (g < 0 || g >= W->nFaces || d >= W->nFaces) return false;
  for (int e = 0; e < 3; e++) {
    const int nb = neighbour(W->Faces[g], e);
    if (nb <= 0) return false;
    if (IterationObjectMedialAxis2(W, nb, g, r, false)) return true;
  }
  return false;
}

}  // namespace

bool Iterations2(int depth, CObject3D* W, int f) {
  if (!W) return false;
  int r = -1;
  if (!removal_around(W, depth, f, r)) return false;
  // A successful call tries the first new face, then the faces after it,
  // one level deeper, and ends with the first that succeeds: the chain
  // runs as a loop, one level at a time.
  int d = depth + 1, start = r;
  for (;;) {
    int next = -1;
    bool found = removal_around(W, d, start, next);
    for (int k = start + 1; !found && k < W->nFaces; k++) found = removal_around(W, d, k, next);
    if (!found) return true;
    d++;
    start = next;
  }
}

void MergeMedialSegments() {
  const int n0 = nSegmentsMedialAxis;
  MedialSegment* S = SegmentsMedialAxis;
  for (int i = 0; i < n0; i++) S[i].length = (S[i].B - S[i].A).Norme();
  for (int i = 0; i < n0; i++)
    for (int j = i + 1; j < n0; j++)
      if (S[j].length > S[i].length) std::swap(S[i], S[j]);
  int count = n0;
  for (int j = 0; j + 1 < count; j++) {
    float hj = (S[j].B - S[j].A).Norme() * 0.5f;
    CVector Mj = (S[j].A + S[j].B) * 0.5f;
    for (int k = j + 1; k < count;) {
      const float hk = (S[k].B - S[k].A).Norme() * 0.5f;
      const CVector Mk = (S[k].A + S[k].B) * 0.5f;
      if (0.7f * hj < hk && hk < 1.1f * hj && (Mk - Mj).Norme() < hk + hj) {
        S[j].A = (S[j].A + S[k].A) * 0.5f;
        S[j].B = (S[j].B + S[k].B) * 0.5f;
        std::memmove(&S[k], &S[k + 1], sizeof(MedialSegment) * size_t(count - k - 1));
        count--;
        S[j].length = (S[j].B - S[j].A).Norme();
        hj = S[j].length * 0.5f;
        Mj = (S[j].A + S[j].B) * 0.5f;
      } else {
        k++;
      }
    }
  }
  nSegmentsMedialAxis = count;
}

int MedialAxisRemovals(CObject3D* mesh, int inside, bool merge, CVector& Pw) {
  nSegmentsMedialAxis = 0;
  CObject3D* W = MedialWorkingCopy(mesh, inside);
  if (!W) return 0;
  Pw = W->Coo;
  for (int i = 0; i < W->nFaces;) i = Iterations2(0, W, i) ? 0 : i + 1;
  DisposeObject(W);
  if (merge && nSegmentsMedialAxis > 0) MergeMedialSegments();
  return nSegmentsMedialAxis;
}

// ---- marks ----

namespace {

void name_of(CObject3D* o, const char* name) {
  std::strncpy(o->Name, name, sizeof o->Name - 1);
  o->Name[sizeof o->Name - 1] = '\0';
}

}  // namespace

CObject3D* MedialPointer(const MedialSegment& s, float w, float h, const CVector& Pw) {
  auto* o = new CObject3D;
  o->Pyramid(w, w, h);
  name_of(o, "POINTER");
  CMatrix M;
  M.Id();
  M.Orientation_z(CVector{0, 0, 0}, s.B - s.A);
  M.EulersDegrees(&o->Rot.x, &o->Rot.y, &o->Rot.z);
  o->Coo = (s.A + s.B) * 0.5f + Pw;
  return o;
}

CObject3D* MedialNode(const MedialSegment& s, float d, float v, const CVector& Pw) {
  auto* o = new CObject3D;
  const float side = d * 0.33333334f;
  o->Cube(side, side, side);
  name_of(o, "NODE");
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map.y = v;
  o->Coo = s.B + Pw;
  o->Rot = {0, 0, 0};
  return o;
}
