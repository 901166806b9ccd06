#include "foundation/threadbudget.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qor {

namespace {

// The cores this process may run on (taskset, a container's CPU set):
// more threads than those only wait for one another.
int core_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  return n ? (int)n : 1;
}

// Budget and threads held. Leases change held with compare-exchange so a
// grant never takes more than is free.
std::atomic<int> g_budget{0};
std::atomic<int> g_held{0};

// Leases that wait sleep on this; a release wakes them when any waits.
std::mutex g_wait_lock;
std::condition_variable g_freed;
std::atomic<int> g_waiting{0};

// Units of leases held on this thread, and marks of threads started under
// another thread's lease: either means the thread is already counted.
constinit thread_local int t_counted{};

int budget_now() {
  int b = g_budget.load();
  return b > 0 ? b : core_count();
}

// Takes up to wanted of what is free; returns what was taken.
int take_free(int wanted) {
  int held = g_held.load();
  for (;;) {
    int free = budget_now() - held;
    int take = free < wanted ? free : wanted;
    if (take <= 0) return 0;
    if (g_held.compare_exchange_weak(held, held + take)) return take;
  }
}

void wake_waiters() {
  if (g_waiting.load() == 0) return;
  std::lock_guard<std::mutex> hold(g_wait_lock);
  g_freed.notify_all();
}

// At least one and up to wanted, waiting until one is free. The waiter is
// counted before it tries, and a release looks at the count after it gives
// back, so a release cannot pass between a failed try and the sleep.
int take_waiting(int wanted) {
  int got = take_free(wanted);
  if (got > 0) return got;
  std::unique_lock<std::mutex> hold(g_wait_lock);
  g_waiting.fetch_add(1);
  while ((got = take_free(wanted)) == 0) g_freed.wait_for(hold, std::chrono::milliseconds(50));
  g_waiting.fetch_sub(1);
  return got;
}

}  // namespace

int set_thread_budget(int total) {
  g_budget.store(total > 0 ? total : 0);
  wake_waiters();
  return budget_now();
}

int thread_budget() { return budget_now(); }

int threads_free() {
  int f = budget_now() - g_held.load();
  return f > 0 ? f : 0;
}

ThreadLease::ThreadLease(int wanted, LeaseWait how) {
  if (wanted < 1) wanted = 1;
  if (how == LeaseWait::wait_for_one && t_counted > 0) {
    own_ = 1;
    held_ = wanted > 1 ? take_free(wanted - 1) : 0;
  } else if (how == LeaseWait::wait_for_one) {
    held_ = take_waiting(wanted);
  } else {
    held_ = take_free(wanted);
  }
  t_counted += held_;
}

ThreadLease::~ThreadLease() {
  if (held_ <= 0) return;
  t_counted -= held_;
  g_held.fetch_sub(held_);
  wake_waiters();
}

LeasedThread::LeasedThread() { t_counted++; }
LeasedThread::~LeasedThread() { t_counted--; }

}  // namespace qor
