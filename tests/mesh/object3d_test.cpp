#include "mesh/object3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <limits>

#include "tests/mesh/fixtures.h"

TEST(Object3D, InitSizesOrLeavesEmpty) {
  struct Case { int nv, nf, wantV, wantF; bool faces; } cases[] = {
      {0, 5, 0, 0, false}, {3, -1, 0, 0, false}, {3, 0, 3, 0, false}, {3, 2, 3, 2, true}};
  for (const Case& c : cases) {
    CObject3D o;
    o.Status = 7;
    o.Init(c.nv, c.nf);
    EXPECT_EQ(o.nVertices, c.wantV);
    EXPECT_EQ(o.nFaces, c.wantF);
    EXPECT_EQ(o.Faces != nullptr, c.faces);
    EXPECT_EQ(o.Status, c.wantV ? 0 : 7);
    o.Free();
  }
}

// A mesh made in memory that an earlier mesh filled starts with zeroed
// faces and vertices: the buffer builders group faces by render bits and
// texture numbers that not every maker sets, and a leftover value split the
// metaball blob into groups that were not all drawn.
TEST(Object3D, InitStartsFromZeroedFacesAndVertices) {
  for (int round = 0; round < 2; round++) {
    CObject3D o;
    o.Init(300, 200);
    for (int i = 0; i < o.nFaces; i++) {
      const unsigned char* b = reinterpret_cast<const unsigned char*>(&o.Faces[i]);
      for (size_t k = 0; k < sizeof(CFace); k++) ASSERT_EQ(b[k], 0) << "face " << i << " byte " << k;
    }
    for (int i = 0; i < o.nVertices; i++) {
      const unsigned char* b = reinterpret_cast<const unsigned char*>(&o.Vertices[i]);
      for (size_t k = 0; k < sizeof(CVertex); k++) ASSERT_EQ(b[k], 0) << "vertex " << i << " byte " << k;
    }
    // Dirty both arrays so the next round's allocation is likely to reuse them.
    memset(static_cast<void*>(o.Faces), 0xab, sizeof(CFace) * size_t(o.nFaces));
    memset(static_cast<void*>(o.Vertices), 0xab, sizeof(CVertex) * size_t(o.nVertices));
    o.Free();
  }
}

TEST(Object3D, FreeTwiceAndFreeWhilePacked) {
  CObject3D* o = fx::SplitCube();
  o->Free();
  o->Free();
  EXPECT_EQ(o->nVertices, 0);
  EXPECT_EQ(o->Vertices, nullptr);
  o->Init(3, 1);
  o->Packed = malloc(16);
  int nv = o->nVertices;
  CVertex* keep = o->Vertices;
  o->Free();  // only the block goes
  EXPECT_EQ(o->Packed, nullptr);
  EXPECT_EQ(o->nVertices, nv);
  EXPECT_EQ(o->Vertices, keep);
  o->Free();
  delete o;
}

static int g_released = 0;
TEST(Object3D, FreeReleasesVertexBuffersThroughTheHook) {
  MeshReleaseVertexBuffer = [](CVertexBuffer*) { g_released++; };
  CObject3D o;
  o.VB = reinterpret_cast<CVertexBuffer*>(&o);
  o.VB2 = reinterpret_cast<CVertexBuffer*>(&o);
  o.Free();
  MeshReleaseVertexBuffer = nullptr;
  EXPECT_EQ(g_released, 2);
  EXPECT_EQ(o.VB, nullptr);
  EXPECT_EQ(o.VB2, nullptr);
}

TEST(Object3D, Duplicate2CopiesKeysTextAndSettings) {
  CObject3D* o = fx::SplitCube();
  strcpy(o->Name, "box");
  o->AllocKeys(2);
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < o->nVertices; i++) o->Keys[k][i].InitStok((float)k, (float)i, 0);
  o->AnimString = (char*)calloc(6, 1);
  memcpy(o->AnimString, "a\0bc", 5);
  o->Status = 3;
  o->Params[3] = 9;
  o->Params[20] = 9;
  o->Coo = fx::V(1, 2, 3);
  CObject3D* c = o->Duplicate2();
  EXPECT_STREQ(c->Name, "box");
  ASSERT_EQ(c->nKeys, 2);
  EXPECT_EQ(c->Keys[1][5].Stok.y, 5.0f);
  EXPECT_NE(c->Keys[1], o->Keys[1]);
  EXPECT_EQ(0, memcmp(c->AnimString, "a\0bc\0", 5));
  EXPECT_EQ(c->Status, 3);
  EXPECT_EQ(c->Params[3], 9);
  EXPECT_EQ(c->Params[20], -1);
  EXPECT_EQ(c->Coo.z, 3.0f);
  EXPECT_EQ(c->Faces[4].v1, c->Vertices + c->Faces[4].n1);
  EXPECT_EQ(0, memcmp(c->Vertices, o->Vertices, sizeof(CVertex) * o->nVertices));
  CObject3D byValue = o->Duplicate();
  EXPECT_EQ(byValue.nFaces, o->nFaces);
  EXPECT_EQ(byValue.nKeys, 2);
  byValue.Free();
  fx::Release(c);
  fx::Release(o);
}

// A move leaves one owner: the source is an empty mesh, and freeing both
// (as every holder of a mesh does) frees each array once.
TEST(Object3D, MoveEmptiesTheSource) {
  CObject3D* o = fx::SplitCube();
  strcpy(o->Name, "box");
  o->AllocKeys(1);
  o->AnimString = (char*)calloc(4, 1);
  o->Params[2] = 7;
  CVertex* vertices = o->Vertices;
  CShortVertex* key = o->Keys[0];
  CObject3D moved(std::move(*o));
  EXPECT_EQ(moved.Vertices, vertices);
  EXPECT_EQ(moved.Keys[0], key);
  EXPECT_EQ(moved.nFaces, 12);
  EXPECT_EQ(moved.Params[2], 7);
  EXPECT_STREQ(moved.Name, "box");
  EXPECT_EQ(o->Vertices, nullptr);
  EXPECT_EQ(o->Faces, nullptr);
  EXPECT_EQ(o->Keys[0], nullptr);
  EXPECT_EQ(o->AnimString, nullptr);
  EXPECT_EQ(o->nVertices + o->nFaces + o->nKeys, 0);
  fx::Release(o);
  moved.Free();
  EXPECT_EQ(TakeOver(nullptr).nFaces, 0);
}

TEST(Object3D, NamingAndTextLength) {
  char src[130], dst[130];
  memset(src, 'x', 127);
  src[127] = 0;
  naming(dst, src);
  EXPECT_EQ(strlen(dst), 127u);
  memset(src, 'x', 128);
  naming(dst, src);
  EXPECT_STREQ(dst, "OBJ");

  CObject3D o;
  o.AnimString = (char*)calloc(8, 1);
  memcpy(o.AnimString, "ab\0cde", 7);
  EXPECT_EQ(anim_stringlen(&o), 2);
  o.nKeys = 1;
  EXPECT_EQ(anim_stringlen(&o), 2);
  o.nKeys = 2;
  EXPECT_EQ(anim_stringlen(&o), 6);
  o.nKeys = 0;
  free(o.AnimString);
  o.AnimString = nullptr;
}

TEST(Object3D, IsNanSeparatesNaNsFromInfinities) {
  EXPECT_FALSE(IsNan(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(IsNan(-std::numeric_limits<float>::infinity()));
  for (uint32_t bits : {0x7F800001u, 0x7FC00000u, 0xFFFFFFFFu, 0xFF800001u}) {
    float f;
    memcpy(&f, &bits, 4);
    EXPECT_TRUE(IsNan(f)) << std::hex << bits;
  }
}

TEST(Object3D, SetBlendWeightsAlongAnAxis) {
  CObject3D* o = fx::Make({fx::V(0, 0, 0), fx::V(2, 0, 0), fx::V(4, 0, 0)}, {0, 1, 2});
  o->SetBlend(1, 'X');
  EXPECT_FLOAT_EQ(o->Vertices[1].Diffuse.g, 0.5f);
  EXPECT_FLOAT_EQ(o->Vertices[2].Diffuse.g, 1.0f);
  o->Vertices[1].Diffuse.b = 7;
  o->SetBlend(2, 'Q');
  EXPECT_EQ(o->Vertices[1].Diffuse.b, 7.0f);
  o->SetBlend(2, 'Y');  // flat axis: weight 0, never NaN
  EXPECT_EQ(o->Vertices[1].Diffuse.b, 0.0f);
  fx::Release(o);
}
