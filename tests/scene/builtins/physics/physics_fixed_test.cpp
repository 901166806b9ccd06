// Duplicates, impostors, prop shape codes, the environment tags and the
// fixed objects of the static-mesh accumulator through their rows; a copy
// an environment lists is never released; refusals change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::PlacedBox;

using builtin_test::Args;
using builtin_test::call;


// The accumulator keeps the placed positions as its vertices' own.
CVector normal_of(const CVertex* v, const CFace& f, bool placed) {
  const CVector a = placed ? v[f.n0].Stok : v[f.n0].Calc, b = placed ? v[f.n1].Stok : v[f.n1].Calc,
                c = placed ? v[f.n2].Stok : v[f.n2].Calc;
  return cross(b - a, c - a);
}

// Added objects 0 (a cube of side 2 at (0, 0, 5)) and 1 (side 4); world
// object 0 (side 2 at (3, 0, 0)).
class PhysicsFixed : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    scene->AddedObjects[0] = PlacedBox(2, {0, 0, 5});
    scene->AddedObjects[1] = PlacedBox(4, {0, 0, 0});
    scene->nbAddedObjects = 2;
    scene->WorldObjects[0] = PlacedBox(2, {3, 0, 0});
    scene->nbWorldObjects = 1;
    saved = ActualScene;
    ActualScene = scene.get();
    call("resetFixedObjects", Args());
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (CObject3D** o : {&scene->WorldObjects[0], &scene->WorldEnvPhysicsObjects[0]})
      if (*o) {
        (*o)->Free();
        delete *o;
        *o = nullptr;
      }
    for (int i = 0; i < scene->nbAddedObjects; i++)
      if (scene->AddedObjects[i]) {
        scene->AddedObjects[i]->Free();
        delete scene->AddedObjects[i];
        scene->AddedObjects[i] = nullptr;
      }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    call("resetFixedObjects", Args());
  }
  CObject3D* added(int k) { return scene->AddedObjects[k]; }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsFixed, BoundsDuplicatesAndImpostors) {
  float lo[3], hi[3];
  ASSERT_EQ(call("getAddedBounds", Args().i(1).s(lo, 3).s(hi, 3)), 0);
  EXPECT_EQ(lo[0], -2.0f);
  EXPECT_EQ(hi[2], 2.0f);
  CObject3D* empty = new CObject3D();
  scene->AddedObjects[2] = empty;
  scene->nbAddedObjects = 3;
  ASSERT_EQ(call("getAddedBounds", Args().i(2).s(lo, 3).s(hi, 3)), 0);
  EXPECT_EQ(lo[1], 10000.0f);
  EXPECT_EQ(hi[1], -10000.0f);
  // An impostor of object 1, then a duplicate of it: another impostor of 1.
  float p[3] = {1, 2, 3}, r[3] = {0, 45, 0};
  ASSERT_EQ(call("impostorAdded", Args().i(1).s(p, 3).s(r, 3)), 3);
  CObject3D* imp = added(3);
  EXPECT_STREQ(imp->Name, "TAG");
  EXPECT_EQ(imp->Impostor, 1);
  EXPECT_EQ(imp->Coo.z, 3.0f);
  EXPECT_EQ(imp->Rot.y, 45.0f);
  EXPECT_EQ(imp->Faces[0].nT, 1023);
  EXPECT_EQ(scene->AddedVisible[3], 1);
  EXPECT_EQ(scene->Physics.AddedPropShape[3], 0);
  EXPECT_EQ(scene->nbAddedObjects, 4);
  ASSERT_EQ(call("duplicateAdded", Args().i(3).i(256 + 6)), 4);
  EXPECT_EQ(added(4)->Impostor, 1);
  EXPECT_EQ(scene->Physics.AddedPropShape[4], 6) << "the low byte";
  EXPECT_EQ(scene->AddedAnimated[4], 0);
  EXPECT_EQ(scene->nbAddedObjects, 5);
}

TEST_F(PhysicsFixed, ShapeCodesTagsAndLinkedCollisions) {
  ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
  ASSERT_EQ(call("setAddedTag", Args().i(0).i(4)), 0);
  ASSERT_EQ(call("addProp", Args().i(0).i(0)), 0);
  auto* b = static_cast<CPhysicBody*>(added(0)->Physic.Extra);
  EXPECT_EQ(b->shape, SHAPE_SPHERE);
  ASSERT_EQ(call("setAddedLinkCollision", Args().i(0).i(1)), 0);
  EXPECT_EQ(b->linkedCollision, 1);
  ASSERT_EQ(call("setAddedLinkCollision", Args().i(0).i(2)), 0);
  EXPECT_EQ(b->linkedCollision, 0);
  EXPECT_EQ(call("setAddedLinkCollision", Args().i(1).i(1)), 0);  // no prop: nothing
  EXPECT_EQ(scene->AddedPhysicEnv[0], 0);
  ASSERT_EQ(call("resetTags", Args()), 0);
  EXPECT_EQ(scene->AddedPhysicEnv[0], PHYSIC_ENV_NONE);
  ASSERT_EQ(call("addProp", Args().i(0).i(0)), 0);
  EXPECT_EQ(scene->AddedPhysicEnv[0], 0);
}

TEST_F(PhysicsFixed, FixedObjectsMakeTheEnvironmentsMesh) {
  CGenerator& g = PhysicGEN();
  // The world object turned over (state 1), then added object 0 placed.
  scene->WorldObjects[0]->Status = 1;
  ASSERT_EQ(call("addFixedObject", Args().i(0)), 0);
  EXPECT_EQ(g.nFaces, 12);
  const CVector turned = normal_of(g.Vertices, g.Faces[0], true);
  scene->WorldObjects[0]->Calculate();
  const CFace& f0 = scene->WorldObjects[0]->Faces[0];
  const CVector original = normal_of(scene->WorldObjects[0]->Vertices, f0, false);
  EXPECT_LT(dot(turned, original), 0) << "faces turned over";
  EXPECT_NEAR(g.Vertices[0].Stok.x, 3 + scene->WorldObjects[0]->Vertices[0].Stok.x, 1e-5f) << "placed";
  ASSERT_EQ(call("addFixedObjectAdded", Args().i(0)), 0);
  EXPECT_EQ(g.nFaces, 24);
  EXPECT_NEAR(g.Vertices[24].Stok.z, 5 + added(0)->Vertices[0].Stok.z, 1e-5f);
  // An impostor whose source has a stand-in: the stand-in, placed by the
  // impostor's matrix; an object with a stand-in of its own: nothing.
  float p[3] = {0, 0, 0}, r[3] = {0, 0, 0};
  ASSERT_EQ(call("impostorAdded", Args().i(0).s(p, 3).s(r, 3)), 2);
  added(0)->NavMesh = 1;
  added(2)->M.Id();
  added(2)->M.m[12] = 10;
  ASSERT_EQ(call("addFixedObjectAddedImpostors", Args().i(2)), 0);
  EXPECT_EQ(g.nFaces, 36);
  EXPECT_NEAR(g.Vertices[48].Stok.x, 10 + added(1)->Vertices[0].Stok.x, 1e-5f) << "object 1's vertices at x + 10";
  ASSERT_EQ(call("addFixedObjectAddedImpostors", Args().i(0)), 0);
  EXPECT_EQ(g.nFaces, 36);
  // An environment over them, then emptied.
  ASSERT_EQ(call("createEnvPhysic", Args().i(1)), 0);
  ASSERT_NE(scene->PhysicEnvironments[1], nullptr);
  EXPECT_EQ(scene->PhysicEnvironments[1]->meshes[0].mesh.object->nFaces, 36);
  ASSERT_EQ(call("resetFixedObjects", Args()), 0);
  EXPECT_EQ(g.nFaces, 0);
  EXPECT_EQ(g.nVertices, 0);
}

TEST_F(PhysicsFixed, DeleteDuplicatesKeepsWhatAWorldLists) {
  ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
  ASSERT_EQ(call("addWorldToEnvPhysic", Args().i(0).i(0)), 0);
  ASSERT_NE(scene->WorldEnvPhysicsObjects[0], nullptr);
  ASSERT_EQ(call("deleteDuplicates", Args()), 0);
  EXPECT_NE(scene->WorldEnvPhysicsObjects[0], nullptr) << "environment 0 lists it";
  ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
  ASSERT_EQ(call("deleteEnvPhysic", Args().i(0)), 0);
  ASSERT_EQ(call("deleteDuplicates", Args()), 0);
  EXPECT_EQ(scene->WorldEnvPhysicsObjects[0], nullptr);
}

TEST_F(PhysicsFixed, Refusals) {
  float v[3] = {0, 0, 0};
  const struct {
    const char* row;
    Args args;
  } cases[] = {
      {"duplicateAdded", Args().i(2).i(0)},
      {"getAddedBounds", Args().i(-1).s(v, 3).s(v, 3)},
      {"getAddedBounds", Args().i(0).s(v, 2).s(v, 3)},
      {"impostorAdded", Args().i(5).s(v, 3).s(v, 3)},
      {"setAddedLinkCollision", Args().i(9).i(1)},
      {"setAddedTag", Args().i(2).i(1)},
      {"addFixedObject", Args().i(1)},
      {"addFixedObjectAdded", Args().i(-1)},
      {"addFixedObjectAddedImpostors", Args().i(7)},
  };
  for (const auto& k : cases) EXPECT_EQ(call(k.row, k.args), -1) << k.row;
  EXPECT_EQ(scene->nbAddedObjects, 2);
  EXPECT_EQ(PhysicGEN().nFaces, 0);
  // A full added-object table: nothing made.
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  EXPECT_EQ(call("duplicateAdded", Args().i(0).i(0)), -1);
  EXPECT_EQ(call("impostorAdded", Args().i(0).s(v, 3).s(v, 3)), -1);
  scene->nbAddedObjects = 2;
}

}  // namespace
