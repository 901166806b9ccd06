// Edge-plane tests of the triangulation.
#include "mesh/bsp/triangulation_tests.h"

#include <cmath>
#include <initializer_list>

#include "foundation/checked.h"

float SMALLF_TRIANGULARISATION = 0.00001f;
float SMALLF_TRIANGULARISATION2 = 0.001f;
int OPTIMIZE_FORDEGEN = 0;

namespace tri {

bool IndicesValid(TriInput in, const std::vector<int>& pts) {
  if (!in.vertices) return pts.empty();
  for (int i : pts)
    if (!qor::in_range(i, in.count)) return false;
  return true;
}

bool PointsInsideTriangle(const Contour& c, int i0, int i1, int i2) {
  if (i0 == i1 || i1 == i2 || i0 == i2) return false;
  const float s2 = c.prm.small2;
  const int k[3] = {i0, i1, i2};
  for (int e = 0; e < 3; e++)
    if ((c.P(k[(e + 1) % 3]) - c.P(k[e])).NormeCarree() <= s2 * s2) return false;
  const CVector planes[3] = {c.EdgePlane(i0, i1), c.EdgePlane(i1, i2), c.EdgePlane(i2, i0)};
  // A point inside lies in the triangle's box: the box, grown by a margin
  // far above rounding, passes over the rest cheaply.
  CVector lo = c.P(i0), hi = c.P(i0);
  for (int e = 1; e < 3; e++) {
    const CVector& p = c.P(k[e]);
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  lo = lo - CVector{s2, s2, s2};
  hi = hi + CVector{s2, s2, s2};
  for (int x : c.pts) {
    if (x == i0 || x == i1 || x == i2) continue;
    const CVector& p = c.P(x);
    if (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z) continue;
    bool inside = true;
    for (int e = 0; e < 3 && inside; e++) inside = c.Side(planes[e], k[e], x) <= 0;
    if (!inside) continue;
    bool apart = true;
    for (int e = 0; e < 3 && apart; e++) apart = (p - c.P(k[e])).NormeCarree() > s2 * s2;
    if (apart) return true;
  }
  return false;
}

namespace {

bool Within(float t, float lo, float hi) { return t >= lo && t <= hi; }

// The segment a -> b with its edge plane, computed once for every edge.
struct Segment {
  int a, b;
  CVector plane;
  CVector lo, hi;  // box, for the proper-crossing test
};

bool EdgeMeets(const Contour& c, const Segment& g, int p, int q, bool touching) {
  const float s = c.prm.small, s2 = c.prm.small2;
  float sp = c.Side(g.plane, g.a, p), sq = c.Side(g.plane, g.a, q);
  if (!touching) {
    // A proper crossing has the edge's ends strictly apart and the edge's
    // box over the segment's.
    if (!(sp * sq < 0)) return false;
    const CVector &P = c.P(p), &Q = c.P(q);
    if (std::fmax(P.x, Q.x) < g.lo.x || std::fmin(P.x, Q.x) > g.hi.x || std::fmax(P.y, Q.y) < g.lo.y ||
        std::fmin(P.y, Q.y) > g.hi.y || std::fmax(P.z, Q.z) < g.lo.z || std::fmin(P.z, Q.z) > g.hi.z)
      return false;
    CVector edgePlane = c.EdgePlane(p, q);
    float sa = c.Side(edgePlane, p, g.a), sb = c.Side(edgePlane, p, g.b);
    if (!(sa * sb < 0)) return false;
    float u = sp / (sp - sq), t = sa / (sa - sb);
    return Within(u, s2, 1 - s2) && Within(t, s2, 1 - s2);
  }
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

}  // namespace

bool SegmentCrosses(const Contour& c, int a, int b, bool touching) {
  const float s2 = c.prm.small2;
  const CVector &A = c.P(a), &B = c.P(b);
  Segment g{a, b, c.EdgePlane(a, b),
            {std::fmin(A.x, B.x), std::fmin(A.y, B.y), std::fmin(A.z, B.z)},
            {std::fmax(A.x, B.x), std::fmax(A.y, B.y), std::fmax(A.z, B.z)}};
  size_t n = c.pts.size();
  for (size_t i = 0; i < n; i++) {
    int p = c.pts[i], q = c.pts[i + 1 < n ? i + 1 : 0];
    if (p == a || p == b || q == a || q == b) continue;
    if ((c.P(q) - c.P(p)).NormeCarree() <= s2 * s2) continue;
    if (EdgeMeets(c, g, p, q, touching)) return true;
  }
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
