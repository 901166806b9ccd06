// Link joints through their rows: chains per object (a new base joint, then
// joints appended to it), friction on the chain's head, local anchors in
// the objects' own and the props' current frames, a prop held to a point
// hanging there, deletion closing the table and forgetting the chain, and
// the refusals (2,048 base joints among them).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

int chain_length(const CPhysicJoint* h) {
  int n = 0;
  for (; h; h = h->next) n++;
  return n;
}

// Added objects 0..3, unit cubes in a row at y = -5, props of environment 0.
class PhysicsLinks : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 4; i++) {
      scene->AddedObjects[i] = new CObject3D();
      scene->AddedObjects[i]->Cube2(1, 1, 1);
      scene->AddedObjects[i]->Coo = {1.0f * i, -5, 0};
    }
    scene->nbAddedObjects = 4;
    saved = ActualScene;
    ActualScene = scene.get();
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
    for (int i = 0; i < 4; i++) ASSERT_EQ(call("addProp", Args().i(0).i(i)), 0);
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (int i = 0; i < 4; i++) {
      scene->AddedObjects[i]->Free();
      delete scene->AddedObjects[i];
      scene->AddedObjects[i] = nullptr;
    }
    scene->nbAddedObjects = 0;
  }
  CPhysic* env() { return scene->PhysicEnvironments[0]; }
  CPhysicBody* prop(int n) { return static_cast<CPhysicBody*>(scene->AddedObjects[n]->Physic.Extra); }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsLinks, ChainsAndFriction) {
  float p[3] = {0.5f, -5, 0};
  EXPECT_EQ(call("setLinkJoint", Args().i(0).i(0).i(1).s(p, 3).i(0)), 0);
  EXPECT_EQ(call("setLinkJoint", Args().i(0).i(2).i(1).s(p, 3).i(1)), 0) << "appended to 1's chain";
  CPhysicJoint* head = env()->joints[0];
  EXPECT_EQ(env()->jointCount, 1);
  EXPECT_EQ(scene->Physics.AddedLinkJoints[1], head);
  EXPECT_EQ(chain_length(head), 2);
  EXPECT_FLOAT_EQ(head->limit, 0.19634954f);
  EXPECT_EQ(head->next->limit, -1.0f) << "the appended joint keeps no friction";
  EXPECT_EQ(head->bodyA, prop(0));
  EXPECT_EQ(head->bodyB, prop(1));
  // Own frames: 0 at x = 0, 1 at x = 1.
  EXPECT_NEAR(head->anchorA.x, 0.5f, 1e-5f);
  EXPECT_NEAR(head->anchorB.x, -0.5f, 1e-5f);
  // Another object's chain: a new base joint.
  EXPECT_EQ(call("setLinkJointProp", Args().i(0).i(2).i(3).s(p, 3).i(0)), 1);
  EXPECT_EQ(env()->jointCount, 2);
  // Making 1's prop again forgets its chain: the next joint starts another.
  ASSERT_EQ(call("addProp", Args().i(0).i(1)), 0);
  EXPECT_EQ(scene->Physics.AddedLinkJoints[1], nullptr);
  EXPECT_EQ(call("setLinkJoint", Args().i(0).i(0).i(1).s(p, 3).i(0)), 2);
}

TEST_F(PhysicsLinks, AnchorsInTheirFrames) {
  // Placed at (0, 5, 0), the point (0, 6, 0): local anchor (0, 1, 0).
  scene->AddedObjects[0]->Coo = {0, 5, 0};
  float p[3] = {0, 6, 0};
  ASSERT_EQ(call("setLinkFixed", Args().i(0).i(0).s(p, 3)), 0);
  const CPhysicJoint* j = env()->joints[0];
  EXPECT_EQ(j->type, JOINT_FIXED);
  EXPECT_NEAR(j->anchorA.x, 0, 1e-5f);
  EXPECT_NEAR(j->anchorA.y, 1, 1e-5f);
  EXPECT_NEAR(j->anchorA.z, 0, 1e-5f);
  EXPECT_EQ(j->fixedPoint.y, 6.0f);
  // Turned 90 degrees about y: a point one unit along world x is that point
  // turned back.
  scene->AddedObjects[2]->Coo = {0, 0, 0};
  scene->AddedObjects[2]->Rot = {0, 90, 0};
  float q[3] = {1, 0, 0};
  ASSERT_EQ(call("setLinkFixed", Args().i(0).i(2).s(q, 3)), 1);
  CMatrix R;
  R.Id();
  R.RotationDegre(0, 90, 0);
  const CVector back = CVector{1, 0, 0} * R.Inverse4x4();
  const CPhysicJoint* k = env()->joints[1];
  EXPECT_NEAR(k->anchorA.x, back.x, 1e-5f);
  EXPECT_NEAR(k->anchorA.z, back.z, 1e-5f);
  EXPECT_NEAR(std::fabs(back.z), 1, 1e-5f);
  // The prop's frame: prop 3 moved, its current frame counts.
  prop(3)->position = {10, 0, 0};
  float r[3] = {10, 1, 0};
  ASSERT_EQ(call("setLinkFixedProp", Args().i(0).i(3).s(r, 3)), 2);
  EXPECT_NEAR(env()->joints[2]->anchorA.y, 1, 1e-5f);
  EXPECT_NEAR(env()->joints[2]->anchorA.x, 0, 1e-5f);
}

TEST_F(PhysicsLinks, AHeldPropHangsAtItsPoint) {
  // Held by its top corner region (y down: -5.5 is the top face), 120 steps.
  float p[3] = {0.5f, -5.5f, 0.5f};
  ASSERT_EQ(call("setLinkFixed", Args().i(0).i(0).s(p, 3)), 0);
  const CVector anchor = env()->joints[0]->anchorA;
  for (int k = 0; k < 120; k++) ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
  const CVector at = anchor * prop(0)->ActualMatrix();
  EXPECT_NEAR(at.x, p[0], 2e-3f);
  EXPECT_NEAR(at.y, p[1], 2e-3f);
  EXPECT_NEAR(at.z, p[2], 2e-3f);
  EXPECT_GT(prop(0)->position.y, -5.0f + 0.1f) << "it swung down under its anchor";
  EXPECT_GT(prop(1)->position.y, -5.0f + 1.0f) << "a free prop falls";
}

TEST_F(PhysicsLinks, DeletionClosesTheTableAndForgetsTheChain) {
  float p[3] = {0.5f, -5, 0};
  ASSERT_EQ(call("setLinkJoint", Args().i(0).i(0).i(1).s(p, 3).i(0)), 0);
  ASSERT_EQ(call("setLinkJoint", Args().i(0).i(3).i(1).s(p, 3).i(0)), 0);
  ASSERT_EQ(call("setLinkFixed", Args().i(0).i(2).s(p, 3)), 1);
  ASSERT_EQ(call("setLinkFixed", Args().i(0).i(3).s(p, 3)), 2);
  CPhysicJoint* second = env()->joints[1];
  EXPECT_EQ(prop(0)->jointed, 1);
  ASSERT_EQ(call("deleteLinkJoint", Args().i(0).i(0)), 0);
  EXPECT_EQ(env()->jointCount, 2);
  EXPECT_EQ(env()->joints[0], second);
  EXPECT_EQ(scene->Physics.AddedLinkJoints[1], nullptr) << "no object names the deleted chain";
  EXPECT_EQ(prop(0)->jointed, 0) << "free again";
  EXPECT_EQ(prop(3)->jointed, 1) << "still held by its own chain";
  // A new joint for 1 starts a new chain.
  EXPECT_EQ(call("setLinkJoint", Args().i(0).i(0).i(1).s(p, 3).i(0)), 2);
  for (int k = 0; k < 5; k++) ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
}

TEST_F(PhysicsLinks, Refusals) {
  float p[3] = {0, 0, 0}, nan3[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
  scene->AddedObjects[4] = new CObject3D();
  scene->AddedObjects[4]->Cube2(1, 1, 1);
  scene->nbAddedObjects = 5;  // object 4 has no prop
  const struct {
    const char* row;
    Args args;
  } cases[] = {
      {"setLinkJoint", Args().i(-1).i(0).i(1).s(p, 3).i(0)},
      {"setLinkJoint", Args().i(7).i(0).i(1).s(p, 3).i(0)},
      {"setLinkJoint", Args().i(0).i(0).i(9).s(p, 3).i(0)},
      {"setLinkJoint", Args().i(0).i(0).i(4).s(p, 3).i(0)},
      {"setLinkJoint", Args().i(0).i(1).i(1).s(p, 3).i(0)},
      {"setLinkJoint", Args().i(0).i(0).i(1).s(nan3, 3).i(0)},
      {"setLinkJointProp", Args().i(0).i(0).i(1).s(p, 2).i(0)},
      {"setLinkFixed", Args().i(0).i(4).s(p, 3)},
      {"setLinkFixedProp", Args().i(0).i(-1).s(p, 3)},
      {"deleteLinkJoint", Args().i(0).i(0)},
      {"deleteLinkJoint", Args().i(8192).i(0)},
  };
  for (const auto& k : cases) EXPECT_EQ(call(k.row, k.args), -1) << k.row;
  EXPECT_EQ(env()->jointCount, 0);
  // 2,048 base joints: the next is refused, nothing changes.
  env()->jointCount = PHYSIC_MAX_JOINTS;
  EXPECT_EQ(call("setLinkFixed", Args().i(0).i(0).s(p, 3)), -1);
  EXPECT_EQ(scene->Physics.AddedLinkJoints[0], nullptr);
  env()->jointCount = 0;
  scene->AddedObjects[4]->Free();
  delete scene->AddedObjects[4];
  scene->AddedObjects[4] = nullptr;
  scene->nbAddedObjects = 4;
}

}  // namespace
