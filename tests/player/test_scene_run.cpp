// The player's engine initialisation, scene load, script run and frames on
// a real back end: an EGL context without a window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/image.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "player/init.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "tests/player/test_package.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 64, kH = 48;

bool engine_ready() {
  static bool ready = [] {
    GLContext* c = gl_create_egl_context(kW, kH, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    WX = kW;
    WY = kH;
    return MAIN_INIT();
  }();
  return ready;
}

class SceneRun : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    dir = fs::temp_directory_path() / ("qor_scene_run_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (ANIM) StopBlock();
    AnimScript(0);
    Scene.Clean();
    fs::remove_all(dir);
  }
  std::string package(const char* script, const char* name = "scene.qor") {
    TestPackageOptions o;
    o.script = script;
    const std::string path = (dir / name).string();
    EXPECT_TRUE(WriteTestPackage(path, o));
    return path;
  }
};

TEST_F(SceneRun, APackageThatDoesNotLoadSaysWhyAndLeavesNoScene) {
  const std::string good = package(nullptr);
  LOAD_QOR(good.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  ASSERT_EQ(Scene.nbWorldObjects, 1);

  struct Case {
    std::string bytes;
    const char* says;
  } cases[] = {{"", "cannot load"}, {std::string(400, 'Q'), "cannot load"}};
  for (const Case& c : cases) {
    const std::string bad = (dir / "bad.qor").string();
    std::ofstream(bad, std::ios::binary) << c.bytes;
    ::testing::internal::CaptureStderr();
    LOAD_QOR(bad.c_str(), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(qor_load_failed, 1);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find(bad), std::string::npos) << err;
    EXPECT_EQ(Scene.nbWorldObjects, 0) << "nothing of the previous scene is kept";
    EXPECT_EQ(Scene.nbAddedObjects, 0);
  }
  // A path longer than the path buffers is refused before anything is read.
  const std::string deep = "/" + std::string(1500, 'd') + "/x.qor";
  ::testing::internal::CaptureStderr();
  LOAD_QOR(deep.c_str(), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(qor_load_failed, 1);
  EXPECT_NE(err.find("longer than the path buffers"), std::string::npos) << err;
}

TEST_F(SceneRun, ALoadSetsFoldersNamesLightingAndTheScriptText) {
  const char* script = "int OPEN() { return 0; }\nint LOOP() { return 0; }\nint CLOSE() { return 0; }\n";
  const std::string path = package(script);
  LOAD_QOR(path.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  EXPECT_STREQ(str_directory_qor, dir.c_str());
  EXPECT_EQ(std::string(SceneFolderPrefix), dir.string() + "/");
  EXPECT_STREQ(NameOfQOR, "scene.qor");
  EXPECT_EQ(Scene.ComputeLighting, 1) << "the package brings its lit copies";
  ASSERT_NE(Text_script_anim, nullptr);
  EXPECT_STREQ(Text_script_anim, script);
  EXPECT_EQ(ANIM, 0) << "the script is compiled, not started";
  EXPECT_EQ(imthumb_qor.width > 0, true);

  // A scene change keeps the folder prefix and takes the new names.
  const std::string second = package(nullptr, "second.qor");
  LOAD_QOR(second.c_str(), 1);
  EXPECT_STREQ(NameOfQOR, "second.qor");
  EXPECT_STREQ(PreviousNameOfQOR, "scene.qor");
  EXPECT_EQ(Text_script_anim, nullptr);
}

TEST_F(SceneRun, AStopPutsBackWhatTheRunChanged) {
  const std::string path = package(nullptr);
  LOAD_QOR(path.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  SceneStartBlock();
  StartScriptAnim();
  ASSERT_EQ(ANIM, 1);
  CObject3D* crate = Scene.AddedObjects[0];
  ASSERT_NE(crate, nullptr);
  const CVector start = crate->Coo;
  crate->Coo = {7, 8, 9};
  Scene.AddedVisible[0] = 0;
  Scene.WorldVisible[0] = 0;
  Scene.AddedShadowOnly[0] = 1;
  TAG_ATTACH_CAMERA = 0;
  TAG_ATTACH_TARGET = -5;
  MEGA_GLOW = 3;
  TAG_CAMERA = 666;
  Scene.nbClones = 4;

  StopBlock();
  EXPECT_EQ(ANIM, 0);
  EXPECT_EQ(crate->Coo.x, start.x);
  EXPECT_EQ(crate->Coo.y, start.y);
  EXPECT_EQ(crate->M.m[13], start.y) << "the world matrix is rebuilt";
  EXPECT_EQ(Scene.AddedVisible[0], 1);
  EXPECT_EQ(Scene.WorldVisible[0], 1);
  EXPECT_EQ(Scene.AddedShadowOnly[0], 0);
  EXPECT_EQ(TAG_ATTACH_CAMERA, -1);
  EXPECT_EQ(TAG_ATTACH_TARGET, -1);
  EXPECT_EQ(MEGA_GLOW, -1);
  EXPECT_EQ(TAG_CAMERA, 0);
  EXPECT_EQ(Scene.nbClones, 0);
}

TEST_F(SceneRun, FramesRunAndTheRequestsOfTheLoopAreHeld) {
  const std::string path = package(nullptr);
  LOAD_QOR(path.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  SceneStartBlock();
  StartScriptAnim();
  for (int i = 0; i < 3; i++) Rendu();
  EXPECT_EQ(RendringInProgress, 0);
  EXPECT_EQ(RENDERX, kW);
  EXPECT_EQ(RENDERY, kH);
  IMAGE_DATAS frame;
  ASSERT_TRUE(PlayerReadFrame(&frame));
  EXPECT_EQ(frame.width, kW);
  EXPECT_EQ(frame.height, kH);
  std::free(frame.data);

  // 777 neither stops nor reloads; 666 stops.
  load_another_qor = 777;
  EXPECT_TRUE(PlayerTurn());
  EXPECT_EQ(load_another_qor, 777);
  EXPECT_EQ(ANIM, 1);
  load_another_qor = STOP_PLAYER_REQUEST;
  EXPECT_FALSE(PlayerTurn());
  EXPECT_EQ(ANIM, 0);
  EXPECT_EQ(load_another_qor, 0);

  // A scene change to a file that does not open stops the player.
  SceneStartBlock();
  load_another_qor = 1;
  qor::str_copy(qor_file_to_load, sizeof qor_file_to_load, (dir / "missing.qor").c_str());
  EXPECT_FALSE(PlayerTurn());
  EXPECT_EQ(ANIM, 0);

  // A scene change to a package loads it and starts it.
  SceneStartBlock();
  load_another_qor = 1;
  qor::str_copy(qor_file_to_load, sizeof qor_file_to_load, path.c_str());
  EXPECT_TRUE(PlayerTurn());
  EXPECT_EQ(ANIM, 1);
  EXPECT_EQ(Scene.SelectedObject, 0);
}

TEST_F(SceneRun, F5CyclesTheStencilShadowVariantAndEveryObjectCastsShadows) {
  const std::string path = package(nullptr);
  LOAD_QOR(path.c_str());
  Scene.WorldObjects[0]->Shadowed = 0;
  const int first = STENCILSHADOW_MANIA;
  for (int i = 0; i < 3; i++) {
    TabKeys[264] = 1;
    F5Key();
    EXPECT_EQ(TabKeys[264], 0);
  }
  EXPECT_EQ(STENCILSHADOW_MANIA, first);
  EXPECT_EQ(Scene.WorldObjects[0]->Shadowed, 1);
  EXPECT_EQ(Scene.AddedObjects[0]->Shadowed, 1);
}

TEST_F(SceneRun, ObjectNamesAreCheckedAndTagAndNavigationObjectsHidden) {
  const std::string n47(47, 'n'), n48(48, 'n');
  struct Case {
    const char *world, *added;
    const char *world_after, *added_after;
    int added_visible, visible_after_start;
  } cases[] = {
      {"ground", "TAG", "ground", "TAG", 0, 0},
      {"ground", "NAV3", "ground", "NAV3", 0, 1},
      {"ground", "TAGS", "ground", "TAGS", 1, 1},
      {"ground", "tag", "ground", "tag", 1, 1},
      {"bad.name", "caf\xe9", "WORLD", "ADDED", 1, 1},
      {n47.c_str(), n48.c_str(), n47.c_str(), "ADDED", 1, 1},
      {"with blank-and_under", "x", "with blank-and_under", "x", 1, 1},
  };
  for (const Case& c : cases) {
    TestPackageOptions o;
    o.world_name = c.world;
    o.added_name = c.added;
    const std::string path = (dir / "names.qor").string();
    ASSERT_TRUE(WriteTestPackage(path, o));
    LOAD_QOR(path.c_str());
    ASSERT_EQ(qor_load_failed, 0);
    EXPECT_STREQ(Scene.WorldObjects[0]->Name, c.world_after);
    EXPECT_STREQ(Scene.AddedObjects[0]->Name, c.added_after);
    EXPECT_EQ(Scene.AddedVisible[0], c.added_visible) << c.added;
    SceneStartBlock();
    EXPECT_EQ(Scene.AddedVisible[0], c.visible_after_start) << c.added;
    ANIM = 0;
  }
}

}  // namespace
