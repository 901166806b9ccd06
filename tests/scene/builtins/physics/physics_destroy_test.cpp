// Breaking props from scripts: the pieces' numbering, visibility, props,
// motion and pushes; the three-piece cut; the restore of the added
// objects; every refusal (no environment, no prop, a full table, a plane
// that misses, a prop out of its environment) makes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/random.h"
#include "mesh/bsp/plane_cut.h"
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

// Added object 0: a box of side 2 at (0, -5, 0), a prop of environment 0
// moving at (1, 0, 0); added object 1: a box whose vertices all lie away
// from its origin (no plane through the origin meets it).
class PhysicsDestroy : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    scene->AddedObjects[0] = new CObject3D();
    scene->AddedObjects[0]->Cube2(2, 2, 2);
    scene->AddedObjects[1] = new CObject3D();
    scene->AddedObjects[1]->Cube2(1, 1, 1);
    for (int v = 0; v < scene->AddedObjects[1]->nVertices; v++) scene->AddedObjects[1]->Vertices[v].Stok.x += 5;
    scene->nbAddedObjects = 2;
    for (int i = 0; i < 2; i++) {
      scene->AddedObjects[i]->Coo = {4.0f * i, -5, 0};
      scene->AddedObjects[i]->M.Id();
      scene->AddedObjects[i]->M.Translation(4.0f * i, -5, 0);
      scene->AddedVisible[i] = 1;
    }
    saved = ActualScene;
    ActualScene = scene.get();
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
    for (int i = 0; i < 2; i++) ASSERT_EQ(call("addProp", Args().i(0).i(i)), 0);
    prop(0).velocity = {1, 0, 0};
    pos_RAND = 0;
    CollisionPoint = {0, -4, 0};
  }
  void TearDown() override {
    scene->nbBaseAddedObjects = 2;
    call("restoreBaseAdded", Args());
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (int i = 0; i < 2; i++) {
      scene->AddedObjects[i]->Free();
      delete scene->AddedObjects[i];
      scene->AddedObjects[i] = nullptr;
    }
    scene->nbAddedObjects = 0;
    call("destroyAddedSetType", Args().i(6));
  }
  CPhysicBody* body(int n) { return static_cast<CPhysicBody*>(scene->AddedObjects[n]->Physic.Extra); }
  CPhysicBody& prop(int n) { return *body(n); }
  CPhysic& world() { return *scene->PhysicEnvironments[0]; }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsDestroy, TwoPiecesNumberedAfterTheObjects) {
  ASSERT_EQ(call("destroyAddedSetType", Args().i(0x105)), 0);
  ASSERT_EQ(call("destroyAdded", Args().i(0).i(0)), 0);
  EXPECT_EQ(pos_RAND, 3);
  ASSERT_EQ(scene->nbAddedObjects, 4);
  EXPECT_EQ(scene->AddedVisible[0], 0);
  EXPECT_FALSE(world().isTemporary(body(0)));
  EXPECT_EQ(scene->AddedObjects[0]->Placed, 0);
  double volume = 0;
  for (int k : {2, 3}) {
    EXPECT_EQ(scene->AddedVisible[k], 1);
    EXPECT_EQ(scene->AddedAnimated[k], 0);
    EXPECT_EQ(scene->Physics.AddedPropShape[k], 5);
    ASSERT_NE(body(k), nullptr);
    EXPECT_TRUE(world().isTemporary(body(k)));
    EXPECT_EQ(prop(k).resting, 0);
    EXPECT_EQ(prop(k).staticCountdown, STATIC_METHOD_VALUE);
    EXPECT_FLOAT_EQ(prop(k).velocity.x, 1);
    EXPECT_FLOAT_EQ(prop(k).impulsePoint.y, -4);
    EXPECT_EQ(scene->AddedObjects[k]->nGroup, scene->SceneID);
    CObject3D* o = scene->AddedObjects[k];
    o->Calculate();
    for (int f = 0; f < o->nFaces; f++) {
      const CVector &a = o->Faces[f].v0->Calc, &b = o->Faces[f].v1->Calc, &c = o->Faces[f].v2->Calc;
      volume -= (double)a.x * ((double)b.y * c.z - (double)b.z * c.y) +
                (double)a.y * ((double)b.z * c.x - (double)b.x * c.z) + (double)a.z * ((double)b.x * c.y - (double)b.y * c.x);
    }
  }
  EXPECT_NEAR(volume / 6, 8.0, 1e-3);
  // Pushed apart along the cut normal, each by the other's mass: the
  // first new object (the second piece) one way, the other the opposite.
  const CVector f2 = prop(2).impulse * (1.0f / prop(3).mass), f3 = prop(3).impulse * (1.0f / prop(2).mass);
  EXPECT_NEAR(f2.Norme(), 1, 1e-5f);
  EXPECT_NEAR((f2 + f3).Norme(), 0, 1e-5f);
  // A step moves the pieces apart.
  const CVector c2 = prop(2).position, c3 = prop(3).position;
  call("calculateEnvPhysic", Args().i(0).f(0.02f));
  EXPECT_GT((prop(2).position - prop(3).position).Norme(), (c2 - c3).Norme());
}

TEST_F(PhysicsDestroy, ThreePiecesAndRestore) {
  ASSERT_EQ(call("destroyAdded3Parts", Args().i(0).i(0)), 0);
  EXPECT_EQ(pos_RAND, 4);
  ASSERT_EQ(scene->nbAddedObjects, 5);
  for (int k : {2, 3, 4}) {
    ASSERT_NE(body(k), nullptr);
    EXPECT_TRUE(world().isTemporary(body(k)));
  }
  EXPECT_FLOAT_EQ(prop(2).impulse.Norme(), 0);
  EXPECT_GT(prop(3).impulse.Norme(), 0);
  // restoreBaseAdded removes the pieces with their props.
  const int before = world().bodyCount;
  scene->nbBaseAddedObjects = 2;
  ASSERT_EQ(call("restoreBaseAdded", Args()), 0);
  EXPECT_EQ(scene->nbAddedObjects, 2);
  EXPECT_EQ(world().bodyCount, before - 3);
  for (int k : {2, 3, 4}) EXPECT_EQ(scene->AddedObjects[k], nullptr);
  // With the base count at the count, nothing changes.
  ASSERT_EQ(call("restoreBaseAdded", Args()), 0);
  EXPECT_EQ(scene->nbAddedObjects, 2);
  EXPECT_NE(scene->AddedObjects[0], nullptr);
}

TEST_F(PhysicsDestroy, RefusalsMakeNothing) {
  // A plane that misses: -1, the object as it was but for its placement
  // taken from its matrix.
  scene->AddedObjects[1]->Coo = {9, 9, 9};
  EXPECT_EQ(call("destroyAdded", Args().i(0).i(1)), -1);
  EXPECT_FLOAT_EQ(scene->AddedObjects[1]->Coo.x, 4);
  EXPECT_EQ(scene->AddedVisible[1], 1);
  EXPECT_TRUE(world().isTemporary(body(1)));
  pos_RAND = 0;  // the same plane
  EXPECT_EQ(call("destroyAdded3Parts", Args().i(0).i(1)), -1);
  EXPECT_EQ(scene->nbAddedObjects, 2);
  // No environment, no object, no prop.
  EXPECT_EQ(call("destroyAdded", Args().i(3).i(0)), -1);
  EXPECT_EQ(call("destroyAdded", Args().i(-1).i(0)), -1);
  EXPECT_EQ(call("destroyAdded", Args().i(0).i(7)), -1);
  EXPECT_EQ(call("destroyAdded3Parts", Args().i(0).i(-2)), -1);
  // A prop out of its environment: the three-piece cut refuses.
  world().delTemporary(body(0));
  EXPECT_EQ(call("destroyAdded3Parts", Args().i(0).i(0)), -1);
  EXPECT_EQ(scene->AddedVisible[0], 1);
  // A full table.
  const int n = scene->nbAddedObjects;
  scene->nbAddedObjects = QOR_MAX_OBJECTS - 1;
  EXPECT_EQ(call("destroyAdded", Args().i(0).i(0)), -1);
  scene->nbAddedObjects = n;
  EXPECT_EQ(scene->nbAddedObjects, 2);
  EXPECT_EQ(scene->AddedVisible[0], 1);
}

// splitAdded: a plane through the box appends its two halves with their
// boxes, the box staying; a plane that misses appends the whole object
// once; a number that names no added object makes nothing.
TEST_F(PhysicsDestroy, SplitAddedAppendsTheHalves) {
  float p[3] = {0.3f, -5, 0}, N[3] = {1, 0, 0};
  ASSERT_EQ(call("splitAdded", Args().i(0).s(p, 3).s(N, 3).f(1.0f)), 2);
  ASSERT_EQ(scene->nbAddedObjects, 4);
  EXPECT_NE(scene->AddedObjects[0], nullptr) << "the split object stays";
  for (int k = 2; k < 4; k++) {
    const CObject3D* h = scene->AddedObjects[k];
    ASSERT_NE(h, nullptr);
    EXPECT_GT(h->nFaces, 0);
    EXPECT_LT(h->XMin, h->XMax) << k;
  }
  float far[3] = {100, -5, 0};
  EXPECT_EQ(call("splitAdded", Args().i(0).s(far, 3).s(N, 3).f(1.0f)), 1);
  EXPECT_EQ(scene->nbAddedObjects, 5);
  EXPECT_EQ(call("splitAdded", Args().i(9).s(p, 3).s(N, 3).f(1.0f)), 0);
  EXPECT_EQ(call("splitAdded", Args().i(0).i(0).s(N, 3).f(1.0f)), -1) << "no vector";
  EXPECT_EQ(scene->nbAddedObjects, 5);
}


// A cut whose cap can be made neither from the cross-section nor by the
// boolean (it runs out of room: the boolean's hook says so here) is no
// cut: destroyAdded answers -1, the object stays whole and visible with
// its prop, and the log says why.
int g_caps_asked = 0;
CObject3D* overflowing_cap(CObject3D*, CObject3D*, bool* overflowed) {
  g_caps_asked++;
  *overflowed = true;
  return nullptr;
}

TEST_F(PhysicsDestroy, ACutWithoutACapLeavesTheObjectWholeAndSaysWhy) {
  // Added object 0 opened: its top faces go, so that no plane's section of
  // it closes.
  CObject3D* o = scene->AddedObjects[0];
  int kept = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (o->Vertices[F.n0].Stok.y > 0.5f && o->Vertices[F.n1].Stok.y > 0.5f && o->Vertices[F.n2].Stok.y > 0.5f) continue;
    o->Faces[kept++] = F;
  }
  ASSERT_LT(kept, o->nFaces);
  o->nFaces = kept;
  o->SetFaces();
  const int faces = o->nFaces;
  static std::vector<std::string> said;
  said.clear();
  qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { said.push_back(line); });
  auto* const was = PlaneCutBooleanCap;
  PlaneCutBooleanCap = overflowing_cap;
  const int32_t r = call("destroyAdded", Args().i(0).i(0));
  PlaneCutBooleanCap = was;
  qor::set_log_sink(nullptr);
  EXPECT_EQ(r, -1);
  EXPECT_GE(g_caps_asked, 1);
  EXPECT_EQ(scene->nbAddedObjects, 2);
  EXPECT_EQ(scene->AddedObjects[0], o);
  EXPECT_EQ(o->nFaces, faces);
  EXPECT_EQ(scene->AddedVisible[0], 1);
  EXPECT_TRUE(world().isTemporary(body(0)));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("added object 0 stays whole"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("runs out of room"), std::string::npos) << said[0];
}

}  // namespace
