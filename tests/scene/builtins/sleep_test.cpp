// The sleep, pack and wake built-ins on a secondary slot and on the
// current scene.
#include <gtest/gtest.h>

#include "builtin_args.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/secondary_scenes.h"
#include "scene/sleep_jobs.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

constexpr int kSlot = 17;

class SleepBuiltins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  QOR* q = nullptr;
  void SetUp() override {
    SCENES[kSlot] = new SecondaryScene;
    SCENES[kSlot]->index = kSlot;
    q = SCENES[kSlot]->scene = new QOR;
    q->RenderApi = nullptr;
    for (int i = 0; i < 30; i++) {
      q->AddedObjects[i] = new CObject3D;
      q->AddedObjects[i]->Cube(1, 2, 3);
      q->WorldObjects[i] = new CObject3D;
      q->WorldObjects[i]->Cube(3, 2, 1);
    }
    q->nbAddedObjects = q->nbWorldObjects = 30;
  }
  void TearDown() override {
    waitworktobeterminated = 1;
    waitworktobeterminatedclose = 2;
    ActualScene = &Scene;
    freeSecondaryScene(kSlot);
  }
  int asleep(bool added) {
    int n = 0;
    for (int i = 0; i < 30; i++) n += (added ? q->AddedObjects[i] : q->WorldObjects[i])->Sleeping;
    return n;
  }
};

}  // namespace

TEST_F(SleepBuiltins, SlotFormsWaitAsTold) {
  EXPECT_EQ(call("secondarySceneAddedSleep", Args().i(kSlot)), 0);
  EXPECT_EQ(asleep(true), 30);
  EXPECT_EQ(call("secondarySceneAddedAwake", Args().i(kSlot)), 0);
  EXPECT_EQ(asleep(true), 0);
  EXPECT_EQ(call("secondarySceneWorldPack", Args().i(kSlot)), 0);
  EXPECT_EQ(asleep(false), 30);
  EXPECT_EQ(call("secondarySceneWorldAwake", Args().i(kSlot)), 0);
  EXPECT_EQ(asleep(false), 0);
  // Without waiting the built-in returns once the jobs are queued;
  // waitWorks then finds them done.
  EXPECT_EQ(call("secondarySceneWaitingByDefaultInMetastase", Args().i(0).i(1)), 0);
  EXPECT_EQ(waitworktobeterminatedclose, 1);
  EXPECT_EQ(call("secondarySceneWorldSleep", Args().i(kSlot)), 0);
  EXPECT_EQ(call("waitWorks", Args()), 0);
  EXPECT_EQ(asleep(false), 30);
  EXPECT_EQ(call("secondarySceneWorldAwake", Args().i(kSlot)), 0);
  // Slots without a scene, or outside the table, do nothing.
  for (int scn : {kSlot + 1, -1, 8192, 100000}) EXPECT_EQ(call("secondarySceneAddedSleep", Args().i(scn)), 0) << scn;
}

TEST_F(SleepBuiltins, ObjectFormsActOnTheCurrentScene) {
  ActualScene = q;
  EXPECT_EQ(call("AddedSleep", Args().i(3)), 0);
  EXPECT_EQ(call("WorldPack", Args().i(29)), 0);
  EXPECT_EQ(call("waitWorks", Args()), 0);
  EXPECT_EQ(q->AddedObjects[3]->Sleeping, 1);
  EXPECT_EQ(q->WorldObjects[29]->Sleeping, 1);
  EXPECT_EQ(asleep(true) + asleep(false), 2);
  EXPECT_EQ(call("AddedAwake", Args().i(3)), 0);
  EXPECT_EQ(call("WorldAwake", Args().i(29)), 0);
  EXPECT_EQ(call("waitWorks", Args()), 0);
  EXPECT_EQ(asleep(true) + asleep(false), 0);
  for (const char* name : {"AddedSleep", "WorldSleep", "AddedPack", "WorldAwake"}) {
    EXPECT_EQ(call(name, Args().i(30)), -1) << name;
    EXPECT_EQ(call(name, Args().i(-1)), -1) << name;
  }
}

// Freeing the slot while its objects' jobs are still queued waits for them
// first: no job runs on into freed meshes (the thread leg runs this).
TEST_F(SleepBuiltins, FreeingTheSlotWaitsForItsObjectsJobs) {
  EXPECT_EQ(call("secondarySceneWaitingByDefaultInMetastase", Args().i(0).i(0)), 0);
  for (int round = 0; round < 3; round++) {
    EXPECT_EQ(call("secondarySceneWorldSleep", Args().i(kSlot)), 0);
    EXPECT_EQ(call("secondarySceneAddedPack", Args().i(kSlot)), 0);
    EXPECT_EQ(call("secondarySceneWorldAwake", Args().i(kSlot)), 0);
  }
  freeSecondaryScene(kSlot);
  EXPECT_EQ(SCENES[kSlot], nullptr);
  EXPECT_EQ(WaitWorkTerminated(), 0) << "nothing left running";
}
