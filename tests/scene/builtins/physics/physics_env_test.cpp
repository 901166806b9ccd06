// The environment rows through the registry: creating over the static-mesh
// generator or over nothing, replacing and keeping taken slots, deleting,
// the fall limit, the placements of the static meshes, and every refusal
// leaving the scene as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Drop;

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Placed with its matrices made, as a loaded object has them.
CObject3D* cube(float side, CVector at) {
  CObject3D* o = builtin_test::PlacedBox(side, at);
  o->M = o->PlacementMatrix();
  o->MR = o->M.Transform();
  return o;
}


// World object 0 and added object 0 are cubes; the added one has a
// collision copy, as addAddedToEnvPhysic leaves it.
class PhysicsEnv : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    scene->WorldObjects[0] = cube(2, {1, 2, 3});
    scene->WorldObjects[0]->Rot = {10, 20, 30};
    scene->nbWorldObjects = 1;
    scene->AddedObjects[0] = cube(1, {-1, -2, -3});
    scene->nbAddedObjects = 1;
    saved = ActualScene;
    ActualScene = scene.get();
    clear_generator();
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    clear_generator();
    ActualScene = saved;
    Drop(scene->WorldObjects[0]);
    Drop(scene->AddedObjects[0]);
    Drop(scene->WorldEnvPhysicsObjects[0]);
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
  }
  static void clear_generator() { PhysicGEN().nVertices = PhysicGEN().nFaces = 0; }
  static void fill_generator() {
    CObject3D* c = cube(4, {0, 0, 0});
    PhysicGEN().Add(c);
    Drop(c);
  }
  CPhysic* env(int k) const { return scene->PhysicEnvironments[k]; }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsEnv, CreateOverTheGeneratorBuildsAConfiguredWorld) {
  fill_generator();
  PHYSIC_ITERATIONS = 7;
  ASSERT_EQ(call("createEnvPhysic", Args().i(3)), 0);
  ASSERT_NE(env(3), nullptr);
  CObject3D* mesh = scene->Physics.PhysicEnvMeshes[3];
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->nFaces, PhysicGEN().nFaces);  // the generator is not cleared
  EXPECT_EQ(env(3)->meshCount, 1);
  EXPECT_EQ(env(3)->meshes[0].mesh.object, mesh);
  EXPECT_EQ(mesh->Moved, 1);  // the first step wakes what rests on it
  EXPECT_FLOAT_EQ(env(3)->gravity, 9.81f);
  EXPECT_EQ(env(3)->iterations, 7);
  EXPECT_EQ((int)scene->Physics.PhysicEnvFollowed[3], -1);
  // A replacement is a new world with the defaults, whatever the old had.
  call("setEnvGravity", Args().i(3).f(2));
  scene->Physics.PhysicEnvAccumulators[3] = 0.5f;
  ASSERT_EQ(call("createEnvPhysic", Args().i(3)), 0);
  EXPECT_FLOAT_EQ(env(3)->gravity, 9.81f);
  EXPECT_EQ(scene->Physics.PhysicEnvAccumulators[3], 0.0f);
  EXPECT_EQ(env(3)->meshCount, 1);
}

TEST_F(PhysicsEnv, CreateWithAnEmptyGeneratorDestroysTheOldWorldAndRefuses) {
  ASSERT_EQ(call("createEnvPhysicVoid", Args().i(2)), 0);
  ASSERT_NE(env(2), nullptr);
  EXPECT_EQ(call("createEnvPhysic", Args().i(2)), -1);
  EXPECT_EQ(env(2), nullptr);
  EXPECT_EQ(call("createEnvPhysicParams", Args().i(2).f(0.1f).f(0.2f)), -1);
  EXPECT_EQ(env(2), nullptr);
}

TEST_F(PhysicsEnv, ParamsKeepATakenSlotAndUseTheirOwnResponse) {
  fill_generator();
  ASSERT_EQ(call("createEnvPhysicParams", Args().i(1).f(0.1f).f(0.7f)), 0);
  CPhysic* first = env(1);
  CObject3D* mesh = scene->Physics.PhysicEnvMeshes[1];
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->meshes[0].mesh.friction, 0.7f);
  first->SetGravity(1);
  EXPECT_EQ(call("createEnvPhysicParams", Args().i(1).f(0.9f).f(0.9f)), 0);
  EXPECT_EQ(call("createEnvPhysicWOParams", Args().i(1).i(0).f(0.9f).f(0.9f)), 0);
  EXPECT_EQ(env(1), first);
  EXPECT_EQ(scene->Physics.PhysicEnvMeshes[1], mesh);
  EXPECT_FLOAT_EQ(first->gravity, 1.0f);
}

TEST_F(PhysicsEnv, VoidReplacesTheWorldAndLeavesTheMeshEntry) {
  fill_generator();
  ASSERT_EQ(call("createEnvPhysic", Args().i(4)), 0);
  CObject3D* mesh = scene->Physics.PhysicEnvMeshes[4];
  ASSERT_EQ(call("createEnvPhysicVoid", Args().i(4)), 0);
  ASSERT_NE(env(4), nullptr);
  EXPECT_EQ(env(4)->meshCount, 0);
  EXPECT_EQ(scene->Physics.PhysicEnvMeshes[4], mesh);
}

TEST_F(PhysicsEnv, DeleteFreesTheWorldAndItsMesh) {
  fill_generator();
  ASSERT_EQ(call("createEnvPhysic", Args().i(5)), 0);
  EXPECT_EQ(call("deleteEnvPhysic", Args().i(5)), 0);
  EXPECT_EQ(env(5), nullptr);
  EXPECT_EQ(scene->Physics.PhysicEnvMeshes[5], nullptr);
  EXPECT_EQ(call("deleteEnvPhysic", Args().i(5)), 0);  // an empty slot: nothing to do
}

TEST_F(PhysicsEnv, FallLimitOfAWorldAndOfAnEmptySlot) {
  fill_generator();
  ASSERT_EQ(call("createEnvPhysic", Args().i(0)), 0);
  EXPECT_FLOAT_EQ(callf("ydownEnvPhysic", Args().i(0)), env(0)->yDown);
  EXPECT_FLOAT_EQ(callf("ydownEnvPhysic", Args().i(6)), 10000000.0f);
}

TEST_F(PhysicsEnv, OwnMeshPlacementsMarkTheMeshAndFollowingSetsTheObject) {
  fill_generator();
  ASSERT_EQ(call("createEnvPhysic", Args().i(0)), 0);
  CObject3D* mesh = scene->Physics.PhysicEnvMeshes[0];
  EXPECT_EQ(call("setEnvPosition", Args().i(0).f(4).f(5).f(6)), 0);
  EXPECT_EQ(call("setEnvRotation", Args().i(0).f(7).f(8).f(9)), 0);
  EXPECT_EQ(mesh->Coo.x, 4);
  EXPECT_EQ(mesh->Rot.z, 9);
  EXPECT_EQ(mesh->Status, 1);
  EXPECT_EQ((int)scene->Physics.PhysicEnvFollowed[0], -1);  // these do not follow
  EXPECT_EQ(call("setEnvTransformationWO", Args().i(0).i(0)), 0);
  EXPECT_EQ(mesh->Coo.y, 2);
  EXPECT_EQ(mesh->Rot.y, 20);
  EXPECT_EQ((int)scene->Physics.PhysicEnvFollowed[0], 0);
}

TEST_F(PhysicsEnv, ObjectPlacementsMoveTheObjectWithItsCopy) {
  ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
  // Without copies: nothing moves.
  EXPECT_EQ(call("setEnvWOPosition", Args().i(0).i(0).f(9).f(9).f(9)), 0);
  EXPECT_EQ(call("setEnvAddRotation", Args().i(0).i(0).f(9).f(9).f(9)), 0);
  EXPECT_EQ(scene->WorldObjects[0]->Coo.x, 1);
  EXPECT_EQ(scene->AddedObjects[0]->Rot.x, 0);
  EXPECT_EQ((int)scene->Physics.PhysicEnvFollowed[0], -1);

  scene->WorldEnvPhysicsObjects[0] = cube(2, {0, 0, 0});
  ASSERT_EQ(AddAddedMeshToEnvironment(*scene, 0, 0, scene->AddedObjects[0]), 0);
  CObject3D* wcopy = scene->WorldEnvPhysicsObjects[0];
  CObject3D* acopy = scene->Physics.PhysicAddedMeshes[0];
  EXPECT_EQ(call("setEnvWOPosition", Args().i(0).i(0).f(5).f(6).f(7)), 0);
  EXPECT_EQ(scene->WorldObjects[0]->Coo.y, 6);
  EXPECT_EQ(wcopy->Coo.z, 7);
  EXPECT_EQ(wcopy->Rot.x, 10);  // the object's rotation comes along
  EXPECT_EQ(wcopy->Status, 1);
  EXPECT_EQ((int)scene->Physics.PhysicEnvFollowed[0], 0);
  EXPECT_EQ(call("setEnvWORotation", Args().i(0).i(0).f(1).f(2).f(3)), 0);
  EXPECT_EQ(wcopy->Rot.z, 3);
  EXPECT_EQ(wcopy->Coo.x, 5);
  EXPECT_EQ(call("setEnvAddPosition", Args().i(0).i(0).f(8).f(8).f(8)), 0);
  EXPECT_EQ(call("setEnvAddRotation", Args().i(0).i(0).f(0).f(45).f(0)), 0);
  EXPECT_EQ(acopy->Coo.x, 8);
  EXPECT_EQ(acopy->Rot.y, 45);
  EXPECT_EQ(scene->AddedObjects[0]->Coo.x, 8);
  EXPECT_EQ(acopy->Status, 1);
  EXPECT_EQ((int)scene->Physics.PhysicEnvFollowed[0], 666);
}

// Every row with a bad number or value answers its failure value, and
// neither the slot nor the objects change.
TEST_F(PhysicsEnv, RefusalsChangeNothing) {
  fill_generator();
  ASSERT_EQ(call("createEnvPhysic", Args().i(0)), 0);
  scene->WorldEnvPhysicsObjects[0] = cube(2, {0, 0, 0});
  CPhysic* w = env(0);
  CObject3D* mesh = scene->Physics.PhysicEnvMeshes[0];
  const CVector at = mesh->Coo, wat = scene->WorldObjects[0]->Coo;
  struct Case {
    const char* row;
    Args args;
  } cases[] = {
      {"createEnvPhysic", Args().i(-1)},
      {"createEnvPhysic", Args().i(8192)},
      {"createEnvPhysicVoid", Args().i(8192)},
      {"createEnvPhysicParams", Args().i(-1).f(0).f(0)},
      {"createEnvPhysicParams", Args().i(9).f(kNaN).f(0)},
      {"createEnvPhysicWOParams", Args().i(9).i(1).f(0).f(0)},
      {"createEnvPhysicWOParams", Args().i(9).i(0).f(0).f(INFINITY)},
      {"deleteEnvPhysic", Args().i(8192)},
      {"deleteEnvPhysic", Args().i(-5)},
      {"setEnvTransformationWO", Args().i(0).i(1)},
      {"setEnvTransformationWO", Args().i(8192).i(0)},
      {"setEnvPosition", Args().i(0).f(kNaN).f(0).f(0)},
      {"setEnvRotation", Args().i(-1).f(0).f(0).f(0)},
      {"setEnvWOPosition", Args().i(0).i(-1).f(0).f(0).f(0)},
      {"setEnvWOPosition", Args().i(0).i(0).f(0).f(INFINITY).f(0)},
      {"setEnvWORotation", Args().i(8192).i(0).f(0).f(0).f(0)},
      {"setEnvAddPosition", Args().i(0).i(1).f(0).f(0).f(0)},
      {"setEnvAddRotation", Args().i(0).i(0).f(0).f(0).f(kNaN)},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.row, c.args), -1) << c.row;
  EXPECT_FLOAT_EQ(callf("ydownEnvPhysic", Args().i(8192)), 10000000.0f);
  EXPECT_FLOAT_EQ(callf("ydownEnvPhysic", Args().i(-1)), 10000000.0f);
  EXPECT_EQ(env(0), w);
  EXPECT_EQ(scene->Physics.PhysicEnvMeshes[0], mesh);
  EXPECT_EQ(env(9), nullptr);
  EXPECT_EQ(mesh->Coo.x, at.x);
  EXPECT_EQ(mesh->Status, 0);
  EXPECT_EQ(scene->WorldObjects[0]->Coo.y, wat.y);
  EXPECT_EQ((int)scene->Physics.PhysicEnvFollowed[0], -1);
}

}  // namespace
