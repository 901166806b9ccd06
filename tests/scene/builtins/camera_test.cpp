// Camera switch rows and the matrix rows: the switches the frame resolves,
// the orbit of cameraPosition and the zoom floor, the refusal of bad
// object and clone numbers, and the Euler and basis rows against scipy and
// numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/support/peer_server.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

// The peer's output, through the process's one session of it.
std::string Reference(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/object_queries_reference.py", args).out;
}

class CameraRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    scene->AddedObjects[0] = new CObject3D();
    scene->nbAddedObjects = 1;
    scene->resetClones();
    saved = ActualScene;
    ActualScene = scene.get();
    TAG_CAMERA = ZOBIOS = 0;
    TAG_ATTACH_CAMERA = TAG_ATTACH_TARGET = -1;
    CameraPosition = 0;
  }
  void TearDown() override {
    ActualScene = saved;
    delete scene->AddedObjects[0];
    scene->nbAddedObjects = 0;
    TAG_CAMERA = ZOBIOS = 0;
    TAG_ATTACH_CAMERA = TAG_ATTACH_TARGET = -1;
    CameraPosition = 0;
    ROLL = 0;
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(CameraRows, SwitchesAndTheirRefusals) {
  EXPECT_EQ(call("focusClone", Args().i(0)), 0);
  EXPECT_EQ(TAG_ATTACH_TARGET, -2);
  EXPECT_EQ(call("focusXYZ", Args().f(1).f(2).f(3)), 0);
  EXPECT_EQ(call("followClone", Args().f(0).f(5).f(-10)), 0);
  EXPECT_EQ(ZOBIOS, 1);
  EXPECT_EQ(TAG_ATTACH_TARGET, -1);
  EXPECT_FLOAT_EQ(zobie2.y, 2.0f);
  EXPECT_FLOAT_EQ(zobie.z, -10.0f);
  EXPECT_EQ(call("camerAddedZ", Args().i(0)), 0);
  EXPECT_FLOAT_EQ(zobie.x, 0.0f);
  EXPECT_FLOAT_EQ(zobie.y, 0.0f);
  EXPECT_FLOAT_EQ(zobie.z, -1.0f);
  EXPECT_EQ(TAG_CAMERA, 1);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  EXPECT_EQ(scene->SelectedObject, 0);

  const CVector kept = zobie;
  for (int n : {-1, 1, QOR_MAX_OBJECTS}) {
    EXPECT_EQ(call("cameraAdded", Args().i(n)), -1);
    EXPECT_EQ(call("targetAdded", Args().i(n)), -1);
    EXPECT_EQ(call("camerAddedX", Args().i(n)), -1);
  }
  EXPECT_EQ(call("focusClone", Args().i(QOR_MAX_CLONES)), -1);
  EXPECT_EQ(call("focusClone", Args().i(-1)), -1);
  EXPECT_FLOAT_EQ(zobie.z, kept.z);
  EXPECT_EQ(TAG_ATTACH_CAMERA, -1);
  EXPECT_EQ(TAG_ATTACH_TARGET, -1);
}

TEST_F(CameraRows, CameraPositionStepsAndTheZoomFloor) {
  EXPECT_EQ(call("cameraPosition", Args().f(90).f(0).f(10).f(0)), 0);
  EXPECT_NEAR(XCameraPosition, 1024.0f, 1e-3);
  SetCamera(*scene);
  EXPECT_NEAR(Camera.x, 10.0f, 1e-4);
  EXPECT_NEAR(Camera.y, 0.0f, 1e-4);
  EXPECT_NEAR(Camera.z, 0.0f, 1e-4);
  EXPECT_EQ(call("unSetCameraPosition", Args()), 0);
  EXPECT_EQ(call("setZoom", Args().f(0.2f)), 0);
  SetCamera(*scene);
  EXPECT_FLOAT_EQ(callf("getZoomCamera", Args()), 0.5f);
  EXPECT_EQ(call("camera", Args().i(12).i(-7).i(30)), 0);
  EXPECT_EQ(call("getXCamera", Args()), 12);
  EXPECT_EQ(call("getYCamera", Args()), -7);
  EXPECT_FLOAT_EQ(callf("getZoomCamera", Args()), 30.0f);
}

// The script matrix of an engine block given as rows.
void script_matrix(const double* rows, float* m) {
  for (int i = 0; i < 16; i++) m[i] = i == 15 ? 1.0f : 0.0f;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m[4 * c + r] = float(rows[3 * r + c]);
}

TEST_F(CameraRows, EulersOfMatricesMatchScipy) {
  if (!qor_test::have_python_modules("scipy")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  std::istringstream in(Reference("eulers 104 200"));
  int lines = 0;
  double v[12];
  while (in >> v[0]) {
    for (int k = 1; k < 12; k++) in >> v[k];
    float m[16], e[3];
    script_matrix(v, m);
    ASSERT_EQ(call("getEulersMatrix", Args().s(m, 16).s(e, 3)), 0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(e[k], v[9 + k], 2e-3) << "line " << lines << " angle " << k;
    lines++;
  }
  EXPECT_EQ(lines, 200);
}

TEST_F(CameraRows, BasisOfTwoVectorsMatchesNumpy) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::istringstream in(Reference("basis 104 100"));
  int lines = 0;
  float v[15];
  while (in >> v[0]) {
    for (int k = 1; k < 15; k++) in >> v[k];
    float m[16], mo[16], origin[3] = {1, 2, 3};
    ASSERT_EQ(call("getMatrixBaseVectors", Args().s(v, 3).s(v + 3, 3).s(m, 16)), 0);
    ASSERT_EQ(call("getMatrixBaseVectorsOrigin", Args().s(origin, 3).s(v, 3).s(v + 3, 3).s(mo, 16)), 0);
    // The script matrix holds X, Y and Z' as its columns.
    for (int axis = 0; axis < 3; axis++)
      for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(m[4 * k + axis], v[6 + 3 * axis + k], 1e-5) << lines;
        EXPECT_NEAR(mo[4 * k + axis], v[6 + 3 * axis + k], 1e-5) << lines;
      }
    EXPECT_FLOAT_EQ(m[3], 0.0f);
    EXPECT_FLOAT_EQ(mo[3], 1.0f);
    EXPECT_FLOAT_EQ(mo[11], 3.0f);
    lines++;
  }
  EXPECT_EQ(lines, 100);
  float ux[3] = {1, 0, 0}, uz[3] = {0, 0, 1}, e[3] = {9, 9, 9};
  EXPECT_EQ(call("getEulersBaseVectors", Args().s(ux, 3).s(uz, 3).s(e, 3)), 0);
  for (float a : e) EXPECT_NEAR(a, 0.0f, 1e-5);
  float t[3];
  float m[16] = {1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1};
  EXPECT_EQ(call("getTranslationMatrix", Args().s(m, 16).s(t, 3)), 0);
  EXPECT_FLOAT_EQ(t[1], 5.0f);
}

}  // namespace
