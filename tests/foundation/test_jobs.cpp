#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "foundation/jobs.h"

namespace {

// A gate a job blocks on until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void pass() {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [this] { return open; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> hold(m);
      open = true;
    }
    cv.notify_all();
  }
};

TEST(Jobs, WaitReturnsOnceEveryJobOfTheGroupEnded) {
  qor::JobGroup group;
  std::atomic<int> done{0};
  int plain[64] = {};
  for (int i = 0; i < 64; i++)
    group.run([&, i] {
      plain[i] = i * 3;  // read after wait(): the wait orders it
      done.fetch_add(1);
      return 0;
    });
  group.wait();
  EXPECT_EQ(done.load(), 64);
  EXPECT_EQ(group.pending(), 0);
  for (int i = 0; i < 64; i++) EXPECT_EQ(plain[i], i * 3);
  EXPECT_GE(qor::job_workers(), qor::JOB_MIN_WORKERS);
}

TEST(Jobs, AGroupWaitsForItsOwnJobsOnly) {
  Gate gate;
  qor::JobGroup other;
  other.run([&] {
    gate.pass();
    return 0;
  });
  {
    qor::JobGroup mine;
    std::atomic<int> ran{0};
    mine.run([&] {
      ran.store(1);
      return 0;
    });
    mine.wait();  // returns while the other group's job is still blocked
    EXPECT_EQ(ran.load(), 1);
  }
  EXPECT_EQ(other.pending(), 1);
  gate.release();
  other.wait();
  EXPECT_EQ(other.pending(), 0);
}

TEST(Jobs, TheFirstErrorIsKeptAndAThrowCounts) {
  qor::JobGroup group;
  group.run([]() -> int { throw std::runtime_error("job failed"); });
  group.run([] { return 0; });
  group.wait();
  EXPECT_EQ(group.error(), qor::JOB_THREW);
  group.clear_error();
  EXPECT_EQ(group.error(), 0);
  group.run([] { return 7; });
  group.run([] { return 0; });
  group.wait();
  EXPECT_EQ(group.error(), 7);
}

TEST(Jobs, WaitUntilWakesOnJobEndsAndOnNotify) {
  qor::JobGroup group;
  std::atomic<int> slots{2};
  std::atomic<int> most{0}, now{0};
  for (int i = 0; i < 12; i++) {
    // At most two jobs at once: each start claims a slot under the group's
    // lock, each job gives it back before it ends.
    group.wait_until([&] {
      if (slots.load() == 0) return false;
      slots.fetch_sub(1);
      return true;
    });
    group.run([&] {
      int n = now.fetch_add(1) + 1;
      int m = most.load();
      while (n > m && !most.compare_exchange_weak(m, n)) {}
      now.fetch_sub(1);
      slots.fetch_add(1);
      return 0;
    });
  }
  group.wait();
  EXPECT_LE(most.load(), 2);

  std::atomic<bool> flag{false};
  Gate started;
  qor::JobGroup waiter;
  waiter.run([&] {
    started.release();
    group.wait_until([&] { return flag.load(); });
    return 0;
  });
  started.pass();
  flag.store(true);
  group.notify();  // no job of `group` ends: only the notify wakes it
  waiter.wait();
  EXPECT_TRUE(flag.load());
}

// With every worker taken, help_until runs the group's queued job on the
// waiting thread itself and returns once it has ended.
TEST(Jobs, HelpUntilRunsQueuedJobsWhenNoWorkerIsFree) {
  const int workers = qor::job_workers();
  Gate hold_workers;
  std::mutex m;
  std::condition_variable cv;
  int taken = 0;
  qor::JobGroup busy;
  for (int i = 0; i < workers; i++)
    busy.run([&] {
      {
        std::lock_guard<std::mutex> lock(m);
        taken++;
      }
      cv.notify_all();
      hold_workers.pass();
      return 0;
    });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return taken == workers; });
  }
  qor::JobGroup group;
  std::atomic<bool> flag{false};
  std::thread::id ran;
  group.run([&] {
    ran = std::this_thread::get_id();
    flag.store(true);
    return 0;
  });
  group.help_until([&] { return flag.load(); });
  EXPECT_EQ(ran, std::this_thread::get_id());
  hold_workers.release();
  busy.wait();
  group.wait();
}

// wait_for gives up after its time while a job still runs, and answers
// true once every job has ended; queued jobs it runs itself meanwhile.
TEST(Jobs, WaitForEndsAtItsTimeOrWhenTheJobsHaveEnded) {
  Gate gate, started;
  qor::JobGroup group;
  group.run([&] {
    started.release();
    gate.pass();
    return 0;
  });
  started.pass();  // a worker holds the job: the waiter cannot take it
  EXPECT_FALSE(group.wait_for(std::chrono::milliseconds(20)));
  EXPECT_EQ(group.pending(), 1);
  std::atomic<int> done{0};
  for (int i = 0; i < 8; i++)
    group.run([&] {
      done.fetch_add(1);
      return 0;
    });
  gate.release();
  while (!group.wait_for(std::chrono::milliseconds(20))) {
  }
  EXPECT_EQ(group.pending(), 0);
  EXPECT_EQ(done.load(), 8);
  EXPECT_TRUE(group.wait_for(std::chrono::milliseconds(0)));
}

// A limited group runs at most its limit at once, and every job in the end;
// a limit of 0 runs each job inside run(), on the calling thread.
TEST(Jobs, ALimitBoundsTheJobsRunningAtOnce) {
  for (int limit : {1, 3}) {
    qor::JobGroup group(limit);
    std::atomic<int> now{0}, most{0}, done{0};
    std::mutex m_full;
    std::condition_variable full;
    for (int i = 0; i < 40; i++)
      group.run([&, i] {
        const int n = now.fetch_add(1) + 1;
        int m = most.load();
        while (n > m && !most.compare_exchange_weak(m, n)) {}
        // Each job stays running until the limit is reached (or briefly, on
        // a machine with fewer workers), so the jobs overlap as far as the
        // group lets them.
        {
          std::unique_lock<std::mutex> lock(m_full);
          full.notify_all();
          full.wait_for(lock, std::chrono::milliseconds(5), [&] { return now.load() >= limit; });
        }
        now.fetch_sub(1);
        done.fetch_add(1);
        return i == 7 ? 5 : 0;
      });
    group.wait();
    EXPECT_EQ(done.load(), 40) << limit;
    EXPECT_LE(most.load(), limit);
    EXPECT_EQ(group.error(), 5);
  }
  qor::JobGroup inline_group(0);
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran;
  inline_group.run([&] {
    ran = std::this_thread::get_id();
    return 0;
  });
  EXPECT_EQ(ran, caller);
  EXPECT_EQ(inline_group.pending(), 0);
}

}  // namespace
