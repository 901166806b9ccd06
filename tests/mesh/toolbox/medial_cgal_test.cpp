// The two skeleton extractions against CGAL's mean-curvature-flow skeleton
// of the same closed tubes: a straight one, a bent one and one with two
// branches (CGAL's union of two tubes, remeshed by CGAL).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "medial_fixtures.h"
#include "mesh/toolbox/medial_axis.h"
#include "tests/support/cgal/cgal_peer.h"

namespace medial_cgal_test {
namespace {

using medial_test::Dispose;
using medial_test::MeshOf;
using medial_test::Tri;


constexpr float kRadius = 1.0f;

// A closed surface: positions and counter-clockwise (seen from outside)
// triangles, as CGAL winds them.
struct Surface {
  std::vector<CVector> p;
  std::vector<Tri> f;
};

// A tube of `sides` points per ring swept along centre(s), s in [0, 1],
// with the ring in the plane of the unit vectors u(s) and w(s); both ends
// closed by a fan to the centre point.
template <class Centre, class U, class W>
Surface Swept(int rings, int sides, Centre centre, U u, W w) {
  Surface s;
  for (int i = 0; i < rings; i++) {
    const float t = float(i) / float(rings - 1);
    for (int j = 0; j < sides; j++) {
      const float a = 6.2831853f * float(j) / float(sides);
      s.p.push_back(centre(t) + u(t) * (kRadius * std::cos(a)) + w(t) * (kRadius * std::sin(a)));
    }
  }
  auto at = [&](int i, int j) { return i * sides + (j % sides); };
  for (int i = 0; i + 1 < rings; i++)
    for (int j = 0; j < sides; j++) {
      s.f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      s.f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  const int c0 = int(s.p.size());
  s.p.push_back(centre(0));
  const int c1 = int(s.p.size());
  s.p.push_back(centre(1));
  for (int j = 0; j < sides; j++) {
    s.f.push_back({c0, at(0, j), at(0, j + 1)});
    s.f.push_back({c1, at(rings - 1, j + 1), at(rings - 1, j)});
  }
  // Outward: the signed volume is positive.
  double vol = 0;
  for (const Tri& t : s.f) vol += s.p[size_t(t[0])].dot(cross(s.p[size_t(t[1])], s.p[size_t(t[2])]));
  if (vol < 0)
    for (Tri& t : s.f) std::swap(t[1], t[2]);
  return s;
}

// Along x from -half to half.
Surface Straight(int rings, int sides, float half) {
  return Swept(
      rings, sides, [=](float t) { return CVector{-half + 2 * half * t, 0, 0}; },
      [](float) { return CVector{0, 1, 0}; }, [](float) { return CVector{0, 0, 1}; });
}

// A quarter of a circle of radius R about the z axis, in the plane z = 0.
constexpr float kBend = 3.0f;
Surface Bent(int rings, int sides) {
  return Swept(
      rings, sides,
      [](float t) {
        const float a = t * 1.5707963f;
        return CVector{kBend * std::cos(a), kBend * std::sin(a), 0};
      },
      [](float t) {
        const float a = t * 1.5707963f;
        return CVector{std::cos(a), std::sin(a), 0};
      },
      [](float) { return CVector{0, 0, 1}; });
}

cgal_peer::Soup ToSoup(const Surface& s) {
  cgal_peer::Soup out;
  for (const CVector& q : s.p) out.points.push_back({q.x, q.y, q.z});
  for (const Tri& t : s.f) out.triangles.push_back({size_t(t[0]), size_t(t[1]), size_t(t[2])});
  return out;
}

Surface FromSoup(const cgal_peer::Soup& m) {
  Surface s;
  for (const auto& q : m.points) s.p.push_back({float(q[0]), float(q[1]), float(q[2])});
  for (const auto& t : m.triangles) s.f.push_back({int(t[0]), int(t[1]), int(t[2])});
  return s;
}

// The trunk along x from -3 to 3 and a branch from its middle at 60
// degrees, 3 long: CGAL's union, remeshed to even triangles.
constexpr float kBranchAngle = 1.0471976f;
Surface TwoBranches() {
  const Surface trunk = Straight(13, 16, 3.0f);
  const CVector d{std::cos(kBranchAngle), std::sin(kBranchAngle), 0}, n{-d.y, d.x, 0};
  const Surface branch = Swept(
      7, 16, [=](float t) { return d * (3.0f * t); }, [=](float) { return n; }, [](float) { return CVector{0, 0, 1}; });
  const cgal_peer::Boolean u =
      cgal_peer::Corefine(ToSoup(trunk), ToSoup(branch), cgal_peer::Operation::Union, cgal_peer::Kernel::Inexact, 0.3, 3);
  if (!u.done) return {};
  return FromSoup(u.result);
}

// The engine's mesh of the surface: its winding is clockwise from outside.
CObject3D* EngineMesh(const Surface& s) {
  std::vector<Tri> f = s.f;
  for (Tri& t : f) std::swap(t[1], t[2]);
  return MeshOf(s.p, f);
}

struct Edge {
  CVector a, b;
};

// CGAL's skeleton of the surface as its edges.
std::vector<Edge> CgalSkeleton(const cgal_peer::Soup& m) {
  std::vector<Edge> out;
  for (const cgal_peer::SkeletonEdge& e : cgal_peer::Skeleton(m))
    out.push_back({{float(e.a[0]), float(e.a[1]), float(e.a[2])}, {float(e.b[0]), float(e.b[1]), float(e.b[2])}});
  return out;
}

float PointSegment(const CVector& p, const CVector& a, const CVector& b) {
  const CVector ab = b - a;
  const float l2 = ab.dot(ab);
  const float t = l2 > 0 ? std::clamp((p - a).dot(ab) / l2, 0.0f, 1.0f) : 0.0f;
  return (p - (a + ab * t)).Norme();
}

// The least distance between two segments (sampled finely along the
// first, exactly against the second).
float SegmentSegment(const CVector& a, const CVector& b, const CVector& c, const CVector& d) {
  float best = 1e30f;
  for (int k = 0; k <= 64; k++) best = std::min(best, PointSegment(a + (b - a) * (float(k) / 64), c, d));
  return best;
}

float ToSkeleton(const std::vector<Edge>& sk, const CVector& p) {
  float best = 1e30f;
  for (const Edge& e : sk) best = std::min(best, PointSegment(p, e.a, e.b));
  return best;
}

float SegmentToSkeleton(const std::vector<Edge>& sk, const CVector& a, const CVector& b) {
  float best = 1e30f;
  for (const Edge& e : sk) best = std::min(best, SegmentSegment(a, b, e.a, e.b));
  return best;
}

struct Shape {
  const char* name;
  Surface surface;
  // Distance of a point to the tube's axis (its centre line or lines).
  float (*axis)(const CVector&);
  bool branched;
};

float StraightAxis(const CVector& p) { return PointSegment(p, {-3, 0, 0}, {3, 0, 0}); }
float BentAxis(const CVector& p) {
  const float a = std::atan2(p.y, p.x);
  if (a < 0 || a > 1.5707963f)
    return std::min((p - CVector{kBend, 0, 0}).Norme(), (p - CVector{0, kBend, 0}).Norme());
  const float r = std::sqrt(p.x * p.x + p.y * p.y);
  return std::sqrt((r - kBend) * (r - kBend) + p.z * p.z);
}
float BranchAxis(const CVector& p) {
  const CVector d{std::cos(kBranchAngle), std::sin(kBranchAngle), 0};
  return std::min(StraightAxis(p), PointSegment(p, {0, 0, 0}, d * 3.0f));
}

std::vector<Shape> Shapes() {
  return {{"straight", Straight(17, 16, 3.0f), StraightAxis, false},
          {"bent", Bent(17, 16), BentAxis, false},
          {"two branches", TwoBranches(), BranchAxis, true}};
}

struct Figures {
  // outside: midpoints farther from the axis than the radius; off_surface:
  // midpoints CGAL's side test puts outside the closed surface itself,
  // farther than a thousandth of the radius from it (a chord along one
  // line of the wall lies on the surface, either side by rounding).
  int marked = 0, outside = 0, off_surface = 0;
  float farthest = 0;  // the farthest such midpoint's distance / radius
  float midpoint = 0, segment = 0;  // mean distances to CGAL's skeleton / radius
};

// The marked segments' distances: their midpoints' and their own to the
// skeleton, and how many midpoints lie outside the tube.
template <class Marked>
Figures Measure(const Shape& s, const cgal_peer::Soup& surface, const std::vector<Edge>& sk, Marked marked) {
  std::vector<int> segments;
  std::vector<std::array<double, 3>> midpoints;
  for (int i = 0; i < nSegmentsMedialAxis; i++) {
    const MedialSegment& g = SegmentsMedialAxis[i];
    if (!marked(g)) continue;
    const CVector m = (g.A + g.B) * 0.5f;
    segments.push_back(i);
    midpoints.push_back({m.x, m.y, m.z});
  }
  const std::vector<cgal_peer::Located> at = cgal_peer::Locate(surface, midpoints, cgal_peer::QueryKernel::Cartesian);
  EXPECT_EQ(at.size(), midpoints.size()) << s.name << ": CGAL did not take the surface";
  Figures fg;
  for (size_t k = 0; k < segments.size() && k < at.size(); k++) {
    const MedialSegment& g = SegmentsMedialAxis[segments[k]];
    const CVector m = (g.A + g.B) * 0.5f;
    fg.marked++;
    fg.outside += s.axis(m) > kRadius + 1e-4f;
    if (at[k].side == cgal_peer::Bounded::Outside) {
      const float d = float(at[k].distance) / kRadius;
      fg.off_surface += d > 1e-3f;
      fg.farthest = std::max(fg.farthest, d);
    }
    fg.midpoint += ToSkeleton(sk, m);
    fg.segment += SegmentToSkeleton(sk, g.A, g.B);
  }
  if (fg.marked) fg.midpoint /= float(fg.marked) * kRadius, fg.segment /= float(fg.marked) * kRadius;
  return fg;
}

TEST(MedialAxisCgal, MarkedSegmentsAgainstTheMeanCurvatureSkeleton) {
  for (const Shape& s : Shapes()) {
    ASSERT_GT(s.surface.f.size(), 100u) << s.name;
    const cgal_peer::Soup surface = ToSoup(s.surface);
    const std::vector<Edge> sk = CgalSkeleton(surface);
    ASSERT_FALSE(sk.empty()) << s.name << ": CGAL made no skeleton";
    // CGAL's skeleton itself runs along the tube's axis.
    float off = 0, offMean = 0;
    for (const Edge& e : sk) off = std::max(off, s.axis((e.a + e.b) * 0.5f)), offMean += s.axis((e.a + e.b) * 0.5f);
    offMean /= float(sk.size());
    std::printf("%s: skeleton %zu edges, off axis max %.3f mean %.3f\n", s.name, sk.size(), off, offMean);
    EXPECT_LT(offMean, 0.3f * kRadius) << s.name;

    CObject3D* mesh = EngineMesh(s.surface);
    double outward = 0;
    for (int f = 0; f < mesh->nFaces; f++) {
      const CFace& F = mesh->Faces[f];
      outward += F.Norm.dot(F.v0->Stok + F.v1->Stok + F.v2->Stok);
    }
    ASSERT_GT(outward, 0) << s.name << ": the engine's faces face out";
    CVector Pw;
    ASSERT_GT(MedialAxisFlips(mesh, 1, false, Pw), 0) << s.name;
    const float T = MedialFlipThreshold();
    const Figures flips =
        Measure(s, surface, sk, [T](const MedialSegment& g) { return (g.B - g.A).Norme() * 0.5f > T; });
    ASSERT_GT(MedialAxisRemovals(mesh, 1, false, Pw), 0) << s.name;
    float longest = 0;
    for (int i = 0; i < nSegmentsMedialAxis; i++)
      longest = std::max(longest, (SegmentsMedialAxis[i].B - SegmentsMedialAxis[i].A).Norme());
    const Figures removals =
        Measure(s, surface, sk, [longest](const MedialSegment& g) { return (g.B - g.A).Norme() > longest / 7; });
    std::printf("%s (%d faces): flips %d marked, %d outside (%d off the surface, at most %.4f), midpoints %.3f, "
                "segments %.3f of the radius; removals %d marked, %d outside (%d off the surface, at most %.4f), "
                "midpoints %.3f, segments %.3f\n",
                s.name, mesh->nFaces, flips.marked, flips.outside, flips.off_surface, flips.farthest, flips.midpoint,
                flips.segment, removals.marked, removals.outside, removals.off_surface, removals.farthest,
                removals.midpoint, removals.segment);
    // Every marked segment's middle lies inside the tube: nearer an axis
    // than the radius, and inside the surface by CGAL's side test, except
    // where the surface folds inward (beside the fork where the branch
    // meets the trunk, and, less, along the inner side of the bend).
    // Neither extraction tests which way a fold turns (a flip needs only
    // |Na . Nb| > 0.3, a corner in front of face a and no edge through the
    // new faces; a removal only a disk that no edge crosses), so there the
    // other diagonal of a quad across the fold, or the ring centre of a
    // saddle vertex, lies outside. Measured: at the fork 2 of 188 flip
    // marks and 5 of 242 removal marks off the surface, at most 0.065 of
    // the radius; on the bend one flip mark, 0.005 of the radius.
    const bool folds = s.branched || std::string(s.name) == "bent";
    const int allowed = s.branched ? 1 + flips.marked / 20 : 0;
    EXPECT_LE(flips.outside, allowed) << s.name;
    EXPECT_LE(flips.off_surface, folds ? 1 + flips.marked / 20 : 0) << s.name;
    EXPECT_LE(flips.farthest, s.branched ? 0.1f : 0.01f) << s.name;
    const int allowed_removals = s.branched ? 1 + removals.marked / 20 : 0;
    EXPECT_LE(removals.outside, allowed_removals) << s.name;
    EXPECT_LE(removals.off_surface, folds ? 1 + removals.marked / 20 : 0) << s.name;
    EXPECT_LE(removals.farthest, s.branched ? 0.1f : 0.01f) << s.name;
    // Measured bounds (the segments run near the wall, not along the
    // skeleton: the flips between neighbouring corners, the removals from
    // a wall vertex to its ring's centre). The removals reach deeper.
    EXPECT_LT(flips.segment, 1.1f) << s.name;
    EXPECT_LT(removals.segment, 0.85f) << s.name;
    EXPECT_LT(removals.segment, flips.segment) << s.name;
    Dispose(mesh);
  }
}

}  // namespace
}  // namespace medial_cgal_test
