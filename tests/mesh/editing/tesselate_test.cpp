// Splitting by edge length and by tag, and the grid weld: face counts per
// split pattern, area and orientation kept, shared midpoints, and the
// merged vertices of a weld.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"

namespace {

double Area(const CObject3D* o, CVector* normal_sum) {
  double a = 0;
  *normal_sum = {0, 0, 0};
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector n = cross(o->Vertices[F.n2].Stok - o->Vertices[F.n0].Stok, o->Vertices[F.n1].Stok - o->Vertices[F.n0].Stok);
    a += 0.5 * n.Norme();
    *normal_sum = *normal_sum + n;
  }
  return a;
}

TEST(TesselateLength, EachFaceSplitsByHowManyOfItsEdgesAreLong) {
  // A right triangle with legs 1 and 2: hypotenuse 2.24.
  solids::Soup s;
  s.p = {{0, 0, 0}, {2, 0, 0}, {0, 0, 1}};
  s.idx = {0, 1, 2};
  CObject3D* o = solids::ToMesh(s);
  CVector n0;
  const double area = Area(o, &n0);
  struct Case {
    float L;
    int faces, vertices;
  } cases[] = {{3.0f, 1, 3}, {2.1f, 3, 6}, {1.5f, 3, 5}, {0.5f, 4, 6}};  // no two-way split
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L);
    CObject3D* t = o->TesselateLength2(c.L);
    EXPECT_EQ(t->nFaces, c.faces);
    EXPECT_EQ(t->nVertices, c.vertices);
    CVector n;
    EXPECT_NEAR(Area(t, &n), area, 1e-6);
    for (int f = 0; f < t->nFaces; f++) {
      const CFace& F = t->Faces[f];
      const CVector fn = cross(t->Vertices[F.n2].Stok - t->Vertices[F.n0].Stok, t->Vertices[F.n1].Stok - t->Vertices[F.n0].Stok);
      EXPECT_GT(dot(fn, n0), 0) << "face " << f << " keeps the winding";
    }
    solids::Release(t);
  }
  EXPECT_EQ(o->nFaces, 1);  // the source is unchanged
  solids::Release(o);
}

TEST(TesselateLength, NeighboursShareTheirMidpoints) {
  CObject3D* cube = solids::ToMesh(solids::WeldedCube());
  CObject3D* t = cube->TesselateLength2(0.5f);  // every edge (1 or 1.41) splits
  EXPECT_EQ(t->nFaces, 48);
  EXPECT_EQ(t->nVertices, 8 + 18);  // one midpoint per edge of the closed cube
  solids::Release(t);
  solids::Release(cube);
}

TEST(TesselateLength4, AFaceWithOneLongEdgeSplitsFourWays) {
  // Legs 1 and 2, hypotenuse 2.24: with L = 2.1 only the hypotenuse is
  // long, and the face still splits through all three midpoints.
  solids::Soup s;
  s.p = {{0, 0, 0}, {2, 0, 0}, {0, 0, 1}};
  s.idx = {0, 1, 2};
  CObject3D* o = solids::ToMesh(s);
  CVector n0, n;
  const double area = Area(o, &n0);
  struct Case {
    float L;
    int faces, vertices, sourceTag;
  } cases[] = {{2.3f, 1, 3, 0}, {2.1f, 4, 6, 1}, {0.5f, 4, 6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L);
    o->Faces[0].tag = 7;
    CObject3D t = o->TesselateLength4(c.L);
    EXPECT_EQ(t.nFaces, c.faces);
    EXPECT_EQ(t.nVertices, c.vertices);
    EXPECT_EQ(o->Faces[0].tag, c.sourceTag);
    EXPECT_NEAR(Area(&t, &n), area, 1e-6);
    for (int f = 0; f < t.nFaces; f++) EXPECT_EQ(t.Faces[f].tag, 0);
    t.Free();
  }
  solids::Release(o);

  // A closed cube: every face splits, neighbours share the midpoints.
  CObject3D* cube = solids::ToMesh(solids::WeldedCube());
  CObject3D t = cube->TesselateLength4(0.5f);
  EXPECT_EQ(t.nFaces, 48);
  EXPECT_EQ(t.nVertices, 8 + 18);
  t.Free();
  solids::Release(cube);
}

TEST(TesselateSelected, OnlyTaggedFacesSplitIntoFour) {
  CObject3D* cube = solids::ToMesh(solids::WeldedCube());
  cube->Faces[0].tag = 5;
  cube->Faces[7].tag = 5;
  CObject3D* t = cube->TesselateSelected2(5);
  EXPECT_EQ(t->nFaces, 10 + 2 * 4);
  CVector n;
  CVector n0;
  EXPECT_NEAR(Area(t, &n), Area(cube, &n0), 1e-6);
  solids::Release(t);
  solids::Release(cube);
}

TEST(Regroupe, VerticesOfOneGridCellMergeIntoTheFirst) {
  // A box whose six sides keep their own corners: 24 vertices, 8 places.
  CObject3D* box = solids::ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}));
  ASSERT_EQ(box->nVertices, 24);
  CObject3D* w = box->Regroupe2(SMALLF2);
  EXPECT_EQ(w->nVertices, 8);
  EXPECT_EQ(w->nFaces, box->nFaces);
  for (int f = 0; f < w->nFaces; f++) {
    const CFace& F = w->Faces[f];
    const CFace& G = box->Faces[f];
    EXPECT_EQ(w->Vertices[F.n0].Stok.x, box->Vertices[G.n0].Stok.x);
    EXPECT_EQ(w->Vertices[F.n2].Stok.z, box->Vertices[G.n2].Stok.z);
  }
  EXPECT_EQ(box->nVertices, 24);
  // Coordinates 0.0004 and 0.0009 fall in cell 0 at x = 0.001; 0.0011 in cell 1.
  solids::Soup s;
  s.p = {{0.0004f, 0, 0}, {0.0009f, 0, 0}, {0.0011f, 0, 0}, {0, 1, 0}};
  s.idx = {0, 3, 1, 1, 3, 2};
  CObject3D* o = solids::ToMesh(s);
  CObject3D* r = o->Regroupe2(0.001f);
  EXPECT_EQ(r->nVertices, 3);
  EXPECT_EQ(r->Faces[0].n2, r->Faces[0].n0);  // the first face's corners 0 and 1 met
  solids::Release(r);
  solids::Release(o);
  solids::Release(w);
  solids::Release(box);
}

}  // namespace
