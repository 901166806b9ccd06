// A prop's motion state through its rows, delProp, and the matrix
// utilities: round trips of orientations and matrices, the transposed
// layout of script matrices, and the refusals that leave everything as it
// was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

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
using builtin_test::callf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Added object 0 is a cube made a prop of environment 0; added object 1 is
// a cube without prop.
class PropState : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 2; i++) {
      auto* o = new CObject3D();
      o->Cube2(2, 2, 2);
      o->Coo = {1.0f + (float)i, 2, 3};
      o->M = o->PlacementMatrix();
      o->MR = o->M.Transform();
      scene->AddedObjects[i] = o;
    }
    scene->nbAddedObjects = 2;
    for (auto& e : scene->AddedPhysicEnv) e = -666;
    saved = ActualScene;
    ActualScene = scene.get();
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
    ASSERT_EQ(call("addProp", Args().i(0).i(0)), 0);
    body = static_cast<CPhysicBody*>(scene->AddedObjects[0]->Physic.Extra);
    ASSERT_NE(body, nullptr);
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (int i = 0; i < 2; i++) {
      scene->AddedObjects[i]->Free();
      delete scene->AddedObjects[i];
    }
    scene->nbAddedObjects = 0;
  }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
  CPhysicBody* body = nullptr;
};

TEST_F(PropState, VectorsGoInAndComeOut) {
  struct Pair {
    const char* set;
    const char* get;
  } pairs[] = {{"setPropPosition", "getPropPosition"},
               {"setPropVitesse", "getPropVitesse"},
               {"setPropVelocity", "getPropVelocity"},
               {"setPropAngularVelocity", "getPropAngularVelocity"},
               {"setPropAngularVelocity", "getPropOmega"}};
  for (const Pair& p : pairs) {
    float in[3] = {1.5f, -2.5f, 4};
    float out[3] = {0, 0, 0};
    EXPECT_EQ(call(p.set, Args().i(0).s(in, 3)), 0) << p.set;
    EXPECT_EQ(call(p.get, Args().i(0).s(out, 3)), 0) << p.get;
    EXPECT_EQ(out[0], 1.5f) << p.get;
    EXPECT_EQ(out[2], 4.0f) << p.get;
  }
  EXPECT_FLOAT_EQ(callf("getPropVitesseNorm", Args().i(0)), std::sqrt(1.5f * 1.5f + 2.5f * 2.5f + 16));
  body->force = {7, 8, 9};
  float f[3];
  EXPECT_EQ(call("getPropForce", Args().i(0).s(f, 3)), 0);
  EXPECT_EQ(f[1], 8.0f);
}

TEST_F(PropState, OrientationRoundTrips) {
  const float cases[][3] = {{0, 90, 0}, {30, 0, 0}, {0, 0, -45}, {10, 20, 30}, {-60, 45, 80}};
  for (const auto& c : cases) {
    float in[3] = {c[0], c[1], c[2]};
    float out[3];
    ASSERT_EQ(call("setPropOrientation", Args().i(0).s(in, 3)), 0);
    ASSERT_EQ(call("getPropOrientation", Args().i(0).s(out, 3)), 0);
    // At a quarter turn about y the angles are not unique: the rotation is
    // what comes back.
    if (std::fabs(c[1]) != 90) {
      for (int k = 0; k < 3; k++) EXPECT_NEAR(out[k], c[k], 2e-3f) << c[0] << " " << c[1] << " " << c[2];
    }
    // The prop's orientation matrix is the matrix utility's of the same
    // angles, and of the angles read back.
    float mo[16], me[16], mb[16];
    ASSERT_EQ(call("getPropMatrixOrientation", Args().i(0).s(mo, 16)), 0);
    ASSERT_EQ(call("matrixEulers", Args().s(me, 16).f(c[0]).f(c[1]).f(c[2])), 0);
    ASSERT_EQ(call("matrixEulers", Args().s(mb, 16).f(out[0]).f(out[1]).f(out[2])), 0);
    for (int k = 0; k < 16; k++) {
      EXPECT_NEAR(mo[k], me[k], 1e-5f);
      EXPECT_NEAR(mb[k], me[k], 1e-4f);
    }
  }
}

TEST_F(PropState, MatrixCarriesThePositionInTheTransposedPlaces) {
  float p[3] = {4, 5, 6};
  ASSERT_EQ(call("setPropPosition", Args().i(0).s(p, 3)), 0);
  float m[16];
  ASSERT_EQ(call("getPropMatrix", Args().i(0).s(m, 16)), 0);
  EXPECT_FLOAT_EQ(m[3], 4);
  EXPECT_FLOAT_EQ(m[7], 5);
  EXPECT_FLOAT_EQ(m[11], 6);
  EXPECT_FLOAT_EQ(m[15], 1);
}

TEST_F(PropState, ObjectsWithoutPropAndRefusals) {
  EXPECT_FLOAT_EQ(callf("getPropVitesseNorm", Args().i(1)), -1.0f);
  EXPECT_FLOAT_EQ(callf("getPropVitesseNorm", Args().i(2)), -1.0f);
  float keep[3] = {9, 9, 9};
  EXPECT_EQ(call("getPropPosition", Args().i(1).s(keep, 3)), 0);  // no prop: nothing written
  EXPECT_EQ(keep[0], 9.0f);
  const CVector at = body->position, vel = body->velocity;
  float bad[3] = {0, kNaN, 0};
  float small[16] = {};
  struct Case {
    const char* row;
    Args args;
  } cases[] = {
      {"setPropPosition", Args().i(0).s(bad, 3)},
      {"setPropVitesse", Args().i(0).s(bad, 3)},
      {"setPropAngularVelocity", Args().i(0).s(bad, 3)},
      {"setPropOrientation", Args().i(0).s(bad, 3)},
      {"setPropPosition", Args().i(-1).s(keep, 3)},
      {"setPropVelocity", Args().i(2).s(keep, 3)},
      {"getPropPosition", Args().i(8192).s(keep, 3)},
      {"getPropMatrix", Args().i(0).s(small, 8)},
      {"getPropOrientation", Args().i(0).s(small, 2)},
      {"delProp", Args().i(8192).i(0)},
      {"delProp", Args().i(0).i(-1)},
      {"matrixEulers", Args().s(small, 8).f(1).f(2).f(3)},
      {"matrixTranslate", Args().s(small, 16).f(1).f(kNaN).f(3)},
      {"matrixTransform", Args().s(small, 16).f(1).f(0).f(0).f(INFINITY).f(0).f(0)},
      {"matrixEulersPerso", Args().s(small, 16).f(1).s(bad, 3)},
      {"convertVectorToEulers", Args().s(bad, 3).i(0).s(keep, 3)},
      {"combineEulers", Args().s(bad, 3).s(keep, 3).s(keep, 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.row, c.args), -1) << c.row;
  EXPECT_EQ(body->position.x, at.x);
  EXPECT_EQ(body->velocity.y, vel.y);
  for (float x : small) EXPECT_EQ(x, 0.0f);
  EXPECT_TRUE(scene->PhysicEnvironments[0]->isTemporary(body));
}

TEST_F(PropState, DelPropLeavesTheObjectWhereThePropWas) {
  CPhysic* w = scene->PhysicEnvironments[0];
  CObject3D* o = scene->AddedObjects[0];
  // Not in the environment: nothing changes.
  ASSERT_EQ(call("createEnvPhysicVoid", Args().i(1)), 0);
  EXPECT_EQ(call("delProp", Args().i(1).i(0)), 0);
  EXPECT_TRUE(w->isTemporary(body));
  // Drawn by its matrix: placed where the prop is, by position and angles.
  float p[3] = {7, 8, 9}, r[3] = {0, 30, 0};
  call("setPropPosition", Args().i(0).s(p, 3));
  call("setPropOrientation", Args().i(0).s(r, 3));
  o->Placed = MATRIX_MODE_STORED;
  EXPECT_EQ(call("delProp", Args().i(0).i(0)), 0);
  EXPECT_FALSE(w->isTemporary(body));
  EXPECT_EQ(o->Placed, 0);
  EXPECT_FLOAT_EQ(o->Coo.y, 8);
  EXPECT_NEAR(o->Rot.y, 30, 2e-3f);
  // Placed by position and rotation: the prop leaves, the object stays.
  ASSERT_EQ(call("addProp", Args().i(0).i(0)), 0);
  o->Coo = {1, 1, 1};
  call("setPropPosition", Args().i(0).s(p, 3));
  EXPECT_EQ(call("delProp", Args().i(0).i(0)), 0);
  EXPECT_FALSE(w->isTemporary(body));
  EXPECT_EQ(o->Coo.y, 1.0f);
}

class MatrixRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
};

TEST_F(MatrixRows, TranslationLandsInTheTransposedPlaces) {
  float m[16];
  ASSERT_EQ(call("matrixTranslate", Args().s(m, 16).f(1).f(2).f(3)), 0);
  EXPECT_EQ(m[3], 1);
  EXPECT_EQ(m[7], 2);
  EXPECT_EQ(m[11], 3);
  EXPECT_EQ(m[12], 0);
  EXPECT_EQ(m[14], 0);
  float p[3] = {5, 5, 5};
  ASSERT_EQ(call("convertMatrixToPosition", Args().s(m, 16).s(p, 3)), 0);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], 0);
  ASSERT_EQ(call("matrixTransform", Args().s(m, 16).f(0).f(90).f(0).f(4).f(5).f(6)), 0);
  EXPECT_FLOAT_EQ(m[7], 5);
}

TEST_F(MatrixRows, RotationsComposeAndComeBackAsAngles) {
  float two[16], one[16];
  ASSERT_EQ(call("matrixEulersTwo", Args().s(two, 16).f(0).f(90).f(0).f(0).f(90).f(0)), 0);
  ASSERT_EQ(call("matrixEulers", Args().s(one, 16).f(0).f(180).f(0)), 0);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(two[k], one[k], 1e-5f) << k;
  // A turn about y first, then the three angles.
  float perso[16], o[3] = {10, 0, 20};
  ASSERT_EQ(call("matrixEulersPerso", Args().s(perso, 16).f(35).s(o, 3)), 0);
  ASSERT_EQ(call("matrixEulersTwo", Args().s(two, 16).f(0).f(35).f(0).f(10).f(0).f(20)), 0);
  for (int k = 0; k < 16; k++) EXPECT_EQ(perso[k], two[k]) << k;

  const float angles[][3] = {{10, 20, 30}, {-40, 15, 70}, {0, -80, 5}};
  for (const auto& a : angles) {
    float m[16], e[3];
    ASSERT_EQ(call("matrixEulers", Args().s(m, 16).f(a[0]).f(a[1]).f(a[2])), 0);
    ASSERT_EQ(call("convertMatrixToEulers", Args().s(m, 16).s(e, 3)), 0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(e[k], a[k], 2e-3f);
  }
  // Combining is the angles of the two rotations one after the other.
  float a1[3] = {10, 20, 0}, a2[3] = {0, 15, 25}, c[3], cr[3], m[16], e[3];
  ASSERT_EQ(call("combineEulers", Args().s(a1, 3).s(a2, 3).s(c, 3)), 0);
  ASSERT_EQ(call("matrixEulersTwo", Args().s(m, 16).f(10).f(20).f(0).f(0).f(15).f(25)), 0);
  ASSERT_EQ(call("convertMatrixToEulers", Args().s(m, 16).s(e, 3)), 0);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(c[k], e[k], 2e-3f);
  const float r = 0.017453292f;
  float b1[3] = {10 * r, 20 * r, 0}, b2[3] = {0, 15 * r, 25 * r};
  ASSERT_EQ(call("combineEulersRadians", Args().s(b1, 3).s(b2, 3).s(cr, 3)), 0);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(cr[k] / r, c[k], 2e-3f);
}

TEST_F(MatrixRows, VectorAnglesOfEachAxisAndOfNone) {
  float d[3] = {0, 0, 5}, e[3] = {7, 7, 7};
  ASSERT_EQ(call("convertVectorToEulers", Args().s(d, 3).i(3).s(e, 3)), 0);
  for (float x : e) EXPECT_EQ(x, 0.0f);
  // The frame whose axis points along the vector carries that axis onto it.
  for (int axis = 0; axis < 3; axis++) {
    float dir[3] = {1, 2, 2};
    ASSERT_EQ(call("convertVectorToEulers", Args().s(dir, 3).i(axis).s(e, 3)), 0);
    float m[16];
    ASSERT_EQ(call("matrixEulers", Args().s(m, 16).f(e[0]).f(e[1]).f(e[2])), 0);
    // Row `axis` of the engine matrix is column `axis` of the script one.
    const float got[3] = {m[axis], m[4 + axis], m[8 + axis]};
    const float want[3] = {1 / 3.0f, 2 / 3.0f, 2 / 3.0f};
    const float dot = got[0] * want[0] + got[1] * want[1] + got[2] * want[2];
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << axis;
  }
}

}  // namespace
