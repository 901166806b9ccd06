// Collision-stopped moves of an added object: the box overlap test, moves
// that end in free space (taken whole, whatever lies between), moves whose
// target touches a floor, a wall or a step (stopped by the 50 contact
// steps), the body cache, refused numbers and the script row, against
// Bullet's swept box test of the same box and geometry.
#include "scene/builtins/physics/collision_move.h"

#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mesh/bounds.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "scene/classQOR.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

// An axis box of full sizes s centred on c (its mesh centred on its origin).
CObject3D* CollisionMoveBox(CVector s, CVector c) {
  auto* o = new CObject3D();
  o->Cube2(s.x, s.y, s.z);
  o->Coo = c;
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

// The half extents of a mesh's stored positions.
CVector CollisionMoveHalves(const CObject3D* o) {
  const MeshBox b = StoredBox(o);
  return (b.hi - b.lo) * 0.5f;
}

// Bullet's stop of box `mover` swept by `move` against the boxes `walls`:
// the start plus the move times the closest hit fraction (1: no hit).
CVector BulletSweepStop(const CObject3D* mover, const CVector& move, const std::vector<const CObject3D*>& walls) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (const CObject3D* w : walls) {
    const CVector h = CollisionMoveHalves(w);
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z)));
    shapes.back()->setMargin(0);
    objects.push_back(std::make_unique<btCollisionObject>());
    objects.back()->setCollisionShape(shapes.back().get());
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(w->Coo.x, w->Coo.y, w->Coo.z));
    objects.back()->setWorldTransform(t);
    world.addCollisionObject(objects.back().get());
  }
  const CVector h = CollisionMoveHalves(mover);
  btBoxShape cast(btVector3(h.x, h.y, h.z));
  cast.setMargin(0);
  btTransform from, to;
  from.setIdentity();
  to.setIdentity();
  const CVector P = mover->Coo;
  from.setOrigin(btVector3(P.x, P.y, P.z));
  to.setOrigin(btVector3(P.x + move.x, P.y + move.y, P.z + move.z));
  btCollisionWorld::ClosestConvexResultCallback hit(from.getOrigin(), to.getOrigin());
  world.convexSweepTest(&cast, from, to, hit);
  for (auto& o : objects) world.removeCollisionObject(o.get());
  const float f = hit.hasHit() ? hit.m_closestHitFraction : 1.0f;
  return P + move * f;
}

class CollisionMove : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
    // A floor (top at y = 0) and the unit box to move, 0.5 above it.
    scene->WorldObjects[0] = CollisionMoveBox({20, 1, 20}, {0, -0.5f, 0});
    scene->nbWorldObjects = 1;
    scene->AddedObjects[0] = CollisionMoveBox({1, 1, 1}, {0, 1, 0});
    scene->nbAddedObjects = 1;
  }
  void TearDown() override {
    CollisionMoveForget();
    ActualScene = saved;
    for (int i = 0; i < QOR_MAX_OBJECTS; i++)
      for (CObject3D** o : {&scene->AddedObjects[i], &scene->WorldObjects[i]})
        if (*o) {
          (*o)->Free();
          delete *o;
          *o = nullptr;
        }
    scene->nbAddedObjects = scene->nbWorldObjects = 0;
  }
  int add(CObject3D* o) {
    scene->AddedObjects[scene->nbAddedObjects] = o;
    return scene->nbAddedObjects++;
  }
  CObject3D* mover() { return scene->AddedObjects[0]; }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST(CollisionMoveInter, ClosedIntervalsOfTheBoxes) {
  CObject3D a, b;
  auto set = [](CObject3D& o, CVector lo, CVector hi) {
    o.XMin = lo.x, o.YMin = lo.y, o.ZMin = lo.z;
    o.XMax = hi.x, o.YMax = hi.y, o.ZMax = hi.z;
  };
  set(a, {0, 0, 0}, {1, 1, 1});
  struct Case {
    CVector lo, hi;
    bool meet;
  } cases[] = {
      {{1, 0, 0}, {2, 1, 1}, true},  // touching on a face
      {{1, 1, 1}, {2, 2, 2}, true},  // touching at a corner
      {{0.2f, 0.2f, 0.2f}, {0.4f, 0.4f, 0.4f}, true},
      {{1.001f, 0, 0}, {2, 1, 1}, false},
      {{0, -2, 0}, {1, -0.001f, 1}, false},
      {{0, 0, std::numeric_limits<float>::quiet_NaN()}, {1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    set(b, c.lo, c.hi);
    EXPECT_EQ(inter(&a, &b), c.meet) << c.lo.x << " " << c.lo.y << " " << c.lo.z;
    EXPECT_EQ(inter(&b, &a), c.meet);
  }
  EXPECT_FALSE(inter(&a, nullptr));
}

TEST_F(CollisionMove, FreeTargetsAreTakenWholeAsBulletFindsNoHit) {
  // A wall across the way at x = 2.5: the move to x = 5 ends beyond it in
  // free space and is taken whole (Bullet's sweep stops at the wall).
  add(CollisionMoveBox({0.2f, 3, 3}, {2.5f, 1.5f, 0}));
  const struct Case {
    CVector move;
    bool sweepAgrees;
  } cases[] = {{{0.2f, 0.3f, 0}, true}, {{0, 2, -1}, true}, {{-1.5f, 0.25f, 0.5f}, true}, {{5, 0, 0}, false}};
  for (const Case& c : cases) {
    const CVector P = mover()->Coo;
    const CVector bullet = BulletSweepStop(mover(), c.move, {scene->WorldObjects[0], scene->AddedObjects[1]});
    PhysicCollisionFastWorld(scene.get(), 0, c.move);
    EXPECT_FALSE(CollisionMoveLastStepped());
    const CVector got = mover()->Coo;
    EXPECT_EQ(got.x, (P + c.move).x);
    EXPECT_EQ(got.y, (P + c.move).y);
    EXPECT_EQ(got.z, (P + c.move).z);
    if (c.sweepAgrees) {
      EXPECT_LT((got - bullet).Norme(), 1e-3f) << c.move.x << " " << c.move.y;
    }
    // No turn: the rotation comes back as zero angles.
    EXPECT_LT(mover()->Rot.Norme(), 1e-3f);
    mover()->Coo = P;
  }
}

// The floor (top y = 0), a wall (face x = 1.75) and a step 0.6 high (face
// z = 0) around the mover; the starts keep the targets within the
// neighbourhood cube (half side 1.5 x the radius 0.866) and the box centre
// in front of the face it meets.
class CollisionMoveTouch : public CollisionMove {
 protected:
  void SetUp() override {
    CollisionMove::SetUp();
    add(CollisionMoveBox({0.5f, 3, 3}, {2.0f, 1.5f, 0}));
    add(CollisionMoveBox({2, 0.6f, 1}, {-3, 0.3f, 0.5f}));
  }
  CVector bullet(const CVector& move) {
    return BulletSweepStop(mover(), move, {scene->WorldObjects[0], scene->AddedObjects[1], scene->AddedObjects[2]});
  }
  struct Case {
    const char* name;
    CVector start, move;
  };
};

TEST_F(CollisionMoveTouch, OneTouchedMoveStopsShortOfTheGeometry) {
  // One call pushes the body for 50 steps of 0.02 s with the move as a
  // constant force: it never goes past Bullet's first contact and, from
  // rest, covers at most about half the move.
  const Case cases[] = {
      {"floor", {0.1f, 1, 0.05f}, {0, -0.65f, 0}},
      {"wall", {0.5f, 1.5f, 0}, {0.9f, 0, 0}},
      {"floor at a slant", {-1, 1.2f, 0}, {0.3f, -0.9f, 0}},
      {"step", {-3, 0.55f, -1}, {0, 0, 0.8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionMoveForget();
    mover()->Coo = c.start;
    mover()->Rot = {0, 0, 0};
    const CVector stop = bullet(c.move);
    PhysicCollisionFastWorld(scene.get(), 0, c.move);
    EXPECT_TRUE(CollisionMoveLastStepped());
    const CVector dir = c.move * (1.0f / c.move.Norme());
    const float done = (mover()->Coo - c.start).dot(dir), first = (stop - c.start).dot(dir);
    EXPECT_GT(done, 0.0f);
    EXPECT_LE(done, first + 1e-3f);
    EXPECT_LE(done, 0.5f * c.move.Norme() + 1e-3f);
  }
}

TEST_F(CollisionMoveTouch, ADragComesToRestWhereBulletsSweepStops) {
  // An editor drag: the same small move 60 times, the body (and its
  // velocity) kept between the calls. It comes to rest against the floor,
  // the wall or the top of the step where Bullet's sweep of the whole path
  // stops. (Pushed sideways against the step's low face the box tips over
  // it, as the contact torques turn it: no sweep to compare with.)
  const struct Drag {
    const char* name;
    CVector start, move;
  } drags[] = {
      {"floor", {0.1f, 1, 0.05f}, {0, -0.02f, 0}},
      {"floor, faster", {0.1f, 1, 0.05f}, {0, -0.1f, 0}},
      {"wall", {0.5f, 1.5f, 0}, {0.05f, 0, 0}},
      {"onto the step", {-3, 1.8f, 0.5f}, {0, -0.05f, 0}},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    CollisionMoveForget();
    mover()->Coo = d.start;
    mover()->Rot = {0, 0, 0};
    const CVector stop = bullet(d.move * 60.0f);
    for (int k = 0; k < 60; k++) PhysicCollisionFastWorld(scene.get(), 0, d.move);
    EXPECT_LT((mover()->Coo - stop).Norme(), 1e-3f)
        << mover()->Coo.x << " " << mover()->Coo.y << " " << mover()->Coo.z << " / " << stop.x << " " << stop.y
        << " " << stop.z;
    EXPECT_LT(mover()->Rot.Norme(), 1e-2f);
  }
}

TEST_F(CollisionMove, TheBodyCacheAndRefusedNumbers) {
  add(CollisionMoveBox({1, 1, 1}, {5, 1, 0}));
  EXPECT_EQ(CollisionMoveCachedNumber(), -1);
  PhysicCollisionFastWorld(scene.get(), 0, {0.1f, 0, 0});
  ASSERT_EQ(CollisionMoveCachedNumber(), 0);
  const CPhysicBody* first = CollisionMoveCachedBody();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->world, nullptr) << "the body left the private world";
  PhysicCollisionFastWorld(scene.get(), 0, {0.1f, 0, 0});
  EXPECT_EQ(CollisionMoveCachedBody(), first) << "the same number reuses the body";
  PhysicCollisionFastWorld(scene.get(), 1, {0, 0.1f, 0});
  EXPECT_EQ(CollisionMoveCachedNumber(), 1);
  EXPECT_NEAR(scene->AddedObjects[1]->Coo.y, 1.1f, 1e-6);
  // Numbers outside the table, an empty slot: nothing happens, the cache
  // stays.
  const CVector before = mover()->Coo;
  scene->nbAddedObjects = 3;  // slot 2 empty
  for (int n : {-1, 2, 3, QOR_MAX_OBJECTS, 1 << 30}) {
    PhysicCollisionFastWorld(scene.get(), n, {1, 1, 1});
    EXPECT_EQ(CollisionMoveCachedNumber(), 1) << n;
  }
  PhysicCollisionFastWorld(nullptr, 0, {1, 1, 1});
  EXPECT_EQ(mover()->Coo.x, before.x);
  // The editor's form moves the selected object.
  scene->SelectedObject = 0;
  MoveSelectedADDPhi(scene.get(), 0, 0.25f, 0);
  EXPECT_NEAR(mover()->Coo.y, before.y + 0.25f, 1e-6);
  EXPECT_EQ(CollisionMoveCachedNumber(), 0);
}

TEST_F(CollisionMove, TheScriptRowAlwaysAnswersZero) {
  float d[3] = {0, 0.5f, 0};
  EXPECT_EQ(call("movePhysicCollision", Args().i(0).s(d, 3)), 0);
  EXPECT_NEAR(mover()->Coo.y, 1.5f, 1e-6);
  EXPECT_EQ(call("movePhysicCollision", Args().i(7).s(d, 3)), 0);
  EXPECT_EQ(call("movePhysicCollision", Args().i(-1).s(d, 3)), 0);
  EXPECT_NEAR(mover()->Coo.y, 1.5f, 1e-6);
}

}  // namespace
