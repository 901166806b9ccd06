// Joints: chain building and refusals, the numbering of bodies and rows,
// the assembled rows, and the solver's passes against closed forms and
// numpy's solve of the same system.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "foundation/log.h"
#include "foundation/matrixmxn.h"
#include "physics/chainsystem.h"
#include "physics/motion.h"

using phys_test::NumpyPeer;
using phys_test::Scene;

namespace {

constexpr float kPi = 3.14159265f;

TEST(Joints, BodyListsRowsAndNumbering) {
  Scene s;
  CPhysic& w = *s.world;
  CPhysicBody* A = s.Sphere({0, 0, 0}, 0.5f);
  CPhysicBody* B = s.Sphere({1, 0, 0}, 0.5f);
  CPhysicBody* C = s.Sphere({2, 0, 0}, 0.5f);

  // One fixed joint: A and the marker, 4 rows, a 16 x 16 system.
  CPhysicJoint* f = w.AddBaseJointFixed({0, -1, 0}, A, {0, -1, 0});
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->setupJacobian(), 4);
  EXPECT_EQ(f->bodyListCount, 2);
  EXPECT_EQ(f->bodies[0], A);
  EXPECT_EQ(f->bodies[1], &FIXED);
  EXPECT_EQ(6 * f->nbBodies + f->nbRows, 16);
  EXPECT_EQ(FIXED.ownedByJoint, 1);
  EXPECT_EQ(A->jointed, 1);
  EXPECT_EQ(A->anchorCount, 1);
  EXPECT_FLOAT_EQ(A->anchorDirections[0].y, -1);
  // A second fixed joint on A: A once, the marker twice, 8 rows.
  ASSERT_NE(f->Fixe({1, -1, 0}, A, {1, -1, 0}), nullptr);
  EXPECT_EQ(f->setupJacobian(), 8);  // and the row tables are made anew (ASan)
  EXPECT_EQ(f->bodyListCount, 3);
  EXPECT_EQ(f->bodies[2], &FIXED);

  // A-B of kind 1 then B-C of kind 4: A, B, C; rows at 0 and 4; 7 rows.
  CPhysicJoint* h = w.AddBaseJoint(A, B, {0.5f, 0, 0}, {-0.5f, 0, 0});
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->AddJointBall(B, C, {0.5f, 0, 0}, {-0.5f, 0, 0}), nullptr);
  EXPECT_EQ(h->setupJacobian(), 7);
  EXPECT_EQ(h->bodyListCount, 3);
  EXPECT_EQ(h->bodies[0], A);
  EXPECT_EQ(h->bodies[1], B);
  EXPECT_EQ(h->bodies[2], C);
  EXPECT_EQ(h->rowOffsets[0], 0);
  EXPECT_EQ(h->rowOffsets[1], 4);
  EXPECT_EQ(h->rowCounts[1], 3);
  EXPECT_EQ(C->jointSlot, 2);
  ASSERT_NE(h->AddJoint(C, A, {}, {}), nullptr);
  EXPECT_EQ(h->Nbre(), 3);
  EXPECT_EQ(h->next->next->index, 2);
  EXPECT_EQ(w.jointCount, 2);
  // del takes every entry of a body out of the list, keeping the order.
  h->NbreOp();
  EXPECT_EQ(h->del(B), 2);
  EXPECT_EQ(h->bodies[1], C);
}

TEST(Joints, RefusedJointsLeaveChainsAndBodiesAsTheyWere) {
  Scene s;
  CPhysic& w = *s.world;
  CPhysicBody* A = s.Sphere({0, 0, 0}, 0.5f);
  CPhysicBody* B = s.Sphere({1, 0, 0}, 0.5f);
  EXPECT_EQ(CPhysicJoint::Make(0, A, B, {}, {}, {}, {}, {}, 1, nullptr), nullptr);
  EXPECT_EQ(CPhysicJoint::Make(8, A, B, {}, {}, {}, {}, {}, 1, nullptr), nullptr);
  EXPECT_EQ(w.AddBaseJoint(nullptr, B, {}, {}), nullptr);
  EXPECT_EQ(w.AddBaseJoint(A, nullptr, {}, {}), nullptr);
  EXPECT_EQ(A->jointed, 0);
  EXPECT_EQ(w.jointCount, 0);

  // 32 anchor directions per body.
  for (int k = 0; k < BODY_MAX_ANCHORS; k++) ASSERT_NE(w.AddBaseJointFixed({}, A, {1, 0, 0}), nullptr) << k;
  EXPECT_EQ(w.AddBaseJointFixed({}, A, {1, 0, 0}), nullptr);
  EXPECT_EQ(w.AddBaseJoint(A, B, {}, {}), nullptr);
  EXPECT_EQ(B->anchorCount, 0);
  EXPECT_EQ(w.jointCount, BODY_MAX_ANCHORS);
  // A chain's list holds 32 entries: a fixed joint's marker counts each time.
  CPhysicJoint* head = w.AddBaseJointFixed({}, B, {});
  for (int k = 1; k < JOINT_MAX_BODIES - 1; k++) ASSERT_NE(head->Fixe({}, B, {}), nullptr) << k;
  EXPECT_EQ(head->Fixe({}, B, {}), nullptr);
  EXPECT_EQ(head->Nbre(), 31);

  // 32 entries in a chain's body list: 31 spheres and the marker, then no
  // more.
  std::vector<CPhysicBody*> many;
  for (int k = 0; k < 33; k++) many.push_back(s.Sphere({(float)k, 0, 0}, 0.1f));
  CPhysicJoint* chain = w.AddBaseJointFixed({}, many[0], {});
  for (int k = 1; k < 31; k++) ASSERT_NE(chain->AddJointBall(many[(size_t)k - 1], many[(size_t)k], {}, {}), nullptr);
  EXPECT_EQ(chain->AddJointBall(many[30], many[31], {}, {}), nullptr);
  EXPECT_EQ(many[31]->jointed, 0);
  chain->NbreOp();
  EXPECT_EQ(chain->bodyListCount, 32);

  // 2,048 chains in a world.
  while (w.jointCount < PHYSIC_MAX_JOINTS) ASSERT_NE(w.AddBaseJointFixed({}, s.Body(), {}), nullptr);
  CPhysicBody* late = s.Body();
  EXPECT_EQ(w.AddBaseJointFixed({}, late, {}), nullptr);
  EXPECT_EQ(late->anchorCount, 0);
  EXPECT_EQ(w.jointCount, PHYSIC_MAX_JOINTS);
}

TEST(Joints, AssembledRows) {
  // A spring of stiffness 3 between A and B: linear entries +3 for A and
  // -3 for B in the point rows, the twist rows unscaled and not negated.
  Scene s;
  CPhysic& w = *s.world;
  CPhysicBody* A = s.Sphere({0, 0, 0}, 0.5f);
  CPhysicBody* B = s.Sphere({2, 0, 0}, 0.5f);
  s.Add(A);
  s.Add(B);
  s.Place();
  CPhysicJoint* j = w.AddBaseJointSpring(A, B, {1, 0.5f, 0}, {-1, 0.25f, 0}, 3);
  ASSERT_NE(j, nullptr);
  EXPECT_FLOAT_EQ(j->restLength, 2);
  EXPECT_FLOAT_EQ(j->springFactor, 0);
  j->setupJacobian();
  CMatrix_MxN m;
  m.Init(16, 16);
  j->BigJacobianPatch(m, 12, 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(m.at(12 + i, 3 + i), 3) << i;
    EXPECT_FLOAT_EQ(m.at(12 + i, 9 + i), -3) << i;
    EXPECT_FLOAT_EQ(m.at(3 + i, 12 + i), -3) << i;  // -J^T
  }
  // Point rows of A: (0, r.z, -r.y) ... with r = (1, 0.5, 0); of B negated.
  EXPECT_FLOAT_EQ(m.at(12, 2), -0.5f);
  EXPECT_FLOAT_EQ(m.at(12, 8), 0.25f);
  EXPECT_FLOAT_EQ(m.at(2, 12), 0.5f);
  // Twist rows: A's arm and B's arm as they are.
  EXPECT_FLOAT_EQ(m.at(15, 0), 1);
  EXPECT_FLOAT_EQ(m.at(15, 1), 0.5f);
  EXPECT_FLOAT_EQ(m.at(15, 6), -1);
  EXPECT_FLOAT_EQ(m.at(15, 7), 0.25f);
  EXPECT_FLOAT_EQ(m.at(15, 15), 0);
}

// A body of the world, jointed, still and free of forces. The joints' rest
// test would put a body that starts still to rest at once: it gets a long
// countdown.
CPhysicBody* Still(Scene& s, CVector p, float r = 0.5f, float mass = 1) {
  CPhysicBody* b = s.Sphere(p, r, mass);
  b->staticCountdown = 1000;
  s.world->addTemporary(b, true);
  return b;
}

TEST(JointSolve, PassesOfOneSubStep) {
  {
    // A fixed joint whose anchor is the centre, the body moved by e from
    // the point: one call brings it back by exactly -e, orientation kept.
    Scene s;
    CPhysicBody* A = Still(s, {0.3f, -0.2f, 0.1f});
    ASSERT_NE(s.world->AddBaseJointFixed({0, 0, 0}, A, {0, 0, 0}), nullptr);
    s.Place();
    s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
    EXPECT_NEAR(A->position.Norme(), 0, 1e-6f);
    EXPECT_FLOAT_EQ(A->orientation.s, 1);
  }
  {
    // Joint friction 0.5 halves the spin before the solve; 0 keeps it. A
    // ball joint at the centres of two bodies leaves spin free.
    for (float d : {0.5f, 0.0f}) {
      Scene s;
      CPhysicBody* A = Still(s, {0, 0, 0});
      CPhysicBody* B = Still(s, {0, 0, 0});
      A->angularVelocity = {0, 0, 2};
      A->jointFriction = d;
      ASSERT_NE(s.world->AddBaseJointBall(A, B, {0, 0, 0}, {0, 0, 0}), nullptr);
      s.Place();
      s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
      EXPECT_NEAR(A->angularVelocity.z, 2 * (1 - d), 1e-5f) << d;
    }
  }
  {
    // A ball joint pulled apart: after the velocity solve both anchors move
    // alike (for the lever arms of the sub-step's start).
    Scene s;
    CPhysicBody* A = Still(s, {0, 0, 0});
    CPhysicBody* B = Still(s, {1, 0.2f, 0});
    A->force = {-10, 3, 0};
    B->force = {10, 0, 1};
    ASSERT_NE(s.world->AddBaseJointBall(A, B, {0.5f, 0.1f, 0}, {-0.5f, -0.1f, 0}), nullptr);
    s.Place();
    s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
    const CVector a = A->velocity + cross(A->angularVelocity, CVector{0.5f, 0.1f, 0});
    const CVector b = B->velocity + cross(B->angularVelocity, CVector{-0.5f, -0.1f, 0});
    EXPECT_NEAR((a - b).Norme(), 0, 1e-5f);
    EXPECT_GT(A->velocity.Norme() + A->angularVelocity.Norme(), 1e-3f);
  }
  {
    // A bend limit of pi/16 on arms 90 degrees away from opposite bends
    // A's friction axis by (pi/2 - pi/16) along the arms' normal.
    Scene s;
    CPhysicBody* A = Still(s, {0, 0, 0});
    CPhysicBody* B = Still(s, {1, -1, 0});
    CPhysicJoint* j = s.world->AddBaseJointBall(A, B, {1, 0, 0}, {0, 1, 0});
    ASSERT_NE(j, nullptr);
    j->limit = kPi / 16;
    s.Place();
    s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
    EXPECT_NEAR(A->frictionAxis.z, kPi / 2 - kPi / 16, 1e-5f);
    EXPECT_NEAR(A->frictionAxis.x, 0, 1e-6f);
    EXPECT_NEAR(B->frictionAxis.Norme(), 0, 1e-6f);
  }
  {
    // Relaxation of a lone kind-1 joint 1.3 apart, kept length 1: the
    // excess shrinks by 28/30 a sweep, 16 sweeps a call.
    Scene s;
    CPhysicBody* A = Still(s, {0, 0, 0});
    CPhysicBody* B = Still(s, {1.3f, 0, 0});
    CPhysicJoint* j = s.world->AddBaseJoint(A, B, {0, 0, 0}, {0, 0, 0});
    j->relaxation = 1;
    j->relaxLength = 1;
    s.Place();
    s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
    EXPECT_NEAR((B->position - A->position).Norme(), 1.09947f, 1e-4f);
    // Two bodies at one place sit the sweep out instead of dividing by 0.
    B->position = A->position;
    s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
    EXPECT_TRUE(std::isfinite(A->position.x));
    EXPECT_FLOAT_EQ(B->position.x, A->position.x);
  }
  {
    // A slow body with staticCountdown 2 rests on the third call; one that
    // accumulates impulses never does. A chain of immovable bodies only.
    Scene s;
    CPhysicBody* A = Still(s, {0, 0, 0});
    CPhysicBody* B = Still(s, {1, 0, 0});
    B->accumulateImpulse = 1;
    A->staticCountdown = B->staticCountdown = 2;
    ASSERT_NE(s.world->AddBaseJointBall(A, B, {0.5f, 0, 0}, {-0.5f, 0, 0}), nullptr);
    s.Place();
    for (int call = 1; call <= 3; call++) {
      s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
      EXPECT_EQ(A->resting, call == 3 ? 1 : 0) << call;
      EXPECT_EQ(B->resting, 0) << call;
    }
    A->ownedByJoint = B->ownedByJoint = 1;
    A->velocity = {1, 0, 0};
    s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
    EXPECT_FLOAT_EQ(A->position.x, 0);
    A->ownedByJoint = B->ownedByJoint = 0;
  }
}

TEST(JointSolve, ChainsWithoutASolutionKeepTheirStart) {
  // A NaN force, a partner of no mass and no inertia (its mass block has
  // no inverse: the full system is solved, and it has no solution either),
  // and a fixed joint doubled (rows that repeat others): the chain's
  // bodies keep the state of the sub-step's start, and the step says so once.
  enum Case { kNanForce, kMassless, kDoubled };
  for (Case c : {kNanForce, kMassless, kDoubled}) {
    SCOPED_TRACE(c);
    Scene s;
    CPhysicBody* A = Still(s, {0.3f, -0.2f, 0.1f});
    A->velocity = {0.5f, 0, 0};
    A->force = {0, 9.81f, 0};
    CPhysicJoint* h = s.world->AddBaseJointFixed({0, -1, 0}, A, {0, -1, 0});
    ASSERT_NE(h, nullptr);
    if (c == kNanForce) A->force.x = NAN;
    if (c == kMassless) {
      CPhysicBody* B = Still(s, {1, 0, 0}, 0.5f, 0);
      B->mass = 0;
      B->inertia.Diag(0, 0, 0, 1);
      B->inertiaWorld = B->inertia;
      ASSERT_NE(h->AddJointBall(A, B, {0.5f, 0, 0}, {-0.5f, 0, 0}), nullptr);
    }
    if (c == kDoubled) {
      ASSERT_NE(h->Fixe({0, -1, 0}, A, {0, -1, 0}), nullptr);
    }
    s.Place();
    const CVector at = A->position;
    static int said;
    said = 0;
    const qor::LogSink was = qor::set_log_sink([](const char*, qor::LogLevel, const char*) { said++; });
    s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
    s.world->ProcessBaseJoints(0, 1.0f / 600, 1.0f / 600);
    qor::set_log_sink(was);
    EXPECT_EQ(A->position.x, at.x);
    EXPECT_EQ(A->position.y, at.y);
    EXPECT_EQ(A->velocity.x, 0.5f);
    EXPECT_EQ(said, 1);
  }
}

// The period of a body hung by a fixed joint L = 1 under its point,
// started `degrees` away: twice the time between the first and third
// crossings of the vertical. Also the amplitude of the last half swing.
struct Swing {
  float period, lastAmplitude;
};
Swing Pendulum(float degrees, int periods) {
  Scene s;
  const float t0 = degrees * kPi / 180;
  const CVector pivot{0, -1, 0};
  const CVector at = pivot + CVector{std::sin(t0), std::cos(t0), 0};
  CPhysicBody* A = Still(s, at, 0.05f);
  // Without accumulated impulses a step's first sub-step starts from the
  // step's impulses alone, without gravity; the bob keeps its force.
  A->accumulateImpulse = 1;
  A->force = {0, s.world->gravity * A->mass, 0};
  if (!s.world->AddBaseJointFixed(pivot, A, pivot - at)) return {0, 0};
  float last = A->position.x, t = 0, first = -1, third = -1, amplitude = 0, halfSwing = 0;
  int crossings = 0;
  const float dt = 1.0f / 60;
  for (int k = 0; k < 60 * 60 && crossings < 2 * periods + 1; k++) {
    s.world->CalculateScene();
    t += dt;
    const float x = A->position.x;
    if ((last > 0) != (x > 0)) {
      const float when = t - dt * x / (x - last);
      crossings++;
      if (crossings == 1) first = when;
      if (crossings == 3) third = when;
      halfSwing = amplitude;
      amplitude = 0;
    }
    // The angle at which the swing's energy (the bob's turning included)
    // would all be height: the amplitude, without the error of sampling
    // the swing once a frame. A sub-step's velocity is that of its chord,
    // the speed of the middle of the last sub-step.
    const CVector arm = A->position - A->velocity * (dt / 20) - pivot;
    const float moving = A->velocity.NormeCarree() + A->angularVelocity.dot(A->angularVelocity * A->inertiaWorld) / A->mass;
    const float c = arm.y / arm.Norme() - moving / (2 * s.world->gravity * arm.Norme());
    amplitude = std::fmax(amplitude, std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))));
    last = x;
  }
  return {third - first, halfSwing};
}

TEST(JointSolve, PendulumPeriods) {
  // 10 degrees: the small-angle period with its first correction; 60
  // degrees: the exact period, 4 sqrt(L/g) K(sin(t0/2)) by scipy.
  const float g = 9.81f;
  const Swing small = Pendulum(10, 2);
  const float t10 = 10 * kPi / 180;
  const float want10 = 2 * kPi * std::sqrt(1 / g) * (1 + t10 * t10 / 16);
  EXPECT_NEAR(small.period, want10, 0.01f * want10);
  const std::string k = NumpyPeer("ellipk.py", "0.5\n");  // sin(30 degrees)
  ASSERT_FALSE(k.empty()) << "scipy did not run";
  const float want60 = 4 * std::sqrt(1 / g) * std::stof(k);
  const Swing wide = Pendulum(60, 20);
  EXPECT_NEAR(wide.period, want60, 0.01f * want60);
  // ODE's ball-joint pendulum at the same step: the periods agree, and
  // over 20 periods the swing loses at most twice ODE's share of its
  // amplitude and gains none. (The velocity rows that ignored the anchor's
  // curve lost a tenth of it.)
  const std::vector<float> ode = phys_test::Numbers(qor_test::run_output(QOR_ODE_PEER " pendulum 60 20"));
  ASSERT_EQ(ode.size(), 2u) << "the ODE peer did not run";
  EXPECT_NEAR(wide.period, ode[0], 0.01f * ode[0]);
  const float start = 60 * kPi / 180;
  EXPECT_LE(ode[1], start);
  EXPECT_LE(start - wide.lastAmplitude, 2 * (start - ode[1]));
  EXPECT_LT(wide.lastAmplitude, start + 1e-4f);
}

TEST(JointSolve, HangingChainKeepsItsAnchors) {
  // Ten bodies hung one under the other by ball joints from a fixed point:
  // after 2 s the anchors of every joint still meet.
  Scene s;
  std::vector<CPhysicBody*> links;
  for (int k = 0; k < 10; k++) links.push_back(Still(s, {0.2f * (float)k, 0.5f * (float)k, 0}, 0.1f));
  CPhysicJoint* h = s.world->AddBaseJointFixed({0, -0.25f, 0}, links[0], {0, -0.25f, 0});
  ASSERT_NE(h, nullptr);
  for (int k = 1; k < 10; k++)
    ASSERT_NE(h->AddJointBall(links[(size_t)k - 1], links[(size_t)k], {0.1f, 0.25f, 0}, {-0.1f, -0.25f, 0}),
              nullptr);
  s.Steps(120);
  for (CPhysicJoint* j = h; j; j = j->next) {
    const CPhysicBody& A = *j->bodyA;
    const CVector WA = A.position + Rotated(j->anchorA, A.ActualOrientationMatrix());
    const CVector WB = j->type == JOINT_FIXED ? j->fixedPoint
                                              : j->bodyB->position + Rotated(j->anchorB, j->bodyB->ActualOrientationMatrix());
    EXPECT_LT((WA - WB).Norme(), 1e-4f) << j->index;
  }
  EXPECT_GT(links.back()->position.y, 3.5f);  // hanging down (+y)
}

TEST(PhysicPeers, ChainSolveEqualsNumpysSolve) {
  // Three bodies, a fixed joint, a hinge and a spring, moving and turning:
  // the velocities of one call are numpy's solution of the same
  // [[M, -J^T], [J, 0]] built from the bodies' masses and inertia and the
  // assembled rows J, the spring's rows empty (it acts through its force).
  Scene s;
  CPhysicBody* A = Still(s, {0, 0, 0}, 0.4f, 2);
  CPhysicBody* B = Still(s, {1, 0.2f, 0}, 0.3f, 1);
  CPhysicBody* C = Still(s, {2, 0.1f, 0.3f}, 0.5f, 3);
  A->velocity = {0.3f, -0.1f, 0.2f};
  B->velocity = {-0.2f, 0.4f, 0};
  B->angularVelocity = {0.2f, -0.4f, 0.6f};
  C->angularVelocity = {0.5f, 0.1f, -0.3f};
  B->orientation.Init(0.9f, 0.1f, 0.3f, -0.2f);
  NormaliseOrientation(B->orientation);
  CPhysicJoint* h = s.world->AddBaseJointFixed({-0.5f, 0, 0}, A, {-0.5f, 0, 0});
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->AddJointPivot(A, B, {0.5f, 0.1f, 0}, {-0.5f, -0.1f, 0}, {0, 0, 1}, {0, 0, 1}), nullptr);
  ASSERT_NE(h->AddJointSpring(B, C, {0.5f, 0, 0.1f}, {-0.5f, 0, -0.2f}, 2), nullptr);
  s.Place();
  // The solve reads the world inertia as the bodies hold it.
  for (CPhysicBody* b : {A, B, C}) {
    b->inertiaWorld = b->inertia;
    b->force = {0, 9.81f * b->mass, 0};
  }
  h->setupJacobian();
  const int n = h->bodyListCount, m = h->nbRows, N = 6 * n + m;
  CMatrix_MxN J;
  J.Init(N, N);
  h->BigJacobianPatch(J, 6 * n, 0);
  const float dt = 1.0f / 600;
  // The spring acts through its force alone: its rows are empty, with a 1
  // on the diagonal (a zero multiplier).
  auto springRow = [&](int r) {
    for (CPhysicJoint* j = h; j; j = j->next)
      if (CPhysicJoint::Spring(j->type) && r >= 6 * n + h->rowOffsets[j->index] &&
          r < 6 * n + h->rowOffsets[j->index] + CPhysicJoint::Rows(j->type))
        return true;
    return false;
  };
  std::string input = std::to_string(N) + "\n";
  char num[48];
  for (int r = 0; r < N; r++)
    for (int c = 0; c < N; c++) {
      float v = J.at(r, c);
      if (springRow(r) || springRow(c)) v = r == c ? 1.0f : 0.0f;
      if (r < 6 * n && c < 6 * n && r / 6 == c / 6) {
        const CPhysicBody& b = *h->bodies[r / 6];
        const int i = r % 6, j = c % 6;
        if (b.ownedByJoint) v = i == j ? 1.0f : 0.0f;
        else if (i < 3 && j < 3) v = b.inertiaWorld.m[4 * j + i];
        else v = i == j ? b.mass : 0.0f;
      }
      std::snprintf(num, sizeof num, "%.9g ", v);
      input += num;
    }
  input += "\n";
  // The point rows ask for the velocity that keeps the anchors in place
  // along their curve: (h / 2) w x (w x r) of each turning end, B's less A's.
  std::vector<float> rows((size_t)m, 0.0f);
  for (CPhysicJoint* j = h; j; j = j->next) {
    auto bend = [dt](const CPhysicBody* X, const CVector& anchor) {
      if (X->ownedByJoint) return CVector{0, 0, 0};
      const CVector r = Rotated(anchor, X->rotationMatrix);
      return cross(X->angularVelocity, cross(X->angularVelocity, r)) * (dt / 2);
    };
    if (CPhysicJoint::Spring(j->type)) continue;
    CVector want = CVector{0, 0, 0} - bend(j->bodyA, j->anchorA);
    if (!CPhysicJoint::Fixed(j->type)) want += bend(j->bodyB, j->anchorB);
    const int r = h->rowOffsets[j->index];
    rows[(size_t)r] = want.x;
    rows[(size_t)r + 1] = want.y;
    rows[(size_t)r + 2] = want.z;
  }
  EXPECT_GT(std::fabs(rows[(size_t)h->rowOffsets[1]]) + std::fabs(rows[(size_t)h->rowOffsets[1] + 1]), 0);
  for (int k = 0; k < N; k++) {
    float v = k < 6 * n ? 0.0f : rows[(size_t)(k - 6 * n)];
    if (k < 6 * n && !h->bodies[k / 6]->ownedByJoint) {
      const CPhysicBody& b = *h->bodies[k / 6];
      const CVector L = b.angularVelocity * b.inertiaWorld + b.torque * dt;
      const CVector P = b.velocity * b.mass + b.force * dt;
      const float e[6] = {L.x, L.y, L.z, P.x, P.y, P.z};
      v = e[k % 6];
    }
    std::snprintf(num, sizeof num, "%.9g\n", v);
    input += num;
  }
  const std::vector<float> x = phys_test::Numbers(NumpyPeer("solve.py", input));
  ASSERT_EQ((int)x.size(), N) << "numpy did not run";
  s.world->ProcessBaseJoints(0, dt, dt);
  for (int k = 0; k < n; k++) {
    const CPhysicBody& b = *h->bodies[k];
    if (b.ownedByJoint) continue;
    const float got[6] = {b.angularVelocity.x, b.angularVelocity.y, b.angularVelocity.z,
                          b.velocity.x,        b.velocity.y,        b.velocity.z};
    for (int i = 0; i < 6; i++) {
      const float want = x[(size_t)(6 * k + i)];
      EXPECT_NEAR(got[i], want, 1e-4f * (std::fabs(want) + 1)) << k << " " << i;
    }
  }
}

TEST(JointSolve, ReducedSolveEqualsTheFullSystems) {
  // The chain's system solved through its joint rows equals the elimination
  // of the whole [[M, -J^T], [J, 0]]: a turned body, an immovable partner,
  // a joint at the centres (its twist row empty), a joint whose two ends
  // are one body, and a fixed hinge; seeded right-hand sides.
  Scene s;
  CPhysicBody* A = Still(s, {0, 0, 0}, 0.4f, 2);
  CPhysicBody* B = Still(s, {1, 0.2f, 0}, 0.3f, 1);
  CPhysicBody* C = Still(s, {2, 0.1f, 0.3f}, 0.5f, 3);
  CPhysicBody* D = Still(s, {0, 1, 0}, 0.5f);
  B->orientation.Init(0.9f, 0.1f, 0.3f, -0.2f);
  NormaliseOrientation(B->orientation);
  // Immovable for the solve; cleared at the end (the world's reset frees
  // the bodies its chains own).
  D->ownedByJoint = 1;
  CPhysicJoint* h = s.world->AddBaseJoint(A, B, {0.5f, 0.1f, 0}, {-0.5f, -0.1f, 0});
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->AddJoint(B, C, {0, 0, 0}, {0, 0, 0}), nullptr);
  ASSERT_NE(h->AddJointBall(C, D, {0, 0.5f, 0}, {0, -0.5f, 0}), nullptr);
  ASSERT_NE(h->AddJointBall(C, C, {0.2f, 0, 0}, {-0.1f, 0.1f, 0}), nullptr);
  ASSERT_NE(h->FixePivot({0, 0, -1}, A, {0, 0, -1}, {1, 0, 0}), nullptr);
  s.Place();
  for (CPhysicBody* b : {A, B, C}) b->inertiaWorld = TurnTensor(b->rotationMatrix, b->inertia);
  h->setupJacobian();
  const int n = h->bodyListCount, N = 6 * n + h->nbRows;
  CMatrix_MxN full;
  full.Init(N, N);
  h->BigJacobianPatch(full, 6 * n, 0);
  for (int k = 0; k < n; k++) {
    const CPhysicBody& b = *h->bodies[k];
    for (int i = 0; i < 6; i++)
      for (int j = 0; j < 6; j++) {
        float v = i == j ? 1.0f : 0.0f;
        if (!b.ownedByJoint && i < 3 && j < 3) v = b.inertiaWorld.m[4 * j + i];
        else if (!b.ownedByJoint && i == j) v = b.mass;
        full.at(6 * k + i, 6 * k + j) = v;
      }
  }
  int empty = 0;
  for (int r = 6 * n; r < N; r++) {
    bool none = true;
    for (int c = 0; c < N && none; c++) none = full.at(r, c) == 0.0f;
    if (none) full.at(r, r) = 1;
    empty += none ? 1 : 0;
  }
  EXPECT_EQ(empty, 1);  // the twist row of the joint at the centres
  uint32_t seed = 99;
  for (int trial = 0; trial < 5; trial++) {
    CMatrix_MxN b;
    b.Init(N, 1);
    for (int r = 0; r < N; r++) {
      seed = seed * 1664525u + 1013904223u;
      const bool fixedBody = r < 6 * n && h->bodies[r / 6]->ownedByJoint;
      b.data[r] = fixedBody ? 0.0f : (float)(seed >> 8) / (float)(1u << 24) - 0.5f;
    }
    std::unique_ptr<CMatrix_MxN> want(full.ResolveAXB(b));
    ASSERT_NE(want, nullptr);
    bool inverted = false;
    std::unique_ptr<CMatrix_MxN> got(SolveChainReduced(*h, b, &inverted, 1.0f / 600, 10));
    ASSERT_TRUE(inverted);
    ASSERT_NE(got, nullptr);
    for (int r = 0; r < N; r++) EXPECT_NEAR(got->data[r], want->data[r], 1e-4f * (std::fabs(want->data[r]) + 1)) << r;
  }
  D->ownedByJoint = 0;
}

TEST(JointSolve, BandSolveEqualsTheDenseElimination) {
  // The band elimination of the reduced system against ResolveAXB on the
  // same matrix stored whole: seeded bands, a chain's block pattern (a
  // fixed joint's 4 rows, then 3-row joints each sharing a body with the
  // one before), pivots that need row exchanges, a zero diagonal, a
  // redundant row (both singular) and a band as wide as the matrix.
  struct Case {
    const char* name;
    int n, lower, upper;
    enum { kSeeded, kChain, kSmallDiagonal, kZeroDiagonal, kRedundant } shape;
  };
  const Case cases[] = {
      {"seeded", 40, 3, 5, Case::kSeeded},          {"one row", 1, 0, 0, Case::kSeeded},
      {"diagonal", 12, 0, 0, Case::kSeeded},        {"chain of 32", 97, 6, 6, Case::kChain},
      {"exchanges", 30, 4, 2, Case::kSmallDiagonal}, {"zero diagonal", 25, 2, 3, Case::kZeroDiagonal},
      {"redundant", 20, 3, 3, Case::kRedundant},    {"full width", 16, 15, 15, Case::kSeeded},
  };
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / (float)(1u << 24) - 0.5f;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BandSystem band;
    band.Init(c.n, c.lower, c.upper);
    CMatrix_MxN dense, rhs;
    dense.Init(c.n, c.n);
    rhs.Init(c.n, 1);
    for (int r = 0; r < c.n; r++) {
      for (int col = std::max(0, r - c.lower); col <= std::min(c.n - 1, r + c.upper); col++) {
        float v = next();
        if (c.shape == Case::kChain) {
          // Blocks of the joints 0..3 and 4 + 3 i.., each coupled to its neighbours.
          auto joint = [](int row) { return row < 4 ? 0 : 1 + (row - 4) / 3; };
          if (std::abs(joint(r) - joint(col)) > 1) v = 0;
          if (r == col) v += 4;
        }
        if (c.shape == Case::kSeeded && r == col) v += 2;
        if (c.shape == Case::kSmallDiagonal && r == col) v *= 1e-3f;
        if (c.shape == Case::kZeroDiagonal && r == col && r % 4 == 1) v = 0;
        band.at(r, col) = dense.at(r, col) = v;
      }
      band.rhs[(size_t)r] = rhs.data[r] = next() * 10;
    }
    if (c.shape == Case::kRedundant) {
      // Rows 7 and 8 kept to columns 6..10, where all three rows' bands
      // lie, and row 9 their sum.
      for (int col = 0; col < c.n; col++)
        for (int r : {7, 8, 9}) {
          if (!band.InBand(r, col)) continue;
          float v = r == 9 ? dense.at(7, col) + dense.at(8, col) : dense.at(r, col);
          if (col < 6 || col > 10) v = 0;
          band.at(r, col) = dense.at(r, col) = v;
        }
    }
    std::unique_ptr<CMatrix_MxN> want(dense.ResolveAXB(rhs));
    std::vector<float> got((size_t)c.n);
    const bool solved = band.Solve(got.data());
    ASSERT_EQ(solved, want != nullptr);
    if (c.shape == Case::kRedundant) {
      EXPECT_FALSE(solved);
    }
    if (!solved) continue;
    for (int r = 0; r < c.n; r++)
      EXPECT_NEAR(got[(size_t)r], want->data[r], 1e-9 * std::fabs(want->data[r])) << r;
  }
}

TEST(JointSolve, SpringsActThroughTheirForceAlone) {
  // A kind-5 spring stretched by 0.5 with stiffness 3, and a kind-7 spring
  // stretched alike: with no force and no velocity one call moves nothing.
  // As position rows, the kind-5 spring moved its anchors toward each other
  // by 1.5 times their gap, past each other. With the step's force (and
  // gravity) each body moves as a free body under it: velocity + F h / m,
  // then position + the new velocity times h.
  for (bool forced : {false, true}) {
    Scene s;
    CPhysicBody* A = Still(s, {0, 0, 0}, 0.3f, 2);
    CPhysicBody* B = Still(s, {1.5f, 0.2f, 0}, 0.3f, 1);
    CPhysicBody* C = Still(s, {0, 0, 4}, 0.3f);
    CPhysicJoint* j = s.world->AddBaseJointSpring(A, B, {0.5f, 0, 0}, {-0.5f, 0, 0}, 3);
    ASSERT_NE(j, nullptr);
    CPhysicJoint* f = j->FixeSpring({0, 0, 2}, C, {0, 0, -1}, 3);
    ASSERT_NE(f, nullptr);
    j->springFactor = f->springFactor = 0.5f;
    const CVector fa{30, 4, -2}, fc{0, 9.81f, -15};
    if (forced) {
      A->force = fa;
      B->force = CVector{0, 0, 0} - fa;
      C->force = fc;
    }
    s.Place();
    const CVector a0 = A->position, b0 = B->position, c0 = C->position;
    const float h = 1.0f / 600;
    s.world->ProcessBaseJoints(0, h, h);
    struct Want {
      CPhysicBody* body;
      CVector start, force;
    };
    for (const Want& w : {Want{A, a0, fa}, Want{B, b0, CVector{0, 0, 0} - fa}, Want{C, c0, fc}}) {
      const CVector v = forced ? w.force * (h / w.body->mass) : CVector{0, 0, 0};
      EXPECT_NEAR((w.body->velocity - v).Norme(), 0, 1e-6f) << forced;
      EXPECT_NEAR((w.body->position - (w.start + v * h)).Norme(), 0, 1e-6f) << forced;
      EXPECT_NEAR(w.body->angularVelocity.Norme(), 0, 1e-6f) << forced;
    }
    // The anchors keep their side: B's stays beyond A's.
    EXPECT_GT(B->position.x - 0.5f - (A->position.x + 0.5f), 0.49f) << forced;
  }
}

TEST(JointSolve, SpringForcesOfTheStep) {
  // The step's spring forces: N 10 m k stretch for kind 5, 15 m k stretch
  // for kind 7, along the spring; the world is otherwise empty.
  Scene s;
  CPhysicBody* A = Still(s, {0, 0, 0});
  CPhysicBody* B = Still(s, {1, 0, 0});
  CPhysicJoint* j = s.world->AddBaseJointSpring(A, B, {0.5f, 0, 0}, {-0.5f, 0, 0}, 0.5f);
  ASSERT_NE(j, nullptr);
  CPhysicBody* C = Still(s, {0, 0, 5});
  CPhysicJoint* f = s.world->AddBaseSpringFixed({0, 0, 3}, C, {0, 0, -1}, 2);
  ASSERT_NE(f, nullptr);
  B->position = {1.2f, 0, 0};
  C->position = {0, 0, 5.5f};
  s.world->CalculateScene();
  // The force stays what the last sub-step's spring pass left.
  const float N = 10, g = 9.81f;
  const CVector d = A->position - B->position;
  EXPECT_NEAR(j->springFactor, d.Norme() - 1, 1e-6f);
  const float fa = j->springFactor * 0.5f * N * 10 * A->mass;
  CVector u = d;
  u.Normalise();
  const CVector wantA = CVector{0, g * A->mass, 0} - u * fa;
  EXPECT_NEAR((A->force - wantA).Norme(), 0, 1e-6f * (fa + g));
  const CVector e = C->position - f->fixedPoint;
  EXPECT_NEAR(f->springFactor, e.Norme() - 2, 1e-6f);
  CVector v = e;
  v.Normalise();
  const CVector wantC = CVector{0, g * C->mass, 0} - v * (f->springFactor * 15 * C->mass * 2);
  EXPECT_NEAR((C->force - wantC).Norme(), 0, 1e-5f);
}

}  // namespace

namespace {

TEST(JointSolve, SwingingSpringStaysBounded) {
  // A ball on a kind-7 spring (force 15 m k stretch toward the point) let
  // go stretched and sideways: over 10 s its energy (kinetic, turning,
  // gravity, the spring's 15 m k stretch^2 / 2) never rises above the
  // start's by more than 0.5 % of what the swing holds above the resting
  // ball, and its path is scipy's integration of the same elastic pendulum.
  // Held as joint rows, the spring's position rows lifted the ball by a
  // share of the stretch each sub-step: the energy rose by 0.82 of the
  // swing's 2.5.
  Scene s;
  const float k = 2, g = 9.81f, c = 15 * k;
  const CVector point{0, -1, 0};
  CPhysicBody* A = Still(s, {0.6f, 0.2f, 0}, 0.05f);
  A->accumulateImpulse = 1;
  CPhysicJoint* j = s.world->AddBaseSpringFixed(point, A, point - A->position, k);
  ASSERT_NE(j, nullptr);
  const float rest = j->restLength;
  A->position = {0.9f, 0.4f, 0};  // stretched
  // The first sub-step's force as the step's spring pass leaves it.
  CVector u = A->position - point;
  const float stretch0 = u.Norme() - rest;
  u.Normalise();
  A->force = CVector{0, g * A->mass, 0} - u * (stretch0 * c * A->mass);
  auto energy = [&] {
    const float stretch = (A->position - point).Norme() - rest;
    return 0.5f * A->mass * A->velocity.NormeCarree() + 0.5f * (A->angularVelocity * A->inertiaWorld).dot(A->angularVelocity) -
           A->mass * g * A->position.y + 0.5f * c * A->mass * stretch * stretch;
  };
  // At rest the ball hangs g / c below its rest length.
  const float low = -A->mass * g * (point.y + rest + g / c) + 0.5f * A->mass * g * g / c;
  const float start = energy(), swing = start - low;
  ASSERT_GT(swing, 1);
  const int frames = 600;
  char line[160];
  std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d %.9g\n", point.x, point.y, point.z,
                A->position.x, A->position.y, A->position.z, rest, c, g, frames, 1.0 / 60);
  const std::vector<float> ref = phys_test::Numbers(NumpyPeer("spring_pendulum.py", line));
  ASSERT_EQ(ref.size(), (size_t)(4 * frames)) << "scipy did not run";
  float most = start, least = start, apart = 0;
  for (int f = 0; f < frames; f++) {
    s.world->CalculateScene();
    most = std::fmax(most, energy());
    least = std::fmin(least, energy());
    const CVector want{ref[(size_t)(4 * f)], ref[(size_t)(4 * f + 1)], ref[(size_t)(4 * f + 2)]};
    apart = std::fmax(apart, (A->position - want).Norme());
  }
  // Measured: the energy stays within +0.27 % and -0.27 % of the swing, the
  // path within 0.002 of scipy's.
  EXPECT_LE(most, start + 0.005f * swing);
  EXPECT_GT(least, start - 0.01f * swing);
  EXPECT_LT(apart, 0.01f);
}

}  // namespace

namespace {

// Springs stiffer than the sub-step can follow as a force: a kind-7 spring
// beyond 15 k h^2 = 4 (k = 96,000 at 10 sub-steps of 1/60 s) and a kind-5
// spring beyond 10 N k (1 + mA / mB) h^2 = 4 (k (1 + mA / mB) = 14,400).
// Let go stretched by 0.05, each settles toward its rest length: its
// stretch never grows past the start's, it ends below a fifth of it, every
// value stays finite and no chain falls back to its sub-step start.
TEST(JointSolve, StiffSpringsSettle) {
  struct Case {
    bool fixed;
    float k, massB;
  };
  const Case cases[] = {{true, 2e5f, 1}, {true, 1e8f, 1}, {false, 1e4f, 0.5f}, {false, 1e7f, 0.2f}};
  for (const Case& c : cases) {
    Scene s;
    CPhysicBody* A = Still(s, {0, 1, 0}, 0.1f, 1);
    CPhysicBody* B = c.fixed ? nullptr : Still(s, {0, 2, 0}, 0.1f, c.massB);
    const CVector point{0, 0, 0};
    CPhysicJoint* j = c.fixed ? s.world->AddBaseSpringFixed(point, A, {0, -1, 0}, c.k)
                              : s.world->AddBaseJointSpring(A, B, {0, 0.5f, 0}, {0, -0.5f, 0}, c.k);
    ASSERT_NE(j, nullptr);
    const float rest = j->restLength;
    A->position.x += 0.05f;  // stretched sideways: it swings as it settles
    A->position.y -= c.fixed ? -0.05f : 0.05f;
    auto stretch = [&] { return ((c.fixed ? point : B->position) - A->position).Norme() - rest; };
    const float start = std::fabs(stretch());
    float most = 0;
    for (int f = 0; f < 120; f++) {
      s.world->CalculateScene();
      ASSERT_TRUE(std::isfinite(A->position.x + A->position.y + A->velocity.y)) << c.k << " frame " << f;
      most = std::fmax(most, std::fabs(stretch()));
    }
    EXPECT_LE(most, start * 1.001f) << c.k;
    EXPECT_LT(std::fabs(stretch()), 0.2f * start) << c.k;
    for (const std::string& m : s.messages) EXPECT_EQ(m.find("no finite solution"), std::string::npos) << c.k << m;
  }
}

}  // namespace

namespace {

TEST(JointSolve, StiffSwingingSpringFollowsScipy) {
  // A ball on a kind-7 spring of k = 200,000 (twice the stiffness a
  // sub-step of 1/600 s follows as a force alone) swings from 27 degrees:
  // over half a period its path stays within 0.5 % of the spring's length
  // of scipy's integration of the same elastic pendulum.
  Scene s;
  const float k = 2e5f, g = 9.81f, c = 15 * k;
  const CVector point{0, -1, 0};
  CPhysicBody* A = Still(s, {0.6f, 0.2f, 0}, 0.05f);
  A->accumulateImpulse = 1;
  CPhysicJoint* j = s.world->AddBaseSpringFixed(point, A, point - A->position, k);
  ASSERT_NE(j, nullptr);
  const float rest = j->restLength;
  const int frames = 70;
  char line[160];
  std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d %.9g\n", point.x, point.y, point.z,
                A->position.x, A->position.y, A->position.z, rest, c, g, frames, 1.0 / 60);
  const std::vector<float> ref = phys_test::Numbers(NumpyPeer("spring_pendulum.py", line));
  ASSERT_EQ(ref.size(), (size_t)(4 * frames)) << "scipy did not run";
  float apart = 0;
  for (int f = 0; f < frames; f++) {
    s.world->CalculateScene();
    const CVector want{ref[(size_t)(4 * f)], ref[(size_t)(4 * f + 1)], ref[(size_t)(4 * f + 2)]};
    apart = std::fmax(apart, (A->position - want).Norme());
  }
  EXPECT_LT(apart, 0.005f * rest);
  // The swing went somewhere: the ball passed below the point.
  EXPECT_LT(A->position.x, 0.1f);
}

}  // namespace
namespace {

// A pendulum on one fixed joint, its position pass a matrix solve or the
// relaxation sweeps (which move positions alone, as the velocity solve
// already keeps the anchor's velocity on the joint): both keep the ball's
// distance to the point and its energy within a fraction of a percent of
// the swing over 10 s.
TEST(JointSolve, RelaxedPendulumKeepsItsEnergy) {
  for (int relax : {0, 1}) {
    Scene s;
    const float g = 9.81f;
    const CVector point{0, -1, 0};
    CPhysicBody* A = Still(s, {0.6f, 0.2f, 0}, 0.05f);
    A->accumulateImpulse = 1;
    CPhysicJoint* j = s.world->AddBaseJointFixed(point, A, point - A->position);
    ASSERT_NE(j, nullptr);
    j->relaxation = relax;
    const float length = (A->position - point).Norme();
    auto energy = [&] {
      return 0.5f * A->mass * A->velocity.NormeCarree() +
             0.5f * (A->angularVelocity * A->inertiaWorld).dot(A->angularVelocity) - A->mass * g * A->position.y;
    };
    const float start = energy(), swing = start + A->mass * g * (point.y + length);
    ASSERT_GT(swing, 1);
    float most = start, least = start, off = 0;
    for (int f = 0; f < 600; f++) {
      s.world->CalculateScene();
      most = std::fmax(most, energy());
      least = std::fmin(least, energy());
      off = std::fmax(off, std::fabs((A->position - point).Norme() - length));
    }
    // Measured: within +0.24 % and -0.24 % of the swing, the length to 1e-6.
    EXPECT_LE(most, start + 0.005f * swing) << relax;
    EXPECT_GE(least, start - 0.005f * swing) << relax;
    EXPECT_LT(off, 1e-4f) << relax;
    EXPECT_LT(A->position.x, 0.55f) << relax;  // it swung
  }
}

}  // namespace

namespace {

TEST(JointSolve, StiffSpringRowTakesItsShareOfTheForce) {
  // A kind-5 spring of k = 12,000 between bodies of mass 1 and 0.5, at 10
  // sub-steps of 1/600 s: (h w)^2 = h^2 k 10 N mA (1 / mA + 1 / mB) = 10,
  // so the row takes theta = 1 - 3 / 10 of the force at the end-of-sub-step
  // stretch. With no force, one call divides the bodies' speed apart along
  // the spring by 1 + theta (h w)^2 = 8, keeps the speed across it and the
  // momentum, and moves each body by its new velocity.
  {
    Scene s;
    CPhysicBody* A = Still(s, {0, 0, 0}, 0.1f, 1);
    CPhysicBody* B = Still(s, {1, 0, 0}, 0.1f, 0.5f);
    CPhysicJoint* j = s.world->AddBaseJointSpring(A, B, {0.5f, 0, 0}, {-0.5f, 0, 0}, 12000);
    ASSERT_NE(j, nullptr);
    s.world->stepIterations = 10;
    A->velocity = {-0.4f, 0.3f, 0};
    B->velocity = {0.6f, -0.2f, 0.1f};
    s.Place();
    const CVector a0 = A->position, b0 = B->position;
    const CVector p0 = A->velocity * A->mass + B->velocity * B->mass;
    const float h = 1.0f / 600;
    s.world->ProcessBaseJoints(0, h, h);
    // The speed apart along x was 0.6 + 0.4 = 1.
    EXPECT_NEAR(B->velocity.x - A->velocity.x, 1.0f / 8, 1e-4f);
    EXPECT_NEAR(B->velocity.y - A->velocity.y, -0.5f, 1e-5f);
    EXPECT_NEAR(B->velocity.z - A->velocity.z, 0.1f, 1e-5f);
    EXPECT_NEAR((A->velocity * A->mass + B->velocity * B->mass - p0).Norme(), 0, 1e-5f);
    EXPECT_NEAR((A->position - (a0 + A->velocity * h)).Norme(), 0, 1e-6f);
    EXPECT_NEAR((B->position - (b0 + B->velocity * h)).Norme(), 0, 1e-6f);
  }
}

}  // namespace
