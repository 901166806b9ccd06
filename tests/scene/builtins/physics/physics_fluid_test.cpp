// The fluid-particle rows: the store made once, recycling the oldest
// particle, the settings, winds, gravity, range and explosion pushes,
// single particles, and every bad number changing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "effects/quickballs.h"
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

class PhysicsFluid : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
  }
  CPhysic* w() { return scene->PhysicEnvironments[0]; }
  void add(float x, int replace = 0) {
    float p[3] = {x, 0, 0}, u[3] = {0, 0, 0};
    ASSERT_EQ(call("addParticle", Args().i(0).s(p, 3).s(u, 3).f(1).i(replace)), 0);
  }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsFluid, StoreAndRecycling) {
  ASSERT_EQ(call("initParticles", Args().i(0).i(100)), 0);
  ASSERT_EQ(call("initParticles", Args().i(0).i(50)), 0);
  EXPECT_EQ(w()->particleCount, 100) << "made once";
  ASSERT_EQ(call("freeParticles", Args().i(0)), 0);
  EXPECT_EQ(w()->particleCount, 0);
  ASSERT_EQ(call("initParticles", Args().i(0).i(2)), 0);
  add(1);
  add(2);
  add(3, 1);  // both of age 0: nothing recycled
  EXPECT_EQ(w()->particles[0].position.x, 1.0f);
  EXPECT_EQ(w()->particles[1].position.x, 2.0f);
  ASSERT_EQ(call("setParticlesTime", Args().i(0).i(0).f(3)), 0);
  ASSERT_EQ(call("setParticlesTime", Args().i(0).i(1).f(5)), 0);
  add(4);  // no recycling asked
  EXPECT_EQ(w()->particles[1].position.x, 2.0f);
  add(4, 1);  // the oldest, record 1
  EXPECT_EQ(w()->particles[1].position.x, 4.0f);
  EXPECT_FLOAT_EQ(callf("getParticlesTime", Args().i(0).i(1)), 0.0f);
  EXPECT_FLOAT_EQ(callf("getParticlesTime", Args().i(0).i(0)), 3.0f);
  float p[3] = {0, 0, 0}, u[3] = {1, 0, 0};
  ASSERT_EQ(call("setParticlesActive", Args().i(0).i(0).i(0)), 0);
  ASSERT_EQ(call("addParticleVisc", Args().i(0).s(p, 3).s(u, 3).f(2).f(0.7f).i(0)), 0);
  EXPECT_FLOAT_EQ(w()->particles[0].viscosity, 0.7f);
  EXPECT_EQ(w()->particles[0].mass, 2.0f);
  EXPECT_EQ(call("getParticlesActive", Args().i(0).i(0)), 1);
  ASSERT_EQ(call("resetParticles", Args().i(0)), 0);
  EXPECT_EQ(call("getParticlesActive", Args().i(0).i(0)), 0);
  EXPECT_EQ(w()->particles[1].position.x, 0.0f);
}

TEST_F(PhysicsFluid, Settings) {
  ASSERT_EQ(call("setInteractionMulParticles", Args().i(0).f(2).f(-5)), 0);
  EXPECT_EQ(w()->particleMul, 2.0f);
  EXPECT_EQ(w()->particleSaturation, 1000000.0f);
  ASSERT_EQ(call("setInteractionParticles", Args().i(0).f(0.5f).i(3)), 0);
  EXPECT_EQ(w()->particleStep, 0.5f);
  EXPECT_EQ(w()->particleSubSteps, 3);
  ASSERT_EQ(call("setViscosityParticles", Args().i(0).f(0.9f).f(0.1f).f(0.2f)), 0);
  EXPECT_FLOAT_EQ(w()->particleViscosityOut, 0.2f);
  ASSERT_EQ(call("setSPHParticles", Args().i(0).f(2).f(1.5f).f(3)), 0);
  EXPECT_FLOAT_EQ(w()->smoothingRadius2, 4.0f);
  EXPECT_FLOAT_EQ(w()->kernelDensity, 7.639437f / 16);
  EXPECT_FLOAT_EQ(w()->restDensity, 1.5f);
  ASSERT_EQ(call("initParticlesBounds", Args().i(0).i(8).i(9).i(10)), 0);
  EXPECT_EQ(w()->gridY, 9);
  ASSERT_EQ(call("setIterParticles", Args().i(0).f(0.25f)), 0);
  ASSERT_EQ(call("initParticles", Args().i(0).i(4)), 0);
  add(0);
  EXPECT_EQ(w()->particles[0].timeFactor, 0.25f);
}

TEST_F(PhysicsFluid, Pushes) {
  ASSERT_EQ(call("initParticles", Args().i(0).i(10)), 0);
  for (int i = 0; i < 4; i++) add((float)i);
  // Explosion at the origin, R 10, force 5: (2, 0, 0) gets (8, 0, 0), one
  // at (10, 0, 0) nothing; inactive particles too.
  float two[3] = {2, 0, 0};
  ASSERT_EQ(call("setParticlesXYZ", Args().i(0).i(2).s(two, 3)), 0);
  w()->particles[3].position = {10, 0, 0};
  w()->particles[5].position = {1, 0, 0};  // inactive
  float c[3] = {0, 0, 0};
  ASSERT_EQ(call("pushParticles", Args().i(0).s(c, 3).f(10).f(5)), 0);
  EXPECT_FLOAT_EQ(w()->particles[2].push.x, 8.0f);
  EXPECT_EQ(w()->particles[3].push.x, 0.0f);
  EXPECT_FLOAT_EQ(w()->particles[5].push.x, 4.5f);
  // Ranges: a >= b nothing; 0..3 the active ones among 0, 1, 2.
  float v[3] = {0, 0, 7};
  ASSERT_EQ(call("setPushParticles", Args().i(0).i(5).i(5).s(v, 3)), 0);
  EXPECT_EQ(w()->particles[5].push.z, 0.0f);
  ASSERT_EQ(call("setParticlesActive", Args().i(0).i(1).i(0)), 0);
  ASSERT_EQ(call("setPushParticles", Args().i(0).i(0).i(3).s(v, 3)), 0);
  EXPECT_EQ(w()->particles[0].push.z, 7.0f);
  EXPECT_EQ(w()->particles[1].push.z, 0.0f);
  EXPECT_EQ(w()->particles[3].push.z, 0.0f);
  ASSERT_EQ(call("setPushAllParticles", Args().i(0).s(v, 3)), 0);
  EXPECT_EQ(w()->particles[3].push.z, 7.0f);
  EXPECT_EQ(w()->particles[1].push.z, 0.0f);
  // Wind on, then off: the push stays; gravity off on the active ones.
  float wind[3] = {1, 0, 0};
  ASSERT_EQ(call("setWindParticles", Args().i(0).i(1).s(wind, 3)), 0);
  EXPECT_EQ(w()->particles[0].wind, 1);
  EXPECT_EQ(w()->particles[0].push.x, 1.0f);
  EXPECT_EQ(w()->particles[1].wind, 0);
  ASSERT_EQ(call("setWindParticles", Args().i(0).i(0).s(wind, 3)), 0);
  EXPECT_EQ(w()->particles[0].wind, 0);
  EXPECT_EQ(w()->particles[0].push.x, 1.0f);
  ASSERT_EQ(call("setGravityParticles", Args().i(0).i(0)), 0);
  EXPECT_EQ(w()->particles[0].gravityOn, 0);
  EXPECT_EQ(w()->particles[1].gravityOn, 1) << "inactive: unchanged";
  float got[3];
  ASSERT_EQ(call("setParticlesVitXYZ", Args().i(0).i(0).s(v, 3)), 0);
  ASSERT_EQ(call("getParticlesVitXYZ", Args().i(0).i(0).s(got, 3)), 0);
  EXPECT_EQ(got[2], 7.0f);
  ASSERT_EQ(call("getParticlesXYZ", Args().i(0).i(2).s(got, 3)), 0);
  EXPECT_EQ(got[0], 2.0f);
  ASSERT_EQ(call("setParticlesDependency", Args().i(0).i(0).i(0)), 0);
  EXPECT_EQ(w()->particles[0].dependency, 0);
}

TEST_F(PhysicsFluid, BadNumbersChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float p[3] = {0, 0, 0}, bad[3] = {nan, 0, 0}, out[3] = {9, 9, 9};
  // Without a store: nothing, 0 and 0.0.
  add(1);
  EXPECT_EQ(call("getParticlesActive", Args().i(0).i(0)), 0);
  EXPECT_EQ(callf("getParticlesTime", Args().i(0).i(0)), 0.0f);
  ASSERT_EQ(call("getParticlesXYZ", Args().i(0).i(0).s(out, 3)), 0);
  EXPECT_EQ(out[0], 9.0f);
  // Counts of 0, -1, above PARTICLE_MAX; environments outside the table or empty.
  for (int nb : {0, -1, PARTICLE_MAX + 1}) EXPECT_EQ(call("initParticles", Args().i(0).i(nb)), 0);
  EXPECT_EQ(w()->particleCount, 0);
  EXPECT_EQ(call("initParticles", Args().i(-1).i(10)), 0);
  EXPECT_EQ(call("initParticles", Args().i(8192).i(10)), 0);
  EXPECT_EQ(call("initParticles", Args().i(3).i(10)), 0);
  ASSERT_EQ(call("initParticles", Args().i(0).i(4)), 0);
  add(1);
  // Indices outside the store, non-finite values.
  EXPECT_EQ(call("setParticlesXYZ", Args().i(0).i(4).s(p, 3)), 0);
  EXPECT_EQ(call("setParticlesXYZ", Args().i(0).i(-1).s(p, 3)), 0);
  EXPECT_EQ(call("setParticlesXYZ", Args().i(0).i(0).s(bad, 3)), 0);
  EXPECT_EQ(w()->particles[0].position.x, 1.0f);
  EXPECT_EQ(call("setParticlesTime", Args().i(0).i(0).f(nan)), 0);
  EXPECT_EQ(w()->particles[0].age, 0.0f);
  EXPECT_EQ(call("getParticlesActive", Args().i(0).i(99)), 0);
  EXPECT_EQ(call("setPushParticles", Args().i(0).i(-5).i(99).s(p, 3)), 0) << "clamped to the store";
  EXPECT_EQ(call("pushParticles", Args().i(0).s(p, 3).f(0).f(5)), 0);
  EXPECT_EQ(call("setSPHParticles", Args().i(0).f(0).f(1).f(1)), 0);
  EXPECT_EQ(w()->smoothingRadius, 0.0f) << "no kernel of radius 0";
  EXPECT_EQ(call("initParticlesBounds", Args().i(0).i(0).i(5).i(5)), 0);
  EXPECT_EQ(w()->gridX, 20);
  for (int k = 0; k < 3; k++) ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
}

}  // namespace

// The active particles go into the ball overlay in index order, every
// step-th one (steps below 2 visit all), without moving the overlay's box;
// a full overlay takes no more.
TEST_F(PhysicsFluid, ActiveParticlesBecomeBalls) {
  EXPECT_EQ(call("quickballEnvPhysicAdd", Args().i(0).f(1)), 0) << "no store: nothing";
  ASSERT_EQ(call("initParticles", Args().i(0).i(10)), 0);
  for (int i = 0; i < 10; i++) add((float)i);
  ASSERT_EQ(call("setParticlesActive", Args().i(0).i(6).i(0)), 0);
  QuickBallReset(0, true);
  const CVector box_min = QB_VolumMin, box_max = QB_VolumMax;
  auto xs = [] {
    std::vector<float> out;
    for (int i = 0; i < nQuickBalls; i++) out.push_back(QuickBalls[i].x);
    return out;
  };
  ASSERT_EQ(call("quickballEnvPhysicStepAdd", Args().i(0).f(0.5f).i(3)), 0);
  EXPECT_EQ(xs(), (std::vector<float>{0, 3, 9})) << "6 is inactive";
  EXPECT_EQ(QuickBalls[0].R, 0.5f);
  for (int step : {0, 1, -3}) {
    QuickBallReset(0, true);
    ASSERT_EQ(call("quickballEnvPhysicStepAdd", Args().i(0).f(2).i(step)), 0);
    EXPECT_EQ(nQuickBalls, 9) << step;
  }
  QuickBallReset(0, true);
  ASSERT_EQ(call("quickballEnvPhysicAdd", Args().i(0).f(2)), 0);
  EXPECT_EQ(xs(), (std::vector<float>{0, 1, 2, 3, 4, 5, 7, 8, 9}));
  EXPECT_EQ(QB_VolumMin.x, box_min.x);
  EXPECT_EQ(QB_VolumMax.x, box_max.x);
  nQuickBalls = QUICKBALLS_MAX - 2;
  ASSERT_EQ(call("quickballEnvPhysicAdd", Args().i(0).f(2)), 0);
  EXPECT_EQ(nQuickBalls, QUICKBALLS_MAX);
  QuickBallReset(0, true);
}
