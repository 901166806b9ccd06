#include <gtest/gtest.h>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

using fx::V;

// Two faces over five vertices: vertex 4 belongs to face 1 only, vertex 3
// to no face.
static CObject3D* Pair() {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(5, 5, 5), V(1, 1, 0)}, {0, 1, 2, 1, 4, 2});
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map.Init(0.25f, 0.5f);
  o->Faces[0].tag = o->Faces[1].tag = 7;
  return o;
}

TEST(InvertXMap, MirrorsUOnTheVerticesOfEveryFace) {
  CObject3D* o = Pair();
  o->InvertXMap();
  for (int f = 0; f < 2; f++) EXPECT_EQ(o->Faces[f].tag, 1);
  for (int i : {0, 1, 2, 4}) {
    EXPECT_FLOAT_EQ(o->Vertices[i].Map.x, 0.75f);
    EXPECT_FLOAT_EQ(o->Vertices[i].Map.y, 0.5f);
    EXPECT_EQ(o->Vertices[i].tag, 1);
  }
  EXPECT_FLOAT_EQ(o->Vertices[3].Map.x, 0.25f);
  EXPECT_EQ(o->Vertices[3].tag, 0);
  fx::Release(o);
}

TEST(InvertXMap, ShortTagWordsChooseTheFaces) {
  CObject3D* o = Pair();
  o->Faces[1].tag2 = 3;
  o->InvertXMap();
  EXPECT_EQ(o->Faces[0].tag, 0);
  EXPECT_EQ(o->Faces[1].tag, 3);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.x, 0.25f);
  for (int i : {1, 2, 4}) EXPECT_FLOAT_EQ(o->Vertices[i].Map.x, 0.75f);
  fx::Release(o);
}
