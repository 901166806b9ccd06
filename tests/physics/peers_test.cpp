// The step against outside references: numpy's sums of the same update,
// closed forms, and Bullet running the same scenes (peers/bullet_peer.cpp).
// Every scene steps at 1/60 s with 10 sub-steps.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "fixture.h"
#include "foundation/random.h"
#include "tests/support/support.h"

using phys_test::Scene;

namespace {

std::vector<float> Numbers(const std::string& text) {
  std::vector<float> out;
  std::istringstream in(text);
  float v;
  while (in >> v) out.push_back(v);
  return out;
}

std::vector<float> BulletPeer(const std::string& args, const std::string& input = "") {
  std::string cmd = std::string(QOR_BULLET_PEER) + " " + args;
  if (!input.empty()) {
    const std::string path = testing::TempDir() + "bullet_peer_input.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return {};
    std::fputs(input.c_str(), f);
    std::fclose(f);
    cmd += " < " + path;
  }
  return Numbers(qor_test::run_output(cmd));
}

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

}  // namespace
