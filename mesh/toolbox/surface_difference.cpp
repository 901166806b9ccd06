// The relief bake of one surface over another, the vertical difference of
// two height surfaces, and the point probes behind them.
#include "mesh/toolbox/surface_difference.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/matrix.h"
#include "formats/image.h"
#include "formats/png.h"
#include "mesh/object3d.h"

namespace {

constexpr float kNearestStart = 10000000.0f;
constexpr float kRatioStart = 10000.0f;

// The nearest vertex of the mesh to p among those `take` admits, or -1.
template <class Take>
int nearest_vertex(const CObject3D* o, const CVector& p, Take take) {
  float best = kNearestStart;
  int at = -1;
  for (int v = 0; v < o->nVertices; v++) {
    if (!take(o->Vertices[v])) continue;
    const float d = (o->Vertices[v].Calc - p).Norme();
    if (d < best) best = d, at = v;
  }
  return at;
}

// Scaled texture coordinates below this size in magnitude convert to an
// int whose low bits are the texel.
constexpr float kOrdinary = 1073741824.0f;

// The texel of texture coordinate u: trunc(u x 1024) wrapped onto 0..1023 by
// a floor modulo, which agrees with wrapping the integer on its low bits.
inline int texel(float u) {
  const float t = u * RELIEF_SIDE;
  // Ordinary values: the integer's low bits are its floor modulo.
  if (t > -kOrdinary && t < kOrdinary) return int(t) & (RELIEF_SIDE - 1);
  const double w = std::trunc(double(t));
  return std::clamp(int(w - RELIEF_SIDE * std::floor(w / RELIEF_SIDE)), 0, RELIEF_SIDE - 1);
}

bool finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A bounding-volume tree over the faces of A for the relief's search. The
// faces a sample may take are those whose centre lies closer to the sample
// than the candidate radius and whose ball (centre, reach) the sample's
// line meets; a node is left out only when no face below it can be one,
// so the faces tested are a subset of every candidate and hold all that
// can hit. The kept hit (smallest ratio, the lower face on a tie) does not
// depend on the order of the visits.
class FaceTree {
 public:
  FaceTree(const std::vector<CVector>& centres, const std::vector<float>& reach, float radius)
      : centres_(centres), reach_(reach), radius_(radius), inner_(radius * radius * (1 - 1e-5f)),
        outer_(radius * radius * (1 + 1e-5f)) {
    if (centres.empty() || !(radius > 0)) return;
    faces_.resize(centres.size());
    for (size_t f = 0; f < faces_.size(); f++) faces_[f] = int(f);
    nodes_.reserve(2 * faces_.size() / kLeaf + 2);
    build(0, int(faces_.size()));
    for (float r : reach) farthest_ = std::max(farthest_, r);
    for (const Node& n : nodes_)
      for (int k = 0; k < 3; k++) scale_ = std::max({scale_, std::fabs(n.blo[k]), std::fabs(n.bhi[k])});
  }

  // Visits every face whose centre is closer to p than the radius and
  // whose ball the line from + t unit may meet, in no particular order.
  template <class Visit>
  void near(const CVector& p, const CVector& from, const CVector& unit, Visit visit) const {
    walk(p, from, unit, 0.0f, [&](int f) {
      if (takes(f, p)) visit(f);
    });
  }

  // The faces near() may visit for any point within `widen` of p whose
  // line runs along unit from within `widen` of from (the samples of one
  // face of B), into out; a superset, which the caller narrows with
  // takes() and its own line test.
  void around(const CVector& p, const CVector& from, const CVector& unit, float widen, std::vector<int>& out) const {
    out.clear();
    walk(p, from, unit, widen, [&](int f) { out.push_back(f); });
  }

  // Whether the centre of face f is closer to p than the radius: squared
  // distances decide away from the radius, the distance itself near it.
  bool takes(int f, const CVector& p) const {
    const float d2 = (centres_[size_t(f)] - p).NormeCarree();
    return d2 < inner_ || (d2 <= outer_ && (centres_[size_t(f)] - p).Norme() < radius_);
  }

  float radius() const { return radius_; }

 private:
  // Calls leaf(f) for the faces of every leaf whose centres may lie within
  // the radius + widen of p and whose balls may meet the line from + t unit
  // widened by `widen`.
  template <class Leaf>
  void walk(const CVector& p, const CVector& from, const CVector& unit, float widen, Leaf leaf) const {
    if (nodes_.empty() || !finite(p) || !finite(from) || !finite(unit)) return;
    // A candidate's centre lies within d of the line's start, so the part
    // of the line its ball meets lies within d + its reach of it; the
    // margin covers the rounding of the leaf tests.
    const float d = radius_ * (1 + 1e-5f) + widen + (p - from).Norme();
    const float margin = widen + 1e-4f * farthest_ + 2e-3f * d + 1e-5f +
                         1e-5f * (scale_ + std::fabs(from.x) + std::fabs(from.y) + std::fabs(from.z));
    const float span = d + farthest_ + margin;
    const float reach = radius_ * (1 + 1e-5f) + widen;
    const float outer = widen > 0 ? reach * reach * (1 + 1e-5f) : outer_;
    const float q[3] = {p.x, p.y, p.z}, o[3] = {from.x, from.y, from.z}, u[3] = {unit.x, unit.y, unit.z};
    // Reciprocals for the slab test; an axis the line barely moves along
    // tests the start alone.
    float inv[3];
    for (int k = 0; k < 3; k++) inv[k] = std::fabs(u[k]) < 1e-12f ? 0.0f : 1.0f / u[k];
    int stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const int at = stack[--top];
      const Node& n = nodes_[size_t(at)];
      if (!near_centres(n, q, outer) || !line_meets(n, o, inv, margin, span)) continue;
      if (n.count > 0) {
        for (int i = n.first; i < n.first + n.count; i++) leaf(faces_[size_t(i)]);
        continue;
      }
      // The tree is balanced: the stack holds one sibling per level.
      stack[top++] = n.right;
      stack[top++] = at + 1;
    }
  }

  struct Node {
    float clo[3], chi[3];  // the box of the centres below
    float blo[3], bhi[3];  // the box of their balls
    int first = 0, count = 0, right = 0;
  };
  static constexpr int kLeaf = 4;

  // Whether some centre below may lie within sqrt(outer): the box's squared
  // distance, rounded the way the leaf's is, is never larger than any
  // centre's inside it.
  static bool near_centres(const Node& n, const float q[3], float outer) {
    float e[3];
    for (int k = 0; k < 3; k++) e[k] = q[k] < n.clo[k] ? n.clo[k] - q[k] : q[k] > n.chi[k] ? q[k] - n.chi[k] : 0.0f;
    return !(e[0] * e[0] + e[1] * e[1] + e[2] * e[2] > outer);
  }

  // Whether the line meets the box of the balls, widened by the margin,
  // within span of its start (inv: the direction's reciprocals).
  static bool line_meets(const Node& n, const float o[3], const float inv[3], float margin, float span) {
    float lo = -span, hi = span;
    for (int k = 0; k < 3; k++) {
      const float a = n.blo[k] - margin, b = n.bhi[k] + margin;
      if (inv[k] == 0.0f) {
        if (o[k] < a || o[k] > b) return false;
        continue;
      }
      const float t0 = (a - o[k]) * inv[k], t1 = (b - o[k]) * inv[k];
      lo = std::max(lo, std::min(t0, t1)), hi = std::min(hi, std::max(t0, t1));
    }
    return !(lo > hi);
  }

  // The node of faces_[b, e), its left child right after it.
  int build(int b, int e) {
    const int at = int(nodes_.size());
    nodes_.push_back(Node{});
    Node n;
    for (int k = 0; k < 3; k++) n.clo[k] = n.blo[k] = INFINITY, n.chi[k] = n.bhi[k] = -INFINITY;
    for (int i = b; i < e; i++) {
      const int f = faces_[size_t(i)];
      const CVector& c = centres_[size_t(f)];
      const float r = reach_[size_t(f)], v[3] = {c.x, c.y, c.z};
      for (int k = 0; k < 3; k++) {
        n.clo[k] = std::min(n.clo[k], v[k]), n.chi[k] = std::max(n.chi[k], v[k]);
        n.blo[k] = std::min(n.blo[k], v[k] - r), n.bhi[k] = std::max(n.bhi[k], v[k] + r);
      }
    }
    if (e - b <= kLeaf) {
      n.first = b, n.count = e - b;
      nodes_[size_t(at)] = n;
      return at;
    }
    int axis = 0;
    for (int k = 1; k < 3; k++)
      if (n.chi[k] - n.clo[k] > n.chi[axis] - n.clo[axis]) axis = k;
    const int mid = b + (e - b) / 2;
    // A centre that is not a number never passes the leaf test; it sorts
    // last so that the order stays strict.
    const auto coord = [&](int f) {
      const CVector& c = centres_[size_t(f)];
      const float v = axis == 0 ? c.x : axis == 1 ? c.y : c.z;
      return std::isnan(v) ? INFINITY : v;
    };
    std::nth_element(faces_.begin() + b, faces_.begin() + mid, faces_.begin() + e,
                     [&](int x, int y) { return coord(x) < coord(y); });
    build(b, mid);
    n.right = build(mid, e);
    nodes_[size_t(at)] = n;
    return at;
  }

  const std::vector<CVector>& centres_;
  const std::vector<float>& reach_;
  float radius_, inner_, outer_;
  float farthest_ = 0, scale_ = 0;
  std::vector<Node> nodes_;
  std::vector<int> faces_;
};

// Interpolation over a face: a + o (b - a) + w (o (c - a) - o (b - a)).
CVector blend(const CVector& a, const CVector& b, const CVector& c, float o, float w) {
  const CVector ab = (b - a) * o;
  return a + ab + ((c - a) * o - ab) * w;
}
// One coordinate of the same interpolation, in the same order of operations.
inline float blend1(float a, float b, float c, float o, float w) {
  const float ab = (b - a) * o;
  return a + ab + ((c - a) * o - ab) * w;
}

// A face can be hit only by a line that passes within its reach of its
// centre (the farthest corner, widened for rounding): the cheap test that
// spares the exact one for most candidates.
bool may_hit(const CVector& centre, float reach, const CVector& from, const CVector& unit) {
  const CVector d = centre - from;
  const float along = d.dot(unit);
  const float off = d.NormeCarree() - along * along;
  const float r = reach + 1e-4f * (reach + std::fabs(along)) + 1e-5f;
  return !(off > r * r);
}

// One row of a face's samples (fraction o) cut into runs of neighbouring
// samples on one texel: run k starts at sample start[k] (start[n] is
// RELIEF_SAMPLES) on texel at[k], -1 where the texture point is not
// finite.
struct RowRuns {
  int n = 0;
  int start[RELIEF_SAMPLES + 1];
  int at[RELIEF_SAMPLES];
};

// Along a row the interpolation is base + slope w, evaluated as blend1
// does, then scaled to texels.
struct RowLine {
  float base, slope;
  RowLine(float t0, float t1, float t2, float o) {
    const float ab = (t1 - t0) * o;
    base = t0 + ab, slope = (t2 - t0) * o - ab;
  }
  float scaled(int c) const { return (base + slope * (float(c) / RELIEF_SAMPLES)) * RELIEF_SIDE; }
  int texel(int c) const { return int(scaled(c)); }
};

bool ordinary(float t) { return t > -kOrdinary && t < kOrdinary; }
int wrap(int i) { return i & (RELIEF_SIDE - 1); }

// The samples (1..127) where the truncated coordinate of an ordinary row
// changes, in order. The coordinate never decreases or never increases
// along the row, so each change is found from its linear estimate by a
// few exact steps.
int changes(const RowLine& l, int from, int to, int out[RELIEF_SAMPLES]) {
  int n = 0, prev = 1;
  const int step = to > from ? 1 : -1;
  const double per = RELIEF_SAMPLES / (double(l.slope) * RELIEF_SIDE), at0 = double(l.base) * RELIEF_SIDE;
  for (int k = from + step; k != to + step; k += step) {
    // The first sample whose coordinate has reached k.
    const auto reached = [&](int c) { return step > 0 ? l.texel(c) >= k : l.texel(c) <= k; };
    const double guess = (double(k) - at0) * per;
    int c = std::isfinite(guess) ? int(std::clamp(std::ceil(guess), double(prev), double(RELIEF_SAMPLES - 1))) : prev;
    while (c > prev && reached(c - 1)) c--;
    while (c < RELIEF_SAMPLES - 1 && !reached(c)) c++;
    if (n == 0 || out[n - 1] != c) out[n++] = c;
    prev = c;
  }
  return n;
}

// Runs from the texel of every sample.
void runs_of_texels(const int at[RELIEF_SAMPLES], RowRuns& row) {
  int n = 1;
  row.start[0] = 0;
  for (int c = 1; c < RELIEF_SAMPLES; c++) {
    row.start[n] = c;
    n += at[c] != at[c - 1];
  }
  row.start[n] = RELIEF_SAMPLES;
  row.n = n;
  for (int k = 0; k < n; k++) row.at[k] = at[row.start[k]];
}

// Rows that cross few texels: only where a coordinate changes is looked at.
constexpr int kFewChanges = 8;

void row_runs(const CVector2& t0, const CVector2& t1, const CVector2& t2, float o, RowRuns& row) {
  const RowLine u(t0.x, t1.x, t2.x, o), v(t0.y, t1.y, t2.y, o);
  const float u0 = u.scaled(0), u1 = u.scaled(RELIEF_SAMPLES - 1), v0 = v.scaled(0), v1 = v.scaled(RELIEF_SAMPLES - 1);
  int at[RELIEF_SAMPLES];
  // Every coordinate of the row lies between its ends.
  if (ordinary(u0) && ordinary(u1) && ordinary(v0) && ordinary(v1)) {
    const int iu0 = int(u0), iu1 = int(u1), iv0 = int(v0), iv1 = int(v1);
    if (std::abs(int64_t(iu1) - iu0) + std::abs(int64_t(iv1) - iv0) <= kFewChanges) {
      int cu[RELIEF_SAMPLES], cv[RELIEF_SAMPLES];
      const int nu = changes(u, iu0, iu1, cu), nv = changes(v, iv0, iv1, cv);
      int n = 0, i = 0, j = 0;
      row.start[n++] = 0;
      while (i < nu || j < nv) {
        const int c = j >= nv || (i < nu && cu[i] < cv[j]) ? cu[i] : cv[j];
        if (i < nu && cu[i] == c) i++;
        if (j < nv && cv[j] == c) j++;
        row.start[n++] = c;
      }
      row.start[n] = RELIEF_SAMPLES;
      row.n = n;
      for (int k = 0; k < n; k++) row.at[k] = wrap(v.texel(row.start[k])) * RELIEF_SIDE + wrap(u.texel(row.start[k]));
      return;
    }
    // Branch-free, so that the compiler vectorises it.
    for (int c = 0; c < RELIEF_SAMPLES; c++) at[c] = wrap(int(v.scaled(c))) * RELIEF_SIDE + wrap(int(u.scaled(c)));
    runs_of_texels(at, row);
    return;
  }
  for (int c = 0; c < RELIEF_SAMPLES; c++) {
    const float s = float(c) / RELIEF_SAMPLES;
    const float tu = blend1(t0.x, t1.x, t2.x, o, s), tv = blend1(t0.y, t1.y, t2.y, o, s);
    at[c] = std::isfinite(tu) && std::isfinite(tv) ? texel(tv) * RELIEF_SIDE + texel(tu) : -1;
  }
  runs_of_texels(at, row);
}

// The candidates of one sample: every face the tree's near() would visit,
// from the face's own list when it has one.
struct FaceCandidates {
  std::vector<int> list;
  bool listed = false;
  // Seen along the face's normal: axes e1, e2 across it, and for each
  // listed face its centre there and the squared distance within which a
  // sample's line must pass for it to be hit.
  CVector e1{0, 0, 0}, e2{0, 0, 0};
  std::vector<float> px, py, within;
};

// A face of B small beside the candidate radius gathers once the faces any
// of its samples may take (all its rays run along one normal).
void gather(const FaceTree& tree, const std::vector<CVector>& centres, const std::vector<float>& reach, const CFace& F,
            const CVector& n, FaceCandidates& out) {
  out.listed = false;
  const CVector* p[3] = {&F.v0->Calc, &F.v1->Calc, &F.v2->Calc};
  const CVector g = (*p[0] + *p[1] + *p[2]) * (1.0f / 3.0f);
  if (!finite(g)) return;
  float r = 0;
  for (const CVector* c : p) r = std::max(r, (*c - g).Norme());
  // The samples lie within r of g up to the rounding of their blend, and
  // with a normal of about unit length their directions differ from g's
  // by the rounding of x + 10 n alone.
  const float size = std::fabs(g.x) + std::fabs(g.y) + std::fabs(g.z) + r;
  const float widen = r * (1 + 1e-4f) + 1e-5f * size + 1e-6f * (size + 3) * (tree.radius() + r + 1) + 1e-7f;
  const float length = n.Norme();
  if (!(widen < 0.25f * tree.radius()) || !(length > 0.5f && length < 2.0f)) return;
  const CVector from = g - n * RELIEF_BEHIND, to = g + n * RELIEF_AHEAD;
  CVector unit = to - from;
  unit.Normalise();
  tree.around(g, from, unit, widen, out.list);
  // Keep the faces near enough to g and to its line for some sample: the
  // sample's own tests, widened by the samples' spread and the rounding.
  const float near = (tree.radius() * (1 + 1e-5f) + widen) * (1 + 1e-4f);
  const CVector side = std::fabs(unit.x) < 0.6f ? CVector{1, 0, 0} : CVector{0, 1, 0};
  out.e1 = cross(unit, side);
  out.e1.Normalise();
  out.e2 = cross(unit, out.e1);
  out.px.clear(), out.py.clear(), out.within.clear();
  size_t kept = 0;
  for (int f : out.list) {
    const CVector& c = centres[size_t(f)];
    const float d = (c - from).Norme();
    const float slack = 1e-4f * reach[size_t(f)] + 3e-3f * (d + widen) + 1e-5f * (1 + size);
    if (!((c - g).NormeCarree() <= near * near && may_hit(c, reach[size_t(f)] + widen + slack, from, unit))) continue;
    out.list[kept++] = f;
    const float r = reach[size_t(f)] + slack;
    out.px.push_back(c.dot(out.e1)), out.py.push_back(c.dot(out.e2)), out.within.push_back(r * r);
  }
  out.list.resize(kept);
  out.listed = true;
}

void sample_face(const CObject3D* w, const FaceTree& tree, const std::vector<CVector>& centres,
                 const std::vector<float>& reach, const CFace& F, float sign, FaceCandidates& cand,
                 ReliefField& out) {
  const CVector n = F.NormCalc * sign;
  const CVector& p0 = F.v0->Calc;
  const CVector& p1 = F.v1->Calc;
  const CVector& p2 = F.v2->Calc;
  bool gathered = false;
  RowRuns row;
  for (int a = 0; a < RELIEF_SAMPLES; a++) {
    const float o = float(a) / RELIEF_SAMPLES;
    row_runs(F.v0->Map, F.v1->Map, F.v2->Map, o, row);
    // The samples of a run share a texel: once one of them is done (or
    // the texel was done before), the rest of the run is skipped.
    for (int k = 0; k < row.n; k++) {
      const int at = row.at[k];
      if (at < 0 || out.done[size_t(at)]) continue;
      for (int c = row.start[k]; c < row.start[k + 1] && !out.done[size_t(at)]; c++) {
        const float s = float(c) / RELIEF_SAMPLES;
        const CVector x = blend(p0, p1, p2, o, s);
        if (!finite(x)) continue;
        const CVector from = x - n * RELIEF_BEHIND, to = x + n * RELIEF_AHEAD;
        CVector unit = to - from;
        unit.Normalise();
        float best = kRatioStart;
        int bestFace = -1;
        CVector hitPoint{0, 0, 0};
        const auto test = [&](int f) {
          if (!may_hit(centres[size_t(f)], reach[size_t(f)], from, unit)) return;
          MeshHit h;
          if (!w->IntersectFaceApprox(from, to, &w->Faces[f], h)) return;
          if (h.ratio < best || (h.ratio == best && f < bestFace)) best = h.ratio, bestFace = f, hitPoint = h.point;
        };
        if (!gathered) gather(tree, centres, reach, F, n, cand), gathered = true;
        if (cand.listed) {
          // A line passes a centre at about their distance across the
          // normal.
          const float qx = x.dot(cand.e1), qy = x.dot(cand.e2);
          for (size_t i = 0; i < cand.list.size(); i++) {
            const float dx = cand.px[i] - qx, dy = cand.py[i] - qy;
            if (dx * dx + dy * dy <= cand.within[i] && tree.takes(cand.list[i], x)) test(cand.list[i]);
          }
        } else {
          tree.near(x, from, unit, test);
        }
        out.dist[size_t(at)] = bestFace >= 0 ? (hitPoint - x).Norme() : 0.0f;
        out.done[size_t(at)] = 1;
        out.at[size_t(at)] = x;
      }
    }
  }
}

void release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

}  // namespace

ReliefField MeasureRelief(CObject3D* a, CObject3D* b) {
  const size_t texels = size_t(RELIEF_SIDE) * RELIEF_SIDE;
  ReliefField relief{std::vector<float>(texels, 0.0f), std::vector<uint8_t>(texels, 0),
                     std::vector<CVector>(texels, CVector{0, 0, 0})};
  if (!a || !b) return relief;
  CObject3D* w = a->Status != 0 ? a->Inverse2() : a->Duplicate2();
  if (!w) return relief;
  w->Calculate();
  b->Calculate();
  w->Radius = w->CalculateRadius();

  std::vector<CVector> centres(size_t(w->nFaces));
  std::vector<float> reach(size_t(w->nFaces));
  float longest = 0;
  for (int f = 0; f < w->nFaces; f++) {
    CFace& F = w->Faces[f];
    const CVector* c[3] = {&F.v0->Calc, &F.v1->Calc, &F.v2->Calc};
    F.adjCenter = centres[size_t(f)] = (*c[0] + *c[1] + *c[2]) * (1.0f / 3.0f);
    for (int e = 0; e < 3; e++) {
      longest = std::max(longest, (*c[e] - *c[(e + 1) % 3]).Norme());
      reach[size_t(f)] = std::max(reach[size_t(f)], (*c[e] - centres[size_t(f)]).Norme());
    }
  }
  {
    const FaceTree tree(centres, reach, RELIEF_REACH * longest);
    const float sign = b->Status != 0 ? -1.0f : 1.0f;
    FaceCandidates cand;
    for (int f = 0; f < b->nFaces; f++) sample_face(w, tree, centres, reach, b->Faces[f], sign, cand, relief);
  }
  release(w);
  return relief;
}

std::vector<unsigned char> ReliefPixels(const ReliefField& field) {
  float lo = 10000.0f, hi = -10000.0f;
  for (float v : field.dist) lo = std::min(lo, v), hi = std::max(hi, v);
  std::vector<unsigned char> pixels(field.dist.size(), 0);
  // A flat difference has no range to spread: the image stays black.
  if (hi > lo)
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = unit_to_byte((field.dist[i] - lo) / (hi - lo));
  return pixels;
}

bool SubstractDiff(CObject3D* a, CObject3D* b, const char* folder) {
  if (!a || !b || !folder) return false;
  std::vector<unsigned char> pixels = ReliefPixels(MeasureRelief(a, b));
  IMAGE_DATAS image;
  image.data = pixels.data();
  image.width = image.height = RELIEF_SIDE;
  image.alpha = 0;
  image.grayscale = 1;
  const std::string path = std::string(folder) + "/relief.png";
  return SAVE_PNG(path.c_str(), &image, 0) == 0;
}

void SubstractDiffy(CObject3D* a, CObject3D* b) {
  if (!a || !b) return;
  a->Radius = a->CalculateRadius();
  b->Radius = b->CalculateRadius();
  a->Calculate();
  b->Calculate();
  CVector lo, hi;
  BoxCalc(a, lo, hi);
  for (int v = 0; v < a->nVertices; v++) {
    CVertex& V = a->Vertices[v];
    const CVector p = V.Calc;
    const int near = nearest_vertex(b, p, [](const CVertex&) { return true; });
    float g = 0;
    if (near >= 0) {
      const float yb = b->Vertices[near].Calc.y;
      g = yb > p.y ? yb - p.y : 0.25f * (yb - p.y);
    }
    V.Calc2 = {p.x, hi.y + g, p.z};
  }
  CMatrix inverse;
  inverse.Inverse4x4(a->PlacementMatrix());
  for (int v = 0; v < a->nVertices; v++) a->Vertices[v].Stok = a->Vertices[v].Calc2 * inverse;
  a->Modified = 1;
}

bool CalcIntersection(CObject3D* o, const CVector& s, const CVector& d) {
  if (!o) return false;
  const CVector end = d * o->Radius;
  for (int f = 0; f < o->nFaces; f++)
    if (o->IntersectFace(s, end, &o->Faces[f])) return true;
  return false;
}

bool CalcCloser(CObject3D* o, const CVector& p) {
  if (!o) return true;
  const int v = nearest_vertex(o, p, [](const CVertex&) { return true; });
  if (v >= 0) {
    o->hitPoint = o->Vertices[v].Calc;
    o->hitNormal = o->Vertices[v].NormCalc;
  }
  return true;
}

int CalcCloser2(const CObject3D* o, const CVector& p) {
  if (!o) return -1;
  return nearest_vertex(o, p, [](const CVertex& v) { return v.tag == 0; });
}

void CalcTagCloser(CObject3D* o, const CVector& p, const CVector& d, float r) {
  if (!o) return;
  const CVector from = p - d * RELIEF_BEHIND, to = p + d * RELIEF_AHEAD;
  float best = kRatioStart;
  CVector kept{0, 0, 0};
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (!((F.adjCenter - p).Norme() < RELIEF_REACH * r)) continue;
    MeshHit h;
    if (o->IntersectFaceApprox(from, to, &F, h) && h.ratio < best) best = h.ratio, kept = h.point;
  }
  o->hitPoint = kept;
}
