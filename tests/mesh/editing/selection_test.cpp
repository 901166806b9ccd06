#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

using fx::V;

// Four faces over six vertices, tags 1, 2, 1, 3; vertex 5 is unused.
static CObject3D* Strip() {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(2, 0, 0), V(9, 9, 9)},
                          {0, 1, 2, 2, 1, 3, 1, 4, 3, 0, 2, 3});
  int tags[4] = {1, 2, 1, 3};
  for (int f = 0; f < 4; f++) o->Faces[f].tag = tags[f], o->Faces[f].nT = (short)(f == 1 ? 5 : 0);
  strcpy(o->Name, "strip");
  o->Status = 2;
  return o;
}

TEST(Selection, CopyOfOneTagKeepsOrderAndMarksUsedVertices) {
  CObject3D* o = Strip();
  CObject3D* c = o->DuplicateSelected2(1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nFaces, 2);
  EXPECT_EQ(c->nVertices, 5);  // 0, 1, 2, 3, 4
  EXPECT_EQ(c->Faces[1].n1, 4);
  EXPECT_EQ(c->Faces[1].v1, c->Vertices + 4);
  EXPECT_STREQ(c->Name, "strip");
  EXPECT_EQ(c->Status, 2);
  int marks[6] = {1, 1, 1, 1, 1, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(o->Vertices[i].mark, marks[i]);
  fx::Release(c);

  EXPECT_EQ(o->DuplicateSelected2(7), nullptr);
  for (int i = 0; i < 6; i++) EXPECT_EQ(o->Vertices[i].mark, 0);
  CObject3D* all = o->DuplicateSelectedNot2(7);
  EXPECT_EQ(all->nFaces, 4);
  EXPECT_EQ(all->nVertices, 5);
  fx::Release(all);
  fx::Release(o);
}

TEST(Selection, EmptyNotSelectionStillCarriesNameKeysAndText) {
  CObject3D* o = Strip();
  for (int f = 0; f < 4; f++) o->Faces[f].tag = 4;
  o->AllocKeys(3);
  o->AnimString = (char*)calloc(12, 1);
  memcpy(o->AnimString, "a\0bb\0ccc", 9);
  CObject3D* c = o->DuplicateSelectedNot2(4);
  EXPECT_EQ(c->nVertices, 0);
  EXPECT_EQ(c->nFaces, 0);
  EXPECT_EQ(c->nKeys, 3);
  EXPECT_EQ(0, memcmp(c->AnimString, "a\0bb\0ccc\0", 9));
  EXPECT_STREQ(c->Name, "strip");
  fx::Release(c);
  o->FreeKeys();
  c = o->DuplicateSelected2(4);
  EXPECT_STREQ(c->AnimString, "a");  // without keys only the first string
  fx::Release(c);
  fx::Release(o);
}

TEST(Selection, TextureCopies) {
  CObject3D* o = Strip();
  struct Case { int value; int faces; } cases[] = {{-1, 1}, {5, 1}, {0, 3}, {40000, 0}};
  for (const Case& c : cases) {
    CObject3D* t = o->DuplicateSelected_nT2(c.value);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nFaces, c.faces) << c.value;
    EXPECT_EQ(t->Name[0], 0);
    EXPECT_EQ(t->Status, 0);
    fx::Release(t);
  }
  CObject3D v = o->DuplicateSelected_nT(5);
  EXPECT_EQ(v.nFaces, 1);
  v.Free();
  fx::Release(o);
}

TEST(Selection, MarkedVerticesCopy) {
  CObject3D* o = Strip();
  for (int i = 0; i < 6; i++) o->Vertices[i].mark = (short)(i % 2), o->Vertices[i].tag = 10 + i;
  CObject3D* c = o->DuplicateVerticesSelected(1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nVertices, 3);
  EXPECT_EQ(c->nFaces, 0);
  EXPECT_EQ(c->Vertices[2].tag, 15);
  fx::Release(c);
  EXPECT_EQ(o->DuplicateVerticesSelected(4), nullptr);
  fx::Release(o);
}

TEST(Selection, InsideOutAndSphereCopies) {
  CObject3D* o = fx::Make({V(1, 0, 0), V(0, 2, 0), V(0, 0, 1)}, {0, 1, 2});
  o->Faces[0].mp0.Init(1, 1), o->Faces[0].mp1.Init(2, 2), o->Faces[0].mp2.Init(3, 3);
  o->CalculateNormals(-1);
  CObject3D* inv = o->Inverse2();
  EXPECT_EQ(inv->Faces[0].n1, 2);
  EXPECT_EQ(inv->Faces[0].n2, 1);
  EXPECT_EQ(inv->Faces[0].mp1.x, 3);
  EXPECT_EQ(inv->Faces[0].mp2.x, 2);
  EXPECT_FLOAT_EQ(inv->Faces[0].Norm.x, -o->Faces[0].Norm.x);
  EXPECT_FLOAT_EQ(inv->Vertices[1].Norm.y, -o->Vertices[1].Norm.y);
  CObject3D* back = inv->Inverse2();
  EXPECT_EQ(back->Faces[0].n1, 1);
  fx::Release(back);
  fx::Release(inv);

  CObject3D* s = o->Normalize2();
  for (int i = 0; i < 3; i++) {
    const CVector& p = s->Vertices[i].Stok;
    EXPECT_NEAR(std::sqrt(p.dot(p)), 2.0f, 1e-6);
  }
  fx::Release(s);
  o->Vertices[0].Stok = V(0, 0, 0);
  s = o->Normalize2();
  EXPECT_EQ(s->Vertices[0].Stok.x, 0);  // no direction: stays at the origin
  fx::Release(s);
  fx::Release(o);
}

TEST(Selection, CompactionAndUnwelding) {
  std::vector<CVector> p;
  for (int i = 0; i < 10; i++) p.push_back(V((float)i, (float)(i * i), 0));
  CObject3D* o = fx::Make(p, {2, 5, 7, 7, 5, 9});
  o->Faces[0].tag = 3;
  o->Modified = 0;
  o->Minimal();
  EXPECT_EQ(o->nVertices, 4);
  EXPECT_EQ(o->Faces[1].n0, 2);
  EXPECT_EQ(o->Faces[0].tag, 0);
  EXPECT_EQ(o->Modified, 1);
  EXPECT_EQ(o->Vertices[3].Stok.x, 9);
  o->Extend();
  EXPECT_EQ(o->nVertices, 6);
  EXPECT_EQ(o->Faces[1].n0, 3);
  EXPECT_EQ(o->Vertices[5].Stok.x, 9);
  fx::Release(o);
}

TEST(Selection, TextureGroupingHoldsManyTexturesAndVertices) {
  CObject3D* o = Strip();
  int tex[4] = {7, 3, 7, 3};
  for (int f = 0; f < 4; f++) o->Faces[f].nT = (short)tex[f];
  CObject3D* r = o->ReArr();
  // Faces 0 and 2 (texture 7) use vertices 0..4, face 3 only vertices
  // 0, 2, 3 (last face wins), so group 0 holds 1 and 4.
  EXPECT_EQ(r->Vertices[0].Stok.x, 1);
  EXPECT_EQ(r->Vertices[1].Stok.x, 2);
  fx::Release(r);
  fx::Release(o);

  // 300 textures over 70,000 vertices: beyond the 128-entry table and the
  // 16-bit index of the packed key.
  CObject3D* g = fx::Soup(143);
  ASSERT_GT(g->nVertices, 65536);
  for (int f = 0; f < g->nFaces; f++) g->Faces[f].nT = (short)(f % 300);
  r = g->ReArr();
  ASSERT_EQ(r->nVertices, g->nVertices);
  for (int f = 0; f < g->nFaces; f++) {
    ASSERT_EQ(0, memcmp(&r->Vertices[r->Faces[f].n2].Stok, &g->Vertices[g->Faces[f].n2].Stok, 12));
    ASSERT_EQ(r->Vertices[r->Faces[f].n0].mark, f % 300);
  }
  fx::Release(r);
  fx::Release(g);
}
