// The camera rows bound from the player: the view they build against
// glm's left-handed look-at, the resolution of the switches (procedures R
// and V) with numbers outside the tables ignored, and the way back from
// an own view.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

#include "mesh/object3d.h"
#include "player/camera_builtins.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class CameraView : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ScriptBuiltinsInstall();
    CameraBuiltinsInstall();
  }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 2; i++) {
      scene->AddedObjects[i] = new CObject3D();
      scene->AddedObjects[i]->Coo = {float(10 * i), 1, 2};
    }
    scene->nbAddedObjects = 2;
    scene->resetClones();
    scene->ViewOffsetMatrix.Id();
    saved = ActualScene;
    ActualScene = scene.get();
    TAG_CAMERA = ZOBIOS = 0;
    TAG_ATTACH_CAMERA = TAG_ATTACH_TARGET = -1;
    CameraPosition = 0;
    ROLL = 0;
  }
  void TearDown() override {
    ActualScene = saved;
    for (int i = 0; i < 2; i++) delete scene->AddedObjects[i];
    scene->nbAddedObjects = 0;
    TAG_CAMERA = ZOBIOS = 0;
    TAG_ATTACH_CAMERA = TAG_ATTACH_TARGET = -1;
    ROLL = 0;
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

// MVIEW (points as row vectors) is the transpose of glm's column-vector
// matrix: element (r, c) of MVIEW is glm's [r][c].
void expect_glm(const CMatrix& M, const glm::mat4& G) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(M.m[4 * r + c], G[r][c], 1e-5) << r << "," << c;
}

TEST_F(CameraView, TheViewIsGlmsLeftHandedLookAt) {
  const float eyes[][3] = {{0, 0, -10}, {3, -4, 5}, {-7, 2, 0.5f}, {100, 50, -25}};
  for (const auto& e : eyes) {
    SCOPED_TRACE(e[0]);
    EXPECT_EQ(call("setTarget", Args().f(1).f(2).f(3)), 0);
    EXPECT_EQ(call("setCamera", Args().f(e[0]).f(e[1]).f(e[2])), 0);
    expect_glm(MVIEW, glm::lookAtLH(glm::vec3(e[0], e[1], e[2]), glm::vec3(1, 2, 3), glm::vec3(0, 1, 0)));
    expect_glm(Render.ViewMatrix, glm::lookAtLH(glm::vec3(e[0], e[1], e[2]), glm::vec3(1, 2, 3), glm::vec3(0, 1, 0)));
  }
  // The roll turns the view about its own z axis.
  float cam[3] = {3, -4, 5}, aim[3] = {0, 0, 0};
  EXPECT_EQ(call("setOwnView", Args().s(cam, 3).s(aim, 3).f(30)), 0);
  const glm::mat4 look = glm::lookAtLH(glm::vec3(3, -4, 5), glm::vec3(0), glm::vec3(0, 1, 0));
  expect_glm(MVIEW, glm::rotate(glm::mat4(1), glm::radians(-30.0f), glm::vec3(0, 0, 1)) * look);
  EXPECT_FLOAT_EQ(ROLL, 0.0f);
}

TEST_F(CameraView, AnOwnViewAndTheWayBack) {
  Camera = {1, 1, 1};
  Target = {2, 2, 2};
  float cam[3] = {5, 5, 5}, aim[3] = {0, 1, 0};
  EXPECT_EQ(call("setOwnView", Args().s(cam, 3).s(aim, 3).f(0)), 0);
  EXPECT_FLOAT_EQ(scene->ViewPoint.x, 5.0f);
  EXPECT_EQ(call("retrieveCameraTarget", Args()), 0);
  EXPECT_FLOAT_EQ(Camera.x, 1.0f);
  EXPECT_FLOAT_EQ(Target.z, 2.0f);
  EXPECT_FLOAT_EQ(scene->DrawTarget.x, 2.0f);
  EXPECT_EQ(call("setOwnView", Args().s(cam, 3).s(nullptr, 3).f(0)), -1);
}

TEST_F(CameraView, ProcedureRResolvesTheSwitches) {
  // A fixed point with an offset.
  call("focusXYZ", Args().f(1).f(2).f(3));
  call("followClone", Args().f(0).f(5).f(-10));
  scene->SelectedObject = -1;
  EXPECT_EQ(call("resetCameraTargetVIEW", Args()), 0);
  EXPECT_FLOAT_EQ(Camera.y, 7.0f);
  EXPECT_FLOAT_EQ(Camera.z, -7.0f);
  EXPECT_FLOAT_EQ(TMP_Target.x, 1.0f);

  // A clone as target, the camera at its position plus the offset.
  ZOBIOS = 0;
  scene->Clones[0].position = {4, 0, 0};
  scene->nbClones = 1;
  call("focusClone", Args().i(0));
  EXPECT_EQ(call("resetCameraTargetVIEW", Args()), 0);
  EXPECT_FLOAT_EQ(Target.x, 4.0f);
  EXPECT_FLOAT_EQ(Camera.y, 5.0f);

  // An attached camera and the focused added object as target; a focus
  // outside the table is ignored.
  TAG_ATTACH_TARGET = -1;
  TAG_ATTACH_CAMERA = 1;
  scene->SelectedObject = 0;
  Target = {9, 9, 9};
  EXPECT_EQ(call("resetCameraTargetVIEW", Args()), 0);
  EXPECT_FLOAT_EQ(Camera.x, 10.0f);
  EXPECT_FLOAT_EQ(Target.x, 0.0f);
  scene->SelectedObject = 5;
  TAG_ATTACH_CAMERA = 7;
  Camera = Target = {9, 9, 9};
  EXPECT_EQ(call("resetCameraTargetVIEW", Args()), 0);
  EXPECT_FLOAT_EQ(Camera.x, 9.0f);
  EXPECT_FLOAT_EQ(Target.x, 9.0f);
}

// cameraViewUpdate orbits around the focused added object; attachments
// outside the tables are ignored here too.
TEST_F(CameraView, ProcedureVOrbitsAroundTheFocus) {
  scene->OrbitAngleX = 1024;  // a quarter turn: along +x
  scene->OrbitAngleY = 0;
  scene->OrbitDistance = 0.2f;  // raised to 0.5
  scene->SelectedObject = 1;
  EXPECT_EQ(call("cameraViewUpdate", Args()), 0);
  EXPECT_FLOAT_EQ(scene->OrbitDistance, 0.5f);
  EXPECT_NEAR(Camera.x, 10.5f, 1e-4);
  EXPECT_NEAR(TMP_Camera.z, 2.0f, 1e-4);
  EXPECT_FLOAT_EQ(Target.x, 10.0f);
  TAG_ATTACH_TARGET = 9;
  TAG_ATTACH_CAMERA = -5;
  Target = {3, 3, 3};
  EXPECT_EQ(call("cameraViewUpdate", Args()), 0);
  EXPECT_FLOAT_EQ(Target.x, 3.0f);
}

}  // namespace
