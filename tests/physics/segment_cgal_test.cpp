// Segment against face, the test edges of bodies and meshes meet faces
// with, against CGAL's exact predicates: seeded segments and triangles
// where CGAL's `do_intersect` and the engine agree on every case but those
// within 1e-5 of an edge of the face or with an end within 1e-5 of its
// plane (where float rounding may answer either way).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "fixture.h"
#include "mesh/object3d.h"
#include "physics/world.h"
#include "tests/support/cgal/cgal_peer.h"

namespace {

cgal_peer::Point P(const CVector& v) { return {v.x, v.y, v.z}; }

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
    const cgal_peer::Segment seg{P(p), P(q)};
    const cgal_peer::Triangle tri{P(F.v0->Calc), P(F.v1->Calc), P(F.v2->Calc)};
    const bool exact = cgal_peer::Meets(seg, tri);
    // Distances that decide how close a case is to flipping.
    const cgal_peer::Point* corner[3] = {&tri.a, &tri.b, &tri.c};
    double edge = 1e9;
    for (int e = 0; e < 3; e++)
      edge = std::min(edge, std::sqrt(cgal_peer::SquaredDistance(seg, cgal_peer::Segment{*corner[e], *corner[(e + 1) % 3]})));
    const cgal_peer::Plane plane = cgal_peer::SupportingPlane(tri);
    const double end =
        std::sqrt(std::min(cgal_peer::SquaredDistance(P(p), plane), cgal_peer::SquaredDistance(P(q), plane)));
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
      const cgal_peer::Crossing x = cgal_peer::Intersection(seg, tri);
      ASSERT_TRUE(x.any);
      if (x.point) {
        const ContactStruct& k = w.contacts[0][0];
        EXPECT_NEAR(k.point.x, x.at[0], 1e-4);
        EXPECT_NEAR(k.point.y, x.at[1], 1e-4);
        EXPECT_NEAR(k.point.z, x.at[2], 1e-4);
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
