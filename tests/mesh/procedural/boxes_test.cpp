#include <gtest/gtest.h>

#include "mesh/object3d.h"

namespace {

struct Mesh : CObject3D {
  ~Mesh() { Free(); }
};

void ExpectAt(const CVector& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST(Cube, CornersFacesAndNormalsOfAnUnevenBox) {
  Mesh o;
  o.Cube(2, 4, 6);
  ASSERT_EQ(o.nVertices, 8);
  ASSERT_EQ(o.nFaces, 12);
  EXPECT_STREQ(o.Name, "OBJ");
  ExpectAt(o.Vertices[0].Stok, -1, 2, 3);
  ExpectAt(o.Vertices[6].Stok, 1, -2, -3);
  EXPECT_EQ(o.Faces[2].n0, 3);
  EXPECT_EQ(o.Faces[2].n1, 2);
  EXPECT_EQ(o.Faces[2].n2, 6);
  ExpectAt(o.Faces[2].Norm, 0, -1, 0);
}

}  // namespace
