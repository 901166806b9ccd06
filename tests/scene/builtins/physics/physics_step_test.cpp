// Steps of an environment through calculateEnvPhysic: whole-frame
// sub-steps and the fraction they keep, which static meshes are re-placed
// and marked moved, and the followed world object placed from its key
// frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/anim_store.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

TEST(FullProcessing, SubStepsAndTheFractionLeft) {
  struct Case {
    float start, dt;
    int count;
    float left;
    float fractions[3];
  } cases[] = {
      {0.0f, 0.5f, 0, 0.5f, {}},
      {0.5f, 0.5f, 0, 1.0f, {}},  // 1.0 is not above 1
      {1.0f, 0.5f, 1, 0.5f, {1}},
      {0.0f, 3.2f, 3, 0.2f, {1 / 3.0f, 2 / 3.0f, 1}},
      {0.7f, -0.5f, 0, 0.2f, {}},
  };
  for (const Case& c : cases) {
    float a = c.start, f[8] = {};
    EXPECT_EQ(FullProcessingSubSteps(a, c.dt, f, 8), c.count) << c.start << "+" << c.dt;
    EXPECT_NEAR(a, c.left, 1e-6f);
    for (int k = 0; k < c.count; k++) EXPECT_FLOAT_EQ(f[k], c.fractions[k]);
  }
  float a = 0.25f, f[1];
  EXPECT_EQ(FullProcessingSubSteps(a, 5000.0f, f, 1), -1);
  EXPECT_EQ(a, 0.25f);
}

// A secondary scene (its own key-frame store) with world object 0, a slab,
// as the static mesh of environment 0 and a second static mesh.
class PhysicsStep : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    auto* slab = new CObject3D();
    slab->Cube2(20, 2, 20);
    slab->Coo = {0, 1, 0};
    scene->WorldObjects[0] = slab;
    scene->nbWorldObjects = 1;
    auto* box = new CObject3D();
    box->Cube2(2, 2, 2);
    scene->AddedObjects[0] = box;
    scene->nbAddedObjects = 1;
    for (auto& e : scene->AddedPhysicEnv) e = -666;
    keys = std::make_unique<anim_class>();
    keys->NBFRAMES = 10;
    keys->SPEED = 100;
    ASSERT_TRUE(keys->AllocTracks());
    for (int k = 0; k <= 10; k++) {
      keys->worldPosition[0][k] = {(float)k, 0, 0};
      keys->worldRotation[0][k] = {0, 10.0f * (float)k, 0};
    }
    scene->KeyFrames = keys.get();
    saved = ActualScene;
    ActualScene = scene.get();
    ASSERT_EQ(call("createEnvPhysicWOParams", Args().i(0).i(0).f(0.3f).f(0.3f)), 0);
    ASSERT_EQ(AddAddedMeshToEnvironment(*scene, 0, 0, box), 0);
    w = scene->PhysicEnvironments[0];
  }
  void TearDown() override {
    PHYSIC_FULL_PROCESSING = false;
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    scene->KeyFrames = nullptr;
    for (CObject3D* o : {scene->WorldObjects[0], scene->AddedObjects[0]}) {
      o->Free();
      delete o;
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
  }

  std::unique_ptr<QOR> scene;
  std::unique_ptr<anim_class> keys;
  QOR* saved = nullptr;
  CPhysic* w = nullptr;
};

TEST_F(PhysicsStep, AnEnvironmentThatFollowsNothingKeepsItsMeshesFixed) {
  CObject3D* own = scene->Physics.PhysicEnvMeshes[0];
  ASSERT_EQ(call("setEnvPosition", Args().i(0).f(0).f(5).f(0)), 0);
  scene->Physics.PhysicAddedMeshes[0]->nKeys = 2;  // a morphing mesh is re-placed all the same
  PrepareEnvironmentMeshes(*scene, 0);
  EXPECT_EQ(w->meshes[0].unchanged, 1);
  EXPECT_EQ(own->Moved, 0);
  EXPECT_EQ(w->meshes[1].unchanged, 0);
  EXPECT_EQ(scene->Physics.PhysicAddedMeshes[0]->Moved, 1);
  scene->Physics.PhysicAddedMeshes[0]->nKeys = 0;
}

TEST_F(PhysicsStep, AMovedMeshCountsAsMovedAboveOneHundredth) {
  CObject3D* own = scene->Physics.PhysicEnvMeshes[0];
  ASSERT_EQ(call("setEnvTransformationWO", Args().i(0).i(0)), 0);
  ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);  // the world takes the placement
  const struct {
    float dx;
    int moved;
  } cases[] = {{0.005f, 0}, {0.02f, 1}};
  for (const auto& c : cases) {
    own->Moved = 0;
    const CVector at = w->meshes[0].fromPosition;
    own->Coo = {at.x + c.dx, at.y, at.z};
    PrepareEnvironmentMeshes(*scene, 0);
    EXPECT_EQ(w->meshes[0].unchanged, 0);
    EXPECT_EQ(own->Moved, c.moved) << c.dx;
  }
}

TEST_F(PhysicsStep, TheFollowedObjectTakesItsKeyFrames) {
  ASSERT_EQ(call("setEnvTransformationWO", Args().i(0).i(0)), 0);
  scene->WorldAnimated[0] = 1;
  CObject3D* o = scene->WorldObjects[0];
  const struct {
    float t, x, ry;
  } cases[] = {{4.75f, 4.75f, 47.5f}, {9.5f, 4.5f, 45.0f}};
  for (const auto& c : cases) {
    scene->Physics.PhysicEnvKeyTimes[0] = c.t;
    ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
    EXPECT_NEAR(o->Coo.x, c.x, 1e-5f) << c.t;
    EXPECT_NEAR(o->Rot.y, c.ry, 1e-4f) << c.t;
    // The world took the mesh there (the step blends the mesh's own
    // placement on its way).
    EXPECT_EQ(w->meshes[0].fromPosition.x, o->Coo.x);
    EXPECT_NEAR(scene->Physics.PhysicEnvKeyTimes[0], c.t + 0.1f, 1e-5f);  // speed 100: 0.1 a step
  }
  // Without frames the object stays put.
  keys->NBFRAMES = 0;
  o->Coo = {3, 3, 3};
  ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
  EXPECT_EQ(o->Coo.x, 3.0f);
}

TEST_F(PhysicsStep, FullProcessingBlendsTheMovedMeshOverItsSubSteps) {
  EXPECT_EQ(call("setFullProcessingPhysic", Args().i(2)), 0);
  EXPECT_FALSE(PHYSIC_FULL_PROCESSING);
  EXPECT_EQ(call("setFullProcessingPhysic", Args().i(1)), 0);
  ASSERT_TRUE(PHYSIC_FULL_PROCESSING);
  ASSERT_EQ(call("setEnvTransformationWO", Args().i(0).i(0)), 0);
  CObject3D* own = scene->Physics.PhysicEnvMeshes[0];
  const float y0 = own->Coo.y;
  for (float dt : {0.5f, 0.5f}) ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(dt)), 0);
  EXPECT_FLOAT_EQ(scene->Physics.PhysicEnvAccumulators[0], 1.0f);
  own->Coo.y = y0 + 3;
  ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(2.2f)), 0);
  EXPECT_NEAR(scene->Physics.PhysicEnvAccumulators[0], 0.2f, 1e-6f);
  // The last sub-step ends where the script put it.
  EXPECT_FLOAT_EQ(w->meshes[0].fromPosition.y, y0 + 3);
  EXPECT_EQ(call("calculateEnvPhysic", Args().i(0).f(5000)), -1);
  EXPECT_NEAR(scene->Physics.PhysicEnvAccumulators[0], 0.2f, 1e-6f);
}

}  // namespace

namespace {

// Two environments over the same floor, each with one cube 3 units above
// it: environment 0 stepped on the script's thread, environment 1 on jobs.
class ThreadedStep : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    auto* slab = new CObject3D();
    slab->Cube2(20, 2, 20);
    slab->Coo = {0, 1, 0};
    scene->WorldObjects[0] = slab;
    scene->nbWorldObjects = 1;
    for (int i = 0; i < 2; i++) {
      auto* o = new CObject3D();
      o->Cube2(2, 2, 2);
      o->Coo = {0, -3, 0};
      o->Rot = {0, 30, 0};
      scene->AddedObjects[i] = o;
    }
    scene->nbAddedObjects = 2;
    for (auto& e : scene->AddedPhysicEnv) e = -666;
    saved = ActualScene;
    ActualScene = scene.get();
    for (int e = 0; e < 2; e++) {
      ASSERT_EQ(call("createEnvPhysicWOParams", Args().i(e).i(0).f(0.3f).f(0.3f)), 0);
      ASSERT_EQ(call("addProp", Args().i(e).i(e)), 0);
    }
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (CObject3D* o : {scene->WorldObjects[0], scene->AddedObjects[0], scene->AddedObjects[1]}) {
      o->Free();
      delete o;
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
  }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(ThreadedStep, StepsOnJobsMatchStepsOnTheScriptThread) {
  for (int k = 0; k < 40; k++) {
    ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
    ASSERT_EQ(call("calculateThreadedEnvPhysic", Args().i(1).f(1)), 0);
    if (k % 2) {
      ASSERT_EQ(call("waitThreadedEnvPhysic", Args().i(1)), 0);  // else the next start collects it
    }
  }
  ASSERT_EQ(call("waitThreadedEnvPhysic", Args().i(1)), 0);
  EXPECT_EQ(scene->PhysicEnvironments[1]->fixAfterStep, 1);
  const CObject3D* a = scene->AddedObjects[0];
  const CObject3D* b = scene->AddedObjects[1];
  EXPECT_EQ(b->Placed, MATRIX_MODE_STORED);
  EXPECT_GT(a->M.m[13], -1.1f) << "the plain cube fell to the floor";
  for (int k = 0; k < 16; k++) EXPECT_EQ(a->M.m[k], b->M.m[k]) << k;
  EXPECT_EQ(PhysicMultithreadToggle, 1) << "a threaded step leaves the worker setting alone";
}

// Deleting an environment, or the scene's stop, while its step runs on a
// job waits for the step.
TEST_F(ThreadedStep, DeleteAndStopWaitForARunningStep) {
  ASSERT_EQ(call("calculateThreadedEnvPhysic", Args().i(1).f(1)), 0);
  EXPECT_EQ(call("deleteEnvPhysic", Args().i(1)), 0);
  EXPECT_EQ(scene->PhysicEnvironments[1], nullptr);
  ASSERT_EQ(call("calculateThreadedEnvPhysic", Args().i(0).f(1)), 0);
  FreePhysicEnvironments(*scene);
  EXPECT_EQ(scene->PhysicEnvironments[0], nullptr);
}

// A prop made again while its world steps on a job waits for the step.
TEST_F(ThreadedStep, AddPropWaitsForARunningStep) {
  ASSERT_EQ(call("calculateThreadedEnvPhysic", Args().i(1).f(1)), 0);
  ASSERT_EQ(call("addProp", Args().i(1).i(1)), 0);
  EXPECT_EQ(scene->PhysicEnvironments[1]->bodyCount, 1);
  ASSERT_EQ(call("calculateThreadedEnvPhysic", Args().i(1).f(1)), 0);
  ASSERT_EQ(call("addProp", Args().i(0).i(1)), 0);  // moved to another environment
  EXPECT_EQ(scene->PhysicEnvironments[1]->bodyCount, 0);
  EXPECT_EQ(scene->PhysicEnvironments[0]->bodyCount, 2);
  ASSERT_EQ(call("waitThreadedEnvPhysic", Args().i(1)), 0);
}

TEST_F(ThreadedStep, CollisionFunctionsByNameAndRefusals) {
  auto program = std::make_unique<Program>();
  Fonction* loop = program->CreateFAnnexes("LOOP", 0);
  Fonction* hit = program->CreateFAnnexes("onHit", 0);
  for (Fonction* f : {loop, hit}) f->program = program.get();
  char name[] = "onHit", other[] = "nothing";
  function_in_execution = loop;
  EXPECT_EQ(call("setCollisionFunctionEnvPhysic", Args().i(1).t(name, sizeof name)), 0);
  EXPECT_EQ(scene->Physics.PhysicEnvCollisionFunctions[1], hit);
  // A threaded step owes the call until it is collected on this thread.
  ASSERT_EQ(call("calculateThreadedEnvPhysic", Args().i(1).f(1)), 0);
  EXPECT_EQ(scene->Physics.PhysicEnvCollisionOwed[1], 1);
  ASSERT_EQ(call("waitThreadedEnvPhysic", Args().i(1)), 0);
  EXPECT_EQ(scene->Physics.PhysicEnvCollisionOwed[1], 0);
  EXPECT_EQ(function_in_execution, loop);
  EXPECT_EQ(call("setCollisionFunctionEnvPhysic", Args().i(1).t(other, sizeof other)), 0);
  EXPECT_EQ(scene->Physics.PhysicEnvCollisionFunctions[1], nullptr);
  EXPECT_EQ(call("setCollisionFunctionEnvPhysic", Args().i(1).t(name, sizeof name)), 0);
  EXPECT_EQ(call("unsetCollisionFunctionEnvPhysic", Args().i(1)), 0);
  EXPECT_EQ(scene->Physics.PhysicEnvCollisionFunctions[1], nullptr);
  function_in_execution = nullptr;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(call("calculateThreadedEnvPhysic", Args().i(1).f(nan)), -1);
  EXPECT_EQ(call("calculateThreadedEnvPhysic", Args().i(8192).f(1)), -1);
  EXPECT_EQ(call("waitThreadedEnvPhysic", Args().i(-1)), -1);
  EXPECT_EQ(call("setCollisionFunctionEnvPhysic", Args().i(8192).t(name, sizeof name)), -1);
  EXPECT_EQ(call("unsetCollisionFunctionEnvPhysic", Args().i(-1)), -1);
  EXPECT_EQ(call("calculateThreadedEnvPhysic", Args().i(7).f(1)), 0);  // no environment: nothing
  EXPECT_EQ(call("waitThreadedEnvPhysic", Args().i(7)), 0);
  EXPECT_EQ(scene->PhysicEnvironments[1]->stepDone.load(), 1);
}

}  // namespace
