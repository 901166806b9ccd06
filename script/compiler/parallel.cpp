// The start of parallel functions and the program's wait for them. A
// parallel function never runs twice at once and at most four run, one in
// each of the program's slots: a start waits for its turn, blocked on the
// program's job group, and is woken when a parallel job or a run of the
// function ends.
//
// A start waits wherever the wait can end. The one it would wait on
// itself is refused with a fault that names the function: a cycle of
// starts (a run of a waits to start b while b's run waits to start a), or
// every slot held by runs that wait. A script thread's join is such a wait
// too: a run that joins a thread waiting to start that run's function
// waits on itself. Only a new wait can close such a cycle, so each start
// and each join decides when it comes whether it may wait, from the waits
// already there.
#include <cstdint>
#include <thread>
#include <vector>

#include "script/compiler/activation.h"
#include "script/compiler/program.h"

using namespace script_run;

// One start waiting for its turn (the function it starts), or one join
// of a script thread (the thread joined, with no function): the waiting
// thread, what it is running (its activation list, unchanged while it
// waits) and the slots whose runs it is inside.
struct ParallelStartWait {
  const Fonction* target;
  std::thread::id joined;
  std::thread::id thread;
  Fonction* const* active;
  int depth;
  uint32_t slots;
  bool can_end;  // worked out by wait_can_end
};

namespace {

// The slots of the parallel runs this thread is inside: a job, or a job
// the thread runs while it waits for the group.
thread_local uint32_t slots_here = 0;

// The programs whose parallel runs this thread is inside, innermost first:
// a wait of one of them for all its runs would wait for its own.
struct RunHere {
  const Program* program;
  const RunHere* outer;
};
thread_local const RunHere* runs_here = nullptr;

bool inside_run_of(const Program* p) {
  for (const RunHere* r = runs_here; r; r = r->outer)
    if (r->program == p) return true;
  return false;
}

bool slot_busy(const Program* p, int slot) { return p->parallel_slots[slot].load() != 0; }

// Takes the highest free parallel slot for f and counts f as running;
// -1 when f runs already or all four slots are busy.
int claim_parallel_slot(Fonction* f, Program* p) {
  if (f->running.load() != 0) return -1;
  for (int slot = SCRIPT_PARALLEL_SLOTS - 1; slot >= 0; slot--) {
    int32_t idle = 0;
    if (!p->parallel_slots[slot].compare_exchange_strong(idle, 1)) continue;
    int32_t stopped = 0;
    if (f->running.compare_exchange_strong(stopped, 1)) return slot;
    p->parallel_slots[slot].store(0);
    return -1;
  }
  return -1;
}

// Whether every run of f ends: f runs nowhere, or where it runs inside a
// waiting start, that start's wait can end. A run on a thread that does
// not wait goes on to its end.
bool runs_end(const std::vector<ParallelStartWait*>& waits, const Fonction* f) {
  if (f->running.load() == 0) return true;
  for (const ParallelStartWait* w : waits)
    if (!w->can_end && listed_in(w->active, w->depth, f)) return false;
  return true;
}

// Whether a slot is free or will be: one held by a run that does not wait,
// or whose wait can end.
bool slot_frees(const Program* p, const std::vector<ParallelStartWait*>& waits) {
  for (int slot = 0; slot < SCRIPT_PARALLEL_SLOTS; slot++) {
    if (!slot_busy(p, slot)) return true;
    bool held_by_a_stuck_wait = false;
    for (const ParallelStartWait* w : waits)
      if (((w->slots >> slot) & 1u) && !w->can_end) held_by_a_stuck_wait = true;
    if (!held_by_a_stuck_wait) return true;
  }
  return false;
}

// Whether thread t goes on to its end: it is in no wait that cannot end.
bool thread_ends(const std::vector<ParallelStartWait*>& waits, std::thread::id t) {
  for (const ParallelStartWait* w : waits)
    if (!w->can_end && w->thread == t) return false;
  return true;
}

bool ends_without(const Program* p, const std::vector<ParallelStartWait*>& waits, const ParallelStartWait& v) {
  if (!v.target) return thread_ends(waits, v.joined);
  return runs_end(waits, v.target) && slot_frees(p, waits);
}

// Marks the waits that can end: a start ends once every run of its
// function has ended and a slot is free, a join once its thread goes on.
// Starting from none, a wait is marked when what it waits for ends without
// it, until no more is marked; the waits left unmarked wait on one another
// for ever.
bool wait_can_end(const Program* p, const std::vector<ParallelStartWait*>& waits, const ParallelStartWait& w) {
  for (ParallelStartWait* v : waits) v->can_end = false;
  for (bool marked = true; marked;) {
    marked = false;
    for (ParallelStartWait* v : waits) {
      if (v->can_end || !ends_without(p, waits, *v)) continue;
      v->can_end = marked = true;
    }
  }
  return w.can_end;
}

void forget_wait(std::vector<ParallelStartWait*>& waits, const ParallelStartWait* w) {
  for (size_t i = 0; i < waits.size(); i++)
    if (waits[i] == w) {
      waits.erase(waits.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Waits for f's turn: the slot taken, or -1 when the wait could never end;
// a start that takes its slot gets the program's next start number.
// The question is asked under the group's lock, so the waits it reads and
// the slot it claims are no other start's at the same time.
int wait_for_turn(Fonction* f, Program* p, uint64_t& start) {
  ParallelStartWait self{f, {}, std::this_thread::get_id(), active, call_depth, slots_here, false};
  bool listed = false;
  int slot = -1;
  p->parallels.wait_until([&] {
    slot = claim_parallel_slot(f, p);
    if (slot < 0) {
      if (!listed) p->parallel_waits.push_back(&self);
      listed = true;
      if (wait_can_end(p, p->parallel_waits, self)) return false;
    }
    if (listed) forget_wait(p->parallel_waits, &self);
    if (slot >= 0) start = p->parallel_starts++;
    return true;
  });
  return slot;
}

// While a parallel run is on this thread: its fault view, and the call
// state of the thread's own call, which a job run inside a wait would
// otherwise end or drain. The run has the budget of its own a worker's
// run has, whichever thread makes it.
struct RunFaultScope {
  std::atomic<const char*>* view = SCRIPT_FAULT_VIEW;
  ScriptHeldFault* held = SCRIPT_FAULT_HELD;
  bool ended = call_ended;
  int32_t left = ticks;
  int64_t budget = statements_left;
  int base = run_base;
  RunFaultScope(ScriptHeldFault* fault, const Program* p) {
    SCRIPT_FAULT_VIEW = &fault->message;
    SCRIPT_FAULT_HELD = fault;
    call_ended = false;
    ticks = 0;
    statements_left = p->statement_budget;
    run_base = call_depth;
  }
  ~RunFaultScope() {
    SCRIPT_FAULT_VIEW = view;
    SCRIPT_FAULT_HELD = held;
    call_ended = ended;
    ticks = left;
    statements_left = budget;
    run_base = base;
  }
  RunFaultScope(const RunFaultScope&) = delete;
  RunFaultScope& operator=(const RunFaultScope&) = delete;
};

// Keeps a run's fault for the program's wait: of the runs since the last
// wait, the one started first, whatever order they ended in.
void hold_fault(Program* p, const ScriptHeldFault& fault) {
  p->parallels.wait_until([&] {
    ScriptHeldFault& kept = p->held_fault;
    if (!kept.message.load() || fault.start < kept.start) kept.take(fault);
    return true;
  });
}

// After the wait for all runs: the kept fault goes to the record, and a
// budget or interrupt stop halts the program, as on the caller's thread.
void tell_held_fault(Program* p) {
  ScriptHeldFault told;
  p->parallels.wait_until([&] {
    told.take(p->held_fault);
    p->held_fault.message.store(nullptr);
    return true;
  });
  if (!told.message.load()) return;
  ScriptPublishFault(told);
  if (told.halts) p->halted.store(true);
}

}  // namespace

int32_t Fonction::Run() {
  Program* p = program;
  if (!p || !may_run(this)) return 0;
  // Started from inside a run of its own on this thread (itself, or a
  // function it called), the start would wait for that run, which waits
  // for the start.
  if (active_here(this)) {
    ScriptRecordFaultIn(SCRIPT_FAULT_PARALLEL_SELF, this);
    return 0;
  }
  uint64_t start = 0;
  const int slot = wait_for_turn(this, p, start);
  if (slot < 0) {
    ScriptRecordFaultIn(SCRIPT_FAULT_PARALLEL_WAIT, this);
    return 0;
  }
  // A start that waited for its turn while the record took a fault runs
  // nothing, as a later call would not: its run would not look at the
  // record once started.
  if (SCRIPT_RUNTIME_ERROR.load()) {
    running.fetch_sub(1);
    p->parallel_slots[slot].store(0);
    p->parallels.notify();
    return 0;
  }
  p->parallels.run([this, p, slot, start] {
    const uint32_t outer = slots_here;
    const RunHere here{p, runs_here};
    slots_here = outer | (1u << slot);
    runs_here = &here;
    // The run looks at its own fault only, and keeps it for the program's
    // wait. A thread that runs the job while it waits keeps its own call's
    // state around it.
    ScriptHeldFault fault;
    fault.start = start;
    const RunFaultScope scope(&fault, p);
    floatExecute(nullptr, nullptr);
    runs_here = here.outer;
    slots_here = outer;
    if (fault.message.load()) hold_fault(p, fault);
    running.fetch_sub(1);
    p->parallel_slots[slot].store(0);
    return 0;
  });
  return 0;
}

bool Program::JoinThread(std::thread::id joined, const std::function<void()>& join) {
  ParallelStartWait self{nullptr, joined, std::this_thread::get_id(), active, call_depth, slots_here, false};
  bool may_wait = false;
  parallels.wait_until([&] {
    parallel_waits.push_back(&self);
    may_wait = wait_can_end(this, parallel_waits, self);
    if (!may_wait) forget_wait(parallel_waits, &self);
    return true;
  });
  if (!may_wait) return false;
  join();
  parallels.wait_until([&] {
    forget_wait(parallel_waits, &self);
    return true;
  });
  // A start that found this join in its way asks again.
  parallels.notify();
  return true;
}

void Program::WaitParallels() {
  // Inside one of the runs it waits for, the wait would never end.
  if (inside_run_of(this)) {
    ScriptRecordFaultIn(SCRIPT_FAULT_WAIT_SELF, function_in_execution);
    return;
  }
  parallels.wait();
  tell_held_fault(this);
}
