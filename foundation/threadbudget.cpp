#include "foundation/threadbudget.h"

#include <atomic>
#include <thread>

namespace qor {

namespace {

int core_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? (int)n : 1;
}

// Budget and threads held. Leases change held with compare-exchange so a
// grant never takes more than is free.
std::atomic<int> g_budget{0};
std::atomic<int> g_held{0};

int budget_now() {
  int b = g_budget.load(std::memory_order_relaxed);
  return b > 0 ? b : core_count();
}

}  // namespace

int set_thread_budget(int total) {
  g_budget.store(total > 0 ? total : 0, std::memory_order_relaxed);
  return budget_now();
}

int thread_budget() { return budget_now(); }

int threads_free() {
  int f = budget_now() - g_held.load(std::memory_order_relaxed);
  return f > 0 ? f : 0;
}

ThreadLease::ThreadLease(int wanted) : held_(0) {
  if (wanted < 1) wanted = 1;
  int held = g_held.load(std::memory_order_relaxed);
  for (;;) {
    int free = budget_now() - held;
    int take = free < wanted ? free : wanted;
    if (take <= 0) return;
    if (g_held.compare_exchange_weak(held, held + take, std::memory_order_acq_rel)) {
      held_ = take;
      return;
    }
  }
}

ThreadLease::~ThreadLease() {
  if (held_ > 0) g_held.fetch_sub(held_, std::memory_order_acq_rel);
}

}  // namespace qor
