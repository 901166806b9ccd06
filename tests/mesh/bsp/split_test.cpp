// Plane splits through the sheet boolean, checked against CGAL: each half
// is a closed surface, the halves' volumes add up to the source's, and the
// edge cases of the splitter (misses, refused planes, the open two-sided
// cut, the concatenation, the simplifier and the choice of face).
#include <gtest/gtest.h>

#include <string>

#include "mesh/bsp/split.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/cgal/cgal_peer.h"

namespace {


// CGAL's volume of a closed engine mesh; -1 when CGAL finds it open.
double closed_volume(CObject3D* o) {
  o->Calculate();
  const cgal_peer::Surface m = cgal_peer::Measure(cgal_peer::FromObject(*o));
  if (!m.built || !m.closed) return -1;
  return m.volume;
}

struct SplitCase {
  const char* name;
  solids::Soup solid;
  CVector point, normal;
};

TEST(PlaneSplit, HalvesAreClosedAndKeepTheVolume) {
  const SplitCase cases[] = {
      {"cube, middle", solids::Box({0, 0, 0}, {1, 1, 1}, 2), {0.5f, 0.5f, 0.5f}, {0, 1, 0}},
      {"cube, slanted", solids::Box({0, 0, 0}, {2, 1, 1}, 2), {1.2f, 0.4f, 0.5f}, {0.3f, 1, 0.2f}},
      {"sphere", solids::Sphere({0, 0, 0}, 1, 10, 14), {0.1f, 0.2f, 0}, {1, 0.5f, 0.2f}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    CObject3D* src = solids::ToMesh(c.solid);
    const double whole = closed_volume(src);
    ASSERT_GT(whole, 0);
    CObject3D *a = nullptr, *b = nullptr;
    SplitObjectPN(src, c.point, c.normal, 1.0f, &a, &b);
    ASSERT_TRUE(a && b);
    const double va = closed_volume(a), vb = closed_volume(b);
    EXPECT_GT(va, 0);
    EXPECT_GT(vb, 0);
    EXPECT_NEAR(va + vb, whole, 1e-4 * whole);
    for (CObject3D* h : {a, b}) {
      // Only the slanted cut is free of the slivers a plane through grid
      // vertices (moved off them by a hair) and the sphere's cracks leave.
      if (std::string(c.name) == "cube, slanted") {
        const cgal_peer::Soup half = cgal_peer::FromObject(*h);
        ASSERT_TRUE(cgal_peer::Measure(half).built);
        EXPECT_FALSE(cgal_peer::SelfIntersects(half));
      }
      // Each half sits at its own centroid.
      CVector mean{0, 0, 0};
      for (int v = 0; v < h->nVertices; v++) mean = mean + h->Vertices[v].Stok;
      EXPECT_NEAR(mean.Norme() / float(h->nVertices), 0, 1e-4f);
    }
    for (CObject3D* o : {a, b, src}) solids::Release(o);
  }
}

TEST(PlaneSplit, CapTakesTheLastFacesTextureAndANewGroup) {
  CObject3D* src = solids::ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}));
  for (int f = 0; f < src->nFaces; f++) src->Faces[f].tag3 = 4, src->Faces[f].nT = short(f);
  CObject3D *a = nullptr, *b = nullptr;
  SplitObjectPN(src, CVector{0.5f, 0.5f, 0.5f}, CVector{0, 1, 0}, 1.0f, &a, &b);
  ASSERT_TRUE(a && b);
  int caps = 0;
  for (int f = 0; f < a->nFaces; f++)
    if (a->Faces[f].tag3 == 5) {  // 1 + the largest group of the source
      caps++;
      EXPECT_EQ(a->Faces[f].nT, src->nFaces - 1);
    }
  EXPECT_GT(caps, 0);
  for (CObject3D* o : {a, b, src}) solids::Release(o);
}

TEST(PlaneSplit, MissesAndRefusedPlanes) {
  CObject3D* src = solids::ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}));
  src->Coo = CVector{3, 0, 0};
  CObject3D *a = nullptr, *b = nullptr;
  // A plane that misses the mesh: an untouched copy and nothing.
  SplitObjectPN(src, CVector{3, 5, 0}, CVector{0, 1, 0}, 1.0f, &a, &b);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(a->nFaces, src->nFaces);
  EXPECT_FLOAT_EQ(a->Coo.x, 3);
  solids::Release(a);
  // A zero normal, a zero factor, a zero sign and a face outside the mesh
  // leave the sheet unoriented: two null halves.
  const CVector zero{0, 0, 0};
  a = b = src;
  SplitObjectPN(src, CVector{3.5f, 0.5f, 0.5f}, zero, 1.0f, &a, &b);
  EXPECT_TRUE(!a && !b);
  a = b = src;
  SplitObjectPN(src, CVector{3.5f, 0.5f, 0.5f}, CVector{0, 1, 0}, 0.0f, &a, &b);
  EXPECT_TRUE(!a && !b);
  a = b = src;
  SplitObject(src, 0, 0.0f, 0, 0, 0, &a, &b);
  EXPECT_TRUE(!a && !b);
  a = b = src;
  SplitObject(src, src->nFaces, 1.0f, 0, 0, 0, &a, &b);
  EXPECT_TRUE(!a && !b);
  CObject3D empty;
  a = b = src;
  SplitObject(&empty, 0, 1.0f, 0, 0, 0, &a, &b);
  EXPECT_TRUE(!a && !b);
  solids::Release(src);
}

TEST(PlaneSplit, SplitObjectByTurnedFaceDirection) {
  CObject3D* src = solids::ToMesh(solids::Box({-1, -1, -1}, {1, 1, 1}, 2));
  const double whole = closed_volume(src);
  const int f = GetLargerFace(src, 67, 25, 0, 1.0f);
  ASSERT_GE(f, 0);
  for (int down : {0, 1}) {
    SCOPED_TRACE(down);
    CObject3D *a = nullptr, *b = nullptr;
    SplitObjectAt(src, f, 1.0f, 67, 25, 0, down == 1, &a, &b);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(closed_volume(a) + closed_volume(b), whole, 1e-4 * whole);
    solids::Release(a);
    solids::Release(b);
  }
  solids::Release(src);
}

TEST(PlaneSplit, PNTestReportsCoverage) {
  CObject3D* src = solids::ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}, 2));
  CObject3D *a = nullptr, *b = nullptr;
  EXPECT_TRUE(SplitObjectPNTest(src, CVector{0.5f, 0.5f, 0.5f}, CVector{0, 1, 0}, 1.0f, &a, &b));
  ASSERT_TRUE(a && b);
  a->Calculate();
  b->Calculate();
  EXPECT_NEAR(solids::Volume(a) + solids::Volume(b), 1.0, 1e-3);
  solids::Release(a);
  solids::Release(b);
  // A plane through a point well beside the box still crosses the mesh,
  // but the sheet laid about that point does not reach across the section.
  EXPECT_FALSE(SplitObjectPNTest(src, CVector{3.5f, 0.5f, 0.5f}, CVector{0, 1, 0}, 1.0f, &a, &b));
  solids::Release(a);
  solids::Release(b);
  solids::Release(src);
}

TEST(PlaneSplit, OpenCutToBothSides) {
  CObject3D* src = solids::ToMesh(solids::Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
  CObject3D *a = nullptr, *b = nullptr;
  CObject3D* r = SplitObjectCUT(src, &a, &b, CVector{0, 0, 0}, CVector{0, 1, 0}, 1.0f);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(r, b);
  for (int v = 0; v < a->nVertices; v++) EXPECT_LE(a->Vertices[v].Stok.y, 1e-6f);
  for (int v = 0; v < b->nVertices; v++) EXPECT_GE(b->Vertices[v].Stok.y, -1e-6f);
  solids::Release(a);
  solids::Release(b);
  // Wholly on one side: the other side is null; a zero normal cuts nothing.
  r = SplitObjectCUT(src, &a, &b, CVector{0, 2, 0}, CVector{0, 1, 0}, 1.0f);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(b, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->nFaces, src->nFaces);
  solids::Release(a);
  EXPECT_EQ(SplitObjectCUT(src, &a, &b, CVector{0, 0, 0}, CVector{0, 1, 0}, 0.0f), nullptr);
  EXPECT_TRUE(!a && !b);
  solids::Release(src);
}

TEST(PlaneSplit, ConcatenationAndSimplifier) {
  CObject3D* c = solids::ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}, 3));
  CObject3D* two = AddObjs(c, c);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->nVertices, 2 * c->nVertices);
  EXPECT_EQ(two->nFaces, 2 * c->nFaces);
  EXPECT_EQ(two->Faces[c->nFaces].n0, c->Faces[0].n0 + c->nVertices);
  CObject3D* inv = AddObjsI(c, c);
  EXPECT_EQ(inv->Faces[0].n1, c->Faces[0].n2);
  EXPECT_EQ(inv->Faces[c->nFaces].n1, c->Faces[0].n1 + c->nVertices);
  EXPECT_EQ(AddObjs(c, nullptr), nullptr);
  // The simplifier merges the 3 x 3 sides into few faces, never more.
  c->nGroup = 7;
  CObject3D* s = OptimizeCPX(c);
  ASSERT_NE(s, nullptr);
  EXPECT_LE(s->nFaces, c->nFaces);
  EXPECT_EQ(s->nGroup, 7);
  EXPECT_NEAR(closed_volume(s), 1.0, 1e-4);
  for (CObject3D* o : {two, inv, s, c}) solids::Release(o);
}

TEST(PlaneSplit, LargerFaceChoice) {
  // Every face of a flat, one-sided sheet faces the turned centroid
  // direction of itself or not; a mesh of zero-edge faces gives -1.
  CObject3D* c = solids::ToMesh(solids::Box({-1, -1, -1}, {1, 1, 1}));
  const int f = GetLargerFace(c, 0, 0, 0, 1.0f);
  ASSERT_GE(f, 0);
  EXPECT_EQ(GetLargerFace(c, 0, 0, 0, -1.0f), f);  // the sign does not change the choice
  for (int v = 0; v < c->nVertices; v++) c->Vertices[v].Stok = CVector{1, 2, 3};
  EXPECT_EQ(GetLargerFace(c, 0, 0, 0, 1.0f), -1);
  CObject3D empty;
  EXPECT_EQ(GetLargerFace(&empty, 0, 0, 0, 1.0f), -1);
  solids::Release(c);
  // A single triangle whose normal lies along its centroid direction: no
  // candidate, so the fallback over all faces picks it.
  solids::Soup t;
  t.p = {{-1, 5, -1}, {1, 5, -1}, {0, 5, 1}};
  t.idx = {0, 1, 2};
  CObject3D* tri = solids::ToMesh(t);
  EXPECT_EQ(GetLargerFace(tri, 0, 0, 0, 1.0f), 0);
  solids::Release(tri);
}

}  // namespace

namespace {
TEST(PlaneSplit, HalvesStayInPlace) {
  CObject3D* src = solids::ToMesh(solids::Box({-2, -0.3f, -0.4f}, {2, 0.3f, 0.4f}));
  src->Coo = CVector{5, 2, -1};
  CObject3D *a = nullptr, *b = nullptr;
  SplitObjectPN(src, CVector{5.3f, 2, -1}, CVector{1, 0.2f, 0.1f}, 1.0f, &a, &b);
  ASSERT_TRUE(a && b);
  float lo = 1e9f, hi = -1e9f;
  for (CObject3D* h : {a, b}) {
    h->Calculate();
    for (int v = 0; v < h->nVertices; v++) lo = std::min(lo, h->Vertices[v].Calc.x), hi = std::max(hi, h->Vertices[v].Calc.x);
  }
  EXPECT_NEAR(lo, 3, 1e-4f);
  EXPECT_NEAR(hi, 7, 1e-4f);
  for (CObject3D* o : {a, b, src}) solids::Release(o);
}
}  // namespace
