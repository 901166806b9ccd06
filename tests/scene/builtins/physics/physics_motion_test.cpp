// The motion rows of props, clone props and impostor props: rest, moving
// with and without gravity, constant forces at a point, pushes, velocities,
// mass and restitution, placement, the description, collisions and the
// fluid settings; a force set by a row moves the prop in a step; every
// refusal leaves the prop as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void expect_vector(const CVector& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

// Added objects 0 and 1 (unit cubes) made props of environment 0; clone 0
// of added object 1 and impostor 3 of it made props too.
class PhysicsMotion : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 2; i++) {
      scene->AddedObjects[i] = new CObject3D();
      scene->AddedObjects[i]->Cube2(1, 1, 1);
      scene->AddedObjects[i]->Coo = {3.0f * i, -5, 0};
    }
    scene->nbAddedObjects = 2;
    saved = ActualScene;
    ActualScene = scene.get();
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
    for (int i = 0; i < 2; i++) ASSERT_EQ(call("addProp", Args().i(0).i(i)), 0);
    QORClone& c = scene->Clones[0];
    c.type = CLONE_ADDED;
    c.object = 1;
    c.position = {-3, -5, 0};
    ASSERT_EQ(call("addPropClone", Args().i(0).i(0).i(0)), 0);
    float p[3] = {6, -5, 0}, r[3] = {0, 0, 0};
    ASSERT_EQ(call("addPropImpostor", Args().i(0).i(3).i(1).s(p, 3).s(r, 3).i(1)), 0);
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    scene->CleanImpostorsClones();
    ActualScene = saved;
    for (int i = 0; i < 2; i++) {
      scene->AddedObjects[i]->Free();
      delete scene->AddedObjects[i];
      scene->AddedObjects[i] = nullptr;
    }
    scene->nbAddedObjects = 0;
    ResetPhysicTunables();
  }
  CPhysicBody& prop(int n) { return *static_cast<CPhysicBody*>(scene->AddedObjects[n]->Physic.Extra); }
  CPhysicBody& clone() { return *static_cast<CPhysicBody*>(scene->Clones[0].body); }
  CPhysicBody& impostor() { return *static_cast<CPhysicBody*>(scene->Impostors[3]->body->Extra); }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsMotion, RestAndGravity) {
  prop(0).SetMass(2);
  prop(0).velocity = {1, 2, 3};
  ASSERT_EQ(call("propDynamic", Args().i(0)), 0);
  expect_vector(prop(0).constantForce, 0, 19.62f, 0);
  expect_vector(prop(0).forceOffset, 0, 0, 0);
  expect_vector(prop(0).velocity, 0, 0, 0);
  EXPECT_EQ(prop(0).resting, 0);
  // The delay (1) counts the sub-steps after a step's first, where the
  // forces are not yet on.
  EXPECT_EQ(prop(0).staticCountdown, 1 + 1);
  ASSERT_EQ(call("propDynamicWait", Args().i(0).i(30)), 0);
  EXPECT_EQ(prop(0).staticCountdown, 30 + 1);
  // The impostor keeps its velocity; the clone's is cleared.
  impostor().velocity = clone().velocity = {0, 0, 4};
  ASSERT_EQ(call("impostorDynamic", Args().i(3)), 0);
  ASSERT_EQ(call("cloneDynamic", Args().i(0)), 0);
  expect_vector(impostor().velocity, 0, 0, 4);
  expect_vector(impostor().forceOffset, 0, 1, 0);
  expect_vector(clone().velocity, 0, 0, 0);
  // At rest.
  for (const char* row : {"propStatique", "cloneStatique", "impostorStatique"})
    ASSERT_EQ(call(row, Args().i(row[0] == 'p' ? 0 : row[0] == 'c' ? 0 : 3)), 0) << row;
  for (CPhysicBody* b : {&prop(0), &clone(), &impostor()}) {
    EXPECT_EQ(b->resting, 1);
    expect_vector(b->velocity, 0, 0, 0);
  }
  // Without gravity a prop set moving floats; with gravity it falls (y
  // grows downwards).
  ASSERT_EQ(call("propDynamicNoGravity", Args().i(1)), 0);
  ASSERT_EQ(call("propDynamic", Args().i(0)), 0);
  for (int k = 0; k < 20; k++) ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
  EXPECT_NEAR(prop(1).position.y, -5, 1e-4f);
  EXPECT_GT(prop(0).position.y, -5 + 0.5f);
}

TEST_F(PhysicsMotion, ForcesAndPushes) {
  prop(0).SetMass(4);
  ASSERT_EQ(call("propSetForce", Args().i(0).f(0).f(1).f(0)), 0);
  expect_vector(prop(0).constantForce, 0, 4, 0);
  prop(1).SetMass(2);
  prop(1).position = {5, 0, 0};
  float point[3] = {0, 1, 0}, force[3] = {1, 0, 0};
  ASSERT_EQ(call("setPropForce", Args().i(1).s(point, 3).s(force, 3)), 0);
  expect_vector(prop(1).constantForce, 2, 0, 0);
  expect_vector(prop(1).position + prop(1).forceOffset, 5, 1, 0);
  // Push along (0, 0, 2) of a prop of mass 1 and radius 0.5 at the origin.
  prop(0).SetMass(1);
  prop(0).radius = 0.5f;
  prop(0).position = {0, 0, 0};
  ASSERT_EQ(call("propDynamicPush", Args().i(0).f(0).f(0).f(2)), 0);
  expect_vector(prop(0).constantForce, 0, 0, 19.62f);
  expect_vector(prop(0).position + prop(0).forceOffset, 0, 0, -0.5f);
  // No direction: no push, nothing changes.
  const CVector before = prop(0).constantForce;
  ASSERT_EQ(call("propDynamicPush", Args().i(0).f(0).f(0).f(0)), 0);
  expect_vector(prop(0).constantForce, before.x, before.y, before.z);
  ASSERT_EQ(call("cloneDynamicPush", Args().i(0).f(1).f(0).f(0)), 0);
  EXPECT_GT(clone().constantForce.x, 0);
  ASSERT_EQ(call("cloneSetForce", Args().i(0).f(0).f(0).f(3)), 0);
  EXPECT_NEAR(clone().constantForce.z, 3 * clone().mass, 1e-5f);
  // A force off the centre turns the prop as it pushes it (an acceleration
  // of 10: one of 1 gains less speed in a sub-step than the rest threshold).
  float strong[3] = {10, 0, 0};
  ASSERT_EQ(call("setPropForce", Args().i(1).s(point, 3).s(strong, 3)), 0);
  for (int k = 0; k < 5; k++) ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
  EXPECT_GT(prop(1).position.x, 5.0f);
  EXPECT_GT(prop(1).angularVelocity.Norme(), 0.0f);
}

TEST_F(PhysicsMotion, VelocitiesMassRestitutionAndPlacement) {
  float v[3] = {1, 2, 3}, w[3] = {0, 0.5f, 0}, out[3];
  ASSERT_EQ(call("cloneSetVelocity", Args().i(0).s(v, 3)), 0);
  ASSERT_EQ(call("impostorSetOmega", Args().i(3).s(w, 3)), 0);
  ASSERT_EQ(call("cloneGetVelocity", Args().i(0).s(out, 3)), 0);
  EXPECT_EQ(out[2], 3.0f);
  ASSERT_EQ(call("impostorGetOmega", Args().i(3).s(out, 3)), 0);
  EXPECT_EQ(out[1], 0.5f);
  EXPECT_EQ(clone().resting, 0);
  // Mass 2 with K_MUL_MASS 10: 20, restitution OBJ_RESPONSE.
  prop(0).SetRestitution(0.9f);
  ASSERT_EQ(call("propSetMass", Args().i(0).f(2)), 0);
  EXPECT_FLOAT_EQ(callf("propGetMass", Args().i(0)), 20.0f);
  EXPECT_FLOAT_EQ(prop(0).restitution, OBJ_RESPONSE);
  ASSERT_EQ(call("cloneSetMass", Args().i(0).f(3)), 0);
  EXPECT_FLOAT_EQ(callf("cloneGetMass", Args().i(0)), 30.0f);
  ASSERT_EQ(call("cloneSetRestitution", Args().i(0).f(0.1f)), 0);
  EXPECT_FLOAT_EQ(clone().restitution, 0.1f);
  // Placement: 1 at rest, 0 moving; an impostor slot without prop: zeros.
  float p[3], r[3];
  prop(1).resting = 1;
  EXPECT_EQ(call("propGet", Args().i(1).s(p, 3).s(r, 3)), 1);
  EXPECT_FLOAT_EQ(p[0], 3.0f);
  EXPECT_FLOAT_EQ(p[1], -5.0f);
  clone().resting = 0;
  EXPECT_EQ(call("propCloneGet", Args().i(0).s(p, 3).s(r, 3)), 0);
  EXPECT_FLOAT_EQ(p[0], -3.0f);
  p[0] = r[0] = 9;
  EXPECT_EQ(call("impostorGet", Args().i(4).s(p, 3).s(r, 3)), 0);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(r[0], 0.0f);
  EXPECT_EQ(call("impostorGet", Args().i(3).s(p, 3).s(r, 3)), impostor().resting ? 1 : 0);
  EXPECT_FLOAT_EQ(p[0], 6.0f);
}

TEST_F(PhysicsMotion, DescriptionCollisionsAndFluid) {
  char line[256];
  impostor().resting = 1;
  ASSERT_EQ(call("impostorGetInfos", Args().i(3).t(line, sizeof line)), 0);
  EXPECT_EQ(std::string(line).rfind("pos: 6.000 -5.000 0.000 v: ", 0), 0u) << line;
  EXPECT_EQ(std::string(line).substr(std::strlen(line) - 6), "STATIC");
  impostor().resting = 0;
  ASSERT_EQ(call("impostorGetInfos", Args().i(3).t(line, sizeof line)), 0);
  EXPECT_EQ(std::string(line).substr(std::strlen(line) - 6), "MOVING");
  char small[12];
  std::memset(small, 'x', sizeof small);
  ASSERT_EQ(call("impostorGetInfos", Args().i(3).t(small, 8)), 0);
  EXPECT_STREQ(small, "pos: 6.");
  EXPECT_EQ(small[8], 'x') << "nothing written past the room";
  // On/off, not an environment.
  struct Case {
    int on, ignore;
  } cases[] = {{1, 0}, {0, 1}, {2, 1}, {1, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(call("propColliding", Args().i(0).i(c.on)), 0);
    EXPECT_EQ(prop(0).ignoreBodies, c.ignore) << c.on;
  }
  ASSERT_EQ(call("propFluid", Args().i(1).f(0.4f).f(60)), 0);
  EXPECT_EQ(prop(1).fluidBody, 1);
  EXPECT_FLOAT_EQ(prop(1).fluidViscosity, 0.4f);
  EXPECT_FLOAT_EQ(prop(1).temperature, 60);
  ASSERT_EQ(call("setEnvParamsFluid", Args().i(0).f(0.2f).f(30).f(4)), 0);
  CPhysic* w = scene->PhysicEnvironments[0];
  EXPECT_FLOAT_EQ(w->fluidViscosity, 0.2f);
  EXPECT_FLOAT_EQ(w->fluidTemperature, 30);
  EXPECT_FLOAT_EQ(w->fluidDistance, 4);
  ASSERT_EQ(call("setIterations", Args().i(5)), 0);
  EXPECT_EQ(PHYSIC_ITERATIONS, 6);
}

TEST_F(PhysicsMotion, Refusals) {
  float v[3] = {1, 1, 1}, nan3[3] = {kNaN, 0, 0}, out[3];
  char line[64] = "keep";
  const struct {
    const char* row;
    Args args;
  } cases[] = {
      {"propStatique", Args().i(2)},
      {"propStatique", Args().i(-1)},
      {"cloneStatique", Args().i(QOR_MAX_CLONES)},
      {"impostorStatique", Args().i(QOR_MAX_OBJECTS)},
      {"propDynamic", Args().i(2)},
      {"cloneDynamicNoGravity", Args().i(-1)},
      {"propDynamicWait", Args().i(9).i(30)},
      {"propSetForce", Args().i(0).f(kNaN).f(0).f(0)},
      {"cloneSetForce", Args().i(-1).f(0).f(0).f(0)},
      {"setPropForce", Args().i(0).s(nan3, 3).s(v, 3)},
      {"setPropForce", Args().i(0).s(v, 2).s(v, 3)},
      {"propDynamicPush", Args().i(0).f(0).f(kNaN).f(1)},
      {"propDynamicPush", Args().i(5).f(0).f(0).f(1)},
      {"cloneSetVelocity", Args().i(0).s(nan3, 3)},
      {"impostorSetOmega", Args().i(-3).s(v, 3)},
      {"cloneGetVelocity", Args().i(0).s(out, 2)},
      {"propSetMass", Args().i(0).f(0)},
      {"propSetMass", Args().i(0).f(-2)},
      {"cloneSetMass", Args().i(0).f(kNaN)},
      {"propSetRestitution", Args().i(0).f(kNaN)},
      {"propGet", Args().i(7).s(out, 3).s(out, 3)},
      {"impostorGetInfos", Args().i(-1).t(line, sizeof line)},
      {"propColliding", Args().i(4).i(1)},
      {"propFluid", Args().i(0).f(kNaN).f(1)},
      {"setEnvParamsFluid", Args().i(8192).f(0).f(0).f(0)},
      {"setEnvParamsFluid", Args().i(0).f(0).f(kNaN).f(0)},
  };
  const CVector force = prop(0).constantForce;
  const float mass = prop(0).mass;
  for (const auto& k : cases) EXPECT_EQ(call(k.row, k.args), -1) << k.row;
  EXPECT_EQ(prop(0).ownForce, 0);
  expect_vector(prop(0).constantForce, force.x, force.y, force.z);
  EXPECT_EQ(prop(0).mass, mass);
  EXPECT_STREQ(line, "keep");
  EXPECT_FLOAT_EQ(callf("propGetMass", Args().i(2)), -1.0f);
  EXPECT_FLOAT_EQ(callf("cloneGetMass", Args().i(5)), 0.0f);  // no prop
  // Slots without prop: 0, nothing made.
  EXPECT_EQ(call("cloneDynamic", Args().i(7)), 0);
  EXPECT_EQ(scene->Clones[7].body, nullptr);
  EXPECT_EQ(call("impostorSetVelocity", Args().i(4).s(v, 3)), 0);
  EXPECT_EQ(scene->Impostors[4], nullptr);
}

}  // namespace
