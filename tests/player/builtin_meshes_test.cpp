// The environment sphere and the arrow of the engine initialisation: their
// meshes, and the sky effect translated and drawn on the GPU.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/object3d.h"
#include "player/builtin_meshes.h"
#include "render/api/vertexbuffer.h"
#include "tests/render/api/api_fixture.h"

namespace {

TEST(BuiltinMeshes, ArrowIsTheEightSidedArrowInWhite) {
  BuildArrow();
  EXPECT_EQ(objArrow.nVertices, 33);
  EXPECT_EQ(objArrow.nFaces, 62);
  for (int i = 0; i < objArrow.nVertices; i++) {
    const CRGBA& c = objArrow.Vertices[i].Diffuse;
    EXPECT_EQ(c.r + c.g + c.b + c.a, 4.0f) << i;
  }
  EXPECT_NEAR(objArrow.Vertices[0].Stok.z, 1.5f, 1e-6);
  EXPECT_EQ(vbArrow.nVertices, 33);
  EXPECT_EQ(vbArrow.nIndices, 3 * 62);
  EXPECT_EQ(vbArrow.Type, uint32_t(BUILTIN_MESH_MASK));
}

class EnvironmentSphere : public ApiTest {};

TEST_F(EnvironmentSphere, SkyEffectTranslatesAndTheSphereKeepsNoMesh) {
  if (!api_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context on EGL");
  const char* error = BuildEnvironmentSphere();
  ASSERT_EQ(error, nullptr) << error;
  // OpenSphere2 (500, 32): 32 x 32 + 1 vertices, 2 x 32 x 31 faces.
  EXPECT_EQ(vbEnv.nVertices, 32 * 32 + 1);
  EXPECT_EQ(vbEnv.nIndices, 3 * 2 * 32 * 31);
  // The effect adds its own components to the mask it was built with.
  EXPECT_EQ(vbEnv.Type & uint32_t(BUILTIN_MESH_MASK), uint32_t(BUILTIN_MESH_MASK));
}

}  // namespace
