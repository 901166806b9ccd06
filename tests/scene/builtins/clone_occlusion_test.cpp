// The occlusion sphere of clones through its registry row: the same
// sphere for the clones of one object, the stored sphere preferred, and
// the records that are left as they were.
#include <gtest/gtest.h>

#include <memory>

#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class CloneOcclusion : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
    // Vertices around (1, 0, 0) at distance 2 at most: mean (1, 0, 0).
    scene->WorldObjects[0] = fx::Make({fx::V(-1, 0, 0), fx::V(3, 0, 0), fx::V(1, 1, 0), fx::V(1, -1, 0)}, {});
    scene->AddedObjects[0] = fx::Make({fx::V(0, 0, 0), fx::V(0, 4, 0)}, {});
    scene->nbWorldObjects = scene->nbAddedObjects = 1;
  }
  void TearDown() override {
    fx::Release(scene->WorldObjects[0]);
    fx::Release(scene->AddedObjects[0]);
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    scene->nbClones = 0;
    ActualScene = saved;
  }
  QORClone& clone(int n, int object, int type) {
    QORClone& c = scene->Clones[(size_t)n];
    c.object = (int16_t)object;
    c.type = (uint8_t)type;
    if (scene->nbClones <= n) scene->nbClones = n + 1;
    return c;
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(CloneOcclusion, OneSpherePerObject) {
  QORClone& a = clone(0, 0, 0);
  QORClone& b = clone(1, 0, 1);
  QORClone& c = clone(2, 0, 2);
  EXPECT_EQ(call("setCloneOptimizedOclusion", Args().i(0).f(1)), 0);
  EXPECT_EQ(call("setCloneOptimizedOclusion", Args().i(1).f(2)), 0);
  EXPECT_EQ(a.optimizedOcclusion, 1);
  EXPECT_FLOAT_EQ(a.occlusionState[0], 1.0f);
  EXPECT_FLOAT_EQ(a.occlusionMultiplier, 2.0f);
  EXPECT_FLOAT_EQ(b.occlusionState[0], 1.0f);
  EXPECT_FLOAT_EQ(b.occlusionMultiplier, 4.0f);
  // Type 2: the added object; a factor of 0 gives a zero radius.
  EXPECT_EQ(call("setCloneOptimizedOclusion", Args().i(2).f(0)), 0);
  EXPECT_FLOAT_EQ(c.occlusionState[1], 2.0f);
  EXPECT_EQ(c.occlusionMultiplier, 0.0f);
}

TEST_F(CloneOcclusion, StoredSphereAndUntouchedRecords) {
  scene->AddedObjects[0]->OccCenter = fx::V(5, 6, 7);
  scene->AddedObjects[0]->OccRadius = 3;
  QORClone& a = clone(0, 0, 3);
  EXPECT_EQ(call("setCloneOptimizedOclusion", Args().i(0).f(2)), 0);
  EXPECT_FLOAT_EQ(a.occlusionState[2], 7.0f);
  EXPECT_FLOAT_EQ(a.occlusionMultiplier, 6.0f);

  QORClone& empty = clone(1, -1, 0);
  QORClone& beyond = clone(2, 4, 0);
  EXPECT_EQ(call("setCloneOptimizedOclusion", Args().i(1).f(2)), 0);
  EXPECT_EQ(call("setCloneOptimizedOclusion", Args().i(2).f(2)), 0);
  EXPECT_EQ(empty.optimizedOcclusion, 0);
  EXPECT_EQ(beyond.optimizedOcclusion, 0);
  EXPECT_EQ(beyond.occlusionMultiplier, -1.0f);
  EXPECT_EQ(call("setCloneOptimizedOclusion", Args().i(3).f(2)), -1);
  EXPECT_EQ(call("setCloneOptimizedOclusion", Args().i(-1).f(2)), -1);
}

}  // namespace
