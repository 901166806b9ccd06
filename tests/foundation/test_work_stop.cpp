// The stop request that long work reads through WorkStopRequested: only
// inside a scope, from its innermost scope, asked until it answers true and
// true from then on, and on the scope's own thread only.
#include <gtest/gtest.h>

#include <thread>

#include "foundation/work_stop.h"

namespace {

int asks = 0;
bool answer = false;
bool ask() {
  asks++;
  return answer;
}
bool never() { return false; }

TEST(WorkStop, TheInnermostScopeAnswersAndATrueAnswerSticks) {
  asks = 0;
  answer = false;
  EXPECT_FALSE(qor::WorkStopRequested()) << "no scope: nothing asks the work to end";
  {
    qor::WorkStop outer(ask);
    EXPECT_FALSE(qor::WorkStopRequested());
    EXPECT_EQ(asks, 1);
    {
      qor::WorkStop inner(never);
      answer = true;
      EXPECT_FALSE(qor::WorkStopRequested()) << "the inner scope's question";
      EXPECT_EQ(asks, 1);
      bool elsewhere = true;
      std::thread([&] { elsewhere = qor::WorkStopRequested(); }).join();
      EXPECT_FALSE(elsewhere) << "another thread has no scope";
    }
    EXPECT_TRUE(qor::WorkStopRequested());
    answer = false;
    EXPECT_TRUE(qor::WorkStopRequested()) << "once true, true for the rest of the work";
    EXPECT_TRUE(outer.requested());
    EXPECT_EQ(asks, 2);
  }
  EXPECT_FALSE(qor::WorkStopRequested());
}

}  // namespace
