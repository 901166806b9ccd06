// Growing a mesh in place, and the four-way split.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

using fx::V;

namespace {

CObject3D* Tri(float x) { return fx::Make({V(x, 0, 0), V(x + 1, 0, 0), V(x, 1, 0)}, {0, 1, 2}); }

std::vector<int> Corners(const CObject3D* o) {
  std::vector<int> c;
  for (int i = 0; i < o->nFaces; i++) c.insert(c.end(), {o->Faces[i].n0, o->Faces[i].n1, o->Faces[i].n2});
  return c;
}

}  // namespace

TEST(Merge, AddAndAddFirstOrderTheFaces) {
  for (bool first : {false, true}) {
    CObject3D* a = Tri(0);
    CObject3D* b = Tri(5);
    a->Modified = 0;
    if (first) a->AddFirst(b);
    else a->Add(b);
    EXPECT_EQ(a->nVertices, 6);
    EXPECT_EQ(Corners(a), first ? (std::vector<int>{3, 4, 5, 0, 1, 2}) : (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(a->Vertices[3].Stok.x, 5);
    EXPECT_NEAR(a->Vertices[4].Norm.z, -1, 1e-6f);  // normals recomputed
    EXPECT_EQ(a->Faces[1].v0, &a->Vertices[a->Faces[1].n0]);
    EXPECT_EQ(a->Modified, 1);
    EXPECT_EQ(b->nVertices, 3);  // the source stays
    fx::Release(a);
    fx::Release(b);
  }
}

TEST(Merge, SelectedParts) {
  CObject3D* a = Tri(0);
  CObject3D* b = Tri(5);
  b->Faces[0].tag = 2;
  a->Modified = 0;
  a->AddSelected(b, 3);  // no face of b carries 3
  EXPECT_EQ(a->nVertices, 3);
  EXPECT_EQ(a->Modified, 1);
  a->AddSelected(b, 2);
  EXPECT_EQ(a->nFaces, 2);
  a->Add(nullptr);
  EXPECT_EQ(a->nFaces, 2);
  fx::Release(a);

  // Nothing of this mesh kept: a copy of b whose vertices took colour and
  // second mapping from a coincident vertex of this mesh.
  CObject3D* c = Tri(5);
  c->Vertices[1].Diffuse = {0.25f, 0.5f, 0.75f, 1};
  c->Vertices[1].Map2.Init(3, 4);
  b->Faces[0].tag = 0;
  c->AddOnSelected(b, 9);
  EXPECT_EQ(c->nVertices, 3);
  EXPECT_EQ(c->nFaces, 1);
  EXPECT_EQ(c->Vertices[1].Diffuse.g, 0.5f);
  EXPECT_EQ(c->Vertices[1].Map2.y, 4);
  EXPECT_EQ(c->Vertices[0].Map2.y, 0);
  fx::Release(c);

  CObject3D empty;
  empty.AddOnSelected(b, 0);
  EXPECT_EQ(empty.nVertices, 3);
  EXPECT_EQ(Corners(&empty), (std::vector<int>{0, 1, 2}));
  empty.Free();
  fx::Release(b);
}

TEST(Merge, SingleTriangles) {
  CObject3D o;
  o.AddTriV(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  EXPECT_EQ(o.nVertices, 3);
  EXPECT_EQ(Corners(&o), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(o.Vertices[2].Map.x, 0);
  EXPECT_EQ(o.Faces[0].tag, 0);
  o.AddTri(2, 1, 0);
  EXPECT_EQ(Corners(&o), (std::vector<int>{0, 1, 2, 2, 1, 0}));
  // A corner past the vertex array is refused, not read.
  o.AddTri(0, 1, 3);
  o.AddTri(-1, 1, 2);
  EXPECT_EQ(o.nFaces, 2);
  o.Free();
}

// Morph keys grow with the vertices: the mesh's own entries stay, the added
// mesh's vertices take that mesh's key entries when it has the key and
// their own position otherwise (the keys had kept their old size, and the
// normals read past them).
TEST(Merge, MorphKeysFollowTheVertices) {
  auto keyed = [](float x, int keys) {
    CObject3D* o = Tri(x);
    EXPECT_TRUE(o->AllocKeys(keys));
    for (int k = 0; k < keys; k++)
      for (int v = 0; v < 3; v++) o->Keys[k][v].Stok = o->Vertices[v].Stok + CVector{0, 0, float(k + 1)};
    return o;
  };
  CObject3D* a = keyed(0, 2);
  CObject3D* b = keyed(5, 1);
  a->Add(b);
  ASSERT_EQ(a->nVertices, 6);
  ASSERT_EQ(a->nKeys, 2);
  for (int v = 0; v < 3; v++) {
    EXPECT_EQ(a->Keys[1][v].Stok.z, 2);  // a's own
    EXPECT_EQ(a->Keys[0][3 + v].Stok.z, 1);  // b's key 0
    EXPECT_EQ(a->Keys[1][3 + v].Stok.z, 0);  // b has no key 1: its position
    EXPECT_EQ(a->Keys[1][3 + v].Stok.x, b->Vertices[v].Stok.x);
  }
  a->AddTriV({9, 0, 0}, {10, 0, 0}, {9, 1, 0});
  ASSERT_EQ(a->nVertices, 9);
  EXPECT_EQ(a->Keys[0][2].Stok.z, 1);
  EXPECT_EQ(a->Keys[0][8].Stok.x, 9);
  b->Faces[0].tag = 4;
  a->AddSelected(b, 4);
  EXPECT_EQ(a->nVertices, 12);
  EXPECT_EQ(a->Keys[0][9].Stok.z, 1);
  fx::Release(a);
  fx::Release(b);
}

TEST(Merge, CountsPastTheIntRangeAreRefused) {
  CObject3D* a = Tri(0);
  // A mesh that claims almost INT_MAX vertices (its arrays are never read,
  // since the sum is refused first).
  CObject3D huge;
  huge.nVertices = INT_MAX - 1;
  huge.nFaces = 1;
  a->Add(&huge);
  a->AddFirst(&huge);
  EXPECT_EQ(a->nVertices, 3);
  EXPECT_EQ(a->nFaces, 1);
  huge.nVertices = huge.nFaces = 0;
  fx::Release(a);
}

TEST(Merge, FourWaySplitSharesMidpoints) {
  // Two triangles sharing an edge: 4 + 5 midpoints, 8 faces.
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
  o->Vertices[1].Map.Init(1, 0);
  o->Vertices[1].Map2.Init(2, 0);
  o->CalculateNormals(-1);
  for (bool full : {true, false}) {
    CObject3D* t = full ? o->Tesselate2full() : o->Tesselate2();
    EXPECT_EQ(t->nVertices, 9);
    EXPECT_EQ(t->nFaces, 8);
    // The midpoint of 0-1 is vertex 4: halfway in position and mapping.
    EXPECT_EQ(t->Faces[0].n1, 4);
    EXPECT_EQ(t->Vertices[4].Stok.x, 0.5f);
    EXPECT_EQ(t->Vertices[4].Map.x, 0.5f);
    EXPECT_EQ(t->Vertices[4].Map2.x, 0.0f);  // the bone bytes of the lower end
    EXPECT_NEAR(t->Vertices[4].Norm.z, -1, 1e-6f);
    for (int i = 0; i < t->nFaces; i++) EXPECT_EQ(t->Faces[i].v2, &t->Vertices[t->Faces[i].n2]);
    fx::Release(t);
  }
  EXPECT_EQ(o->nVertices, 4);
  fx::Release(o);
}
