// Sphere-tree bodies against trees, spheres and planes, by the world's
// level threshold.
#include <cmath>

#include "fixture.h"
#include "mesh/spheretree.h"

using phys_test::Scene;

namespace {

// Two leaves of radius 0.5 at x = -0.5 and +0.5 (level 1) under a root of
// level 2, as the physics' grouping numbers them.
CPhysicBody* TreeBody(Scene& s, CVector p) {
  CPhysicBody* b = s.Body();
  b->IsASphereTree();
  CSphereTree* t = b->sphereTree = new CSphereTree();
  t->Reserve(3);
  t->AddLeaf({-0.5f, 0, 0}, 0.5f);
  t->AddLeaf({0.5f, 0, 0}, 0.5f);
  CSphereTreeNode root = t->nodes[0];
  root.centre = {0, 0, 0};
  root.radius = 1;
  root.child[0] = 0;
  root.child[1] = 1;
  root.child[2] = -1;
  root.level = 2;
  t->nodes[t->nb++] = root;
  t->nodes[0].level = t->nodes[1].level = 1;
  t->levels = 2;
  b->pob = new CPOB();
  b->pob->InitCube(2, 1, 1);
  b->InitRadius(1);
  b->position = p;
  b->orientation.Id();
  return b;
}

TEST(SphereTreeTests, LevelsDecideWhatTouches) {
  struct Case {
    int level;
    int touches;
    int contacts;
  };
  // The trees overlap leaf to leaf at one pair only (x = 0.5 against 1.2).
  const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {3, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    Scene s;
    s.world->sphereTreeLevel = c.level;
    s.Add(TreeBody(s, {0, 0, 0}));
    s.Add(TreeBody(s, {1.7f, 0, 0}));
    s.Place();
    ASSERT_EQ(s.world->bodies[0]->sphereTree->nb, 3);
    EXPECT_EQ(s.world->IsObj1CollidingObj2(0, 1, 1, 0), c.touches);
    ASSERT_EQ((int)s.world->contacts[0].size(), c.contacts);
    for (const ContactStruct& k : s.world->contacts[0]) {
      EXPECT_LT(k.normal.x, 0);  // toward body 1
      EXPECT_EQ(k.tag, 1);
    }
  }
}

TEST(SphereTreeTests, SpheresPlanesAndEmptyTrees) {
  Scene s;
  s.world->sphereTreeLevel = 2;
  phys_test::AddFloor(*s.world, 0.3f, 0.3f);
  CPhysicBody* t = TreeBody(s, {0, -0.4f, 0});
  s.Add(t);
  s.Add(s.Sphere({0.5f, -1.3f, 0}, 0.5f));
  s.Place();
  // The sphere above the right leaf: one contact, from either side.
  EXPECT_EQ(s.world->IsObj1CollidingObj2(0, 1, 1, 0), 1);
  ASSERT_EQ(s.world->contacts[0].size(), 1u);
  EXPECT_GT(s.world->contacts[0][0].normal.y, 0);  // toward the tree, below the sphere
  s.world->contacts[0].clear();
  EXPECT_EQ(s.world->IsObj1CollidingObj2(1, 0, 1, 0), 1);
  ASSERT_EQ(s.world->contacts[0].size(), 1u);
  EXPECT_LT(s.world->contacts[0][0].normal.y, 0);
  // Both leaves reach 0.1 into the floor; the root is not tested itself.
  s.world->contacts[0].clear();
  EXPECT_EQ(s.world->IsObjCollidingPlane(0, 0, 1, 0), 1);
  ASSERT_EQ(s.world->contacts[0].size(), 2u);
  EXPECT_NEAR(s.world->contacts[0][0].depth, 0.1f, 1e-5f);

  // A tree without nodes touches nothing.
  t->sphereTree->Free();
  s.Place();
  EXPECT_EQ(s.world->IsObj1CollidingObj2(0, 1, 1, 0), 0);
  EXPECT_EQ(s.world->IsObj1CollidingObj2(1, 0, 1, 0), 0);
  EXPECT_EQ(s.world->IsObjCollidingPlane(0, 0, 1, 0), 0);
}

}  // namespace
