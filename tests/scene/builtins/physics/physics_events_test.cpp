// The event rows over a world's contact events (tables of events set by
// hand: kinds, the impact threshold, reversed pairs, means, -666.0), the
// immediate overlap tests, the wake-up of touching props, and 100 boxes
// dropped on a floor whose impact means equal numpy's over the same list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/support/peer_server.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"
#include "tests/support/support.h"

namespace {

using builtin_test::PlacedBox;

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;


// The peer's output, through the process's one session of it.
std::string Reference(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/physics/physics_reference.py", args).out;
}

PhysicEvent event(uint8_t kind, int a, int b, float vrel, CVector p) { return {kind, 1, p, a, b, vrel}; }

// Added objects 0..2 (unit cubes, apart) props of environment 0, which has
// no static mesh; clone 0 of object 0 a prop too.
class PhysicsEvents : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    K_SEUIL_VREL = 1.5f;
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (int i = 0; i < QOR_MAX_OBJECTS; i++)
      for (CObject3D** o : {&scene->AddedObjects[i], &scene->WorldObjects[i], &scene->WorldEnvPhysicsObjects[i]})
        if (*o) {
          (*o)->Free();
          delete *o;
          *o = nullptr;
        }
    scene->nbAddedObjects = scene->nbWorldObjects = 0;
    K_SEUIL_VREL = 1.5f;
    COEF_ENVELOPPE = 0;
  }
  void three_props() {
    for (int i = 0; i < 3; i++) scene->AddedObjects[i] = PlacedBox(1, {3.0f * i, -5, 0});
    scene->nbAddedObjects = 3;
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
    // Made in reverse: body index 0 is prop 2.
    for (int i = 2; i >= 0; i--) ASSERT_EQ(call("addProp", Args().i(0).i(i)), 0);
    QORClone& c = scene->Clones[0];
    c.type = CLONE_ADDED;
    c.object = 0;
    c.position = {0, -5, 6};
    ASSERT_EQ(call("addPropClone", Args().i(0).i(0).i(0)), 0);  // body index 3
  }
  CPhysic* env() { return scene->PhysicEnvironments[0]; }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsEvents, QueriesOverTheEventList) {
  three_props();
  auto& list = env()->eventList;
  // The threshold is 4.8: -4.8 is no impact, -4.81 is.
  list = {event(EVENT_PLANE, 0, -1, -4.8f, {0, 0, 0})};
  EXPECT_EQ(call("testCollisionEnv", Args().i(0)), 0);
  list = {event(EVENT_MESH, 0, -1, -4.81f, {0, 0, 0})};
  EXPECT_EQ(call("testCollisionEnv", Args().i(0)), 1) << "kind 3 counts as kind 2";
  EXPECT_EQ(call("testCollisionObjs", Args().i(0)), 0);
  ASSERT_EQ(call("setCollisionLimit", Args().f(2)), 0);  // 6.4
  EXPECT_EQ(call("testCollisionEnv", Args().i(0)), 0);
  ASSERT_EQ(call("setCollisionLimit", Args().f(1.5f)), 0);
  // Props translated: prop 2 is body 0, prop 0 body 2, clone 0 body 3.
  list = {event(EVENT_PLANE, 0, -1, -1, {1, 2, 3}), event(EVENT_BODY, 1, 2, -9, {4, 0, 0}),
          event(EVENT_BODY, 3, 1, -1, {0, 0, 8})};
  EXPECT_EQ(call("testCollisionObjs", Args().i(0)), 1);
  EXPECT_EQ(call("testCollisionPropEnv", Args().i(0).i(2)), 1);
  EXPECT_EQ(call("testCollisionPropEnv", Args().i(0).i(0)), 0);
  EXPECT_EQ(call("testCollisionPropObjs", Args().i(0).i(0)), 1);
  EXPECT_EQ(call("testCollisionPropProp", Args().i(0).i(0).i(1)), 1) << "the pair in reverse order";
  EXPECT_EQ(call("testCollisionPropProp", Args().i(0).i(2).i(1)), 0);
  EXPECT_EQ(call("testCollisionCloneObjs", Args().i(0).i(0)), 1);
  EXPECT_EQ(call("testCollisionCloneEnv", Args().i(0).i(0)), 0);
  EXPECT_EQ(call("testCollisionCloneClone", Args().i(0).i(0).i(0)), 0);
  // A prop that is not in the world: index -1, no match.
  scene->AddedObjects[3] = PlacedBox(1, {0, 0, 0});
  scene->nbAddedObjects = 4;
  list.push_back(event(EVENT_PLANE, -1, -1, -9, {0, 0, 0}));
  EXPECT_EQ(call("testCollisionPropEnv", Args().i(0).i(3)), 1) << "compares with -1";
  list.pop_back();
  EXPECT_EQ(call("testCollisionPropEnv", Args().i(0).i(3)), 0);
  // Mean points, indices as given; none: p unchanged.
  float p[3];
  ASSERT_EQ(call("getCollisionPropObjs", Args().i(0).i(1).s(p, 3)), 0);
  EXPECT_EQ(p[0], 2.0f);
  EXPECT_EQ(p[2], 4.0f);
  ASSERT_EQ(call("getCollisionPropProp", Args().i(0).i(2).i(1).s(p, 3)), 0);
  EXPECT_EQ(p[0], 4.0f);
  ASSERT_EQ(call("getCollisionPropEnv", Args().i(0).i(0).s(p, 3)), 0);
  EXPECT_EQ(p[1], 2.0f);
  ASSERT_EQ(call("getCollisionCloneObjs", Args().i(0).i(0).s(p, 3)), 0);
  EXPECT_EQ(p[2], 8.0f);
  p[0] = p[1] = p[2] = 7;
  ASSERT_EQ(call("getCollisionPropEnv", Args().i(0).i(2).s(p, 3)), 0);
  EXPECT_EQ(p[0], 7.0f) << "no event: no NaN, p kept";
  EXPECT_FALSE(std::isnan(p[1]));
}

TEST_F(PhysicsEvents, WoMeans) {
  three_props();
  env()->eventList = {event(EVENT_PLANE, 1, -1, -6, {0, 0, 0}), event(EVENT_MESH, 1, -1, -10, {2, 0, 0}),
                      event(EVENT_BODY, 1, 0, -20, {0, 9, 0}), event(EVENT_PLANE, 1, -1, -1, {5, 5, 5})};
  EXPECT_FLOAT_EQ(callf("testCollisionEnvWo", Args().i(0).i(1)), 8.0f);
  EXPECT_EQ(CollisionPoint.x, 1.0f);
  EXPECT_EQ(CollisionPoint.y, 0.0f);
  EXPECT_FLOAT_EQ(callf("testCollisionWo", Args().i(0).i(1)), 12.0f);
  EXPECT_FLOAT_EQ(callf("testCollisionObjsWo", Args().i(0).i(1)), 20.0f);
  EXPECT_EQ(CollisionPoint.y, 9.0f);
  const CVector kept = CollisionPoint;
  EXPECT_FLOAT_EQ(callf("testCollisionEnvWo", Args().i(0).i(2)), -666.0f);
  EXPECT_EQ(CollisionPoint.y, kept.y);
  EXPECT_FLOAT_EQ(callf("testCollisionEnvWo", Args().i(7).i(1)), -666.0f) << "no environment";
  env()->eventList.clear();
  EXPECT_FLOAT_EQ(callf("testCollisionWo", Args().i(0).i(1)), -666.0f);
}

TEST_F(PhysicsEvents, RestOverlapsAndWakeUps) {
  three_props();
  CPhysic* w = env();
  w->bodies[0]->resting = 1;
  EXPECT_EQ(call("testStaticProp", Args().i(2)), 1);
  EXPECT_EQ(call("testStaticProp", Args().i(1)), w->bodies[1]->resting);
  EXPECT_EQ(call("testStaticClone", Args().i(0)), w->bodies[3]->resting);
  EXPECT_EQ(call("testStaticClone", Args().i(5)), 0) << "no prop";
  // Apart: no overlap; prop 1 moved onto prop 0: overlap; never itself.
  EXPECT_EQ(call("isPropCollidingProp", Args().i(0).i(0).i(1)), 0);
  EXPECT_EQ(call("isPropCollidingObjs", Args().i(0).i(1)), 0);
  EXPECT_EQ(call("isPropCollidingProp", Args().i(0).i(1).i(1)), 0);
  static_cast<CPhysicBody*>(scene->AddedObjects[1]->Physic.Extra)->position = {0.5f, -5, 0};
  EXPECT_EQ(call("isPropCollidingProp", Args().i(0).i(0).i(1)), 1);
  EXPECT_EQ(call("isPropCollidingObjs", Args().i(0).i(1)), 1);
  EXPECT_EQ(call("isPropCollidingObjs", Args().i(0).i(2)), 0);
  EXPECT_EQ(call("isPropCollidingEnv", Args().i(0).i(1)), 0) << "no static mesh";
  // The bodies touching body 0 wake from rest; body 0 does not.
  for (int i = 0; i < 4; i++) {
    w->bodies[i]->resting = 1;
    w->bodies[i]->velocity = {1, 1, 1};
  }
  w->eventList.clear();
  EXPECT_EQ(call("propDynamicCollidingObjs", Args().i(0).i(0)), 1);
  EXPECT_EQ(w->bodies[1]->resting, 1) << "no events: nothing changes";
  w->eventList = {event(EVENT_BODY, 1, 0, -1, {0, 0, 0}), event(EVENT_BODY, 0, 3, -1, {0, 0, 0}),
                  event(EVENT_BODY, 2, 3, -1, {0, 0, 0})};
  EXPECT_EQ(call("propDynamicCollidingObjs", Args().i(0).i(0)), 1);
  for (int i : {1, 3}) {
    EXPECT_EQ(w->bodies[i]->resting, 0) << i;
    EXPECT_EQ(w->bodies[i]->velocity.x, 0.0f) << i;
    EXPECT_EQ(w->bodies[i]->ownForce, 0) << i;
  }
  for (int i : {0, 2}) EXPECT_EQ(w->bodies[i]->resting, 1) << i;
  ASSERT_EQ(call("setCollisionEnveloppe", Args().f(0.02f)), 0);
  EXPECT_FLOAT_EQ(COEF_ENVELOPPE, 0.02f);
}

TEST_F(PhysicsEvents, HundredBoxesImpactsEqualNumpys) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  scene->WorldObjects[0] = PlacedBox(1, {0, 0, 0});
  scene->WorldObjects[0]->Cube2(60, 1, 60);
  scene->WorldObjects[0]->Coo = {0, 0.5f, 0};
  scene->nbWorldObjects = 1;
  for (int i = 0; i < 100; i++)
    scene->AddedObjects[i] = PlacedBox(1, {-18.0f + 4.0f * (float)(i % 10), -(1.0f + 0.5f * (float)(i % 7)), -18.0f + 4.0f * (float)(i / 10)});
  scene->nbAddedObjects = 100;
  ASSERT_EQ(call("createEnvPhysicWOParams", Args().i(0).i(0).f(0.3f).f(0.3f)), 0);
  for (int i = 0; i < 100; i++) ASSERT_EQ(call("addProp", Args().i(0).i(i)), 0);
  CPhysic* w = env();
  int checked = 0, impacts = 0;
  for (int step = 0; step < 40; step++) {
    ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
    // The steps with impacts, a few of them (each runs the reference).
    bool hard = false;
    for (const PhysicEvent& e : w->eventList) hard = hard || e.normalSpeed < -(SEUIL_VREL_SOUND * K_SEUIL_VREL);
    if (!hard || checked >= 6) continue;
    const char* path = "physics_events_list.txt";
    FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%.9g\n", SEUIL_VREL_SOUND * K_SEUIL_VREL);
    for (const PhysicEvent& e : w->eventList)
      std::fprintf(f, "%d %d %d %.9g %.9g %.9g %.9g\n", e.kind, e.body, e.other, e.normalSpeed, e.point.x, e.point.y,
                   e.point.z);
    std::fclose(f);
    std::istringstream ref(Reference(std::string("events ") + path + " 100"));
    std::remove(path);
    bool any = false;
    for (int b = 0; b < 100; b++) {
      int n;
      float speed, x, y, z;
      ASSERT_TRUE(ref >> n >> speed >> x >> y >> z) << "the numpy reference did not run";
      const float got = callf("testCollisionEnvWo", Args().i(0).i(b));
      EXPECT_NEAR(got, speed, 1e-4f * std::fmax(1.0f, std::fabs(speed))) << "step " << step << " body " << b;
      if (n > 0) {
        EXPECT_NEAR(CollisionPoint.x, x, 1e-4f);
        EXPECT_NEAR(CollisionPoint.y, y, 1e-4f);
        EXPECT_NEAR(CollisionPoint.z, z, 1e-4f);
        impacts += n;
        any = true;
      }
    }
    EXPECT_EQ(call("testCollisionEnv", Args().i(0)), any ? 1 : 0);
    checked++;
  }
  EXPECT_GT(checked, 0);
  EXPECT_GT(impacts, 0) << "the boxes hit the floor hard";
}

TEST_F(PhysicsEvents, Refusals) {
  three_props();
  float p[3];
  const struct {
    const char* row;
    Args args;
  } cases[] = {
      {"testCollisionEnv", Args().i(-1)},
      {"testCollisionObjs", Args().i(8192)},
      {"testCollisionPropEnv", Args().i(0).i(9)},
      {"testCollisionPropObjs", Args().i(-1).i(0)},
      {"testCollisionPropProp", Args().i(0).i(0).i(-2)},
      {"testCollisionCloneEnv", Args().i(0).i(QOR_MAX_CLONES)},
      {"testCollisionCloneClone", Args().i(0).i(0).i(-1)},
      {"getCollisionPropEnv", Args().i(0).i(0).s(p, 2)},
      {"getCollisionPropProp", Args().i(8192).i(0).i(0).s(p, 3)},
      {"getCollisionCloneObjs", Args().i(0).i(-1).s(p, 3)},
      {"testStaticProp", Args().i(3)},
      {"testStaticClone", Args().i(-1)},
      {"isPropCollidingProp", Args().i(0).i(0).i(3)},
      {"isPropCollidingObjs", Args().i(-1).i(0)},
      {"isPropCollidingEnv", Args().i(0).i(5)},
      {"propDynamicCollidingObjs", Args().i(8192).i(0)},
  };
  for (const auto& k : cases) EXPECT_EQ(call(k.row, k.args), -1) << k.row;
  EXPECT_FLOAT_EQ(callf("testCollisionEnvWo", Args().i(-1).i(0)), -1.0f);
  EXPECT_FLOAT_EQ(callf("testCollisionObjsWo", Args().i(8192).i(0)), -1.0f);
  EXPECT_EQ(call("setCollisionLimit", Args().f(std::nanf(""))), -1);
  EXPECT_FLOAT_EQ(K_SEUIL_VREL, 1.5f);
  EXPECT_EQ(call("setCollisionEnveloppe", Args().f(INFINITY)), -1);
  // Empty environments: 0 and -666.0.
  EXPECT_EQ(call("testCollisionEnv", Args().i(5)), 0);
  EXPECT_EQ(call("isPropCollidingProp", Args().i(5).i(0).i(1)), 0);
  EXPECT_EQ(call("propDynamicCollidingObjs", Args().i(5).i(0)), 1);
}

}  // namespace
