// Single boxes of box trees against boxes, cubes and spheres, and the walks
// over trees.
#include <cmath>

#include "fixture.h"

using phys_test::BoxBody;
using phys_test::Scene;

namespace {

TEST(BoxTests, BoxAgainstBox) {
  struct Case {
    const char* what;
    CVector p2;
    float h2;
    bool leftHanded;
    int result;
    int contacts;
  };
  const Case cases[] = {
      {"apart along a face normal", {2.5f, 0, 0}, 1, false, 0, 0},
      {"a small box inside a large one", {0.2f, 0, 0}, 0.3f, false, 0, 0},
      {"faces overlapping", {1.9f, 0.3f, 0.2f}, 1, false, 1, -1},
      // The face tests read each box's frame as right-handed: with both
      // frames left-handed no crossing is accepted on any face.
      {"left-handed boxes", {1.9f, 0.3f, 0.2f}, 1, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    CPhysicBody* a = BoxBody(s, {0, 0, 0}, 1, 1, 1);
    CPhysicBody* b = BoxBody(s, c.p2, c.h2, c.h2, c.h2);
    if (c.leftHanded) a->pob->axisZ = b->pob->axisZ = {0, 0, -1};
    s.Add(a);
    s.Add(b);
    s.Place();
    EXPECT_EQ(s.world->IsPobClosing1CollidingPobClosing2(0, 1, a->pob, b->pob, 1, 0), c.result);
    if (c.contacts >= 0) {
      EXPECT_EQ((int)s.world->contacts[0].size(), c.contacts);
    }
  }

  // A corner pushed 0.01 through the middle of the other box's top face
  // (its -y face, the box above it): the three edges and the three face
  // diagonals ending at that corner cross that face.
  Scene s;
  CPhysicBody* a = BoxBody(s, {0, 0, 0}, 1, 1, 1);
  a->orientation.AxisAngle({1, 0, -1}, std::acos(1 / std::sqrt(3.0f)));  // corner (-,-,-)... turned onto -y
  CPhysicBody* b = BoxBody(s, {0, 0, 0}, 3, 3, 3);
  s.Add(a);
  s.Add(b);
  s.Place();
  // Find the corner that points most along -y and move it just past b's
  // -y face (y = -3).
  float lowest = 0;
  for (int k = 0; k < 8; k++) {
    const CVector l{(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f};
    lowest = std::min(lowest, (l * a->worldMatrix).y);
  }
  a->position = {0, -3 - lowest - 0.01f, 0};
  a->position.y = -3 - (lowest + 0.01f) - 2 * std::sqrt(3.0f) + 2 * std::sqrt(3.0f);
  s.Place();
  EXPECT_EQ(s.world->IsPobClosing1CollidingPobClosing2(0, 1, a->pob, b->pob, 0, 0), 1);
}

TEST(BoxTests, BoxAgainstCubeAndScratchPerSlot) {
  Scene s;
  CPhysicBody* a = BoxBody(s, {0, 0, 0}, 1, 1, 1);
  CPhysicBody* c = s.Cube({0, 0, 0}, 1, 1, 1);
  s.Add(a);
  s.Add(c);
  s.Place();
  s.world->scratch[5].lastDepth = 7;
  EXPECT_EQ(s.world->IsPobClosing1CollidingCube2(0, 1, a->pob, 0, 3), 1);
  EXPECT_FLOAT_EQ(s.world->scratch[3].lastDepth, 0);  // centres together: |D| = 0
  EXPECT_FLOAT_EQ(s.world->scratch[3].lastDirection.x, 1);
  EXPECT_FLOAT_EQ(s.world->scratch[5].lastDepth, 7);  // another slot's scratch is its own

  // Apart only across edges: the face directions find no gap.
  c->InitCube_x(1, {0.70710678f, 0.5f, -0.5f});
  c->InitCube_y(1, {0, 0.70710678f, 0.70710678f});
  c->InitCube_z(1, {0.70710678f, -0.5f, 0.5f});
  c->position = {2.02f, 2.02f, 0};
  s.Place();
  EXPECT_EQ(s.world->IsPobClosing1CollidingCube2(0, 1, a->pob, 0, 0), 1);
  EXPECT_EQ(s.world->IsPobClosing1CollidingCube2(0, 1, a->pob, 1, 0), 0);
  EXPECT_TRUE(s.world->contacts[0].empty());

  // Several crossings on one face: +1 on the face's first, -1 after.
  c->InitCube_x(0.5f, {1, 0, 0});
  c->InitCube_y(0.5f, {0, 1, 0});
  c->InitCube_z(0.5f, {0, 0, 1});
  c->position = {0, 0, 1.49f};
  s.Place();
  ASSERT_EQ(s.world->IsObj1CollidingObj2(0, 1, 1, 0), 1);
  // The small cube's bottom face meets the box's centre line; the box's top
  // face meets the cube's four vertical edges and its centre line.
  ASSERT_EQ(s.world->contacts[0].size(), 6u);
  const float marks[6] = {1, 1, -1, -1, -1, -1};
  for (int k = 0; k < 6; k++) EXPECT_FLOAT_EQ(s.world->contacts[0][k].depth, marks[k]) << k;
}

TEST(BoxTests, BoxAgainstSphere) {
  struct Case {
    const char* what;
    CVector centre;
    float r;
    int test;
    int result;  // with contacts
    int contacts;
  };
  const Case cases[] = {
      {"over a face's middle", {0, 0, 1.5f}, 0.6f, 1, 1, 1},
      {"centre on the face plane", {0, 0, 1}, 0.6f, 1, 1, 1},  // no face: the centre line meets it
      {"small sphere inside, off the centre lines", {0.5f, 0.5f, 0.5f}, 0.1f, 1, 0, 0},
      {"beyond a corner's reach", {1.6f, 1.6f, 1.6f}, 0.3f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    CPhysicBody* a = BoxBody(s, {0, 0, 0}, 1, 1, 1);
    s.Add(a);
    s.Add(s.Sphere(c.centre, c.r));
    s.Place();
    EXPECT_EQ(s.world->IsPobClosing1CollidingSphere2(0, 1, a->pob, 0, 0), c.test);
    EXPECT_EQ(s.world->IsPobClosing1CollidingSphere2(0, 1, a->pob, 1, 0), c.result);
    ASSERT_EQ((int)s.world->contacts[0].size(), c.contacts);
    if (c.contacts && c.centre.z > 1) {
      EXPECT_NEAR(s.world->contacts[0][0].normal.z, -1, 1e-6f);
      EXPECT_NEAR(s.world->contacts[0][0].point.z, 1, 1e-6f);
    }
  }
}

TEST(BoxTests, TreeWalks) {
  Scene s;
  // Body 0: a tree of two leaves side by side under one bound.
  CPhysicBody* t = BoxBody(s, {0, 0, 0}, 2, 1, 1);
  t->pob->kind = POB_TREE;
  t->pob->left = new CPOB();
  t->pob->left->InitCube(2, 2, 2);
  t->pob->left->centre = {-1, 0, 0};
  t->pob->right = new CPOB();
  t->pob->right->InitCube(2, 2, 2);
  t->pob->right->centre = {1, 0, 0};
  // Body 1: a cube across the middle, touching both leaves.
  CPhysicBody* c = s.Cube({0, 0, 1.9f}, 1.5f, 0.5f, 1);
  s.Add(t);
  s.Add(c);
  s.Place();
  s.world->contacts[0].push_back({5, {0, 0, 0}, {0, 0, 0}, CONTACT_PLANE, 9});
  ASSERT_EQ(s.world->IsObj1CollidingObj2(1, 0, 1, 0), 1);  // from the cube's side
  const auto& l = s.world->contacts[0];
  ASSERT_GT(l.size(), 1u);
  EXPECT_EQ(l[0].tag, 9);  // the earlier contact is left alone
  bool left = false, right = false;
  for (size_t k = 1; k < l.size(); k++) {
    EXPECT_EQ(l[k].tag, 0);            // the tree's owner
    EXPECT_GE(l[k].normal.z, -1e-6f);  // toward the cube (or across)
    left = left || l[k].point.x < 0;
    right = right || l[k].point.x > 0;
  }
  EXPECT_TRUE(left && right);  // both children walked

  // Malformed trees answer 0: a tree node missing a child, a chain that
  // never reaches a leaf, a node that leads back to itself.
  CPOB* keep = t->pob->right;
  t->pob->right = nullptr;
  EXPECT_EQ(s.world->IsObj1CollidingObj2(1, 0, 0, 0), 0);
  t->pob->right = keep;
  CPOB* chain = t->pob->left;
  chain->kind = POB_MULTI;
  chain->left = chain;
  EXPECT_EQ(s.world->IsPob1CollidingCube2(0, 1, chain, 0, 0), 0);
  chain->left = nullptr;
  chain->kind = POB_CLOSING;
  // A kind-3 node: 0 in a tree pair, tested by the cube walk.
  CPhysicBody* other = BoxBody(s, {0, 0, 1.9f}, 1, 1, 1);
  s.Add(other);
  s.Place();
  t->pob->left->kind = POB_CLOSING_LIST;
  EXPECT_EQ(s.world->IsPob1CollidingPob2(0, 2, t->pob->left, other->pob, 0, 0, 0), 0);
  EXPECT_EQ(s.world->IsPob1CollidingCube2(0, 1, t->pob->left, 0, 0), 1);
  t->pob->left->kind = POB_CLOSING;
}

TEST(BoxTests, BoxesFallOnTheFloorAndOnEachOther) {
  Scene s;
  phys_test::AddFloor(*s.world, 0.3f, 0.5f);
  s.world->setStaticDeterminationMethod(10);
  auto faller = [&](CPhysicBody* b) {
    b->SetRestitution(0.3f);
    b->accumulateImpulse = 1;
    b->force = {0, 9.81f, 0};
    b->velocity = {0, 0.05f, 0};
    s.Add(b);
    return b;
  };
  CPhysicBody* box = faller(BoxBody(s, {0, -3, 0}, 0.5f, 0.5f, 0.5f));
  CPhysicBody* base = faller(BoxBody(s, {5, -1.5f, 0}, 1, 1, 1));
  CPhysicBody* ball = faller(s.Sphere({5, -4, 0}, 0.5f));
  // The ball leaves the box at about e times its landing speed: a body
  // stopped where it meets another keeps the speed its contact force answers.
  float landing = 0, leaving = 0;
  for (int k = 0; k < 300; k++) {
    s.Steps(1);
    if (leaving == 0 && ball->velocity.y > landing) landing = ball->velocity.y;
    if (landing > 1 && ball->velocity.y < -leaving) leaving = -ball->velocity.y;
    if (leaving > 0 && ball->velocity.y > 0) break;
  }
  EXPECT_NEAR(leaving / landing, 0.3f, 0.03f);
  s.Steps(300);
  EXPECT_NEAR(box->position.y, -0.5f, 0.01f);
  EXPECT_NEAR(base->position.y, -1, 0.01f);
  EXPECT_NEAR(ball->position.y, -2.5f, 0.02f);
  EXPECT_NEAR(ball->position.x, 5, 0.05f);
}

}  // namespace
