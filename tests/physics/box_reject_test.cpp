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

using phys_test::BoxBody;
using phys_test::Scene;

namespace {

constexpr float kCorner[8][3] = {{-1, 1, 1},  {1, 1, 1},  {1, 1, -1},  {-1, 1, -1},
                                 {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
struct Face {
  int axis;
  float sign;
  int loop[4];
};
constexpr Face kFace[6] = {{1, 1, {0, 1, 2, 3}},  {0, 1, {2, 1, 5, 6}},  {1, -1, {6, 5, 4, 7}},
                           {0, -1, {7, 4, 0, 3}}, {2, -1, {2, 6, 7, 3}}, {2, 1, {5, 1, 0, 4}}};
constexpr int kSegment[24][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
                                 {4, 0}, {5, 1}, {6, 2}, {7, 3}, {0, 2}, {2, 5}, {6, 4}, {7, 0},
                                 {2, 7}, {5, 0}, {1, 3}, {1, 6}, {5, 7}, {4, 3}, {6, 3}, {1, 4}};

// The plain test without any early rejection, as the reference.
int PlainBoxBox(const CPhysicBody& b1, const CPhysicBody& b2, const CPOB& A, const CPOB& B, int i2,
                std::vector<ContactStruct>& list) {
  const float E = COEF_ENVELOPPE;
  CVector PA[8], PB[8], NA[6], NB[6];
  auto corners = [E](const CPOB& p, const CPhysicBody& b, CVector* P, CVector* N) {
    const CVector ax[3] = {p.axisX, p.axisY, p.axisZ};
    const float h[3] = {p.maxX + E, p.maxY + E, p.maxZ + E};
    for (int k = 0; k < 8; k++)
      P[k] = (p.centre + ax[0] * (kCorner[k][0] * h[0]) + ax[1] * (kCorner[k][1] * h[1]) +
              ax[2] * (kCorner[k][2] * h[2])) *
             b.worldMatrix;
    for (int f = 0; f < 6; f++) N[f] = Rotated(ax[kFace[f].axis] * kFace[f].sign, b.rotationMatrix);
  };
  corners(A, b1, PA, NA);
  corners(B, b2, PB, NB);
  int result = 0;
  auto pass = [&](const CVector* Pf, const CVector* Nf, const CVector* Ps, float sign) {
    float d[6][8];
    for (int f = 0; f < 6; f++) {
      bool separates = true;
      for (int k = 0; k < 8; k++) {
        d[f][k] = Nf[f].dot(Ps[k] - Pf[kFace[f].loop[3]]);
        if (d[f][k] <= 0) separates = false;
      }
      if (separates) return false;
    }
    for (int f = 0; f < 6; f++)
      for (const auto& s : kSegment) {
        const float di = d[f][s[0]], dj = d[f][s[1]];
        if (di * dj >= 0) continue;
        const float t = di / (di - dj);
        const CVector X = Ps[s[0]] + (Ps[s[1]] - Ps[s[0]]) * t;
        bool on = true;
        for (int m = 0; m < 4 && on; m++)
          on = Nf[f].dot(cross(Pf[kFace[f].loop[m]] - X, Pf[kFace[f].loop[(m + 1) % 4]] - X)) >= 0;
        if (!on) continue;
        result = 1;
        list.push_back({0.0f, Nf[f] * sign, X, CONTACT_OBJECT, i2});
      }
    return true;
  };
  if (!pass(PB, NB, PA, 1.0f)) return 0;
  if (!pass(PA, NA, PB, -1.0f)) return 0;
  return result;
}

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

}  // namespace
