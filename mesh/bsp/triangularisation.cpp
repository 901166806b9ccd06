// Ear clipping of one contour. One clipper serves the three variants; they
// differ in what they copy, which ears they accept and how long they search.
#include "mesh/bsp/triangularisation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/bsp/triangulation_tests.h"

namespace {

struct ClipMode {
  bool copyVertices = true;  // faces in output numbering, vertices copied
  bool smallCases = true;    // 3 and 4 points written directly
  bool pointInside = true;   // an ear must hold no other point
  bool tagRule = false;      // an ear's corners carry mixed marks
  int laps = 2;              // laps without an ear before the fan closes
  int maxSteps = 0;          // 0: no step limit
  bool checkFan = true;      // a fan triangle against the contour fails
};

// A uniform grid over the contour's points and edges, projected on the
// plane's two axes off its normal, so the ear tests of a long contour look
// only at what lies near the ear. The answers are those of the full scans:
// the tests are "is there any", and every point or edge that could count
// lies in the cells the ear's box covers (for finite positions).
class ContourGrid {
 public:
  ContourGrid(const tri::Contour& c, const std::vector<int>& pts) : c_(c) {
    CVector n = c.normal;
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int drop = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
    u_ = drop == 0 ? 1 : 0;
    v_ = drop == 2 ? 1 : 2;
    lo_[0] = lo_[1] = 1e30f;
    float hi[2] = {-1e30f, -1e30f};
    for (int i : pts)
      for (int k = 0; k < 2; k++) {
        lo_[k] = std::fmin(lo_[k], Coord(i, k));
        hi[k] = std::fmax(hi[k], Coord(i, k));
      }
    side_ = (int)std::ceil(std::sqrt((double)pts.size()));
    for (int k = 0; k < 2; k++) {
      float span = hi[k] - lo_[k];
      inv_[k] = span > 0 && std::isfinite(span) ? (float)side_ / span : 0.0f;
    }
    points_.resize((size_t)side_ * (size_t)side_);
    edges_.resize(points_.size());
    int top = *std::max_element(pts.begin(), pts.end());
    alive_.assign((size_t)top + 1, 0);
    // Each cut adds one edge: at most twice the points' edges are ever made.
    records_.reserve(2 * pts.size());
    seen_.reserve(2 * pts.size());
    ids_.reserve(2 * pts.size());
    for (size_t i = 0; i < pts.size(); i++) {
      int v = pts[i];
      alive_[(size_t)v]++;
      points_[Cell(Coord(v, 0), Coord(v, 1))].push_back(v);
      AddEdge(v, pts[(i + 1) % pts.size()]);
    }
    // Blocks of 4 x 4 cells with the 3D box of their points, for the hull
    // test: a block whose box lies wholly behind the edge plane holds no
    // point in front of it (the side is linear in the position).
    blockSide_ = (side_ + 3) / 4;
    blocks_.resize((size_t)blockSide_ * (size_t)blockSide_);
    for (int i = 0; i < side_; i++)
      for (int j = 0; j < side_; j++)
        for (int v : points_[(size_t)i * (size_t)side_ + (size_t)j]) {
          Block& b = blocks_[(size_t)(i / 4) * (size_t)blockSide_ + (size_t)(j / 4)];
          const CVector& p = c_.P(v);
          if (b.points.empty()) b.lo = b.hi = p;
          b.lo = {std::fmin(b.lo.x, p.x), std::fmin(b.lo.y, p.y), std::fmin(b.lo.z, p.z)};
          b.hi = {std::fmax(b.hi.x, p.x), std::fmax(b.hi.y, p.y), std::fmax(b.hi.z, p.z)};
          b.points.push_back(v);
        }
  }

  // The same answer as tri::HullEdge over the points still in the contour.
  bool HullEdge(int a, int b) const {
    CVector plane = c_.EdgePlane(a, b);
    const CVector& A = c_.P(a);
    for (const Block& k : blocks_) {
      if (k.points.empty()) continue;
      CVector centre = (k.lo + k.hi) * 0.5f, half = (k.hi - k.lo) * 0.5f;
      float reach = dot(plane, centre - A) + std::fabs(plane.x) * half.x + std::fabs(plane.y) * half.y +
                    std::fabs(plane.z) * half.z;
      // The margin covers the rounding of the box and of the side values.
      if (reach <= c_.prm.small - 1e-4f * (std::fabs(reach) + 1.0f)) continue;
      for (int x : k.points)
        if (alive_[(size_t)x] > 0 && x != a && x != b && c_.Side(plane, a, x) > c_.prm.small) return false;
    }
    return true;
  }

  void RemovePoint(int v) { alive_[(size_t)v]--; }
  void AddEdge(int p, int q) {
    int id = (int)records_.size();
    records_.push_back({p, q, true});
    seen_.push_back(0);
    ids_[Key(p, q)].push_back(id);
    ForCells(p, q, 0, [&](size_t cell) {
      edges_[cell].push_back(id);
      return false;
    });
  }
  void RemoveEdge(int p, int q) {
    auto it = ids_.find(Key(p, q));
    if (it == ids_.end()) return;
    for (int id : it->second)
      if (records_[(size_t)id].live) {
        records_[(size_t)id].live = false;
        return;
      }
  }

  bool PointsInside(int i0, int i1, int i2) const {
    tri::EarTriangle t = tri::PrepareTriangle(c_, i0, i1, i2);
    if (!t.open) return false;
    return ForBox(Box(i0, i1, i2), c_.prm.small2, [&](size_t cell) {
      for (int x : points_[cell])
        if (alive_[(size_t)x] > 0 && tri::PointInTriangle(c_, t, x)) return true;
      return false;
    });
  }

  // A long edge lies in many cells: each query tests it once (a stamp per
  // edge), and the cells it walks drop the edges that have left the
  // contour. Neither changes the answer, which is "does any live edge meet
  // the segment".
  bool Crosses(int a, int b) {
    tri::Segment g = tri::PrepareSegment(c_, a, b);
    const uint32_t stamp = ++query_;
    return ForCells(a, b, 0, [&](size_t cell) {
      std::vector<int>& ids = edges_[cell];
      for (size_t k = 0; k < ids.size();) {
        const int id = ids[k];
        const EdgeRecord& e = records_[(size_t)id];
        if (!e.live) {
          ids[k] = ids.back();
          ids.pop_back();
          continue;
        }
        k++;
        if (seen_[(size_t)id] == stamp) continue;
        seen_[(size_t)id] = stamp;
        if (tri::EdgeMeets(c_, g, e.p, e.q, false)) return true;
      }
      return false;
    });
  }

 private:
  struct Rect {
    float lo[2], hi[2];
  };
  struct EdgeRecord {
    int p, q;
    bool live;
  };
  struct Block {
    CVector lo{0, 0, 0}, hi{0, 0, 0};
    std::vector<int> points;
  };

  float Coord(int v, int k) const {
    const CVector& p = c_.P(v);
    int axis = k == 0 ? u_ : v_;
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
  }
  int Index(float x, int k) const {
    float f = (x - lo_[k]) * inv_[k];
    if (!(f > 0)) return 0;  // also NaN
    return f >= (float)side_ ? side_ - 1 : (int)f;
  }
  size_t Cell(float x, float y) const { return (size_t)Index(x, 0) * (size_t)side_ + (size_t)Index(y, 1); }
  static uint64_t Key(int p, int q) { return ((uint64_t)(uint32_t)p << 32) | (uint32_t)q; }

  // fmin and fmax without their calls: a NaN operand gives the other one.
  static float Lower(float a, float b) { return (b < a || a != a) ? b : a; }
  static float Upper(float a, float b) { return (b > a || a != a) ? b : a; }

  Rect Box(int a, int b, int c) const {
    Rect r{{Coord(a, 0), Coord(a, 1)}, {Coord(a, 0), Coord(a, 1)}};
    for (int v : {b, c})
      for (int k = 0; k < 2; k++) {
        r.lo[k] = Lower(r.lo[k], Coord(v, k));
        r.hi[k] = Upper(r.hi[k], Coord(v, k));
      }
    return r;
  }

  template <class F>
  bool ForBox(const Rect& r, float margin, F f) const {
    int i0 = Index(r.lo[0] - margin, 0), i1 = Index(r.hi[0] + margin, 0);
    int j0 = Index(r.lo[1] - margin, 1), j1 = Index(r.hi[1] + margin, 1);
    for (int i = i0; i <= i1; i++)
      for (int j = j0; j <= j1; j++)
        if (f((size_t)i * (size_t)side_ + (size_t)j)) return true;
    return false;
  }
  template <class F>
  bool ForCells(int p, int q, float margin, F f) const {
    return ForBox(Box(p, q, q), margin, f);
  }

  const tri::Contour& c_;
  int u_ = 0, v_ = 1, side_ = 1;
  float lo_[2], inv_[2];
  std::vector<std::vector<int>> points_;
  std::vector<std::vector<int>> edges_;  // ids into records_
  std::vector<int> alive_;
  std::vector<EdgeRecord> records_;
  std::vector<uint32_t> seen_;  // per record: the last query that tested it
  uint32_t query_ = 0;
  std::unordered_map<uint64_t, std::vector<int>> ids_;
  int blockSide_ = 1;
  std::vector<Block> blocks_;
};

// Contours this long use the grid; shorter ones scan.
constexpr size_t GRID_MIN_POINTS = 64;

class EarClipper {
 public:
  EarClipper(TriInput in, std::vector<int>& pts, const CVector& normal, const TriParams& prm,
             TriOutput& out, const TriAttributes& attr, ClipMode mode)
      : in_(in), pts_(pts), c_{in.vertices, pts, normal, prm}, out_(out), attr_(attr), mode_(mode) {}

  bool Run() {
    size_t n = pts_.size();
    if (n <= 2) return true;
    if (!Reserve()) return false;
    if (mode_.smallCases && n == 3) {
      Face(pts_[0], pts_[1], pts_[2]);
      pts_.clear();
      return true;
    }
    if (mode_.smallCases && n == 4) {
      int p0 = pts_[0], p1 = pts_[1], p2 = pts_[2], p3 = pts_[3];
      if (tri::PointsInsideTriangle(c_, p0, p1, p2) || tri::PointsInsideTriangle(c_, p0, p2, p3)) {
        Face(p0, p1, p3);
        Face(p1, p2, p3);
      } else {
        Face(p0, p1, p2);
        Face(p0, p2, p3);
      }
      pts_.clear();
      return true;
    }
    ClipEars();
    return CloseFan();
  }

 private:
  // Refuses a contour that names a vertex outside the input or whose result
  // (at most n - 2 faces, one vertex per distinct index) does not fit.
  bool Reserve() {
    if (!tri::IndicesValid(in_, pts_)) return Refuse();
    long long faces = (long long)pts_.size() - 2;
    if (faces > (long long)out_.faceCapacity - out_.faceCount || !out_.faces) return Refuse();
    if (!mode_.copyVertices) return true;
    int top = *std::max_element(pts_.begin(), pts_.end());
    map_.assign((size_t)top + 1, -1);
    long long distinct = 0;
    for (int i : pts_)
      if (map_[i] == -1) {
        map_[i] = 0;
        distinct++;
      }
    if (distinct > (long long)out_.vertexCapacity - out_.vertexCount || !out_.vertices) return Refuse();
    for (int& m : map_) m = -1;
    for (int i : pts_)
      if (map_[i] == -1) {
        CopyVertex(in_.vertices[i], out_.vertices[out_.vertexCount]);
        map_[i] = out_.vertexCount++;
      }
    return true;
  }

  bool Refuse() {
    out_.refused = true;
    return false;
  }

  static void CopyVertex(const CVertex& s, CVertex& d) {
    d.Stok = s.Stok;
    d.Calc = s.Calc;
    d.Norm = s.Norm;
    d.Map = s.Map;
    d.Diffuse = s.Diffuse;
    d.Map2 = s.Map2;
    d.Fixed = s.Fixed;
  }

  void Face(int a, int b, int c) {
    CShortFace& f = out_.faces[out_.faceCount++];
    if (!mode_.copyVertices) {
      f.vertex0 = a;
      f.vertex1 = b;
      f.vertex2 = c;
      return;
    }
    f.vertex0 = map_[a];
    f.vertex1 = map_[b];
    f.vertex2 = map_[c];
    f.nT = (short)attr_.nT;
    f.nT2 = (short)attr_.nT2;
    f.nL = attr_.nL;
    f.tag = (short)attr_.tag;
    f.flags = attr_.flags;
  }

  bool MarksMixed(int prev, int cur, int succ) const {
    int mc = in_.vertices[cur].tag, ms = in_.vertices[succ].tag, mp = in_.vertices[prev].tag;
    return (mc == 0 && ms == 0 && mp == 1) || (mc == 1 && ms == 1 && mp == 0);
  }

  bool IsEar(int prev, int cur, int succ) {
    CVector plane = c_.EdgePlane(cur, succ);
    if (c_.Side(plane, cur, prev) > 0) return false;  // reflex corner at cur
    // The tests only answer yes or no: the point test, which looks at the
    // points of the ear's cells, goes before the crossing test, which looks
    // at every edge meeting the cells of the new edge.
    if (mode_.pointInside &&
        (grid_ ? grid_->PointsInside(prev, cur, succ) : tri::PointsInsideTriangle(c_, prev, cur, succ)))
      return false;
    if (grid_ ? grid_->Crosses(prev, succ) : tri::SegmentCrosses(c_, prev, succ, false)) return false;
    return !mode_.tagRule || MarksMixed(prev, cur, succ);
  }

  // Walks the contour cutting ears until it shows only hull edges (it is
  // convex) or the lap limit passes without an ear. A long contour, whose
  // tests ask the grid, is walked as a ring of links over its first
  // positions (a cut unlinks one, where erasing moved every later point),
  // and what is left goes back into pts_ in its first order.
  void ClipEars() {
    if (pts_.size() < GRID_MIN_POINTS) return ClipEarsScanning();
    grid_ = std::make_unique<ContourGrid>(c_, pts_);
    const size_t total = pts_.size();
    std::vector<int> next(total), back(total);
    for (size_t i = 0; i < total; i++) {
      next[i] = (int)((i + 1) % total);
      back[i] = (int)((i + total - 1) % total);
    }
    std::vector<uint8_t> gone(total, 0);
    size_t n = total;
    size_t cur = 0;
    size_t h = n, m = n;
    bool failed = false;
    size_t j = 0;
    long steps = 0;
    while (n >= 3 && h > 1 && j < (size_t)mode_.laps * m) {
      if (mode_.maxSteps && steps++ >= mode_.maxSteps) break;
      size_t succ = (size_t)next[cur];
      if (!failed && grid_->HullEdge(pts_[cur], pts_[succ])) {
        h--;
        cur = succ;
        j++;
        continue;
      }
      size_t prev = (size_t)back[cur];
      if (IsEar(pts_[prev], pts_[cur], pts_[succ])) {
        Face(pts_[prev], pts_[cur], pts_[succ]);
        grid_->RemoveEdge(pts_[prev], pts_[cur]);
        grid_->RemoveEdge(pts_[cur], pts_[succ]);
        grid_->AddEdge(pts_[prev], pts_[succ]);
        grid_->RemovePoint(pts_[cur]);
        next[prev] = (int)succ;
        back[succ] = (int)prev;
        gone[cur] = 1;
        n--;
        failed = false;
        j = 0;
        h = m = n;
        cur = prev;
      } else {
        failed = true;
        h = m = n;
        cur = succ;
      }
      j++;
    }
    if (n == total) return;
    size_t at = 0;
    for (size_t i = 0; i < total; i++)
      if (!gone[i]) pts_[at++] = pts_[i];
    pts_.resize(at);
  }

  // The same walk for a short contour, whose tests scan pts_ itself: a cut
  // erases its point there.
  void ClipEarsScanning() {
    size_t cur = 0;
    size_t h = pts_.size(), m = pts_.size();
    bool failed = false;
    size_t j = 0;
    long steps = 0;
    while (pts_.size() >= 3 && h > 1 && j < (size_t)mode_.laps * m) {
      if (mode_.maxSteps && steps++ >= mode_.maxSteps) break;
      size_t n = pts_.size();
      size_t succ = (cur + 1) % n;
      if (!failed && tri::HullEdge(c_, pts_[cur], pts_[succ])) {
        h--;
        cur = succ;
        j++;
        continue;
      }
      size_t prev = (cur + n - 1) % n;
      if (IsEar(pts_[prev], pts_[cur], pts_[succ])) {
        Face(pts_[prev], pts_[cur], pts_[succ]);
        pts_.erase(pts_.begin() + (long)cur);
        failed = false;
        j = 0;
        h = m = pts_.size();
        cur = prev > cur ? prev - 1 : prev;
      } else {
        failed = true;
        h = m = pts_.size();
        cur = succ;
      }
      j++;
    }
  }

  bool Sliver(int a, int b, int c) const {
    const int k[3] = {a, b, c};
    CVector dir[3];
    for (int e = 0; e < 3; e++) {
      CVector d = c_.P(k[(e + 1) % 3]) - c_.P(k[e]);
      float l = d.NormeCarree();
      if (l < c_.prm.small) return true;
      dir[e] = d * (1.0f / std::sqrt(l));
    }
    for (int e = 0; e < 3; e++)
      if (std::fabs(dot(dir[e], dir[(e + 1) % 3])) > 0.999f) return true;
    return false;
  }

  size_t FanRoot() const {
    size_t m = pts_.size();
    for (size_t r = 0; r + 2 <= m; r++) {
      bool good = true;
      for (size_t k = 1; k + 1 < m && good; k++)
        good = !Sliver(pts_[r], pts_[(r + k) % m], pts_[(r + k + 1) % m]);
      if (good) return r;
    }
    return 0;
  }

  bool CloseFan() {
    size_t m = pts_.size();
    bool ok = true;
    if (m >= 3) {
      size_t r = (mode_.checkFan && c_.prm.forDegen) ? FanRoot() : 0;
      const float s2 = c_.prm.small2;
      for (size_t k = 1; k + 1 < m; k++) {
        int a = pts_[r], b = pts_[(r + k) % m], c = pts_[(r + k + 1) % m];
        Face(a, b, c);
        if (!mode_.checkFan) continue;
        CVector w = cross(c_.P(c) - c_.P(a), c_.P(b) - c_.P(a));
        if (w.NormeCarree() > s2 * s2 && dot(w, c_.normal) < 0) ok = false;
      }
    }
    pts_.clear();
    return ok;
  }

  TriInput in_;
  std::vector<int>& pts_;
  tri::Contour c_;
  TriOutput& out_;
  const TriAttributes& attr_;
  ClipMode mode_;
  std::vector<int> map_;
  std::unique_ptr<ContourGrid> grid_;
};

// `refused` tells a refusal from a fan that turned the wrong way.
bool Clip(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out, const TriAttributes& attr,
          const TriParams& prm, ClipMode mode, bool* refused = nullptr) {
  std::vector<int> pts = figure->Points();
  bool before = out.refused;
  out.refused = false;
  EarClipper clip(in, pts, normal, prm, out, attr, mode);
  bool ok = clip.Run();
  bool now = out.refused;
  out.refused = before || now;
  if (refused) *refused = now;
  if (!now) figure->SetPoints(pts);
  return ok;
}

}  // namespace

bool TriangularisationSimple(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                             const TriAttributes& attr, const TriParams& prm) {
  return Clip(in, figure, normal, out, attr, prm, ClipMode{});
}

bool TriangularisationSimpleTag(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                                const TriAttributes& attr, const TriParams& prm) {
  ClipMode mode;
  mode.tagRule = true;
  mode.laps = 20;
  return Clip(in, figure, normal, out, attr, prm, mode);
}

bool TriangularisationSimplePreserve(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                                     const TriParams& prm) {
  ClipMode mode;
  mode.copyVertices = false;
  mode.smallCases = false;
  mode.pointInside = false;
  mode.maxSteps = 500;
  mode.checkFan = false;
  TriAttributes none;
  bool refused = false;
  Clip(in, figure, normal, out, none, prm, mode, &refused);
  return !refused;
}
