// Segment, point and mapping tests on faces and meshes, and the segment
// scans against Embree's occlusion and nearest-hit queries.
#include <gtest/gtest.h>

#include <embree3/rtcore.h>

#include <cmath>
#include <vector>

#include "fixtures.h"
#include "mesh/object3d.h"
#include "tests/support/embree_scene.h"

using fx::V;

namespace {

// The unit right triangle (0,0,0), (1,0,0), (0,1,0) in z = 0, calculated.
CObject3D* Triangle() {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
  o->Vertices[1].Map.Init(1, 0);
  o->Vertices[2].Map.Init(0, 1);
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

}  // namespace

TEST(Intersect, SegmentAgainstOneFace) {
  CObject3D* o = Triangle();
  CFace* f = &o->Faces[0];
  struct Case {
    CVector a, b;
    bool exact, approx;
    const char* what;
  } cases[] = {
      {V(0.2f, 0.2f, 1), V(0.2f, 0.2f, -1), true, true, "through the face"},
      {V(0.2f, 0.2f, -1), V(0.2f, 0.2f, 1), true, true, "from the back"},
      {V(0.2f, 0.2f, 1), V(0.2f, 0.2f, 0.5f), false, false, "stops short"},
      {V(0.2f, 0.2f, 1), V(0.2f, 0.2f, 0.000005f), false, true, "ends SMALLF / 2 before the plane"},
      {V(0.2f, 0.2f, -0.000005f), V(0.2f, 0.2f, -1), false, true, "starts SMALLF / 2 behind the plane"},
      {V(-1, 0.2f, 0), V(2, 0.2f, 0), false, false, "in the plane"},
      {V(-1, 0.2f, 0.1f), V(2, 0.2f, 0.1f), false, false, "parallel"},
      {V(0.2f, 0.2f, 0), V(0.2f, 0.2f, 0), false, false, "zero length"},
      {V(0.8f, 0.8f, 1), V(0.8f, 0.8f, -1), false, false, "outside the triangle"},
      {V(0, 0, 1), V(0, 0, -1), true, true, "through a corner"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(o->IntersectFace(c.a, c.b, f), c.exact) << c.what;
    EXPECT_EQ(o->IntersectFaceApprox(c.a, c.b, f), c.approx) << c.what;
  }
  ASSERT_TRUE(o->IntersectFace(V(0.2f, 0.2f, 1), V(0.2f, 0.2f, -1), f));
  EXPECT_NEAR(o->hitRatio, 0.5f, 1e-6f);
  EXPECT_NEAR(o->hitPoint.z, 0, 1e-6f);
  EXPECT_NEAR(o->hitNormal.z, -1, 1e-6f);
  // A miss keeps the record of the last hit.
  EXPECT_FALSE(o->IntersectFace(V(5, 5, 1), V(5, 5, -1), f));
  EXPECT_NEAR(o->hitRatio, 0.5f, 1e-6f);
  fx::Release(o);
}

TEST(Intersect, WholeMeshScanTakesTheFirstFaceNotTheNearest) {
  // Face 0 at z = -1, face 1 at z = 1: a segment from z = 2 down meets
  // face 1 first, yet the scan in index order names face 0.
  CObject3D* o = fx::Make({V(0, 0, -1), V(1, 0, -1), V(0, 1, -1), V(0, 0, 1), V(1, 0, 1), V(0, 1, 1)},
                          {0, 1, 2, 3, 4, 5});
  o->CalculateNormals(-1);
  o->Calculate();
  const CVector a = V(0.2f, 0.2f, 2), b = V(0.2f, 0.2f, -2);
  ASSERT_TRUE(o->IntersectObjet(a, b, a));
  EXPECT_EQ(o->hitFace, 0);
  ASSERT_TRUE(o->IntersectObjetApprox(a, b, a));
  EXPECT_EQ(o->hitFace, 0);
  MeshHit h;
  ASSERT_TRUE(o->IntersectObjetNearest(a, b, h));
  EXPECT_EQ(h.face, 1);
  EXPECT_NEAR(h.ratio, 0.25f, 1e-6f);
  // A reference point past both faces: nothing qualifies.
  EXPECT_FALSE(o->IntersectObjet(a, b, V(0.2f, 0.2f, -1.5f)));
  EXPECT_EQ(o->hitFace, 0);
  fx::Release(o);
}

TEST(Intersect, PointInFace) {
  CObject3D* o = Triangle();
  CFace* f = &o->Faces[0];
  // Unit normal, edge 0 -> 1 of length 1 along y = 0: s is the distance.
  EXPECT_TRUE(o->FaceApprox(V(0.5f, 0.2f, 0), f));
  EXPECT_TRUE(o->FaceApprox(V(0.5f, -0.0005f, 0), f));
  EXPECT_FALSE(o->FaceApprox(V(0.5f, -0.002f, 0), f));
  // On an edge of length 10 the same tolerance is a tenth of the distance.
  for (int i = 0; i < 3; i++) o->Vertices[i].Calc = o->Vertices[i].Calc * 10.0f;
  EXPECT_TRUE(o->FaceApprox(V(5, -0.00005f, 0), f));
  EXPECT_FALSE(o->FaceApprox(V(5, -0.0002f, 0), f));
  // Edge planes held in the corner area.
  f->mp0.Init(0, -1);
  f->mp1.Init(0, 0);
  f->mp2.Init(-1, 0);
  EXPECT_TRUE(f->Inside(V(1, 20, 0)));
  EXPECT_FALSE(f->Inside(V(1, -1, 0)));
  fx::Release(o);
}

TEST(Intersect, MappingAtAPointOnFlatFacesThroughTheOrigin) {
  CObject3D* o = Triangle();  // its plane z = 0 holds the origin
  struct Case {
    CVector p;
    float u, v;
  } cases[] = {{V(0, 0, 0), 0, 0}, {V(1, 0, 0), 1, 0}, {V(0, 1, 0), 0, 1}, {V(1 / 3.f, 1 / 3.f, 0), 1 / 3.f, 1 / 3.f}};
  for (const Case& c : cases) {
    CVector2 m = o->CalculateMappingFromPointAndFace(0, c.p);
    EXPECT_NEAR(m.x, c.u, 1e-6f);
    EXPECT_NEAR(m.y, c.v, 1e-6f);
  }
  fx::Release(o);
}

// ---- against Embree --------------------------------------------------------
// Embree runs on its task library's threads, which are not built for the
// thread checker: under it their own internals would be reported, so the
// comparison is left to the plain and the address-checked runs.
#if !defined(__SANITIZE_THREAD__)

namespace {

// Two wavy layers of n x n unit cells, at y = 0 and y = 4.
CObject3D* Layers(int n) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int layer = 0; layer < 2; layer++) {
    const int base = (int)p.size();
    for (int j = 0; j <= n; j++)
      for (int i = 0; i <= n; i++)
        p.push_back(V((float)i, 4.0f * layer + 0.7f * std::sin(0.37f * i) * std::cos(0.23f * j), (float)j));
    for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) {
        const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
        idx.insert(idx.end(), {a, c, b, b, c, d});
      }
  }
  CObject3D* o = fx::Make(p, idx);
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

}  // namespace

TEST(Intersect, SegmentsAgreeWithEmbree) {
  // 1,024, 16,384 and 144,400 faces over both layers; the last has 72,962
  // vertices, more than 16-bit numbers reach. The scan is the same loop at
  // any size.
  struct Size {
    int cells, segments;
  } sizes[] = {{16, 2000}, {64, 200}, {190, 120}};
  for (const Size& s : sizes) {
    CObject3D* o = Layers(s.cells);
    EmbreeScene ref(o);
    fx::Rng rng(7 + s.cells);
    int hits = 0, misses = 0;
    for (int k = 0; k < s.segments; k++) {
      const float n = (float)s.cells;
      const CVector a = V(rng.next() * n, 7 + rng.next() * 3, rng.next() * n);
      // Ends from above the top layer to below the bottom one.
      const CVector b = V(rng.next() * n, 6 - rng.next() * 9, rng.next() * n);
      const bool occluded = ref.Occluded(a, b);
      MeshHit first, near;
      EXPECT_EQ(o->IntersectObjet(a, b, a, first), occluded) << s.cells << " segment " << k;
      ASSERT_EQ(o->IntersectObjetNearest(a, b, near), occluded) << s.cells << " segment " << k;
      (occluded ? hits : misses)++;
      if (!occluded) continue;
      int face;
      float t;
      ASSERT_TRUE(ref.Nearest(a, b, face, t));
      EXPECT_EQ(near.face, face) << s.cells << " segment " << k;
      EXPECT_NEAR(near.ratio, t, 1e-5f * t) << s.cells << " segment " << k;
    }
    // Both outcomes are exercised.
    EXPECT_GT(hits, s.segments / 10);
    EXPECT_GT(misses, s.segments / 10);
    fx::Release(o);
  }
}
#endif  // !__SANITIZE_THREAD__
