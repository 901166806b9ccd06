// Vertex nudge, inflate, merge, warp and the unwelded copy.
#include <gtest/gtest.h>

#include "cut_fixtures.h"
#include "mesh/toolbox/vertex_tools.h"

using depth_test::Dispose;
using depth_test::MakeMesh;

TEST(VertexTools, DecalouzMovesEveryCoincidentVertex) {
  CObject3D* o = MakeMesh({{1, 1, 1}, {1, 1, 1}, {1.01f, 1, 1}, {0, 0, 0}}, {{0, 2, 3}, {1, 3, 2}});
  Decalouz(o, {1, 1, 1}, {0, 2, 0}, 0.5f);
  EXPECT_FLOAT_EQ(o->Vertices[0].Stok.y, 2);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.y, 2);
  EXPECT_FLOAT_EQ(o->Vertices[2].Stok.y, 1);  // 1e-4 squared away: not the point
  Decalouz(o, {5, 5, 5}, {0, 2, 0}, 1);       // no vertex there
  EXPECT_FLOAT_EQ(o->Vertices[3].Stok.y, 0);
  Dispose(o);
}

TEST(VertexTools, InflatePushesGroupsTogether) {
  CObject3D* o = MakeMesh({{0, 0, 0}, {0, 0, 0}, {3, 0, 0}}, {{0, 1, 2}});
  o->Vertices[0].Norm = {0, 1, 0};
  o->Vertices[1].Norm = {1, 0, 0};
  o->Vertices[2].Norm = {0, 1, 0};
  // R <= 0 or far away: no move, still modified.
  for (float R : {0.0f, -1.0f}) {
    o->Modified = 0;
    InflateObj(o, {0, 0, 0}, R, 1);
    EXPECT_EQ((int)o->Modified, 1);
    EXPECT_FLOAT_EQ(o->Vertices[0].Stok.y, 0);
  }
  InflateObj(o, {0, 0, 0}, 2, 1);
  // Both coincident vertices take both pushes (1 each at g = 0).
  for (int i = 0; i < 2; i++) {
    EXPECT_FLOAT_EQ(o->Vertices[i].Stok.x, 1);
    EXPECT_FLOAT_EQ(o->Vertices[i].Stok.y, 1);
  }
  EXPECT_FLOAT_EQ(o->Vertices[2].Stok.y, 0);  // at 3 > R
  Dispose(o);
}

TEST(VertexTools, WarpAtTheRangeEnds) {
  CObject3D* o = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  o->Radius = 2;
  CVector A{-10, 0, -10}, B{10, 0, 10};
  struct Case {
    CVector coo;
    int kind;
    bool moved;
    CVector after;
  } cases[] = {
      {{9, 0, 0}, 0, true, {-11, 0, 0}},   {{10, 0, 0}, 0, false, {10, 0, 0}},  // exactly at B.x: no
      {{-9, 0, 0}, 1, true, {11, 0, 0}},   {{-12, 0, 0}, 1, false, {-12, 0, 0}},
      {{0, 0, 8.5f}, 2, true, {0, 0, -11.5f}}, {{0, 0, -8.5f}, 3, true, {0, 0, 11.5f}},
      {{9, 0, 0}, 4, false, {9, 0, 0}},
  };
  for (const Case& k : cases) {
    o->Coo = k.coo;
    EXPECT_EQ(XZWarpObject(o, A, B, k.kind), k.moved) << k.kind;
    EXPECT_FLOAT_EQ(o->Coo.x, k.after.x);
    EXPECT_FLOAT_EQ(o->Coo.z, k.after.z);
  }
  Dispose(o);
}

TEST(VertexTools, FacesVerticesUnweldsEveryFace) {
  CObject3D* g = cut_test::Grid(3, 1.0f);
  g->Coo = {1, 2, 3};
  g->Faces[4].nT = 7;
  CObject3D* r = FacesVertices(g);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nVertices, 3 * g->nFaces);
  EXPECT_EQ(r->nFaces, g->nFaces);
  EXPECT_EQ(r->Faces[4].nT, 7);
  EXPECT_FLOAT_EQ(r->Coo.z, 3);
  // Unshared corners: smoothed normals are the face normals.
  for (int i = 0; i < r->nFaces; i++) {
    const CFace& f = r->Faces[i];
    EXPECT_EQ(f.n0, 3 * i);
    EXPECT_NEAR(dot(r->Vertices[f.n0].Norm, f.Norm), 1.0f, 1e-5f);
  }
  Dispose(r);
  Dispose(g);
}

TEST(VertexTools, AddCalcExpressesTheAddedMeshInTheReceiversFrame) {
  CObject3D* T = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  T->Coo = {5, 0, 0};
  T->Rot = {0, 90, 0};
  CObject3D* S = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  S->Coo = {5, 1, 0};
  S->Rot = {30, 0, 0};
  S->Calculate();
  CVector world[3];
  for (int i = 0; i < 3; i++) world[i] = S->Vertices[i].Calc;
  AddCalc(T, S);
  ASSERT_EQ(T->nVertices, 6);
  T->Calculate();
  // The merged copies land where S stood in the world.
  for (int i = 0; i < 3; i++) EXPECT_NEAR((T->Vertices[3 + i].Calc - world[i]).Norme(), 0, 1e-5f);
  Dispose(S);
  Dispose(T);
}
