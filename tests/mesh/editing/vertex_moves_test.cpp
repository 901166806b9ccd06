// Extrusion of the selected faces (a closed prism measured by CGAL), the
// tagged-vertex moves with their ring and morph keys, the averaged normals
// of marked vertices and the origin moves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mesh/editing/vertex_moves.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/cgal/cgal_peer.h"

namespace {

struct MovesFree {
  void operator()(CObject3D* o) const { solids::Release(o); }
};
using MovesMesh = std::unique_ptr<CObject3D, MovesFree>;

MovesMesh MovesMake(std::vector<CVector> p, std::vector<int> idx) {
  solids::Soup s;
  s.p = std::move(p);
  s.idx = std::move(idx);
  return MovesMesh(solids::ToMesh(s));
}

// A flat closed disk of n segments: the top fan (faces 0 .. n-1, facing
// up) and the bottom fan on the same rim.
MovesMesh FlatDisk(int n, float r) {
  std::vector<CVector> p{{0, 0, 0}};
  for (int i = 0; i < n; i++) {
    const float a = 2 * float(M_PI) * i / n;
    p.push_back({r * std::cos(a), 0, r * std::sin(a)});
  }
  std::vector<int> idx;
  for (int i = 0; i < n; i++) idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % n});
  for (int i = 0; i < n; i++) idx.insert(idx.end(), {0, 1 + (i + 1) % n, 1 + i});
  return MovesMake(p, idx);
}

TEST(Extrude, CountsOfTheCapAndTheBand) {
  MovesMesh tri = MovesMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  MovesMesh copy(Extrude(tri.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->nVertices, 3);
  EXPECT_EQ(copy->nFaces, 1);
  tri->Faces[0].tag2 = 1;
  MovesMesh r(Extrude(tri.get()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nVertices, 3 + 3 + 12);
  EXPECT_EQ(r->nFaces, 7);
  for (int f = 0; f < r->nFaces; f++)
    for (int c : {r->Faces[f].n0, r->Faces[f].n1, r->Faces[f].n2}) EXPECT_GE(c, 3);
  EXPECT_EQ(r->Faces[0].tag2, 1);  // the cap, on the tagged copies
  int tagged = 0;
  for (int v = 0; v < r->nVertices; v++) tagged += r->Vertices[v].tag != 0;
  EXPECT_EQ(tagged, 3 + 6);
  // Two selected faces on a shared edge: four border edges, not six.
  MovesMesh two = MovesMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 2, 1, 3});
  two->Faces[0].tag2 = two->Faces[1].tag2 = 1;
  MovesMesh r2(Extrude(two.get()));
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->nFaces, 2 + 8);
  EXPECT_EQ(r2->nVertices, 4 + 4 + 16);
}

TEST(Extrude, RaisedDiskIsAClosedPrismOfAreaTimesHeight) {
  constexpr int n = 24;
  constexpr float radius = 2, height = 1.5f;
  MovesMesh disk = FlatDisk(n, radius);
  disk->Coo = {3, 4, 5};
  for (int f = 0; f < n; f++) disk->Faces[f].tag2 = 1;
  MovesMesh r(Extrude(disk.get()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Coo.y, 4);
  // The cap up by the height: a quarter move of four times it.
  MoveVertices(r.get(), {0, 4 * height, 0});
  r->Calculate();
  const cgal_peer::Surface m = cgal_peer::Measure(cgal_peer::FromObject(*r));
  ASSERT_TRUE(m.built && m.valid);
  EXPECT_TRUE(m.closed);
  const double area = 0.5 * n * radius * radius * std::sin(2 * M_PI / n);
  const double volume = std::fabs(m.volume);
  EXPECT_NEAR(volume / (area * height), 1.0, 1e-5);
}

TEST(Extrude, RefusesFacesNamingMissingVertices) {
  MovesMesh tri = MovesMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  tri->Faces[0].n2 = 7;
  EXPECT_EQ(Extrude(tri.get()), nullptr);
}

TEST(MoveVertices, NormalFrameMoveRaisesAFlatMesh) {
  MovesMesh o = MovesMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 1, 3, 2});
  o->CalculateNormals(-1);
  ASSERT_NEAR(o->Vertices[0].Norm.y, 1, 1e-6);
  o->Vertices[0].tag = o->Vertices[3].tag = 1;
  MoveVerticesN(o.get(), {0, 4, 0});
  EXPECT_NEAR(o->Vertices[0].Stok.y, 1, 1e-6);
  EXPECT_NEAR(o->Vertices[3].Stok.y, 1, 1e-6);
  EXPECT_NEAR(o->Vertices[1].Stok.y, 0, 1e-6);
  EXPECT_EQ(o->Vertices[0].tag, 1);
  // With a face selected, its normal frames the move of its corners.
  MovesMesh p = MovesMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1});
  for (int v = 0; v < 3; v++) p->Vertices[v].Norm = {1, 0, 0}, p->Vertices[v].tag = 1;
  p->Faces[0].Norm = {0, 1, 0};
  p->Faces[0].tag2 = 1;
  MoveVerticesN(p.get(), {0, 4, 0});
  EXPECT_NEAR(p->Vertices[0].Stok.y, 1, 1e-6);
  EXPECT_NEAR(p->Vertices[0].Stok.x, 0, 1e-6);
}

TEST(MoveVertices, ShiftDragsTheRingOnMeshesWithoutKeys) {
  // A fan: vertex 0 tagged, 1 .. 3 its ring, 4 outside.
  MovesMesh o = MovesMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {5, 0, 5}}, {0, 2, 1, 0, 3, 2, 1, 2, 4});
  o->Vertices[0].tag = 1;
  MoveVertices(o.get(), {0, 8, 0}, {true, -1});
  EXPECT_NEAR(o->Vertices[0].Stok.y, 2, 1e-6);
  EXPECT_NEAR(o->Vertices[1].Stok.y, 1, 1e-6);
  EXPECT_NEAR(o->Vertices[3].Stok.y, 1, 1e-6);
  EXPECT_NEAR(o->Vertices[4].Stok.y, 0, 1e-6);  // only on a face without a tagged corner
  EXPECT_EQ(o->Vertices[0].tag, 1);
  EXPECT_TRUE(o->Modified);
}

TEST(MoveVertices, KeysMoveAllWithoutShiftAndOnlyAValidCurrentKeyWithIt) {
  struct Case {
    VertexMoveKeys keys;
    bool moved[3];
  };
  const Case cases[] = {
      {{false, -1}, {true, true, true}},
      {{true, 1}, {false, true, false}},
      {{true, 3}, {false, false, false}},   // outside 0 .. nKeys - 1
      {{true, -1}, {false, false, false}},
  };
  for (const Case& c : cases) {
    for (bool normal_frame : {false, true}) {
      SCOPED_TRACE(c.keys.currentKey * 10 + c.keys.shift + 100 * normal_frame);
      MovesMesh o = MovesMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
      ASSERT_TRUE(o->AllocKeys(3));
      for (int k = 0; k < 3; k++)
        for (int v = 0; v < 3; v++) o->Keys[k][v].Stok = o->Vertices[v].Stok, o->Keys[k][v].Norm = {0, 1, 0};
      o->Vertices[0].tag = 1;
      if (normal_frame) MoveVerticesN(o.get(), {0, 4, 0}, c.keys);
      else MoveVertices(o.get(), {0, 4, 0}, c.keys);
      EXPECT_NEAR(o->Vertices[0].Stok.y, 1, 1e-6);
      EXPECT_NEAR(o->Vertices[1].Stok.y, 0, 1e-6);  // keys: no ring drag
      for (int k = 0; k < 3; k++) EXPECT_NEAR(o->Keys[k][0].Stok.y, c.moved[k] ? 1 : 0, 1e-6) << k;
    }
  }
}

TEST(NormalTemp777, AveragesMarkedCoincidentVertices) {
  MovesMesh o = MovesMake({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 3, 1, 2, 3});
  for (int v = 0; v < 4; v++) o->Vertices[v].Calc2 = o->Vertices[v].Stok;
  o->Vertices[0].Norm = {1, 0, 0};
  o->Vertices[1].Norm = {0, 1, 0};
  o->Vertices[2].Norm = {0, 0, 1};
  o->Vertices[3].Norm = {0, -1, 0};
  // No mark: every coincident vertex.
  CVector n = NormalTemp777(o.get(), 0);
  EXPECT_NEAR(n.x, 1 / 3.0f, 1e-6);
  EXPECT_NEAR(n.z, 1 / 3.0f, 1e-6);
  o->Vertices[1].mark = o->Vertices[2].mark = 777;
  n = NormalTemp777(o.get(), 0);
  EXPECT_NEAR(n.x, 0, 1e-6);
  EXPECT_NEAR(n.y, 0.5f, 1e-6);
  EXPECT_NEAR(n.z, 0.5f, 1e-6);
  EXPECT_EQ(NormalTemp777(o.get(), 9).Norme(), 0);
  ASSERT_TRUE(o->AllocKeys(2));
  for (int v = 0; v < 4; v++) o->Keys[1][v].Norm = {0, 0, -1}, o->Keys[0][v].Norm = {0, 0, 0};
  EXPECT_NEAR(NormalTemp777K(o.get(), 1, 0).z, -1, 1e-6);
  for (int key : {-1, 2, 1000}) EXPECT_EQ(NormalTemp777K(o.get(), key, 0).Norme(), 0) << key;
  // Nothing marked near vertex 3: no second pass for the keys.
  EXPECT_EQ(NormalTemp777K(o.get(), 1, 3).Norme(), 0);
}

TEST(ApplyToGround, OriginToTheTopOrBottomOfTheMesh) {
  for (bool ground : {true, false}) {
    MovesMesh o = MovesMake({{0, -2, 0}, {1, 3, 0}, {0, 1, 1}}, {0, 2, 1});
    ASSERT_TRUE(o->AllocKeys(1));
    for (int v = 0; v < 3; v++) o->Keys[0][v].Stok = o->Vertices[v].Stok;
    o->Coo.y = 10;
    if (ground) ApplyToGround(o.get());
    else ApplyToTop(o.get());
    EXPECT_FLOAT_EQ(o->Vertices[0].Stok.y, ground ? -5 : 0);
    EXPECT_FLOAT_EQ(o->Vertices[1].Stok.y, ground ? 0 : 5);
    EXPECT_FLOAT_EQ(o->Keys[0][1].Stok.y, ground ? 0 : 5);
    EXPECT_FLOAT_EQ(o->Coo.y, ground ? 13 : 8);
  }
  CObject3D empty;
  empty.Modified = 0;
  ApplyToGround(&empty);
  EXPECT_TRUE(empty.Modified);
}

}  // namespace
