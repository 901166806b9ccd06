// Tile border fitting and the mapping wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "depth_fixtures.h"
#include "mesh/toolbox/tile_borders.h"

namespace tile_borders_test {

using depth_test::Dispose;
using depth_test::MakeMesh;

// Vertices only (no faces are read).
float Y(const CObject3D* o, int i) { return o->Vertices[i].Stok.y; }

TEST(TileWrap, ClosedForms) {
  const struct {
    float in, out;
  } cases[] = {{0, 1}, {-1, 1}, {2.5f, 0.5f}, {-0.25f, 0.75f}, {1.25f, 0.25f}, {-3, 1},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(WrapUnit(c.in), c.out) << c.in;
  CObject3D* o = MakeMesh({{0, 0, 0}}, {});
  o->Vertices[0].Map = {2.5f, -0.25f};
  o->Modified = 0;
  ClampObjectToZeroOne(o);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.x, 0.5f);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.y, 0.75f);
  EXPECT_EQ(o->Modified, 1);
  Dispose(o);
}

TEST(TileBorders, EmptyObjectOnlyMarked) {
  CObject3D* o = MakeMesh({}, {});
  o->Modified = 0;
  BorderFit(o);
  EXPECT_EQ(o->Modified, 1);
  Dispose(o);
}


TEST(TileBorders, OppositeSidesAveraged) {
  // x 0..1, z 0..10: 0 on the high-x side, 1 and 2 on the low-x side, 3
  // and 4 on the low and high z sides.
  CObject3D* o = MakeMesh({{1, 3, 5}, {0, 0, 5}, {0, 6, 5.5f}, {0.5f, 9, 0}, {0.5f, 0, 10}}, {});
  BorderFit(o);
  // Vertex 0 with partners 1, 2: (2*3 + 0 + 6) / 4 = 3 for all three;
  // vertex 4 with 3: (0 + 9) / 3 = 3. The second pass finds the same.
  for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(Y(o, i), 3.0f) << i;
  Dispose(o);
}

TEST(TileBorders, CornerTakesTheZAverage) {
  // x, z 0..10: vertex 0 is a corner (high x, high z), 1 on the low-x side
  // only, 2 on the low-z side only, 3 inside.
  CObject3D* o = MakeMesh({{10, 4, 10}, {0, 1, 5}, {5, 7, 0}, {5, 100, 5}}, {});
  BorderFit(o);
  // Pass 1, vertex 0: x side with 1, (8 + 1) / 3 = 3 into 0 and 1; z side
  // from its starting height 4 with 2, (8 + 7) / 3 = 5 into 0 and 2.
  // Pass 2: vertex 1 with 0, (6 + 5) / 3; vertex 2 with 0, (10 + 11/3) / 3.
  EXPECT_NEAR(Y(o, 1), 11.0f / 3, 1e-5f);
  EXPECT_NEAR(Y(o, 0), 41.0f / 9, 1e-5f);
  EXPECT_NEAR(Y(o, 2), 41.0f / 9, 1e-5f);
  EXPECT_EQ(Y(o, 3), 100.0f);
  Dispose(o);
}

TEST(TileBorders, NarrowObjectIsItsOwnPartner) {
  // 0.1 wide and flat in z: both vertices lie in all four bands. Vertex 0
  // takes itself and 1 on the x side, (0 + 0 + 3) / 4 = 0.75 for both, then
  // on the z side (0 + 0.75 + 0.75) / 4 = 0.375; every later step keeps it.
  CObject3D* o = MakeMesh({{0, 0, 5}, {0.1f, 3, 5}}, {});
  BorderFit(o);
  EXPECT_FLOAT_EQ(Y(o, 0), 0.375f);
  EXPECT_FLOAT_EQ(Y(o, 1), 0.375f);
  Dispose(o);
}

TEST(TileBorders, TiesTakeTheLowerIndex) {
  // Five low-x vertices at one distance (0.25 in z) from the high-x vertex
  // 0: the four of lowest index are its partners, 5 is not.
  CObject3D* o = MakeMesh({{1, 0, 0.5f}, {0, 1, 0.25f}, {0, 2, 0.75f}, {0, 3, 0.25f}, {0, 4, 0.75f},
                           {0, 100, 0.25f}, {0.5f, 0, -10}, {0.5f, 0, 10}},
                          {});
  BorderFit(o);
  for (int i = 1; i <= 4; i++) EXPECT_FLOAT_EQ(Y(o, i), 10.0f / 6) << i;
  // Pass 2 blends 5 with 0 alone: (200 + 10/6) / 3.
  EXPECT_NEAR(Y(o, 5), (200 + 10.0f / 6) / 3, 1e-4f);
  EXPECT_NEAR(Y(o, 0), Y(o, 5), 1e-6f);
  Dispose(o);
}

}  // namespace tile_borders_test
