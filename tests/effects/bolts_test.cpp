// Thunderbolts: the bank operations and their bounds, the path's table
// draws, and the strip a bolt is shaped into.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "effects/bolts.h"
#include "foundation/random.h"
#include "mesh/object3d.h"

namespace {

class Bolts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GenereThunderBolt(); }
  void SetUp() override { ResetAllThunderBanks(); }
  void TearDown() override { ResetAllThunderBanks(); }
  static constexpr CVector A{0, 0, 0}, B{0, -10, 0};
};

TEST_F(Bolts, BanksHoldFiveHundredAndTwelve) {
  ThunderBoltBank& b = CurrentThunderBank();
  for (int i = 0; i < THUNDER_BOLTS; i++) ASSERT_EQ(b.AddThunder(A, B, 3), i);
  EXPECT_EQ(b.AddThunder(A, B, 3), -1);
  EXPECT_EQ(b.GetNBThunder(), THUNDER_BOLTS);

  ResetAllThunderBanks();
  b.AddThunder({0, 0, 0}, B, 1);
  b.AddThunder({1, 0, 0}, B, 1);
  b.AddThunder({2, 0, 0}, B, 1);
  EXPECT_EQ(b.DelThunder(0), 0);
  EXPECT_FLOAT_EQ(b.Entry(0)->a.x, 2.0f);
  EXPECT_EQ(b.GetNBThunder(), 2);
  // Deleting past the live bolts, or from an empty bank, moves nothing.
  EXPECT_EQ(b.DelThunder(2), -1);
  EXPECT_EQ(b.DelThunder(-1), -1);
  b.ResetThunder();
  EXPECT_EQ(b.DelThunder(0), -1);
  EXPECT_EQ(b.GetNBThunder(), 0);

  // A set past the count fills the entry without counting it.
  EXPECT_EQ(b.SetThunder(7, A, B, 2), 0);
  EXPECT_EQ(b.GetNBThunder(), 0);
  EXPECT_EQ(b.AlphaThunder(7, 0.5f), 0);
  EXPECT_FLOAT_EQ(b.Entry(7)->alpha, 0.5f);
  b.SetThunder(7, A, B, 2);
  EXPECT_FLOAT_EQ(b.Entry(7)->alpha, 1.0f);
  for (int bad : {-1, 512, 1 << 30}) {
    EXPECT_EQ(b.SetThunder(bad, A, B, 2), -1);
    EXPECT_EQ(b.AlphaThunder(bad, 0.1f), -1);
    EXPECT_EQ(b.Entry(bad), nullptr);
  }

  b.AddThunder(A, B, 1);
  ASSERT_TRUE(SwitchThunderBank(3));
  EXPECT_EQ(ThunderBoltsBank, 3);
  EXPECT_EQ(CurrentThunderBank().AddThunder(A, B, 1), 0);
  EXPECT_FALSE(SwitchThunderBank(16));
  EXPECT_FALSE(SwitchThunderBank(-1));
  EXPECT_EQ(ThunderBoltsBank, 3);
  SwitchThunderBank(0);
  EXPECT_EQ(CurrentThunderBank().GetNBThunder(), 1);
}

TEST_F(Bolts, ThePathDrawsFiftyTableValuesAndEndsAtBothPoints) {
  EXPECT_EQ(Random_values[0], FILE_RAND[0]);
  EXPECT_EQ(Random_values[1023], FILE_RAND[1023]);
  Position_random = 1000;
  RecursTB(0, THUNDER_PATH_POINTS - 1, A, B);
  EXPECT_EQ(Position_random, (1000 + 50) % THUNDER_RANDOM_VALUES);
  EXPECT_FLOAT_EQ(TB[0].y, 0.0f);
  EXPECT_FLOAT_EQ(TB[13].y, -10.0f);
  // Each offset stays within an eighth of the length about the midpoint.
  for (int i = 1; i < 13; i++) EXPECT_LE(std::hypot(TB[i].x, TB[i].z), 10.0f * 0.25f) << i;
  EXPECT_EQ(rand2(), Random_values[26]);
  EXPECT_EQ(Position_random, 27);
}

TEST_F(Bolts, TheStripFacesTheCameraAndStopsAtPointEleven) {
  const CVector camera{0, -5, -20}, target{0, -5, 0};
  uint32_t sections = 1;
  Position_random = 0;
  ASSERT_TRUE(ThunderBoltAnim(A, B, 1.0f, camera, target, &sections));
  for (int v = 0; v < THUNDER_VERTICES; v++) {
    const CVertex& x = ThunderBolt->Vertices[v];
    ASSERT_TRUE(std::isfinite(x.Stok.x) && std::isfinite(x.Stok.y) && std::isfinite(x.Stok.z)) << v;
    // The camera looks along z: the strip lies across it.
    EXPECT_NEAR(x.Stok.z, TB[v / 2].z, 1e-3f) << v;
  }
  EXPECT_FLOAT_EQ(ThunderBolt->Vertices[23].Map.y, 11.0f / 12.0f);
  const CVector mid_a = (ThunderBolt->Vertices[22].Stok + ThunderBolt->Vertices[23].Stok) * 0.5f;
  EXPECT_NEAR(mid_a.y, TB[11].y, 1e-4f);

  // Two bolts with the same ends from different table positions differ.
  Position_random = 0;
  ThunderBoltAnim(A, B, 1.0f, camera, target, &sections);
  const CVector first = TB[6];
  Position_random = 300;
  ThunderBoltAnim(A, B, 1.0f, camera, target, &sections);
  EXPECT_NE(first.x, TB[6].x);

  // No direction, no strip: the mesh keeps what it had.
  const CVector kept = ThunderBolt->Vertices[5].Stok;
  EXPECT_FALSE(ThunderBoltAnim(A, A, 1.0f, camera, target, &sections));
  EXPECT_FALSE(ThunderBoltAnim(A, B, 1.0f, target, target, &sections));
  EXPECT_FLOAT_EQ(ThunderBolt->Vertices[5].Stok.x, kept.x);
}

// The wide sections come from the bolt's own generator: a bolt made in the
// same entry with the same seed draws the same strip whatever std::rand
// gave between, each draw advances the entry's state, and another entry
// or another seed starts elsewhere.
TEST_F(Bolts, WideSectionsComeFromTheBoltsOwnGenerator) {
  const CVector camera{0, -5, -20}, target{0, -5, 0};
  auto strip = [&](uint32_t state) {
    uint32_t s = state;
    Position_random = 0;
    EXPECT_TRUE(ThunderBoltAnim(A, B, 1.0f, camera, target, &s));
    std::vector<float> xs;
    for (int v = 0; v < THUNDER_VERTICES; v++) xs.push_back(ThunderBolt->Vertices[v].Stok.x);
    return xs;
  };
  ThunderBoltBank& b = CurrentThunderBank();
  ASSERT_EQ(b.AddThunder(A, B, 1), 0);
  ASSERT_EQ(b.AddThunder(A, B, 1), 1);
  const uint32_t first = b.Entry(0)->sectionRandom;
  EXPECT_NE(first, b.Entry(1)->sectionRandom);
  std::srand(7);
  const std::vector<float> once = strip(first);
  std::srand(12345);
  (void)std::rand();
  EXPECT_EQ(strip(first), once);
  uint32_t advanced = first;
  ThunderSectionRandom(&advanced);
  ThunderSectionRandom(&advanced);
  uint32_t drawn = first;
  ThunderBoltAnim(A, B, 1.0f, camera, target, &drawn);
  EXPECT_EQ(drawn, advanced);
  const uint32_t kept_seed = ThunderBoltsSeed;
  ThunderBoltsSeed = 9;
  ASSERT_EQ(b.SetThunder(0, A, B, 1), 0);
  EXPECT_NE(b.Entry(0)->sectionRandom, first);
  ThunderBoltsSeed = kept_seed;
  ASSERT_EQ(b.SetThunder(0, A, B, 1), 0);
  EXPECT_EQ(b.Entry(0)->sectionRandom, first);
}

}  // namespace
