// The built-ins of a scene of falling props through their registry rows:
// an environment over a copy of a world object, a box-tree prop made from
// an added object, steps that hand its matrix back, the refusals, and the
// scene's stop freeing it all; the demo's three falling shapes coming to
// rest; the settings that new environments and props take.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "mesh/object3d.h"
#include "physics/world.h"
#include "render/api/light_common.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"
#include "tools/obj_reader.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

CObject3D* placed(CObject3D* o, CVector at, CVector rot) {
  o->Coo = at;
  o->Rot = rot;
  o->Placed = 0;
  o->M = o->PlacementMatrix();
  o->MR = o->M.Transform();
  return o;
}

// World object 0: a slab 20 wide whose top face lies at y = 0 (the
// physics pulls along +y, so that face is the floor seen from above).
// Added objects: two cubes of side 2, the first 3 units above the floor
// and turned 30 degrees about y.
class PhysicsProps : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    // The settings as a scene start leaves them.
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    auto* slab = new CObject3D();
    slab->Cube2(20, 2, 20);
    scene->WorldObjects[0] = placed(slab, {0, 1, 0}, {0, 0, 0});
    scene->nbWorldObjects = 1;
    for (int i = 0; i < 2; i++) {
      auto* cube = new CObject3D();
      cube->Cube2(2, 2, 2);
      scene->AddedObjects[i] = placed(cube, {4.0f * (float)i, -4, 1}, {0, 30, 0});
    }
    scene->nbAddedObjects = 2;
    for (auto& e : scene->AddedPhysicEnv) e = -666;
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    ResetPhysicTunables();
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (CObject3D* o : {scene->WorldObjects[0], scene->AddedObjects[0], scene->AddedObjects[1]}) {
      o->Free();
      delete o;
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
  }
  int create(int wo, int n) { return call("createEnvPhysicWOParams", Args().i(wo).i(n).f(0.3f).f(0.5f)); }
  int prop(int env, int n) { return call("addProp", Args().i(env).i(n)); }
  int step(int env, float dt) { return call("calculateEnvPhysic", Args().i(env).f(dt)); }
  // The largest y of the object's corners where its matrix draws them.
  float lowest(const CObject3D& o) {
    float y = -1e9f;
    for (int v = 0; v < o.nVertices; v++) y = std::fmax(y, (o.Vertices[v].Stok * o.M).y);
    return y;
  }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsProps, RefusalsChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(create(-1, 0), -1);
  EXPECT_EQ(create(QOR_MAX_OBJECTS, 0), -1);
  EXPECT_EQ(create(0, 1), -1) << "past the world objects";
  EXPECT_EQ(create(0, -1), -1);
  EXPECT_EQ(prop(0, 0), 0) << "no environment: nothing is done";
  EXPECT_EQ(scene->AddedPhysicEnv[0], -666);
  EXPECT_EQ(step(0, 1), 0);
  for (int k = 0; k < QOR_MAX_OBJECTS; k++) ASSERT_EQ(scene->PhysicEnvironments[k], nullptr);

  ASSERT_EQ(create(5, 0), 0);
  CPhysic* w = scene->PhysicEnvironments[5];
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(create(5, 0), 0) << "a taken slot is left as it is";
  EXPECT_EQ(scene->PhysicEnvironments[5], w);
  EXPECT_EQ(w->meshCount, 1);
  EXPECT_EQ(prop(-1, 0), -1);
  EXPECT_EQ(prop(QOR_MAX_OBJECTS, 0), -1);
  EXPECT_EQ(prop(5, 2), -1) << "past the added objects";
  EXPECT_EQ(prop(5, -1), -1);
  EXPECT_EQ(w->bodyCount, 0);
  ASSERT_EQ(prop(5, 0), 0);
  const CMatrix before = scene->AddedObjects[0]->M;
  for (float dt : {nan, inf, -inf}) EXPECT_EQ(step(5, dt), -1);
  EXPECT_EQ(step(QOR_MAX_OBJECTS, 1), -1);
  EXPECT_EQ(step(-1, 1), -1);
  EXPECT_EQ(scene->AddedObjects[0]->Placed, 0) << "no step ran";
  for (int k = 0; k < 16; k++) EXPECT_EQ(scene->AddedObjects[0]->M.m[k], before.m[k]);
}

TEST_F(PhysicsProps, APropFallsOntoTheFloorAndRests) {
  ASSERT_EQ(create(0, 0), 0);
  CPhysic* w = scene->PhysicEnvironments[0];
  ASSERT_NE(scene->Physics.PhysicEnvMeshes[0], nullptr);
  EXPECT_NE(scene->Physics.PhysicEnvMeshes[0], scene->WorldObjects[0]) << "the environment has a copy";
  EXPECT_EQ(w->gravity, 9.81f);
  ASSERT_EQ(prop(0, 0), 0);
  ASSERT_EQ(prop(0, 0), 0) << "made again: the same body, listed once";
  EXPECT_EQ(w->bodyCount, 1);
  EXPECT_EQ(scene->AddedPhysicEnv[0], 0);
  // Moved to another environment and back: listed by one world at a time.
  ASSERT_EQ(create(1, 0), 0);
  ASSERT_EQ(prop(1, 0), 0);
  EXPECT_EQ(w->bodyCount, 0);
  EXPECT_EQ(scene->PhysicEnvironments[1]->bodyCount, 1);
  EXPECT_EQ(scene->AddedPhysicEnv[0], 1);
  ASSERT_EQ(prop(0, 0), 0);
  EXPECT_EQ(scene->PhysicEnvironments[1]->bodyCount, 0);
  EXPECT_EQ(w->bodyCount, 1);
  EXPECT_EQ(scene->AddedPhysicEnv[1], -666);
  const CPhysicBody& b = *w->bodies[0];
  EXPECT_EQ(b.shape, SHAPE_POB);
  ASSERT_NE(b.pob, nullptr);
  EXPECT_NEAR(b.pob->maxX, 1, 1e-4);
  EXPECT_NEAR(b.radius, std::sqrt(3.0f), 1e-4);

  // A step of no time: the matrix handed back is the one the object's
  // position and rotation make.
  CObject3D& o = *scene->AddedObjects[0];
  const CMatrix start = o.M;
  ASSERT_EQ(step(0, 0), 0);
  EXPECT_EQ(o.Placed, MATRIX_MODE_STORED);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(o.M.m[k], start.m[k], 1e-5) << k;
  EXPECT_EQ(scene->AddedObjects[1]->Placed, 0) << "not a prop";

  // Three units of fall at 9.81 take about 0.8 s: 23 frames of 0.035 s.
  for (int f = 0; f < 10; f++) step(0, 1);
  EXPECT_GT(o.M.getTranslation().y, -4 + 0.1f) << "falling";
  EXPECT_LT(lowest(o), -0.1f) << "not yet down";
  for (int f = 0; f < 290; f++) step(0, 1);
  // At rest on its face: the lowest corner on the floor (within the
  // collision margin), x, z and the turn about y as they started.
  EXPECT_NEAR(lowest(o), 0, 0.03f);
  EXPECT_NEAR(o.M.getTranslation().x, 0, 0.01f);
  EXPECT_NEAR(o.M.getTranslation().z, 1, 0.01f);
  for (int k : {0, 2, 8, 10}) EXPECT_NEAR(o.M.m[k], start.m[k], 0.01f) << k;
  EXPECT_NEAR(o.M.m[5], 1, 0.01f);
}

// A cube of side s as a Wavefront OBJ text: eight corners and six quads,
// which the reader cuts into 12 triangles of their own vertices (36 in
// all, a soup), each quad by the diagonal from its first corner, so that
// the corners count unevenly in the box fit's covariance.
std::string CubeObj(float side) {
  const float h = side / 2;
  std::string text;
  const float corners[8][3] = {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h},
                               {-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}};
  for (const auto& c : corners)
    text += "v " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
  return text + "f 1 2 3 4\nf 4 3 7 8\nf 1 4 8 5\nf 2 1 5 6\nf 3 2 6 7\nf 5 8 7 6\n";
}

// Box-tree props (the default shape code) dropped onto a plane above an
// environment with no mesh (y = -1, its normal towards the fall's start):
// each rests on a face, its centre half a side from the plane, where the
// corners of its box meet it, not its half-diagonal away. The packer's
// cube (a vertex set per side) and the same cube read from an OBJ file.
TEST_F(PhysicsProps, BoxPropsRestOnAPlaneByTheirFaces) {
  for (bool soup : {false, true})
    for (float side : {1.0f, 2.0f}) {
      SCOPED_TRACE(std::string(soup ? "OBJ soup, side " : "packer's cube, side ") + std::to_string(side));
      ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
      ASSERT_EQ(call("addPlane", Args().i(0).f(0).f(-1).f(0).f(-1)), 0);
      CObject3D*& slot = scene->AddedObjects[0];
      slot->Free();
      if (soup) {
        delete slot;
        std::string why;
        const std::string text = CubeObj(side);
        slot = ReadObjText(text.data(), text.size(), &why);
        ASSERT_NE(slot, nullptr) << why;
        ASSERT_EQ(slot->nVertices, 36);
        ASSERT_EQ(slot->nFaces, 12);
      } else {
        slot->Cube2(side, side, side);
      }
      CObject3D& o = *slot;
      placed(&o, {0, -4, 1}, {0, 30, 0});
      ASSERT_EQ(prop(0, 0), 0);
      ASSERT_EQ(scene->PhysicEnvironments[0]->bodies[0]->shape, SHAPE_POB);
      for (int f = 0; f < 300; f++) step(0, 1);
      EXPECT_NEAR(lowest(o), -1, 0.03f);
      EXPECT_NEAR(o.M.getTranslation().y, -1 - side / 2, 0.03f);
      EXPECT_NEAR(o.M.getTranslation().x, 0, 0.01f);
      FreePhysicEnvironments(*scene);
    }
}

// A mesh that follows its physics body (Placed bit PLACED_PHYSICS) is
// placed for the light shadows and projections by the body's current
// matrices, which the scene hands render/api; without the bit, by its
// position and rotation.
TEST_F(PhysicsProps, ALightPlacementFollowsThePhysicsBody) {
  ASSERT_EQ(create(0, 0), 0);
  ASSERT_EQ(prop(0, 0), 0);
  for (int f = 0; f < 10; f++) step(0, 1);
  CObject3D& o = *scene->AddedObjects[0];
  const CPhysicBody& b = *scene->PhysicEnvironments[0]->bodies[0];
  const CMatrix world = b.ActualMatrix(), turn = b.ActualOrientationMatrix();
  ASSERT_GT(world.getTranslation().y, -4 + 0.1f) << "fallen some way";
  o.Placed = PLACED_PHYSICS;
  LightPlacement p = PlaceMesh(&o, false);
  for (int k = 0; k < 16; k++) {
    EXPECT_EQ(p.M.m[k], world.m[k]) << k;
    EXPECT_EQ(p.R.m[k], turn.m[k]) << k;
  }
  o.Placed = 0;
  p = PlaceMesh(&o, false);
  EXPECT_NEAR(p.M.getTranslation().y, -4, 1e-5) << "its own position";
}

TEST_F(PhysicsProps, TwoRunsAgreeBitForBit) {
  CMatrix ends[2];
  for (CMatrix& end : ends) {
    CObject3D& o = *scene->AddedObjects[0];
    placed(&o, {0, -4, 1}, {0, 30, 0});
    ASSERT_EQ(create(0, 0), 0);
    ASSERT_EQ(prop(0, 0), 0);
    for (int f = 0; f < 40; f++) step(0, 1);
    end = o.M;
    FreePhysicEnvironments(*scene);
  }
  for (int k = 0; k < 16; k++) EXPECT_EQ(ends[0].m[k], ends[1].m[k]) << k;
}

TEST_F(PhysicsProps, TheStopFreesTheEnvironment) {
  ASSERT_EQ(create(0, 0), 0);
  ASSERT_EQ(prop(0, 1), 0);
  step(0, 1);
  FreePhysicEnvironments(*scene);
  EXPECT_EQ(scene->PhysicEnvironments[0], nullptr);
  EXPECT_EQ(scene->Physics.PhysicEnvMeshes[0], nullptr);
  EXPECT_EQ(scene->AddedPhysicEnv[1], -666);
  EXPECT_EQ(step(0, 1), 0) << "no environment any more";
}

}  // namespace

namespace {

// The demo's falling shapes as its generator makes them (facing out), each
// dropped from 3 units above the place where its lowest vertex meets the
// floor: after 300 frames it rests there, within the collision margin, with
// x, z and its rotation as it started.
TEST_F(PhysicsProps, TheDemosShapesFallAndRestOnTheFloor) {
  struct Case {
    const char* name;
    void (*make)(CObject3D*);
    CVector rot;
    float half;  // from the centre to the lowest vertex
  } cases[] = {
      {"pyramid", [](CObject3D* o) { o->Pyramid(2, 2, 2); }, {-90, 0, 0}, 1.0f},
      {"prism", [](CObject3D* o) { o->Prism(1, 2); o->InverseOrientation(); }, {0, 0, 0}, 1.0f},
      {"torus", [](CObject3D* o) { o->Tore(1.2f, 0.35f, 16); o->InverseOrientation(); }, {0, 0, 0}, 0.35f},
  };
  ASSERT_EQ(create(0, 0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CObject3D*& slot = scene->AddedObjects[1];
    slot->Free();
    delete slot;
    slot = new CObject3D();
    c.make(slot);
    placed(slot, {2, -c.half - 3, -1}, c.rot);
    const CMatrix start = slot->M;
    ASSERT_EQ(prop(0, 1), 0);
    for (int f = 0; f < 300; f++) step(0, 1);
    const CObject3D& o = *slot;
    EXPECT_NEAR(lowest(o), 0, 0.03f);
    EXPECT_NEAR(o.M.getTranslation().x, 2, 0.01f);
    EXPECT_NEAR(o.M.getTranslation().z, -1, 0.01f);
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(o.M.m[k], start.m[k], 0.01f) << k;
    FreePhysicEnvironments(*scene);
    ASSERT_EQ(create(0, 0), 0);
  }
}

// Each setting built-in sets what environments and props made after it
// take; an unusable value answers -1 and leaves the setting; a scene start
// sets them back.
TEST_F(PhysicsProps, SettingsReachWhatIsMadeAfterThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(call("setIterations", Args().i(4)), 0);
  EXPECT_EQ(call("setStatic", Args().i(3)), 0);
  EXPECT_EQ(call("setApproximation", Args().i(2)), 0);
  EXPECT_EQ(call("enableScaleTime", Args().i(2)), 0) << "only 1 turns it on";
  EXPECT_EQ(call("setScaleTimeParams", Args().i(5)), 0);
  EXPECT_EQ(call("setObjParams", Args().f(0.2f).f(0.7f)), 0);
  EXPECT_EQ(call("setKMass", Args().f(2)), 0);
  EXPECT_EQ(call("setMulMass", Args().f(3)), 0);
  for (float bad : {nan, inf}) {
    EXPECT_EQ(call("setObjParams", Args().f(bad).f(0.1f)), -1);
    EXPECT_EQ(call("setEnvParams", Args().f(0.1f).f(bad)), -1);
    EXPECT_EQ(call("setKMass", Args().f(bad)), -1);
    EXPECT_EQ(call("setMulMass", Args().f(bad)), -1);
    EXPECT_EQ(call("setStaticMinValues", Args().f(bad).f(0.1f)), -1);
    EXPECT_EQ(call("setOrthoLimit", Args().f(bad)), -1);
  }
  EXPECT_EQ(call("setKMass", Args().f(0)), -1) << "a body of no mass";
  EXPECT_EQ(call("setMulMass", Args().f(-1)), -1);
  EXPECT_EQ(OBJ_RESPONSE, 0.2f);
  EXPECT_EQ(K_MUL_MASS, 2.0f);
  EXPECT_EQ(MUL_MASS_SECONDARY, 3.0f);
  EXPECT_EQ(ENV_FRICTION, 0.3f);

  ASSERT_EQ(create(0, 0), 0);
  const CPhysic& w = *scene->PhysicEnvironments[0];
  EXPECT_EQ(w.iterations, 5) << "N + 1 sub-steps";
  EXPECT_EQ(w.staticDetermination, 3);
  EXPECT_EQ(w.approximateTimeCollision, 1);
  EXPECT_EQ(w.scaleTime, 0);
  EXPECT_EQ(w.scaleTimeMul, 5.0f);
  EXPECT_EQ(w.gravity, 9.81f);
  ASSERT_EQ(prop(0, 0), 0);
  const CPhysicBody& b = *w.bodies[0];
  EXPECT_EQ(b.restitution, 0.2f);
  EXPECT_EQ(b.friction, 0.7f);
  EXPECT_NEAR(b.mass, 2 * std::sqrt(8.0f) * 3, 1e-4) << "the cube's volume is 8";

  // Gravity of an existing environment; refusals change nothing.
  EXPECT_EQ(call("setEnvGravity", Args().i(0).f(3.5f)), 0);
  EXPECT_EQ(w.gravity, 3.5f);
  EXPECT_EQ(call("setEnvGravity", Args().i(0).f(nan)), -1);
  EXPECT_EQ(call("setEnvGravity", Args().i(QOR_MAX_OBJECTS).f(1)), -1);
  EXPECT_EQ(call("setEnvGravity", Args().i(7).f(1)), 0) << "no environment 7: nothing to do";
  EXPECT_EQ(w.gravity, 3.5f);

  // An environment made earlier keeps what it was made with.
  EXPECT_EQ(call("setIterations", Args().i(0)), 0);
  EXPECT_EQ(w.iterations, 5);
  EXPECT_EQ(PHYSIC_ITERATIONS, 1);
  EXPECT_EQ(call("setIterations", Args().i(std::numeric_limits<int>::max())), 0);
  EXPECT_EQ(PHYSIC_ITERATIONS, std::numeric_limits<int>::max()) << "no overflow";

  EXPECT_EQ(call("enableScaleTime", Args().i(1)), 0);
  EXPECT_TRUE(EnabledScaledTime);
  EXPECT_EQ(call("setSingleThreadPhysic", Args().i(1)), 0);
  EXPECT_EQ(PhysicMultithreadToggle, 0);
  EXPECT_EQ(call("setSingleThreadPhysic", Args().i(2)), 0);
  EXPECT_EQ(PhysicMultithreadToggle, 1);
  EXPECT_EQ(call("setStaticMinValues", Args().f(0.05f).f(0.07f)), 0);
  EXPECT_EQ(CONSTANT_STATIC_VELOCITY, 0.05f);
  EXPECT_EQ(CONSTANT_STATIC_TORQUE, 0.07f);
  EXPECT_EQ(call("setEnvParams", Args().f(0.6f).f(0.9f)), 0);
  EXPECT_EQ(ENV_RESPONSE, 0.6f);
  EXPECT_EQ(ENV_FRICTION, 0.9f);

  ResetPhysicTunables();
  EXPECT_EQ(PHYSIC_ITERATIONS, 10);
  EXPECT_EQ(STATIC_METHOD_VALUE, 1);
  EXPECT_EQ(OBJ_RESPONSE, 0.5f);
  EXPECT_EQ(OBJ_FRICTION, 0.3f);
  EXPECT_EQ(ENV_RESPONSE, 0.3f);
  EXPECT_EQ(ENV_FRICTION, 0.3f);
  EXPECT_EQ(K_MUL_MASS, 10.0f);
  EXPECT_EQ(MUL_MASS_SECONDARY, 1.0f);
  EXPECT_EQ(CONSTANT_STATIC_VELOCITY, 0.03f);
  EXPECT_EQ(CONSTANT_STATIC_TORQUE, 0.03f);
}

}  // namespace
