// The 2D world: records and their edits, joints and their Jacobians, the
// collision tests and the step, with refusals at every capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/matrixmxn.h"
#include "physics/physic2d.h"
#include "tests/physics/fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

std::unique_ptr<CPhysic2D> World(float gravity = 0, int iterations = 1) {
  auto w = std::make_unique<CPhysic2D>();
  w->gravity = gravity;
  w->iterations = iterations;
  return w;
}

// An outline box from (x0, y0) to (x1, y1) in its own frame.
void Box(CPhysicObject2D* b, float x0, float y0, float x1, float y1) {
  b->add(x0, y0, x1, y0);
  b->add(x1, y0, x1, y1);
  b->add(x1, y1, x0, y1);
  b->add(x0, y1, x0, y0);
}

// ---- bodies -----------------------------------------------------------------------------

TEST(Physic2DBody, SegmentsBoundsAndInertia) {
  auto w = World();
  CPhysicObject2D* one = w->addDynamic();
  one->add(0, 0, 10, 0);
  const CSeg2D& s = one->segments.first->data;
  EXPECT_EQ(s.bx1, 10);
  EXPECT_EQ(s.by1, 0);
  EXPECT_EQ(s.bx2, 0);
  EXPECT_EQ(s.by2, 0);
  EXPECT_EQ(one->minX, 0);
  EXPECT_EQ(one->maxX, 10);
  EXPECT_EQ(one->minY, 0);
  EXPECT_EQ(one->maxY, 0);
  EXPECT_FLOAT_EQ(one->R, 10);

  CPhysicObject2D* turned = w->addDynamic();
  turned->add(0, 0, 1, 0);
  turned->rotate(90);  // (1, 0) -> (0, -1)
  const CSeg2D& t = turned->segments.first->data;
  EXPECT_NEAR(t.bx1, 0, 1e-6);
  EXPECT_NEAR(t.by1, -1, 1e-6);
  EXPECT_EQ(t.x1, t.bx1);  // world segments follow the base ones
  EXPECT_EQ(t.y1, t.by1);

  struct Case {
    float x0, y0, x1, y1;
    float f0, f1;
  };
  // A square of mass 0.1: R = sqrt 8 and f0 = f1 = 1.2 / (0.1 x 8); twice
  // as wide as high: a = 2, so f0 is a quarter of f1; twice as high: b = 2.
  for (const Case& c : {Case{-1, -1, 1, 1, 1.5f, 1.5f}, Case{-2, -1, 2, 1, 1.2f / (0.1f * 20 * 4), 1.2f / (0.1f * 20)},
                        Case{-1, -2, 1, 2, 1.2f / (0.1f * 20), 1.2f / (0.1f * 20 * 4)}}) {
    CPhysicObject2D* b = w->addDynamic();
    Box(b, c.x0, c.y0, c.x1, c.y1);
    b->calculate();
    const float W = c.x1 - c.x0, H = c.y1 - c.y0;
    EXPECT_FLOAT_EQ(b->R, std::sqrt(W * W + H * H));
    EXPECT_FLOAT_EQ(b->invInertia[0][0], c.f0);  // angle 0: [0][0] = f0, [1][1] = f1
    EXPECT_FLOAT_EQ(b->invInertia[1][1], c.f1);
    EXPECT_FLOAT_EQ(b->responseTerm, 1.5f * b->R / 0.1f);
  }
  CPhysicObject2D* ball = w->addDynamicBall(1);
  ball->calculate();
  EXPECT_FLOAT_EQ(ball->invInertia[0][0], 9.75f);
  EXPECT_FLOAT_EQ(ball->invInertia[1][1], 9.75f);

  // Turned by w, the inertia turns with it and the world segments follow
  // the body's placement (clockwise as w grows).
  CPhysicObject2D* wide = w->addDynamic();
  Box(wide, -2, -1, 2, 1);
  wide->x = 3;
  wide->y = 4;
  wide->w = kPi / 2;
  wide->calculate();
  EXPECT_NEAR(wide->invInertia[0][0], 1.2f / (0.1f * 20), 1e-5);
  const CSeg2D& first = wide->segments.first->data;  // base (2, -1) -> (-2, -1)
  EXPECT_NEAR(first.x1, 3 - 1, 1e-5);
  EXPECT_NEAR(first.y1, 4 - 2, 1e-5);

  // center: the box moves onto the origin, the world segments stay.
  CPhysicObject2D* off = w->addDynamic();
  Box(off, 2, 3, 6, 5);
  off->center();
  EXPECT_EQ(off->minX, -2);
  EXPECT_EQ(off->maxY, 1);
  EXPECT_EQ(off->segments.first->data.bx1, 2);  // was (6, 3)
  EXPECT_EQ(off->segments.first->data.by1, -1);
  EXPECT_EQ(off->segments.first->data.x1, 0);  // never computed
  off->translate(1, 0);
  EXPECT_EQ(off->segments.first->data.x1, 3);
  off->scale(2, 3);
  EXPECT_EQ(off->segments.first->data.bx1, 6);
  EXPECT_EQ(off->segments.first->data.by1, -3);
}

TEST(Physic2DWorld, ConstructorsAndRemoval) {
  auto w = World(9.81f);
  EXPECT_EQ(w->tolerance, 1e-5f);
  EXPECT_EQ(w->velocityPrecision, 0.001f);
  EXPECT_EQ(w->torquePrecision, 0.001f);
  EXPECT_EQ(w->joints[63][31].limit, -1);
  CPhysicObject2D* s = w->addStatic();
  CPhysicObject2D* d = w->addDynamic();
  CPhysicObject2D* b = w->addDynamicBall(0.5f);
  EXPECT_EQ(s->ay, 0);
  EXPECT_EQ(s->mass, 0);
  EXPECT_EQ(s->code, 0);
  EXPECT_EQ(s->fixed, 1);
  EXPECT_EQ(s->mode, BODY2D_STATIC);
  EXPECT_FLOAT_EQ(d->ay, -9.81f);
  EXPECT_FLOAT_EQ(d->mass, 0.1f);
  EXPECT_EQ(d->code, -1);
  EXPECT_EQ(d->jointGroup, -1);
  EXPECT_EQ(d->wakeCount, 1);
  EXPECT_EQ(d->momentum, 8.0f);
  EXPECT_EQ(b->kind, BODY2D_BALL);
  EXPECT_EQ(b->R, 0.5f);
  EXPECT_EQ(b->code, -2);
  EXPECT_FLOAT_EQ(b->friction, 0.2f);
  EXPECT_FLOAT_EQ(b->restitution, 0.3f);

  // delDynamic(0) of three: the former slot 1 is slot 0 with code -1.
  CPhysicObject2D* third = w->addDynamicBall(1);
  EXPECT_TRUE(w->delDynamic(0));
  EXPECT_EQ(w->dynamicCount, 2);
  EXPECT_EQ(w->dynamics[0], b);
  EXPECT_EQ(b->code, -1);
  EXPECT_EQ(third->code, -2);
  EXPECT_EQ(w->dynamics[2], nullptr);
  EXPECT_FALSE(w->delDynamic(2));
  EXPECT_FALSE(w->delDynamic(-1));
  EXPECT_FALSE(w->delStatic(1));
  EXPECT_TRUE(w->delStatic(0));
  EXPECT_EQ(w->staticCount, 0);

  // reset clears accelerations and turning, keeps velocities.
  b->vx = 2;
  b->vw = 1;
  w->reset();
  EXPECT_EQ(b->ay, 0);
  EXPECT_EQ(b->vw, 0);
  EXPECT_EQ(b->vx, 2);

  w->free();
  EXPECT_EQ(w->dynamicCount, 0);
  EXPECT_EQ(w->dynamics[0], nullptr);
}

TEST(Physic2DWorld, FullTablesRefuse) {
  auto w = World();
  for (int k = 0; k < PH2D_MAX_BODIES; k++) ASSERT_NE(w->addStatic(), nullptr);
  EXPECT_EQ(w->addStatic(), nullptr);
  EXPECT_EQ(w->staticCount, PH2D_MAX_BODIES);
  for (int k = 0; k < PH2D_MAX_BODIES; k++) ASSERT_NE(w->addDynamicBall(1), nullptr);
  EXPECT_EQ(w->addDynamic(), nullptr);
  EXPECT_EQ(w->addDynamicBall(1), nullptr);
  EXPECT_EQ(w->dynamicCount, PH2D_MAX_BODIES);
  EXPECT_EQ(w->dynamics[PH2D_MAX_BODIES - 1]->code, -PH2D_MAX_BODIES);
}

TEST(Physic2DWorld, TheScriptsWorldsAreEmptiedLastFirst) {
  EXPECT_EQ(PH2D, &PH2Ds[0]);
  PH2Ds[3].addDynamicBall(1)->x = 2;
  PH2Ds[15].addStatic();
  PH2Ds[15].currentGroup = 4;
  FreePH2Ds();
  EXPECT_EQ(PH2Ds[3].dynamicCount, 0);
  EXPECT_EQ(PH2Ds[3].dynamics[0], nullptr);
  EXPECT_EQ(PH2Ds[15].staticCount, 0);
  EXPECT_EQ(PH2Ds[15].currentGroup, 4);  // free keeps the group
  PH2Ds[15].currentGroup = 0;
}

// ---- joints -----------------------------------------------------------------------------

TEST(Physic2DJoints, GroupsNumbersAndRemoval) {
  auto w = World();
  CPhysicObject2D* a = w->addDynamicBall(1);
  CPhysicObject2D* b = w->addDynamicBall(1);
  b->x = 2;
  b->w = kPi / 2;
  w->currentGroup = 5;
  EXPECT_EQ(w->addJoint(a, b, 1, 0), 0);
  EXPECT_EQ(w->groupCount, 6);
  for (int g = 0; g < 5; g++) EXPECT_EQ(w->jointCount[g], 0);
  const CPhysicJoint2D& j = w->joints[5][0];
  EXPECT_EQ(a->jointed, 1);
  EXPECT_EQ(b->jointGroup, 5);
  EXPECT_EQ(j.limit, -1);
  EXPECT_EQ(j.Type(), 1);
  // The anchor in b's frame: (1 - 2, 0) turned by +90 degrees.
  EXPECT_NEAR(j.anchorBX, 0, 1e-6);
  EXPECT_NEAR(j.anchorBY, -1, 1e-6);
  EXPECT_EQ(w->addSpring(a, b, 1, 0, 3, 900), 1);  // the second joint is 1
  EXPECT_FLOAT_EQ(w->joints[5][1].restLength, 2);
  EXPECT_EQ(w->joints[5][1].limit, 900);
  EXPECT_EQ(w->joints[5][1].Type(), 2);
  EXPECT_EQ(w->addPivot(b, a, 1, 0), 2);
  EXPECT_EQ(w->addJointFixe(a, 5, 6), 3);
  EXPECT_EQ(w->joints[5][3].Type(), 0);
  EXPECT_EQ(w->joints[5][3].worldX, 5);

  w->delJoint(b, a);  // the pivot is stored as (b, a): it goes ...
  ASSERT_EQ(w->jointCount[5], 3);
  EXPECT_EQ(w->joints[5][2].fixe, 1);
  w->delJoint(b, a);  // ... and (a, b) stays
  EXPECT_EQ(w->jointCount[5], 3);
  w->delJoint(a);  // the fixed joint of a
  EXPECT_EQ(w->jointCount[5], 2);
  w->delJoint(7);  // no such number: nothing
  w->delJoint(-1);
  EXPECT_EQ(w->jointCount[5], 2);
  w->delJoint(0);
  EXPECT_EQ(w->jointCount[5], 1);
  EXPECT_EQ(w->joints[5][0].spring, 1);
  EXPECT_EQ(a->jointed, 1);  // removal leaves the bodies' flags

  // A removed body takes its joints with it, in every group.
  w->currentGroup = 0;
  CPhysicObject2D* c = w->addDynamicBall(1);
  ASSERT_EQ(w->addJoint(b, c, 0, 0), 0);
  ASSERT_EQ(w->addJointFixe(c, 0, 0), 1);
  ASSERT_EQ(w->addJointFixe(a, 0, 0), 2);
  EXPECT_TRUE(w->delDynamic(1));  // b
  EXPECT_EQ(w->jointCount[5], 0);
  ASSERT_EQ(w->jointCount[0], 2);
  EXPECT_EQ(w->joints[0][0].bodyA, c);
  EXPECT_EQ(w->joints[0][1].bodyA, a);
}

TEST(Physic2DJoints, Refusals) {
  auto w = World();
  CPhysicObject2D* a = w->addDynamicBall(1);
  CPhysicObject2D* b = w->addDynamicBall(1);
  CPhysicObject2D* s = w->addStatic();
  CPhysicObject2D stranger;
  for (int g : {-1, PH2D_GROUPS}) {
    w->currentGroup = g;
    EXPECT_EQ(w->addJointFixe(a, 0, 0), -1);
    EXPECT_EQ(w->addSpring(a, b, 0, 0, 1, 5), -1);
    w->delJoint(0);  // nothing to remove there, and no wild write
  }
  EXPECT_EQ(w->groupCount, 0);
  w->currentGroup = 1;
  EXPECT_EQ(w->addJoint(a, nullptr, 0, 0), -1);
  EXPECT_EQ(w->addPivot(nullptr, b, 0, 0), -1);
  EXPECT_EQ(w->addJoint(a, s, 0, 0), -1);  // a static body is not solved
  EXPECT_EQ(w->addJointFixe(&stranger, 0, 0), -1);
  EXPECT_EQ(w->jointCount[1], 0);
  EXPECT_EQ(w->groupCount, 0);
  for (int k = 0; k < PH2D_GROUP_JOINTS; k++) ASSERT_EQ(w->addJoint(a, b, 0, 0), k);
  EXPECT_EQ(w->addJoint(a, b, 0, 0), -1);
  EXPECT_EQ(w->jointCount[1], PH2D_GROUP_JOINTS);
}

TEST(Physic2DJoints, Jacobians) {
  auto w = World();
  CPhysicObject2D* a = w->addDynamicBall(1);
  CPhysicObject2D* b = w->addDynamicBall(1);
  a->x = 0;
  b->x = 4;
  b->w = kPi / 2;
  ASSERT_EQ(w->addJointFixe(a, 1, 2), 0);
  ASSERT_EQ(w->addJoint(a, b, 1, 2), 1);
  ASSERT_EQ(w->addPivot(a, b, 1, 2), 2);
  ASSERT_EQ(w->addSpring(a, b, 1, 2, 7), 3);
  // Offsets: rA = (1, 2); b's anchor turned back to the world: (-3, 2).
  struct Case {
    int joint;
    int cols;
    std::vector<float> want;
  };
  const float s = 0.02f;
  for (const Case& c : {Case{0, 3, {2, 1, 0, -1, 0, 1}},
                        Case{1, 6, {2, 1, 0, -2, -1, 0, -1, 0, 1, -3, 0, -1}},
                        Case{2, 6, {0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1}},
                        Case{3, 6, {2, s, 0, -2, -s, 0, -1, 0, s, -3, 0, -s}}}) {
    std::unique_ptr<CMatrix_MxN> J(w->joints[0][c.joint].BigJacobian(0));
    ASSERT_EQ(J->rows, 2);
    ASSERT_EQ(J->cols, c.cols);
    for (int k = 0; k < 2 * c.cols; k++) EXPECT_NEAR(J->data[k], c.want[(size_t)k], 1e-5) << c.joint << " " << k;
  }
}

// ---- collisions -------------------------------------------------------------------------

TEST(Physic2DCollide, PairsOfTheirKinds) {
  auto w = World();
  CPhysicObject2D* b1 = w->addDynamicBall(1);
  CPhysicObject2D* b2 = w->addDynamicBall(1);
  b2->x = 1.5f;
  ASSERT_TRUE(w->collision(b1, b2));
  ASSERT_EQ(w->contactCount, 1);
  EXPECT_FLOAT_EQ(w->contactX[0], 1);
  EXPECT_FLOAT_EQ(w->contactY[0], 0);
  EXPECT_FLOAT_EQ(w->contactNX[0], -1);
  EXPECT_FLOAT_EQ(w->contactDepth[0], 0.5f);
  EXPECT_EQ(w->contactCode[0], -2);
  w->contactCount = 0;
  b2->x = 2;
  EXPECT_FALSE(w->collision(b1, b2));
  b2->x = 0;  // same place: no direction
  EXPECT_FALSE(w->collisionballball(b1, b2));
  EXPECT_EQ(w->contactCount, 0);

  // A ball against the line y = 0.5: two crossings, normals to the centre.
  CPhysicObject2D* line = w->addStatic();
  line->add(-5, 0.5f, 5, 0.5f);
  line->calculate();
  ASSERT_TRUE(w->collision(b1, line));
  ASSERT_EQ(w->contactCount, 2);
  const float half = std::sqrt(0.75f);
  for (int k = 0; k < 2; k++) {
    EXPECT_NEAR(std::fabs(w->contactX[k]), half, 1e-6);
    EXPECT_FLOAT_EQ(w->contactY[k], 0.5f);
    EXPECT_NEAR(w->contactNX[k], -w->contactX[k], 1e-6);
    EXPECT_NEAR(w->contactNY[k], -0.5f, 1e-6);
    EXPECT_EQ(w->contactDepth[k], 0);
    EXPECT_EQ(w->contactCode[k], 0);
  }
  EXPECT_NE(w->contactX[0], w->contactX[1]);
  // The outline against the ball: the same points, normals away from it.
  w->contactCount = 0;
  ASSERT_TRUE(w->collision(line, b1));
  ASSERT_EQ(w->contactCount, 2);
  EXPECT_NEAR(w->contactNY[0], 0.5f, 1e-6);
  EXPECT_EQ(w->contactCode[0], -1);

  // Crossing segments: the point (0, 0), the second's normal (-1, 0).
  CPhysicObject2D* h = w->addDynamic();
  CPhysicObject2D* v = w->addDynamic();
  h->add(1, 0, -1, 0);  // stored (-1, 0) -> (1, 0)
  v->add(0, 1, 0, -1);  // stored (0, -1) -> (0, 1)
  h->calculate();
  v->calculate();
  w->contactCount = 0;
  ASSERT_TRUE(w->collision(h, v));
  ASSERT_EQ(w->contactCount, 1);
  EXPECT_NEAR(w->contactX[0], 0, 1e-6);
  EXPECT_NEAR(w->contactY[0], 0, 1e-6);
  EXPECT_NEAR(w->contactNX[0], -1, 1e-6);
  EXPECT_NEAR(w->contactNY[0], 0, 1e-6);
  EXPECT_NEAR(w->contactDepth[0], 1, 1e-6);
  EXPECT_EQ(w->contactCode[0], v->code);
  float x, y, nx, ny, depth;
  EXPECT_TRUE(h->segments.first->data.intersection(v->segments.first->data, &x, &y, &nx, &ny, &depth));

  // Bounding circles that overlap without crossing segments, and parallel
  // overlapping segments: nothing.
  CPhysicObject2D* p = w->addDynamic();
  p->add(1.5f, 0, -0.5f, 0);
  p->calculate();
  w->contactCount = 0;
  EXPECT_FALSE(w->collision(h, p));
  v->x = 1.5f;
  v->calculate();
  EXPECT_FALSE(w->collision(h, v));
  EXPECT_EQ(w->contactCount, 0);
}

TEST(Physic2DCollide, FullBufferDropsAndCounts) {
  auto w = World();
  CPhysicObject2D* ball = w->addDynamicBall(1);
  CPhysicObject2D* comb = w->addStatic();
  // 600 segments across the ball: 1,200 crossings.
  for (int k = 0; k < 600; k++) {
    const float y = -0.9f + 1.8f * (float)k / 600;
    comb->add(-2, y, 2, y);
  }
  comb->calculate();
  EXPECT_TRUE(w->collision(ball, comb));
  EXPECT_EQ(w->contactCount, PH2D_MAX_CONTACTS);
  EXPECT_EQ(w->contactsDropped, 1200 - PH2D_MAX_CONTACTS);
}

TEST(Physic2DCollide, TheStepFindsWideAndFarNeighbours) {
  // The step tests only pairs whose centres are within their two bounding
  // radii along x. A plank 20 wide is met by balls on its two ends, 9.8
  // from its centre, while a ball far off touches nothing; a body with no
  // finite place takes part without hiding the others.
  auto w = World();
  CPhysicObject2D* lost = w->addDynamicBall(0.2f);
  lost->x = NAN;
  CPhysicObject2D* plank = w->addDynamic();
  Box(plank, -10, -0.1f, 10, 0.1f);
  std::vector<CPhysicObject2D*> ends;
  for (const float x : {-9.8f, 9.8f}) {
    ends.push_back(w->addDynamicBall(0.2f));
    ends.back()->x = x;
    ends.back()->y = 0.25f;
  }
  CPhysicObject2D* far = w->addDynamicBall(0.2f);
  far->x = 50;
  far->y = 0.25f;
  w->process(1.0f / 60);
  for (CPhysicObject2D* b : ends) EXPECT_EQ(b->objectContact, 1) << b->x;
  EXPECT_EQ(plank->objectContact, 1);
  EXPECT_EQ(far->objectContact, 0);
}

// ---- the step ---------------------------------------------------------------------------

TEST(Physic2DStep, FallingBallIsTheExplicitSum) {
  // gravity 10, one sub-step of 0.1: vy -1 and y -0.1 after one step; then
  // the explicit sums over 30 steps of 4 sub-steps.
  auto w = World(10, 1);
  CPhysicObject2D* b = w->addDynamicBall(0.5f);
  w->process(0.1f);
  EXPECT_FLOAT_EQ(b->vy, -1);
  EXPECT_FLOAT_EQ(b->y, -0.1f);
  EXPECT_FLOAT_EQ(b->ay, -10);
  w->iterations = 4;
  double vy = b->vy, y = b->y;
  for (int s = 0; s < 30; s++) {
    w->process(1.0f / 60);
    for (int k = 0; k < 4; k++) {
      vy += -10.0 * (1.0 / 240);
      y += vy * (1.0 / 240);
    }
  }
  EXPECT_NEAR(b->vy, vy, 1e-5 * std::fabs(vy));
  EXPECT_NEAR(b->y, y, 1e-5 * std::fabs(y));
  EXPECT_EQ(b->x, 0);
}

TEST(Physic2DStep, RefusedStepsOnlyClearFlags) {
  for (int iterations : {0, -3, PH2D_MAX_ITERATIONS + 1}) {
    for (float dt : {0.1f, 0.0f, -1.0f, NAN, INFINITY}) {
      if (iterations == 1 && dt == 0.1f) continue;
      auto w = World(10, iterations);
      CPhysicObject2D* b = w->addDynamicBall(1);
      b->groundContact = b->objectContact = 1;
      w->process(dt);
      EXPECT_EQ(b->groundContact, 0);
      EXPECT_EQ(b->objectContact, 0);
      EXPECT_EQ(b->y, 0);
      EXPECT_EQ(b->vy, 0);
    }
  }
  auto w = World(10, 1);
  CPhysicObject2D* b = w->addDynamicBall(1);
  for (float dt : {0.0f, NAN}) w->process(dt);
  EXPECT_FLOAT_EQ(b->ay, -10);
  w->iterations = PH2D_MAX_ITERATIONS;  // the largest count steps
  w->process(0.1f);
  EXPECT_NEAR(b->vy, -1, 1e-5);
}

TEST(Physic2DStep, SleepAndForces) {
  // An outline of R 1 at rest: test speed 0.03 > 0.001, never asleep.
  auto w = World(0, 1);
  CPhysicObject2D* o = w->addDynamic();
  o->add(0, 0, 1, 0);
  ASSERT_FLOAT_EQ(o->R, 1);
  // A ball of radius 0.005 (test speed 0.0005): integrated once more, then
  // asleep.
  CPhysicObject2D* small = w->addDynamicBall(0.005f);
  small->x = 10;
  w->process(0.1f);
  EXPECT_EQ(small->sleeping, 0);
  EXPECT_EQ(small->wakeCount, 0);
  w->process(0.1f);
  EXPECT_EQ(small->sleeping, 1);
  for (int k = 0; k < 10; k++) w->process(0.1f);
  EXPECT_EQ(o->sleeping, 0);

  // setForce: nothing on a body without joints; on a jointed body it is
  // fx / dt after the first sub-step.
  auto g = World(0, 2);
  CPhysicObject2D* loose = g->addDynamicBall(1);
  CPhysicObject2D* a = g->addDynamicBall(1);
  CPhysicObject2D* c = g->addDynamicBall(1);
  a->x = 10;
  c->x = 12;
  ASSERT_EQ(g->addJoint(a, c, 11, 0), 0);
  loose->fx = 5;
  a->fx = 0.5f;
  g->process(0.1f);
  EXPECT_EQ(loose->vx, 0);
  EXPECT_EQ(loose->x, 0);
  EXPECT_GT(a->vx, 0);
  EXPECT_GT(c->vx, 0);  // the pin drags c along
  EXPECT_EQ(a->ax, 0);  // forces last one sub-step
}

TEST(Physic2DStep, PinnedBodyStaysOnItsPoint) {
  // A body pinned at its own centre: the position solve holds it there;
  // a joint with limit 900 compares against cos(pi/2) = 0.
  auto w = World(10, 10);
  CPhysicObject2D* a = w->addDynamicBall(0.2f);
  ASSERT_EQ(w->addJointFixe(a, 0, 0), 0);
  for (int k = 0; k < 60; k++) w->process(1.0f / 60);
  EXPECT_NEAR(a->x, 0, 1e-4);
  EXPECT_NEAR(a->y, 0, 1e-4);
}

TEST(Physic2DStep, PullBackStopsADeadBody) {
  // A box driven into the floor: its displacement into the floor is taken
  // out, the rest (none) is below 0.09 of the move: it stops where it was.
  auto w = World(0, 1);
  CPhysicObject2D* floor = w->addStatic();
  floor->add(10, 0, -10, 0);  // stored left to right: its normal points up
  CPhysicObject2D* b = w->addDynamic();
  Box(b, -0.5f, -0.5f, 0.5f, 0.5f);
  b->y = 0.495f;
  b->vy = -1;
  w->process(0.01f);
  EXPECT_EQ(b->groundContact, 1);
  EXPECT_EQ(b->collided, 1);
  EXPECT_EQ(b->vy, 0);
  EXPECT_EQ(b->vx, 0);
  // The second pass's push: depth sum x 0.00025 over two contacts.
  EXPECT_GT(b->y, 0.495f);
  EXPECT_NEAR(b->y, 0.495f + 0.995f * 0.00025f, 1e-6);
}

// A pin pendulum of length 1 from the fixed point (0, 0): the period of
// the swing from t0 degrees (twice the time between the first and the
// third crossing of the vertical).
float PinPeriod(float degrees) {
  auto w = World(9.81f, 10);
  CPhysicObject2D* bob = w->addDynamicBall(0.05f);
  const float t0 = degrees * kPi / 180;
  bob->x = std::sin(t0);
  bob->y = -std::cos(t0);
  EXPECT_EQ(w->addJointFixe(bob, 0, 0), 0);
  float last = bob->x, t = 0, first = -1, third = -1;
  int crossings = 0;
  for (int k = 0; k < 60 * 60 && crossings < 3; k++) {
    w->process(1.0f / 60);
    t += 1.0f / 60;
    if ((last > 0) != (bob->x > 0)) {
      const float when = t - (1.0f / 60) * bob->x / (bob->x - last);
      if (++crossings == 1) first = when;
      if (crossings == 3) third = when;
    }
    last = bob->x;
  }
  return third - first;
}

TEST(Physic2DPeers, PinPendulum) {
  // The pin holds the ball's own point at the pivot, so the ball turns
  // with the swing: a compound pendulum whose moment about its centre is
  // the solve's rotational weight, mass / momentum.
  const float m = 0.1f, inertia = m / 8.0f, g = 9.81f;
  const float scale = std::sqrt((inertia + m) / (m * g));
  const float t10 = 10 * kPi / 180;
  const float want10 = 2 * kPi * scale * (1 + t10 * t10 / 16);
  const std::string k = phys_test::NumpyPeer("ellipk.py", "0.5\n");  // sin(30 degrees)
  ASSERT_FALSE(k.empty()) << "scipy did not run";
  const float want60 = 4 * scale * std::stof(k);
  const std::string moment = std::to_string(inertia);
  auto box2d = [&moment](float degrees) {
    const std::vector<float> peer = phys_test::Numbers(
        qor_test::run_output(QOR_BOX2D_PEER " pendulum " + std::to_string(degrees) + " " + moment));
    return peer.size() == 1 ? peer[0] : -1.0f;
  };
  const float small = PinPeriod(10), peer10 = box2d(10);
  ASSERT_GT(peer10, 0) << "the Box2D peer did not run";
  EXPECT_NEAR(small, want10, 0.01f * want10);
  EXPECT_NEAR(small, peer10, 0.01f * peer10);
  // At 60 degrees both keep to the exact period. (Its joint rows asking
  // only for no change of velocity, the solve ran 6 % slow here.)
  const float wide = PinPeriod(60), peer60 = box2d(60);
  EXPECT_NEAR(peer60, want60, 0.01f * want60);
  EXPECT_NEAR(wide, want60, 0.01f * want60);
  EXPECT_NEAR(wide, peer60, 0.01f * peer60);
}

TEST(Physic2DPeers, StackRestsAsInBox2D) {
  // Five unit boxes (mass 0.1, friction 0.2) on a ground box: after the
  // first second the top moves less than 0.05 in nine seconds, and it
  // rests where Box2D's does.
  auto w = World(9.81f, 10);
  CPhysicObject2D* floor = w->addStatic();
  Box(floor, -5, -2, 5, 0);
  std::vector<CPhysicObject2D*> boxes;
  for (int k = 0; k < 5; k++) {
    CPhysicObject2D* b = w->addDynamic();
    Box(b, -0.5f, -0.5f, 0.5f, 0.5f);
    b->y = 0.5f + (float)k;
    boxes.push_back(b);
  }
  CPhysicObject2D* top = boxes[4];
  float x1 = 0, y1 = 0, most = 0;
  for (int k = 0; k < 600; k++) {
    w->process(1.0f / 60);
    if (k == 59) {
      x1 = top->x;
      y1 = top->y;
    }
    if (k >= 59) most = std::fmax(most, std::hypot(top->x - x1, top->y - y1));
  }
  EXPECT_LT(most, 0.05f);
  const std::vector<float> peer = phys_test::Numbers(qor_test::run_output(QOR_BOX2D_PEER " stack 10"));
  ASSERT_EQ(peer.size(), 4u) << "the Box2D peer did not run";
  EXPECT_LT(std::hypot(peer[2] - peer[0], peer[3] - peer[1]), 0.05f);
  EXPECT_NEAR(top->x, peer[2], 0.05f);
  EXPECT_NEAR(top->y, peer[3], 0.05f);
}

TEST(Physic2DPeers, BallSegmentPointsAreShapelys) {
  // Seeded circles against segments: the crossings of the ball test equal
  // shapely's within 1e-5.
  auto w = World();
  CPhysicObject2D* ball = w->addDynamicBall(1);
  CPhysicObject2D* seg = w->addStatic();
  seg->add(0, 0, 1, 0);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / (float)(1u << 24);
  };
  std::ostringstream in;
  std::vector<std::vector<float>> ours;
  for (int k = 0; k < 300; k++) {
    ball->x = 4 * next() - 2;
    ball->y = 4 * next() - 2;
    ball->R = 0.5f + 1.5f * next();
    CSeg2D& s = seg->segments.first->data;
    s.x1 = 6 * next() - 3;
    s.y1 = 6 * next() - 3;
    s.x2 = 6 * next() - 3;
    s.y2 = 6 * next() - 3;
    char line[200];
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", ball->x, ball->y, ball->R, s.x1, s.y1,
                  s.x2, s.y2);
    in << line;
    w->contactCount = 0;
    w->collisionballa(ball, seg);
    std::vector<float> pts;
    for (int c = 0; c < w->contactCount; c++) pts.insert(pts.end(), {w->contactX[c], w->contactY[c]});
    if (pts.size() == 4 && pts[2] < pts[0]) {
      std::swap(pts[0], pts[2]);
      std::swap(pts[1], pts[3]);
    }
    ours.push_back(pts);
  }
  std::istringstream out(phys_test::NumpyPeer("circle_segments.py", in.str()));
  int crossed = 0;
  for (size_t k = 0; k < ours.size(); k++) {
    std::string line;
    ASSERT_TRUE(std::getline(out, line)) << "shapely did not run";
    const std::vector<float> peer = phys_test::Numbers(line);
    ASSERT_FALSE(peer.empty());
    ASSERT_EQ(ours[k].size(), 2 * (size_t)peer[0]) << "case " << k;
    for (size_t c = 0; c < ours[k].size(); c++) EXPECT_NEAR(ours[k][c], peer[c + 1], 1e-5) << "case " << k;
    crossed += ours[k].empty() ? 0 : 1;
  }
  EXPECT_GT(crossed, 50);
}

}  // namespace
