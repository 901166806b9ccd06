#include "foundation/threadbudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ThreadBudget, LeasesShareTheBudgetAndGiveItBack) {
  qor::set_thread_budget(8);
  {
    qor::ThreadLease a(5);
    EXPECT_EQ(a.threads(), 5);
    qor::ThreadLease b(5);
    EXPECT_EQ(b.threads(), 3) << "what is left";
    qor::ThreadLease c(2);
    EXPECT_EQ(c.threads(), 1) << "nothing free: the calling thread alone";
    EXPECT_EQ(qor::threads_free(), 0);
  }
  EXPECT_EQ(qor::threads_free(), 8);
  qor::set_thread_budget(0);
  EXPECT_GE(qor::thread_budget(), 1);
}

TEST(ThreadBudget, ConcurrentLeasesNeverHoldMoreThanTheBudget) {
  qor::set_thread_budget(6);
  std::atomic<int> in_use{0}, worst{0};
  std::vector<std::thread> t;
  for (int i = 0; i < 8; i++)
    t.emplace_back([&, i] {
      for (int k = 0; k < 2000; k++) {
        qor::ThreadLease lease(1 + (i + k) % 4);
        int held = lease.held();
        int now = in_use.fetch_add(held) + held;
        int w = worst.load();
        while (now > w && !worst.compare_exchange_weak(w, now)) {
        }
        in_use.fetch_sub(held);
      }
    });
  for (auto& th : t) th.join();
  EXPECT_LE(worst.load(), 6);
  EXPECT_GT(worst.load(), 1);
  EXPECT_EQ(qor::threads_free(), 6);
  qor::set_thread_budget(0);
}
