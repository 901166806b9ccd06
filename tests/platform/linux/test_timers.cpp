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

// The frame time is the interval between the two clock readings, in
// sixtieths, smoothed: checked against the readings themselves, so a loaded
// machine that oversleeps changes nothing. A sleep is never shorter than
// asked, which gives the lower bound.
TEST(Timers, MonotonicClockInSixtiethsOfASecond) {
  old_dt = 1.0f;
  TimeInit();
  const double start = prevdt;
  usleep(50000);
  const float dt = TimeGet();
  EXPECT_NEAR(dt, 0.9f * float((prevdt - start) * 60.0) + 0.1f, 1e-3f);
  EXPECT_GE(dt, 0.9f * 3.0f + 0.1f - 1e-3f);
  EXPECT_GE(getRealTime(), prevdt);

  old_dt2 = 1.0f;
  TimeInit2();
  const double start2 = prevdt2;
  usleep(50000);
  const float dt2 = TimeGet2();
  EXPECT_NEAR(dt2, 0.8f * float((prevdt2 - start2) * 59.999988000002396) + 0.2f, 1e-3f);
  EXPECT_GE(dt2, 0.8f * 3.0f + 0.2f - 0.01f);
}

}  // namespace
