// Collision rows through their registry rows: the closeness margin, the
// texture switches, the segment's reach, last against closest, the
// smallest-y search, placed queries, stand-in meshes, box tests,
// placement on surfaces, heights, impacts, spheres, local frames and the
// quarter grid; bad numbers and values that are not finite answer 0 and
// leave the record as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/classQOR.h"
#include "scene/collision_query.h"
#include "scene/collision_record.h"
#include "script/compiler/fault.h"
#include "script/runtime/script_globals.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/collide_scene.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using collide_test::Floors;
using collide_test::Prepared;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

struct Vec {
  float f[3];
  Vec(float x = 0, float y = 0, float z = 0) : f{x, y, z} {}
  CVector c() const { return {f[0], f[1], f[2]}; }
};

// A vector argument that outlives the table of cases written with it (a
// temporary's floats are gone before the table's rows are called).
float* Kept(float x = 0, float y = 0, float z = 0) {
  static std::deque<Vec> kept;
  return kept.emplace_back(x, y, z).f;
}

void ExpectNear(const CVector& a, const CVector& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

bool SameRecord(const CollisionRecord& a, const CollisionRecord& b) {
  auto same = [](const CVector& p, const CVector& q) {
    return std::memcmp(&p, &q, sizeof p) == 0;
  };
  return same(a.point, b.point) && same(a.normal, b.normal) && a.face == b.face && a.world == b.world &&
         a.added == b.added && same(a.result, b.result) && std::memcmp(&a.ratio, &b.ratio, 4) == 0;
}

class CollideRows : public builtin_test::OwnScene {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    OwnScene::SetUp();
    collide::CollisionScriptStart(*scene);
    collide::MinimalRadius = collide::DEFAULT_MINIMAL_RADIUS;
    LastCollision = CollisionRecord();
    for (auto& r : collide::QuarterRows) r = {0, 0, 0, 0};
  }
  void TearDown() override {
    collide::MinimalRadius = collide::DEFAULT_MINIMAL_RADIUS;
    INTERSECT_UP = 1.0f;
    INTERSECT_DOWN = 100.0f;
    LastCollision = CollisionRecord();
    OwnScene::TearDown();
  }
  // A ray row (n, v, dir) against object n.
  int ray(const char* row, int n, Vec v, Vec d) { return call(row, Args().i(n).s(v.f, 3).s(d.f, 3)); }
  int placed_ray(const char* row, float* p, float* r, float* base, float* d) {
    return call(row, Args().i(0).s(p, 3).s(r, 3).s(base, 3).s(d, 3));
  }
  int placed(const char* row, int n, Vec p, Vec r, Vec base, Vec d) {
    return call(row, Args().i(n).s(p.f, 3).s(r.f, 3).s(base.f, 3).s(d.f, 3));
  }
  void start() { collide::CollisionScriptStart(*scene); }
};

// ---- the last-hit record's switches ----

TEST_F(CollideRows, MarginOfTheRayRows) {
  // A square of side 2 (face radius about 1.4) two units under the start:
  // inside the default margin, outside a margin of 0.
  add_world(Floors({0.0f}));
  struct Case {
    float r;
    float margin;
    int hit;
  } cases[] = {{-1.0f, 3.0f, 1}, {0.0f, 0.0f, 0}, {2.5f, 2.5f, 1}, {0.5f, 0.5f, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(call("minimalCollide", Args().f(c.r)), 0);
    EXPECT_FLOAT_EQ(collide::MinimalRadius, c.margin);
    EXPECT_EQ(ray("collideWorld", 0, {0.2f, 2.0f, 0.1f}, {0, -1, 0}), c.hit) << c.r;
  }
  call("minimalCollide", Args().f(1.0f));
  call("minimalCollide", Args().f(NaN));
  EXPECT_FLOAT_EQ(collide::MinimalRadius, 1.0f);
}

TEST_F(CollideRows, TextureSwitches) {
  CObject3D* o = Floors({0.0f});
  o->Faces[0].nT = o->Faces[1].nT = 7;
  add_world(o);
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 1, 0.1f}, {0, -1, 0}), 1);
  call("setTexturesTest", Args().i(7).i(0));
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 1, 0.1f}, {0, -1, 0}), 0);
  for (int bad : {-1, 8192, 100000}) EXPECT_EQ(call("setTexturesTest", Args().i(bad).i(0)), 0);
  call("setTexturesTest", Args().i(7).i(5));
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 1, 0.1f}, {0, -1, 0}), 1);
  call("setTexturesTest", Args().i(7).i(0));
  start();  // a scene start turns every texture back on
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 1, 0.1f}, {0, -1, 0}), 1);
  // Texture numbers outside the switch table always take part.
  o->Faces[0].nT = o->Faces[1].nT = -5;
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 1, 0.1f}, {0, -1, 0}), 1);
  EXPECT_EQ(call("nbWO", Args()), 1);
  EXPECT_EQ(call("nbWOADD", Args()), 0);
}

TEST_F(CollideRows, SegmentReachAndSceneStart) {
  add_world(Floors({0.0f}));
  // Going down from half a unit under the face: the segment starts TEST_UP
  // behind the start, so the face is met while TEST_UP is 1, not at 0.
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, -0.5f, 0.1f}, {0, -1, 0}), 1);
  EXPECT_FLOAT_EQ(LastCollision.ratio, 0.5f / 101.0f);
  INTERSECT_UP = 0.0f;
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, -0.5f, 0.1f}, {0, -1, 0}), 0);
  start();
  EXPECT_FLOAT_EQ(INTERSECT_UP, 1.0f);
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, -0.5f, 0.1f}, {0, -1, 0}), 1);
  // A hit exactly at the segment's end counts.
  INTERSECT_DOWN = 2.0f;
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 2.0f, 0.1f}, {0, -1, 0}), 1);
  EXPECT_FLOAT_EQ(LastCollision.ratio, 1.0f);
  INTERSECT_DOWN = 1.5f;
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 2.0f, 0.1f}, {0, -1, 0}), 0);
}

TEST_F(CollideRows, FacingRuleAndState) {
  CObject3D* o = Floors({0.0f});
  add_world(o);
  // Facing up: only rays going down meet it; with the state set, only
  // rays going up; a direction in the face's plane never.
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 1, 0.1f}, {0, -1, 0}), 1);
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, -1, 0.1f}, {0, 1, 0}), 0);
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 0, 0.1f}, {1, 0, 0}), 0);
  o->Status = 1;
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 1, 0.1f}, {0, -1, 0}), 0);
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, -1, 0.1f}, {0, 1, 0}), 1);
  EXPECT_EQ(ray("collideWorld", 0, {0.2f, 0, 0.1f}, {1, 0, 0}), 0);
}

TEST_F(CollideRows, BadNumbersAndMissesKeepTheRecord) {
  add_world(Floors({0.0f}));
  add_added(Floors({0.0f}));
  ASSERT_EQ(ray("collideWorld", 0, {0.2f, 1, 0.1f}, {0, -1, 0}), 1);
  const CollisionRecord kept = LastCollision;
  EXPECT_EQ(kept.world, 0);
  EXPECT_EQ(kept.added, -1);
  ExpectNear(kept.point, {0.2f, 0, 0.1f});
  ExpectNear(kept.normal, {0, 1, 0});
  struct Bad {
    int n;
    Vec v, d;
    bool searched;  // a valid query: collideAddedUp has set the record's y
  } bad[] = {{-1, {0.2f, 1, 0.1f}, {0, -1, 0}, false},  {1, {0.2f, 1, 0.1f}, {0, -1, 0}, false},
             {8192, {0.2f, 1, 0.1f}, {0, -1, 0}, false}, {0, {NaN, 1, 0.1f}, {0, -1, 0}, false},
             {0, {0.2f, 1, 0.1f}, {0, NaN, 0}, false},   {0, {0.2f, 1, 0.1f}, {0, INFINITY, 0}, false},
             {0, {0.2f, 1, 0.1f}, {0, 0, 0}, true},      {0, {5, 1, 5}, {0, -1, 0}, true},
             {0, {0.2f, 1, 0.1f}, {0, 1, 0}, true}};
  for (const char* r : {"collideWorld", "collideAdded", "collideAddedUp"})
    for (const Bad& b : bad) {
      EXPECT_EQ(ray(r, b.n, b.v, b.d), 0) << r << " " << b.n;
      if (std::string(r) != "collideAddedUp" || !b.searched) {
        EXPECT_TRUE(SameRecord(LastCollision, kept)) << r;
      }
      LastCollision = kept;
    }
  for (const char* r : {"collideWorldPlaced", "collideWorldPlacedClosest", "collideAddedPlaced",
                        "collideAddedPlacedClosest", "collideAddedLODPlaced"}) {
    EXPECT_EQ(placed(r, 2, {0, 0, 0}, {0, 0, 0}, {0.2f, 1, 0.1f}, {0, -1, 0}), 0) << r;
    EXPECT_EQ(placed(r, 0, {NaN, 0, 0}, {0, 0, 0}, {0.2f, 1, 0.1f}, {0, -1, 0}), 0) << r;
    EXPECT_EQ(placed(r, 0, {0, 0, 0}, {0, 0, 0}, {0.2f, 1, 0.1f}, {0, 0, 0}), 0) << r;
    EXPECT_EQ(placed(r, 0, {0, 0, 0}, {0, 0, 0}, {0.2f, 1, 0.1f}, {0, 1, 0}), 0) << r;
    EXPECT_TRUE(SameRecord(LastCollision, kept)) << r;
  }
  // A scale of 0 gives no placement to invert.
  EXPECT_EQ(call("collideWorldPlacedScale",
                 Args().i(0).s(Kept(), 3).s(Kept(), 3).s(Kept(0.2f, 1, 0.1f), 3).s(Kept(0, -1, 0), 3).f(0)),
            0);
  EXPECT_TRUE(SameRecord(LastCollision, kept));
}

TEST_F(CollideRows, LastAgainstClosest) {
  // Two floors crossed by the ray, the nearer one first in face order.
  add_world(Floors({0.0f, -1.0f}));
  add_added(Floors({0.0f, -1.0f}));
  const Vec base{0.2f, 0.5f, 0.1f}, down{0, -1, 0};
  struct Case {
    const char* row;
    float y;
  } cases[] = {{"collideWorld", -1.0f},
               {"collideWorldPlaced", -1.0f},
               {"collideWorldPlacedClosest", 0.0f},
               {"collideAddedPlaced", -1.0f},
               {"collideAddedPlacedClosest", 0.0f}};
  for (const Case& c : cases) {
    const int r = std::string(c.row) == "collideWorld" ? ray(c.row, 0, base, down)
                                                        : placed(c.row, 0, {0, 0, 0}, {0, 0, 0}, base, down);
    EXPECT_EQ(r, 1) << c.row;
    EXPECT_NEAR(LastCollision.point.y, c.y, 1e-6) << c.row;
    EXPECT_EQ(LastCollision.world, 0);
    EXPECT_EQ(LastCollision.added, -1);
  }
  // collideAdded keeps the last as well and names the added slot.
  EXPECT_EQ(ray("collideAdded", 0, base, down), 1);
  EXPECT_NEAR(LastCollision.point.y, -1.0f, 1e-6);
  EXPECT_EQ(LastCollision.added, 0);
  EXPECT_EQ(LastCollision.world, -1);
  // The closest may lie behind the start (a negative distance along dir).
  EXPECT_EQ(placed("collideWorldPlacedClosest", 0, {0, 0, 0}, {0, 0, 0}, {0.2f, -0.5f, 0.1f}, down), 1);
  EXPECT_NEAR(LastCollision.point.y, 0.0f, 1e-6);
}

TEST_F(CollideRows, SmallestY) {
  add_added(Floors({2.0f, 0.0f, 1.0f}));
  EXPECT_EQ(ray("collideAddedUp", 0, {0.2f, 2.5f, 0.1f}, {0, -1, 0}), 1);
  EXPECT_NEAR(LastCollision.point.y, 0.0f, 1e-6);
  EXPECT_EQ(LastCollision.face / 2, 1);
  // Every crossing at y >= 10,000: nothing recorded, the y is the search's.
  add_added(Floors({10000.0f, 10001.0f}));
  LastCollision.point = {7, 8, 9};
  EXPECT_EQ(ray("collideAddedUp", 1, {0.2f, 10001.5f, 0.1f}, {0, -1, 0}), 0);
  EXPECT_EQ(LastCollision.point.x, 7);
  EXPECT_EQ(LastCollision.point.y, 10000.0f);
}

TEST_F(CollideRows, PlacedQueriesMatchTheMovedMesh) {
  // A terrain placed by rotation and position: the placed rows give the
  // hits of the mesh moved there, and leave its calculated copies alone.
  auto bumps = [](float x, float z) { return 0.3f * std::sin(x) * std::cos(0.7f * z); };
  CObject3D* moved = collide_test::Terrain(12, 0.5f, bumps);
  moved->Coo = {1.5f, -0.5f, 2.0f};
  moved->Rot = {10.0f, 35.0f, -5.0f};
  moved->Calculate();
  add_world(moved);
  CObject3D* still = collide_test::Terrain(12, 0.5f, bumps);
  add_world(still);
  add_added(collide_test::Terrain(12, 0.5f, bumps));
  const CVector calc0 = still->Vertices[5].Calc;
  const Vec p{1.5f, -0.5f, 2.0f}, r{10.0f, 35.0f, -5.0f};
  collide::MinimalRadius = 1000.0f;
  int hits = 0;
  for (int k = 0; k < 40; k++) {
    const Vec base{1.5f + 0.07f * (k % 7) - 0.2f, 1.5f, 2.0f + 0.05f * (k / 7) - 0.15f};
    const Vec d{0.02f * (k % 3), -1, 0.01f * (k % 5)};
    const int want = ray("collideWorld", 0, base, d);
    const CollisionRecord w = LastCollision;
    EXPECT_EQ(placed("collideWorldPlaced", 1, p, r, base, d), want) << k;
    if (!want) continue;
    hits++;
    ExpectNear(LastCollision.point, w.point, 2e-5f);
    ExpectNear(LastCollision.normal, w.normal, 2e-5f);
    EXPECT_EQ(LastCollision.face, w.face);
    EXPECT_NEAR(LastCollision.ratio, w.ratio, 1e-6f);
    EXPECT_EQ(LastCollision.world, 1);
    EXPECT_EQ(placed("collideAddedPlaced", 0, p, r, base, d), 1);
    EXPECT_EQ(LastCollision.face, w.face);
    EXPECT_EQ(LastCollision.world, 0);
  }
  EXPECT_GT(hits, 30);
  EXPECT_EQ(std::memcmp(&still->Vertices[5].Calc, &calc0, sizeof calc0), 0);
  // Scale: the mesh placed at scale 2 gives the heights doubled.
  EXPECT_EQ(call("collideWorldPlacedScale", Args().i(1).s(Kept(), 3).s(Kept(), 3).s(Kept(0.3f, 2, 0.2f), 3)
                                                .s(Kept(0, -1, 0), 3).f(2.0f)),
            1);
  EXPECT_NEAR(LastCollision.point.y, 2 * bumps(0.15f, 0.1f), 0.03f);
  float s3[3] = {2, 2, 2};
  EXPECT_EQ(call("collideAddedPlacedScale", Args().i(0).s(Kept(), 3).s(Kept(), 3).s(s3, 3)
                                                .s(Kept(0.3f, 2, 0.2f), 3).s(Kept(0, -1, 0), 3)),
            1);
  EXPECT_NEAR(LastCollision.point.y, 2 * bumps(0.15f, 0.1f), 0.03f);
}

TEST_F(CollideRows, LevelOfDetailMesh) {
  CObject3D* o = Floors({0.0f});
  o->ObjSecond = Floors({0.5f});
  add_added(o);
  EXPECT_EQ(placed("collideAddedLODPlaced", 0, {0, 0, 0}, {0, 0, 0}, {0.2f, 1, 0.1f}, {0, -1, 0}), 1);
  EXPECT_NEAR(LastCollision.point.y, 0.5f, 1e-6);
  EXPECT_EQ(placed("collideAddedPlaced", 0, {0, 0, 0}, {0, 0, 0}, {0.2f, 1, 0.1f}, {0, -1, 0}), 1);
  EXPECT_NEAR(LastCollision.point.y, 0.0f, 1e-6);
  fx::Release(o->ObjSecond);
  o->ObjSecond = nullptr;
  EXPECT_EQ(placed("collideAddedLODPlaced", 0, {0, 0, 0}, {0, 0, 0}, {0.2f, 1, 0.1f}, {0, -1, 0}), 1);
  EXPECT_NEAR(LastCollision.point.y, 0.0f, 1e-6);
}

TEST_F(CollideRows, StandInMeshes) {
  // Added 0 is drawn small; NAVADD0 stands in for it with a floor at 0.5
  // whose texture is switched off (ignored for a navigation mesh).
  CObject3D* drawn = Floors({0.0f}, true, 0.1f);
  add_added(drawn);
  CObject3D* nav = Floors({0.5f}, true, 2.0f);
  std::strcpy(nav->Name, "NAVADD0");
  nav->Faces[0].nT = nav->Faces[1].nT = 3;
  add_added(nav);
  start();
  call("setTexturesTest", Args().i(3).i(0));
  EXPECT_EQ(ray("collideAdded", 0, {1.5f, 1, 1.5f}, {0, -1, 0}), 1);
  EXPECT_NEAR(LastCollision.point.y, 0.5f, 1e-6);
  EXPECT_EQ(LastCollision.added, 0);
  // The box tests use the navigation mesh's box, placed by the object's matrix.
  drawn->M.Id();
  drawn->Placed = MATRIX_MODE_STORED;
  EXPECT_EQ(call("testCollideAddedPoint", Args().i(0).s(Kept(1.5f, 0.5f, 1.5f), 3)), 1);
  EXPECT_EQ(call("testCollideAddedPoint", Args().i(0).s(Kept(2.5f, 0.5f, 1.5f), 3)), 0);
  // An impostor (added 2) of added 3, standing 10 units along x.
  CObject3D* imp = Floors({0.0f}, true, 0.1f);
  imp->Impostor = 3;
  imp->Coo = {10, 0, 0};
  add_added(imp);
  add_added(Floors({0.0f, 0.25f}, true, 1.0f));
  start();
  EXPECT_EQ(ray("collideAdded", 2, {10.5f, 1, 0.5f}, {0, -1, 0}), 1);
  ExpectNear(LastCollision.point, {10.5f, 0.25f, 0.5f});  // the last face in order
  EXPECT_EQ(LastCollision.added, 2);
  // Outside the source's box where the impostor stands: 0 before any face.
  EXPECT_EQ(ray("collideAdded", 2, {0.5f, 1, 0.5f}, {0, -1, 0}), 0);
  EXPECT_EQ(call("testCollideAddedPoint", Args().i(2).s(Kept(10.5f, 0.1f, 0.5f), 3)), 1);
}

TEST_F(CollideRows, BoxTests) {
  CObject3D* o = Floors({0.0f, 1.0f});
  o->Coo = {5, 0, 0};
  o->Calculate();
  add_added(o);
  struct Case {
    const char* row;
    Args a;
    int want;
  } cases[] = {
      {"testCollideAddedPoint", Args().i(0).s(Kept(5.5f, 0.5f, 0), 3), 1},
      {"testCollideAddedPoint", Args().i(0).s(Kept(0.5f, 0.5f, 0), 3), 0},
      {"testCollideAddedPointDir", Args().i(0).s(Kept(5.5f, 3, 0), 3).s(Kept(0, -1, 0), 3), 1},
      {"testCollideAddedPointDir", Args().i(0).s(Kept(5.5f, 3, 0), 3).s(Kept(0, 1, 0), 3), 0},
      {"testCollideAddedBall", Args().i(0).f(7.0f).f(0.5f).f(0).f(1.1f), 1},
      {"testCollideAddedBall", Args().i(0).f(7.0f).f(0.5f).f(0).f(0.9f), 0},
      {"testCollideAddedBallV", Args().i(0).s(Kept(7.0f, 0.5f, 0), 3).f(1.1f), 1},
      // Placed at the origin, scale 1: the box where the vertices are in model space.
      {"testCollideAddedPointPlaced", Args().i(0).s(Kept(0.5f, 0.5f, 0), 3).s(Kept(), 3).s(Kept(), 3).f(1), 1},
      {"testCollideAddedPointPlaced", Args().i(0).s(Kept(1.5f, 0.5f, 0), 3).s(Kept(), 3).s(Kept(), 3).f(1), 0},
      {"testCollideAddedPointPlaced", Args().i(0).s(Kept(1.5f, 0.5f, 0), 3).s(Kept(), 3).s(Kept(), 3).f(2), 1},
      {"testCollideAddedPointDirPlaced",
       Args().i(0).s(Kept(0.5f, 3, 0), 3).s(Kept(0, -1, 0), 3).s(Kept(), 3).s(Kept(), 3).f(1), 1},
      {"testCollideAddedBallPlaced", Args().i(0).f(2.0f).f(0.5f).f(0).f(0.9f).s(Kept(), 3).s(Kept(), 3).f(1), 0},
      {"testCollideAddedBallPlacedV",
       Args().i(0).s(Kept(2.0f, 0.5f, 0), 3).f(1.1f).s(Kept(), 3).s(Kept(), 3).f(1), 1},
      {"testCollideAddedPoint", Args().i(1).s(Kept(5.5f, 0.5f, 0), 3), 0},
      {"testCollideAddedPoint", Args().i(-1).s(Kept(5.5f, 0.5f, 0), 3), 0},
      {"testCollideAddedPoint", Args().i(0).s(Kept(NaN, 0.5f, 0), 3), 0},
      {"testCollideAddedBall", Args().i(0).f(7.0f).f(0.5f).f(0).f(NaN), 0},
  };
  for (Case& c : cases) EXPECT_EQ(call(c.row, c.a), c.want) << c.row;
}

// ---- placement, heights, impacts ----

TEST_F(CollideRows, PlacementOnGround) {
  // The support's faces face down at y = 2, 1 and 0.5; their normals' y is
  // set to -0.31 (used) at y = 1 and to -0.3 exactly (ignored) at y = 0.5,
  // so y = 1 is the smallest used.
  CObject3D* sup = Floors({2.0f, 1.0f, 0.5f}, false, 3.0f);
  sup->Faces[2].NormCalc = sup->Faces[3].NormCalc = {0, -0.31f, 0};
  sup->Faces[4].NormCalc = sup->Faces[5].NormCalc = {0, -0.3f, 0};
  add_world(sup);
  add_added(Floors({0.0f, 0.2f}, true, 0.2f));
  EXPECT_EQ(call("addedOnWorldPlacementGround", Args().i(0).i(0).s(Kept(0.5f, 0.3f, 0.5f), 3).s(Kept(), 3)), 1);
  EXPECT_NEAR(LastCollision.point.y, 1.0f, 1e-5);
  EXPECT_NEAR(LastCollision.result.y, 0.5f, 1e-5);  // from the highest vertex (y 0.5)
  EXPECT_EQ(LastCollision.world, 0);
  EXPECT_EQ(LastCollision.added, -1);
  // The same support as an added object placed 10 along x, and as a clone.
  add_added(Floors({2.0f, 1.0f}, false, 3.0f));
  EXPECT_EQ(call("addedOnAddedPlacementGround", Args().i(0).i(1).s(Kept(10.5f, 0.3f, 0.5f), 3).s(Kept(), 3)
                                                    .s(Kept(10, 0, 0), 3).s(Kept(), 3)),
            1);
  EXPECT_NEAR(LastCollision.point.x, 10.3f, 1e-5);  // under the first highest corner
  EXPECT_NEAR(LastCollision.point.y, 1.0f, 1e-5);
  EXPECT_EQ(LastCollision.world, 1);
  scene->nbClones = 2;
  scene->Clones[0].type = CLONE_ADDED;
  scene->Clones[0].object = 1;
  scene->Clones[0].position = {-10, 0, 0};
  scene->Clones[1].type = CLONE_WORLD;
  scene->Clones[1].object = 0;
  EXPECT_EQ(call("addedOnClonePlacementGround", Args().i(0).i(0).s(Kept(-9.5f, 0.3f, 0.5f), 3).s(Kept(), 3)), 1);
  EXPECT_NEAR(LastCollision.point.x, -9.7f, 1e-5);
  const CollisionRecord kept = LastCollision;
  EXPECT_EQ(call("addedOnClonePlacementGround", Args().i(0).i(1).s(Kept(-9.5f, 0.3f, 0.5f), 3).s(Kept(), 3)), 0);
  EXPECT_EQ(call("addedOnClonePlacementGround", Args().i(0).i(2).s(Kept(-9.5f, 0.3f, 0.5f), 3).s(Kept(), 3)), 0);
  EXPECT_TRUE(SameRecord(LastCollision, kept));
  // A placed object without vertices, or all of them at -1,000,000 or
  // lower, has no reference point: 0, record unchanged.
  add_added(fx::Make({}, {}));
  EXPECT_EQ(call("addedOnWorldPlacementGround", Args().i(2).i(0).s(Kept(0.5f, 0.3f, 0.5f), 3).s(Kept(), 3)), 0);
  EXPECT_EQ(call("addedOnWorldPlacementGround", Args().i(0).i(0).s(Kept(0.5f, -2e6f, 0.5f), 3).s(Kept(), 3)), 0);
  EXPECT_EQ(call("addedOnWorldPlacementGround", Args().i(0).i(5).s(Kept(0.5f, 0.3f, 0.5f), 3).s(Kept(), 3)), 0);
  EXPECT_TRUE(SameRecord(LastCollision, kept));
}

TEST_F(CollideRows, HeightOfTheWorlds) {
  add_world(Floors({0.0f, -1.0f}, false));
  add_world(Floors({3.0f}, false));
  // Faces facing down met by the vertical going up (from TEST_UP below
  // the point): the smallest y wins.
  EXPECT_EQ(call("heightWorlds", Args().s(Kept(0.2f, -0.5f, 0.1f), 3)), 0);
  EXPECT_NEAR(LastCollision.point.y, -1.0f, 1e-6);
  // Above object 0's box top: only object 1 is searched.
  EXPECT_EQ(call("heightWorlds", Args().s(Kept(0.2f, 0.5f, 0.1f), 3)), 1);
  EXPECT_NEAR(LastCollision.point.y, 3.0f, 1e-6);
  EXPECT_EQ(call("heightWorlds", Args().s(Kept(0.2f, 2.5f, 0.1f), 3)), 1);
  EXPECT_NEAR(LastCollision.point.y, 3.0f, 1e-6);
  // On the box's x min, or above its top: no object.
  EXPECT_EQ(call("heightWorlds", Args().s(Kept(-1.0f, -0.5f, 0.1f), 3)), -1);
  EXPECT_EQ(call("heightWorlds", Args().s(Kept(0.2f, 3.5f, 0.1f), 3)), -1);
  EXPECT_EQ(call("heightWorlds", Args().s(Kept(NaN, 0.5f, 0.1f), 3)), -1);
}

TEST_F(CollideRows, ImpactAndFrames) {
  add_world(Floors({0.0f}));
  scene->WorldTags[0] = 1;
  add_added(Floors({-2.0f}, true, 5.0f));
  scene->AddedTags[0] = 1;
  float imp[3] = {9, 9, 9}, T[3] = {9, 9, 9}, B[3] = {9, 9, 9};
  EXPECT_EQ(call("calcImpact", Args().s(Kept(0.2f, 1, 0.1f), 3).s(Kept(0, -0.01f, 0), 3).s(imp, 3).s(T, 3).s(B, 3)),
            1);
  ExpectNear({imp[0], imp[1], imp[2]}, {0.2f, 0, 0.1f});
  EXPECT_EQ(LastCollision.world, 0);
  const CVector n = LastCollision.normal, t{T[0], T[1], T[2]}, bb{B[0], B[1], B[2]};
  EXPECT_NEAR(t.dot(t), 1, 1e-6);
  EXPECT_NEAR(bb.dot(bb), 1, 1e-6);
  EXPECT_NEAR(t.dot(n), 0, 1e-6);
  EXPECT_NEAR(t.dot(bb), 0, 1e-6);
  EXPECT_NEAR(bb.dot(n), 0, 1e-6);
  // Outside the world floor: the tagged added floor below.
  EXPECT_EQ(call("calcIntersection", Args().s(Kept(3, 1, 0), 3).s(Kept(0, -0.01f, 0), 3).s(imp, 3).s(T, 3).s(B, 3)),
            1);
  EXPECT_NEAR(imp[1], -2.0f, 1e-5);
  EXPECT_EQ(LastCollision.added, 0);
  // A zero direction or a miss: 0, record and outputs unchanged.
  const CollisionRecord kept = LastCollision;
  EXPECT_EQ(call("calcImpact", Args().s(Kept(0.2f, 1, 0.1f), 3).s(Kept(0, 0, 0), 3).s(imp, 3).s(T, 3).s(B, 3)), 0);
  EXPECT_EQ(call("calcImpact", Args().s(Kept(0.2f, 1, 0.1f), 3).s(Kept(0, 1, 0), 3).s(imp, 3).s(T, 3).s(B, 3)), 0);
  EXPECT_TRUE(SameRecord(LastCollision, kept));
  EXPECT_NEAR(imp[1], -2.0f, 1e-5);
  // baseFromNormal: N along y gives the special basis.
  EXPECT_EQ(call("baseFromNormal", Args().s(Kept(0, 1, 0), 3).s(T, 3).s(B, 3)), 0);
  ExpectNear({T[0], T[1], T[2]}, {-1, 0, 0});
  const CVector b2{B[0], B[1], B[2]};
  EXPECT_NEAR(b2.dot(b2), 1, 1e-6);
  EXPECT_NEAR(b2.y, 0, 1e-6);
  EXPECT_NEAR(b2.x, 0, 1e-6);
}

// ---- spheres and local frames ----

TEST_F(CollideRows, Spheres) {
  add_world(Floors({0.0f}));
  struct Case {
    float y, r;
    int want;
  } cases[] = {{0.5f, 0.5f, 0},                     // exactly r away
               {0.5f, 0.51f, 1},  {-0.5f, 0.6f, 1},  // behind the face, within TEST_UP
               {1.5f, 5.0f, 0},                     // in front by more than TEST_UP
               {0.5f, NaN, 0},    {0.5f, INFINITY, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(call("ballWorld", Args().i(0).f(0.2f).f(c.y).f(0.1f).f(c.r)), c.want) << c.y << " " << c.r;
  EXPECT_EQ(LastCollision.world, 0);
  EXPECT_EQ(call("ballWorld", Args().i(1).f(0.2f).f(0.5f).f(0.1f).f(1)), 0);
  scene->WorldTags[0] = 1;
  EXPECT_EQ(call("ballTaggedWorld", Args().f(0.2f).f(0.5f).f(0.1f).f(1)), 1);
  // Added: the navigation object's face, the added number in the world slot.
  add_added(Floors({5.0f}));
  CObject3D* nav = Floors({5.25f, 5.2f});
  std::strcpy(nav->Name, "NAVADD0");
  add_added(nav);
  start();
  EXPECT_EQ(call("ballAdded", Args().i(0).f(0.2f).f(5.5f).f(0.1f).f(1)), 1);
  EXPECT_EQ(LastCollision.face, 2);  // the last face holding the centre's foot
  EXPECT_EQ(LastCollision.world, 0);
  EXPECT_EQ(LastCollision.added, -1);
  // Tagged added objects marked no-collide are skipped.
  scene->AddedTags[1] = 1;
  nav->NoCollide = 1;
  EXPECT_EQ(call("ballTaggedAdded", Args().f(0.2f).f(5.5f).f(0.1f).f(1)), 0);
  nav->NoCollide = 0;
  EXPECT_EQ(call("ballTaggedAdded", Args().f(0.2f).f(5.5f).f(0.1f).f(1)), 1);
  EXPECT_EQ(LastCollision.world, 1);
}

TEST_F(CollideRows, LocalFrames) {
  CObject3D* o = Floors({0.0f, 1.0f});
  const float uv[8][2] = {{0, 0}, {0.5f, 0.5f}, {1, 1}, {0.2f, 0.3f}, {0.6f, 0.4f}, {0.6f, 0.4f}, {0.9f, 1}, {0, 0.5f}};
  for (int i = 0; i < 8; i++) o->Vertices[i].Map = {uv[i][0], uv[i][1]};
  o->Coo = {0, 10, 0};
  o->Calculate();
  add_world(o);
  float G[3] = {9, 9, 9}, N[3] = {9, 9, 9};
  // (0, 0, 1, 1) leaves out u or v exactly 0 or 1: vertices 1, 3, 4 and 5.
  EXPECT_EQ(call("getLocalWorld", Args().i(0).f(0).f(0).f(1).f(1).s(G, 3).s(N, 3)), 1);
  const CVector want = (o->Vertices[1].Stok + o->Vertices[3].Stok + o->Vertices[4].Stok + o->Vertices[5].Stok) * 0.25f;
  ExpectNear({G[0], G[1], G[2]}, want);
  ExpectNear({N[0], N[1], N[2]}, {0, 1, 0});
  EXPECT_EQ(call("getLocalWorldCalc", Args().i(0).f(0).f(0).f(1).f(1).s(G, 3).s(N, 3)), 1);
  EXPECT_NEAR(G[1], want.y + 10, 1e-5);
  EXPECT_EQ(call("getLocalWorld", Args().i(0).f(0.95f).f(0).f(1).f(1).s(G, 3).s(N, 3)), 0);
  EXPECT_NEAR(G[1], want.y + 10, 1e-5);
  EXPECT_EQ(call("getLocalAdded", Args().i(0).f(0).f(0).f(1).f(1).s(G, 3).s(N, 3)), 0);
  // Normals that cancel out leave N the zero vector.
  o->Vertices[4].Norm = {0, -1, 0};
  o->Vertices[5].Norm = {0, 1, 0};
  EXPECT_EQ(call("getLocalWorld", Args().i(0).f(0.55f).f(0.35f).f(0.65f).f(0.45f).s(G, 3).s(N, 3)), 1);
  ExpectNear({N[0], N[1], N[2]}, {0, 0, 0});
}

// ---- the quarter grid ----

TEST_F(CollideRows, QuarterHeights) {
  collide::QuarterGrid g;
  g.mini = {10, 0, 20};
  g.bound = {3, 0, 6};
  EXPECT_EQ(collide::QuarterHeight(g, {11, 5, 22}), 0.0f);
  for (int j = 0; j < 4; j++) {
    const float b = 4.0f * j;
    EXPECT_EQ(call("setQuarterRaw", Args().i(j).f(b).f(b + 1).f(b + 2).f(b + 3)), 0);
  }
  EXPECT_EQ(call("setQuarterRaw", Args().i(4).f(99).f(99).f(99).f(99)), 0);
  EXPECT_EQ(call("setQuarterRaw", Args().i(-1).f(99).f(99).f(99).f(99)), 0);
  EXPECT_EQ(call("setQuarterRaw", Args().i(0).f(NaN).f(99).f(99).f(99)), 0);
  EXPECT_EQ(collide::QuarterRows[3].w, 15.0f);
  EXPECT_EQ(collide::QuarterRows[0].x, 0.0f);
  struct Case {
    CVector p;
    float h;
  } cases[] = {{{10, 0, 20}, 0.0f},      // the corner mini: row 0, column 0
               {{13, 0, 26}, 15.0f},     // mini + bound: row 3, column 3
               {{20, 0, 40}, 15.0f},     // beyond
               {{9, 0, 19}, 0.0f},       // before
               {{10.999f, 0, 20}, 1.0f}};  // u = 0.333: s = 0 in the middle band, column 1
  for (const Case& c : cases) EXPECT_NEAR(collide::QuarterHeight(g, c.p), c.h, 1e-4) << c.p.x << " " << c.p.z;
  // The warp at keof 0 is the plain height; at cell corners any keof keeps it.
  collide::QuarterGrid w = g;
  w.warped = true;
  for (float x : {10.3f, 11.1f, 12.5f})
    EXPECT_EQ(collide::QuarterHeight(w, {x, 0, 21.7f}), collide::QuarterHeight(g, {x, 0, 21.7f}));
  w.keof = 0.15f;
  EXPECT_NEAR(collide::QuarterHeight(w, {10, 0, 20}), collide::QuarterHeight(g, {10, 0, 20}), 1e-6);
  EXPECT_NE(collide::QuarterHeight(w, {10.4f, 0, 20.9f}), collide::QuarterHeight(g, {10.4f, 0, 20.9f}));
  // A bound of 0 gives the parameter 0, not a NaN.
  collide::QuarterGrid z = g;
  z.bound = {0, 0, 0};
  EXPECT_EQ(collide::QuarterHeight(z, {11, 0, 22}), 0.0f);
  // vertexQuarter moves pos by h dec; y plays no part in h.
  float pos[3] = {11.5f, 7, 23}, dec[3] = {0, 2, 0}, mini[3] = {10, 0, 20}, bound[3] = {3, 0, 6};
  const float h = collide::QuarterHeight(g, {11.5f, 0, 23});
  EXPECT_EQ(call("vertexQuarter", Args().s(pos, 3).s(dec, 3).s(mini, 3).s(pos, 3).s(bound, 3)), 0);
  EXPECT_FLOAT_EQ(pos[1], 7 + 2 * h);
  float zb[3] = {0, 0, 0};
  EXPECT_EQ(call("vertexQuarter", Args().s(pos, 3).s(dec, 3).s(mini, 3).s(pos, 3).s(zb, 3)), 0);
  EXPECT_TRUE(std::isfinite(pos[1]));
}

TEST_F(CollideRows, QuarterRowsFromGlobals) {
  std::vector<Variable> globals(3);
  std::vector<float> good(16), shortv(15);
  for (int i = 0; i < 16; i++) good[(size_t)i] = (float)i + 0.5f;
  globals[0].type = VAR_FLOAT_ARRAY;
  globals[0].data_float = good.data();
  globals[0].length = 16;
  globals[0].dim2 = 1;
  globals[1].type = VAR_FLOAT_ARRAY;
  globals[1].data_float = shortv.data();
  globals[1].length = 15;
  globals[1].dim2 = 1;
  globals[2].type = VAR_INT;
  auto f = std::make_unique<Fonction>();
  f->globals = globals.data();
  f->nglobals = 3;
  function_in_execution = f.get();
  for (int bad : {1, 2, 3, -1}) {
    EXPECT_EQ(call("setQuartersRaw", Args().i(bad)), 0);
    EXPECT_EQ(collide::QuarterRows[1].x, 0.0f) << bad;
  }
  EXPECT_EQ(call("setQuartersRaw", Args().i(0)), 0);
  EXPECT_EQ(collide::QuarterRows[1].x, 4.5f);
  EXPECT_EQ(collide::QuarterRows[3].w, 15.5f);
  // No effect holder in the slot, or a slot outside the table: nothing.
  EXPECT_EQ(call("setVectorQuartersRaw", Args().i(5).i(0)), 0);
  EXPECT_EQ(call("setVectorQuartersRaw", Args().i(64).i(0)), 0);
  EXPECT_EQ(call("setVectorQuartersRaw", Args().i(-1).i(0)), 0);
  EXPECT_EQ(collide::QuarterRows[3].w, 15.5f);
  f->globals = nullptr;
  f->nglobals = 0;
  function_in_execution = nullptr;
}

class QuarterCollisions : public CollideRows {
 protected:
  // The quarter rows: (add, O, dir, dec, mini, maxi, bound, coo, rot | keof).
  int quarter(const char* row, int add, Vec O, Vec d, Vec coo, Vec rot, bool withKeof = false, float keof = 0) {
    Args a = Args().i(add).s(O.f, 3).s(d.f, 3).s(dec.f, 3).s(mini.f, 3).s(mini.f, 3).s(bound.f, 3).s(coo.f, 3);
    if (withKeof) a.f(keof);
    else a.s(rot.f, 3);
    return call(row, a);
  }
  Vec dec{0, 1, 0}, mini{-2, 0, -2}, bound{4, 0, 4};
};

TEST_F(QuarterCollisions, FlatGridMatchesThePlainPlacedTest) {
  auto flat = [](float, float) { return 0.0f; };
  add_added(collide_test::Terrain(8, 0.5f, flat));
  const Vec coo{3, 1, -2};
  int hits = 0;
  for (int k = 0; k < 25; k++) {
    const Vec O{3 - 1.3f + 0.55f * (k % 5) + 0.01f, 4, -2 - 1.1f + 0.45f * (k / 5) + 0.01f};
    const int want = placed("collideAddedPlaced", 0, coo, {0, 0, 0}, O, {0, -1, 0});
    const CollisionRecord w = LastCollision;
    EXPECT_EQ(quarter("collideAddedQuarter", 0, O, {0, -1, 0}, coo, {0, 0, 0}), want) << k;
    if (!want) continue;
    hits++;
    ExpectNear(LastCollision.point, w.point);
    EXPECT_EQ(LastCollision.face, w.face);
    EXPECT_EQ(LastCollision.added, 0);
    EXPECT_EQ(LastCollision.world, -1);
    ExpectNear(LastCollision.normal, {0, 1, 0});
    // Position with no rotation and dec along y: the same face, point and ratio.
    EXPECT_EQ(quarter("collideAddedQuarterPosition", 0, O, {0, -1, 0}, coo, {}), 1);
    EXPECT_EQ(LastCollision.face, w.face);
    ExpectNear(LastCollision.point, w.point);
    EXPECT_NEAR(LastCollision.ratio, w.ratio, 1e-6);
  }
  EXPECT_GT(hits, 20);
}

TEST_F(QuarterCollisions, EdgeCases) {
  CObject3D* o = Floors({0.0f, -0.5f}, true, 1.0f);
  add_added(o);
  for (auto& r : collide::QuarterRows) r = {0.25f, 0.25f, 0.25f, 0.25f};
  // Raised by 0.25: the later face (at -0.25) is recorded.
  EXPECT_EQ(quarter("collideAddedQuarter", 0, {0.2f, 1, 0.1f}, {0, -1, 0}, {}, {}), 1);
  EXPECT_NEAR(LastCollision.point.y, -0.25f, 1e-6);
  EXPECT_EQ(LastCollision.face / 2, 1);
  // Origin beyond 0.5 |bound| of coo in x: 0; far in y only: still met.
  EXPECT_EQ(quarter("collideAddedQuarter", 0, {3.0f, 1, 0.1f}, {0, -1, 0}, {}, {}), 0);
  EXPECT_EQ(quarter("collideAddedQuarterPosition", 0, {3.0f, 1, 0.1f}, {0, -1, 0}, {}, {}), 0);
  INTERSECT_DOWN = 1000.0f;
  EXPECT_EQ(quarter("collideAddedQuarter", 0, {0.2f, 50, 0.1f}, {0, -1, 0}, {}, {}), 1);
  INTERSECT_DOWN = 100.0f;
  // Faces facing along the direction: only the NoTest form meets them.
  EXPECT_EQ(quarter("collideAddedQuarter", 0, {0.2f, -3, 0.1f}, {0, 1, 0}, {}, {}), 0);
  EXPECT_EQ(quarter("collideAddedQuarterPositionSinNoTest", 0, {0.2f, -3, 0.1f}, {0, 1, 0}, {}, {}, true, 0.1f), 1);
  ExpectNear(LastCollision.normal, {0, 1, 0});
  // A hit at t = len counts; one behind A does not.
  INTERSECT_DOWN = 0.75f;
  EXPECT_EQ(quarter("collideAddedQuarter", 0, {0.2f, 0.5f, 0.1f}, {0, -1, 0}, {}, {}), 1);
  EXPECT_NEAR(LastCollision.point.y, -0.25f, 1e-6);
  EXPECT_FLOAT_EQ(LastCollision.ratio, 1.0f);
  INTERSECT_DOWN = 100.0f;
  EXPECT_EQ(quarter("collideAddedQuarter", 0, {0.2f, -1.5f, 0.1f}, {0, -1, 0}, {}, {}), 0);
  // Texture switched off: no member meets the face.
  for (int f = 0; f < 4; f++) o->Faces[f].nT = 9;
  call("setTexturesTest", Args().i(9).i(0));
  EXPECT_EQ(quarter("collideAddedQuarterPositionSinNoTest", 0, {0.2f, 1, 0.1f}, {0, -1, 0}, {}, {}, true, 0.1f), 0);
  EXPECT_EQ(quarter("collideAddedQuarterLOD", 0, {0.2f, 1, 0.1f}, {0, -1, 0}, {}, {}), 0);
  call("setTexturesTest", Args().i(9).i(1));
  // LOD without a low-detail mesh: the plain twin's answer.
  EXPECT_EQ(quarter("collideAddedQuarterLODPositionSin", 0, {0.2f, 1, 0.1f}, {0, -1, 0}, {}, {}, true, 0.2f), 1);
  const CollisionRecord lod = LastCollision;
  EXPECT_EQ(quarter("collideAddedQuarterPositionSin", 0, {0.2f, 1, 0.1f}, {0, -1, 0}, {}, {}, true, 0.2f), 1);
  EXPECT_TRUE(SameRecord(lod, LastCollision));
  // Bad numbers: 0 and the record as it was.
  EXPECT_EQ(quarter("collideAddedQuarter", 1, {0.2f, 1, 0.1f}, {0, -1, 0}, {}, {}), 0);
  EXPECT_EQ(quarter("collideAddedQuarter", 0, {NaN, 1, 0.1f}, {0, -1, 0}, {}, {}), 0);
  EXPECT_EQ(quarter("collideAddedQuarterPositionSin", 0, {0.2f, 1, 0.1f}, {0, -1, 0}, {}, {}, true, NaN), 0);
  EXPECT_TRUE(SameRecord(lod, LastCollision));
}

// ---- the voxel object and boxes by corners ----

TEST_F(CollideRows, VoxelObject) {
  ASSERT_EQ(ray("collideWorld", 0, {0, 0, 0}, {0, -1, 0}), 0);
  LastCollision.face = 77;
  const CollisionRecord kept = LastCollision;
  float v[3] = {0.2f, 1, 0.1f}, down[3] = {0, -1, 0}, up[3] = {0, 1, 0};
  EXPECT_EQ(call("collideVoxel", Args().s(v, 3).s(down, 3)), 0);  // no voxel object
  EXPECT_TRUE(SameRecord(LastCollision, kept));
  CObject3D* vox = Floors({0.0f, -0.5f});
  scene->VoxelObject = vox;
  EXPECT_EQ(call("collideVoxel", Args().s(v, 3).s(up, 3)), 0);  // normals along the direction
  EXPECT_EQ(call("collideVoxel", Args().s(v, 3).s(down, 3)), 1);
  EXPECT_EQ(call("addedI", Args()), -666);
  EXPECT_EQ(call("worldI", Args()), -1);
  EXPECT_NEAR(LastCollision.point.y, -0.5f, 1e-6);  // the later face in order
  scene->VoxelObject = nullptr;
  fx::Release(vox);
}

TEST_F(CollideRows, SegmentAgainstBox) {
  float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  struct Case {
    const char* what;
    Vec v, d;
    int want;
  } cases[] = {
      {"start strictly inside, any direction", {0.5f, 0.5f, 0.5f}, {1, 0, 0}, 1},
      {"segment start inside (TEST_UP behind v)", {0.5f, 1.5f, 0.5f}, {0, 1, 0}, 1},
      {"start on the top face, down through y min", {0.5f, 0.0f, 0.5f}, {0, -1, 0}, 1},
      {"vertical through the box from above", {0.5f, 5, 0.5f}, {0, -1, 0}, 1},
      {"vertical beside the box", {1.5f, 5, 0.5f}, {0, -1, 0}, 0},
      {"parallel to the planes, outside", {2, 0.5f, 0.5f}, {0, 0, 0}, 0},
      {"not finite", {NaN, 0.5f, 0.5f}, {0, -1, 0}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call("collideBounds", Args().s(const_cast<float*>(c.v.f), 3).s(const_cast<float*>(c.d.f), 3).s(lo, 3).s(hi, 3)), c.want) << c.what;
  // One end exactly on z max does not cross it: the next planes decide.
  EXPECT_TRUE(collide_rows::InsideCube({0, 0, 0}, {1, 1, 1}, {0.5f, 2, 1}, {0.5f, -1, 1}));
  EXPECT_FALSE(collide_rows::InsideCube({0, 0, 0}, {1, 1, 1}, {0.5f, 2, 1}, {0.5f, 2, 3}));
  // z max crossed first outside the box (y 3.5), though the segment then
  // passes through the top face: only the first crossed plane counts.
  EXPECT_FALSE(collide_rows::InsideCube({0, 0, 0}, {1, 1, 1}, {0.5f, 5, 1.1f}, {0.5f, -1, 0.7f}));
}

// ---- clones and tagged objects ----

TEST_F(CollideRows, CloneQueries) {
  // Added 0: a floor at y 0 with two morph keys, the second 0.5 higher.
  CObject3D* o = Floors({0.0f});
  ASSERT_TRUE(o->AllocKeys(2));
  o->nKeys = 2;
  for (int i = 0; i < o->nVertices; i++) {
    o->Keys[0][i].Stok = o->Vertices[i].Stok;
    o->Keys[1][i].Stok = o->Vertices[i].Stok + CVector{0, 0.5f, 0};
  }
  add_added(o);
  scene->nbClones = 2;
  QORClone& c = scene->Clones[0];
  c.object = 0;
  c.world = collide::RotateMove({0, 0, 0}, {10, 1, 0});
  c.key1 = 0;
  c.key2 = 1;
  scene->Clones[1].type = CLONE_WORLD;
  float v[3] = {10.2f, 3, 0.1f}, down[3] = {0, -1, 0};
  struct Case {
    uint8_t type;
    float t;
    int want;
    float y;
  } cases[] = {{CLONE_ADDED, 0, 1, 1.0f}, {CLONE_ADDED_MORPH, 0, 1, 1.0f}, {CLONE_ADDED_MORPH, 1, 1, 1.5f},
               {CLONE_WORLD, 0, 0, 0}};
  for (const Case& k : cases) {
    c.type = k.type;
    c.interpolation = k.t;
    LastCollision = CollisionRecord();
    EXPECT_EQ(call("collideClone", Args().i(0).s(v, 3).s(down, 3)), k.want) << (int)k.type << " " << k.t;
    if (!k.want) continue;
    EXPECT_NEAR(LastCollision.point.y, k.y, 1e-5);
    EXPECT_EQ(LastCollision.added, 0);
    EXPECT_EQ(LastCollision.world, -1);
  }
  c.type = CLONE_ADDED;
  const CollisionRecord kept = LastCollision;
  float far[3] = {12.5f, 3, 0.1f};
  EXPECT_EQ(call("collideClone", Args().i(0).s(far, 3).s(down, 3)), 0);  // beyond the radius in x
  for (int bad : {-1, 2, 16384}) EXPECT_EQ(call("collideClone", Args().i(bad).s(v, 3).s(down, 3)), 0);
  c.type = CLONE_ADDED_MORPH;
  c.key2 = 5;  // a key the mesh does not have
  EXPECT_EQ(call("collideClone", Args().i(0).s(v, 3).s(down, 3)), 0);
  EXPECT_TRUE(SameRecord(LastCollision, kept));
}

TEST_F(CollideRows, TaggedQueries) {
  float v[3] = {0.2f, 2, 0.1f}, down[3] = {0, -1, 0};
  add_world(Floors({0.5f}));
  add_world(Floors({-0.5f}));
  add_added(Floors({0.0f}));
  EXPECT_EQ(call("collideTagged", Args().s(v, 3).s(down, 3)), 0);  // nothing tagged
  scene->WorldTags[0] = scene->WorldTags[1] = 1;
  scene->AddedTags[0] = 1;
  EXPECT_EQ(call("collideTagged", Args().s(v, 3).s(down, 3)), 1);
  EXPECT_NEAR(LastCollision.point.y, -0.5f, 1e-6);
  EXPECT_EQ(LastCollision.world, 1);
  // The same y again is not taken: an added floor at -0.5 leaves world 1.
  CObject3D* same = Floors({-0.5f});
  add_added(same);
  scene->AddedTags[1] = 1;
  EXPECT_EQ(call("collideTagged", Args().s(v, 3).s(down, 3)), 1);
  EXPECT_EQ(LastCollision.world, 1);
  EXPECT_EQ(LastCollision.added, -1);
  // A lower floor on a proxy: the record names the tagged object.
  CObject3D* nav = Floors({-1.0f});
  std::strcpy(nav->Name, "NAVADD1");
  add_added(nav);
  start();
  EXPECT_EQ(call("collideTagged", Args().s(v, 3).s(down, 3)), 1);
  EXPECT_NEAR(LastCollision.point.y, -1.0f, 1e-6);
  EXPECT_EQ(LastCollision.added, 1);
  same->NoCollide = 1;  // "NOCOLLIDE": never reported
  EXPECT_EQ(call("collideTagged", Args().s(v, 3).s(down, 3)), 1);
  EXPECT_NEAR(LastCollision.point.y, -0.5f, 1e-6);
  // Crossings at y >= 100,000 are never taken.
  for (int i = 0; i < 3; i++) scene->WorldTags[i] = scene->AddedTags[i] = 0;
  add_world(Floors({100000.0f}));
  scene->WorldTags[2] = 1;
  float high[3] = {0.2f, 100001, 0.1f};
  EXPECT_EQ(call("collideTagged", Args().s(high, 3).s(down, 3)), 0);
}

// ---- stage queries ----

// Squares at the given heights, each facing up or down, in that order.
CObject3D* Sheets(const std::vector<std::pair<float, bool>>& sheets, float size = 1.0f) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (auto [y, up] : sheets) {
    const int b = (int)p.size();
    p.insert(p.end(), {{-size, y, -size}, {size, y, -size}, {size, y, size}, {-size, y, size}});
    if (up) idx.insert(idx.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
    else idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  return Prepared(fx::Make(p, idx));
}

TEST_F(CollideRows, StageQueries) {
  // Two slabs, bottoms facing down and tops up, listed top first: the
  // bottom of the upper slab is the lower face of the highest pair.
  add_added(Sheets({{1.2f, true}, {1.0f, false}, {0.2f, true}, {0.0f, false}}));
  add_world(Sheets({{1.2f, true}, {1.0f, false}, {0.2f, true}, {0.0f, false}}));
  float O[3] = {0.2f, 3, 0.1f}, down[3] = {0, -1, 0}, zero[3] = {0, 0, 0};
  EXPECT_EQ(call("collideAddedStage", Args().i(0).s(O, 3).s(down, 3).s(zero, 3).s(zero, 3)), 1);
  EXPECT_NEAR(LastCollision.point.y, 1.0f, 1e-6);
  ExpectNear(LastCollision.normal, {0, -1, 0});
  EXPECT_EQ(LastCollision.face / 2, 3);  // the last crossing in face order, not the chosen one
  EXPECT_EQ(LastCollision.added, 0);
  EXPECT_EQ(LastCollision.world, -1);
  EXPECT_EQ(call("collideWorldStage", Args().i(0).s(O, 3).s(down, 3).s(zero, 3).s(zero, 3)), 1);
  EXPECT_EQ(LastCollision.world, 0);
  EXPECT_EQ(LastCollision.added, -1);
  // A flat quarter grid gives the same answer.
  float dec[3] = {0, 1, 0}, mini[3] = {-2, 0, -2}, bound[3] = {4, 0, 4};
  EXPECT_EQ(call("collideAddedQuarterStage",
                 Args().i(0).s(O, 3).s(down, 3).s(dec, 3).s(mini, 3).s(mini, 3).s(bound, 3).s(zero, 3).s(zero, 3)),
            1);
  EXPECT_NEAR(LastCollision.point.y, 1.0f, 1e-6);
  // Horizontal faces are no walls; an origin beyond the radius meets nothing.
  const CollisionRecord kept = LastCollision;
  EXPECT_EQ(call("collideAddedWallStage", Args().i(0).s(O, 3).s(down, 3).s(zero, 3).s(zero, 3)), 0);
  float far[3] = {3.0f, 3, 0.1f};
  EXPECT_EQ(call("collideAddedStage", Args().i(0).s(far, 3).s(down, 3).s(zero, 3).s(zero, 3)), 0);
  EXPECT_EQ(call("collideAddedStage", Args().i(5).s(O, 3).s(down, 3).s(zero, 3).s(zero, 3)), 0);
  EXPECT_TRUE(SameRecord(LastCollision, kept));
  // A wall facing +x met along -x by the wall form.
  add_added(Prepared(fx::Make({{0.5f, -1, -1}, {0.5f, 1, -1}, {0.5f, 1, 1}, {0.5f, -1, 1}}, {0, 1, 2, 0, 2, 3})));
  float side[3] = {0.9f, 0.1f, 0.2f}, west[3] = {-1, 0, 0};
  EXPECT_EQ(call("collideAddedWallStage", Args().i(1).s(side, 3).s(west, 3).s(zero, 3).s(zero, 3)), 1);
  EXPECT_NEAR(LastCollision.point.x, 0.5f, 1e-6);
  // A segment through 1,000 stacked faces: every crossing kept.
  std::vector<std::pair<float, bool>> many;
  for (int i = 0; i < 1000; i++) many.push_back({0.01f * i, true});
  add_added(Sheets(many));
  float top[3] = {0.2f, 12, 0.1f};
  EXPECT_EQ(call("collideAddedStage", Args().i(2).s(top, 3).s(down, 3).s(zero, 3).s(zero, 3)), 1);
  EXPECT_EQ(LastCollision.face / 2, 999);
}

// The quarter stage forms walk only the faces whose stored boxes, grown by
// the grid's reach, meet the segment: on a bumpy grid with a slanted
// displacement, placed and turned about y, every answer (verdict, point, normal,
// face) equals the scan of every deformed face.
TEST_F(CollideRows, QuarterStageCandidatesAnswerAsEveryFace) {
  std::vector<std::pair<float, bool>> layers;
  for (int i = 0; i < 6; i++) layers.push_back({0.15f * (float)i, i % 2 == 0});
  // Six stacked layers of 16 x 16 squares each.
  std::vector<CVector> p;
  std::vector<int> idx;
  for (auto [y, up] : layers)
    for (int gz = 0; gz < 16; gz++)
      for (int gx = 0; gx < 16; gx++) {
        const int b = (int)p.size();
        const float x0 = -2 + 0.25f * (float)gx, z0 = -2 + 0.25f * (float)gz;
        p.insert(p.end(), {{x0, y, z0}, {x0 + 0.25f, y, z0}, {x0 + 0.25f, y, z0 + 0.25f}, {x0, y, z0 + 0.25f}});
        if (up) idx.insert(idx.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
        else idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
      }
  CObject3D* o = Prepared(fx::Make(p, idx));
  add_added(o);
  const float heights[16] = {0.1f, -0.2f, 0.3f, 0.0f, 0.25f, -0.1f, 0.05f, 0.2f,
                             -0.3f, 0.15f, 0.1f, -0.05f, 0.2f, 0.0f, -0.15f, 0.3f};
  for (int j = 0; j < 4; j++)
    collide::QuarterRows[j] = {heights[4 * j], heights[4 * j + 1], heights[4 * j + 2], heights[4 * j + 3]};
  float dec[3] = {0.2f, 1, -0.3f}, mini[3] = {-2, 0, -2}, bound[3] = {4, 0, 4};
  float coo[3] = {1, 0.5f, -0.5f}, rot[3] = {0, 0.7f, 0};
  collide::QuarterGrid g;
  g.mini = {-2, 0, -2};
  g.bound = {4, 0, 4};
  const CMatrix M = collide::RotateMove({rot[0], rot[1], rot[2]}, {coo[0], coo[1], coo[2]});
  std::vector<CVector> at((size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& v = o->Vertices[i].Stok;
    at[(size_t)i] = (v + CVector{dec[0], dec[1], dec[2]} * collide::QuarterHeight(g, v)) * M;
  }
  uint32_t seed = 113;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f;
  };
  int hits = 0;
  for (int k = 0; k < 400; k++) {
    float O[3] = {coo[0] - 1.8f + 3.6f * next(), 3, coo[2] - 1.8f + 3.6f * next()};
    // Vertical segments, half of them: their boxes are as thin as can be.
    const float lean = k % 2 ? 0.6f : 0.0f;
    float d[3] = {lean * (next() - 0.5f), -4, lean * (next() - 0.5f)};
    for (bool wall : {false, true}) {
      collide::Query q;
      ASSERT_TRUE(collide::MakeQuery({O[0], O[1], O[2]}, {d[0], d[1], d[2]}, q));
      collide::StageAnswer want;
      const bool crossed = collide::CollideStage(*scene, *o, at, q, wall, want);
      const CollisionRecord before = LastCollision;
      const int got = call(wall ? "collideAddedQuarterWallStage" : "collideAddedQuarterStage",
                           Args().i(0).s(O, 3).s(d, 3).s(dec, 3).s(mini, 3).s(mini, 3).s(bound, 3).s(coo, 3).s(rot, 3));
      ASSERT_EQ(got, crossed ? 1 : 0) << k;
      if (!crossed) {
        EXPECT_TRUE(SameRecord(LastCollision, before)) << k;
        continue;
      }
      hits++;
      EXPECT_EQ(LastCollision.face, want.last.face) << k;
      ExpectNear(LastCollision.point, want.point);
      ExpectNear(LastCollision.normal, want.normal);
    }
  }
  EXPECT_GT(hits, 300);
}

// The ray rows walk only the faces the mesh's own box trees give: on a
// bumpy terrain every answer (verdict, face, point) equals the scan of
// every face, before and after the object moves (its calculated
// positions change, so its tree is built again), for the calculated and
// the placed forms.
TEST_F(CollideRows, RayRowsWithTheFaceTreesAnswerAsEveryFace) {
  std::vector<CVector> p;
  std::vector<int> idx;
  const int side = 24;
  for (int z = 0; z <= side; z++)
    for (int x = 0; x <= side; x++)
      p.push_back({-3 + 0.25f * (float)x, 0.3f * std::sin(0.7f * (float)x) * std::cos(0.5f * (float)z), -3 + 0.25f * (float)z});
  for (int z = 0; z < side; z++)
    for (int x = 0; x < side; x++) {
      const int a = z * (side + 1) + x;
      idx.insert(idx.end(), {a, a + side + 1, a + 1, a + 1, a + side + 1, a + side + 2});
    }
  CObject3D* o = Prepared(fx::Make(p, idx));
  add_world(o);
  uint32_t seed = 1130;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f;
  };
  FaceBoxTree none;  // an empty tree: every face is scanned
  auto compare = [&](const char* what) {
    int hits = 0;
    for (int k = 0; k < 300; k++) {
      float v[3] = {-3.2f + 6.4f * next(), 1.5f, -3.2f + 6.4f * next()};
      float d[3] = {0.4f * (next() - 0.5f), -1, 0.4f * (next() - 0.5f)};
      collide::Query q;
      ASSERT_TRUE(collide::MakeQuery({v[0], v[1], v[2]}, {d[0], d[1], d[2]}, q));
      collide::FaceRule rule;
      rule.facing = collide::Facing::StateAware;
      rule.texture = true;
      rule.close = collide::Close::Margin;
      rule.point = q.v;
      collide::Choice c;
      MeshHit want;
      const bool crossed =
          collide::CollideMesh(*scene, *o, collide::Placement::Calculated(), q.A, q.B, rule, c, want, &none);
      ASSERT_EQ(ray("collideWorld", 0, {v[0], v[1], v[2]}, {d[0], d[1], d[2]}), crossed ? 1 : 0) << what << k;
      if (crossed) {
        hits++;
        EXPECT_EQ(LastCollision.face, want.face) << what << k;
        ExpectNear(LastCollision.point, want.point);
      }
      // The placed form: turned and moved.
      float at[3] = {0.4f, -0.2f, 0.3f}, rot[3] = {0, 25, 5};
      const CMatrix P = collide::RotateMove({rot[0], rot[1], rot[2]}, {at[0], at[1], at[2]});
      collide::Choice cp;
      MeshHit placed;
      const bool met = collide::CollidePlaced(*o, P, collide::Rotation({rot[0], rot[1], rot[2]}), q, true, cp, placed, &none);
      ASSERT_EQ(placed_ray("collideWorldPlaced", at, rot, v, d), met ? 1 : 0) << what << k;
      if (met) {
        EXPECT_EQ(LastCollision.face, placed.face) << what << k;
        ExpectNear(LastCollision.point, placed.point);
      }
    }
    EXPECT_GT(hits, 200) << what;
  };
  compare("standing ");
  CMatrix M, R;
  M.Id();
  M.RotationDegre(5, 30, 0);
  R = M;
  M.Translation(0.5f, 0.2f, -0.3f);
  o->Calculate(&M, &R);
  compare("moved ");
}

}  // namespace
