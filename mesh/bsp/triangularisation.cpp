// Ear clipping of one contour. One clipper serves the three variants; they
// differ in what they copy, which ears they accept and how long they search.
#include "mesh/bsp/triangularisation.h"

#include <algorithm>
#include <cmath>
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

  bool IsEar(int prev, int cur, int succ) const {
    CVector plane = c_.EdgePlane(cur, succ);
    if (c_.Side(plane, cur, prev) > 0) return false;  // reflex corner at cur
    if (tri::SegmentCrosses(c_, prev, succ, false)) return false;
    if (mode_.pointInside && tri::PointsInsideTriangle(c_, prev, cur, succ)) return false;
    return !mode_.tagRule || MarksMixed(prev, cur, succ);
  }

  // Walks the contour cutting ears until it shows only hull edges (it is
  // convex) or the lap limit passes without an ear.
  void ClipEars() {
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
