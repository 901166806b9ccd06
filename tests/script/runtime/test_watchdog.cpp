// The hook watchdog: a call that runs past its limit is asked to end from
// the watchdog's thread, once; a call that returns in time is left alone,
// and a late timer never hits the next call.
#include "script/runtime/script_watchdog.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/support.h"

namespace {

// The "running call" of the tests: it waits until the watchdog asks it to
// end, as a script loop polls its interrupt request.
std::mutex lock;
std::condition_variable asked;
int interrupts = 0;

void interrupt() {
  std::lock_guard<std::mutex> hold(lock);
  interrupts++;
  asked.notify_all();
}

// Waits up to `ms` for an interrupt; true when one came.
bool wait_interrupt(int ms) {
  std::unique_lock<std::mutex> hold(lock);
  return asked.wait_for(hold, std::chrono::milliseconds(ms), [] { return interrupts > 0; });
}

void reset() {
  std::lock_guard<std::mutex> hold(lock);
  interrupts = 0;
}

TEST(ScriptWatchdog, EndsARunawayCallOnceAndSparesCallsInTime) {
  ScriptWatchdog dog(interrupt);
  // A runaway call: asked to end after the limit, and told so on return.
  reset();
  const auto start = std::chrono::steady_clock::now();
  dog.Arm(0.2);
  ASSERT_TRUE(wait_interrupt(10000));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(took, 0.19);
  EXPECT_TRUE(dog.Disarm());
  EXPECT_EQ(interrupts, 1);

  // Calls that return in time, many in a row: none is interrupted, and
  // the limit of an earlier call never reaches a later one.
  reset();
  for (int i = 0; i < 200; i++) {
    dog.Arm(0.05);
    EXPECT_FALSE(dog.Disarm());
  }
  dog.Arm(5.0);
  EXPECT_FALSE(wait_interrupt(300));
  EXPECT_FALSE(dog.Disarm());
  EXPECT_EQ(interrupts, 0);

  // No limit: never interrupted.
  dog.Arm(0);
  EXPECT_FALSE(wait_interrupt(100));
  EXPECT_FALSE(dog.Disarm());
}

// The context switches of the process's threads but the calling one, as
// the kernel counts them.
long other_threads_switches() {
  long n = 0;
  const std::string self = std::to_string(gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n += std::stol(line.substr(24));
  }
  return n;
}

// Hooks run thousands of times a frame: the watchdog's thread sleeps until
// the time an earlier call set and wakes for a new call only when that
// call's own time comes sooner. A call with a shorter limit than the one
// the thread waits on is still ended at its own limit.
TEST(ScriptWatchdog, ShortCallsDoNotWakeItsThread) {
  ScriptWatchdog dog(interrupt);
  reset();
  dog.Arm(5.0);
  EXPECT_FALSE(dog.Disarm());
  const long before = other_threads_switches();
  for (int i = 0; i < 10000; i++) {
    dog.Arm(5.0);
    EXPECT_FALSE(dog.Disarm());
  }
  // The thread sleeps through them, on the first call's deadline; waking
  // it for every call made it switch thousands of times.
  EXPECT_LT(other_threads_switches() - before, 200);

  const auto start = std::chrono::steady_clock::now();
  dog.Arm(0.2);
  ASSERT_TRUE(wait_interrupt(10000));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(dog.Disarm());
  EXPECT_LT(took, 4.0) << "the call waited for the earlier call's deadline";
}

// A watchdog that never armed a call starts no thread and ends at once;
// one left armed ends too (its destructor joins the thread).
TEST(ScriptWatchdog, EndsWithAnArmedCall) {
  { ScriptWatchdog idle(interrupt); }
  reset();
  {
    ScriptWatchdog dog(interrupt);
    dog.Arm(30.0);
  }
  EXPECT_EQ(interrupts, 0);
}

// A call that runs long is served at the period until it returns or is
// ended, a call without a limit too; none is served once it returned.
// A call is never served once it was asked to end. (A count bound such as
// deadline / period would not hold on a loaded machine: the time the call's
// thread waits for a processor after each service does not count towards
// its limit, so its deadline moves later in wall-clock time.)
std::atomic<int> services{0};
int late_services = 0;
void service() {
  std::lock_guard<std::mutex> hold(lock);
  services++;
  if (interrupts > 0) late_services++;
  asked.notify_all();
}

bool wait_services(int n, int ms) {
  std::unique_lock<std::mutex> hold(lock);
  return asked.wait_for(hold, std::chrono::milliseconds(ms), [n] { return services >= n; });
}

TEST(ScriptWatchdog, ServesALongCallAtItsPeriodUntilItEnds) {
  ScriptWatchdog dog(interrupt, service, 0.02);
  reset();
  late_services = 0;
  // Ended at its limit after some services.
  dog.Arm(0.5);
  ASSERT_TRUE(wait_interrupt(10000));
  EXPECT_TRUE(dog.Disarm());
  EXPECT_GE(services.load(), 3);
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(late_services, 0) << "served after it was asked to end";
  }
  // No limit: served, never ended.
  reset();
  services = 0;
  dog.Arm(0);
  EXPECT_TRUE(wait_services(5, 10000));
  EXPECT_FALSE(dog.Disarm());
  const int after = services.load();
  EXPECT_FALSE(wait_services(after + 1, 200)) << "served after it returned";
  EXPECT_EQ(interrupts, 0);
}

// A call whose thread shares one processor with three busy threads runs
// about a quarter of the time: the time it stood ready does not count, so
// it is ended well after its limit of wall-clock time, once it has run
// about that long itself.
bool pin_to(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

TEST(ScriptWatchdog, TimeSpentWaitingForAProcessorDoesNotCount) {
  if (!std::ifstream("/proc/thread-self/schedstat")) QOR_SKIP_OR_FAIL("the kernel keeps no run-queue times");
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) cpu++;
  ASSERT_LT(cpu, CPU_SETSIZE);

  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 3; i++)
    busy.emplace_back([&] {
      pin_to(cpu);
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  double took = 0;
  bool pinned = false, ended = false;
  std::thread call([&] {
    pinned = pin_to(cpu);
    ScriptWatchdog dog(interrupt);
    reset();
    const auto start = std::chrono::steady_clock::now();
    dog.Arm(0.3);
    // The running call spins, as a script loop does, polling its request.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      std::lock_guard<std::mutex> hold(lock);
      if (interrupts > 0) break;
    }
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ended = dog.Disarm();
  });
  call.join();
  stop = true;
  for (auto& t : busy) t.join();
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(ended);
  EXPECT_GE(took, 0.6) << "the time the call stood ready was counted";
  EXPECT_LT(took, 30);
}

}  // namespace
