// The step (integration, rest, broad phase, order, guards) and the contact
// response of one body.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "fixture.h"
#include "foundation/random.h"

using phys_test::Scene;

namespace {

TEST(PhysicStep, BroadPhasePairsAndHeightOrder) {
  Scene s;
  CPhysic& w = *s.world;
  w.SetGravity(0);
  s.Add(s.Sphere({0, 0, 0}, 1));
  s.Add(s.Sphere({3, 3, 3}, 1));        // 3 apart on every axis: not paired
  s.Add(s.Sphere({-1.9f, -1.9f, -1.9f}, 1));  // 1.9 apart: paired
  s.Steps(1);
  EXPECT_EQ(w.pairTable[0 * PHYSIC_MAX_BODIES + 1], 0);
  EXPECT_EQ(w.pairTable[0 * PHYSIC_MAX_BODIES + 2], 1);
  EXPECT_EQ(w.pairTable[2 * PHYSIC_MAX_BODIES + 0], 1);
  EXPECT_EQ(w.pairTable[1 * PHYSIC_MAX_BODIES + 1], 1);

  // A long cylinder pairs on the sphere around its whole length: a ball
  // near one end, 2.3 from its centre, is paired though the cylinder's
  // radius (0.2) and the ball's (0.3) are far short.
  Scene c;
  c.world->SetGravity(0);
  CPhysicBody* rod = c.Body();
  rod->IsACylinder();
  rod->InitCylinder(0.2f, 4, {1, 0, 0});
  rod->SetMass(1);
  rod->orientation.Id();
  rod->InertiaTensor();
  c.Add(rod);
  c.Add(c.Sphere({2.3f, 0, 0}, 0.3f));
  c.Steps(1);
  EXPECT_EQ(c.world->pairTable[0 * PHYSIC_MAX_BODIES + 1], 1);

  // Highest y first; equal heights in the order the exchange sort leaves
  // them (not a stable order).
  Scene t;
  for (float y : {1.0f, 1.0f, 2.0f, 5.0f, -3.0f, 9.0f}) t.Add(t.Sphere({y * 10, y, 0}, 0.1f));
  t.world->SetGravity(0);
  t.Steps(1);
  const int want[] = {5, 3, 2, 1, 0, 4};
  for (int k = 0; k < 6; k++) EXPECT_EQ(t.world->heightOrder[k].index, want[k]) << k;
}

// The broad phase and the height order against the all-pairs walk and the
// exchange sort they stand for: bodies on a half-unit grid (pairs exactly at
// their reach, equal heights), varied radii, speeds and forces, a body whose
// force is infinite (its margin reaches every body) and one whose speed is
// NaN (it pairs with none); heights all different, with ties, and rising
// with the index but for one tie (the exchange sort's costliest order).
TEST(PhysicStep, SweptPairsAndSortedHeightsMatchTheirWalks) {
  std::mt19937 rng(7);
  auto pick = [&rng](int k) { return std::uniform_int_distribution<int>(0, k - 1)(rng); };
  for (int order : {0, 1, 2, 3}) {
    SCOPED_TRACE(order == 0   ? "all heights different"
                 : order == 1 ? "equal heights"
                 : order == 2 ? "rising heights"
                              : "equal heights, some not a number");
    Scene s;
    CPhysic& w = *s.world;
    const int n = 400;
    for (int i = 0; i < n; i++) {
      float y = order == 1 || order == 3 ? 0.5f * float(pick(12)) : 0.5f * float(pick(24)) + 1e-3f * float(i);
      if (order == 2) y = 0.01f * float(i == 1 ? 0 : i);
      if (order == 3 && i % 37 == 3) y = NAN;
      CPhysicBody* b = s.Sphere({0.5f * float(pick(40)), y, 0.5f * float(pick(8))}, 0.25f * float(1 + pick(4)));
      b->velocity = {float(pick(5)) - 2, 0, float(pick(3)) - 1};
      b->force = {0, float(pick(200)), 0};
      s.Add(b);
    }
    w.bodies[17]->force.x = INFINITY;
    w.bodies[42]->velocity.z = NAN;
    w.SetGravity(0);
    std::vector<HeightEntry> want(static_cast<size_t>(n));
    for (int j = 0; j < n; j++) want[size_t(j)] = {w.bodies[j]->position.y, j};
    // Where the broad phase puts each body after the step's time, and its
    // margin, from the state the step starts with.
    const float T = 1.0f / 60.0f;
    std::vector<CVector> at(static_cast<size_t>(n));
    std::vector<float> margin(static_cast<size_t>(n)), reach(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      const CPhysicBody& b = *w.bodies[i];
      at[size_t(i)] = b.position + b.velocity * T;
      margin[size_t(i)] = b.inverseMass * T * T * b.force.Norme();
      reach[size_t(i)] = b.PairRadius();
    }
    s.Steps(1);
    int pairs = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        bool paired = i == j;
        if (i != j) {
          const size_t a = size_t(i < j ? i : j), c = size_t(i < j ? j : i);
          const float r = reach[a] + reach[c] + margin[a] + margin[c];
          const CVector d = at[a] - at[c];
          paired = std::fabs(d.x) < r && std::fabs(d.y) < r && std::fabs(d.z) < r;
        }
        pairs += paired && i < j;
        ASSERT_EQ(w.pairTable[i * PHYSIC_MAX_BODIES + j], paired ? 1 : 0) << i << " " << j;
      }
    EXPECT_GT(pairs, n);  // the grid pairs many, the infinite reach n - 2 alone

    for (size_t k = 0; k < want.size(); k++)
      for (size_t l = k + 1; l < want.size(); l++)
        if (want[k].height < want[l].height) std::swap(want[k], want[l]);
    for (int k = 0; k < n; k++) ASSERT_EQ(w.heightOrder[k].index, want[size_t(k)].index) << k;
  }
}

TEST(PhysicStep, IntegrationRestAndImpulse) {
  Scene s;
  CPhysic& w = *s.world;
  // The first sub-step of a step takes only the force made from the
  // impulse; gravity acts in the nine others.
  CPhysicBody* b = s.Sphere({0, -100, 0}, 1, 2);
  b->impulse = {0, 2 * 9.81f, 0};
  s.Add(b);
  s.Steps(1);
  EXPECT_NEAR(b->velocity.y, 9.81f * (1 + 9.0f / 600), 1e-4f);

  // A still body without impulse rests at its first integration.
  CPhysicBody* still = s.Sphere({50, -100, 0}, 1);
  still->staticCountdown = 0;
  s.Add(still);
  s.Steps(1);
  EXPECT_EQ(still->resting, 1);
  EXPECT_FLOAT_EQ(still->position.y, -100);

  // With a rest determination of 2, the third slow sub-step rests the body.
  w.setStaticDeterminationMethod(2);
  CPhysicBody r;
  r.SetMass(1);
  r.velocity = {1, 0, 0};
  w.Calculate(&r, 0.01f);
  EXPECT_EQ(r.staticCountdown, 2);
  r.velocity = {0.01f, 0, 0};
  int rested = 0;
  for (int k = 1; k <= 3 && !rested; k++) {
    w.Calculate(&r, 0.01f);
    if (r.resting) rested = k;
  }
  EXPECT_EQ(rested, 3);

  // With fixAfterStep clear the placement stays as it was.
  w.fixAfterStep = 0;
  b->placement.m[12] = 77;
  s.Steps(1);
  EXPECT_FLOAT_EQ(b->placement.m[12], 77);
}

TEST(PhysicStep, BadSettingsAndNonFiniteBodies) {
  struct Case {
    int iterations;
    float interval;
    const char* message;
  };
  const Case cases[] = {
      {0, 1.0f / 60, "1 to 1000 sub-steps"},      {-1, 1.0f / 60, "1 to 1000 sub-steps"},
      {1001, 1.0f / 60, "1 to 1000 sub-steps"},   {10, 0, "finite and positive"},
      {10, -1, "finite and positive"},            {10, NAN, "finite and positive"},
      {10, INFINITY, "finite and positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.iterations) + " " + std::to_string(c.interval));
    Scene s;
    CPhysicBody* b = s.Sphere({0, -5, 0}, 1);
    b->velocity = {1, 1, 1};
    s.Add(b);
    s.world->SetIterations(c.iterations);
    s.world->SetTimeInterval(c.interval);
    s.Steps(3);
    EXPECT_FLOAT_EQ(b->position.x, 0);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_NE(s.messages[0].find(c.message), std::string::npos);
  }
  // The constructor's count steps.
  CPhysic fresh;
  EXPECT_EQ(fresh.iterations, 1);

  // A body that turns non-finite takes back its start-of-step state and
  // rests; the others go on; one message per body.
  Scene s;
  CPhysicBody* bad = s.Sphere({0, -5, 0}, 1);
  CPhysicBody* good = s.Sphere({10, -5, 0}, 1);
  good->velocity = {1, 0, 0};
  s.Add(bad);
  s.Add(good);
  for (int k = 0; k < 3; k++) {
    bad->velocity = {0, NAN, 0};
    s.Steps(1);
    EXPECT_FLOAT_EQ(bad->position.y, -5);
    EXPECT_EQ(bad->resting, 1);
    EXPECT_TRUE(std::isfinite(bad->placement.m[13]));
  }
  EXPECT_GT(good->position.x, 10);
  EXPECT_EQ(s.messages.size(), 1u);
}

TEST(PhysicStep, RestingBodyWokenByAMovingOne) {
  Scene s;
  CPhysic& w = *s.world;
  w.SetIterations(1);
  CPhysicBody* sleeper = s.Sphere({0, -5, 0}, 1);
  sleeper->resting = 1;
  CPhysicBody* mover = s.Sphere({1.5f, -5, 0}, 1);
  mover->velocity = {-1, 0, 0};
  s.Add(sleeper);
  s.Add(mover);
  w.SetGravity(0);
  s.Steps(1);
  EXPECT_EQ(sleeper->resting, 0);
  EXPECT_EQ(sleeper->staticCountdown, 2);  // rest determination 1, plus 1
}

// Seeded spheres over a floor, stepped; the same twice gives the same bits.
std::vector<CVector> SeededRun() {
  Scene s;
  phys_test::AddFloor(*s.world, 0.5f, 0.3f);
  pos_RAND = 1;
  for (int k = 0; k < 40; k++) {
    const float x = DudedIzov::alea() / 3276.8f, z = DudedIzov::alea() / 3276.8f;
    CPhysicBody* b = s.Sphere({x, -1 - DudedIzov::alea() / 8192.0f, z}, 0.5f, 1, 0.5f);
    b->impulse = {0, 9.81f, 0};
    s.Add(b);
  }
  s.Steps(120);
  std::vector<CVector> out;
  for (int i = 0; i < s.world->bodyCount; i++) out.push_back(s.world->bodies[i]->position);
  return out;
}

TEST(PhysicStep, TwoRunsAreBitIdentical) {
  const std::vector<CVector> a = SeededRun(), b = SeededRun();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(CVector)), 0);
}

// One body's contact response run directly, after the matrices and tables
// the step would have filled.
struct Response : Scene {
  void Ready(float h) {
    CPhysic& w = *world;
    w.subStepTime = h;
    Place();
    const int n = w.bodyCount;
    for (int i = 0; i < n; i++) {
      CPhysicBody* b = w.bodies[i];
      b->inverseInertiaWorld = b->inverseInertia;
      w.heightOrder[i] = {b->position.y, i};
      w.velocitySnapshot[i] = b->velocity;
      for (int j = 0; j < n; j++) w.pairTable[i * PHYSIC_MAX_BODIES + j] = 1;
    }
    w.ClearLinks();
    w.BuildPairLists();
  }
};

TEST(ContactResponse, PlaneImpulseRestingContactAndEvents) {
  struct Case {
    const char* what;
    float vy;
    float wantForceY;  // after the response, from a start of 0
    int flags;
  };
  const float h = 0.01f, m = 2;
  const Case cases[] = {
      {"approach at 3", 3, -1.3f * 3 * m / h, 1},
      {"approach at 0.05", 0.05f, -1.3f * 0.05f * m / h, 5},
      {"touching, not approaching", 5e-6f, 0, 5},
      {"leaving", -1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response r;
    r.world->enableEvents();
    phys_test::AddFloor(*r.world, 0.3f, 0);
    CPhysicBody* b = r.Sphere({0, -0.9f, 0}, 1, m);
    b->velocity = {0, c.vy, 0};
    r.Add(b);
    r.Ready(h);
    b->force = {0, c.vy == 5e-6f ? 19.62f : 0, 0};
    r.world->ProcessBodyCollisions(0, 0);
    EXPECT_NEAR(b->force.y, c.wantForceY, 1e-2f);
    EXPECT_NEAR(b->force.x, 0, 1e-4f);
    EXPECT_EQ(b->contactFlags, 1);
    if (c.flags < 0) {
      EXPECT_TRUE(r.world->eventLists[0].empty());
    } else {
      ASSERT_EQ(r.world->eventLists[0].size(), 1u);
      EXPECT_EQ(r.world->eventLists[0][0].flags, c.flags);
      EXPECT_EQ(r.world->eventLists[0][0].kind, EVENT_PLANE);
      EXPECT_NEAR(r.world->eventLists[0][0].normalSpeed, -c.vy, 1e-6f);
    }
  }
}

TEST(ContactResponse, WaterPlanesBuoyAndDamp) {
  for (auto [viscosity, factor] : {std::pair{20.0f, 0.9915f}, {2.0f, 0.9975f}}) {
    Response r;
    r.world->AddPlanWater(0, 1, 0, 0, viscosity, 0.3f);  // water below y = 0
    CPhysicBody* b = r.Sphere({0, 0.5f, 0}, 1);
    b->velocity = {1, 0, 0};
    r.Add(b);
    r.Ready(0.01f);
    b->force = {0, 0, 0};
    r.world->ProcessBodyCollisions(0, 0);
    EXPECT_FLOAT_EQ(b->velocity.x, factor);
    EXPECT_NEAR(b->force.y, -4 * 0.5f * 1 / 0.01f, 1e-3f);  // the radius's area, no impulse
    EXPECT_EQ(b->contactFlags, 0);
  }
}

TEST(ContactResponse, BodyPairsSkippedMarkedAndIgnored) {
  struct Case {
    const char* what;
    uint8_t ignore, jointedA, jointedB;
    int groupB;
    int wantFlags;
  };
  const Case cases[] = {
      {"touching", 0, 0, 0, 0, 2},
      {"ignoring bodies", 1, 0, 0, 0, 0},
      {"other jointed, same group", 0, 0, 1, 0, 0},
      {"other jointed, another group", 0, 0, 1, 7, 2},
      {"only this one jointed", 0, 1, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response r;
    CPhysicBody* a = r.Sphere({0, -5, 0}, 1);
    CPhysicBody* b = r.Sphere({0, -3.5f, 0}, 1);
    CPhysicBody* far = r.Sphere({10, -5, 0}, 1);
    a->ignoreBodies = c.ignore;
    b->group = c.groupB;
    a->velocity = {0, 1, 0};
    r.world->addTemporary(a, c.jointedA);
    r.world->addTemporary(b, c.jointedB);
    r.Add(far);
    r.Ready(0.01f);
    r.world->ProcessBodyCollisions(0, 0);
    r.world->ApplyMarks();  // the end of the phase
    EXPECT_EQ(a->contactFlags, c.wantFlags);
    EXPECT_EQ(a->support, c.wantFlags ? b : nullptr);
    // The far body was tested apart: marked both ways, unless bodies are
    // ignored altogether.
    EXPECT_EQ(r.world->linkTable[0 * PHYSIC_MAX_BODIES + 2], c.ignore ? 0 : 1);
    EXPECT_EQ(r.world->linkTable[2 * PHYSIC_MAX_BODIES + 0], c.ignore ? 0 : 1);
  }
}

}  // namespace
