// Segment against face, the test edges of bodies and meshes meet faces
// with, against CGAL's exact predicates: seeded segments and triangles
// where CGAL's `do_intersect` and the engine agree on every case but those
// within 1e-5 of an edge of the face or with an end within 1e-5 of its
// plane (where float rounding may answer either way).
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "fixture.h"
#include "mesh/object3d.h"
#include "physics/world.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;

K::Point_3 P(const CVector& v) { return {v.x, v.y, v.z}; }

TEST(PhysicPeers, SegmentFaceVerdictsAgainstCgalsExactTest) {
  std::mt19937 rng(4321);
  std::uniform_real_distribution<float> u(-1, 1);
  const int n = 4000;
  CObject3D soup;
  soup.Init(3 * n, n);
  std::vector<CVector> ends;
  for (int f = 0; f < n; f++) {
    CVector c[3];
    do {
      for (CVector& v : c) v = {u(rng), u(rng), u(rng)};
    } while (cross(c[1] - c[0], c[2] - c[0]).Norme() < 0.05f);
    for (int k = 0; k < 3; k++) soup.Vertices[3 * f + k].Stok = soup.Vertices[3 * f + k].Calc = c[k];
    soup.Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    ends.push_back({1.5f * u(rng), 1.5f * u(rng), 1.5f * u(rng)});
    ends.push_back({1.5f * u(rng), 1.5f * u(rng), 1.5f * u(rng)});
  }
  soup.SetFaces();
  phys_test::Scene s;
  CPhysic& w = *s.world;
  int hits = 0, misses = 0, near = 0;
  for (int f = 0; f < n; f++) {
    CFace& F = soup.Faces[f];
    // The engine's faces turn clockwise about their normal.
    F.NormCalc = cross(F.v2->Calc - F.v0->Calc, F.v1->Calc - F.v0->Calc);
    F.NormCalc.Normalise();
    const CVector& p = ends[2 * (size_t)f];
    const CVector& q = ends[2 * (size_t)f + 1];
    const K::Segment_3 seg(P(p), P(q));
    const K::Triangle_3 tri(P(F.v0->Calc), P(F.v1->Calc), P(F.v2->Calc));
    const bool exact = CGAL::do_intersect(seg, tri);
    // Distances that decide how close a case is to flipping.
    double edge = 1e9;
    for (int e = 0; e < 3; e++)
      edge = std::min(edge, std::sqrt(CGAL::to_double(
                                CGAL::squared_distance(seg, K::Segment_3(tri.vertex(e), tri.vertex(e + 1))))));
    const K::Plane_3 plane = tri.supporting_plane();
    const double end = std::sqrt(std::min(CGAL::to_double(CGAL::squared_distance(P(p), plane)),
                                          CGAL::to_double(CGAL::squared_distance(P(q), plane))));
    if (edge < 1e-5 || end < 1e-5) {
      near++;
      continue;
    }
    SCOPED_TRACE(f);
    w.contacts[0].clear();
    const int hit = w.SegmentCollisionFace(&soup, p, q, &F, CONTACT_FACE, 7, 1, 0);
    EXPECT_EQ(hit, exact ? 1 : 0);
    if (exact) {
      hits++;
      ASSERT_EQ(w.contacts[0].size(), 1u);
      // The contact lies where the segment crosses the face.
      const auto x = CGAL::intersection(seg, tri);
      ASSERT_TRUE(x);
      if (const K::Point_3* at = boost::get<K::Point_3>(&*x)) {
        const ContactStruct& k = w.contacts[0][0];
        EXPECT_NEAR(k.point.x, at->x(), 1e-4);
        EXPECT_NEAR(k.point.y, at->y(), 1e-4);
        EXPECT_NEAR(k.point.z, at->z(), 1e-4);
        EXPECT_EQ(k.tag, 7);
      }
    } else {
      misses++;
      EXPECT_TRUE(w.contacts[0].empty());
    }
  }
  EXPECT_GT(hits, 100);
  EXPECT_GT(misses, 100);
  EXPECT_LT(near, n / 100);
  soup.Free();
}

}  // namespace
