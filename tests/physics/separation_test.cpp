// Separation of overlapping pairs by the rule of their shapes, and the
// checks of a displacement against a body's shape.
#include <cmath>

#include "fixture.h"
#include "mesh/spheretree.h"

using phys_test::BoxBody;
using phys_test::Scene;

namespace {

// How far each body of the pair moved along x.
struct Moves {
  float i, j;
};

Moves Separate(Scene& s, CPhysicBody* a, CPhysicBody* b) {
  const int i = s.Add(a), j = s.Add(b);
  s.Place();
  const float xi = a->position.x, xj = b->position.x;
  s.world->ApproximateTimeCollision(i, j);
  return {a->position.x - xi, b->position.x - xj};
}

TEST(Separation, SpheresAndCubes) {
  struct Case {
    const char* what;
    int kind1, kind2;  // 0 sphere (radius 0.5), 1 cube (half sizes 0.5)
    float gap;         // centre distance along x
    float push;        // each body's move, away from the other
  };
  const Case cases[] = {
      {"spheres at 0.995 of their radii", 0, 0, 0.995f, 0},
      {"spheres at 0.9 of their radii", 0, 0, 0.9f, 0.1f / 256},
      {"aligned cubes 0.8 apart: 0.2 on x, 1.0 on y and z", 1, 1, 0.8f, 0.2f / 64},
      {"cubes apart", 1, 1, 1.1f, 0},
      {"cube and sphere overlapping 0.2 on x", 1, 0, 0.8f, 0.2f / 128},
      {"sphere and cube", 0, 1, 0.8f, 0.2f / 128},
  };
  for (const Case& c : cases) {
    Scene s;
    auto make = [&s](int kind, float x) {
      return kind == 0 ? s.Sphere({x, 0, 0}, 0.5f) : s.Cube({x, 0, 0}, 0.5f, 0.5f, 0.5f);
    };
    CPhysicBody* a = make(c.kind1, 0);
    CPhysicBody* b = make(c.kind2, c.gap);
    const Moves m = Separate(s, a, b);
    EXPECT_NEAR(m.i, -c.push, 1e-7) << c.what;
    EXPECT_NEAR(m.j, c.push, 1e-7) << c.what;
    EXPECT_EQ(a->position.y, 0) << c.what;
  }
}

TEST(Separation, SphereAndBoxTreeBody) {
  // A box of half size 1 and a ball of radius 0.5 whose centres are 1.3
  // apart: the box test's depth, less the tolerance, / 256, each away.
  for (const bool boxFirst : {true, false}) {
    Scene s;
    CPhysicBody* box = BoxBody(s, {0, 0, 0}, 1, 1, 1);
    CPhysicBody* ball = s.Sphere({1.3f, 0, 0}, 0.5f);
    const float t = 0.00333f * 0.5f;
    const Moves m = boxFirst ? Separate(s, box, ball) : Separate(s, ball, box);
    const float boxMove = boxFirst ? m.i : m.j, ballMove = boxFirst ? m.j : m.i;
    EXPECT_NEAR(ballMove, (0.2f - t) / 256, 1e-6) << boxFirst;
    EXPECT_NEAR(boxMove, -(0.2f - t) / 256, 1e-6) << boxFirst;
    EXPECT_EQ(s.world->separationPair[0].Norme(), 0);
  }
}

TEST(Separation, PairsThatNeverMove) {
  // Two box-tree bodies, and a cylinder (which has no box tree) against a
  // box-tree body, in either order: nothing moves, nothing is read past.
  struct Case {
    const char* what;
    bool cylinderFirst, cylinderSecond;
  };
  for (const Case& c : {Case{"two box trees", false, false}, Case{"cylinder, box tree", true, false},
                        Case{"box tree, cylinder", false, true}}) {
    Scene s;
    CPhysicBody* a = BoxBody(s, {0, 0, 0}, 1, 1, 1);
    CPhysicBody* b = BoxBody(s, {1.5f, 0.2f, 0}, 1, 1, 1);
    for (auto [cyl, body] : {std::pair{c.cylinderFirst, a}, std::pair{c.cylinderSecond, b}})
      if (cyl) {
        delete body->pob;
        body->pob = nullptr;
        body->IsACylinder();
        body->cylinderLength = 2;
      }
    const Moves m = Separate(s, a, b);
    EXPECT_EQ(m.i, 0) << c.what;
    EXPECT_EQ(m.j, 0) << c.what;
  }
  // Indices outside the table or the same body twice: nothing.
  Scene s;
  CPhysicBody* a = s.Sphere({0, 0, 0}, 1);
  s.Add(a);
  s.world->ApproximateTimeCollision(0, 0);
  s.world->ApproximateTimeCollision(0, 7);
  s.world->ApproximateTimeCollision(-1, 0);
  EXPECT_EQ(a->position.x, 0);
}

TEST(Separation, VelocityChecks) {
  Scene s;
  CPhysicBody* ball = s.Sphere({0, 0, 0}, 0.5f);
  const int b = s.Add(ball);
  CPhysic& w = *s.world;
  const CVector v{0, 3, 4}, none{0, 0, 0};  // |v| = 5
  // A displacement equal to the radius or a half size is not too high.
  EXPECT_FALSE(w.IsObjVelocityTooHigh(b, 0.1f, v, none));
  EXPECT_TRUE(w.IsObjVelocityTooHigh(b, 0.1001f, v, none));
  EXPECT_FALSE(w.IsObjVelocityTooHigh(9, 100, v, none));
  EXPECT_FALSE(w.IsBallVelocityTooHigh(none, 2, 0.4f, v, none));
  EXPECT_TRUE(w.IsBallVelocityTooHigh(none, 2, 0.41f, v, none));

  // A tree of two closing leaves (half sizes 1, 0.5, 2 and 3, 3, 0.25) and
  // a list chain of one box: too high past any half size of any leaf.
  CPOB leafA, leafB, tree, list, multi;
  leafA.InitCube(2, 1, 4);
  leafB.InitCube(6, 6, 0.5f);
  tree.kind = POB_TREE;
  tree.left = &leafA;
  tree.right = &leafB;
  EXPECT_FALSE(w.IsPOBClosingVelocityTooHigh(b, &leafA, 0.1f, v, none));  // D = 0.5 = maxY
  EXPECT_TRUE(w.IsPOBClosingVelocityTooHigh(b, &leafA, 0.11f, v, none));
  EXPECT_FALSE(w.IsPOBVelocityTooHigh(b, &tree, 0.05f, v, none));  // D = 0.25 = leafB's maxZ
  EXPECT_TRUE(w.IsPOBVelocityTooHigh(b, &tree, 0.051f, v, none));
  list.kind = POB_CLOSING_LIST;
  list.InitCube(0.2f, 9, 9);
  list.kind = POB_CLOSING_LIST;
  list.left = &tree;
  EXPECT_TRUE(w.IsPOBVelocityTooHigh(b, &list, 0.03f, v, none));  // 0.15 > the list box's 0.1
  EXPECT_FALSE(w.IsPOBVelocityTooHigh(b, &list, 0.02f, v, none));
  multi.kind = POB_MULTI;
  EXPECT_FALSE(w.IsPOBVelocityTooHigh(b, &multi, 100, v, none));
  EXPECT_FALSE(w.IsPOBVelocityTooHigh(b, nullptr, 100, v, none));

  // A sphere tree: leaves of radii 0.3 and 0.6 (level 1) under a root of
  // radius 2 (level 2): the root's own radius does not count.
  ball->sphereTree = new CSphereTree();
  CSphereTree& t = *ball->sphereTree;
  ASSERT_TRUE(t.Reserve(3));
  ASSERT_TRUE(t.AddLeaf({0, 0, 0}, 0.3f));
  ASSERT_TRUE(t.AddLeaf({1, 0, 0}, 0.6f));
  ASSERT_TRUE(t.AddLeaf({0.5f, 0, 0}, 2));
  t.nodes[0].level = t.nodes[1].level = 1;
  t.nodes[2].level = 2;
  t.nodes[2].child[0] = 0;
  t.nodes[2].child[1] = 1;
  EXPECT_FALSE(w.IsSphereTreeVelocityTooHigh(b, 2, 0.06f, v, none));  // 0.3 is not above 0.3
  EXPECT_TRUE(w.IsSphereTreeVelocityTooHigh(b, 2, 0.061f, v, none));
  EXPECT_FALSE(w.IsSphereTreeVelocityTooHigh(b, 1, 0.1f, v, none));  // 0.5 < 0.6
  EXPECT_FALSE(w.IsSphereTreeVelocityTooHigh(b, 3, 100, v, none));
  EXPECT_FALSE(w.IsSphereTreeVelocityTooHigh(b, -1, 100, v, none));
}

}  // namespace
