// The box-against-box test rejects most separated pairs early, from the
// boxes' centres and half-axes. Over many random pairs (touching, crossing,
// a hair apart, turned, flat or empty boxes, sheared matrices, NaN) it must
// give the same result and the same contacts, bit for bit, as the plain
// test: the sixteen corners, the twelve face planes and the face passes.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "fixture.h"
#include "plain_box_box.h"

using phys_test::BoxBody;
using phys_test::PlainBoxBox;
using phys_test::Scene;

namespace {

bool SameBits(const std::vector<ContactStruct>& a, const std::vector<ContactStruct>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

struct Pairs {
  std::mt19937 rng{20270101};
  float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  CVector Dir() {
    CVector d{U(-1, 1), U(-1, 1), U(-1, 1)};
    if (d.Norme() < 1e-3f) d = {1, 0, 0};
    return d * (1.0f / d.Norme());
  }
  // A half size: mostly ordinary, sometimes flat, empty or huge.
  float Half() {
    switch (Pick(12)) {
      case 0: return 0.0f;
      case 1: return 1e-6f;
      case 2: return 50.0f;
      default: return U(0.05f, 2.0f);
    }
  }
  void Turn(CPhysicBody& b) {
    if (Pick(4) == 0) return;  // axis-aligned
    b.orientation.AxisAngle(Dir(), Pick(6) == 0 ? Pick(4) * 1.5707964f : U(-3.2f, 3.2f));
  }
};

TEST(BoxRejectTests, SameAnswersAndContactsAsThePlainTest) {
  Pairs g;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  int touching = 0, withContacts = 0, apart = 0;
  Scene s;
  CPhysicBody* a = BoxBody(s, {0, 0, 0}, 1, 1, 1);
  CPhysicBody* b = BoxBody(s, {0, 0, 0}, 1, 1, 1);
  s.Add(a);
  s.Add(b);
  auto shape = [&g](CPhysicBody& x) {
    const float h[3] = {g.Half(), g.Half(), g.Half()};
    x.pob->InitCube(2 * h[0], 2 * h[1], 2 * h[2]);
    x.InitRadius(std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]));
    x.orientation.Id();
    g.Turn(x);
  };
  for (int n = 0; n < 30000; n++) {
    shape(*a);
    shape(*b);
    a->position = {g.U(-5, 5), g.U(-5, 5), g.U(-5, 5)};
    // Where b goes: along a's face normal or a random direction, at a
    // distance about the sum of the reaches, nudged by a hair or more.
    const float reach = a->radius + b->radius;
    CVector dir = g.Dir();
    float faceToFace = 0;
    if (g.Pick(2)) {
      // Face to face: b turned as a, its face the envelopes' width from a's.
      if (g.Pick(2)) b->orientation = a->orientation;
      a->rotationMatrix = a->ActualOrientationMatrix();
      const CVector ax[3] = {a->pob->axisX, a->pob->axisY, a->pob->axisZ};
      const float ha[3] = {a->pob->maxX, a->pob->maxY, a->pob->maxZ}, hb[3] = {b->pob->maxX, b->pob->maxY, b->pob->maxZ};
      const int k = g.Pick(3);
      dir = Rotated(ax[k], a->rotationMatrix) * (g.Pick(2) ? 1.0f : -1.0f);
      faceToFace = ha[k] + hb[k] + 2 * COEF_ENVELOPPE;
    }
    const float along[] = {g.U(0, 1.2f) * reach, reach, faceToFace, 1e-5f, g.U(0.4f, 2.0f)};
    float dist = along[g.Pick(5)];
    if (g.Pick(3) == 0) dist = std::nextafter(dist, g.Pick(2) ? 0.0f : 1e9f);
    b->position = a->position + dir * dist;
    if (g.Pick(8) == 0) b->pob->centre = {g.U(-1, 1), g.U(-1, 1), g.U(-1, 1)};
    s.Place();
    switch (g.Pick(40)) {
      case 0: b->worldMatrix.m[g.Pick(3) * 4 + g.Pick(3)] += g.U(-0.5f, 0.5f); break;  // sheared
      case 1: a->rotationMatrix.m[g.Pick(3) * 4 + g.Pick(3)] *= 1.5f; break;            // not unit
      case 2: (g.Pick(2) ? a : b)->worldMatrix.m[g.Pick(15)] = nan; break;
      case 3: (g.Pick(2) ? a : b)->rotationMatrix.m[g.Pick(11)] = nan; break;
      case 4: b->pob->maxY = nan; break;
      case 5: a->worldMatrix.m[12] = std::numeric_limits<float>::infinity(); break;
      default: break;
    }
    for (int append : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "pair " << n << " append " << append);
      std::vector<ContactStruct> plain;
      const int want = PlainBoxBox(*a, *b, *a->pob, *b->pob, 1, plain);
      s.world->contacts[0].clear();
      s.world->scratch[0].lastDepth = 7;
      const int got = s.world->IsPobClosing1CollidingPobClosing2(0, 1, a->pob, b->pob, append, 0);
      ASSERT_EQ(got, want);
      EXPECT_EQ(s.world->scratch[0].lastDepth, 0.0f);
      if (append == 1) {
        ASSERT_TRUE(SameBits(s.world->contacts[0], plain));
        withContacts += !plain.empty();
        touching += want;
        apart += !want && plain.empty();
      } else {
        EXPECT_TRUE(s.world->contacts[0].empty());
      }
    }
  }
  // The pairs reach every outcome, not only the early rejection.
  EXPECT_GT(touching, 1000);
  EXPECT_GT(withContacts, 1000);
  EXPECT_GT(apart, 1000);
}

// A pair the plain test finds touching: the test with the early rejection
// finds it so too, with the same contacts.
void ExpectTouchingAsThePlainTest(Scene& s, CPhysicBody* a, CPhysicBody* b) {
  for (int append : {0, 1}) {
    std::vector<ContactStruct> plain;
    const int want = PlainBoxBox(*a, *b, *a->pob, *b->pob, 1, plain);
    EXPECT_EQ(want, 1);
    s.world->contacts[0].clear();
    EXPECT_EQ(s.world->IsPobClosing1CollidingPobClosing2(0, 1, a->pob, b->pob, append, 0), want) << append;
    if (append == 1) {
      EXPECT_TRUE(SameBits(s.world->contacts[0], plain));
    }
  }
}

// A turn matrix with one entry near the float range (found by the fuzz
// harness): the early test's centre distance along the face normal
// overflows to infinity where the corners, a ten-thousandth across, still
// overlap. An infinite gap is no separation; the plain test decides.
TEST(BoxRejectTests, AGapThatOverflowsIsLeftToThePlainTest) {
  Scene s;
  CPhysicBody* a = BoxBody(s, {0x1.891224p+0f, 0x1.cf9f4p-1f, -0x1.bb76fp-2f}, 0.675f, 0, 0);
  CPhysicBody* b = BoxBody(s, {0x1.8951dp+1f, 0x1.cf9f4p-1f, -0x1.bb76fp-2f}, 0.8625f, 0.9875f, 1e-6f);
  s.Add(a);
  s.Add(b);
  s.Place();
  b->rotationMatrix.m[0] = 0x1.70e1c4p-1f;
  b->rotationMatrix.m[8] = -0x1.fd0d3ep+127f;
  ExpectTouchingAsThePlainTest(s, a, b);
}

// A turn matrix holding a subnormal entry (found by the fuzz harness): a
// box of no size a tenth (the envelope) below a flat box's face along the
// axis the entry turns. The normal is subnormal, the margin, the product
// of the sizes with it, underflows to 0 and the rounded gap is one step
// above it, where the plain test's distances round to 0: touching.
TEST(BoxRejectTests, ASubnormalTurnEntryIsLeftToThePlainTest) {
  Scene s;
  COEF_ENVELOPPE = 0.1f;
  CPhysicBody* a = BoxBody(s, {0x1.e8d1a4p+1f, 0, 0x1.7efdfcp-1f}, 0, 0, 0);
  CPhysicBody* b = BoxBody(s, {0x1.e8d1a4p+1f, 0, 0x1.e56462p-1f}, 0, 0x1.fcccccp+0f, 0);
  s.Add(a);
  s.Add(b);
  s.Place();
  b->rotationMatrix.m[10] = 0x1.fap-142f;
  ExpectTouchingAsThePlainTest(s, a, b);
  COEF_ENVELOPPE = 0;
}

}  // namespace
