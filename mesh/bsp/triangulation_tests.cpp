// Edge-plane tests of the triangulation.
#include "mesh/bsp/triangulation_tests.h"

#include <cmath>
#include <initializer_list>

#include "foundation/checked.h"

float SMALLF_TRIANGULARISATION = 0.00001f;
float SMALLF_TRIANGULARISATION2 = 0.001f;
int OPTIMIZE_FORDEGEN = 0;

namespace tri {

namespace {
// fmin and fmax without their calls: a NaN operand gives the other one.
inline float Lower(float a, float b) { return (b < a || a != a) ? b : a; }
inline float Upper(float a, float b) { return (b > a || a != a) ? b : a; }
}  // namespace

bool IndicesValid(TriInput in, const std::vector<int>& pts) {
  if (!in.vertices) return pts.empty();
  for (int i : pts)
    if (!qor::in_range(i, in.count)) return false;
  return true;
}

namespace {
// The corners and, unless the triangle cannot hold a point, its box; the
// caller sets the planes of an open one.
EarTriangle TriangleBox(const Contour& c, int i0, int i1, int i2) {
  EarTriangle t{false, {i0, i1, i2}, {}, {}, {}};
  if (i0 == i1 || i1 == i2 || i0 == i2) return t;
  const float s2 = c.prm.small2;
  for (int e = 0; e < 3; e++)
    if ((c.P(t.k[(e + 1) % 3]) - c.P(t.k[e])).NormeCarree() <= s2 * s2) return t;
  t.open = true;
  // A point inside lies in the triangle's box: the box, grown by a margin
  // far above rounding, passes over the rest cheaply.
  t.lo = t.hi = c.P(i0);
  for (int e = 1; e < 3; e++) {
    const CVector& p = c.P(t.k[e]);
    t.lo = {Lower(t.lo.x, p.x), Lower(t.lo.y, p.y), Lower(t.lo.z, p.z)};
    t.hi = {Upper(t.hi.x, p.x), Upper(t.hi.y, p.y), Upper(t.hi.z, p.z)};
  }
  t.lo = t.lo - CVector{s2, s2, s2};
  t.hi = t.hi + CVector{s2, s2, s2};
  return t;
}
}  // namespace

EarTriangle PrepareTriangle(const Contour& c, int i0, int i1, int i2) {
  EarTriangle t = TriangleBox(c, i0, i1, i2);
  if (!t.open) return t;
  t.planes[0] = c.EdgePlane(i0, i1);
  t.planes[1] = c.EdgePlane(i1, i2);
  t.planes[2] = c.EdgePlane(i2, i0);
  return t;
}

EarTriangle PrepareTriangleWith(const Contour& c, int i0, int i1, int i2, const CVector planes[3]) {
  EarTriangle t = TriangleBox(c, i0, i1, i2);
  if (!t.open) return t;
  for (int e = 0; e < 3; e++) t.planes[e] = planes[e];
  return t;
}

bool PointInTriangle(const Contour& c, const EarTriangle& t, int x) { return PointInTriangleAt(c, t, x, c.P(x)); }

bool PointsInsideTriangle(const Contour& c, int i0, int i1, int i2) {
  EarTriangle t = PrepareTriangle(c, i0, i1, i2);
  if (!t.open) return false;
  for (int x : c.pts)
    if (PointInTriangle(c, t, x)) return true;
  return false;
}

namespace {

bool Within(float t, float lo, float hi) { return t >= lo && t <= hi; }

}  // namespace

Segment PrepareSegment(const Contour& c, int a, int b) { return PrepareSegmentWith(c, a, b, c.EdgePlane(a, b)); }

Segment PrepareSegmentWith(const Contour& c, int a, int b, const CVector& plane) {
  const CVector &A = c.P(a), &B = c.P(b);
  return Segment{a, b, plane,
                 {Lower(A.x, B.x), Lower(A.y, B.y), Lower(A.z, B.z)},
                 {Upper(A.x, B.x), Upper(A.y, B.y), Upper(A.z, B.z)}};
}

bool EdgeCrossesAt(const Contour& c, const Segment& g, int p, int q, const CVector& P, const CVector& Q) {
  if (ShortEdge(c, P, Q)) return false;
  return LongEdgeCrossesAt(c, g, p, q, P, Q);
}

bool LongEdgeCrossesAt(const Contour& c, const Segment& g, int p, int q, const CVector& P, const CVector& Q) {
  if (p == g.a || p == g.b || q == g.a || q == g.b) return false;
  const float s2 = c.prm.small2;
  const CVector& A = c.P(g.a);
  float sp = dot(g.plane, P - A), sq = dot(g.plane, Q - A);
  // A proper crossing has the edge's ends strictly apart and the edge's
  // box over the segment's.
  if (!(sp * sq < 0)) return false;
  // One branch for the six comparisons: each is a plain compare, so the
  // ints joined by | answer as the booleans would.
  if (int(Upper(P.x, Q.x) < g.lo.x) | int(Lower(P.x, Q.x) > g.hi.x) | int(Upper(P.y, Q.y) < g.lo.y) |
      int(Lower(P.y, Q.y) > g.hi.y) | int(Upper(P.z, Q.z) < g.lo.z) | int(Lower(P.z, Q.z) > g.hi.z))
    return false;
  CVector edgePlane = c.PlaneThrough(P, Q);
  float sa = dot(edgePlane, A - P), sb = dot(edgePlane, c.P(g.b) - P);
  if (!(sa * sb < 0)) return false;
  float u = sp / (sp - sq), t = sa / (sa - sb);
  return Within(u, s2, 1 - s2) && Within(t, s2, 1 - s2);
}

bool EdgeMeets(const Contour& c, const Segment& g, int p, int q, bool touching) {
  if (p == g.a || p == g.b || q == g.a || q == g.b) return false;
  if (!touching) return EdgeCrossesAt(c, g, p, q, c.P(p), c.P(q));
  const float s = c.prm.small, s2 = c.prm.small2;
  if ((c.P(q) - c.P(p)).NormeCarree() <= s2 * s2) return false;
  float sp = c.Side(g.plane, g.a, p), sq = c.Side(g.plane, g.a, q);
  CVector edgePlane = c.EdgePlane(p, q);
  float sa = c.Side(edgePlane, p, g.a), sb = c.Side(edgePlane, p, g.b);
  CVector ab = c.P(g.b) - c.P(g.a), pq = c.P(q) - c.P(p);
  float lab = ab.NormeCarree(), lpq = pq.NormeCarree();
  float cosine = (lab > 0 && lpq > 0) ? dot(ab, pq) / std::sqrt(lab * lpq) : 1.0f;
  if (std::fabs(cosine) >= 1 - s2) return std::fabs(sb) < s2;  // b on the edge's line
  if (sp == sq || sa == sb) return false;
  float u = sp / (sp - sq), t = sa / (sa - sb);
  return Within(u, -s, 1 + s) && Within(t, -s, 1 + s);
}

bool SegmentCrosses(const Contour& c, int a, int b, bool touching) {
  Segment g = PrepareSegment(c, a, b);
  size_t n = c.pts.size();
  for (size_t i = 0; i < n; i++)
    if (EdgeMeets(c, g, c.pts[i], c.pts[i + 1 < n ? i + 1 : 0], touching)) return true;
  return false;
}

bool HullEdge(const Contour& c, int a, int b) {
  CVector plane = c.EdgePlane(a, b);
  for (int x : c.pts)
    if (x != a && x != b && c.Side(plane, a, x) > c.prm.small) return false;
  return true;
}

int Recurrence(const Contour& c, int i) {
  const float s2 = c.prm.small2 * c.prm.small2;
  int count = 0;
  for (int x : c.pts)
    if ((c.P(x) - c.P(i)).NormeCarree() < s2) count++;
  if (!c.pts.empty() && (c.P(c.pts[0]) - c.P(i)).NormeCarree() < s2) count++;
  return count;
}

bool DegenerateCorner(const Contour& c, int i, int a, int b) {
  if (Recurrence(c, i) > 1) return true;
  CVector u = c.P(b) - c.P(i), w = c.P(a) - c.P(i);
  float l = u.NormeCarree() * w.NormeCarree();
  if (!(l > 0)) return false;
  return dot(u, w) / std::sqrt(l) > 1 - c.prm.small2;
}

}  // namespace tri

// ---- the public forms over figures ----

namespace {

template <class F>
auto OverFigure(TriInput in, const CFigure* figure, const CVector& normal, const TriParams& prm, F f) {
  std::vector<int> pts = figure->Points();
  tri::Contour c{in.vertices, pts, normal, prm};
  return f(c);
}

bool Valid(TriInput in, std::initializer_list<int> ids) {
  for (int i : ids)
    if (!in.vertices || !qor::in_range(i, in.count)) return false;
  return true;
}

}  // namespace

bool TRIANGULARISATION_PointsInsideTriangle(TriInput in, const CFigure* figure, const CVector& normal,
                                            int i0, int i1, int i2, const TriParams& prm) {
  if (!Valid(in, {i0, i1, i2}) || !tri::IndicesValid(in, figure->Points())) return false;
  return OverFigure(in, figure, normal, prm,
                    [&](const tri::Contour& c) { return tri::PointsInsideTriangle(c, i0, i1, i2); });
}

bool TRIANGULARISATION_NouveauSegmentIntersectionnant(TriInput in, const CFigure* figure,
                                                      const CVector& normal, int a, int b,
                                                      bool touching, const TriParams& prm) {
  if (!Valid(in, {a, b}) || !tri::IndicesValid(in, figure->Points())) return false;
  return OverFigure(in, figure, normal, prm,
                    [&](const tri::Contour& c) { return tri::SegmentCrosses(c, a, b, touching); });
}

bool TRIANGULARISATION_PlanSecant(TriInput in, const CFigure* figure, float pa, float pb, float pc,
                                  float pd, int i, int j, const TriParams& prm) {
  std::vector<int> pts = figure->Points();
  if (!tri::IndicesValid(in, pts)) return false;
  for (int x : pts) {
    if (x == i || x == j) continue;
    const CVector& p = in.vertices[x].Stok;
    if (pa * p.x + pb * p.y + pc * p.z + pd > prm.small) return true;
  }
  return false;
}

bool TRIANGULARISATION_PlanSecant2(TriInput in, const CFigure* figure, const CVector& normal, int i,
                                   int j, const TriParams& prm) {
  if (!Valid(in, {i, j}) || !tri::IndicesValid(in, figure->Points())) return false;
  return OverFigure(in, figure, normal, prm, [&](const tri::Contour& c) {
    CVector plane = c.EdgePlane(i, j);
    int below = 0, above = 0;
    for (int x : c.pts) {
      if (x == i || x == j) continue;
      float s = c.Side(plane, j, x);
      if (s < -prm.small) below++;
      if (s > prm.small) above++;
    }
    return below > 0 && above > 0;
  });
}

int FIGURE_Recurence(const CFigure* figure, TriInput in, int i, const TriParams& prm) {
  if (!Valid(in, {i}) || !tri::IndicesValid(in, figure->Points())) return 0;
  return OverFigure(in, figure, CVector{0, 0, 1}, prm,
                    [&](const tri::Contour& c) { return tri::Recurrence(c, i); });
}

bool FIGURE_Recurence(const CFigure* figure, TriInput in, int i, int a, int b, const TriParams& prm) {
  if (!Valid(in, {i, a, b}) || !tri::IndicesValid(in, figure->Points())) return false;
  return OverFigure(in, figure, CVector{0, 0, 1}, prm,
                    [&](const tri::Contour& c) { return tri::DegenerateCorner(c, i, a, b); });
}
