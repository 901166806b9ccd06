#include <gtest/gtest.h>

#include <cmath>

#include "mesh/bounds.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

using fx::V;

TEST(Bounds, EmptyMeshStartValues) {
  CObject3D o;
  o.Bounds();
  EXPECT_EQ(o.Mini.x, 1e7f);
  EXPECT_EQ(o.Maxi.z, -1e7f);
  EXPECT_EQ(o.Bounding(0), -2e7f);
  EXPECT_EQ(o.Bounding(5), -1);
  EXPECT_FLOAT_EQ(o.CalculateVolum(), -8e21f);
  EXPECT_TRUE(std::isnan(o.Center().x));
  CVector k = o.Centered();
  EXPECT_EQ(k.x, 0);
  EXPECT_FLOAT_EQ(o.CalculateShortestFaceLength(), std::sqrt(10000000.0f));
  EXPECT_EQ(o.CalculateRadius(), 0);
}

TEST(Bounds, BoxesCentresAndEdgeLengths) {
  CObject3D* cube = fx::SplitCube();
  EXPECT_FLOAT_EQ(cube->CalculateVolum(), 1);
  EXPECT_FLOAT_EQ(cube->CalculateOptimalRadius(), std::sqrt(3.0f) / 2);
  EXPECT_FLOAT_EQ(cube->CalculateLargestFaceLength(), std::sqrt(2.0f));
  fx::Release(cube);

  CObject3D* t = fx::Make({V(0, 0, 0), V(5000, 0, 0), V(0, 5000, 0)}, {0, 1, 2});
  EXPECT_NEAR(t->CalculateShortestFaceLength(), 3162.2776f, 1e-2);
  EXPECT_NEAR(t->MinimalDistance(), 316.2278f, 1e-3);
  fx::Release(t);

  CObject3D* m = fx::Make({V(0, 2, 0), V(2, 5, 0), V(1, 3, 4)}, {0, 1, 2});
  m->CenteredVertical(true);
  EXPECT_FLOAT_EQ(m->Yup(), 0);
  EXPECT_FLOAT_EQ(m->Ydown(), 3);
  fx::Release(m);

  CObject3D* c = fx::Make({V(0, 0, 0), V(2, 2, 2)}, {});
  c->Coo = V(10, 0, 0);
  c->BoundingCenteredCoo();
  EXPECT_EQ(c->Coo.x, 1);
  EXPECT_EQ(c->Coo.y, 1);
  EXPECT_EQ(c->Vertices[0].Stok.x, -1);
  fx::Release(c);
}

TEST(Bounds, InsideBoundsEdgesOfTheBox) {
  CObject3D* c = fx::Make({V(0, 0, 0), V(1, 1, 1)}, {});
  c->Bounds();
  EXPECT_TRUE(c->InsideBounds(V(1, 0.5f, 0.5f)));
  EXPECT_FALSE(c->InsideBounds(V(1.1f, 0.5f, 0.5f)));
  EXPECT_TRUE(c->InsideBounds(V(1.1f, 0.5f, 0.5f), 0.2f));
  EXPECT_FALSE(c->InsideBounds(V(1, 0.5f, 0.5f), V(1, 2, 2), V(1, 3, 3)));
  EXPECT_TRUE(c->InsideBounds(V(-1, 0.5f, 0.5f), V(2, 0.5f, 0.5f), V(9, 9, 9)));
  fx::Release(c);
}

TEST(Bounds, SpherePartitionCountsAndFlatAxes) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(8, 2, 1), V(4, 1, 0.5f)}, {0, 1, 2});
  SpherePartition* sp = o->CreateSpherePartition(4);
  EXPECT_EQ(sp->nx, 4);
  EXPECT_EQ(sp->ny, 1);
  EXPECT_EQ(sp->nz, 1);
  EXPECT_FLOAT_EQ(sp->cells[0].radius, 4);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(sp->cells[i].center.x, 1 + 2 * i);
  EXPECT_EQ(sp->cells[4].used, 0);
  EXPECT_EQ(o->Vertices[1].mark, 3);
  delete sp;
  // A flat mesh and a single point give finite centres and codes.
  o->Vertices[1].Stok = V(8, 0, 0);
  o->Vertices[2].Stok = V(4, 0, 0);
  sp = o->CreateSpherePartition(4);
  EXPECT_EQ(sp->ny, 1);
  EXPECT_FALSE(std::isnan(sp->cells[0].center.y));
  delete sp;
  for (int i = 0; i < 3; i++) o->Vertices[i].Stok = V(2, 2, 2);
  sp = o->CreateSpherePartition(4);
  EXPECT_EQ(sp->nx, 1);
  EXPECT_EQ(o->Vertices[0].mark, 0);
  EXPECT_FALSE(std::isnan(sp->cells[0].radius));
  delete sp;
  fx::Release(o);
}

TEST(Bounds, VertexMassesAndGravityCentre) {
  CObject3D* t = fx::Make({V(0, 0, 0), V(3, 0, 0), V(0, 4, 0)}, {0, 1, 2});
  t->CalculateVertexMasses();
  EXPECT_FLOAT_EQ(t->Vertices[0].Mass, 7);  // edges 3 and 4
  EXPECT_FLOAT_EQ(t->Vertices[1].Mass, 8);  // edges 3 and 5
  EXPECT_FLOAT_EQ(t->Vertices[2].Mass, 9);  // edges 4 and 5
  t->GravityCenter();
  float sx = 0;
  for (int i = 0; i < 3; i++) sx += t->Vertices[i].Stok.x * t->Vertices[i].Mass;
  EXPECT_NEAR(sx, 0, 1e-4);
  for (int i = 0; i < 3; i++) t->Vertices[i].Mass = 0;
  CVector before = t->Vertices[1].Stok;
  t->GravityCenter();  // massless: left alone
  EXPECT_EQ(t->Vertices[1].Stok.x, before.x);
  fx::Release(t);
}
