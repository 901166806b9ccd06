// The light, water and distance rows of scripts: the render API's lights
// and their refusals, the lights added objects carry, the colours, the
// view for rendering, the water and reflection settings, the far and
// level-of-detail distances with their refusals, the visible lights, the
// reflection about the last intersection, the box test and the stereo rows
// of a player without a VR device.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <limits>
#include <memory>

#include "effects/particles.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/collision_record.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/script_draw.h"
#include "script/runtime/builtin_kit.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/scene/draw_fixture.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class RenderRows : public builtin_test::OwnScene {};

TEST_F(RenderRows, RenderApiLights) {
  float pos[3] = {1, 2, 3}, col[3] = {0.5f, 0.25f, 1}, out[3] = {};
  const int count = Render.LightCount;
  ASSERT_EQ(call("setLight", Args().i(5).s(pos, 3).s(col, 3).f(0.7f)), 0);
  EXPECT_EQ(callf("getLightAttenuation", Args().i(5)), 0.7f);
  EXPECT_EQ(callf("getLightRange", Args().i(5)), 100.0f);
  ASSERT_EQ(call("getLightColor", Args().i(5).s(out, 3)), 0);
  EXPECT_EQ(out[1], 0.25f);
  ASSERT_EQ(call("getLightPosition", Args().i(5).s(out, 3)), 0);
  EXPECT_EQ(out[2], 3.0f);
  ASSERT_EQ(call("setLightRange", Args().i(5).f(10)), 0);
  EXPECT_EQ(callf("getLightRange", Args().i(5)), 10.0f);
  // A negative light number reads the sun.
  scene->DaylightColor = {0.1f, 0.2f, 0.3f, 1};
  scene->SunDirection = {0, -1, 0};
  ASSERT_EQ(call("getLightColor", Args().i(-1).s(out, 3)), 0);
  EXPECT_EQ(out[2], 0.3f);
  ASSERT_EQ(call("getLightPosition", Args().i(-1).s(out, 3)), 0);
  EXPECT_EQ(out[1], -1.0f);
  // Light numbers past the 64 of scripts are refused and write nothing.
  const LightRecord before = Render.Lights[64];
  for (int n : {64, 1000, -1}) {
    EXPECT_EQ(call("setLight", Args().i(n).s(pos, 3).s(col, 3).f(1)), -1) << n;
    EXPECT_EQ(call("setLightColor", Args().i(n).s(col, 3)), -1) << n;
    EXPECT_EQ(call("setLightAttenuation", Args().i(n).f(1)), -1) << n;
    EXPECT_EQ(callf("getLightAttenuation", Args().i(n)), -1.0f) << n;
  }
  EXPECT_EQ(call("getLightColor", Args().i(64).s(out, 3)), -1);
  EXPECT_EQ(Render.Lights[64].Position.x, before.Position.x);
  EXPECT_EQ(Render.LightCount, count) << "setLight fills a record, the count is the scene's";
}

TEST_F(RenderRows, LightsCarriedByAddedObjects) {
  CObject3D* o = scenetest::Square(0, 0, 0.5f);
  o->Placed = 0;
  o->Coo = {10, 0, 0};
  o->Rot = {0, 90, 0};
  add_added(o);
  EXPECT_EQ(call("isDynamicLight", Args().i(0)), 0) << "no light: attenuation -1";
  EXPECT_EQ(callf("getDynamicLightAttenuation", Args().i(0)), -1.0f);
  float pos[3] = {1, 0, 0}, col[3] = {1, 1, 0}, out[3] = {};
  ASSERT_EQ(call("setDynamicLight", Args().i(0).s(pos, 3).s(col, 3).f(-3)), 0);
  EXPECT_EQ(call("isDynamicLight", Args().i(0)), 1);
  ASSERT_EQ(call("setSecondDynamicLight", Args().i(0).s(pos, 3).s(col, 3).f(-3)), 0);
  EXPECT_EQ(call("isSecondDynamicLight", Args().i(0)), 0) << "the second light needs an attenuation above 0";
  // The world position: the object's matrix rebuilt from Rot and Coo.
  ASSERT_EQ(call("getDynamicLightWorldPosition", Args().i(0).s(out, 3)), 0);
  CMatrix m;
  m.Id();
  m.RotationDegre(0, 90, 0);
  m.Translation(10, 0, 0);
  const CVector want = CVector{1, 0, 0} * m;
  EXPECT_NEAR(out[0], want.x, 1e-5);
  EXPECT_NEAR(out[2], want.z, 1e-5);
  // A stored matrix is used as it is.
  o->Placed = MATRIX_MODE_STORED;
  o->M.Id();
  ASSERT_EQ(call("getDynamicLightWorldPosition", Args().i(0).s(out, 3)), 0);
  EXPECT_EQ(out[0], 1.0f);
  for (int n : {1, -1, QOR_MAX_OBJECTS}) {
    EXPECT_EQ(call("setDynamicLight", Args().i(n).s(pos, 3).s(col, 3).f(1)), -1) << n;
    EXPECT_EQ(call("getDynamicLightColor", Args().i(n).s(out, 3)), -1) << n;
  }
}

TEST_F(RenderRows, ColoursAndViewForRendering) {
  float c[3] = {0.3f, 0.4f, 0.5f}, out[3] = {};
  ASSERT_EQ(call("setUnderwaterColor", Args().s(c, 3)), 0);
  ASSERT_EQ(call("getUnderwaterColor", Args().s(out, 3)), 0);
  EXPECT_EQ(out[1], 0.4f);
  scene->AmbientColor = {0.1f, 0.2f, 0.3f, 1};
  ASSERT_EQ(call("getAmbient", Args().s(out, 3)), 0);
  EXPECT_EQ(out[2], 0.3f);
  float cam[3] = {0, 0, -5}, targ[3] = {0, 0, 0};
  ASSERT_EQ(call("setViewForRendering", Args().s(cam, 3).s(targ, 3).f(0)), 0);
  EXPECT_EQ(Camera.z, -5.0f);
  EXPECT_EQ(scene->ViewPoint.z, -5.0f);
  CMatrix want;
  want.View({0, 0, -5}, {0, 0, 5}, 0);
  for (int k = 0; k < 16; k++) EXPECT_EQ(MVIEW.m[k], want.m[k]) << k;
  ASSERT_EQ(call("resetViewForRendering", Args()), 0);
  EXPECT_EQ(Camera.z, 0.0f) << "nothing saved a camera: the start values";
  for (int k = 0; k < 16; k++) EXPECT_EQ(MVIEW.m[k], k % 5 == 0 ? 1.0f : 0.0f) << k;
  float dir[3] = {0, 0, 2}, base[3] = {};
  ASSERT_EQ(call("getVectorIntrinsics", Args().i(0).s(dir, 3).s(base, 3)), 0);
  EXPECT_NEAR(base[0] * 0 + base[1] * 0 + base[2] * 1, 0.0f, 1e-6) << "perpendicular to the direction";
  EXPECT_NEAR(base[0] * base[0] + base[1] * base[1] + base[2] * base[2], 1.0f, 1e-5);
  EXPECT_EQ(call("setTextureEnviro", Args().i(8)), -1);
  EXPECT_EQ(call("getWOStatus", Args().i(0)), -1);
}

TEST_F(RenderRows, WaterAndReflectionSettings) {
  const uint8_t* w = scene->Settings.waterEffect;
  call("setWaterEffect", Args().i(2));
  EXPECT_EQ(w[0] + w[1], 2);
  call("setWaterEffect", Args().i(1));
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[1], 0);
  for (int off : {0, 5}) {
    call("setWaterEffect", Args().i(2));
    call("setWaterEffect", Args().i(off));
    EXPECT_EQ(w[0] + w[1], 0) << off;
  }
  int32_t* d = scene->WaterEffectDetails;
  for (int level : {2, 0}) {
    call("setWaterEffectDetails", Args().i(level));
    EXPECT_EQ(d[0], -8);
    EXPECT_EQ(d[1], 50045);
  }
  call("setWaterEffectDetails", Args().i(1));
  EXPECT_EQ(d[1], 50043);
  call("setReflectionEffectDetails", Args().i(-2));
  EXPECT_EQ(scene->ReflectionDetail, 2);
  EXPECT_EQ(d[2], -8);
  call("setReflectionEffectDetails", Args().i(0));
  EXPECT_EQ(scene->ReflectionDetail, 0);
  EXPECT_EQ(d[2], -8) << "0 leaves the pair";
  call("setReflectionEffectDetails", Args().i(3));
  EXPECT_EQ(scene->ReflectionDetail, 0) << "3 changes nothing";
  QORDrawFrame& f = DrawFrameOf(*scene);
  call("setWaterEffectMove", Args().f(1).f(2));
  call("setWaterEffectHypnosis", Args().f(9));
  call("setWaterEffectHypnosisSecond", Args().f(7));
  EXPECT_EQ(f.waterParams.y, 2.0f);
  EXPECT_EQ(f.waterParams2.w, 9.0f);
  call("setWaterEffectReset", Args());
  EXPECT_EQ(f.waterParams.x, 0.05f);
  EXPECT_EQ(f.waterParams2.w, 5.0f);
  EXPECT_EQ(f.waterParams3.w, 7.0f) << "the second speed and hypnosis are not reset";
  EXPECT_EQ(call("setWaterEffectLevel", Args().f(kNaN)), -1);
}

TEST_F(RenderRows, FarDistancesAndTheirRefusals) {
  ASSERT_EQ(call("zfar", Args().f(500)), 0);
  EXPECT_EQ(ZFARGLOW, 500.0f);
  EXPECT_EQ(scene->ViewDistance[0], 500.0f);
  EXPECT_EQ(scene->ViewDistance[1], 500.0f);
  EXPECT_EQ(ZFARPARTICLES, 500.0f);
  QORDrawFrame& f = DrawFrameOf(*scene);
  EXPECT_EQ(f.lodDistance, -1.0f);
  ASSERT_EQ(call("zfarLOD", Args().f(0.5f)), 0);
  EXPECT_EQ(f.lodDistance, 250.0f);
  for (float bad : {kNaN, 0.0f, -3.0f, std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(call("zfar", Args().f(bad)), -1) << bad;
    EXPECT_EQ(call("zfarShadows", Args().f(bad)), -1) << bad;
    EXPECT_EQ(call("zfarGlow", Args().f(bad)), -1) << bad;
    EXPECT_EQ(call("shadowMappingWide", Args().f(bad)), -1) << bad;
  }
  EXPECT_EQ(scene->ViewDistance[0], 500.0f);
  EXPECT_EQ(ZFARGLOW, 500.0f);
  EXPECT_EQ(f.lodDistance, 250.0f);
  EXPECT_EQ(call("zfarLOD", Args().f(kNaN)), -1);
  EXPECT_EQ(call("zfarLOD", Args().f(0)), -1);
  EXPECT_EQ(f.lodDistance, 250.0f);
  ASSERT_EQ(call("zfarLOD", Args().f(-2)), 0);
  EXPECT_EQ(f.lodDistance, -1.0f);
  ZFARGLOW = 10000.0f;
}

TEST_F(RenderRows, VisibleLightsReflexionAndBox) {
  QORDrawFrame& f = DrawFrameOf(*scene);
  f.visibleLightCount = 2;
  f.visibleLights[0] = 7, f.visibleLights[1] = 3;
  EXPECT_EQ(call("visibleLightsGetNb", Args()), 2);
  EXPECT_EQ(call("visibleLightsGetIndex", Args().i(1)), 3);
  EXPECT_EQ(call("visibleLightsGetIndex", Args().i(2)), -1);
  EXPECT_EQ(call("visibleLightsGetIndex", Args().i(-1)), -1);
  call("visibleLightsReset", Args());
  EXPECT_EQ(call("visibleLightsGetNb", Args()), 0);
  // v on the line through P along N: P + 3 (P - v).
  LastCollision.point = {1, 1, 0};
  LastCollision.normal = {0, 1, 0};
  float v[3] = {1, 3, 0};
  ASSERT_EQ(call("reflexion", Args().s(v, 3)), 0);
  EXPECT_NEAR(LastCollision.result.y, 1 + 3 * (1 - 3), 1e-6);
  // The box test: pc 0 answers 1 once a vertex is inside, pc 1 never.
  add_added(scenetest::Square(0, 0, 0.5f));
  float rot[3] = {}, pos[3] = {}, lo[3] = {-0.6f, -0.6f, 0}, hi[3] = {0.0f, 0.6f, 1};
  EXPECT_EQ(call("isInABox", Args().i(0).s(rot, 3).s(pos, 3).s(lo, 3).s(hi, 3).f(0)), 1);
  EXPECT_EQ(call("isInABox", Args().i(0).s(rot, 3).s(pos, 3).s(lo, 3).s(hi, 3).f(1)), 0);
  EXPECT_EQ(call("isInABox", Args().i(4).s(rot, 3).s(pos, 3).s(lo, 3).s(hi, 3).f(0)), 0);
}

TEST_F(RenderRows, StereoRowsOfAPlayerWithoutVR) {
  for (const char* row : {"isVR", "isGoogleVR", "isGoogleVROnly", "renderVRGetWidth", "renderVRGetHeight"})
    EXPECT_EQ(call(row, Args()), 0) << row;
  scene->ViewPoint = {1, 2, 3};
  scene->ViewTarget = {1, 2, 10};
  float p[3] = {};
  ASSERT_EQ(call("getVRHandsPosition", Args().i(0).i(3).s(p, 3)), 0);
  EXPECT_EQ(p[2], 3.0f) << "finger 3 is the camera";
  ASSERT_EQ(call("getVRHandsPosition", Args().i(0).i(1).s(p, 3)), 0);
  EXPECT_EQ(p[2], 0.0f) << "no added object near the camera";
  EYE_TYPE_VR = 0;
  call("setVRQuadsDecal", Args().i(5));
  EXPECT_EQ(Render.QuadOffset.x, 5.0f);
  EYE_TYPE_VR = 1;
  call("setVRQuadsDecal", Args().i(5));
  EXPECT_EQ(Render.QuadOffset.x, -5.0f);
  EYE_TYPE_VR = 0;
  call("setVRQuadsDecal", Args().i(-3));
  EXPECT_EQ(Render.QuadOffset.x, 0.0f);
}

}  // namespace

namespace {

// intersectionSegment against shapely's intersection: crossings, touching
// ends, misses, parallel and collinear pairs.
TEST_F(RenderRows, SegmentIntersectionMatchesShapely) {
  const float pairs[][8] = {
      {0, 0, 2, 2, 0, 2, 2, 0},          // crossing at the middles
      {0, 0, 1, 0, 1, 0, 1, 1},          // touching at an end point
      {0, 0, 1, 0, 2, 1, 2, -1},         // a miss past the end
      {0, 0, 1, 1, 0, 1, 1, 2},          // parallel
      {-3.5f, 1.25f, 4, -2, 0.5f, -4, 1.5f, 6},
      {0.1f, 0.2f, 10.3f, 7.7f, 9.1f, 0.3f, -2.2f, 5.9f},
      {0, 0, 1, 0, 0.25f, 3, 0.25f, 0.5f},  // stops short
  };
  std::ostringstream in;
  for (const auto& p : pairs) {
    for (float x : p) in << x << ' ';
    in << '\n';
  }
  const std::string path = ::testing::TempDir() + "segments.txt";
  {
    std::ofstream f(path);
    f << in.str();
  }
  std::istringstream ref(qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                              "/tests/scene/builtins/segments_reference.py < " + path));
  int crossings = 0;
  for (const auto& p : pairs) {
    int hit = -1;
    ASSERT_TRUE(ref >> hit);
    const float keepX = callf("intersectionSegmentGetPointX", Args());
    Args a;
    for (float x : p) a.f(x);
    EXPECT_EQ(call("intersectionSegment", a), hit) << p[0] << ' ' << p[1];
    if (hit == 1) {
      float x = 0, y = 0;
      ref >> x >> y;
      EXPECT_NEAR(callf("intersectionSegmentGetPointX", Args()), x, 1e-5);
      EXPECT_NEAR(callf("intersectionSegmentGetPointY", Args()), y, 1e-5);
      crossings++;
    } else {
      EXPECT_EQ(callf("intersectionSegmentGetPointX", Args()), keepX) << "a miss keeps the point";
    }
  }
  EXPECT_GE(crossings, 3);
}

// Reflection matrices, the four-map directions and the high-quality switch.
TEST_F(RenderRows, ReflectionsFacesAndSuperRendu) {
  float P[3] = {0, 2, 0}, N[3] = {0, 1, 0};
  ASSERT_EQ(call("renderSetReflectionBuiltIn", Args().s(P, 3).s(N, 3)), 0);
  const CVector p = CVector{1, 5, 2} * Render.ReflectionMatrix;
  EXPECT_NEAR(p.y, -1.0f, 1e-6);
  EXPECT_NEAR(p.x, 1.0f, 1e-6);
  call("renderResetReflectionBuiltIn", Args());
  EXPECT_EQ(Render.ReflectionMatrix.m[5], 1.0f);
  float c0[3], c1[3], d[3];
  call("getRenderTargetFourtyCenter", Args().i(0).s(c0, 3));
  call("getRenderTargetFourtyCenter", Args().i(3).s(c1, 3));
  for (int k = 0; k < 3; k++) EXPECT_EQ(c0[k], c1[k]);
  EXPECT_EQ(call("getRenderTargetFourty", Args().i(4).s(d, 3)), -1);
  ASSERT_EQ(call("getRenderTargetFourty", Args().i(0).s(d, 3)), 0);
  EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5);
  scene->SuperRendu = 0;
  EXPECT_EQ(call("ToggleSuperRendu", Args().i(0)), -1);
  EXPECT_EQ(call("ToggleSuperRendu", Args().i(1)), 1);
  EXPECT_EQ(scene->SuperRendu, 1);
}

}  // namespace
