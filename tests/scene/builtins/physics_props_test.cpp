// The built-ins of a scene of falling props through their registry rows:
// an environment over a copy of a world object, a box-tree prop made from
// an added object, steps that hand its matrix back, the refusals, and the
// scene's stop freeing it all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

CObject3D* placed(CObject3D* o, CVector at, CVector rot) {
  o->Coo = at;
  o->Rot = rot;
  o->Placed = 0;
  o->M = o->PlacementMatrix();
  o->MR = o->M.Transform();
  return o;
}

// World object 0: a slab 20 wide whose top face lies at y = 0 (the
// physics pulls along +y, so that face is the floor seen from above).
// Added objects: two cubes of side 2, the first 3 units above the floor
// and turned 30 degrees about y.
class PhysicsProps : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    auto* slab = new CObject3D();
    slab->Cube2(20, 2, 20);
    scene->WorldObjects[0] = placed(slab, {0, 1, 0}, {0, 0, 0});
    scene->nbWorldObjects = 1;
    for (int i = 0; i < 2; i++) {
      auto* cube = new CObject3D();
      cube->Cube2(2, 2, 2);
      scene->AddedObjects[i] = placed(cube, {4.0f * (float)i, -4, 1}, {0, 30, 0});
    }
    scene->nbAddedObjects = 2;
    for (int& e : scene->AddedPhysicEnv) e = -666;
    saved = ActualScene;
    ActualScene = scene.get();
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
  int create(int wo, int n) { return call("createEnvPhysicWOParams", Args().i(wo).i(n).f(0.3f).f(0.5f)); }
  int prop(int env, int n) { return call("addProp", Args().i(env).i(n)); }
  int step(int env, float dt) { return call("calculateEnvPhysic", Args().i(env).f(dt)); }
  // The largest y of the object's corners where its matrix draws them.
  float lowest(const CObject3D& o) {
    float y = -1e9f;
    for (int v = 0; v < o.nVertices; v++) y = std::fmax(y, (o.Vertices[v].Stok * o.M).y);
    return y;
  }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsProps, RefusalsChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(create(-1, 0), -1);
  EXPECT_EQ(create(QOR_MAX_OBJECTS, 0), -1);
  EXPECT_EQ(create(0, 1), -1) << "past the world objects";
  EXPECT_EQ(create(0, -1), -1);
  EXPECT_EQ(prop(0, 0), 0) << "no environment: nothing is done";
  EXPECT_EQ(scene->AddedPhysicEnv[0], -666);
  EXPECT_EQ(step(0, 1), 0);
  for (int k = 0; k < QOR_MAX_OBJECTS; k++) ASSERT_EQ(scene->PhysicEnvironments[k], nullptr);

  ASSERT_EQ(create(5, 0), 0);
  CPhysic* w = scene->PhysicEnvironments[5];
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(create(5, 0), 0) << "a taken slot is left as it is";
  EXPECT_EQ(scene->PhysicEnvironments[5], w);
  EXPECT_EQ(w->meshCount, 1);
  EXPECT_EQ(prop(-1, 0), -1);
  EXPECT_EQ(prop(QOR_MAX_OBJECTS, 0), -1);
  EXPECT_EQ(prop(5, 2), -1) << "past the added objects";
  EXPECT_EQ(prop(5, -1), -1);
  EXPECT_EQ(w->bodyCount, 0);
  ASSERT_EQ(prop(5, 0), 0);
  const CMatrix before = scene->AddedObjects[0]->M;
  for (float dt : {nan, inf, -inf}) EXPECT_EQ(step(5, dt), -1);
  EXPECT_EQ(step(QOR_MAX_OBJECTS, 1), -1);
  EXPECT_EQ(step(-1, 1), -1);
  EXPECT_EQ(scene->AddedObjects[0]->Placed, 0) << "no step ran";
  for (int k = 0; k < 16; k++) EXPECT_EQ(scene->AddedObjects[0]->M.m[k], before.m[k]);
}

TEST_F(PhysicsProps, APropFallsOntoTheFloorAndRests) {
  ASSERT_EQ(create(0, 0), 0);
  CPhysic* w = scene->PhysicEnvironments[0];
  ASSERT_NE(scene->PhysicEnvMeshes[0], nullptr);
  EXPECT_NE(scene->PhysicEnvMeshes[0], scene->WorldObjects[0]) << "the environment has a copy";
  EXPECT_EQ(w->gravity, 9.81f);
  ASSERT_EQ(prop(0, 0), 0);
  ASSERT_EQ(prop(0, 0), 0) << "made again: the same body, listed once";
  EXPECT_EQ(w->bodyCount, 1);
  EXPECT_EQ(scene->AddedPhysicEnv[0], 0);
  // Moved to another environment and back: listed by one world at a time.
  ASSERT_EQ(create(1, 0), 0);
  ASSERT_EQ(prop(1, 0), 0);
  EXPECT_EQ(w->bodyCount, 0);
  EXPECT_EQ(scene->PhysicEnvironments[1]->bodyCount, 1);
  EXPECT_EQ(scene->AddedPhysicEnv[0], 1);
  ASSERT_EQ(prop(0, 0), 0);
  EXPECT_EQ(scene->PhysicEnvironments[1]->bodyCount, 0);
  EXPECT_EQ(w->bodyCount, 1);
  EXPECT_EQ(scene->AddedPhysicEnv[1], -666);
  const CPhysicBody& b = *w->bodies[0];
  EXPECT_EQ(b.shape, SHAPE_POB);
  ASSERT_NE(b.pob, nullptr);
  EXPECT_NEAR(b.pob->maxX, 1, 1e-4);
  EXPECT_NEAR(b.radius, std::sqrt(3.0f), 1e-4);

  // A step of no time: the matrix handed back is the one the object's
  // position and rotation make.
  CObject3D& o = *scene->AddedObjects[0];
  const CMatrix start = o.M;
  ASSERT_EQ(step(0, 0), 0);
  EXPECT_EQ(o.Placed, MATRIX_MODE_STORED);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(o.M.m[k], start.m[k], 1e-5) << k;
  EXPECT_EQ(scene->AddedObjects[1]->Placed, 0) << "not a prop";

  // Three units of fall at 9.81 take about 0.8 s: 23 frames of 0.035 s.
  for (int f = 0; f < 10; f++) step(0, 1);
  EXPECT_GT(o.M.getTranslation().y, -4 + 0.1f) << "falling";
  EXPECT_LT(lowest(o), -0.1f) << "not yet down";
  for (int f = 0; f < 290; f++) step(0, 1);
  // At rest on its face: the lowest corner on the floor (within the
  // collision margin), x, z and the turn about y as they started.
  EXPECT_NEAR(lowest(o), 0, 0.03f);
  EXPECT_NEAR(o.M.getTranslation().x, 0, 0.01f);
  EXPECT_NEAR(o.M.getTranslation().z, 1, 0.01f);
  for (int k : {0, 2, 8, 10}) EXPECT_NEAR(o.M.m[k], start.m[k], 0.01f) << k;
  EXPECT_NEAR(o.M.m[5], 1, 0.01f);
}

TEST_F(PhysicsProps, TwoRunsAgreeBitForBit) {
  CMatrix ends[2];
  for (CMatrix& end : ends) {
    CObject3D& o = *scene->AddedObjects[0];
    placed(&o, {0, -4, 1}, {0, 30, 0});
    ASSERT_EQ(create(0, 0), 0);
    ASSERT_EQ(prop(0, 0), 0);
    for (int f = 0; f < 40; f++) step(0, 1);
    end = o.M;
    FreePhysicEnvironments(*scene);
  }
  for (int k = 0; k < 16; k++) EXPECT_EQ(ends[0].m[k], ends[1].m[k]) << k;
}

TEST_F(PhysicsProps, TheStopFreesTheEnvironment) {
  ASSERT_EQ(create(0, 0), 0);
  ASSERT_EQ(prop(0, 1), 0);
  step(0, 1);
  FreePhysicEnvironments(*scene);
  EXPECT_EQ(scene->PhysicEnvironments[0], nullptr);
  EXPECT_EQ(scene->PhysicEnvMeshes[0], nullptr);
  EXPECT_EQ(scene->AddedPhysicEnv[1], -666);
  EXPECT_EQ(step(0, 1), 0) << "no environment any more";
}

}  // namespace
