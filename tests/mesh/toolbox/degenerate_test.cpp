// Degenerate and crossing face removal (admesh reads the cleaned mesh).
#include <gtest/gtest.h>

#include <cmath>

#include "depth_fixtures.h"
#include "mesh/toolbox/degenerate.h"
#include "tests/support/admesh.h"

namespace degenerate_test {

using depth_test::Dispose;
using depth_test::MakeMesh;
using depth_test::Tri;

// Each face's first corner, to tell which faces remain.
std::vector<CVector> FirstCorners(const CObject3D* o) {
  std::vector<CVector> out;
  for (int f = 0; f < o->nFaces; f++) out.push_back(o->Faces[f].v0->Stok);
  return out;
}

TEST(DegenerateFaces, CoincidentCornersGoAndAdmeshFindsNoDegenerateFacet) {
  // A triangle whose corners 1 and 2 lie at one place among eight good
  // ones (admesh reads a file this small as binary).
  std::vector<CVector> p{{5, 0, 0}, {6, 0, 0}, {6, 0, 0}};
  std::vector<Tri> f{{0, 2, 1}};
  for (int k = 0; k < 8; k++) {
    const int b = int(p.size());
    p.insert(p.end(), {{10.0f + 2 * k, 0, 0}, {11.0f + 2 * k, 0, 0}, {10.0f + 2 * k, 0, 1}});
    f.push_back({b, b + 2, b + 1});
  }
  CObject3D* o = MakeMesh(p, f);
  EXPECT_TRUE(StrangeFace(o, 0));
  const bool admesh = admesh_installed();
  if (admesh) {
    EXPECT_GT(admesh_report(o, testing::TempDir() + "degen_before.stl").degenerate, 0);
  }
  DeleteDegenNormals(o);
  ASSERT_EQ(o->nFaces, 8);
  EXPECT_EQ(o->nVertices, 24);
  EXPECT_EQ(o->Modified, 1);
  if (admesh) {
    EXPECT_EQ(admesh_report(o, testing::TempDir() + "degen_after.stl").degenerate, 0);
  }
  Dispose(o);
}

TEST(DegenerateFaces, CollinearSliverIsFlaggedButKept) {
  CObject3D* o = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
  EXPECT_TRUE(StrangeFace(o, 0));
  DeleteDegenNormals(o);
  EXPECT_EQ(o->nFaces, 1);
  EXPECT_EQ(o->Faces[0].tag3, 1);
  Dispose(o);
}

TEST(DegenerateFaces, FoldedFaceGoesTheOneAgreeingWithItsNeighbourhoodStays) {
  // Faces 0 and 2 share edges and face one way; face 1 shares edge A-B with
  // face 0 but lies folded flat onto it (its third corner on 0's side).
  const CVector A{0, 0, 0}, B{2, 0, 0}, C{0, 0, 2}, D{1, 0, 1}, E{2, 0, 2};
  CObject3D* o = MakeMesh({A, B, C, D, E}, {{0, 2, 1}, {1, 3, 0}, {1, 2, 4}});
  ASSERT_LT(dot(o->Faces[0].Norm, o->Faces[1].Norm), -0.99f);
  ASSERT_GT(dot(o->Faces[0].Norm, o->Faces[2].Norm), 0.99f);
  DeleteDegenNormals(o);
  ASSERT_EQ(o->nFaces, 2);
  for (int f = 0; f < 2; f++) EXPECT_GT(o->Faces[f].Norm.y * o->Faces[0].Norm.y, 0);
  Dispose(o);
}

TEST(DegenerateFaces, CrossingBorderFacesBothGoInteriorCrossingsStay) {
  // Two separate triangles crossing like an X: both have open edges.
  CObject3D* x = MakeMesh({{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {0, -1, -0.5f}, {0, 1, -0.5f}, {0.1f, 0, 0.8f}},
                          {{0, 2, 1}, {3, 4, 5}});
  EXPECT_TRUE(StrangeIntersect(x, 0, 1));
  DeleteDegenNormals(x);
  EXPECT_EQ(x->nFaces, 2) << "nothing kept: the mesh keeps its arrays";
  Dispose(x);
  // With a third, far face kept, the crossing pair goes.
  CObject3D* y = MakeMesh({{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {0, -1, -0.5f}, {0, 1, -0.5f}, {0.1f, 0, 0.8f},
                           {10, 0, 10}, {11, 0, 10}, {10, 0, 11}},
                          {{0, 2, 1}, {3, 4, 5}, {6, 8, 7}});
  DeleteDegenNormals(y);
  ASSERT_EQ(y->nFaces, 1);
  EXPECT_EQ(FirstCorners(y)[0].x, 10.0f);
  Dispose(y);
  // Two closed boxes passing through each other: no face has an open edge,
  // so none goes.
  std::vector<CVector> p;
  std::vector<Tri> f;
  depth_test::AddBox(p, f, {0, 0, 0}, 1);
  depth_test::AddBox(p, f, {1, 0.5f, 0.5f}, 1);
  CObject3D* boxes = MakeMesh(p, f);
  DeleteDegenNormals(boxes);
  EXPECT_EQ(boxes->nFaces, 24);
  Dispose(boxes);
}

TEST(DegenerateFaces, SegmentTests) {
  CObject3D* o = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {{0, 2, 1}});
  const CFace* F = &o->Faces[0];
  upperY = 42;
  // Ending exactly on the plane: no hit, upperY unchanged.
  EXPECT_FALSE(IntersectFaceApprox(o, {0.5f, -1, 0.5f}, {0.5f, 0, 0.5f}, F));
  EXPECT_EQ(upperY, 42.0f);
  EXPECT_TRUE(IntersectFaceApprox(o, {0.5f, -1, 0.5f}, {0.5f, 3, 0.5f}, F));
  EXPECT_FLOAT_EQ(upperY, 0.0f);
  EXPECT_FALSE(IntersectFaceApprox(o, {3, -1, 3}, {3, 1, 3}, F));  // outside the face
  // From a corner: no crossing for the merge test, even through the face.
  EXPECT_FALSE(IntersectMerge(o, {0, 0, 0}, {0.5f, 1, 0.5f}, F));
  EXPECT_TRUE(IntersectMerge(o, {0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}, F));
  // Placement does not matter: the tests read the model positions.
  o->Vertices[0].Calc = {100, 100, 100};
  EXPECT_TRUE(IntersectMerge(o, {0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}, F));
  Dispose(o);
}

}  // namespace degenerate_test
