// Collision preparation: the placement Actualise follows, the morph keys
// it blends (and the key numbers it refuses), halfSize of a flat mesh, and
// the edge flags, counted against admesh's edge count of the same cube.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "mesh/bsp/collisionmesh.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/support.h"

namespace {

CObject3D* WeldedCube() { return solids::ToMesh(solids::WeldedCube()); }

int Flagged(const CObject3D* o) {
  int n = 0;
  for (int f = 0; f < o->nFaces; f++) n += o->Faces[f].colEdge[0] + o->Faces[f].colEdge[1] + o->Faces[f].colEdge[2];
  return n;
}

TEST(CollisionMesh, ActualiseFollowsThePlacementAndTheOwnerMatrix) {
  CObject3D* cube = WeldedCube();
  CCollisionMesh cm;
  cm.Init(cube, 0.5f, 0.25f, 3);
  EXPECT_TRUE(cm.initialised);
  cube->Coo = {2, 0, 0};
  cm.Actualise(0);
  EXPECT_FLOAT_EQ(cube->Vertices[1].Calc.x, 3);
  EXPECT_FLOAT_EQ(cm.matrix.getTranslation().x, 2);
  EXPECT_FLOAT_EQ(cm.boxMin.x, 2);
  EXPECT_FLOAT_EQ(cm.boxMax.x, 3);
  CMatrix m;
  m.Id();
  m.Translation(5, 0, 0);
  cm.OwnerMatrix(m);
  cm.Actualise(0);
  EXPECT_FLOAT_EQ(cube->Vertices[1].Calc.x, 6);
  EXPECT_FLOAT_EQ(cube->Faces[2].NormCalc.x, cube->Faces[2].Norm.x);  // normals not shifted
  EXPECT_TRUE(cm.actualised);
  solids::Release(cube);
}

TEST(CollisionMesh, MorphKeysBlendAndBadKeyNumbersAreNotRead) {
  CObject3D* cube = WeldedCube();
  ASSERT_TRUE(cube->AllocKeys(2));
  for (int k = 0; k < cube->nVertices; k++) {
    cube->Keys[0][k].Stok = cube->Vertices[k].Stok;
    cube->Keys[0][k].Norm = cube->Vertices[k].Norm;
    cube->Keys[1][k].Stok = cube->Vertices[k].Stok * 2.0f;
    cube->Keys[1][k].Norm = cube->Vertices[k].Norm;
  }
  CCollisionMesh cm;
  cm.Init(cube, 0, 0, 1);
  cube->Key1 = 0, cube->Key2 = 1;
  for (float s : {0.0f, 1.0f, 0.5f}) {
    cube->Interpolant = s;
    cm.Actualise(0);
    EXPECT_FLOAT_EQ(cube->Vertices[6].Calc.y, 1 + s) << s;
  }
  cube->Key2 = 7;  // past the keys: the mesh's own positions
  cm.Actualise(0);
  EXPECT_FLOAT_EQ(cube->Vertices[6].Calc.y, 1);
  cube->Key1 = -3;
  cm.Actualise(0);
  EXPECT_FLOAT_EQ(cube->Vertices[6].Calc.y, 1);
  solids::Release(cube);
}

TEST(CollisionMesh, FlatMeshHalfSizeIsFloored) {
  solids::Soup s;
  s.p = {{-1, 0, -1}, {2, 0, -1}, {2, 0, 3}};
  s.idx = {0, 1, 2};
  CObject3D* flat = solids::ToMesh(s);
  CCollisionMesh cm;
  cm.Init(flat, 0, 0, 1);
  cm.Actualise(0);
  EXPECT_FLOAT_EQ(cm.halfSize.y, SMALLF2);
  EXPECT_FLOAT_EQ(cm.radius, std::sqrt(4.0f + 9.0f));
  solids::Release(flat);
}

TEST(CollisionMesh, EdgeFlagsOnePerUndirectedEdgeAsAdmeshCounts) {
  CObject3D* cube = WeldedCube();
  CalculateSphereFaceOnCoef1(cube);
  EXPECT_EQ(Flagged(cube), 18);
  EXPECT_NEAR(cube->Faces[0].coef, std::sqrt(5.0f) / 3, 1e-5f);
  // admesh counts the edges of the same closed cube.
  if (std::system("command -v admesh > /dev/null") != 0) QOR_SKIP_OR_FAIL("admesh is not installed");
  const std::string stl = std::string(QOR_BINARY_DIR) + "/collision_cube.stl";
  {
    std::ofstream out(stl);
    out << "solid c\n";
    for (int f = 0; f < cube->nFaces; f++) {
      out << "facet normal 0 0 0\nouter loop\n";
      for (const CVertex* v : {cube->Faces[f].v0, cube->Faces[f].v2, cube->Faces[f].v1})
        out << "vertex " << v->Stok.x << " " << v->Stok.y << " " << v->Stok.z << "\n";
      out << "endloop\nendfacet\n";
    }
    out << "endsolid c\n";
  }
  FILE* p = popen(("admesh " + stl + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  int facets = -1, open = -1, before;
  while (fgets(line, sizeof line, p)) {
    sscanf(line, "Number of facets                 : %d", &facets);
    sscanf(line, "Total disconnected facets        : %d %d", &before, &open);
  }
  pclose(p);
  std::remove(stl.c_str());
  ASSERT_EQ(open, 0);
  EXPECT_EQ(Flagged(cube), facets * 3 / 2);  // a closed surface: three edges a facet, each shared
  // An open triangle flags all three of its edges.
  solids::Soup t;
  t.p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  t.idx = {0, 1, 2};
  CObject3D* tri = solids::ToMesh(t);
  CalculateSphereFaceOnCoef1(tri);
  EXPECT_EQ(Flagged(tri), 3);
  solids::Release(tri);
  solids::Release(cube);
}

TEST(CollisionMesh, CloseCornersWeldIntoOneEdge) {
  solids::Soup s;
  s.p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1.001f, 0, 0}, {0, 1.001f, 0}, {1, 1, 0}};
  s.idx = {0, 2, 1, 3, 4, 5};  // two faces along the nearly shared edge, run both ways
  CObject3D* m = solids::ToMesh(s);
  CalculateSphereFaceOnCoef1(m);
  // The welded edge is flagged in the first face only.
  EXPECT_EQ(m->Faces[0].colEdge[1], 1);
  EXPECT_EQ(m->Faces[1].colEdge[0], 0);
  EXPECT_EQ(m->EdgesD->nItems, 5);
  solids::Release(m);
}

}  // namespace
