#include "foundation/threadbudget.h"

#include <gtest/gtest.h>
#include <sched.h>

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

// Unset, the budget is the cores the process may run on (as taskset
// leaves them), not every core of the machine: a thread kept to all but
// one of them reads that many.
TEST(ThreadBudget, UnsetItIsTheCoresTheProcessMayUse) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int fewer = CPU_COUNT(&all) > 1 ? CPU_COUNT(&all) - 1 : 1;
  qor::set_thread_budget(0);
  int seen = 0;
  std::thread([&] {
    cpu_set_t kept;
    CPU_ZERO(&kept);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < fewer; c++)
      if (CPU_ISSET(c, &all)) CPU_SET(c, &kept), n++;
    if (sched_setaffinity(0, sizeof kept, &kept) == 0) seen = qor::thread_budget();
  }).join();
  EXPECT_EQ(seen, fewer);
  EXPECT_EQ(qor::thread_budget(), CPU_COUNT(&all));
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

// Leases that wait count their calling thread: eight threads working under
// them with a budget of 2 never number more than 2, a lease on a thread that
// already holds one does not wait, nor does one on a thread started under
// another thread's lease.
TEST(ThreadBudget, WaitingLeasesCountTheirThread) {
  qor::set_thread_budget(2);
  std::atomic<int> working{0}, worst{0};
  std::vector<std::thread> t;
  for (int i = 0; i < 8; i++)
    t.emplace_back([&, i] {
      for (int k = 0; k < 300; k++) {
        qor::ThreadLease lease(1 + (i + k) % 3, qor::LeaseWait::wait_for_one);
        int n = lease.threads();
        int now = working.fetch_add(n) + n;
        int w = worst.load();
        while (now > w && !worst.compare_exchange_weak(w, now)) {
        }
        std::this_thread::yield();
        working.fetch_sub(n);
      }
    });
  for (auto& th : t) th.join();
  EXPECT_LE(worst.load(), 2);
  EXPECT_EQ(worst.load(), 2);
  EXPECT_EQ(qor::threads_free(), 2);

  qor::set_thread_budget(1);
  {
    qor::ThreadLease outer(1, qor::LeaseWait::wait_for_one);
    ASSERT_EQ(outer.held(), 1);
    qor::ThreadLease inner(4, qor::LeaseWait::wait_for_one);
    EXPECT_EQ(inner.held(), 0);
    EXPECT_EQ(inner.threads(), 1);
    int underThreads = 0;
    std::thread under([&] {
      qor::LeasedThread mark;
      qor::ThreadLease lease(2, qor::LeaseWait::wait_for_one);
      underThreads = lease.threads();
    });
    under.join();
    EXPECT_EQ(underThreads, 1);
  }
  EXPECT_EQ(qor::threads_free(), 1);
  qor::set_thread_budget(0);
}
