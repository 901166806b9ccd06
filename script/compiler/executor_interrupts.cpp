// The interrupt, the watchdog's service requests and the statement
// budget: the per-thread state every running call reads, and the full
// check a statement falls to when its run of budget is spent or a request
// is up.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "script/compiler/activation.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"

namespace script_run {

std::atomic<bool> interrupt_requested{false};
std::atomic<bool> service_requested{false};
std::atomic<bool> requests{false};
constinit thread_local int64_t statements_left = -1;
constinit thread_local bool call_ended = false;
constinit thread_local int call_depth = 0;
constinit thread_local int run_base = 0;
constinit thread_local int32_t ticks = 0;
constinit thread_local Fonction* active[SCRIPT_CALL_DEPTH_MAX + 1] = {};

bool listed_in(Fonction* const* list, int depth, const Fonction* f) {
  const int top = depth <= SCRIPT_CALL_DEPTH_MAX ? depth : SCRIPT_CALL_DEPTH_MAX + 1;
  for (int i = top - 1; i >= 0; i--)
    if (list[i] == f) return true;
  return false;
}

bool active_here(const Fonction* f) { return listed_in(active, call_depth, f); }

}  // namespace script_run

using namespace script_run;

namespace {

// Wakes a script's pause when the interrupt is requested.
std::mutex interrupt_mutex;
std::condition_variable interrupt_wake;

// The service a thread that serves calls runs when a watchdog asks.
thread_local void (*call_service)() = nullptr;

// The function the engine called on this thread (a hook, a parallel
// function, also one run inside another call), which the budget and
// interrupt faults name.
Fonction* outermost() {
  return call_depth > run_base && run_base <= SCRIPT_CALL_DEPTH_MAX ? active[run_base] : function_in_execution;
}

// Ends the thread's current call: the fault names the hook, and the
// program it belongs to runs no further call.
bool end_call(const char* fault) {
  ticks = 0;
  if (!call_ended) {
    call_ended = true;
    Fonction* hook = outermost();
    ScriptRecordFaultIn(fault, hook);
    // Inside a parallel run the program halts at its wait, with the fault.
    if (SCRIPT_FAULT_HELD) SCRIPT_FAULT_HELD->halts = true;
    else if (hook && hook->program) hook->program->halted.store(true);
  }
  return true;
}

// ScriptCallInterrupted inside a call (call_depth above 0).
inline bool interrupted_inside() {
  if (call_ended) return true;
  if (call_service && service_requested.load(std::memory_order_relaxed) && service_requested.exchange(false))
    call_service();
  if (!interrupt_requested.load(std::memory_order_relaxed)) return false;
  return end_call(SCRIPT_FAULT_INTERRUPT);
}

inline bool interrupted() { return call_depth != 0 && interrupted_inside(); }

// Statements a run of the budget holds: the budget is asked once per
// POLL_STATEMENTS statements. Zero ticks send the next statement to the
// full check: a call from the engine starts so, and so does an end of the
// call. A budget hands out at most what is left of it, and a run ended
// early gives back what it did not use, so its fault comes at the same
// statement as a statement-by-statement count.
constexpr int32_t POLL_STATEMENTS = 64;

}  // namespace

// What the run has not used goes back: a refill before the run's end (a
// request seen early) still counts the budget statement by statement.
[[gnu::noinline]] bool script_run::budget_refill() {
  // ticks holds what the run has left after this statement's decrement.
  if (statements_left >= 0) statements_left += ticks + 1;
  ticks = 0;
  if (interrupted_inside()) return false;
  // A run-time fault ends the call where it happened, whatever back end
  // runs it: the statements after the one that faulted do not run.
  if (ScriptFaultPending()) {
    call_ended = true;
    return false;
  }
  // Seen: the flag stays up only while a request waits (a service request
  // for another thread, or the record's fault, which a parallel run here
  // does not look at but every other call must see).
  if (requests.load(std::memory_order_relaxed))
    requests.store(interrupt_requested.load() || service_requested.load() || SCRIPT_RUNTIME_ERROR.load() != nullptr,
                   std::memory_order_relaxed);
  if (statements_left < 0) {
    ticks = POLL_STATEMENTS - 1;
    return true;
  }
  if (statements_left == 0) return !end_call(SCRIPT_FAULT_BUDGET);
  const int32_t run = statements_left < POLL_STATEMENTS ? static_cast<int32_t>(statements_left) : POLL_STATEMENTS;
  statements_left -= run;
  ticks = run - 1;  // this statement is the run's first
  return true;
}

void ScriptRequestInterrupt() {
  {
    std::lock_guard<std::mutex> lock(interrupt_mutex);
    interrupt_requested.store(true);
    requests.store(true);
  }
  interrupt_wake.notify_all();
}

bool ScriptPauseUnlessInterrupted(int ms) {
  std::unique_lock<std::mutex> lock(interrupt_mutex);
  return interrupt_wake.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                 [] { return interrupt_requested.load(); });
}
static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free);
const void* ScriptInterruptByte() { return &interrupt_requested; }
bool ScriptInterruptRequested() { return interrupt_requested.load(); }
bool ScriptBudgetActive() { return statements_left >= 0; }
void ScriptClearInterrupt() {
  interrupt_requested.store(false);
  requests.store(service_requested.load());
}

void ScriptRequestService() {
  service_requested.store(true);
  requests.store(true);
}
void ScriptServeCalls(void (*service)()) {
  call_service = service;
}

bool ScriptCallInterrupted() { return interrupted(); }
