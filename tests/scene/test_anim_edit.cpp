// Bone-tree and morph keys in playback, and the editor's key operations:
// the scene into a key and back, the refusals while the scene runs, and the
// keys filled between two edited keys with a linked object following.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/anim_edit.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"
#include "tests/animation/tree_fixture.h"

namespace {

bool near(const CVector& a, const CVector& b, float eps = 1e-4f) {
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

// One world and two added objects, tracks for keys 0 to 9.
class AnimEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene.nbWorldObjects = 1;
    Scene.nbAddedObjects = 2;
    Scene.WorldObjects[0] = new CObject3D();
    for (int i = 0; i < 2; i++) Scene.AddedObjects[i] = new CObject3D();
    Scene.nbLinks = 0;
    Anim.FreeTracks();
    Anim.hasKeys = 0;
    std::memset(Anim.TAG, 0, sizeof Anim.TAG);
    ASSERT_TRUE(ANIM_SetNbFrames(Anim, 9, Scene));
    ANIM = 0;
    TOGGLE_ADDED = 0;
  }
  void TearDown() override {
    ANIM = 0;
    TOGGLE_ADDED = 0;
    ANIM_SetNbFrames(Anim, 0, Scene);
    Anim.NBFRAMES = 0;
    Scene.WorldTrees[0] = nullptr;
    Scene.WorldObjects[0]->Free();
    delete Scene.WorldObjects[0];
    for (int i = 0; i < 2; i++) {
      Scene.AddedObjects[i]->Free();
      delete Scene.AddedObjects[i];
      Scene.AddedObjects[i] = nullptr;
    }
    Scene.WorldObjects[0] = nullptr;
    Scene.nbWorldObjects = Scene.nbAddedObjects = Scene.nbLinks = 0;
    Scene.SelectedObject = -1;
  }
};

// Tree keys pose the tree between neighbouring keys along the track's own
// fraction, exactly at the first key when they are farther apart, and not
// at all outside the tree's 1,024 keys.
TEST_F(AnimEdit, TreeKeysPoseTheBoneTree) {
  CTree tree;
  anim_test::BuildTree(tree, {-1});
  for (int k = 0; k < 8; k++) tree.root->keyEuler[k] = {float(10 * k), 0, 0};
  Scene.WorldTrees[0] = &tree;
  struct Case {
    float a, b, t, expect;  // expect < 0: the pose is left alone
  } cases[] = {{2, 3, 0.25f, 22.5f}, {2, 7, 0.25f, 20}, {3, 2, 0.5f, 25}, {1024, 3, 0.5f, -1}, {-1, 3, 0.5f, -1}};
  for (const Case& c : cases) {
    tree.root->euler = {-5, 0, 0};
    Anim.worldMorph[0][1] = c.a;
    Anim.worldMorph[0][2] = c.b;
    InterpolationAnimationWorldObject(Scene, Anim, 0, 1, 2, c.t);
    EXPECT_NEAR(tree.root->euler.x, c.expect < 0 ? -5 : c.expect, 1e-3) << c.a << " " << c.b;
  }
}

// Morph keys blend the mesh between two of its keys; a cut key, an object
// morphed already this frame and keys outside the mesh's leave it alone.
TEST_F(AnimEdit, MorphKeysBlendTheAddedMesh) {
  CObject3D* o = Scene.AddedObjects[0];
  o->Init(1, 0);
  ASSERT_TRUE(o->AllocKeys(6));
  for (int k = 0; k < 6; k++) {
    o->Keys[k][0].Stok = {float(k), 0, 0};
    o->Keys[k][0].Norm = {0, 1, 0};
  }
  Scene.AddedAnimated[0] = 1;
  struct Case {
    float a, b, t;
    uint8_t cut, applied;
    float expect;  // < -50: unchanged
  } cases[] = {{1, 5, 0.25f, 0, 0, 2.0f},   {2, 3, 0.5f, 0, 0, 2.5f},  {1, 5, 0.25f, 1, 0, -99},
               {1, 5, 0.25f, 0, 1, -99},    {1, 6, 0.25f, 0, 0, -99},  {-0.5f, 1, 0.5f, 0, 0, -99}};
  for (const Case& c : cases) {
    o->Vertices[0].Stok = {-99, 0, 0};
    Anim.addedMorph[0][4] = c.a;
    Anim.addedMorph[0][5] = c.b;
    Anim.TAG[4] = c.cut;
    AddedMorphApplied[0] = c.applied;
    InterpolationAnimationWorldObjectAdded(Scene, Anim, 0, 4, 5, c.t);
    EXPECT_NEAR(o->Vertices[0].Stok.x, c.expect, 1e-4) << c.a << " " << c.b << " cut " << int(c.cut);
  }
  AddedMorphApplied[0] = 0;
  Anim.TAG[4] = 0;
}

TEST_F(AnimEdit, KeysTakeTheSceneAndGiveItBack) {
  CObject3D* w = Scene.WorldObjects[0];
  CObject3D* a = Scene.AddedObjects[0];
  w->Coo = {1, 2, 3};
  w->Rot = {10, 20, 30};
  a->Coo = {4, 5, 6};
  a->Rot = {0, 60, 0};
  Camera = {7, 8, 9};
  Target = {0, 1, 0};
  Scene.OrbitDistance = 12;
  ANIM_SetKey(Scene, Anim, 3);
  ANIM_SetCameraKey(Scene, Anim, 3);
  EXPECT_TRUE(near(Anim.worldPosition[0][3], {1, 2, 3}));
  EXPECT_TRUE(near(Anim.addedRotation[0][3], {0, 0, 0})) << "added rotations are kept as orientations";
  EXPECT_FLOAT_EQ(Anim.ZOOM[3], 12);

  w->Coo = a->Coo = {0, 0, 0};
  w->Rot = a->Rot = {0, 0, 0};
  ANIM_GetKey(Scene, Anim, 3);
  EXPECT_TRUE(near(w->Coo, {1, 2, 3}));
  EXPECT_TRUE(near(w->Rot, {10, 20, 30}));
  EXPECT_TRUE(near(a->Coo, {4, 5, 6}));
  // The orientation comes back as the same rotation.
  CMatrix want;
  want.Id();
  want.RotationDegre(0, 60, 0);
  CMatrix got;
  got.Id();
  got.RotationDegre(a->Rot);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got.m[i], want.m[i], 1e-4) << i;

  // Nothing while the scene runs, nothing past the last key.
  w->Coo = {5, 5, 5};
  ANIM = 1;
  ANIM_SetKey(Scene, Anim, 4);
  ANIM = 0;
  ANIM_SetKey(Scene, Anim, 10);
  EXPECT_FALSE(near(Anim.worldPosition[0][4], {5, 5, 5}));
}

// The keys strictly between the previous and the current key blend the two;
// an added object linked under the selected one keeps its distance to its
// anchor.
TEST_F(AnimEdit, InterpolFillsTheKeysBetweenAndLinkedObjectsFollow) {
  Scene.SelectedObject = 0;
  Anim.FRAME = 2;
  Anim.KEY = 6;
  Anim.worldPosition[0][2] = {0, 0, 0};
  Anim.worldPosition[0][6] = {8, 0, 0};
  Anim.worldPosition[0][4] = {-1, -1, -1};
  ANIM_Interpol(Scene, Anim);
  EXPECT_TRUE(near(Anim.worldPosition[0][3], {2, 0, 0}));
  EXPECT_TRUE(near(Anim.worldPosition[0][5], {6, 0, 0}));
  EXPECT_TRUE(near(Anim.worldPosition[0][6], {8, 0, 0})) << "the edited keys stay";

  // Added object 1 hangs from object 0 at offset (0, 0, 1).
  TOGGLE_ADDED = 1;
  Scene.nbLinks = 1;
  Scene.Links[0] = QORLink{};
  Scene.Links[0].owner = 0;
  Scene.Links[0].linked[0] = 1;
  Scene.Links[0].offsets[0] = {0, 0, 1};
  Scene.Links[0].count = 1;
  for (int k = 0; k <= 9; k++) {
    Anim.addedQuaternion[0][k].Id();
    Anim.addedQuaternion[1][k].Id();
  }
  Anim.addedPosition[0][2] = {0, 0, 0};
  Anim.addedPosition[0][6] = {4, 0, 0};
  Anim.addedPosition[1][2] = {0, 2, 1};  // 2 below its anchor
  Anim.addedPosition[1][6] = {4, 2, 1};
  ANIM_Interpol(Scene, Anim);
  for (int k = 3; k <= 5; k++) {
    const CVector anchor = Anim.addedPosition[0][k] + CVector{0, 0, 1};
    EXPECT_TRUE(near(Anim.addedPosition[0][k], {float(k - 2), 0, 0})) << k;
    EXPECT_NEAR((anchor - Anim.addedPosition[1][k]).Norme(), 2.0f, 1e-4) << k;
  }
}

}  // namespace

namespace {

// The secondary scenes' frame: a single play ends as soon as the clock
// passes the last key (the clock keeps its value), a looping play wraps
// after the last key's blend back into key 0.
TEST_F(AnimEdit, PlayActualEndsASinglePlayAtTheLastKey) {
  QOR* const kept_actual = ActualScene;
  anim_class* const kept_frames = Scene.KeyFrames;
  const int32_t kept_single = TAG_ANIM_SINGLE;
  ActualScene = &Scene;
  Scene.KeyFrames = &Anim;
  Anim.SPEED = 10;
  LEVELEDIT_TIME_DT = 1;
  Scene.WorldAnimated[0] = 1;
  Anim.worldPosition[0][0] = {1, 0, 0};
  Anim.worldPosition[0][9] = {9, 0, 0};
  struct Case {
    int single;
    float dt, after;
    int result, loops;
  } cases[] = {{1, 8.995f, 9.005f, 1, 0}, {1, 8.985f, 8.995f, 0, 0}, {0, 9.995f, 0.005f, 0, 1}};
  for (const Case& c : cases) {
    TAG_ANIM_SINGLE = c.single;
    Anim.loopCount = 0;
    ANIM_DT = c.dt;
    EXPECT_EQ(ANIM_PlayActual(), c.result) << c.dt;
    EXPECT_NEAR(ANIM_DT, c.after, 1e-4) << c.dt;
    EXPECT_EQ(Anim.loopCount, c.loops) << c.dt;
  }
  // After the wrap the object stands at key 0's blend towards key 1.
  EXPECT_NEAR(Scene.WorldObjects[0]->Coo.x, 1.0f - 0.005f, 1e-3);
  ActualScene = kept_actual;
  Scene.KeyFrames = kept_frames;
  TAG_ANIM_SINGLE = kept_single;
  ANIM_DT = 0;
}

}  // namespace
