// The player's engine initialisation, scene load, script run and frames on
// a real back end: an EGL context without a window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <SDL.h>

#include "animation/tree.h"
#include "formats/image.h"
#include "formats/png.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "player/background.h"
#include "player/fonts.h"
#include "player/init.h"
#include "player/prog.h"
#include "player/render.h"
#include "player/scene_module.h"
#include "render/api/api.h"
#include "scene/anim_play.h"
#include "scene/anim_store.h"
#include "scene/builtins/builtins.h"
#include "scene/draw/draw_frame.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"
#include "script/compiler/program.h"
#include "script/runtime/runtime.h"
#include "tests/player/player_gl.h"
#include "tests/player/test_package.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

using player_test::engine_ready;
using player_test::kH;
using player_test::kW;
using player_test::read_frame;
using player_test::save_frame;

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

// The notice's yellow pixels in the top rows of the frame drawn last.
int yellow_on_top() {
  IMAGE_DATAS frame;
  if (!PlayerReadFrame(&frame)) return -1;
  int n = 0;
  for (int y = 0; y < 40 && y < frame.height; y++)
    for (int x = 0; x < frame.width; x++) {
      const uint8_t* p = static_cast<const uint8_t*>(frame.data) + 4 * (y * frame.width + x);
      n += p[0] > 200 && p[1] > 200 && p[2] < 80;
    }
  std::free(frame.data);
  return n;
}

// A key press, then a frame: the notice is gone from the text and the frame.
void expect_a_key_takes_the_notice_away() {
  KeyDown = 1;
  Rendu();
  KeyDown = 0;
  Rendu();
  EXPECT_STREQ(ScriptNotice(), "");
  EXPECT_EQ(yellow_on_top(), 0) << "a key press took the notice away";
}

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
  const char* script = kEmptyScript;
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

  // A scene change keeps the folder prefix and takes the new names; no
  // virtual object of the old scene's placeholders survives it.
  ASSERT_EQ(AddVirtualObject(&Scene, 0, "scene.qor", "crate", ""), 0);
  const std::string second = package(nullptr, "second.qor");
  LOAD_QOR(second.c_str(), 1);
  EXPECT_EQ(nbOnTheFlyObjects, 0);
  EXPECT_EQ(DirtVirtualObjects, 0);
  EXPECT_STREQ(NameOfQOR, "second.qor");
  EXPECT_STREQ(PreviousNameOfQOR, "scene.qor");
  EXPECT_EQ(Text_script_anim, nullptr);
}

// The scene's description switches the split and special pads: each word
// sets its switch, a description without it clears it, whatever a script
// or the previous scene left.
TEST_F(SceneRun, TheDescriptionSwitchesThePadsAtEachLoad) {
  struct Case {
    const char* comment;
    int split, special;
  } cases[] = {
      {"a SPLITPAD scene", 1, 0},
      {"SPECIALPAD and SPLITPAD", 1, 1},
      {"only SPECIALPAD", 0, 1},
      {nullptr, 0, 0},
      {"splitpad in small letters", 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment ? c.comment : "(no description)");
    SPLITVIEWPAD = SPECIALPAD = 7;
    TestPackageOptions o;
    o.script = kEmptyScript;
    o.comment = c.comment;
    const std::string path = (dir / ("pads" + std::to_string(n++) + ".qor")).string();
    ASSERT_TRUE(WriteTestPackage(path, o));
    LOAD_QOR(path.c_str());
    ASSERT_EQ(qor_load_failed, 0);
    EXPECT_EQ(SPLITVIEWPAD, c.split);
    EXPECT_EQ(SPECIALPAD, c.special);
  }
}

// The animation reset of the start and of the engine initialisation: a
// package's 600 keys and a current key go back to 0 and the tracks are
// freed, so the next scene starts without the old keys; a script's speed
// goes back to the default.
TEST_F(SceneRun, TheAnimationResetEmptiesKeyFrameCountAndSpeed) {
  TestPackageOptions o;
  o.script = kEmptyScript;
  o.key_frames = 600;
  const std::string path = (dir / "keys.qor").string();
  ASSERT_TRUE(WriteTestPackage(path, o));
  LOAD_QOR(path.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  ASSERT_EQ(Anim.NBFRAMES, 600);
  ASSERT_EQ(Anim.allocatedFrames, 600);
  Anim.KEY = 42;
  Anim.SPEED = 250;
  Anim.loopCount = 3;
  ANIM_DT = 3;
  RESETANIM();
  EXPECT_EQ(Anim.KEY, 0);
  EXPECT_EQ(Anim.NBFRAMES, 0);
  EXPECT_EQ(Anim.SPEED, 10);
  EXPECT_EQ(Anim.loopCount, 0);
  EXPECT_EQ(Anim.allocatedFrames, 0);
  EXPECT_EQ(ANIM_LastKey(Anim), -1) << "no tracks are left";
  EXPECT_EQ(ANIM_DT, 0);
}

// The script's mirror x = -2.49 (normal towards -x, the eye at x = -2.5 on
// its front side) set with inverted culling: the frame draws the exterior
// reflection under the main view, so the world box, right of the view's
// middle, shows a second time mirrored on the left, where GL draws the
// main view's box flipped across the screen's middle column (the eye is
// 0.01 from the plane: a tenth of a pixel). Reset, the left half is empty
// again.
TEST_F(SceneRun, TheScriptMirrorDrawsTheExteriorReflectionUnderTheMainView) {
  PlayerBuiltinsInstall();
  LOAD_QOR(package(kEmptyScript).c_str());
  ASSERT_EQ(qor_load_failed, 0);
  ASSERT_EQ(Scene.ComputeLighting, 1);
  SceneStartBlock();
  StartScriptAnim();
  TAG_CAMERA = 666;
  Scene.ViewPoint = {-2.5f, 0, -6.0f};
  Scene.ViewTarget = {-2.5f, 0, 0};
  MEGA_GLOW = 0;
  TAG_ANIM_SHOWGRID = TAG_ANIM_LIGHTS = TAG_ANIM_OBJINFOS = 0;
  auto frame = [&](bool boxShown) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 2; i++) {
      std::fill(std::begin(Scene.AddedVisible), std::end(Scene.AddedVisible), 0);
      Scene.WorldVisible[0] = boxShown ? 1 : 0;
      Rendu();
      px = read_frame();
    }
    return px;
  };
  const std::vector<uint8_t> empty = frame(false);
  const std::vector<uint8_t> plain = frame(true);
  ActualScene = &Scene;
  ASSERT_EQ(builtin_test::call("renderSetReflectionPlane", builtin_test::Args().f(-1).f(0).f(0).f(-2.49f).i(1)), 0);
  ASSERT_TRUE(qor_draw::IsExteriorReflection(Scene)) << "the eye is on the mirror's front side";
  qor_draw::CloseGrugeReflection(Scene);
  const std::vector<uint8_t> mirrored = frame(true);
  ASSERT_EQ(builtin_test::call("renderResetReflectionPlane", builtin_test::Args()), 0);
  EXPECT_FALSE(qor_draw::IsExteriorReflection(Scene)) << "no reflecting object and no script mirror";
  const std::vector<uint8_t> reset = frame(true);
  ASSERT_EQ(empty.size(), size_t(kW) * kH * 4);
  ASSERT_EQ(mirrored.size(), empty.size());
  save_frame(plain, "exterior_reflection_plain.png");
  save_frame(mirrored, "exterior_reflection_mirrored.png");
  auto shows = [&](const std::vector<uint8_t>& px, int x, int y) {
    const size_t i = (size_t(y) * kW + size_t(x)) * 4;
    int d = 0;
    for (int c = 0; c < 3; c++) d += std::abs(int(px[i + c]) - int(empty[i + c]));
    return d > 12;
  };
  int box_pixels = 0, mirrored_pixels = 0, mismatches = 0, main_changed = 0, left_after_reset = 0;
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW / 2; x++) {
      const bool want = shows(plain, kW - 1 - x, y);
      const bool got = shows(mirrored, x, y);
      box_pixels += want;
      mirrored_pixels += got;
      mismatches += want != got;
      left_after_reset += shows(reset, x, y);
      EXPECT_FALSE(shows(plain, x, y)) << "the plain view's box stands right of the middle";
      main_changed += shows(plain, kW - 1 - x, y) != shows(mirrored, kW - 1 - x, y);
    }
  }
  ASSERT_GT(box_pixels, 20) << "the box is seen";
  EXPECT_GT(mirrored_pixels, 20) << "the reflection is drawn";
  // Only the outline may round differently.
  EXPECT_LE(mismatches, box_pixels / 4) << "mirrored " << mirrored_pixels << " of " << box_pixels;
  EXPECT_LE(main_changed, box_pixels / 4) << "the main view draws over the reflection as before";
  EXPECT_EQ(left_after_reset, 0) << "no reflection after the reset";
}

// A stop, a restart and a scene change each put back what a run changed.
TEST_F(SceneRun, StopRestartAndSceneChangePutBackWhatTheRunChanged) {
  const std::string path = package(nullptr);
  enum Way { kStop, kRestart, kSceneChange };
  for (Way way : {kStop, kRestart, kSceneChange}) {
    LOAD_QOR(path.c_str());
    ASSERT_EQ(qor_load_failed, 0);
    SceneStartBlock();
    StartScriptAnim();
    ASSERT_EQ(ANIM, 1);
    const CVector start = Scene.AddedObjects[0]->Coo;
    Scene.AddedObjects[0]->Coo = {7, 8, 9};
    Scene.AddedVisible[0] = 0;
    Scene.WorldVisible[0] = 0;
    Scene.AddedShadowOnly[0] = 1;
    TAG_ATTACH_CAMERA = 0;
    TAG_ATTACH_TARGET = -5;
    MEGA_GLOW = 3;
    TAG_CAMERA = 666;
    Scene.nbClones = 4;

    if (way == kStop) {
      StopBlock();
    } else if (way == kRestart) {
      Replay();
    } else {
      load_another_qor = 1;
      qor::str_copy(qor_file_to_load, sizeof qor_file_to_load, path.c_str());
      EXPECT_TRUE(PlayerTurn());
    }
    EXPECT_EQ(ANIM, way == kStop ? 0 : 1) << way;
    const CObject3D* crate = Scene.AddedObjects[0];
    EXPECT_EQ(crate->Coo.x, start.x) << way;
    EXPECT_EQ(crate->Coo.y, start.y) << way;
    EXPECT_EQ(crate->M.m[13], start.y) << way << ": the world matrix is rebuilt";
    EXPECT_EQ(Scene.AddedVisible[0], 1) << way;
    EXPECT_EQ(Scene.WorldVisible[0], 1) << way;
    EXPECT_EQ(Scene.AddedShadowOnly[0], 0) << way;
    EXPECT_EQ(TAG_ATTACH_CAMERA, -1) << way;
    EXPECT_EQ(TAG_ATTACH_TARGET, -1) << way;
    EXPECT_EQ(MEGA_GLOW, -1) << way;
    EXPECT_EQ(TAG_CAMERA, 0) << way;
    EXPECT_EQ(Scene.nbClones, 0) << way;
    if (ANIM) StopBlock();
  }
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

// A global of the running scene script.
int script_int(const char* name) {
  if (!AnimProg) return -12345;
  const int i = AnimProg->QuelleVariableGlobale(name);
  return i >= 0 ? AnimProg->globals[i].value_int : -12345;
}

constexpr char kOrderScript[] =
    "int opened;\n"
    "int loops;\n"
    "int closed;\n"
    "int OPEN()\n{\n  opened = opened + 1;\n  return 0;\n}\n"
    "int LOOP()\n{\n  loops = loops + opened;\n  return 0;\n}\n"
    "int CLOSE()\n{\n  closed = loops + 1000;\n  return 0;\n}\n";

// OPEN once, LOOP once per frame, CLOSE at the stop, seen through the
// script's globals; a restart begins again from the declared values.
TEST_F(SceneRun, TheScriptRunsOpenThenLoopEachFrameThenClose) {
  LOAD_QOR(package(kOrderScript).c_str());
  ASSERT_EQ(init_anim_prog, 1);
  ASSERT_NE(AnimProg, nullptr);
  SceneStartBlock();
  StartScriptAnim();
  EXPECT_EQ(script_int("opened"), 1);
  EXPECT_EQ(script_int("loops"), 0);
  for (int i = 0; i < 5; i++) Rendu();
  EXPECT_EQ(script_int("loops"), 5);
  EXPECT_EQ(script_int("closed"), 0);
  Replay();
  EXPECT_EQ(script_int("opened"), 1) << "the restart begins from the declared values";
  EXPECT_EQ(script_int("loops"), 0);
  EXPECT_EQ(script_int("closed"), 0);
  Rendu();
  Rendu();
  StopBlock();
  EXPECT_EQ(ANIM, 0);
  EXPECT_EQ(script_int("closed"), 1002);
  Rendu();
  EXPECT_EQ(script_int("loops"), 2) << "no LOOP once stopped";
}

// A started script finds every world tree's key centres computed and its
// alterations cleared, whatever was done to the tree since the load.
TEST_F(SceneRun, TheScriptStartCentresTheWorldTrees) {
  LOAD_QOR(package(kOrderScript).c_str());
  ASSERT_GE(Scene.nbWorldObjects, 1);
  CTree* t = new CTree();
  t->Biped();
  Scene.WorldTrees[0] = t;
  t->root->keyTranslate[5].Init(0, 3, 0);
  t->root->alteration.Init(1, 1, 1);
  t->root->modulo = 4;
  SceneStartBlock();
  StartScriptAnim();
  EXPECT_FLOAT_EQ(t->keyCentres[5].y, 3);
  EXPECT_FLOAT_EQ(t->root->alteration.x, 0);
  EXPECT_EQ(t->root->modulo, 1);
}

TEST_F(SceneRun, AScriptWithCompileErrorsSaysSoAndRunsNothing) {
  ::testing::internal::CaptureStderr();
  LOAD_QOR(package("int OPEN()\n{\n  return 0;\n}\nint LOOP()\n{\n  return undeclared_thing;\n}\n"
                   "int CLOSE()\n{\n  return 0;\n}\n").c_str());
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(qor_load_failed, 0) << "the package itself loads";
  EXPECT_NE(err.find("the scene script does not compile"), std::string::npos) << err;
  EXPECT_EQ(init_anim_prog, 0);
  EXPECT_EQ(AnimProg, nullptr);
  SceneStartBlock();
  StartScriptAnim();
  // One line over the scene says so, with the first diagnostic, until a
  // key is pressed.
  EXPECT_EQ(std::string(ScriptNotice()).rfind("Script does not compile: In line 7", 0), 0u) << ScriptNotice();
  // The selection display's yellow corner ticks would count as the notice.
  const int32_t infos = TAG_ANIM_OBJINFOS;
  TAG_ANIM_OBJINFOS = 0;
  Rendu();
  EXPECT_EQ(ANIM, 1) << "the scene runs without its script";
  EXPECT_GT(yellow_on_top(), 5) << "the notice is drawn (shrunk to the 64-pixel frame)";
  expect_a_key_takes_the_notice_away();
  TAG_ANIM_OBJINFOS = infos;
}

// A run-time fault and a stop by the statement budget are told over the
// scene in yellow, as a compile failure is, with the hook, the line and the
// fault, until a key is pressed; the scene's frames go on.
TEST_F(SceneRun, ARunTimeFaultAndABudgetStopShowTheirLineOverTheScene) {
  const struct Case {
    const char* script;
    int64_t budget;
    const char* notice;
  } cases[] = {
      {"int t[4];\nint i;\nint OPEN()\n{\n  i = 0;\n}\nint LOOP()\n{\n  i = i + 5;\n  t[i] = 1;\n}\n"
       "int CLOSE()\n{\n}\n",
       SCRIPT_CALL_BUDGET, "Script fault in LOOP, line 10: Indices are overpassing array boundary."},
      {"int n;\nint OPEN()\n{\n  n = 0;\n}\nint LOOP()\n{\n  while (1) n = n + 1;\n}\nint CLOSE()\n{\n}\n", 1000,
       "Script stopped: LOOP ran out of its statement budget at line 8"},
  };
  const int32_t infos = TAG_ANIM_OBJINFOS;
  TAG_ANIM_OBJINFOS = 0;  // the selection display's yellow corner ticks
  const int64_t budget = SCRIPT_CALL_BUDGET;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    LOAD_QOR(package(c.script).c_str());
    ASSERT_EQ(init_anim_prog, 1);
    SceneStartBlock();
    StartScriptAnim();
    SCRIPT_CALL_BUDGET = c.budget;
    ::testing::internal::CaptureStderr();
    Rendu();
    const std::string err = ::testing::internal::GetCapturedStderr();
    SCRIPT_CALL_BUDGET = budget;
    EXPECT_NE(err.find("script fault in LOOP"), std::string::npos) << err;
    EXPECT_STREQ(ScriptNotice(), c.notice);
    Rendu();
    EXPECT_EQ(ANIM, 1) << "the scene goes on";
    EXPECT_GT(yellow_on_top(), 5) << "the notice is drawn";
    expect_a_key_takes_the_notice_away();
    StopBlock();
  }
  TAG_ANIM_OBJINFOS = infos;
}

// The scripts of the bad-script table in the player: each one's notice is
// its first message, and the notice's pixels read back from the frame are
// those of the notice drawn alone, glyph for glyph: where the text alone
// is fully yellow the frame is, and where it has nothing the frame has no
// yellow.
TEST_F(SceneRun, EachBadScriptsNoticeIsItsFirstMessageDrawnWhole) {
  const struct Case {
    const char* script;
    const char* first;
  } cases[] = {
      {"int n;\nint OPEN()\n{\n  n = 2 3;\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n",
       "In line 4, column 9, In function OPEN, \"3\" -> [syntax error: an operand follows another without an operator...]"},
      {"int n;\nint OPEN()\n{\n  n = nosuch + 1;\n  n = (1 + 2;\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n",
       "In line 4, column 7, In function OPEN, \"nosuch\" -> [unknown operand or variable not defined...]"},
      {"int n;\nint OPEN()\n{\n  n = 3\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n",
       "In line 4, column 8, In function OPEN, \"n = 3\" -> [missing semicolon...]"},
      {"int n;\nint OPEN()\n{\n}\nint LOOP()\n{\n  n = 1 +* 2;\n}\nint CLOSE()\n{\n}\n",
       "In line 7, column 7, In function LOOP, \"1+*2\" -> [syntax error: an operator without its operand...]"},
      {"int n;\nint OPEN() {\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n",
       "In line 2, column 1, \"int OPEN() {\" -> [the opening brace of a function starts its own line]"},
      {"int n;\nint OPEN()\n{\n  nosuchfunction(1);\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n",
       "In line 4, column 3, In function OPEN, \"nosuchfunction(1);\" -> [unknown use of function...]"},
      // A '(' left open lines after its statement starts (this once threw
      // out of the compiler, and the scene's load with it).
      {"int ()\n{\n(\n)(", "In line 1, column 1, \"int ()\" -> [a function without a name...]"},
  };
  const int32_t infos = TAG_ANIM_OBJINFOS;
  TAG_ANIM_OBJINFOS = 0;  // the selection display's yellow corner ticks
  auto yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 80; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ::testing::internal::CaptureStderr();
    LOAD_QOR(package(c.script).c_str());
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(qor_load_failed, 0);
    SceneStartBlock();
    StartScriptAnim();
    const std::string notice = std::string("Script does not compile: ") + c.first;
    EXPECT_EQ(ScriptNotice(), notice.substr(0, 191));
    Rendu();
    const std::vector<uint8_t> frame = player_test::read_frame();
    player_test::begin_direct_frame();
    Render.SetParams(PARAM_BLEND, 0);
    DrawNoticeText(ScriptNotice());
    Render.Flush();
    Render.END();
    Render.FlipDoubleBuffer();
    const std::vector<uint8_t> alone = player_test::read_frame();
    ASSERT_EQ(frame.size(), alone.size());
    int full = 0, wrong = 0;
    for (size_t i = 0; i + 3 < frame.size(); i += 4) {
      if (alone[i] >= 250 && alone[i + 1] >= 250) {
        full++;
        wrong += !yellow(&frame[i]);
      } else if (alone[i] == 0) {
        wrong += yellow(&frame[i]);
      }
    }
    EXPECT_GT(full, 100) << "the notice fills its lines";
    EXPECT_EQ(wrong, 0);
    if (ANIM) StopBlock();
    AnimScript(0);
    Scene.Clean();
  }
  TAG_ANIM_OBJINFOS = infos;
}

// The frames of the running scene match its world and added buffers drawn
// straight through the render API with the same camera and lights.
// A package without lighting has its light trees and lightmaps computed at
// load, step by step, and is drawn in full, not as a preview. Its box is a
// room (faces turned in) with its light inside, seen from inside: every
// wall faces the light and none shadows another.
TEST_F(SceneRun, ALightlessPackageIsLitAtLoadAndDrawn) {
  TestPackageOptions o;
  o.script = kEmptyScript;
  o.lighting = false;
  o.light_inside = true;
  const std::string path = (dir / "unlit.qor").string();
  ASSERT_TRUE(WriteTestPackage(path, o));
  LOAD_QOR(path.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  EXPECT_EQ(Scene.ComputeLighting, 1) << "computed, not previewed";
  const CObject3D* ground = Scene.WorldObjects[0];
  ASSERT_NE(ground, nullptr);
  for (int f = 0; f < ground->nFaces; f++) EXPECT_GE(ground->Faces[f].nL, 8) << f;
  ASSERT_NE(Scene.WorldVB[0], nullptr);
  ASSERT_NE(Scene.BSPLights[0], nullptr);
  SceneStartBlock();
  StartScriptAnim();
  TAG_CAMERA = 666;
  Scene.ViewPoint = {-0.6f, -0.2f, -0.8f};
  Scene.ViewTarget = {0.3f, 0.2f, 1.0f};
  std::vector<uint8_t> frame;
  for (int i = 0; i < 2; i++) {
    Rendu();
    frame = read_frame();
  }
  ASSERT_EQ(frame.size(), size_t(kW) * kH * 4);
  int drawn = 0;
  for (size_t i = 0; i < frame.size(); i += 4) drawn += frame[i] + frame[i + 1] + frame[i + 2] > 30;
  EXPECT_GT(drawn, kW * kH / 20) << "the lit world is drawn";
}

TEST_F(SceneRun, FramesMatchTheSameBuffersDrawnDirectly) {
  const std::string path = package(kEmptyScript);
  LOAD_QOR(path.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  ASSERT_NE(Scene.WorldVB[0], nullptr) << "the load builds the world buffers";
  ASSERT_NE(Scene.AddedVB[0], nullptr) << "the load builds the added buffers";
  SceneStartBlock();
  StartScriptAnim();
  TAG_CAMERA = 666;
  Scene.ViewPoint = {2.5f, -2.0f, -4.0f};
  Scene.ViewTarget = {0, -0.5f, 0};
  MEGA_GLOW = 0;
  // The editing overlays off, as a scene's script turns them off.
  TAG_ANIM_SHOWGRID = TAG_ANIM_LIGHTS = TAG_ANIM_OBJINFOS = 0;
  std::vector<uint8_t> frame;
  for (int i = 0; i < 3; i++) {
    Rendu();
    frame = read_frame();
    ASSERT_EQ(frame.size(), size_t(kW) * kH * 4);
  }

  player_test::begin_direct_frame();
  for (int i = 0; i < Scene.nbLights; i++) {
    const LightRecord& l = Scene.Lights[i];
    Render.SetLightPoint(i, l.Position, l.Color[0], l.Color[1], l.Color[2], l.Attenuation, l.Range);
    Render.EnableLight(i);
  }
  Render.SetAmbient(Scene.AmbientColor.x, Scene.AmbientColor.y, Scene.AmbientColor.z);
  Render.SetParams(PARAM_LIGHTING, 1);
  Render.SetParams(PARAM_SPECULAR, 0);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 5);
  for (CVertexBuffer* vb : {Scene.WorldVB[0], Scene.AddedVB[0]}) {
    const CMatrix& m = vb == Scene.WorldVB[0] ? Scene.WorldObjects[0]->M : Scene.AddedObjects[0]->M;
    Render.LoadWorldMatrix(m);
    if (vb->Type & VB_EFFECT) {
      // The added buffer carries its own effect: its parameters are the caller's.
      vb->setMatrixWorld("WORLD");
      vb->setMatrixViewProj("VIEWPROJ");
      SetEffectLights(&Render, vb, m.getTranslation());
      vb->setRGB("AMBIENT", Render.Ambient[0], Render.Ambient[1], Render.Ambient[2]);
    }
    Render.SetVertexBuffer(vb);
    Render.DrawVertexBuffer();
  }
  Render.LoadWorldMatrixId();
  Render.END();
  Render.FlipDoubleBuffer();
  const std::vector<uint8_t> direct = read_frame();
  ASSERT_EQ(direct.size(), frame.size());
  save_frame(frame, "player_frame.png");
  save_frame(direct, "player_direct.png");

  int drawn = 0, worst = 0;
  for (size_t i = 0; i < frame.size(); i += 4) {
    if (direct[i] + direct[i + 1] + direct[i + 2] > 30) drawn++;
    for (size_t c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(frame[i + c]) - int(direct[i + c])));
  }
  EXPECT_GT(drawn, kW * kH / 20) << "the meshes cover part of the frame";
  EXPECT_LE(worst, 8);
}

}  // namespace

namespace {

// The brightest channel of the frame's middle pixel block.
int middle_brightness(const std::vector<uint8_t>& frame) {
  int best = 0;
  for (int y = kH / 2 - 3; y <= kH / 2 + 3; y++)
    for (int x = kW / 2 - 3; x <= kW / 2 + 3; x++) {
      const uint8_t* p = &frame[(size_t(y) * kW + x) * 4];
      best = std::max({best, int(p[0]), int(p[1]), int(p[2])});
    }
  return best;
}

// An added shape of the demo package (its buffer carries the effect cloned
// from its kind's slot) draws its texture lit by the scene's light: seen
// from above, the cube's top fills the middle of the frame, bright under
// the light, at the ambient level without it, and the clear colour once the
// cube is hidden.
TEST_F(SceneRun, AnAddedShapeDrawsItsTextureUnderTheScenesLight) {
  LOAD_QOR((std::string(QOR_SOURCE_DIR) + "/data/scene.qor").c_str());
  ASSERT_EQ(qor_load_failed, 0);
  ASSERT_NE(Scene.AddedVB[0], nullptr);
  ASSERT_NE(Scene.AddedVB[0]->Type & VB_EFFECT, 0u) << "the added buffer carries its own effect";
  SceneStartBlock();
  TAG_CAMERA = 666;
  Scene.ViewPoint = {0, -3.0f, 2.0f};
  Scene.ViewTarget = Scene.AddedObjects[0]->Coo;
  MEGA_GLOW = 0;
  std::memset(Scene.WorldVisible, 0, sizeof Scene.WorldVisible);
  for (int i = 1; i < Scene.nbAddedObjects; i++) Scene.AddedVisible[i] = 0;
  auto frame = [] {
    std::memset(Scene.WorldVisible, 0, sizeof Scene.WorldVisible);
    Rendu();
    return read_frame();
  };
  const std::vector<uint8_t> lit = frame();
  ASSERT_EQ(lit.size(), size_t(kW) * kH * 4);
  EXPECT_GT(middle_brightness(lit), 150) << "the cube's orange and white checker under the light";

  // The whole-scene draw's lights off (as the script's renderDrawLights(0)
  // switches them), and a dim ambient colour for this frame.
  QORDrawFrame& df = DrawFrameOf(Scene);
  const uint8_t lights = df.drawLights;
  df.drawLights = 0;
  const CVector4 ambient = Scene.AmbientColor;
  Scene.AmbientColor = Scene.InteriorColor = {0.1f, 0.1f, 0.1f, 1.0f};
  const std::vector<uint8_t> unlit = frame();
  Scene.AmbientColor = Scene.InteriorColor = ambient;
  df.drawLights = lights;
  EXPECT_GT(middle_brightness(unlit), 5) << "the ambient colour still shows the cube";
  EXPECT_LT(middle_brightness(unlit), 40);

  Scene.AddedVisible[0] = 0;
  EXPECT_EQ(middle_brightness(frame()), 0) << "the clear colour where the hidden cube was";
  save_frame(lit, "player_added_cube.png");
}

}  // namespace

namespace {

// No statement budget and a hook time limit of `seconds` while it lives:
// only the watchdog can end a spinning hook.
struct ScriptLimits {
  int64_t budget = SCRIPT_CALL_BUDGET;
  double limit = ScriptHookTimeLimit;
  explicit ScriptLimits(double seconds) {
    SCRIPT_CALL_BUDGET = -1;
    ScriptHookTimeLimit = seconds;
  }
  ~ScriptLimits() {
    SCRIPT_CALL_BUDGET = budget;
    ScriptHookTimeLimit = limit;
  }
};

// A LOOP that spins: with no statement budget only the watchdog can end it.
// The loop stands on one line (11), where the interrupt stops it.
constexpr char kSpinScript[] =
    "int n;\nint loops;\nint OPEN()\n{\n  n = 0;\n  loops = 0;\n}\n"
    "int LOOP()\n{\n  loops = loops + 1;\n  while (1) n = n + 1;\n}\n"
    "int CLOSE()\n{\n}\n";

}  // namespace

// The watchdog ends a hook past its time limit through the script system's
// interrupt request, says so once naming the hook and the line it stopped
// at, on stderr and over the scene, and the frames go on without the
// script; a later script runs untouched by the request.
TEST_F(SceneRun, TheWatchdogEndsARunawayHookAndTheFramesGoOn) {
  const ScriptLimits limits(0.5);
  LOAD_QOR(package(kSpinScript).c_str());
  ASSERT_EQ(init_anim_prog, 1);
  SceneStartBlock();
  StartScriptAnim();
  testing::internal::CaptureStderr();
  Rendu();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "QORPlayer: the script's LOOP ran longer than 0.5 s and was stopped at line 11; the scene goes on "
                 "without its script\n");
  EXPECT_STREQ(ScriptNotice(), "Script stopped: LOOP ran longer than 0.5 s at line 11");
  EXPECT_EQ(init_anim_prog, 0);
  EXPECT_GT(script_int("n"), 0);
  Rendu();
  Rendu();
  EXPECT_EQ(script_int("loops"), 1) << "no LOOP once stopped";
  StopBlock();
  // The next script runs its frames: the request was cleared.
  LOAD_QOR(package(kOrderScript, "next.qor").c_str());
  SceneStartBlock();
  StartScriptAnim();
  for (int i = 0; i < 3; i++) Rendu();
  EXPECT_EQ(script_int("loops"), 3);
  StopBlock();
}

namespace {

// The frame's outside calls, logged with the LOOP count of the moment.
std::vector<std::string> frame_log;
void log_call(const char* what) {
  frame_log.push_back(std::string(what) + " " + std::to_string(script_int("loops")));
}

}  // namespace

// The frame calls its outside pieces in order, with the scene script's
// LOOP after the scene is drawn and before the present.
TEST_F(SceneRun, TheFrameRunsItsStepsInOrder) {
  LOAD_QOR(package(kOrderScript).c_str());
  SceneStartBlock();
  StartScriptAnim();
  frame_calls.loading_on_the_fly = [] { log_call("on-the-fly"); };
  frame_calls.referent_scenes = [] { log_call("referents"); };
  frame_calls.upload_environment = [] { log_call("environment"); };
  frame_calls.update_vertex_buffers = [] { log_call("buffers"); };
  frame_calls.draw_back = [] { log_call("back"); };
  frame_calls.draw_grid = [] { log_call("grid"); };
  frame_calls.after_present = [] { log_call("presented"); };
  frame_log.clear();
  Rendu();
  Rendu();
  frame_calls = FrameCalls{};
  const std::vector<std::string> want = {
      "on-the-fly 0", "referents 0", "referents 0", "referents 0", "referents 0", "environment 0",
      "buffers 0",    "back 0",      "grid 0",      "presented 1",
      "on-the-fly 1", "referents 1", "referents 1", "referents 1", "referents 1", "environment 1",
      "buffers 1",    "back 1",      "grid 1",      "presented 2"};
  EXPECT_EQ(frame_log, want);
  StopBlock();
}

namespace {

int hook_services = 0;
void count_service() { hook_services++; }

}  // namespace

// While a hook runs long it is served on the frame's own thread every
// tenth of a second: the player pumps its window's events there.
TEST_F(SceneRun, ARunawayHookIsServedUntilTheWatchdogEndsIt) {
  const ScriptLimits limits(1.0);
  ScriptHookService = count_service;
  hook_services = 0;
  LOAD_QOR(package(kSpinScript).c_str());
  SceneStartBlock();
  StartScriptAnim();
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  Rendu();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(init_anim_prog, 0);
  // At most one service a tenth of a second while the hook ran (the limit
  // counts the hook's own time, so a loaded machine runs it longer).
  EXPECT_GE(hook_services, 3);
  EXPECT_LE(hook_services, took / 0.1 + 1);
  const int served = hook_services;
  Rendu();
  EXPECT_EQ(hook_services, served) << "no script, no service";
  StopBlock();
  ScriptHookService = nullptr;
}

// A close of the window waiting in the event queue while a hook spins is
// a quit request seen from inside the hook (the player's own pump as the
// service): the hook ends long before the watchdog's 5 s would end it,
// with no fault told and the script not stopped, so its CLOSE still runs.
TEST_F(SceneRun, AWindowCloseEndsAHookThatSpinsAndCloseStillRuns) {
  const ScriptLimits limits(5);
  ScriptHookService = PumpWhileBusyC;
  ScriptHookQuitRequested = AppQuitRequested;
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
  LOAD_QOR(package("int n;\nint OPEN()\n{\n  n = 0;\n}\nint LOOP()\n{\n  while (1)\n  {\n    n = n + 1;\n  }\n}\n"
                   "int CLOSE()\n{\n  n = -1;\n}\n").c_str());
  SceneStartBlock();
  StartScriptAnim();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  testing::internal::CaptureStderr();
  Rendu();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(AppQuitRequested());
  EXPECT_EQ(err, "");
  EXPECT_EQ(init_anim_prog, 1) << "the script goes on to its CLOSE";
  EXPECT_EQ(SCRIPT_RUNTIME_ERROR.load(), nullptr);
  Program* p = AnimProg;
  const int n = p->QuelleVariableGlobale("n");
  ASSERT_GE(n, 0);
  EXPECT_GT(p->globals[n].value_int, 0);
  StopBlock();
  EXPECT_EQ(p->globals[n].value_int, -1) << "CLOSE ran";
  ScriptHookService = nullptr;
  ScriptHookQuitRequested = nullptr;
  AppClearQuitRequest();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The background: a dark blue-grey quad (0.2, 0.2, 0.25) over the whole
// surface, read back from the GL driver; switched off, the clear colour.
TEST_F(SceneRun, TheBackgroundIsAPlainQuadOverTheSurface) {
  for (int on : {1, 0}) {
    BACKGROUND = on;
    IMAGE_DATAS img;
    ASSERT_TRUE(player_test::draw_back_alone(Render.GetWidth(), Render.GetHeight(), img));
    const int want[3] = {on ? 51 : 0, on ? 51 : 0, on ? 64 : 0};
    int off = 0;
    for (int i = 0; i < img.width * img.height; i++)
      for (int c = 0; c < 3; c++) off += std::abs(int(img.data[i * 4 + c]) - want[c]) > 1;
    std::free(img.data);
    EXPECT_EQ(off, 0) << "background " << on;
  }
  BACKGROUND = 1;
}

// The carried environment picture decodes on its thread to what OpenJPEG's
// own opj_decompress makes of the same file; its glow version follows the
// cube rule; the frame's upload takes it once.
TEST_F(SceneRun, TheCarriedEnvironmentDecodesLikeOpenJpegsTool) {
  ENVLoadTexture2();
  ENVWait();
  ASSERT_EQ(env_jp2_active.load(), 1);
  ASSERT_EQ(probe.width, 2048);
  ASSERT_EQ(probe.height, 2048);
  if (!qor_test::have_tool("opj_decompress")) QOR_SKIP_OR_FAIL("opj_decompress (libopenjp2-tools) is needed");
  const std::string png = (dir / "env.png").string();
  ASSERT_TRUE(qor_test::run("opj_decompress -i " QOR_SOURCE_DIR "/player/environment.jp2 -o " + png + " >/dev/null"));
  IMAGE_DATAS theirs;
  ASSERT_EQ(READ_PNG(png.c_str(), &theirs, 0), 0);
  ASSERT_EQ(theirs.width, probe.width);
  ASSERT_EQ(theirs.height, probe.height);
  int differ = 0, glow_off = 0;
  for (int i = 0; i < probe.width * probe.height; i++)
    for (int c = 0; c < 3; c++) {
      differ += ptr_enviro[i * 4 + c] != theirs.data[i * 4 + c];
      const unsigned v = ptr_enviro[i * 4 + c];
      glow_off += ptr_enviro_glow[i * 4 + c] != (v * v * v) >> 16;
    }
  std::free(theirs.data);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(glow_off, 0);
  EXPECT_EQ(ptr_enviro_glow[3], 255);
  EXPECT_EQ(EnvironmentGlow(255), 253);
  EXPECT_EQ(EnvironmentGlow(128), 32);
  EXPECT_EQ(EnvironmentGlow(16), 0);
  UploadEnvironment();
  EXPECT_EQ(env_jp2_active.load(), 2);
  UploadEnvironment();  // once only
  EXPECT_EQ(env_jp2_active.load(), 2);
  ENVRelease();
  EXPECT_EQ(ptr_enviro, nullptr);
}


// A scene module: its LOOP runs inside its own scene (which names itself
// -666), viewed from its orbit about the origin, with the primary scene's
// world put back after; its stop runs CLOSE and frees it. stopModule asks
// a running module to stop and stops the player without one.
TEST_F(SceneRun, ASceneModuleRunsItsLoopInItsOwnWorldAndItsStopFreesIt) {
  ScriptBuiltinsInstall();
  LOAD_QOR(package(kEmptyScript).c_str());
  ASSERT_EQ(qor_load_failed, 0);
  package("int OPEN()\n{\n  return 0;\n}\n"
          "int LOOP()\n{\n  if (secondaryGetSceneIndex()==-666) stopModule();\n  return 0;\n}\n"
          "int CLOSE()\n{\n  stopQOR();\n  return 0;\n}\n",
          "module.qor");
  SecondaryLoadRequest r;
  r.scn = 5;
  r.name = "module.qor";
  r.forceInline = true;
  ASSERT_EQ(SecondarySceneLoad(r), 0);
  SCENEMODULE = SCENES[5];
  SCENES[5] = nullptr;
  QOR& q = *SCENEMODULE->scene;
  q.OrbitAngleX = 1024;  // a quarter turn
  q.OrbitAngleY = 0;
  q.OrbitDistance = 0.1f;
  Render.LightCount = 3;
  load_another_qor = 0;
  PlayQORModule();
  EXPECT_EQ(load_another_qor, STOP_MODULE_REQUEST) << "the LOOP ran as the module";
  EXPECT_FLOAT_EQ(q.OrbitDistance, 0.5f);
  EXPECT_NEAR(Camera.x, 0.5f, 1e-6f);
  EXPECT_NEAR(Camera.z, 0.0f, 1e-6f);
  EXPECT_EQ(ActualScene, &Scene);
  EXPECT_EQ(Render.LightCount, 3);
  EXPECT_EQ(Render.Textures, RenderDefaultTextureContainer);
  Scene.ShadowLevel = 2;
  scenerendering = 1;
  StopQORModule();
  EXPECT_EQ(load_another_qor, STOP_PLAYER_REQUEST) << "CLOSE ran";
  EXPECT_EQ(SCENEMODULE, nullptr);
  EXPECT_EQ(Scene.ShadowLevel, 1);
  EXPECT_EQ(ActualScene, &Scene);
  scenerendering = 0;
  load_another_qor = 0;
}
