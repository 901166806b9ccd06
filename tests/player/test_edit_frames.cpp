#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/anim_play.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/player/player_gl.h"
#include "tests/player/test_package.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;
using player_test::engine_ready;
using player_test::kH;
using player_test::kW;
using player_test::read_frame;

class EditFrames : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    dir = fs::temp_directory_path() / ("qor_edit_frames_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    PlayerBuiltinsInstall();
  }
  void TearDown() override {
    if (ANIM) StopBlock();
    AnimScript(0);
    Scene.Clean();
    fs::remove_all(dir);
  }
  void start(const char* script = kEmptyScript) {
    TestPackageOptions o;
    o.script = script;
    const std::string path = (dir / "scene.qor").string();
    ASSERT_TRUE(WriteTestPackage(path, o));
    LOAD_QOR(path.c_str());
    ASSERT_EQ(qor_load_failed, 0);
    SceneStartBlock();
    StartScriptAnim();
    ActualScene = &Scene;
  }
};

// xProj and yProj from the script's start on: before the first frame (as
// OPEN sees the API) every point of one camera ray lands on one pixel, the
// pixel the frame's own projection gives it after a frame.
TEST_F(EditFrames, PointsOnOneCameraRayProjectToOnePixelFromTheStart) {
  start();
  const CVector eye{1, -2, -6}, d{0.3f, 0.4f, 1};
  const auto look = [&] {
    call("setTarget", Args().f(0).f(0).f(0));
    call("setCamera", Args().f(eye.x).f(eye.y).f(eye.z));
  };
  const auto pixel = [&](float t) {
    const CVector p = eye + d * t;
    return std::pair{callf("xProj", Args().f(p.x).f(p.y).f(p.z)), callf("yProj", Args().f(p.x).f(p.y).f(p.z))};
  };
  look();
  const auto first = pixel(1);
  for (float t : {0.5f, 2.0f, 10.0f}) {
    EXPECT_NEAR(pixel(t).first, first.first, 0.01f) << t;
    EXPECT_NEAR(pixel(t).second, first.second, 0.01f) << t;
  }
  Rendu();
  look();
  EXPECT_NEAR(pixel(1).first, first.first, 0.01f) << "the frame's projection";
  EXPECT_NEAR(pixel(1).second, first.second, 0.01f);
}

}  // namespace
