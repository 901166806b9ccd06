#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/linux/events.h"

namespace {

TEST(Timers, FirstIntervalBlendsWithTheStartingValue) {
  // 2 s after TimeInit, from the initial 1.0: 0.9 * 120 + 0.1 * 1.0.
  EXPECT_NEAR(TimeSmooth(2.0, 60.0, 0.9f, 0.1f, 1.0f), 108.1f, 1e-3f);
}

TEST(Timers, SteadySixtyHertzConvergesOnOne) {
  float dt = 108.1f;
  for (int i = 0; i < 20; ++i) dt = TimeSmooth(1.0 / 60.0, 60.0, 0.9f, 0.1f, dt);
  EXPECT_NEAR(dt, 1.0f, 1e-4f);
}

TEST(Timers, MonotonicClockInSixtiethsOfASecond) {
  old_dt = 1.0f;
  TimeInit();
  usleep(50000);
  const float dt = TimeGet();
  // 50 ms is 3 sixtieths: 0.9 * 3 + 0.1 at least, and the sleep may overrun.
  EXPECT_GE(dt, 2.79f);
  EXPECT_LT(dt, 6.0f);
  EXPECT_GT(getRealTime(), prevdt - 1e-9);

  old_dt2 = 1.0f;
  TimeInit2();
  usleep(50000);
  EXPECT_GE(TimeGet2(), 0.8f * 3.0f + 0.2f - 0.01f);
}

}  // namespace
