// A secondary scene drawn inside the running scene on a real back end (an
// EGL context without a window): the slot's added box, placed through the
// placement built-ins, against the same buffer drawn straight through the
// render API with the world matrix numpy computes for that placement.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image.h"
#include "formats/png.h"
#include "mesh/object3d.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "script/runtime/builtin_kit.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/script_paths.h"
#include "tests/player/player_gl.h"
#include "tests/player/test_package.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "tools/demo_scene.h"

namespace fs = std::filesystem;

namespace {

using builtin_test::Args;
using builtin_test::call;
using player_test::engine_ready;
using player_test::kH;
using player_test::kW;
using player_test::read_frame;
using player_test::save_frame;

constexpr int kSlot = 5;

// tests/player/placement_reference.py on one line of numbers.
bool numpy_placement(const std::string& input, const fs::path& dir, CMatrix* out) {
  const std::string in = (dir / "placement.txt").string();
  FILE* f = std::fopen(in.c_str(), "w");
  if (!f) return false;
  std::fputs(input.c_str(), f);
  std::fclose(f);
  std::istringstream r(qor_peer::Run(QOR_SOURCE_DIR "/tests/player/placement_reference.py", "", in).out);
  for (float& v : out->m)
    if (!(r >> v)) return false;
  return true;
}

class SecondaryDraw : public ::testing::Test {
 protected:
  fs::path dir;
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    if (!engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    dir = fs::temp_directory_path() / ("qor_secondary_draw_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    CleanSecondariesFromMain();
    if (ANIM) StopBlock();
    AnimScript(0);
    Scene.Clean();
    fs::remove_all(dir);
  }
  std::string package(const char* name) {
    TestPackageOptions o;
    o.script = kEmptyScript;
    const std::string path = (dir / name).string();
    EXPECT_TRUE(WriteTestPackage(path, o));
    return path;
  }
  // Only the registered slot is drawn: the primary scene's own objects are
  // hidden before every frame.
  std::vector<uint8_t> frame() {
    std::vector<uint8_t> px;
    for (int i = 0; i < 2; i++) {
      std::fill(std::begin(Scene.WorldVisible), std::end(Scene.WorldVisible), 0);
      std::fill(std::begin(Scene.AddedVisible), std::end(Scene.AddedVisible), 0);
      Rendu();
      px = read_frame();
    }
    return px;
  }
};

// The slot's box turned and moved by the slot's base rotation, translation
// and matrix lands where numpy's product of the object's own matrix, the
// slot's placement and the base matrix puts the same buffer: the frames
// agree pixel for pixel (within the rounding of two draws), and moving the
// slot moves the box away from where it was.
TEST_F(SecondaryDraw, ASlotDrawsAtItsBasePlacementWhereNumpyPlacesItsMesh) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with numpy is needed");
  LOAD_QOR(package("scene.qor").c_str());
  ASSERT_EQ(qor_load_failed, 0);
  ASSERT_TRUE(ScriptSetSceneRoot(dir.c_str()));
  // The demo scene with a stored lightmap page: a slot builds the buffers
  // of a package that brings its lighting (the bundled demo computes it at
  // a primary load).
  {
    auto demo_scene = std::make_unique<QOR>();
    demo::Build(*demo_scene);
    demo::AddLighting(*demo_scene);
    std::string error;
    const bool saved = demo::SavePackage(*demo_scene, (dir / "demo.qor").string(), &error);
    demo_scene->Clean();
    ASSERT_TRUE(saved) << error;
  }
  SceneStartBlock();
  StartScriptAnim();
  TAG_CAMERA = 666;
  MEGA_GLOW = 0;
  TAG_ANIM_SHOWGRID = TAG_ANIM_LIGHTS = TAG_ANIM_OBJINFOS = 0;

  // The demo package's textured cube alone: the slot's other objects hidden.
  SecondaryLoadRequest r;
  r.scn = kSlot;
  r.name = "demo.qor";
  r.forceInline = true;
  r.waitDeferred = true;  // the slot's textures are on the GPU before the first frame
  ASSERT_EQ(SecondarySceneLoad(r), 0);
  SecondaryScene* s = SecondarySlot(kSlot);
  ASSERT_TRUE(s && s->scene && s->scene->AddedObjects[0] && s->scene->AddedVB[0]);
  QOR& sub = *s->scene;
  std::fill(std::begin(sub.WorldVisible), std::end(sub.WorldVisible), 0);
  for (int i = 1; i < sub.nbAddedObjects; i++) sub.AddedVisible[i] = 0;
  sub.AddedVisible[0] = 1;
  CObject3D* box = sub.AddedObjects[0];
  box->Placed = 0;
  box->Rot = {20, 35, 0};
  ASSERT_EQ(call("secondarySceneRegister", Args().i(kSlot)), 0);
  ASSERT_EQ(call("secondarySceneSetTranslation", Args().i(kSlot).f(0.4f).f(0.3f).f(-0.2f)), 0);
  ASSERT_EQ(call("secondarySceneSetRotation", Args().i(kSlot).f(0).f(0).f(15)), 0);
  // A base matrix as a script holds it, column by column: a turn about y
  // and a lift along y in the last column.
  const float c = 0.8660254f, sn = 0.5f;
  float base[16] = {c, 0, -sn, 0, 0, 1, 0, 0, sn, 0, c, 0, 0, 0.25f, 0, 1};
  s->baseMatrix = builtins::FromScript(base);
  float back[16] = {};
  ASSERT_EQ(call("secondarySceneGetBaseMatrix", Args().i(kSlot).s(back, 16)), 0);
  for (int k = 0; k < 16; k++) EXPECT_FLOAT_EQ(back[k], base[k]) << k;

  std::ostringstream in;
  in << box->Rot.x << ' ' << box->Rot.y << ' ' << box->Rot.z << ' ' << box->Coo.x << ' ' << box->Coo.y << ' '
     << box->Coo.z << " 0 0 15 0.4 0.3 -0.2";
  for (float v : base) in << ' ' << v;
  CMatrix world;
  ASSERT_TRUE(numpy_placement(in.str(), dir, &world));
  // The camera looks at where numpy puts the cube, from a little away.
  Scene.ViewTarget = world.getTranslation();
  Scene.ViewPoint = Scene.ViewTarget + CVector{1.0f, -2.5f, 2.0f};
  // The scene's light at the eye: every face the camera sees is lit, so the
  // cube's outline stands out from the clear colour in both frames.
  ASSERT_GT(Scene.nbLights, 0);
  Scene.Lights[0].Position = Scene.ViewPoint;
  Scene.Lights[0].Range = 100;

  const std::vector<uint8_t> drawn = frame();
  ASSERT_EQ(drawn.size(), size_t(kW) * kH * 4);

  // The same buffer straight through the render API, lit as the frame lit it.
  player_test::begin_direct_frame();
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 5);
  if (s->textures) Render.SetTextureContainer(s->textures);
  CVertexBuffer* vb = s->scene->AddedVB[0];
  Render.LoadWorldMatrix(world);
  if (vb->Type & VB_EFFECT) {
    vb->setMatrixWorld("WORLD");
    vb->setMatrixViewProj("VIEWPROJ");
    SetEffectLights(&Render, vb, world.getTranslation());
    vb->setRGB("AMBIENT", Render.Ambient[0], Render.Ambient[1], Render.Ambient[2]);
  }
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  Render.LoadWorldMatrixId();
  SelectPrimaryContainers();
  Render.END();
  Render.FlipDoubleBuffer();
  const std::vector<uint8_t> direct = read_frame();
  ASSERT_EQ(direct.size(), drawn.size());
  save_frame(drawn, "secondary_placed.png");
  save_frame(direct, "secondary_direct.png");

  auto covered = [](const std::vector<uint8_t>& px, size_t i) { return px[i] + px[i + 1] + px[i + 2] > 12; };
  int inBoth = 0, inOne = 0, worst = 0;
  for (size_t i = 0; i < drawn.size(); i += 4) {
    const bool a = covered(drawn, i), b = covered(direct, i);
    inBoth += a && b;
    inOne += a != b;
    for (size_t k = 0; k < 3; k++) worst = std::max(worst, std::abs(int(drawn[i + k]) - int(direct[i + k])));
  }
  EXPECT_GT(inBoth, kW * kH / 30) << "the box covers part of the frame";
  EXPECT_LE(inOne, 4) << "the box's outline is where numpy puts it";
  EXPECT_LE(worst, 12);
  // ImageMagick's count of the pixels that differ by more than 5%.
  if (qor_test::have_tool("compare")) {
    const std::string bin = QOR_BINARY_DIR;
    const std::string ae = qor_test::run_output("compare -metric AE -fuzz 5% " + bin + "/secondary_placed.png " + bin +
                                                "/secondary_direct.png null: 2>&1");
    EXPECT_LE(std::atof(ae.c_str()), 4.0) << ae;
  }

  // Moved along x by the slot's translation, the box leaves most of its pixels.
  ASSERT_EQ(call("secondarySceneSetTranslation", Args().i(kSlot).f(3.0f).f(0.3f).f(-0.2f)), 0);
  const std::vector<uint8_t> moved = frame();
  int stayed = 0;
  for (size_t i = 0; i < moved.size(); i += 4) stayed += covered(moved, i) && covered(drawn, i);
  EXPECT_LT(stayed, inBoth / 2);
}

// restoreCameraSettings rebuilds the view at once: the orbit of the scene's
// angles and distance around the selected added object (with the camera
// offset), the scene's camera and target, the view the render API draws
// with and the matrices scripts read. The target then lies straight ahead
// of the camera at the orbit distance.
TEST_F(SecondaryDraw, RestoreCameraSettingsRebuildsTheViewAroundTheSelection) {
  LOAD_QOR(package("scene.qor").c_str());
  ASSERT_EQ(qor_load_failed, 0);
  ASSERT_GT(Scene.nbAddedObjects, 0);
  TAG_CAMERA = 0;
  TAG_ATTACH_CAMERA = TAG_ATTACH_TARGET = -1;
  ZOBIOS = 0;
  ROLL = 0;
  TOGGLE_ADDED = 1;
  Scene.SelectedObject = 0;
  Scene.AddedObjects[0]->Coo = {1, -1.5f, 2};
  Decalage = {0, 0.5f, 0};
  Scene.OrbitAngleX = 1024;  // a quarter turn (2,048 to a half turn)
  Scene.OrbitAngleY = -256;  // pi / 8 down
  Scene.OrbitDistance = 6;
  ASSERT_EQ(call("restoreCameraSettings", Args()), 0);
  const CVector target{1, -1.0f, 2};
  EXPECT_NEAR((Target - target).Norme(), 0, 1e-5f);
  const float b = -3.14159265f / 8;
  const CVector offset{std::cos(b) * 6, std::sin(b) * 6, 0};  // sin(pi / 2) = 1, cos(pi / 2) = 0
  EXPECT_NEAR((Camera - (target + offset)).Norme(), 0, 1e-4f);
  EXPECT_NEAR((Scene.ViewPoint - Camera).Norme(), 0, 1e-6f);
  EXPECT_NEAR((Scene.ViewTarget - Target).Norme(), 0, 1e-6f);
  for (int k = 0; k < 16; k++) EXPECT_FLOAT_EQ(Render.ViewMatrix.m[k], MVIEW.m[k]) << k;
  const CMatrix wv = Render.WorldMatrix * Render.ViewMatrix;
  for (int k = 0; k < 16; k++) EXPECT_FLOAT_EQ(WORLD_VIEW.m[k], wv.m[k]) << k;
  const CVector4 seen = CVector4{target.x, target.y, target.z, 1} * MVIEW;
  EXPECT_NEAR(seen.x, 0, 1e-4f);
  EXPECT_NEAR(seen.y, 0, 1e-4f);
  EXPECT_NEAR(std::fabs(seen.z), 6, 1e-4f);

  // Without a player to rebuild the view the built-in says so.
  void (*installed)() = ViewMatrixUpdate;
  ViewMatrixUpdate = nullptr;
  EXPECT_EQ(call("restoreCameraSettings", Args()), -1);
  ViewMatrixUpdate = installed;
  TOGGLE_ADDED = 0;
  Scene.SelectedObject = -1;
  Decalage = {0, 0, 0};
}

// The demo package as a class: one call loads it into a slot, runs its OPEN
// (the slot's program then answers its handler) and registers it, so the
// frames draw it with the primary scene; unloading runs CLOSE and leaves
// the primary scene's containers current.
TEST_F(SecondaryDraw, TheDemoPackageLoadsRunsAndUnloadsAsAClass) {
  LOAD_QOR(package("scene.qor").c_str());
  ASSERT_EQ(qor_load_failed, 0);
  ASSERT_TRUE(ScriptSetSceneRoot(dir.c_str()));
  fs::copy_file(fs::path(QOR_SOURCE_DIR) / "data" / "scene.qor", dir / "demo.qor");
  SceneStartBlock();
  StartScriptAnim();
  char name[] = "demo.qor";
  ASSERT_EQ(call("secondarySceneLoadAsClass", Args().i(kSlot).t(name)), 0);
  SecondaryScene* s = SecondarySlot(kSlot);
  ASSERT_TRUE(s && s->scene && s->program);
  EXPECT_GE(s->scene->nbAddedObjects, 2) << "the demo's cube and sphere";
  EXPECT_EQ(Scene.RegisteredScenes.count, 1);
  EXPECT_EQ(ActualScene, &Scene);
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(kSlot).t("onPause")), 0) << "a method of the class";
  EXPECT_EQ(frame().size(), size_t(kW) * kH * 4);
  EXPECT_EQ(call("secondarySceneUnloadClass", Args().i(kSlot)), 0);
  EXPECT_EQ(Render.Textures, RenderDefaultTextureContainer);
  EXPECT_EQ(ActualScene, &Scene);
}

}  // namespace
