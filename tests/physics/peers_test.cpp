// The step against outside references: numpy's sums of the same update,
// closed forms, and Bullet running the same scenes (peers/bullet_peer.cpp).
// Every scene steps at 1/60 s with 10 sub-steps.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "fixture.h"
#include "foundation/random.h"
#include "tests/support/support.h"

using phys_test::BulletPeer;
using phys_test::Numbers;
using phys_test::Scene;

namespace {

// Drops a sphere of radius 0.5 from `height` above a floor of restitution
// e (no friction). Each bounce gives its apex height over the height it fell
// from, both measured from where the sphere turned: the step answers a
// contact at the sub-step after it begins, so the sphere turns up to two
// sub-steps' travel (2 |v| h) below the floor, a matter of step size and not
// of restitution.
std::vector<float> EngineApexRatios(float e, float height, int bounces, float* lastApex) {
  Scene s;
  phys_test::AddFloor(*s.world, e, 0);
  // Ten slow sub-steps before rest: a sphere passes its apex moving.
  s.world->setStaticDeterminationMethod(10);
  CPhysicBody* b = s.Sphere({0, -(height + 0.5f), 0}, 0.5f);
  b->accumulateImpulse = 1;
  b->force = {0, 9.81f, 0};
  b->velocity = {0, 0.05f, 0};  // moving, so it is not put to rest before it falls
  s.Add(b);
  std::vector<float> ratios;
  float fell = height, deepest = 0, last = b->position.y;
  bool rising = false;
  for (int k = 0; k < 60 * 60 && (int)ratios.size() < bounces; k++) {
    s.Steps(1);
    const float y = b->position.y, below = y + 0.5f;
    if (below > deepest) deepest = below;
    if (y < last) rising = true;
    if (rising && y > last) {
      const float apex = -last - 0.5f;
      ratios.push_back((apex + deepest) / (fell + deepest));
      *lastApex = apex;
      fell = apex;
      deepest = 0;
      rising = false;
    }
    last = y;
  }
  return ratios;
}

constexpr float kDrop = 20;

TEST(PhysicPeers, BounceApexRatiosAgainstTheClosedFormAndBullet) {
  for (float e : {0.3f, 0.6f, 1.0f}) {
    SCOPED_TRACE("e = " + std::to_string(e));
    const int n = e == 1.0f ? 10 : 1;
    float lastApex = 0;
    const std::vector<float> ratios = EngineApexRatios(e, kDrop, n, &lastApex);
    ASSERT_EQ((int)ratios.size(), n);
    const float ratio = ratios[0];
    EXPECT_NEAR(ratio, e * e, 0.03f * e * e);
    if (e == 1.0f) {
      EXPECT_NEAR(lastApex, kDrop, 0.02f * kDrop);  // energy kept within 2 % over 10 bounces
    }
    const std::vector<float> peer = BulletPeer("bounce " + std::to_string(e) + " 0.5 " + std::to_string(kDrop) + " 1");
    ASSERT_EQ(peer.size(), 1u) << "the Bullet peer did not run";
    std::printf("e %.1f: engine %.5f, Bullet %.5f\n", e, ratio, peer[0] / kDrop);
    EXPECT_NEAR(ratio, peer[0] / kDrop, 0.05f * e * e);
  }
}

// A falling body of this engine: gravity in every sub-step (the force of
// the last sub-step carries over), moving from the start.
CPhysicBody* Faller(Scene& s, CVector p, float r, float mass, float e) {
  CPhysicBody* b = s.Sphere(p, r, mass, e);
  b->accumulateImpulse = 1;
  b->force = {0, 9.81f * mass, 0};
  b->velocity = {0, 0.05f, 0};
  return b;
}

float Rand01() { return DudedIzov::alea() / 32767.0f; }

TEST(PhysicPeers, FreeFlightEqualsNumpysSumAndTheParabola) {
  Scene s;
  pos_RAND = 0;
  std::string input = "120 10 " + std::to_string(1.0f / 60) + " 9.81\n";
  for (int k = 0; k < 20; k++) {
    const CVector p{Rand01() * 20 - 10, Rand01() * 20 - 10, Rand01() * 20 - 10};
    const CVector v{Rand01() * 10 - 5, Rand01() * 10 - 5, Rand01() * 10 - 5};
    CPhysicBody* b = Faller(s, p, 0.5f, 1, 0.5f);
    b->velocity = v;
    s.Add(b);
    char line[160];
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g\n", p.x, p.y, p.z, v.x, v.y, v.z);
    input += line;
  }
  std::vector<CVector> start, v0;
  for (int i = 0; i < s.world->bodyCount; i++) {
    start.push_back(s.world->bodies[i]->position);
    v0.push_back(s.world->bodies[i]->velocity);
  }
  s.Steps(120);
  const std::string path = testing::TempDir() + "free_flight_input.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  const std::vector<float> ref =
      Numbers(qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/physics/peers/free_flight.py < " + path));
  ASSERT_EQ((int)ref.size(), 3 * s.world->bodyCount) << "the numpy reference did not run";
  const float t = 2, h = 1.0f / 600;
  for (int i = 0; i < s.world->bodyCount; i++) {
    const CVector p = s.world->bodies[i]->position;
    const CVector want{ref[3 * i], ref[3 * i + 1], ref[3 * i + 2]};
    EXPECT_LE((p - want).Norme(), 1e-4f * want.Norme()) << i;
    const CVector parabola = start[i] + v0[i] * t + CVector{0, 0.5f * 9.81f * t * t, 0};
    const float vmax = (v0[i] + CVector{0, 9.81f * t, 0}).Norme();
    EXPECT_LE((p - parabola).Norme(), h * vmax) << i;
  }
}

TEST(PhysicPeers, HeadOnSpheresKeepMomentum) {
  struct Case {
    float m1, m2, v1, v2, e;
  };
  const Case cases[] = {{1, 3, 2, -1, 0.5f}, {1, 1, 3, -3, 1}, {2, 1, 1, 0.2f, 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.m1) + " " + std::to_string(c.m2));
    Scene s;
    s.world->SetGravity(0);
    CPhysicBody* a = s.Sphere({-1.2f, -5, 0}, 1, c.m1, c.e);
    CPhysicBody* b = s.Sphere({1.2f, -5, 0}, 1, c.m2, c.e);
    a->velocity = {c.v1, 0, 0};
    b->velocity = {c.v2, 0, 0};
    // A spin about the line of centres moves no contact point, but makes
    // both bodies count as moving ones, which answer each other's speed.
    a->angularVelocity = b->angularVelocity = {0.5f, 0, 0};
    s.Add(a);
    s.Add(b);
    s.Steps(60);
    const float p0 = c.m1 * c.v1 + c.m2 * c.v2;
    const float p1 = c.m1 * a->velocity.x + c.m2 * b->velocity.x;
    EXPECT_NEAR(p1, p0, 1e-4f * std::max(1.0f, std::fabs(p0)));
    const float d = c.v1 - c.v2, M = c.m1 + c.m2;
    const float w1 = (p0 - c.m2 * c.e * d) / M, w2 = (p0 + c.m1 * c.e * d) / M;
    EXPECT_NEAR(a->velocity.x, w1, 0.02f * std::fabs(w1) + 1e-4f);
    EXPECT_NEAR(b->velocity.x, w2, 0.02f * std::fabs(w2) + 1e-4f);
  }
}

TEST(PhysicPeers, DroppedSpheresRestOnTheFloorAsInBullet) {
  Scene s;
  phys_test::AddFloor(*s.world, 0.3f, 0.3f);
  s.world->setStaticDeterminationMethod(10);
  pos_RAND = 0;
  std::string input;
  for (int k = 0; k < 100; k++) {
    const float x = (k % 10) * 3.0f + Rand01(), z = (k / 10) * 3.0f + Rand01();
    const float r = 0.3f + 0.4f * Rand01(), height = r + 0.5f + 2.5f * Rand01();
    s.Add(Faller(s, {x, -height, z}, r, 1, 0.3f));
    input += std::to_string(x) + " " + std::to_string(height) + " " + std::to_string(z) + " " + std::to_string(r) + "\n";
  }
  int steps = 0;
  auto allResting = [&] {
    for (int i = 0; i < s.world->bodyCount; i++)
      if (!s.world->bodies[i]->resting) return false;
    return true;
  };
  while (steps < 300 && !allResting()) {
    s.Steps(1);
    steps++;
  }
  EXPECT_TRUE(allResting()) << "after " << steps << " steps";
  const std::vector<float> peer = BulletPeer("rest 0.3 5", input);
  ASSERT_EQ((int)peer.size(), s.world->bodyCount) << "the Bullet peer did not run";
  float worst = 0;
  for (int i = 0; i < s.world->bodyCount; i++) {
    const CPhysicBody& b = *s.world->bodies[i];
    const float height = -b.position.y;
    EXPECT_GE(height, b.radius - 0.01f) << i;
    EXPECT_NEAR(height, peer[i], 0.02f) << i;
    worst = std::max(worst, std::fabs(height - peer[i]));
  }
  std::printf("rested after %d steps; worst height difference from Bullet %.5f\n", steps, worst);
}

}  // namespace
