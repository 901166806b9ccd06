// Static meshes and planes of an environment through their rows: copies of
// world objects (turned over when the object's state is set) and added
// objects (water ones with a negative response), their place in the mesh
// table, planes, the copies' keys and placement, a copy its world still
// lists never freed, and every refusal leaving the scene as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

CObject3D* cube(CVector at) { return builtin_test::PlacedBox(2, at); }

CVector face_normal(const CFace& f) {
  const CVector a = f.v0->Stok, b = f.v1->Stok, c = f.v2->Stok;
  return cross(b - a, c - a);
}

// World objects 0 and 1, added objects 0 and 1; environment 0 over world
// object 0, environment 1 without static mesh.
class PhysicsMeshes : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 2; i++) {
      scene->WorldObjects[i] = cube({(float)i, 0, 0});
      scene->AddedObjects[i] = cube({0, (float)i, 5});
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 2;
    saved = ActualScene;
    ActualScene = scene.get();
    ASSERT_EQ(call("createEnvPhysicWOParams", Args().i(0).i(0).f(0.3f).f(0.3f)), 0);
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(1)), 0);
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (int i = 0; i < 2; i++) {
      for (CObject3D** o : {&scene->WorldObjects[i], &scene->AddedObjects[i], &scene->WorldEnvPhysicsObjects[i]}) {
        if (!*o) continue;
        (*o)->Free();
        delete *o;
        *o = nullptr;
      }
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
  }
  CPhysic* env(int k) { return scene->PhysicEnvironments[k]; }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsMeshes, WorldCopiesAreTurnedOverWhenTheObjectsStateIsSet) {
  scene->WorldObjects[1]->Status = 1;
  ASSERT_EQ(call("addWorldToEnvPhysic", Args().i(0).i(0)), 0);
  ASSERT_EQ(call("addObjToEnvPhysic", Args().i(1).i(1)), 0);
  CObject3D* plain = scene->WorldEnvPhysicsObjects[0];
  CObject3D* turned = scene->WorldEnvPhysicsObjects[1];
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(env(0)->meshes[1].mesh.object, plain);
  EXPECT_EQ(env(1)->meshes[0].mesh.object, turned);
  EXPECT_GT(dot(face_normal(plain->Faces[0]), face_normal(scene->WorldObjects[0]->Faces[0])), 0);
  EXPECT_LT(dot(face_normal(turned->Faces[0]), face_normal(scene->WorldObjects[1]->Faces[0])), 0);
  EXPECT_EQ(turned->Coo.x, 1.0f);  // the world object's placement
  EXPECT_EQ(turned->Status, 0);
}

TEST_F(PhysicsMeshes, AddedCopiesWaterAndTheirPlaceInTheTable) {
  ASSERT_EQ(call("addAddedToEnvPhysic", Args().i(0).i(0)), 0);
  ASSERT_EQ(call("addWaterAddedToEnvPhysic", Args().i(0).i(1).f(0.5f)), 0);
  EXPECT_EQ(call("getAddedIndexCollisionMesh", Args().i(0)), 1);
  EXPECT_EQ(call("getAddedIndexCollisionMesh", Args().i(1)), 2);
  EXPECT_FLOAT_EQ(env(0)->meshes[1].mesh.response, ENV_RESPONSE);
  EXPECT_FLOAT_EQ(env(0)->meshes[2].mesh.response, -0.5f);
  EXPECT_EQ(scene->Physics.PhysicAddedMeshes[1]->Coo.y, 1.0f);
  // A copy that a world lists is not replaced (nor freed under it).
  CObject3D* first = scene->Physics.PhysicAddedMeshes[0];
  EXPECT_EQ(call("addAddedToEnvPhysic", Args().i(1).i(0)), -1);
  EXPECT_EQ(scene->Physics.PhysicAddedMeshes[0], first);
  EXPECT_EQ(env(1)->meshCount, 0);
  // Once that world is gone, the slot takes a new copy.
  ASSERT_EQ(call("deleteEnvPhysic", Args().i(0)), 0);
  EXPECT_EQ(call("addAddedToEnvPhysic", Args().i(1).i(0)), 0);
  EXPECT_EQ(env(1)->meshes[0].mesh.object, scene->Physics.PhysicAddedMeshes[0]);
  EXPECT_EQ(call("getAddedIndexCollisionMesh", Args().i(0)), 0);
}

TEST_F(PhysicsMeshes, PlanesSolidAndWater) {
  ASSERT_EQ(call("addPlane", Args().i(1).f(0).f(2).f(0).f(4)), 0);
  ASSERT_EQ(call("addPlaneWater", Args().i(1).f(0).f(1).f(0).f(-3).f(0.25f)), 0);
  ASSERT_EQ(env(1)->planeCount, 2);
  EXPECT_FLOAT_EQ(env(1)->planes[0].b, 1.0f);
  EXPECT_FLOAT_EQ(env(1)->planeResponse[0], ENV_RESPONSE);
  EXPECT_FLOAT_EQ(env(1)->planeResponse[1], -0.25f);
  EXPECT_EQ(call("addPlane", Args().i(7).f(0).f(1).f(0).f(0)), 0);  // no environment: nothing
}

TEST_F(PhysicsMeshes, EnvironmentLineIsCutToTheTextsRoom) {
  ASSERT_EQ(call("addAddedToEnvPhysic", Args().i(0).i(0)), 0);
  ASSERT_EQ(call("addProp", Args().i(0).i(1)), 0);
  char line[64] = "unchanged";
  EXPECT_EQ(call("getEnvInfos", Args().i(0).t(line, sizeof line)), 0);
  EXPECT_STREQ(line, "1 props in 2 env of g(9.810)");
  char small[8 + 1];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(call("getEnvInfos", Args().i(0).t(small, 8)), 0);
  EXPECT_STREQ(small, "1 props");  // cut: 7 bytes and the end
  EXPECT_EQ(small[8], 'x') << "nothing written past the room";
  char keep[] = "kept";
  EXPECT_EQ(call("getEnvInfos", Args().i(7).t(keep, sizeof keep)), 0);  // no environment
  EXPECT_STREQ(keep, "kept");
  EXPECT_EQ(call("getEnvInfos", Args().i(8192).t(keep, sizeof keep)), -1);
  EXPECT_EQ(call("getEnvInfos", Args().i(0).t(nullptr, 0)), -1);
  EXPECT_STREQ(keep, "kept");
}

TEST_F(PhysicsMeshes, KeysAndPlacementOfACopy) {
  float p[3] = {1, 2, 3}, r[3] = {0, 90, 0};
  EXPECT_EQ(call("setKeysAddedEnvPhysic", Args().i(0).i(1).i(2).f(0.5f)), 0);  // no copy yet: nothing
  EXPECT_EQ(call("setPositionRotationAddedEnvPhysic", Args().i(0).s(p, 3).s(r, 3)), 0);
  EXPECT_EQ(scene->AddedObjects[0]->Coo.x, 0.0f);
  ASSERT_EQ(call("addAddedToEnvPhysic", Args().i(0).i(0)), 0);
  CObject3D* c = scene->Physics.PhysicAddedMeshes[0];
  EXPECT_EQ(call("setKeysAddedEnvPhysic", Args().i(0).i(1).i(2).f(0.5f)), 0);
  EXPECT_EQ(c->Key1, 1);
  EXPECT_EQ(c->Key2, 2);
  EXPECT_EQ(c->Interpolant, 0.5f);
  EXPECT_EQ(call("setPositionRotationAddedEnvPhysic", Args().i(0).s(p, 3).s(r, 3)), 0);
  EXPECT_EQ(c->Coo.z, 3.0f);
  EXPECT_EQ(c->Rot.y, 90.0f);
  EXPECT_EQ(c->Status, 0);
}

TEST_F(PhysicsMeshes, RefusalsChangeNothing) {
  ASSERT_EQ(call("addAddedToEnvPhysic", Args().i(0).i(0)), 0);
  CObject3D* c = scene->Physics.PhysicAddedMeshes[0];
  float bad[3] = {0, kNaN, 0}, ok[3] = {1, 1, 1};
  struct Case {
    const char* row;
    Args args;
  } cases[] = {
      {"addWorldToEnvPhysic", Args().i(8192).i(0)},
      {"addWorldToEnvPhysic", Args().i(0).i(2)},
      {"addObjToEnvPhysic", Args().i(-1).i(0)},
      {"addAddedToEnvPhysic", Args().i(0).i(-1)},
      {"addWaterAddedToEnvPhysic", Args().i(0).i(1).f(kNaN)},
      {"addPlane", Args().i(0).f(0).f(0).f(0).f(1)},
      {"addPlane", Args().i(0).f(0).f(kNaN).f(1).f(1)},
      {"addPlane", Args().i(8192).f(0).f(1).f(0).f(1)},
      {"addPlaneWater", Args().i(0).f(0).f(1).f(0).f(1).f(INFINITY)},
      {"setKeysAddedEnvPhysic", Args().i(0).i(-1).i(0).f(0)},
      {"setKeysAddedEnvPhysic", Args().i(0).i(0).i(1024).f(0)},
      {"setKeysAddedEnvPhysic", Args().i(0).i(0).i(0).f(kNaN)},
      {"setKeysAddedEnvPhysic", Args().i(2).i(0).i(0).f(0)},
      {"setPositionRotationAddedEnvPhysic", Args().i(0).s(bad, 3).s(ok, 3)},
      {"setPositionRotationAddedEnvPhysic", Args().i(0).s(ok, 2).s(ok, 3)},
      {"getAddedIndexCollisionMesh", Args().i(8192)},
  };
  for (const Case& k : cases) EXPECT_EQ(call(k.row, k.args), -1) << k.row;
  EXPECT_EQ(env(0)->meshCount, 2);
  EXPECT_EQ(env(0)->planeCount, 0);
  EXPECT_EQ(scene->Physics.PhysicAddedMeshes[0], c);
  EXPECT_EQ(scene->Physics.PhysicAddedMeshes[1], nullptr);
  EXPECT_EQ(c->Key2, 0);
  EXPECT_EQ(c->Coo.x, 0.0f);
}

}  // namespace
