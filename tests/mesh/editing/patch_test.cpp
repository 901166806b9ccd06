// Curved patches, rounded subdivision, spherical displacement and the
// edge-owner search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/editing/subdivide.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"

namespace {

struct PatchFree {
  void operator()(CObject3D* o) const { solids::Release(o); }
};
using PatchMesh = std::unique_ptr<CObject3D, PatchFree>;

PatchMesh PatchMake(std::vector<CVector> p, std::vector<int> idx) {
  solids::Soup s;
  s.p = std::move(p);
  s.idx = std::move(idx);
  return PatchMesh(solids::ToMesh(s));
}

TEST(EDGEN, FindsTheFaceRunningFromBToA) {
  PatchMesh o = PatchMake({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3});
  EXPECT_EQ(EDGEN(o.get(), 1, 0), 0);
  EXPECT_EQ(EDGEN(o.get(), 0, 1), -1);
  EXPECT_EQ(EDGEN(o.get(), 2, 1), 0);  // 1 -> 2 in face 0
  EXPECT_EQ(EDGEN(o.get(), 1, 2), 1);  // 2 -> 1 in face 1
  CObject3D empty;
  EXPECT_EQ(EDGEN(&empty, 1, 0), -1);
}

TEST(RTPatch, FlatMeshesStayFlatAndBendFollowsTheWinding) {
  PatchMesh flat = PatchMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 2, 1, 3});
  for (float factor : {-1.0f, 0.0f}) {
    PatchMesh t(flat->RTPatchSelected2Basic(-1, factor));
    EXPECT_EQ(t->nFaces, 8);
    for (int i = 0; i < t->nVertices; i++) EXPECT_FLOAT_EQ(t->Vertices[i].Stok.y, 0);
    EXPECT_NEAR(t->Vertices[4].Norm.Norme(), 1, 1e-6);  // normalised midpoint normals
  }
  // One face; vertex normals tilted so d . Norm(a) is not 0 on edge 0-1.
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    PatchMesh o = reversed ? PatchMake({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {1, 0, 2}) : PatchMake({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {0, 1, 2});
    for (int i = 0; i < 3; i++) o->Vertices[i].Norm = {0.6f, 0.8f, 0};
    PatchMesh t(o->RTPatchSelected2Basic(-1, -1));
    const CVertex& m = t->Vertices[3];  // edge 0-1 (first registered either way)
    // Face 0,1,2 runs 0 -> 1: not bent; face 1,0,2 runs 1 -> 0: bent.
    const float h = -1 * 2.0f * 0.6f / 2.0f;
    EXPECT_NEAR(m.Stok.x, 1 + (reversed ? h * 0.6f : 0), 1e-5);
    EXPECT_NEAR(m.Stok.y, reversed ? h * 0.8f : 0, 1e-5);
  }
  // Every vertex at the origin: no bend, no NaN.
  PatchMesh zero = PatchMake({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 0, 2});
  for (int i = 0; i < 3; i++) zero->Vertices[i].Norm = {0, 1, 0};
  PatchMesh z(zero->RTPatchSelected2Basic(-1, -1));
  for (int i = 0; i < z->nVertices; i++) EXPECT_FALSE(std::isnan(z->Vertices[i].Stok.y));
}

TEST(RTPatch, SeamsAreSharedDuringThePatchAndSplitAgainAfter) {
  // Two faces over a seam: the shared edge's two copies carry different
  // mappings. After the patch both sides' midpoints stand at one place.
  PatchMesh o = PatchMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 4, 3, 5});
  o->Vertices[3].Map = {0.5f, 0};
  o->Vertices[4].Map = {0.5f, 1};
  o->Vertices[5].Map = {1, 1};
  PatchMesh t(o->RTPatch2(-1));
  ASSERT_EQ(t->nFaces, 8);
  // Corners at the seam keep their own coordinates; vertices with equal
  // positions but different corner coordinates are separate vertices.
  int seamCopies = 0;
  for (int i = 0; i < t->nVertices; i++)
    for (int j = i + 1; j < t->nVertices; j++)
      if ((t->Vertices[i].Stok - t->Vertices[j].Stok).Norme() < 1e-6f) seamCopies++;
  EXPECT_GE(seamCopies, 2);
  for (int i = 0; i < t->nFaces; i++) {
    const CFace& f = t->Faces[i];
    EXPECT_FLOAT_EQ(f.mp0.x, t->Vertices[f.n0].Map.x);
    EXPECT_EQ(f.tag, 0);
  }
}

TEST(TesselateInf, MidpointsMoveAlongAveragedNormalsAndKeysFollow) {
  PatchMesh o = PatchMake({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {0.0005f, 0, 2}}, {0, 1, 2, 3, 1, 0});
  // Vertex 3 stands 0.0005 from vertex 2: it takes vertex 2's normal.
  o->Vertices[0].Norm = {0, 1, 0};
  o->Vertices[1].Norm = {0, 1, 0};
  o->Vertices[2].Norm = {1, 0, 0};
  o->Vertices[3].Norm = {0, 0, 1};
  ASSERT_TRUE(o->AllocKeys(2));
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < 4; i++) o->Keys[k][i].Stok = o->Vertices[i].Stok, o->Keys[k][i].Norm = o->Vertices[i].Norm;
  {
    PatchMesh t(o->TesselateInf2(0));
    EXPECT_EQ(t->nFaces, 8);
    EXPECT_FLOAT_EQ(t->Vertices[4].Stok.x, 1);   // edge 0-1, unmoved at factor 0
    EXPECT_FLOAT_EQ(t->Vertices[4].Norm.y, 1);   // an average
  }
  PatchMesh t(o->TesselateInf2(-0.5f));
  EXPECT_EQ(o->Vertices[3].mark, 0);
  EXPECT_EQ(o->Vertices[2].mark, 1);
  ASSERT_EQ(t->nKeys, 2);
  // Edge 1-2 (midpoint 5): normal ((0,1,0) + (1,0,0)) / 2, L = 2.83.
  const float L = std::sqrt(8.0f);
  EXPECT_NEAR(t->Vertices[5].Stok.y, 0.5f * L * 0.5f, 1e-5);
  EXPECT_NEAR(t->Vertices[5].Stok.x, 1 + 0.5f * L * 0.5f, 1e-5);
  // Edge 1-3 (its other end 3 takes vertex 2's normal): the same push.
  const int m13 = 4 + 3;  // edges 0-1, 1-2, 2-0, 3-1, 0-3
  EXPECT_NEAR(t->Vertices[m13].Norm.x, 0.5f, 1e-6);
  EXPECT_NEAR(t->Keys[1][5].Stok.y, t->Vertices[5].Stok.y, 1e-5);
  EXPECT_NEAR(t->Keys[0][m13].Norm.x, 0.5f, 1e-6);
  for (int i = 0; i < t->nFaces; i++) EXPECT_EQ(t->Faces[i].tag2, 0);
}

TEST(TesselateInfSelected, BorderEdgesOfTheSelectionStayStraight) {
  PatchMesh o = PatchMake({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}}, {0, 1, 2, 2, 1, 3});
  for (int i = 0; i < 4; i++) o->Vertices[i].Norm = {0, 1, 0};
  o->Faces[0].tag = 1;
  PatchMesh t(o->TesselateInfSelected2(-1));
  EXPECT_EQ(t->nFaces, 4 + 1);
  for (int i = 4; i < t->nVertices; i++) EXPECT_FLOAT_EQ(t->Vertices[i].Stok.y, 0);
  o->Faces[1].tag = 1;
  PatchMesh both(o->TesselateInfSelected2(-1));
  EXPECT_EQ(both->nFaces, 8);
  // Only the shared edge 1-2 is inside the selection: it alone rises.
  int raised = 0;
  for (int i = 4; i < both->nVertices; i++) raised += both->Vertices[i].Stok.y > 0.1f;
  EXPECT_EQ(raised, 1);
}

TEST(SphereDerivate, CornersPushedByTheRadiusMidpointsAveraged) {
  PatchMesh o = PatchMake({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {0, 1, 2});
  std::strcpy(o->Name, "keep");
  for (int i = 0; i < 3; i++) o->Vertices[i].Norm = {0, 1, 0};
  PatchMesh t(o->SphereDerivate2());
  EXPECT_STREQ(t->Name, "");
  EXPECT_FLOAT_EQ(t->Vertices[1].Stok.y, 2);  // R = 2
  EXPECT_FLOAT_EQ(t->Vertices[3].Stok.y, 0);
  EXPECT_FLOAT_EQ(t->Vertices[3].Stok.x, 1);
  EXPECT_EQ(t->nFaces, 4);
  o->Vertices[0].Norm = {0, 0, 0};
  o->Vertices[1].Norm = {0, 3, 0};
  o->Displace(0.5f);
  EXPECT_FLOAT_EQ(o->Vertices[0].Stok.y, 0);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.y, 0.5f);
  EXPECT_FLOAT_EQ(o->Vertices[1].Norm.y, 3);
}

TEST(CurvedSubdivisions, FacesNamingMissingVerticesGiveNoFaces) {
  PatchMesh o = PatchMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  o->Faces[0].n1 = 9;
  o->Faces[0].tag = 1;
  PatchMesh a(o->RTPatch2(-1)), b(o->RTPatchSelected2Basic(-1, -1)), c(o->TesselateInf2(1)), d(o->TesselateInfSelected2(1)),
      e(o->SphereDerivate2());
  for (CObject3D* t : {a.get(), b.get(), c.get(), d.get(), e.get()}) EXPECT_EQ(t->nFaces, 0);
}

}  // namespace
