// Added objects of a secondary scene copied into a physics environment of
// the current scene: the copy's pose, its place in the environment, the
// index checks and the refusal to free a mesh an environment still holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/script_paths.h"
#include "tests/player/test_package.h"
#include "tests/scene/builtins/builtin_args.h"

namespace fs = std::filesystem;

namespace {

using builtin_test::Args;
using builtin_test::call;

constexpr int kSlot = 7, kEnv = 2, kEntry = 40;

class SecondaryEnvPhysic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qor_secondary_env_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(ScriptSetSceneRoot(dir.c_str()));
    std::snprintf(str_directory_qor, sizeof str_directory_qor, "%s", dir.c_str());
    ActualScene = &Scene;
    SecondaryScenesInit();
    TestPackageOptions o;
    o.script = kEmptyScript;
    o.added_count = 2;
    ASSERT_TRUE(WriteTestPackage((dir / "sub.qor").string(), o));
    SecondaryLoadRequest r;
    r.scn = kSlot;
    r.name = "sub.qor";
    r.forceInline = true;
    ASSERT_EQ(SecondarySceneLoad(r), 0);
  }
  void TearDown() override {
    FreePhysicEnvironments(Scene);
    CleanSecondariesFromMain();
    fs::remove_all(dir);
  }
  CObject3D* added(int n) { return SCENES[kSlot]->scene->AddedObjects[n]; }
  int add(int wo, int scn, int as, int n) {
    return call("addSecondaryAddedToEnvPhysic", Args().i(wo).i(scn).i(as).i(n));
  }
};

TEST_F(SecondaryEnvPhysic, TheCopyJoinsTheEnvironmentAtItsSourcesPose) {
  EXPECT_EQ(add(kEnv, kSlot, kEntry, 0), 0) << "no environment: nothing is done";
  EXPECT_EQ(Scene.Physics.PhysicAddedMeshes[kEntry], nullptr);

  Scene.PhysicEnvironments[kEnv] = new CPhysic();
  CPhysic& w = *Scene.PhysicEnvironments[kEnv];
  CObject3D* a = added(0);
  a->Placed = 0;
  a->Coo = {1, -1.5f, 2};
  a->Rot = {0, 30, 0};
  ASSERT_EQ(add(kEnv, kSlot, kEntry, 0), 0);
  CObject3D* copy = Scene.Physics.PhysicAddedMeshes[kEntry];
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a) << "the environment gets a copy";
  EXPECT_EQ(copy->nFaces, a->nFaces);
  EXPECT_EQ(w.meshCount, 1);
  EXPECT_EQ(w.meshes[0].mesh.object, copy);
  EXPECT_FLOAT_EQ(w.meshes[0].toPosition.x, 1);
  EXPECT_FLOAT_EQ(w.meshes[0].toPosition.z, 2);
  EXPECT_FLOAT_EQ(w.meshes[0].toRotation.y, 30);
  EXPECT_FLOAT_EQ(w.meshes[0].mesh.response, ENV_RESPONSE);
  EXPECT_FLOAT_EQ(w.meshes[0].mesh.friction, ENV_FRICTION);

  // Placed by its matrix: the matrix translation, no rotation.
  CObject3D* b = added(1);
  b->Placed = MATRIX_MODE_STORED;
  b->M.Id();
  b->M.RotationDegre(0, 0, 45);
  b->M.Translation(-3, 4, 5);
  ASSERT_EQ(add(kEnv, kSlot, kEntry + 1, 1), 0);
  ASSERT_EQ(w.meshCount, 2);
  const CObject3D* c = Scene.Physics.PhysicAddedMeshes[kEntry + 1];
  EXPECT_EQ(c->Coo.x, -3);
  EXPECT_EQ(c->Coo.y, 4);
  EXPECT_EQ(c->Coo.z, 5);
  EXPECT_EQ(c->Rot.z, 0);
  // The faces carry the mesh's number in the environment, as contacts report it.
  EXPECT_EQ(c->Faces[0].tag, 1 * MESH_TAG_STRIDE);
}

TEST_F(SecondaryEnvPhysic, IndicesAreCheckedAndAHeldMeshIsNotFreed) {
  Scene.PhysicEnvironments[kEnv] = new CPhysic();
  const struct {
    int wo, scn, as, n;
  } bad[] = {{-1, kSlot, kEntry, 0},         {QOR_MAX_OBJECTS, kSlot, kEntry, 0}, {kEnv, -2, kEntry, 0},
             {kEnv, QOR_SECONDARY_SLOTS, kEntry, 0}, {kEnv, kSlot + 1, kEntry, 0}, {kEnv, kSlot, -1, 0},
             {kEnv, kSlot, QOR_MAX_OBJECTS, 0}, {kEnv, kSlot, kEntry, -1},         {kEnv, kSlot, kEntry, 2}};
  for (const auto& k : bad) EXPECT_EQ(add(k.wo, k.scn, k.as, k.n), -1) << k.wo << " " << k.scn << " " << k.as << " " << k.n;
  EXPECT_EQ(Scene.PhysicEnvironments[kEnv]->meshCount, 0);

  ASSERT_EQ(add(kEnv, kSlot, kEntry, 0), 0);
  CObject3D* held = Scene.Physics.PhysicAddedMeshes[kEntry];
  // The environment still collides with it: the entry is not replaced.
  testing::internal::CaptureStderr();
  EXPECT_EQ(add(kEnv, kSlot, kEntry, 1), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("still part of a physics environment"), std::string::npos);
  EXPECT_EQ(Scene.Physics.PhysicAddedMeshes[kEntry], held);
  EXPECT_EQ(Scene.PhysicEnvironments[kEnv]->meshes[0].mesh.object, held);

  // The script's end frees the environments and the copies they used.
  FreePhysicEnvironments(Scene);
  EXPECT_EQ(Scene.Physics.PhysicAddedMeshes[kEntry], nullptr);
  EXPECT_EQ(Scene.PhysicEnvironments[kEnv], nullptr);
}

}  // namespace
