// View, projection and viewport rows through the registry, against glm's
// projections and products, with the points that have no image and the
// planes that coincide.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render/api/api.h"
#include "scene/draw/draw.h"
#include "scene/scene_run.h"
#include "script/runtime/startup_state.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

namespace {

// The engine's row-major matrices for row vectors have glm's column-major
// memory layout for column vectors.
glm::mat4 as_glm(const CMatrix& m) { return glm::make_mat4(m.m); }

void expect_matrix(const CMatrix& got, const glm::mat4& want) {
  const float* w = glm::value_ptr(want);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got.m[i], w[i], 1e-5f * std::max(1.0f, std::fabs(w[i]))) << "element " << i;
}

class SceneGLViewMatrices : public ::testing::Test {
 protected:
  CMatrix view, proj, world, viewport;
  float near = 0, far = 0, distance = 0, front = 0, back = 0, angle = 0;
  int rendery = 0;
  bool ready = false;
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    ScriptBuiltinsInstall();
    view = Render.ViewMatrix, proj = Render.ProjMatrix, world = Render.WorldMatrix, viewport = Render.ViewportMatrix;
    near = Render.ZNear, far = Render.ZFar, distance = Render.FocalDistance;
    front = FRONT, back = BACK, angle = ANGLE_FOURTY, rendery = RENDERY;
    ready = true;
  }
  void TearDown() override {
    if (!ready) return;
    Render.LoadViewMatrix(view);
    Render.LoadProjMatrix(proj);
    Render.LoadWorldMatrix(world);
    Render.ViewportMatrix = viewport;
    Render.ZNear = near, Render.ZFar = far, Render.FocalDistance = distance;
    FRONT = front, BACK = back, ANGLE_FOURTY = angle, RENDERY = rendery;
  }
};

TEST_F(SceneGLViewMatrices, ProjectionsMatchGlm) {
  Render.ZNear = 0.5f, Render.ZFar = 200.0f;
  Render.FocalDistance = 16.0f;
  ASSERT_EQ(call("setProjectionXY", Args().i(32).i(32)), 0);
  const float fovy = 2.0f * std::atan(32.0f / (2.0f * 16.0f));
  expect_matrix(Render.ProjMatrix, glm::perspectiveLH_ZO(fovy, 1.0f, 0.5f, 200.0f));

  ASSERT_EQ(call("setOrthoProjection", Args().f(40.0f).f(20.0f)), 0);
  expect_matrix(Render.ProjMatrix, glm::orthoLH_ZO(-20.0f, 20.0f, -10.0f, 10.0f, 0.5f, 200.0f));

  EXPECT_NEAR(callf("getQ", Args()), 200.0f / 199.5f, 1e-6f);
  Render.ZNear = 0.01f, Render.ZFar = 6666.0f;
  EXPECT_NEAR(callf("getQ", Args()), 1.0000015f, 1e-6f);
}

// The camera from a position and a target, and the products of matricesLoad,
// carried points through glm's products.
TEST_F(SceneGLViewMatrices, CameraAndProductsMatchGlm) {
  float c[3] = {1, 2, -10}, t[3] = {0, 0, 0}, m[16];
  ASSERT_EQ(call("getMatrixCameraTarget", Args().s(c, 3).s(t, 3).f(0.0f).s(m, 16)), 0);
  ASSERT_EQ(call("setCameraTarget", Args().s(c, 3).s(t, 3).f(0.0f)), 0);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(m[4 * i + j], Render.ViewMatrix.m[4 * j + i]) << "the script holds the transpose";
  // The camera's own position goes to the view origin.
  float eye[3] = {1, 2, -10};
  ASSERT_EQ(call("mulView", Args().s(eye, 3)), 0);
  for (float e : eye) EXPECT_NEAR(e, 0.0f, 1e-5f);

  Render.ZNear = 1.0f, Render.ZFar = 100.0f, Render.FocalDistance = 16.0f;
  call("setProjectionXY", Args().i(32).i(32));
  Render.LoadWorldMatrixId();
  ASSERT_EQ(call("matricesLoad", Args()), 0);
  const glm::mat4 vp = as_glm(Render.ProjMatrix) * as_glm(Render.ViewMatrix);
  expect_matrix(VIEW_PROJ, vp);
  expect_matrix(VIEW_PROJ_VIEWPORT, as_glm(Render.ViewportMatrix) * vp);
  float p[3] = {0.5f, -0.25f, 3.0f}, q[3] = {0.5f, -0.25f, 3.0f};
  const glm::vec4 image = vp * glm::vec4(p[0], p[1], p[2], 1.0f);
  ASSERT_EQ(call("mulViewProj", Args().s(p, 3)), 0);
  EXPECT_NEAR(p[0], image.x / image.w, 1e-5f);
  EXPECT_NEAR(p[1], image.y / image.w, 1e-5f);
  EXPECT_NEAR(p[2], image.z / image.w, 1e-5f);
  EXPECT_NEAR(callf("mulViewProjViewportZ", Args().s(q, 3)), image.z / image.w, 1e-5f);
  EXPECT_EQ(callf("mulViewProjRHW", Args().s(q, 3)), 1.0f);

  float l[16];
  ASSERT_EQ(call("loadView", Args().s(l, 16)), 0);
  EXPECT_EQ(l[3], Render.ViewMatrix.m[12]);
  EXPECT_EQ(l[7], Render.ViewMatrix.m[13]);
  EXPECT_EQ(l[11], Render.ViewMatrix.m[14]);
}

// No image, coinciding planes, a flat field of view: 0 or -1 with the old
// values kept.
TEST_F(SceneGLViewMatrices, DegenerateCasesKeepTheOldValues) {
  VIEW_PROJ.Id();
  VIEW_PROJ.m[15] = 0;  // w' = 0 at the origin
  float p[3] = {0, 0, 0};
  EXPECT_EQ(call("mulViewProj", Args().s(p, 3)), 0);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(callf("mulViewProjZ", Args().s(p, 3)), 0.0f);
  float v[3] = {1, 2, 3};
  VIEW_PROJ_VIEWPORT = VIEW_PROJ;
  EXPECT_EQ(call("mulViewProjViewport", Args().s(v, 3)), 0);
  EXPECT_EQ(v[0], 1.0f) << "a point without an image is kept";
  EXPECT_EQ(call("mulViewProj", Args().i(3)), -1) << "an argument that is not a vector";

  Render.ZNear = 1.0f, Render.ZFar = 50.0f;
  EXPECT_EQ(call("setNearFar", Args().f(5.0f).f(5.0f)), -1);
  EXPECT_EQ(call("setFrontBackValues", Args().f(5.0f).f(5.0f)), -1);
  EXPECT_EQ(Render.ZNear, 1.0f);
  EXPECT_EQ(Render.ZFar, 50.0f);
  Render.ZFar = Render.ZNear;
  EXPECT_EQ(callf("getQ", Args()), 0.0f);
  Render.ZFar = 50.0f;
  EXPECT_EQ(call("setFrontBackValues", Args().f(0.25f).f(900.0f)), 0);
  EXPECT_EQ(FRONT, 0.25f);
  EXPECT_EQ(Render.ZFar, 900.0f);

  RENDERY = 600;
  EXPECT_EQ(call("setFov", Args().f(90.0f)), 0);
  EXPECT_NEAR(callf("getDistanceToScreen", Args()), 300.0f, 1e-3f);
  EXPECT_EQ(call("setFov", Args().f(0.0f)), -1);
  EXPECT_NEAR(Render.FocalDistance, 300.0f, 1e-3f);

  const float start = ANGLE_FOURTY;
  EXPECT_EQ(call("setFourtyAngle", Args().f(0.0f)), 0);
  EXPECT_EQ(ANGLE_FOURTY, 0.0f);
  EXPECT_EQ(call("setFourtyAngle", Args().f(-1.0f)), 0);
  EXPECT_EQ(ANGLE_FOURTY, start);
}

}  // namespace
