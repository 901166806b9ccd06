// Lightmap coordinates: the rectangle of a flat group, texel centres,
// groups of a cube, curved groups, and a group with no area.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

using fx::V;

namespace {

// A W x H rectangle in the xy plane facing +z, as two faces.
CObject3D* Rectangle(float W, float H) {
  return fx::Make({V(0, 0, 0), V(W, 0, 0), V(W, H, 0), V(0, H, 0)}, {0, 3, 2, 0, 2, 1});
}

void ExpectMap2(const CObject3D* o, int v, float s, float t) {
  EXPECT_NEAR(o->Vertices[v].Map2.x, s, 1e-5f) << v;
  EXPECT_NEAR(o->Vertices[v].Map2.y, t, 1e-5f) << v;
}

TEST(LightmapCoordinates, RectangleStartsAtItsFirstLongSide) {
  CObject3D* r = Rectangle(4, 2);
  CVector* frames = r->CalculateLightmapCoordinates(1);
  EXPECT_EQ(r->Faces[0].tag, 1);
  EXPECT_EQ(r->Faces[1].tag, 1);
  // Base edge 3 -> 2: the origin at vertex 2, the first side to vertex 3.
  ExpectMap2(r, 2, 0, 0);
  ExpectMap2(r, 3, 1, 0);
  ExpectMap2(r, 1, 0, 1);
  ExpectMap2(r, 0, 1, 1);
  EXPECT_FLOAT_EQ(frames[6].x, 4);
  EXPECT_FLOAT_EQ(frames[6].y, 2);
  EXPECT_FLOAT_EQ(frames[7].x, 0);
  EXPECT_FLOAT_EQ(frames[9].z, 1);
  delete[] frames;
  const int old = SIZE_LIGHTMAPS;
  SetLightMapSize(16);
  frames = r->CalculateLightmapCoordinates();
  ExpectMap2(r, 2, 1.0f / 32, 1.0f / 32);
  ExpectMap2(r, 0, 31.0f / 32, 31.0f / 32);
  SetLightMapSize(old);
  delete[] frames;
  fx::Release(r);
}

TEST(LightmapCoordinates, CubeSidesAreGroupsInFaceOrder) {
  CObject3D* c = fx::SplitCube();
  for (bool curved : {false, true}) {
    CVector* frames = curved ? c->CalculateLightmapCoordinatesAvg(1) : c->CalculateLightmapCoordinates(1);
    for (int f = 0; f < c->nFaces; f++) EXPECT_EQ(c->Faces[f].tag, f / 2 + 1) << f;
    for (int v = 0; v < c->nVertices; v++) {
      EXPECT_GE(c->Vertices[v].Map2.x, -1e-5f);
      EXPECT_LE(c->Vertices[v].Map2.x, 1 + 1e-5f);
      EXPECT_GE(c->Vertices[v].Map2.y, -1e-5f);
      EXPECT_LE(c->Vertices[v].Map2.y, 1 + 1e-5f);
    }
    delete[] frames;
  }
  fx::Release(c);
}

// Every corner on one line: no rectangle, and the coordinates stay as they
// were instead of turning into NaN.
TEST(LightmapCoordinates, GroupWithoutAreaGetsNoRectangle) {
  CObject3D* line = fx::Make({V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}, {0, 1, 2});
  for (int v = 0; v < 3; v++) line->Vertices[v].Map2 = {0.25f, 0.75f};
  CVector* frames = line->CalculateLightmapCoordinates(1);
  for (int v = 0; v < 3; v++) {
    EXPECT_FLOAT_EQ(line->Vertices[v].Map2.x, 0.25f);
    EXPECT_FLOAT_EQ(line->Vertices[v].Map2.y, 0.75f);
  }
  delete[] frames;
  fx::Release(line);
}

TEST(LightmapCoordinates, SingleTriangleBaseStartsFacingTheShortestSide) {
  // Sides: 0-1 length 3, 1-2 length 5, 2-0 length 4; vertex 2 faces the
  // shortest side 0-1, so the base edge starts at vertex 2.
  CObject3D* t = fx::Make({V(0, 0, 0), V(3, 0, 0), V(0, 4, 0)}, {0, 2, 1});
  CVector* frames = t->CalculateLightmapCoordinates(1);
  // The base edge runs 2 -> 1 (score 4 + 5): the first side goes from
  // vertex 1 to vertex 2.
  EXPECT_NEAR(t->Vertices[1].Map2.x, 0, 1e-5f);
  EXPECT_NEAR(t->Vertices[2].Map2.x, 1, 1e-5f);
  EXPECT_NEAR(t->Vertices[0].Map2.x, 9.0f / 25, 1e-5f);
  delete[] frames;
  fx::Release(t);
}

}  // namespace
