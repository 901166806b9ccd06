// Deformables through their rows: bone spheres sized by the bone lengths,
// the chained and separate joint layouts, springs, the fixed-up mode at
// ground level, conversion once only, deletion renumbering the later
// deformables, objects and clones, joint removal splitting chains, the
// rest test, forces, clone conversions, and every refusal with nothing
// made.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <memory>
#include <vector>

#include "animation/mapping.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/deformables.h"
#include "scene/scene_run.h"
#include "scene/skeletons.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

constexpr float kPiOver16 = 0.19634955f;

struct Bone {
  int parent;  // -1 for the root
  CVector pivot;
};

class Deformables : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
    call("setDeformablesParams", Args().i(1).i(0));
    call("setDeformableRelaxation", Args().i(0));
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    for (int i = 0; i < scene->nbAddedObjects; i++) fx::Release(scene->AddedObjects[i]);
    for (int i = 0; i < scene->nbWorldObjects; i++) {
      fx::Release(scene->WorldObjects[i]);
      ReleaseWorldTree(*scene, i);
    }
    scene->nbAddedObjects = scene->nbWorldObjects = 0;
    ActualScene = saved;
  }

  // A world object (a unit cube) at `at` with a tree of the given bones.
  int world(const std::vector<Bone>& bones, CVector at = {0, 0, 0}, CVector rot = {0, 0, 0}) {
    const int wo = scene->nbWorldObjects++;
    CObject3D* o = new CObject3D();
    o->Cube2(1, 1, 1);
    o->Coo = at;
    o->Rot = rot;
    scene->WorldObjects[wo] = o;
    CTree* t = new CTree();
    std::vector<CNode*> nodes;
    for (size_t i = 0; i < bones.size(); i++) {
      CNode* p = bones[i].parent >= 0 ? nodes[bones[i].parent] : nullptr;
      CNode* n = new CNode(p, static_cast<int>(i));
      n->parent = p;
      if (p) p->Add(n);
      n->pivot = bones[i].pivot;
      nodes.push_back(n);
    }
    t->root = nodes.empty() ? nullptr : nodes[0];
    t->AllocMatrices(static_cast<int>(bones.size()));
    scene->WorldTrees[wo] = t;
    return wo;
  }
  // The chain 0 -> 1 -> 2 with bone lengths 1 and 3, standing up.
  int chain3(CVector at = {0, 0, 0}) { return world({{-1, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {0, 4, 0}}}, at); }

  CPhysic* env() { return scene->PhysicEnvironments[0]; }
  CPhysicBody* body(int a) { return static_cast<CPhysicBody*>(scene->AddedObjects[a]->Physic.Extra); }
  static int length(const CPhysicJoint* h) {
    int n = 0;
    for (; h; h = h->next) n++;
    return n;
  }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(Deformables, ChainedLayoutSpheresAndBodies) {
  const int wo = chain3({5, 0, 0});
  ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), 0);
  EXPECT_EQ(call("numberDeformable", Args()), 1);
  EXPECT_EQ(scene->nbAddedObjects, 3);
  EXPECT_EQ(call("getNbAddedDeformable", Args().i(0)), 3);
  EXPECT_EQ(call("getAddedDeformable", Args().i(0)), 0);
  EXPECT_EQ(call("getEndJointAddedDeformable", Args().i(0)), 3);
  EXPECT_EQ(scene->WorldTrees[wo]->mappingState, 0);
  // s = (0.3 x 3 + 0.7 x 1) / 2 = 0.8: radius 0.7 x 0.8.
  for (int a = 0; a < 3; a++) {
    const CObject3D* B = scene->AddedObjects[a];
    float r = 0;
    for (int v = 0; v < B->nVertices; v++) r = std::fmax(r, B->Vertices[v].Stok.Norme());
    EXPECT_NEAR(r, 0.56f, 1e-5f);
    EXPECT_EQ(scene->AddedVisible[a], 0);
    const CPhysicBody* b = body(a);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(env()->isTemporary(b));
    EXPECT_EQ(b->group, 0);
    EXPECT_EQ(b->jointed, 1);
    EXPECT_FLOAT_EQ(b->jointFriction, 0.9f);
  }
  EXPECT_FLOAT_EQ(scene->AddedObjects[2]->Coo.y, 4);
  EXPECT_FLOAT_EQ(scene->AddedObjects[2]->Coo.x, 5);
  // One base joint with the second link appended, both solved as one.
  ASSERT_EQ(env()->jointCount, 1);
  EXPECT_EQ(call("getStartJointDeformable", Args().i(0)), 0);
  EXPECT_EQ(call("getEndJointDeformable", Args().i(0)), 1);
  const CPhysicJoint* h = env()->joints[0];
  ASSERT_EQ(length(h), 2);
  EXPECT_EQ(h->threaded, 1);
  EXPECT_EQ(h->next->threaded, 1);
  EXPECT_EQ(h->type, JOINT_MOBIL);
  EXPECT_EQ(h->bodyA, body(1));
  EXPECT_EQ(h->bodyB, body(0));
  // Rigid joints sit at 0.7 parent + 0.3 child.
  EXPECT_NEAR(h->anchorB.y, 0.3f, 1e-6f);
  EXPECT_NEAR(h->anchorA.y, -0.7f, 1e-6f);
  EXPECT_EQ(h->limit, -1);

  // The frame's mapping takes the bodies: at rest the bones stay put.
  RagdollBodies rb;
  ASSERT_TRUE(ragdoll_bodies_hook(*scene, wo, &rb));
  EXPECT_EQ(rb.firstBody, 0);
  EXPECT_EQ(rb.bodyCount, 3);
  PoseWorldTree(*scene, wo);
  const CVector p = CVector{0, 4, 0} * scene->WorldTrees[wo]->matrices[2];
  EXPECT_NEAR(p.x, 5, 1e-5f);
  EXPECT_NEAR(p.y, 4, 1e-5f);

  // Once only, also after deletion.
  EXPECT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), 0);
  EXPECT_EQ(scene->nbAddedObjects, 3);
  EXPECT_EQ(call("deleteDeformable", Args().i(0)), 0);
  EXPECT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), 0);
  EXPECT_EQ(scene->nbAddedObjects, 0);
  EXPECT_EQ(call("numberDeformable", Args()), 0);
}

TEST_F(Deformables, SeparateLayouts) {
  struct Case {
    const char* what;
    std::vector<Bone> bones;
    int reallink;
    float k;
    int joints;
    float limit;
  };
  const Case cases[] = {
      {"no chained links", {{-1, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {0, 4, 0}}}, 0, -1, 2, kPiOver16},
      {"springs", {{-1, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {0, 4, 0}}}, 0, 5, 2, -1},
      // Node 2 listed under nodes 0 and 1: separate even with chains allowed.
      {"two parents", {{-1, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {0, 4, 0}}}, 1, -1, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const int wo = world(c.bones);
    if (c.joints == 3) scene->WorldTrees[wo]->root->Add(scene->WorldTrees[wo]->root->children[0]->children[0]);
    call("setDeformablesParams", Args().i(c.reallink).i(0));
    if (c.k > 0) ASSERT_EQ(call("setWOtoDeformableSpring", Args().i(0).i(wo).f(c.k)), 0);
    else ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), 0);
    ASSERT_EQ(env()->jointCount, c.joints);
    EXPECT_EQ(call("getEndJointDeformable", Args().i(0)), c.joints);
    for (int j = 0; j < c.joints; j++) {
      const CPhysicJoint* J = env()->joints[j];
      EXPECT_EQ(length(J), 1);
      EXPECT_EQ(J->threaded, 0);
      EXPECT_FLOAT_EQ(J->limit, c.limit);
      if (c.k > 0) {
        EXPECT_EQ(J->type, JOINT_SPRING);
        EXPECT_FLOAT_EQ(J->stiffness, 5);
        // The joint point halfway: anchors of equal length.
        EXPECT_NEAR(J->anchorA.Norme(), J->anchorB.Norme(), 1e-6f);
      }
    }
    EXPECT_FLOAT_EQ(JointsNodeSpring, c.k > 0 ? c.k : -1);
  }
}

// Bodies at heights 0, 0.05 and 2 (the root holding both): ground 0.1; the
// link to the bone at 2 holds the root's side to the world, the one to the
// bone at 0.05 makes nothing.
TEST_F(Deformables, FixedUpAtGroundLevel) {
  for (int reallink : {1, 0}) {
    SCOPED_TRACE(reallink);
    TearDown();
    SetUp();
    const int wo = world({{-1, {0, 0, 0}}, {0, {1, 0.05f, 0}}, {0, {0, 2, 0}}});
    call("setDeformablesParams", Args().i(reallink).i(0));
    ASSERT_EQ(call("setWOtoDeformableFixedUp", Args().i(0).i(wo)), 0);
    EXPECT_FLOAT_EQ(valuemaxJointsNodeUpFixed, 0.1f);
    ASSERT_EQ(env()->jointCount, 1);
    const CPhysicJoint* J = env()->joints[0];
    EXPECT_EQ(J->type, JOINT_FIXED);
    EXPECT_EQ(length(J), 1);
    if (reallink) {
      // On the child's body at the parent's point.
      EXPECT_EQ(J->bodyA, body(2));
      EXPECT_FLOAT_EQ(J->fixedPoint.y, 0);
    } else {
      // On the parent's body at the child's point, its anchor on that point.
      EXPECT_EQ(J->bodyA, body(0));
      EXPECT_FLOAT_EQ(J->fixedPoint.y, 2);
      EXPECT_FLOAT_EQ(J->anchorA.y, 2);
      EXPECT_FLOAT_EQ(J->limit, kPiOver16);
    }
    EXPECT_FLOAT_EQ(body(0)->jointFriction, 0.1f);
  }
}

TEST_F(Deformables, DeletingTheFirstOfTwoRenumbers) {
  const int a = chain3(), b = chain3({3, 0, 0});
  ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(a)), 0);
  ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(b)), 1);
  // A clone made deformable from b's tree: deformable 2.
  QORClone& c = scene->Clones[0];
  c.object = static_cast<int16_t>(b);
  c.position = {0, 0, 9};
  ASSERT_EQ(call("setCloneDeformable", Args().i(0).i(b).i(0)), 2);
  ASSERT_EQ(scene->nbAddedObjects, 9);
  ASSERT_EQ(env()->jointCount, 3);
  EXPECT_EQ(c.deformablePivot, 6);
  CPhysicBody* bFirst = body(3);

  EXPECT_EQ(call("deleteDeformable", Args().i(0)), 0);
  EXPECT_EQ(call("numberDeformable", Args()), 2);
  EXPECT_EQ(scene->nbAddedObjects, 6);
  EXPECT_EQ(call("getAddedDeformable", Args().i(0)), 0);
  EXPECT_EQ(call("getStartJointDeformable", Args().i(0)), 0);
  EXPECT_EQ(call("getEndJointDeformable", Args().i(1)), 2);
  EXPECT_EQ(body(0), bFirst);
  EXPECT_EQ(env()->jointCount, 2);
  EXPECT_EQ(env()->joints[0]->bodyB, bFirst);
  EXPECT_EQ(c.deformable, 1);
  EXPECT_EQ(c.deformablePivot, 3);
  EXPECT_EQ(scene->WorldTrees[a]->mappingState, TREE_MAPPING_DELETED);
  EXPECT_EQ(call("getCloneDeformablePivot", Args().i(0).i(2)), 5);

  // The frame maps what is left; the deleted tree is skipped.
  PoseWorldTree(*scene, a);
  PoseWorldTree(*scene, b);
  EXPECT_EQ(call("setDeformableMatrices", Args().i(a)), 0);
  EXPECT_EQ(call("setDeformableMatrices", Args().i(b)), 0);

  // The clone's deformable deleted: its number becomes -1.
  EXPECT_EQ(call("deleteDeformable", Args().i(1)), 0);
  EXPECT_EQ(c.deformable, -1);
  EXPECT_EQ(call("setCloneDeformableMatrix", Args().i(0)), 0);
  EXPECT_EQ(scene->nbAddedObjects, 3);
}

// A chain head -> J1 -> J2: removing J1's body's joints ends the chain at
// the head and rebuilds J2 as a new chain outside the deformable's range.
TEST_F(Deformables, JointRemovalSplitsChains) {
  const int wo = world({{-1, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {0, 2, 0}}, {2, {0, 3, 0}}});
  ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), 0);
  ASSERT_EQ(env()->jointCount, 1);
  ASSERT_EQ(length(env()->joints[0]), 3);
  EXPECT_EQ(call("deleteJointDeformable", Args().i(0).i(2)), 0);
  ASSERT_EQ(env()->jointCount, 2);
  EXPECT_EQ(length(env()->joints[0]), 1);
  EXPECT_EQ(length(env()->joints[1]), 1);
  EXPECT_EQ(env()->joints[1]->bodyA, body(3));
  EXPECT_EQ(env()->joints[1]->threaded, 1);
  EXPECT_EQ(call("getEndJointDeformable", Args().i(0)), 1);

  // deleteLink: past the chain's end nothing; k 0 on a one-joint chain
  // removes the entry.
  EXPECT_EQ(call("deleteLink", Args().i(0).i(0).i(5)), 0);
  EXPECT_EQ(env()->jointCount, 2);
  EXPECT_EQ(call("deleteLink", Args().i(0).i(1).i(0)), 0);
  EXPECT_EQ(env()->jointCount, 1);
  EXPECT_EQ(call("deleteLink", Args().i(0).i(7).i(0)), 0);
  EXPECT_EQ(call("deleteLink", Args().i(9).i(0).i(0)), 0);
  EXPECT_EQ(env()->jointCount, 1);
}

// The head's own body when the head has no next: the entry goes, and the
// ranges of the later deformables drop by one.
TEST_F(Deformables, HeadRemovalLowersLaterRanges) {
  call("setDeformablesParams", Args().i(0).i(0));
  const int a = chain3(), b = chain3({4, 0, 0});
  ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(a)), 0);
  ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(b)), 1);
  ASSERT_EQ(env()->jointCount, 4);
  EXPECT_EQ(call("deleteJointDeformable", Args().i(0).i(1)), 0);
  EXPECT_EQ(env()->jointCount, 3);
  EXPECT_EQ(call("getEndJointDeformable", Args().i(0)), 1);
  EXPECT_EQ(call("getStartJointDeformable", Args().i(1)), 1);
  EXPECT_EQ(call("getEndJointDeformable", Args().i(1)), 3);
  EXPECT_EQ(body(1)->jointed, 0);
  // deleteLink of entry 0 (one joint): later ranges drop again.
  EXPECT_EQ(call("deleteLink", Args().i(0).i(0).i(0)), 0);
  EXPECT_EQ(call("getStartJointDeformable", Args().i(1)), 0);
}

TEST_F(Deformables, RestTestAndForces) {
  const int wo = chain3();
  ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), 0);
  for (int a = 0; a < 3; a++) {
    body(a)->resting = 0;
    body(a)->velocity = {0, 0.4f, 0};
    body(a)->angularVelocity = {0, 0, 0};
  }
  EXPECT_EQ(call("isStaticDeformable", Args().i(0)), 0);
  EXPECT_EQ(call("isStaticDeformableParam", Args().i(0).f(2)), 1);
  body(1)->angularVelocity = {0.6f, 0, 0};
  EXPECT_EQ(call("isStaticDeformableParam", Args().i(0).f(2)), 0);
  for (int a = 0; a < 3; a++) body(a)->resting = 1;
  EXPECT_EQ(call("isStaticDeformable", Args().i(0)), 1);
  EXPECT_EQ(call("isStaticDeformable", Args().i(1)), 0);

  for (int a = 0; a < 3; a++) body(a)->SetMass(2);
  EXPECT_EQ(call("setDeformableCouple", Args().i(0).f(0).f(10).f(0)), 0);
  for (int a = 0; a < 3; a++) {
    EXPECT_EQ(body(a)->resting, 0);
    EXPECT_FLOAT_EQ(body(a)->force.y, 20);
    EXPECT_FLOAT_EQ(body(a)->impulsePoint.y, body(0)->position.y);
  }
  EXPECT_EQ(call("setDeformableForce", Args().i(0).f(1).f(0).f(0)), 0);
  EXPECT_FLOAT_EQ(body(2)->impulsePoint.y, body(2)->position.y);
  EXPECT_FLOAT_EQ(body(2)->force.x, 2);
  EXPECT_EQ(call("setDrawBonesDeformable", Args().i(0).i(1)), 0);
  EXPECT_EQ(scene->AddedVisible[2], 1);
  EXPECT_EQ(call("setDeformableForce", Args().i(3).f(1).f(0).f(0)), 0);
  EXPECT_EQ(call("getNbTreeBones", Args().i(wo)), 3);
  EXPECT_EQ(call("getNbTreeBones", Args().i(99)), 0);
}

TEST_F(Deformables, CloneConversion) {
  const int wo = chain3();
  QORClone& c = scene->Clones[4];
  c.object = static_cast<int16_t>(wo);
  c.position = {10, 0, 0};
  c.rotation = {0, 90, 0};
  ASSERT_EQ(call("setCloneDeformableSpring", Args().i(4).i(wo).i(0).f(3)), 0);
  EXPECT_FLOAT_EQ(JointsNodeSpring, 3);
  EXPECT_EQ(env()->joints[0]->type, JOINT_SPRING);
  EXPECT_FLOAT_EQ(env()->joints[0]->stiffness, 3);
  EXPECT_EQ(c.matrixMode, 1);
  EXPECT_EQ(c.deformable, 0);
  EXPECT_EQ(scene->AddedVisible[0], 1);
  EXPECT_EQ(call("getCloneDeformablePivot", Args().i(4).i(2)), 2);
  // The clone's bone matrices take each pivot to its body.
  ASSERT_EQ(c.pivots.count, 3);
  for (int i = 0; i < 3; i++) {
    CNode* n = nullptr;
    scene->WorldTrees[wo]->GetNodeById(scene->WorldTrees[wo]->root, &n, i);
    ASSERT_NE(n, nullptr);
    const CVector at = n->pivot * c.pivots.m[i];
    EXPECT_NEAR(at.x, body(i)->position.x, 1e-4f) << i;
    EXPECT_NEAR(at.y, body(i)->position.y, 1e-4f) << i;
    EXPECT_NEAR(at.z, body(i)->position.z, 1e-4f) << i;
  }
  EXPECT_EQ(call("setDrawCloneBonesDeformable", Args().i(4).i(0)), 0);
  EXPECT_EQ(scene->AddedVisible[1], 0);
  // A second conversion of the clone is refused, nothing made.
  EXPECT_EQ(call("setCloneDeformable", Args().i(4).i(wo).i(0)), -1);
  EXPECT_EQ(scene->nbAddedObjects, 3);
  // The world object's tree was not marked: it converts on its own.
  EXPECT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), 1);
}

TEST_F(Deformables, RefusalsMakeNothing) {
  const int wo = chain3();
  const int bare = scene->nbWorldObjects++;
  scene->WorldObjects[bare] = new CObject3D();
  scene->WorldObjects[bare]->Cube2(1, 1, 1);
  struct Case {
    const char* what;
    int env, wo;
  };
  const Case cases[] = {{"no environment", 1, wo}, {"environment past the table", 9000, wo}, {"negative environment", -1, wo},
                        {"world object past the scene", 0, 5},    {"negative world object", 0, -2},
                        {"no tree", 0, bare}};
  for (const Case& c : cases) {
    EXPECT_EQ(call("setWOtoDeformable", Args().i(c.env).i(c.wo)), -1) << c.what;
    EXPECT_EQ(call("setCloneDeformable", Args().i(0).i(c.wo).i(c.env)), -1) << c.what;
  }
  EXPECT_EQ(call("setCloneDeformable", Args().i(-1).i(wo).i(0)), -1);
  EXPECT_EQ(call("setCloneDeformable", Args().i(QOR_MAX_CLONES).i(wo).i(0)), -1);
  // A full deformable table and a full added-object table.
  scene->Physics.nbDeformables = QOR_MAX_DEFORMABLES;
  EXPECT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), -1);
  EXPECT_EQ(call("setCloneDeformable", Args().i(0).i(wo).i(0)), -1);
  EXPECT_EQ(scene->Clones[0].matrixMode, 0);
  scene->Physics.nbDeformables = 0;
  scene->nbAddedObjects = QOR_MAX_OBJECTS - 2;
  EXPECT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), -1);
  scene->nbAddedObjects = 0;
  // Node ids past 2,048.
  scene->WorldTrees[wo]->root->children[0]->id = 2048;
  EXPECT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), -1);
  scene->WorldTrees[wo]->root->children[0]->id = 1;
  // A morph-keyed object for a clone.
  scene->WorldObjects[wo]->nKeys = 1;
  EXPECT_EQ(call("setCloneDeformable", Args().i(0).i(wo).i(0)), -1);
  scene->WorldObjects[wo]->nKeys = 0;
  EXPECT_EQ(scene->nbAddedObjects, 0);
  EXPECT_EQ(scene->WorldTrees[wo]->mappingState, -1);
  EXPECT_EQ(env()->jointCount, 0);

  // Numbers that name no deformable.
  for (int n : {-1, 0, 5}) {
    EXPECT_EQ(call("getAddedDeformable", Args().i(n)), -1);
    EXPECT_EQ(call("getNbAddedDeformable", Args().i(n)), -1);
    EXPECT_EQ(call("getStartJointDeformable", Args().i(n)), -1);
    EXPECT_EQ(call("getEndJointDeformable", Args().i(n)), -1);
    EXPECT_EQ(call("getStartJointAddedDeformable", Args().i(n)), -1);
    EXPECT_EQ(call("getEndJointAddedDeformable", Args().i(n)), -1);
    EXPECT_EQ(call("deleteJointDeformable", Args().i(n).i(0)), -1);
    EXPECT_EQ(call("deleteDeformable", Args().i(n)), 0);
    EXPECT_EQ(call("isStaticDeformable", Args().i(n)), 0);
  }
  // A missing environment: deleting changes no table.
  ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), 0);
  ASSERT_EQ(call("deleteEnvPhysic", Args().i(0)), 0);
  EXPECT_EQ(call("deleteJointDeformable", Args().i(0).i(1)), 0);
  EXPECT_EQ(call("getEndJointDeformable", Args().i(0)), 1);
  EXPECT_EQ(call("isStaticDeformable", Args().i(0)), 1);
  EXPECT_EQ(call("deleteDeformable", Args().i(0)), 0);
  EXPECT_EQ(call("numberDeformable", Args()), 1);
  EXPECT_EQ(scene->nbAddedObjects, 3);
}

TEST_F(Deformables, Tunables) {
  call("setDeformableFriction", Args().f(-1).f(0.5f));
  EXPECT_FLOAT_EQ(DEFORMABLE_FRICTION, 0.9f);
  EXPECT_FLOAT_EQ(DEFORMABLE_FRICTION_FIXED, 0.5f);
  call("setDeformableCollision", Args().i(2));
  EXPECT_FALSE(BOOLEAN_LINKED_COLLISION);
  call("setDeformableCollision", Args().i(1));
  EXPECT_TRUE(BOOLEAN_LINKED_COLLISION);
  call("setSizeDeformable", Args().f(2));
  call("setDeformablesProp", Args().i(0x104));
  const int wo = chain3();
  ASSERT_EQ(call("setWOtoDeformable", Args().i(0).i(wo)), 0);
  EXPECT_EQ(scene->Physics.AddedPropShape[0], 4);
  EXPECT_EQ(body(0)->linkedCollision, 1);
  float r = 0;
  for (int v = 0; v < scene->AddedObjects[0]->nVertices; v++)
    r = std::fmax(r, scene->AddedObjects[0]->Vertices[v].Stok.Norme());
  EXPECT_NEAR(r, 1.12f, 1e-5f);
  call("setDeformablesParams", Args().i(1).i(1));
  EXPECT_EQ(LINK_RELAX, 1);
  ResetPhysicTunables();
  EXPECT_FLOAT_EQ(SCALE_DEFORM, 1);
  EXPECT_EQ(LINK_RELAX, 1);  // kept over scene starts
  call("setDeformablesParams", Args().i(1).i(0));
}

// A row of 17 bones 1 apart dropped 8 above a floor (the engine's y points
// down), beside ODE's row of balls of the same radius and mass joined by
// ball joints at the same points, under the gravity a lone prop of the
// same world shows (its fall over the first second against ODE's free
// fall): the centre of mass falls as ODE's does for the first second, the
// joints hold together and the bodies come to rest within 5 s.
TEST_F(Deformables, SeventeenBonesFallAndRestAsOdesChain) {
  scene->WorldObjects[0] = new CObject3D();
  scene->WorldObjects[0]->Cube2(80, 1, 80);
  scene->WorldObjects[0]->Coo = {0, 0.5f, 0};
  scene->nbWorldObjects = 1;
  std::vector<Bone> bones;
  for (int i = 0; i < 17; i++) bones.push_back({i - 1, {1.0f * i, 0, 0}});
  const int wo = world(bones, {0, -8, 0});
  ASSERT_EQ(call("setIterations", Args().i(2)), 0);
  ASSERT_EQ(call("createEnvPhysicWOParams", Args().i(1).i(0).f(0.3f).f(0.5f)), 0);
  call("setDeformablesProp", Args().i(4));
  ASSERT_EQ(call("setWOtoDeformable", Args().i(1).i(wo)), 0);
  EXPECT_EQ(call("getNbAddedDeformable", Args().i(0)), 17);
  // The lone prop, far from the row.
  CObject3D* lone = new CObject3D();
  lone->Sphere(0.35f, 4);
  lone->Coo = {-30, -8, 0};
  scene->AddedObjects[17] = lone;
  scene->nbAddedObjects = 18;
  scene->Physics.AddedPropShape[17] = 4;
  ASSERT_EQ(call("addProp", Args().i(1).i(17)), 0);
  CPhysic* w = scene->PhysicEnvironments[1];
  ASSERT_NE(w, nullptr);

  const float dt = 1.0f / 60.0f / 0.035f;  // a frame is 0.035 of the world's time
  std::vector<double> ours, lone_fall;
  double worst = 0;
  int restFrame = -1;
  for (int f = 0; f < 300; f++) {
    ASSERT_EQ(call("calculateEnvPhysic", Args().i(1).f(dt)), 0);
    double y = 0;
    for (int a = 0; a < 17; a++) y -= body(a)->position.y;
    ours.push_back(y / 17);
    lone_fall.push_back(8 + body(17)->position.y);
    for (int j = 0; j < w->jointCount; j++)
      for (const CPhysicJoint* J = w->joints[j]; J; J = J->next) {
        const CVector a = J->anchorA * J->bodyA->ActualOrientationMatrix() + J->bodyA->position;
        const CVector b = J->anchorB * J->bodyB->ActualOrientationMatrix() + J->bodyB->position;
        worst = std::fmax(worst, (a - b).Norme());
      }
    if (restFrame < 0 && f > 60 && call("isStaticDeformable", Args().i(0)) == 1) restFrame = f;
  }

  auto peer = [&](double g, double* sep) {
    char cmd[320];
    std::snprintf(cmd, sizeof cmd, "%s chain 17 1 0.35 %.6f 8 300 %.6f", QOR_ODE_PEER, body(0)->mass, g);
    std::istringstream in(qor_test::run_output(cmd));
    std::vector<double> h;
    std::string word;
    while (in >> word) {
      if (word == "maxsep") {
        in >> *sep;
        break;
      }
      h.push_back(std::stod(word));
    }
    return h;
  };
  double sep = -1;
  const std::vector<double> unit = peer(9.81, &sep);
  ASSERT_EQ(unit.size(), 300u) << "the ODE peer did not run";
  const double g = 9.81 * lone_fall[59] / (8 - unit[59]);
  const std::vector<double> ode = peer(g, &sep);
  ASSERT_EQ(ode.size(), 300u);
  for (int f = 0; f < 60; f++) {
    const double fall = 8 - ours[f], odeFall = 8 - ode[f];
    EXPECT_NEAR(fall, odeFall, 0.02 * odeFall + 1e-3) << "frame " << f << ", gravity " << g;
  }
  EXPECT_LT(worst, 0.01) << "ODE's joints part by " << sep;
  EXPECT_GE(restFrame, 0) << "at rest within 5 s";
  EXPECT_NEAR(ours.back(), ode.back(), 0.05) << "resting height";
}

}  // namespace
