#include <gtest/gtest.h>

#include <cmath>

#include "mesh/grid.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

using fx::V;

TEST(Transform, CalculateRotatesThenMoves) {
  CObject3D* o = fx::Make({V(1, 0, 0), V(0, 2, 0), V(0, 0, 3)}, {0, 1, 2});
  for (int i = 0; i < 3; i++) o->Vertices[i].Norm = V(1, 0, 0);
  o->Faces[0].Norm = V(0, 0, 1);
  o->Rot = V(0, 90, 0);
  o->Coo = V(1, 0, 0);
  o->Calculate();
  // A quarter turn about y takes x to z and z to -x.
  const CVector want[3] = {V(1, 0, 1), V(1, 2, 0), V(-2, 0, 0)};
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(o->Vertices[i].Calc.x, want[i].x, 1e-5);
    EXPECT_NEAR(o->Vertices[i].Calc.y, want[i].y, 1e-5);
    EXPECT_NEAR(o->Vertices[i].Calc.z, want[i].z, 1e-5);
    EXPECT_NEAR(o->Vertices[i].NormCalc.z, 1, 1e-5);
  }
  EXPECT_NEAR(o->Faces[0].NormCalc.x, -1, 1e-5);
  fx::Release(o);
}

TEST(Transform, SetRefusesANaNPositionButMarksModified) {
  CObject3D* o = fx::Make({V(1, 0, 0), V(0, 2, 0), V(0, 0, 3)}, {0, 1, 2});
  o->Modified = 0;
  o->Coo = V(NAN, 0, 0);
  o->Set();
  EXPECT_EQ(o->Modified, 1);
  EXPECT_EQ(o->Vertices[0].Stok.x, 1.0f);
  o->Coo = V(0, 0, 5);
  o->Set();
  EXPECT_EQ(o->Vertices[0].Stok.z, 5.0f);
  fx::Release(o);
}

TEST(Transform, InverseOrientationTwiceRestores) {
  CObject3D* o = fx::SplitCube();
  CObject3D* c = o->Duplicate2();
  o->InverseOrientation(0);
  EXPECT_EQ(o->Faces[0].n1, c->Faces[0].n2);
  EXPECT_EQ(o->Faces[0].v1, o->Vertices + o->Faces[0].n1);
  o->InverseOrientation(0);
  for (int i = 0; i < o->nFaces; i++) EXPECT_EQ(o->Faces[i].n1, c->Faces[i].n1);
  fx::Release(c);
  fx::Release(o);
}

TEST(Transform, ProximityTests) {
  CObject3D* a = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
  CObject3D* b = fx::Make({V(6, 0, 0), V(7, 0, 0), V(6, 1, 0)}, {0, 1, 2});
  a->Calculate();
  b->Calculate();
  a->XMin = 0, a->XMax = 1, a->YMin = a->ZMin = 0, a->YMax = a->ZMax = 1;
  b->XMin = 6, b->XMax = 7, b->YMin = b->ZMin = 0, b->YMax = b->ZMax = 1;
  EXPECT_FALSE(a->Linked(b));
  b->Vertices[0].Calc = V(0.05f, 0, 0);
  EXPECT_TRUE(a->Linked(b));

  EXPECT_TRUE(a->EdgeConfondue(V(0, 0, 0), V(1, 0, 0), V(0, 0.05f, 0), V(2, 0.05f, 0)));
  EXPECT_FALSE(a->EdgeConfondue(V(0, 0, 0), V(1, 0, 0), V(0, 0.2f, 0), V(2, 0.2f, 0)));

  CVector A = V(0.5f, 0.5f, 1), B = V(0.5f, 0.5f, -1), C = V(0, 0, 0), D = V(1, 0, 0), E = V(1, 1, 0),
          F = V(0, 1, 0);
  float s = -1, t = -1;
  EXPECT_NEAR(IntersectionABCD(A, B, C, D, E, F, s, t), 1.0f, 1e-6);
  EXPECT_NEAR(s, 0.5f, 1e-6);
  EXPECT_NEAR(t, 0.5f, 1e-6);
  A.x = B.x = 1.5f;
  EXPECT_EQ(IntersectionABCD(A, B, C, D, E, F, s, t), 100000.0f);
  fx::Release(a);
  fx::Release(b);
}

// Every vertex must land in a cell inside the grid.
static void ExpectInside(const GridObject3D& g, int nVertices) {
  EXPECT_GE(g.nx, 1);
  EXPECT_GE(g.ny, 1);
  EXPECT_GE(g.nz, 1);
  EXPECT_LE(g.nx, 64);
  int cells = g.nx * g.ny * g.nz;
  ASSERT_GE(g.nItems, nVertices);
  for (int e = 0; e < g.nItems; e++) EXPECT_LT(g.Items[e], nVertices);
  EXPECT_EQ(g.Start[cells], g.nItems);
}

TEST(Grid, FinestGridFollowsTheLongestAxis) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(10, 5, 2)}, {});
  GridObject3D g;
  g.Affect(o, 666);
  EXPECT_EQ(g.nx, 64);
  EXPECT_EQ(g.ny, 32);
  EXPECT_EQ(g.nz, 12);
  ExpectInside(g, 2);
  fx::Release(o);
}

TEST(Grid, EqualExtentsAndTinyCountsStayInside) {
  // A cube has three equal extents; a single long face gives a count of 0.
  CObject3D* cube = fx::SplitCube();
  CObject3D* sliver = fx::Make({V(0, 0, 0), V(100, 0, 0), V(0, 100, 0), V(50, 50, 0)}, {0, 1, 2});
  for (CObject3D* o : {cube, sliver})
    for (int mode : {0, 1, 666}) {
      GridObject3D g;
      g.Affect(o, mode);
      ExpectInside(g, o->nVertices);
    }
  fx::Release(cube);
  fx::Release(sliver);
}

TEST(Grid, ModeZeroAlsoListsNearBoundaryNeighbours) {
  CObject3D* o = fx::Grid(20);
  GridObject3D g0, g1;
  g0.Affect(o, 0);
  g1.Affect(o, 1);
  EXPECT_EQ(g1.nItems, o->nVertices);
  EXPECT_GT(g0.nItems, g1.nItems);
  fx::Release(o);
}
