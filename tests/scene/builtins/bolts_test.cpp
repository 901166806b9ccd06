// Thunderbolt built-ins through their registry rows: the bank's limit,
// deletion, alpha, the bank switch and bad numbers.
#include <gtest/gtest.h>

#include "effects/bolts.h"
#include "scene/builtins/builtins.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

class BoltRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override { ResetAllThunderBanks(); }
  void TearDown() override { ResetAllThunderBanks(); }
  float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
};

TEST_F(BoltRows, TheRowsActOnTheCurrentBank) {
  for (int i = 0; i < 512; i++) ASSERT_EQ(call("thunderNew", Args().s(a, 3).s(b, 3).i(0)), i);
  EXPECT_EQ(call("thunderNew", Args().s(a, 3).s(b, 3).i(0)), -1);
  EXPECT_EQ(call("thunderNB", Args()), 512);
  EXPECT_EQ(call("thunderReset", Args()), 0);
  EXPECT_EQ(call("thunderDelete", Args().i(0)), -1) << "an empty bank moves nothing";
  call("thunderNew", Args().s(a, 3).s(b, 3).i(0));
  EXPECT_EQ(call("thunderSetAlpha", Args().i(0).f(0.5f)), 0);
  EXPECT_FLOAT_EQ(callf("thunderGetAlpha", Args().i(0)), 0.5f);
  float out[3] = {0, 0, 0};
  EXPECT_EQ(call("thunderGetB", Args().i(0).s(out, 3)), 0);
  EXPECT_FLOAT_EQ(out[2], 6.0f);
  EXPECT_EQ(call("thunderSwitchBank", Args().i(3)), 0);
  EXPECT_EQ(call("thunderGetBank", Args()), 3);
  EXPECT_EQ(call("thunderNew", Args().s(a, 3).s(b, 3).i(0)), 0);
  for (int bad : {-1, 512}) {
    EXPECT_EQ(call("thunderSet", Args().i(bad).s(a, 3).s(b, 3).i(0)), -1);
    EXPECT_EQ(call("thunderGetA", Args().i(bad).s(out, 3)), -1);
    EXPECT_FLOAT_EQ(callf("thunderGetAlpha", Args().i(bad)), 0.0f);
  }
  EXPECT_EQ(call("thunderSwitchBank", Args().i(16)), -1);
  EXPECT_EQ(call("thunderGetBank", Args()), 3);
  call("thunderSwitchBank", Args().i(0));
  EXPECT_EQ(call("thunderNB", Args()), 1);
}

}  // namespace
