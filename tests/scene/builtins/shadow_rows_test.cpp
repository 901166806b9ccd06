// Shadow rows of scripts: the parameters handed to script slots, the
// shadow-map surfaces and textures, the switches and their refusals, the
// sun's multipliers, and the planar projection matrices against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/script_draw.h"
#include "script/runtime/builtin_kit.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

class ShadowRows : public builtin_test::OwnScene {};

TEST_F(ShadowRows, SwitchesAndTheirRefusals) {
  QORDrawFrame& f = DrawFrameOf(*scene);
  call("setOcclusionAgressive", Args().i(2));
  EXPECT_EQ(f.aggressiveOcclusion, 0);
  call("setOcclusionAgressive", Args().i(1));
  EXPECT_EQ(f.aggressiveOcclusion, 1);
  call("drawExteriorReflections", Args().i(5));
  call("calculateExteriorShadows", Args().i(5));
  EXPECT_EQ(f.noExteriorReflections, 0);
  EXPECT_EQ(f.noExteriorShadows, 0);
  call("calculateExteriorShadows", Args().i(0));
  EXPECT_EQ(f.noExteriorShadows, 1);
  call("setShadowMappingPrecision", Args().i(1));
  EXPECT_EQ(scene->ShadowMapPrecision, 0);
  call("setShadowMappingPrecision", Args().i(-1));
  EXPECT_EQ(scene->ShadowMapPrecision, 2);
  call("setShadowMappingPrecision", Args().i(3));
  EXPECT_EQ(scene->ShadowMapPrecision, 2) << "3 changes nothing";
  for (int bad : {-1, 4}) {
    EXPECT_EQ(call("setTextureFourty", Args().i(0).i(bad).i(1)), -1) << bad;
    EXPECT_EQ(call("setSecondaryFourty", Args().i(bad).i(2).i(0)), -1) << bad;
  }
  EXPECT_EQ(call("setTextureFourty", Args().i(8).i(0).i(1)), -1) << "stage 8";
  EXPECT_EQ(call("setDaylightDistance", Args().f(-1)), -1);
  EXPECT_EQ(callf("getDaylightDistance", Args()), LIGHTDIST);
  EXPECT_EQ(call("secondarySceneDrawClones", Args().i(QOR_SECONDARY_SLOTS).i(1)), -1);
  call("toggleDrawClonesInShadowsFourty", Args().i(0));
  EXPECT_EQ(f.clonesInFourty, 0);
}

TEST_F(ShadowRows, ParametersOfScriptSlots) {
  CVertexBuffer e;
  scene->LightEffects[2] = &e;
  float pos[3] = {1, 2, 3}, col[3] = {1, 1, 1};
  // Range 10 gives (10, 7, 0.33333334); a slot out of range or empty is -1.
  EXPECT_EQ(call("setDynamicLightParams", Args().i(2).s(pos, 3).s(col, 3).f(2).f(10)), 0);
  EXPECT_EQ(call("setDynamicLightParams", Args().i(64).s(pos, 3).s(col, 3).f(2).f(10)), -1);
  EXPECT_EQ(call("setDynamicLightParams", Args().i(3).s(pos, 3).s(col, 3).f(2).f(10)), -1);
  char name[] = "REF";
  EXPECT_EQ(call("drawRenderSetRef", Args().i(2).i(4).t(name)), -1) << "n = 4 sets nothing";
  scene->LightEffects[2] = nullptr;
  // The sun's pass: x becomes 0.015 / LIGHTDIST, the penumbra width stays.
  const float y = VECTOR_MULTI.y;
  EXPECT_EQ(call("drawRenderShadowsBuiltIn", Args().i(-1).i(0).i(0)), 0);
  EXPECT_FLOAT_EQ(VECTOR_MULTI.x, 0.015f / LIGHTDIST);
  EXPECT_EQ(VECTOR_MULTI.y, y);
  EXPECT_EQ(call("drawRenderShadowsBuiltIn", Args().i(API_LIGHTS).i(0).i(0)), -1);
}

// The projections flatten points onto the plane as seen from the base
// point, as numpy's line-plane intersection puts them.
TEST_F(ShadowRows, PlaneProjectionMatchesNumpy) {
  const float base[3] = {0.5f, 6.0f, -1.0f};
  const float plane[4] = {0.2f, 1.0f, -0.1f, 0.3f};
  const float samples[][3] = {{1, 2, 3}, {-2, 0.5f, 1}, {0.3f, 1.5f, -2.5f}};
  std::ostringstream in;
  for (float x : base) in << x << ' ';
  for (float x : plane) in << x << ' ';
  for (const auto& q : samples)
    for (float x : q) in << x << ' ';
  std::istringstream ref(qor_test::run_output("echo '" + in.str() + "' | /usr/bin/python3 " QOR_SOURCE_DIR
                                              "/tests/scene/builtins/projection_reference.py"));
  float b[3] = {base[0], base[1], base[2]}, m[16] = {};
  ASSERT_EQ(call("planeMatrixProjection", Args().s(b, 3).f(plane[0]).f(plane[1]).f(plane[2]).f(plane[3]).s(m, 16)), 0);
  const CMatrix M = builtins::FromScript(m);
  for (const auto& q : samples) {
    const CVector4 p = CVector4{q[0], q[1], q[2], 1} * M;
    float want[3];
    ASSERT_TRUE(ref >> want[0] >> want[1] >> want[2]);
    EXPECT_NEAR(p.x / p.w, want[0], 1e-5);
    EXPECT_NEAR(p.y / p.w, want[1], 1e-5);
    EXPECT_NEAR(p.z / p.w, want[2], 1e-5);
  }
  // shadowMatrixProjection: onto the plane just past the near plane.
  CMatrix view;
  view.View({0, 0, -5}, {0, 0, 1}, 0);
  Render.LoadViewMatrix(view);
  float light[3] = {0, 10, -20};
  ASSERT_EQ(call("shadowMatrixProjection", Args().s(light, 3).s(m, 16)), 0);
  const CVector4 p = CVector4{1, 1, 5, 1} * builtins::FromScript(m);
  EXPECT_NEAR(p.z / p.w, -5 + Render.ZNear + 0.1f, 1e-4);
  CMatrix id;
  id.Id();
  Render.LoadViewMatrix(id);
}

}  // namespace

#include "tests/scene/draw_fixture.h"
#include "tests/scene/gl_scene.h"

namespace {

// A flat ground at height 0 with hx 0 and hy 1 keeps v = 0, that is 0.5
// after the mapping: the coarse part 127 and the fine part half way.
class SceneGLHeightmap : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    OwnScene::SetUp();
    scenetest::PrepareDrawApi();
  }
  void TearDown() override {
    DELETEVERTEXBUFFER(scene->AddedVB[0]);
    scene->AddedVB[0] = nullptr;
    OwnScene::TearDown();
  }
};

TEST_F(SceneGLHeightmap, AGroundAtZeroStoresTheMiddleValue) {
  CObject3D* o = new CObject3D();
  o->Init(4, 4);
  const float cx[4] = {-1, 1, 1, -1}, cz[4] = {-1, -1, 1, 1};
  for (int v = 0; v < 4; v++) {
    o->Vertices[v].Stok = {cx[v], 0, cz[v]};
    o->Vertices[v].Norm = {0, -1, 0};
    o->Vertices[v].Map = {0, 0};
  }
  o->Faces[0].Init(0, 1, 2), o->Faces[1].Init(0, 2, 3), o->Faces[2].Init(0, 2, 1), o->Faces[3].Init(0, 3, 2);
  for (int f = 0; f < 4; f++) o->Faces[f].nT = scenetest::kTex;
  o->SetFaces();
  o->M.Id();
  add_added(o);
  scene->AddedVisible[0] = 1;
  scene->AddedVB[0] = scenetest::BufferOf(o);
  float centre[3] = {0, 0, 0};
  int result = -999;
  const std::vector<uint8_t> px = scenetest::DrawFrame([&] {
    Render.SetParams(PARAM_CULL, 0);
    result = call("heightmapSceneDraw", Args().f(4).f(4).s(centre, 3).f(0).f(1).i(0));
    Render.SetParams(PARAM_CULL, 5);
  });
  ASSERT_EQ(result, 0);
  const size_t mid = (size_t(16) * 32 + 16) * 4;
  // The effect language's packing: the first value in red, the second's
  // fine part in green and its coarse part in blue.
  EXPECT_EQ(px[mid + 0], 0);
  EXPECT_NEAR(px[mid + 1], 128, 1);
  EXPECT_EQ(px[mid + 2], 127);
  EXPECT_EQ(call("heightmapSceneDraw", Args().f(4).f(4).s(centre, 3).f(0).f(0).i(0)), -1) << "hy 0";
}

}  // namespace

namespace {

// The bubble, smoke and wave meshes draw at a point in front of the camera
// with their own effects (each built once): something covers the middle
// of the frame, nothing the corners.
class SceneGLEffectMeshes : public SceneGLHeightmap {};

TEST_F(SceneGLEffectMeshes, BubbleSmokeAndWaveDrawWhereTheyStand) {
  Render.SetProjectionFov(60.0f);
  CMatrix view;
  view.View({0, 0, -4}, {0, 0, 1}, 0);
  Render.LoadViewMatrix(view);
  Camera = {0, 0, -4};
  float pos[3] = {0, 0, 0}, sc[3] = {1.5f, 1.5f, 0}, light[3] = {0, 0, 1}, amb[3] = {0.6f, 0.6f, 0.6f},
        col[3] = {1, 1, 1}, rot[3] = {-90, 0, 0}, ring[3] = {0.5f, 0.5f, 0.5f};
  struct Case {
    const char* row;
    bool scalar;
    float* scale;
    float* third;
  } cases[] = {{"fxDrawBubble", true, sc, light},
               {"fxDrawBubbleXYZ", false, sc, light},
               {"fxDrawSmoky", false, sc, light},
               {"fxDrawChocWave", false, ring, rot}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    int result = -999;
    const std::vector<uint8_t> px = scenetest::DrawFrame([&] {
      Args a;
      a.s(pos, 3);
      if (c.scalar) a.f(1.5f);
      else a.s(c.scale, 3);
      a.s(c.third, 3).s(amb, 3).s(col, 3).f(1.0f).i(scenetest::kTex);
      result = call(c.row, a);
    });
    ASSERT_EQ(result, 0);
    int covered = 0;
    for (size_t i = 0; i < px.size(); i += 4) covered += px[i] > 40;
    EXPECT_GT(covered, 8);
    EXPECT_LE(px[0], 40) << "the corner stays clear";
  }
}

}  // namespace
