// Edit commands and editor rows against the player's engine, read back
// from the drawn frame (Mesa) and from the scene: xProj and yProj from the
// script's start on, moves of an object whose matrix a placement row fixed,
// and the object clipboard's copy read back by its paste side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/clipboard.h"
#include "editor/editor_input.h"
#include "mesh/object3d.h"
#include "platform/linux/clipboard.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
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

// Runs the lines as one edit batch of the scene script.
void edit(const std::vector<const char*>& lines) {
  call("GenScriptClean", Args());
  for (const char* l : lines) call("GenScriptAdd", Args().t(l));
  call("GenScriptDo", Args());
}

// One frame of the scene from a fixed view, as RGBA rows.
std::vector<uint8_t> frame_of(const CVector& eye, const CVector& target) {
  TAG_CAMERA = 666;
  Scene.ViewPoint = eye;
  Scene.ViewTarget = target;
  MEGA_GLOW = 0;
  TAG_ANIM_SHOWGRID = TAG_ANIM_LIGHTS = TAG_ANIM_OBJINFOS = 0;
  // The second frame shows what the first one's buffer rebuilds brought.
  for (int i = 0; i < 2; i++) {
    std::memset(Scene.WorldVisible, 0, sizeof Scene.WorldVisible);
    Rendu();
  }
  return read_frame();
}

// Pixels whose colours differ by more than a rounding.
int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 3; c++) d += std::abs(int(a[i + c]) - int(b[i + c]));
    n += d > 24;
  }
  return n;
}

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
    EditorPasteboard = SetClipBoard;
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    if (ANIM) StopBlock();
    AnimScript(0);
    Scene.Clean();
    fs::remove_all(dir);
  }
  void start(const char* script = kEmptyScript) {
    TestPackageOptions o;
    o.script = script;
    ASSERT_TRUE(player_test::play_package((dir / "scene.qor").string(), o));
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


// Edit commands on an added object whose matrix the placement built-in
// fixed: the drawn frame shows the object where the commands put it, as
// the same object drawn from its position and rotation (the brackets'
// placement) shows it.
TEST_F(EditFrames, MovesOfAnObjectWithAFixedMatrixAreDrawn) {
  LOAD_QOR((std::string(QOR_SOURCE_DIR) + "/data/scene.qor").c_str());
  ASSERT_EQ(qor_load_failed, 0);
  SceneStartBlock();
  ANIM = 0;  // the demo's key frames would turn the cube
  ActualScene = &Scene;
  CObject3D* crate = Scene.AddedObjects[0];
  for (int i = 1; i < Scene.nbAddedObjects; i++) Scene.AddedVisible[i] = 0;
  const CVector target = crate->Coo, eye = target + CVector{0, -3.0f, 2.0f};
  ASSERT_EQ(call("setObjectAddedPosition", Args().i(0).f(target.x - 0.2f).f(target.y).f(target.z)), 0);
  ASSERT_EQ(crate->Placed, MATRIX_MODE_STORED);
  const std::vector<uint8_t> placed = frame_of(eye, target);
  TOGGLE_ADDED = 1;
  TOGGLE_SELECTION = 0;
  Scene.SelectedObject = 0;
  edit({"ROT Y 45", "TPOSX ++", "ROT X 30"});
  TOGGLE_ADDED = 0;
  EXPECT_NEAR(crate->Rot.y, 45.0f, 1e-4) << "the command turned the object";
  const std::vector<uint8_t> edited = frame_of(eye, target);
  crate->Placed = 0;  // drawn from Coo and Rot, as the brackets are
  const std::vector<uint8_t> bracketed = frame_of(eye, target);
  ASSERT_EQ(edited.size(), size_t(kW) * kH * 4);
  EXPECT_GT(differing(placed, bracketed), 40) << "the commands moved the object";
  EXPECT_LE(differing(edited, bracketed), 4) << "the drawn object is where its placement says";
}



// A package of qorpack's (two added objects, its light, no world object)
// drawn with its lighting: an edit batch that makes world objects, which
// no pass draws while the scene plays, leaves the pixels of the package's
// objects as they were (they kept their daylight and their light).
TEST_F(EditFrames, WorldObjectsAnEditBatchMakesChangeNothingOfThePackedObjectsLight) {
  const fs::path script = dir / "packed.txt";
  std::ofstream(script) << kEmptyScript;
  const fs::path package = dir / "packed.qor";
  ASSERT_TRUE(qor_test::run(std::string(QOR_BINARY_DIR) + "/tools/qorpack '" + script.string() +
                            "' --mesh box=cube --mesh ball=sphere '" + package.string() + "' >/dev/null"));
  const struct Case {
    std::vector<const char*> lines;
  } cases[] = {
      {{"ADD CUBE 1 1 1"}},
      {{"ADD CUBE 1 1 1", "SET EXTERIOR"}},
      {{"ADD SPHERE 3 12", "MOVETO 0 0 0", "ADD CYLINDER 0.3 0.3 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0] + std::string(c.lines.size() > 1 ? std::string(" / ") + c.lines[1] : ""));
    LOAD_QOR(package.string().c_str());
    ASSERT_EQ(qor_load_failed, 0);
    SceneStartBlock();
    StartScriptAnim();
    ActualScene = &Scene;
    ASSERT_EQ(Scene.ComputeLighting, 1) << "the package brings its lighting";
    ASSERT_EQ(Scene.nbWorldObjects, 0);
    const CVector target = Scene.AddedObjects[0]->Coo, eye = target + CVector{2.5f, -2.0f, -3.0f};
    const std::vector<uint8_t> before = frame_of(eye, target);
    ASSERT_EQ(before.size(), size_t(kW) * kH * 4);
    std::memset(Scene.AddedVisible, 0, size_t(Scene.nbAddedObjects));
    const std::vector<uint8_t> hidden = frame_of(eye, target);
    std::memset(Scene.AddedVisible, 1, size_t(Scene.nbAddedObjects));
    ASSERT_GT(differing(before, hidden), 200) << "the packed objects are in view";
    edit(c.lines);
    ASSERT_GE(Scene.nbWorldObjects, 1) << "the batch made its world objects";
    const std::vector<uint8_t> after = frame_of(eye, target);
    EXPECT_LE(differing(before, after), 4);
    if (ANIM) StopBlock();
  }
}

// worldCopyToClipboard and addedCopyToClipboard as the player installs
// them, on the demo's objects, whose texture pixels the load freed after
// the upload: each row answers 0, and the text it hands to the pasteboard
// reads back (the editor's paste side) as the object, with the pixels its
// faces show, as the GPU holds them. A number naming no object copies a
// text without one.
TEST_F(EditFrames, ACopiedObjectReadsBackFromTheClipboard) {
  LOAD_QOR((std::string(QOR_SOURCE_DIR) + "/data/scene.qor").c_str());
  ASSERT_EQ(qor_load_failed, 0);
  SceneStartBlock();
  ActualScene = &Scene;
  static std::string pasted;
  EditorPasteboard = [](const char* text) { pasted = text; };
  for (int kind = 0; kind < 2; kind++) {
    const CObject3D* o = kind ? Scene.AddedObjects[0] : Scene.WorldObjects[0];
    ASSERT_NE(o, nullptr);
    pasted.clear();
    EXPECT_EQ(call(kind ? "addedCopyToClipboard" : "worldCopyToClipboard", Args().i(0)), 0);
    CObject3D back;
    ClipboardContent content;
    ASSERT_TRUE(ReadClipboardText(pasted.c_str(), &back, &content)) << kind;
    EXPECT_EQ(content.kind, kind);
    ASSERT_EQ(back.nVertices, o->nVertices);
    ASSERT_EQ(back.nFaces, o->nFaces);
    EXPECT_STREQ(back.Name, o->Name);
    for (int v = 0; v < o->nVertices; v++) ASSERT_EQ(back.Vertices[v].Stok.x, o->Vertices[v].Stok.x) << v;
    for (int f = 0; f < o->nFaces; f++) ASSERT_EQ(back.Faces[f].n2, o->Faces[f].n2) << f;
    // The first face's texture, renumbered to 0, against the GPU's copy of
    // its slot.
    ASSERT_FALSE(content.textures.empty());
    std::vector<uint8_t> gpu;
    int w = 0, h = 0;
    ASSERT_EQ(Scene.Textures[o->Faces[0].nT].pixels, nullptr) << "the load freed the pixels";
    ASSERT_TRUE(Render.ReadTexturePixels(o->Faces[0].nT, gpu, &w, &h));
    const ClipboardTexture& t = content.textures[size_t(back.Faces[0].nT)];
    EXPECT_EQ(t.width, w);
    EXPECT_EQ(t.height, h);
    EXPECT_TRUE(t.pixels == gpu);
    back.Free();
  }
  pasted.clear();
  EXPECT_EQ(call("addedCopyToClipboard", Args().i(99999)), 0);
  CObject3D none;
  ClipboardContent content;
  EXPECT_TRUE(ReadClipboardText(pasted.c_str(), &none, &content));
  EXPECT_FALSE(content.hasObject);
}

}  // namespace
