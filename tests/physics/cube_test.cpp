// Cubes against cubes and spheres, and cubes falling onto planes and cubes.
#include <cmath>

#include "fixture.h"

using phys_test::Scene;

namespace {

int Count(const std::vector<ContactStruct>& l, float depth) {
  int n = 0;
  for (const ContactStruct& c : l) n += c.depth == depth;
  return n;
}

TEST(CubeTests, SeparatingAxesAndEdgeGaps) {
  struct Case {
    const char* what;
    CVector p2;
    bool turned;  // the second cube's axes turned 45 degrees about y, then about x
    int test;     // append 0
    int contacts; // append 1: any contact
  };
  const Case cases[] = {
      {"gap equal to the reach", {2, 0, 0}, false, 1, 0},
      {"just apart along x", {2.001f, 0, 0}, false, 0, 0},
      {"overlapping faces", {1.9f, 0, 0.2f}, false, 1, 1},
      // No face direction separates these two, an edge-against-edge one does.
      {"apart only across edges", {2.02f, 2.02f, 0}, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    s.Add(s.Cube({0, 0, 0}, 1, 1, 1));
    CPhysicBody* b = s.Cube(c.p2, 1, 1, 1);
    if (c.turned) {
      b->InitCube_x(1, {0.70710678f, 0.5f, -0.5f});
      b->InitCube_y(1, {0, 0.70710678f, 0.70710678f});
      b->InitCube_z(1, {0.70710678f, -0.5f, 0.5f});
    }
    s.Add(b);
    s.Place();
    EXPECT_EQ(s.world->IsCube1CollidingCube2(0, 1, 0, 0), c.test);
    EXPECT_EQ(s.world->IsCube1CollidingCube2(0, 1, 1, 0), c.contacts);
    EXPECT_EQ(s.world->contacts[0].empty(), c.contacts == 0);
  }
}

TEST(CubeTests, StackedCubesContacts) {
  // A small cube centred on a large one, sunk 0.01 into its top face (+w):
  // its four vertical edges and its centre line cross the top face, the
  // large cube's centre line crosses the small cube's bottom face.
  Scene s;
  s.Add(s.Cube({0, 0, 1.49f}, 0.5f, 0.5f, 0.5f));
  s.Add(s.Cube({0, 0, 0}, 2, 2, 1));
  s.Place();
  ASSERT_EQ(s.world->IsObj1CollidingObj2(0, 1, 1, 0), 1);
  const auto& l = s.world->contacts[0];
  ASSERT_EQ(l.size(), 6u);
  for (const ContactStruct& c : l) {
    EXPECT_NEAR(c.normal.z, 1, 1e-6f);
    EXPECT_EQ(c.tag, 1);
  }
  EXPECT_EQ(Count(l, 1.0f), 2);  // the first contact of each face
  EXPECT_EQ(Count(l, -1.0f), 4);

  // Two equal cubes stacked: edge crossings fall on the faces' borders and
  // are refused; each half gives its centre line's contact.
  Scene t;
  t.Add(t.Cube({0, 0, 1.99f}, 1, 1, 1));
  t.Add(t.Cube({0, 0, 0}, 1, 1, 1));
  t.Place();
  ASSERT_EQ(t.world->IsCube1CollidingCube2(0, 1, 1, 0), 1);
  ASSERT_EQ(t.world->contacts[0].size(), 2u);
  EXPECT_EQ(Count(t.world->contacts[0], 1.0f), 2);
}

TEST(CubeTests, CubeAndSphereBothWays) {
  struct Case {
    const char* what;
    CVector sphere;
    float r;
    int cubeFirst;   // append 0
    int sphereFirst; // append 0
    int contacts;  // face contacts first, then the segments' crossings
  };
  const Case cases[] = {
      {"on a face", {0, 0, 1.5f}, 0.6f, 1, 1, 2},
      {"centre on the face plane", {0, 0, 1}, 0.6f, 1, 1, 1},
      {"distance equal to the radius", {0, 0, 1.5f}, 0.5f, 1, 1, 1},
      // Beyond an edge: the cube's diagonal directions separate, its face
      // directions alone do not.
      {"beyond an edge", {1.6f, 1.6f, 0}, 0.7f, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    s.Add(s.Cube({0, 0, 0}, 1, 1, 1));
    s.Add(s.Sphere(c.sphere, c.r));
    s.Place();
    EXPECT_EQ(s.world->IsObj1CollidingObj2(0, 1, 0, 0), c.cubeFirst);
    EXPECT_EQ(s.world->IsObj1CollidingObj2(1, 0, 0, 0), c.sphereFirst);
    s.world->IsCube1CollidingSphere2(0, 1, 1, 0);
    const auto& l = s.world->contacts[0];
    ASSERT_EQ((int)l.size(), c.contacts);
    for (const ContactStruct& k : l) EXPECT_EQ(k.tag, 1);
    const bool face = c.contacts == 2;
    if (face) {
      EXPECT_NEAR(l[0].normal.z, -1, 1e-6f);
      EXPECT_NEAR(l[0].point.z, c.sphere.z - c.r, 1e-6f);
    }
    // From the sphere's side the face contact points toward the sphere.
    s.world->contacts[0].clear();
    s.world->IsSphere1CollidingCube2(1, 0, 1, 0);
    if (face) {
      ASSERT_FALSE(s.world->contacts[0].empty());
      EXPECT_GT(s.world->contacts[0][0].normal.z, 0);
    }
  }
  // A sphere grazing an edge: one double root, two contacts at one point.
  Scene s;
  s.Add(s.Cube({0, 0, 0}, 1, 1, 1));
  s.Add(s.Sphere({1 + 0.5f / std::sqrt(2.0f), 0, 1 + 0.5f / std::sqrt(2.0f)}, 0.5f + 1e-4f));
  s.Place();
  s.world->IsCube1CollidingSphere2(0, 1, 1, 0);
  EXPECT_GE(s.world->contacts[0].size(), 2u);
}

// Cubes land on the floor and on each other and stay there. A cube on a
// plane keeps a creeping speed of about 4 g h / (1 + e) into it (0.05 here),
// which the push-out undoes every sub-step: its four corner impulses are each
// reckoned as if alone and then shared, so they only cancel gravity. Its
// place holds, but that speed is above the rest threshold.
TEST(CubeTests, CubesFallAndStack) {
  Scene s;
  phys_test::AddFloor(*s.world, 0.3f, 0.5f);
  s.world->setStaticDeterminationMethod(10);
  auto faller = [&](CVector p, float h) {
    CPhysicBody* b = s.Cube(p, h, h, h);
    b->SetRestitution(0.3f);
    b->accumulateImpulse = 1;
    b->force = {0, 9.81f, 0};
    b->velocity = {0, 0.05f, 0};
    s.Add(b);
    return b;
  };
  CPhysicBody* lone = faller({0, -3, 0}, 0.5f);
  CPhysicBody* base = faller({5, -1.5f, 0}, 1);
  CPhysicBody* top = faller({5, -4, 0}, 0.5f);
  s.Steps(240);
  const CVector at[3] = {lone->position, base->position, top->position};
  s.Steps(120);
  EXPECT_NEAR(lone->position.y, -0.5f, 0.01f);
  EXPECT_NEAR(base->position.y, -1, 0.01f);
  EXPECT_NEAR(top->position.y, -2.5f, 0.01f);
  EXPECT_NEAR(top->position.x, 5, 0.01f);
  const CPhysicBody* all[3] = {lone, base, top};
  for (int k = 0; k < 3; k++) EXPECT_LT((all[k]->position - at[k]).Norme(), 0.001f) << k;
  EXPECT_EQ(top->resting, 1);
}

}  // namespace
