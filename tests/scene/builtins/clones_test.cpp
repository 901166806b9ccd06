// Clone rows through the registry: assigning objects and the count,
// placement, values, the refusal of bad numbers with nothing changed, and
// the banks (saved, cleared and restored; their copies outlive the
// records' pivot blocks).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/clone_banks.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

class Clones : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 2; i++) {
      scene->WorldObjects[i] = new CObject3D();
      scene->WorldObjects[i]->Radius = 2.0f + i;
      scene->AddedObjects[i] = new CObject3D();
      scene->AddedObjects[i]->Radius = 7.0f;
      scene->AddedObjects[i]->OptMaxi = {0, 0.75f, 0};
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 2;
    scene->resetClones();
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    ActualScene = saved;
    CleanBanksClones();
    for (int i = 0; i < 2; i++) {
      delete scene->WorldObjects[i];
      delete scene->AddedObjects[i];
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
  }
  QORClone& C(int n) { return scene->Clones[n]; }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(Clones, AssigningAnObjectResetsTheRecordAndGrowsTheCount) {
  scene->nbClones = 3;
  C(10).values[2] = 9;
  C(10).scale = {4, 4, 4};
  C(10).functions[0] = this;
  EXPECT_EQ(call("setCloneWO", Args().i(10).i(1)), 0);
  EXPECT_EQ(scene->nbClones, 11);
  EXPECT_EQ(C(10).object, 1);
  EXPECT_EQ(C(10).type, 0);
  EXPECT_EQ(C(10).values[2], 0);
  EXPECT_EQ(C(10).functions[0], nullptr);
  EXPECT_FLOAT_EQ(C(10).scale.x, 1.0f);
  EXPECT_FLOAT_EQ(C(10).height, 3.0f);  // the object's radius
  EXPECT_EQ(C(10).shadow, 1);
  EXPECT_EQ(C(10).effect, -1);
  EXPECT_EQ(C(10).drawFlag, 1);

  scene->nbClones = 5;
  EXPECT_EQ(call("setCloneWOAsAdditionnal", Args().i(1).i(0)), 0);
  EXPECT_EQ(scene->nbClones, 5);
  EXPECT_EQ(call("getCloneType", Args().i(1)), 2);
  EXPECT_FLOAT_EQ(C(1).height, 7.0f);
  EXPECT_EQ(call("setCloneWOAddedAsMorph", Args().i(2).i(1)), 0);
  EXPECT_EQ(call("getCloneType", Args().i(2)), 3);
  EXPECT_EQ(call("getCloneWO", Args().i(2)), 1);
}

// Every row refuses a clone number outside 0..16383 with -1 and changes
// nothing; the assigning rows refuse an object slot that holds nothing.
TEST_F(Clones, BadNumbersAnswerTheFailureValueAndChangeNothing) {
  ASSERT_EQ(call("setCloneWO", Args().i(0).i(0)), 0);
  float vec[3] = {1, 2, 3};
  const int bad_clones[] = {-1, QOR_MAX_CLONES, 1 << 30};
  for (int c : bad_clones) {
    SCOPED_TRACE(c);
    EXPECT_EQ(call("setCloneWO", Args().i(c).i(0)), -1);
    EXPECT_EQ(call("setClonePosition", Args().i(c).f(1).f(2).f(3)), -1);
    EXPECT_EQ(call("setClonePositionV", Args().i(c).s(vec, 3)), -1);
    EXPECT_EQ(call("setCloneScaleS", Args().i(c).f(2)), -1);
    EXPECT_EQ(call("setCloneHeight", Args().i(c).f(2)), -1);
    EXPECT_EQ(call("getCloneWO", Args().i(c)), -1);
    EXPECT_EQ(call("getClonePosition", Args().i(c).s(vec, 3)), -1);
    EXPECT_EQ(call("setCloneValue", Args().i(c).i(0).i(5)), -1);
    EXPECT_EQ(call("getCloneValue", Args().i(c).i(0)), 0);
    EXPECT_FLOAT_EQ(callf("getClonePositionDistance", Args().i(c).s(vec, 3).s(vec, 3)), -1.0f);
    EXPECT_EQ(call("getCloneLight", Args().i(c)), -1);
  }
  const int bad_objects[] = {-1, 2, QOR_MAX_OBJECTS};
  for (int n : bad_objects) {
    EXPECT_EQ(call("setCloneWO", Args().i(0).i(n)), -1);
    EXPECT_EQ(call("setCloneWOAsAdditionnal", Args().i(0).i(n)), -1);
  }
  CObject3D* kept = scene->WorldObjects[1];
  scene->WorldObjects[1] = nullptr;  // an empty slot inside the count
  EXPECT_EQ(call("setCloneWO", Args().i(5).i(1)), -1);
  scene->WorldObjects[1] = kept;
  EXPECT_EQ(scene->nbClones, 1);
  EXPECT_EQ(C(0).object, 0);
  EXPECT_FLOAT_EQ(vec[0], 1.0f);
  EXPECT_EQ(call("setNBClones", Args().i(-1)), -1);
  EXPECT_EQ(call("setNBClones", Args().i(QOR_MAX_CLONES + 1)), -1);
  EXPECT_EQ(scene->nbClones, 1);
  EXPECT_EQ(call("setNBClones", Args().i(QOR_MAX_CLONES)), 0);
}

TEST_F(Clones, PlacementRows) {
  float pos[3] = {3, 100, 4}, cam[3] = {0, 0, 0}, out[3] = {};
  ASSERT_EQ(call("setCloneWO", Args().i(0).i(0)), 0);
  EXPECT_EQ(call("setClonePositionV", Args().i(0).s(pos, 3)), 0);
  EXPECT_FLOAT_EQ(callf("getClonePositionDistance", Args().i(0).s(out, 3).s(cam, 3)), 5.0f);
  EXPECT_FLOAT_EQ(out[1], 100.0f);
  EXPECT_NEAR(callf("getClonePositionFullDistance", Args().i(0).s(out, 3).s(cam, 3)), std::sqrt(10025.0f), 1e-3);

  EXPECT_EQ(call("setClonePositionBOTScale", Args().i(0).s(pos, 3).f(45).f(2)), 0);
  EXPECT_EQ(call("getCloneRotation", Args().i(0).s(out, 3)), 0);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 45.0f);
  EXPECT_EQ(call("getCloneScale", Args().i(0).s(out, 3)), 0);
  EXPECT_FLOAT_EQ(out[2], 2.0f);

  // On the ground: a world object's clone keeps y; an added object's clone
  // stands on the top of its vertex box.
  EXPECT_EQ(call("setClonePositionGround", Args().i(0).f(1).f(5).f(2)), 0);
  EXPECT_FLOAT_EQ(C(0).position.y, 5.0f);
  EXPECT_EQ(C(0).onGround, 1);
  ASSERT_EQ(call("setCloneWOAsAdditionnal", Args().i(1).i(0)), 0);
  EXPECT_EQ(call("setClonePositionGround", Args().i(1).f(1).f(5).f(2)), 0);
  EXPECT_FLOAT_EQ(C(1).position.y, 4.25f);

  EXPECT_EQ(call("setCloneHeight", Args().i(0).f(0)), 0);
  EXPECT_FLOAT_EQ(C(0).height, 0.0f);
  EXPECT_EQ(call("setCloneHeight", Args().i(0).f(-1)), 0);
  EXPECT_FLOAT_EQ(C(0).height, 2.0f);
}

TEST_F(Clones, ValuesOutsideZeroToThreeAreRefused) {
  ASSERT_EQ(call("setCloneWO", Args().i(0).i(0)), 0);
  EXPECT_EQ(call("setCloneValue", Args().i(0).i(3).i(42)), 0);
  EXPECT_EQ(call("getCloneValue", Args().i(0).i(3)), 42);
  for (int n : {-1, 4}) {
    EXPECT_EQ(call("setCloneValue", Args().i(0).i(n).i(7)), -1);
    EXPECT_EQ(call("getCloneValue", Args().i(0).i(n)), 0);
    EXPECT_EQ(call("setCloneFloatValue", Args().i(0).i(n).f(7)), -1);
    EXPECT_FLOAT_EQ(callf("getCloneFloatValue", Args().i(0).i(n)), 0.0f);
  }
  EXPECT_EQ(call("setCloneFloatValue", Args().i(0).i(0).f(0.5f)), 0);
  EXPECT_FLOAT_EQ(callf("getCloneFloatValue", Args().i(0).i(0)), 0.5f);
  EXPECT_EQ(call("setCloneShadow", Args().i(0).i(0x102)), 0);
  EXPECT_EQ(C(0).shadow, 2);  // the low byte
  EXPECT_EQ(call("setCloneOnlyShadow", Args().i(0).i(2)), 0);
  EXPECT_EQ(C(0).onlyShadow, 0);  // only 1 is on
}

// Outside the clone passes there is no clone being drawn.
TEST_F(Clones, TheCloneBeingDrawnIsNoneOutsideThePasses) {
  float out[3] = {9, 9, 9};
  EXPECT_EQ(call("getActualCloneIndex", Args()), -1);
  EXPECT_EQ(call("getActualCloneCoo", Args().s(out, 3)), -1);
  EXPECT_FLOAT_EQ(out[0], 9.0f);
}

// A bank keeps its own copies: resetting the records (which frees their
// pivot blocks) and restoring gives back every field and a pivot block of
// its own. Run under ASan, a shared block would be a use after free.
TEST_F(Clones, ABankSavedClearedAndRestored) {
  ASSERT_EQ(call("setCloneWO", Args().i(0).i(0)), 0);
  ASSERT_EQ(call("setCloneWO", Args().i(1).i(1)), 0);
  C(1).position = {1, 2, 3};
  C(1).values[1] = 77;
  ASSERT_TRUE(C(1).pivots.Reset(4));
  C(1).pivots.m[3].m[0] = 5.0f;
  int body_marker = 0;
  C(1).body = &body_marker;
  EXPECT_EQ(call("bankClonesSet", Args().i(63)), 0);
  EXPECT_EQ(CloneBankCount(63), 2);

  call("resetClones", Args());
  EXPECT_EQ(scene->nbClones, 0);
  EXPECT_EQ(C(1).pivots.m, nullptr);
  C(5).param = 12;  // beyond the bank's count
  EXPECT_EQ(call("bankClonesGet", Args().i(63)), 0);
  EXPECT_EQ(scene->nbClones, 2);
  EXPECT_EQ(C(1).object, 1);
  EXPECT_FLOAT_EQ(C(1).position.z, 3.0f);
  EXPECT_EQ(C(1).values[1], 77);
  ASSERT_NE(C(1).pivots.m, nullptr);
  EXPECT_FLOAT_EQ(C(1).pivots.m[3].m[0], 5.0f);
  EXPECT_EQ(C(1).body, nullptr);  // the bank never carried the body
  EXPECT_EQ(C(5).param, 12);

  // A second restore after the records were reset again still works: the
  // bank kept its copy.
  scene->resetClone(1);
  EXPECT_EQ(call("bankClonesGet", Args().i(63)), 0);
  EXPECT_FLOAT_EQ(C(1).pivots.m[3].m[0], 5.0f);

  EXPECT_EQ(call("bankClonesFree", Args().i(63)), 0);
  EXPECT_EQ(CloneBankCount(63), 0);
  for (int b : {-1, 64}) {
    EXPECT_EQ(call("bankClonesSet", Args().i(b)), -1);
    EXPECT_EQ(call("bankClonesGet", Args().i(b)), -1);
    EXPECT_EQ(call("bankClonesFree", Args().i(b)), -1);
  }
  EXPECT_EQ(scene->nbClones, 2);
}

TEST_F(Clones, AnEmptyBankRestoresACountOfZeroAndTheRecordsStay) {
  ASSERT_EQ(call("setCloneWO", Args().i(0).i(0)), 0);
  scene->nbClones = 0;
  EXPECT_EQ(call("bankClonesSet", Args().i(3)), 0);
  scene->nbClones = 1;
  EXPECT_EQ(call("bankClonesGet", Args().i(3)), 0);
  EXPECT_EQ(scene->nbClones, 0);
  EXPECT_EQ(C(0).object, 0);
}

TEST_F(Clones, TheScriptStopEmptiesEveryBank) {
  ASSERT_EQ(call("setCloneWO", Args().i(0).i(0)), 0);
  for (int b = 0; b < CLONE_BANKS; b++) ASSERT_EQ(call("bankClonesSet", Args().i(b)), 0);
  CleanBanksClones();
  for (int b = 0; b < CLONE_BANKS; b++) EXPECT_EQ(CloneBankCount(b), 0);
}

// The rows act on ActualScene: after a switch to another scene they write
// its records and leave the first scene's alone.
TEST_F(Clones, RowsFollowTheCurrentScene) {
  auto other = std::make_unique<QOR>();
  other->resetClones();
  other->AddedObjects[0] = scene->AddedObjects[0];
  other->nbAddedObjects = 1;
  ActualScene = other.get();
  EXPECT_EQ(call("setCloneWOAsAdditionnal", Args().i(4).i(0)), 0);
  EXPECT_EQ(call("setCloneWO", Args().i(0).i(0)), -1);  // the other scene has no world object
  EXPECT_EQ(other->nbClones, 5);
  EXPECT_EQ(scene->nbClones, 0);
  EXPECT_EQ(scene->Clones[4].object, -1);
  other->AddedObjects[0] = nullptr;
  other->nbAddedObjects = 0;
}

}  // namespace
