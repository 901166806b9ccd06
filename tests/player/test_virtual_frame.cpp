// Virtual objects in the player's frames: two placeholders of a scene drawn
// as a preview stand for two shapes of the demo package, which one
// background load brings into the top slot; the frame read back equals the
// same meshes drawn straight through the render API at the placements
// numpy computes from the placeholders. The full render draws the referent
// scene's clones over the same pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "formats/image.h"
#include "mesh/object3d.h"
#include "player/preview.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/secondary.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"
#include "tests/player/player_gl.h"
#include "tests/player/test_package.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "tests/support/two_bones.h"

namespace fs = std::filesystem;

namespace {

using player_test::engine_ready;
using player_test::kH;
using player_test::kW;
using player_test::read_frame;

void write_raw(const fs::path& p, const void* data, size_t n) {
  std::ofstream(p, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(n));
}

// The placeholders: where each stands, how it is turned and the scale of
// its virtual object, and the demo shape it stands for.
struct Holder {
  const char* referent;
  CVector at, rot;
  float scale;
};
constexpr Holder kHolders[2] = {{"cube", {-1.3f, -1.0f, 0.0f}, {0, 35, 0}, 1.0f},
                                {"pyramid", {1.2f, -1.2f, 0.4f}, {20, -60, 10}, 0.7f}};

// numpy's placement of each placeholder: rotation X(x) Y(y) Z(z) in degrees
// (row vectors, multiplied on the right), uniform scale, then translation.
constexpr char kPlacements[] =
    "import numpy as np,sys\n"
    "d=sys.argv[1]\n"
    "h=np.fromfile(d+'/holders.raw',np.float32).reshape(-1,7)\n"
    "out=[]\n"
    "for x,y,z,rx,ry,rz,s in h:\n"
    "  a,b,c=np.radians([rx,ry,rz])\n"
    "  X=np.array([[1,0,0],[0,np.cos(a),-np.sin(a)],[0,np.sin(a),np.cos(a)]])\n"
    "  Y=np.array([[np.cos(b),0,np.sin(b)],[0,1,0],[-np.sin(b),0,np.cos(b)]])\n"
    "  Z=np.array([[np.cos(c),-np.sin(c),0],[np.sin(c),np.cos(c),0],[0,0,1]])\n"
    "  M=np.eye(4); M[:3,:3]=X@Y@Z*s; M[3,:3]=[x,y,z]\n"
    "  out.append(M)\n"
    "np.array(out,np.float32).tofile(d+'/placements.raw')\n";

// The two frames: the same pixels within 2 levels, each shape covering
// pixels on its own side of the frame, and nothing else drawn.
constexpr char kCompare[] =
    "import numpy as np,sys\n"
    "d,w,h=sys.argv[1],int(sys.argv[2]),int(sys.argv[3])\n"
    "f=np.fromfile(d+'/frame.raw',np.uint8).reshape(h,w,4)[:,:,:3].astype(int)\n"
    "g=np.fromfile(d+'/direct.raw',np.uint8).reshape(h,w,4)[:,:,:3].astype(int)\n"
    "worst=int(np.abs(f-g).max())\n"
    "lit=g.sum(axis=2)>30\n"
    "left,right=int(lit[:,:w//2].sum()),int(lit[:,w//2:].sum())\n"
    "print('ok' if worst<=2 and left>40 and right>20 else 'bad',worst,left,right)\n";

class VirtualFrames : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
    dir = fs::temp_directory_path() / ("qor_virtual_frame_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The frame's background loads and referent passes, as the player sets them.
    frame_calls.loading_on_the_fly = [] { ProcessLoadingOnTheFly(); };
    frame_calls.referent_scenes = [] { ManageReferentScenes(); };
  }
  void TearDown() override {
    secondarySceneLoadTerminate();
    ResetVirtualObjects();
    if (ANIM) StopBlock();
    AnimScript(0);
    CleanSecondariesFromMain();
    Scene.Clean();
    oldnbwoadded = -1;
    frame_calls = FrameCalls{};
    fs::remove_all(dir);
  }
};

// The referents drawn straight: the referent scene's textures, a buffer of
// each mesh of the same format, the preview's effect text and parameters,
// and numpy's placements.
std::vector<uint8_t> direct_frame(SecondaryScene* slot, const std::vector<CObject3D*>& meshes, const float* m) {
  player_test::begin_direct_frame();
  Render.SetParams(PARAM_DEPTH, 1);
  SelectSecondaryContainers(slot);
  CVertexBuffer effect;
  effect.BasicEffect();
  EXPECT_EQ(effect.SetVertexProgram(script_vo_added), nullptr);
  effect.resetAssignation();
  effect.setTextureAssociation("Tex", 1);
  for (size_t i = 0; i < meshes.size(); i++) {
    CVertexBuffer* vb = Render.CreateMultiGroupFrom(meshes[i], 0xa0008d);
    if (!vb) continue;
    CMatrix world;
    std::memcpy(world.m, m + 16 * i, sizeof world.m);
    effect.setVector4("LightDir", CVector4{Scene.SunDirection.x, Scene.SunDirection.y, Scene.SunDirection.z, 0});
    effect.setVector4("Color", CVector4{0.6f, 0.6f, 0.6f, 0.6f});
    effect.setVector4("Ambient", CVector4{0.4f, 0.4f, 0.4f, 0.4f});
    effect.setMatrixViewProj("VIEWPROJ");
    effect.setMatrix("WORLD", world);
    Render.SetParams(PARAM_CULL, 1);
    Render.SetParams(PARAM_CULL, 5);
    Render.SetVertexBuffer(vb);
    Render.SetEffect(&effect);
    Render.DrawVertexBuffer();
    Render.SetEffect(nullptr);
    Render.Flush();
    vb->Release();
    delete vb;
  }
  effect.Release();
  SelectPrimaryContainers();
  Render.LoadWorldMatrixId();
  Render.END();
  Render.FlipDoubleBuffer();
  return read_frame();
}

TEST_F(VirtualFrames, TwoPlaceholdersDrawTheDemoShapesWhereNumpyPlacesThem) {
  fs::copy_file(fs::path(QOR_SOURCE_DIR) / "data/scene.qor", dir / "scene.qor");
  TestPackageOptions o;
  o.script = kEmptyScript;
  o.added_count = 2;
  const std::string room = (dir / "room.qor").string();
  ASSERT_TRUE(WriteTestPackage(room, o));
  LOAD_QOR(room.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  ASSERT_EQ(Scene.nbAddedObjects, 2);
  SceneStartBlock();
  StartScriptAnim();
  TAG_CAMERA = 666;
  Scene.ViewPoint = {0, -2.5f, -5.0f};
  Scene.ViewTarget = {0, -1.0f, 0};
  MEGA_GLOW = 0;
  TAG_ANIM_SHOWGRID = TAG_ANIM_LIGHTS = TAG_ANIM_OBJINFOS = 0;
  Rendu();  // the first pass takes the placeholders' count

  for (int i = 0; i < 2; i++) {
    CObject3D* p = Scene.AddedObjects[i];
    p->Coo = kHolders[i].at;
    p->Rot = kHolders[i].rot;
    ASSERT_EQ(AddVirtualObject(&Scene, i, "scene.qor", kHolders[i].referent, ""), i);
  }
  Rendu();  // the pass starts the background load
  const int top = QOR_SECONDARY_SLOTS - 1;
  ASSERT_NE(SCENES[top], nullptr);
  EXPECT_EQ(SCENES[top - 1], nullptr) << "one load for both";
  secondarySceneLoadTerminate();
  ASSERT_EQ(SCENES[top]->referentState, 1) << "opened once loaded";
  for (int i = 0; i < 2; i++) ScaleVirtualObjects(&Scene, i, kHolders[i].scale);
  UploadClonesFromSecondaryScenes();
  QOR* ref = SCENES[top]->scene;
  ASSERT_EQ(ref->nbClones, 2);
  std::vector<CObject3D*> meshes;
  for (int i = 0; i < 2; i++) {
    const VirtualObject& v = OnTheFlyObjects[i];
    EXPECT_EQ(v.slot, top);
    EXPECT_EQ(v.cloneIndex, i) << "clones in table order";
    ASSERT_EQ(v.referentKind, 1) << kHolders[i].referent << " is an added object of the demo";
    meshes.push_back(ref->AddedObjects[v.referentIndex]);
    EXPECT_STREQ(meshes.back()->Name, kHolders[i].referent);
  }

  // Only the virtual objects are drawn: the room and the placeholders hide.
  Scene.ComputeLighting = 0;
  auto hide = [] {
    std::memset(Scene.WorldVisible, 0, sizeof Scene.WorldVisible);
    Scene.AddedVisible[0] = Scene.AddedVisible[1] = 0;
  };
  std::vector<uint8_t> frame;
  for (int i = 0; i < 2; i++) {
    hide();
    Rendu();
    frame = read_frame();
  }
  ASSERT_EQ(frame.size(), size_t(kW) * kH * 4);

  std::vector<float> holders;
  for (const Holder& h : kHolders)
    holders.insert(holders.end(), {h.at.x, h.at.y, h.at.z, h.rot.x, h.rot.y, h.rot.z, h.scale});
  write_raw(dir / "holders.raw", holders.data(), holders.size() * sizeof(float));
  ASSERT_EQ(qor_peer::RunCode(kPlacements, qor_peer::Quote(dir.string())).status, 0);
  const std::vector<uint8_t> m = qor_test::read_bytes((dir / "placements.raw").string());
  ASSERT_EQ(m.size(), 2 * 16 * sizeof(float));
  const std::vector<uint8_t> direct = direct_frame(SCENES[top], meshes, reinterpret_cast<const float*>(m.data()));
  ASSERT_EQ(direct.size(), frame.size());
  write_raw(dir / "frame.raw", frame.data(), frame.size());
  write_raw(dir / "direct.raw", direct.data(), direct.size());
  const std::string args = "'" + dir.string() + "' " + std::to_string(kW) + " " + std::to_string(kH);
  const std::string says = qor_test::without_trailing_newlines(qor_peer::RunCode(kCompare, args).out);
  RecordProperty("frames", says);
  EXPECT_EQ(says.substr(0, 3), "ok ") << "verdict, worst difference, lit pixels left and right: " << says;

  // The full render draws the referent scene's clones where the preview
  // drew them: the registered slot's clone pass, with the scene's light.
  // The shading differs; the covered pixels are the direct frame's, but for
  // the outlines.
  Scene.ComputeLighting = 1;
  std::vector<uint8_t> full;
  for (int i = 0; i < 2; i++) {
    hide();
    Rendu();
    full = read_frame();
  }
  ASSERT_EQ(full.size(), direct.size());
  int covered = 0, mismatches = 0;
  for (size_t i = 0; i < direct.size(); i += 4) {
    const bool want = direct[i] + direct[i + 1] + direct[i + 2] > 6;
    const bool got = full[i] + full[i + 1] + full[i + 2] > 6;
    covered += want;
    mismatches += want != got;
  }
  ASSERT_GT(covered, 60);
  EXPECT_LE(mismatches, covered / 5) << "covered " << covered;
  Scene.ComputeLighting = 0;

  // A placeholder whose referent scene is listed for freeing draws nothing
  // once the scene is gone.
  DeleteReferentOntheFly(&Scene, 0);
  DeleteReferentOntheFly(&Scene, 1);
  hide();
  Rendu();
  EXPECT_EQ(SCENES[top], nullptr) << "freed by the frame's passes";
  const std::vector<uint8_t> empty = read_frame();
  int lit = 0;
  for (size_t i = 0; i < empty.size(); i += 4) lit += empty[i] + empty[i + 1] + empty[i + 2] > 30;
  EXPECT_EQ(lit, 0);
}

// A world referent without morph keys but with a bone tree is drawn posed
// by its tree at its first key: skinned by the palette for two bones, posed
// on the processor for 193, the same picture; without its tree it is not
// drawn.
TEST_F(VirtualFrames, AWorldReferentWithABoneTreeIsDrawnPosed) {
  fs::copy_file(fs::path(QOR_SOURCE_DIR) / "data/scene.qor", dir / "scene.qor");
  TestPackageOptions o;
  o.script = kEmptyScript;
  o.added_count = 1;
  const std::string room = (dir / "room.qor").string();
  ASSERT_TRUE(WriteTestPackage(room, o));
  LOAD_QOR(room.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  SceneStartBlock();
  StartScriptAnim();
  TAG_CAMERA = 666;
  Scene.ViewPoint = {0, -2.5f, -5.0f};
  Scene.ViewTarget = {0, -1.0f, 0};
  MEGA_GLOW = 0;
  TAG_ANIM_SHOWGRID = TAG_ANIM_LIGHTS = TAG_ANIM_OBJINFOS = 0;
  Rendu();
  CObject3D* holder = Scene.AddedObjects[0];
  holder->Coo = {0, -1.0f, 0};
  holder->Rot = {0, 20, 0};
  ASSERT_EQ(AddVirtualObject(&Scene, 0, "scene.qor", "cube", ""), 0);
  Rendu();
  secondarySceneLoadTerminate();
  const int top = QOR_SECONDARY_SLOTS - 1;
  ASSERT_NE(SCENES[top], nullptr);
  ASSERT_EQ(SCENES[top]->referentState, 1);
  QOR* ref = SCENES[top]->scene;
  VirtualObject& v = OnTheFlyObjects[0];
  ASSERT_EQ(v.referentKind, 1);
  const CObject3D* cube = ref->AddedObjects[v.referentIndex];
  ASSERT_GT(cube->nFaces, 0);

  // A strip of 2 x 9 vertices in the referent's world table, in the
  // cube's texture, its first bone's weight falling from left to right.
  const int wo = ref->nbWorldObjects;
  ASSERT_LT(wo, QOR_MAX_OBJECTS);
  CObject3D* strip = new CObject3D();
  constexpr int kColumns = 8;
  strip->Init(2 * (kColumns + 1), 4 * kColumns);
  for (int c = 0; c <= kColumns; c++)
    for (int r = 0; r < 2; r++) {
      CVertex& x = strip->Vertices[2 * c + r];
      x = CVertex{};
      const float at = -1.5f + 3.0f * float(c) / kColumns;
      x.Stok = {at, r ? 0.35f : -0.35f, 0.5f};
      x.Norm = {0.3f * at, 0, -1};
      x.Map = {0.5f, 0.5f};
      x.SetDiffuse(1.0f - float(c) / kColumns, 1, 1, 1);
      const uint16_t bones[4] = {0, 1, 0, 0};
      PackBones(x.Map2, bones);
    }
  for (int c = 0, f = 0; c < kColumns; c++) {
    const int a = 2 * c, b = a + 1, d = a + 2, e = a + 3;
    const int both[4][3] = {{a, b, d}, {b, e, d}, {a, d, b}, {b, d, e}};
    for (const int* t : both) {
      strip->Faces[f] = CFace{};
      strip->Faces[f].Init(t[0], t[1], t[2]);
      strip->Faces[f].nT = cube->Faces[0].nT;
      strip->Faces[f].nL = cube->Faces[0].nL;
      f++;
    }
  }
  strip->SetFaces();
  strip->Radius = 2;
  ref->WorldObjects[wo] = strip;
  ref->nbWorldObjects = wo + 1;
  v.referentKind = 0;
  v.referentIndex = wo;

  Scene.ComputeLighting = 0;
  auto frame_with = [&](CTree* t) {
    ReleaseWorldTreeBuffer(*ref, wo);
    ref->WorldTrees[wo] = t;
    std::vector<uint8_t> px;
    for (int i = 0; i < 2; i++) {
      std::memset(Scene.WorldVisible, 0, sizeof Scene.WorldVisible);
      Scene.AddedVisible[0] = 0;
      Rendu();
      px = read_frame();
    }
    return px;
  };
  CTree* two = TwoBoneTree();
  CTree* many = TwoBoneTree(191);
  const std::vector<uint8_t> palette = frame_with(two);
  const std::vector<uint8_t> processor = frame_with(many);
  const std::vector<uint8_t> none = frame_with(nullptr);
  delete two;
  delete many;
  ASSERT_EQ(palette.size(), size_t(kW) * kH * 4);
  int lit = 0, worst = 0, still = 0;
  for (size_t i = 0; i < palette.size(); i += 4) {
    lit += palette[i] + palette[i + 1] + palette[i + 2] > 30;
    still += none[i] + none[i + 1] + none[i + 2] > 30;
    for (size_t k = 0; k < 3; k++) worst = std::max(worst, std::abs(int(palette[i + k]) - int(processor[i + k])));
  }
  EXPECT_GT(lit, 20) << "the strip shows";
  EXPECT_LE(worst, 3) << "the palette and the processor's pose";
  EXPECT_EQ(still, 0) << "no morph keys and no tree: not drawn";
}

}  // namespace
