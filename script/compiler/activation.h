#pragma once
// The per-thread state of running script calls and the steps every
// activation and statement takes, shared by the statement executor and the
// bytecode back end's whole-function runner, so both count budgets, depths,
// frames and fault records the same way. Defined in executor.cpp.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/compiler/fault.h"
#include "script/compiler/program.h"

// The thread-local state is reached at a fixed offset from the thread
// pointer: every program linking these libraries is an executable, and
// the state is read at every statement.
#define SCRIPT_THREAD_STATE [[gnu::tls_model("local-exec")]]

namespace script_run {

// Requests seen by every running call: the interrupt (read by native
// loops too), and a watchdog's service request, answered on the thread
// that serves calls. `requests` is set with either: the one flag a
// statement reads. It is a hint, cleared by the full check once the
// requests are seen; a request that races with that clearing is still
// seen by the next run's full check.
extern std::atomic<bool> interrupt_requested;
extern std::atomic<bool> service_requested;
extern std::atomic<bool> requests;

// Statements the calling thread's current call from the engine may still
// run (-1: no limit), and whether it has already been ended.
SCRIPT_THREAD_STATE extern constinit thread_local int64_t statements_left;
SCRIPT_THREAD_STATE extern constinit thread_local bool call_ended;

SCRIPT_THREAD_STATE extern constinit thread_local int call_depth;
// The call depth a parallel run made on this thread started at: 0 on a
// worker, the depth of the call it runs inside on a thread that made it
// while it waited. Its budget and interrupt faults name the run's function.
SCRIPT_THREAD_STATE extern constinit thread_local int run_base;

// Statements the current run of the budget still holds (see budget_left).
SCRIPT_THREAD_STATE extern constinit thread_local int32_t ticks;

// The functions this thread is running, outermost first. A function
// entered again on the same thread (recursion) is already counted in its
// shared running count, so only its outermost activation pays for the
// atomic update.
SCRIPT_THREAD_STATE extern constinit thread_local Fonction* active[SCRIPT_CALL_DEPTH_MAX + 1];

// Whether f is in a thread's activation list of the given depth (past the
// list's end, the part it holds).
bool listed_in(Fonction* const* list, int depth, const Fonction* f);
bool active_here(const Fonction* f);

// The full check behind budget_left: the polls, then the next run of
// statements taken from the budget.
bool budget_refill();

// One statement's worth of budget; false once it is spent or the call is
// interrupted. Asked only inside a call, where the activation has counted
// it. The budget is handed out in runs: a statement in between costs one
// decrement and a read of the request flag, which sends it to the full
// check at once. A spent run leaves ticks below zero.
[[gnu::always_inline]] inline bool budget_left() {
  const int32_t t = ticks - 1;
  ticks = t;
  if (t >= 0 && !requests.load(std::memory_order_relaxed)) [[likely]] return true;
  return budget_refill();
}

// What every statement records before it runs: its line and function.
[[gnu::always_inline]] inline void enter(Fonction* f, Program* prog, int32_t line) {
  SCRIPT_RUNTIME_ERROR_LINE = line;
  function_in_execution = f;
  // Written only when it changes, and without a fence: readers want the
  // last function entered, not an order with other stores.
  if (prog && prog->executing.load(std::memory_order_relaxed) != f)
    prog->executing.store(f, std::memory_order_relaxed);
}

// The test of an if marked int_test: EvalueOpTreeBooleanQuick's, with the
// checks on the tree's shape made when it was marked.
// Tests in a chain, the commonest first: a jump table costs more than the
// first two tests.
inline bool int_compare(uint8_t op, int32_t a, int32_t b) {
  if (op == NK_LT) return a < b;
  if (op == NK_GT) return a > b;
  if (op == NK_LE) return a <= b;
  if (op == NK_GE) return a >= b;
  if (op == NK_EQ) return a == b;
  if (op == NK_NE) return a != b;
  return true;
}

// The entry of an activation of fn: counts it as running where it is not
// running on this thread already, and lists it (listed: within the
// depth the list holds). Returns whether it was counted, which
// leave_activation is given back.
inline bool enter_activation(Fonction* fn, bool listed) {
  const int depth = call_depth;
  bool counted;
  if (depth > 0 && listed && active[depth - 1] == fn) {
    counted = false;  // a self-call: the commonest re-entry
  } else {
    counted = !active_here(fn);
    if (depth == 0) {  // a call from the engine: a fresh budget
      statements_left = fn->program ? fn->program->statement_budget : -1;
      call_ended = false;
      ticks = 0;
    }
  }
  if (counted) fn->running.fetch_add(1);
  if (listed) active[depth] = fn;
  call_depth = depth + 1;
  return counted;
}

inline void leave_activation(Fonction* fn, bool counted) {
  // A parallel start of this function may be waiting for it to end.
  if (counted && fn->running.fetch_sub(1) == 1 && fn->program) fn->program->parallels.notify();
  call_depth--;
}

// One activation: counts the function as running and gives the caller's
// executing function back at exit, so the fault record never names a
// function that may be gone.
// from_short_call: entered by a short call, which has found the depth
// below SCRIPT_CALL_DEPTH_MAX and sets function_in_execution itself
// afterwards.
template <bool from_short_call = false>
struct RunGuard {
  Fonction* f;
  Fonction* outer;
  bool counted;
  explicit RunGuard(Fonction* fn)
      : f(fn),
        outer(from_short_call ? nullptr : function_in_execution),
        counted(enter_activation(fn, from_short_call || call_depth <= SCRIPT_CALL_DEPTH_MAX)) {}
  ~RunGuard() {
    leave_activation(f, counted);
    if (!from_short_call) function_in_execution = outer;
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;
};

// The back edge of a counted int loop (`i < n`): the variable takes its
// next value, wrapping, and the loop goes on while it stays below the
// limit, read at every test, as C's test reads it; the variable ends at
// the value whose test failed. A pending fault ends the loop first, the
// variable unchanged.
// An inclusive loop (`i <= n`, both int variables) steps and tests as its
// trees do: the step added in float and truncated, the two sides compared
// as floats, the limit read at every test, and the variable left past the
// limit.
struct CountedLoop {
  int32_t* var;
  const int32_t* limit;
  int32_t step;
  bool inclusive = false;

  bool step_on() const {
    if (inclusive) {
      // Within 2^24 of zero every value, the float sum and the comparison
      // are exact: the int ones give the same answers.
      constexpr int32_t EXACT = 1 << 24;
      const int32_t v = *var, lim = *limit;
      // The sum in 64 bits: a value near the int range's ends plus the step
      // would overflow an int.
      const int64_t n = int64_t(v) + step;
      if (v > -EXACT && v < EXACT && step > -EXACT && step < EXACT && n > -EXACT && n < EXACT && lim > -EXACT &&
          lim < EXACT) {
        *var = int32_t(n);
        return !ScriptFaultPending() && n <= lim;
      }
      *var = script_float_to_int(static_cast<float>(v) + static_cast<float>(step));
      return !ScriptFaultPending() && static_cast<float>(*var) <= static_cast<float>(*limit);
    }
    if (ScriptFaultPending()) return false;
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(*var) + static_cast<uint32_t>(step));
    *var = n;
    return n < *limit;
  }
};

// Whether a for loop's head is stepped by a constant and tests its own int
// variable, on the left, against an int location with the comparison
// `kind`: `i < n` or `i <= n`, never `3 < i` or `m < 3`.
inline bool ScriptTestsItsVariable(const OperationScaned& s, int kind) {
  if (s.step_value) return false;  // a step assigned each round runs on the trees
  const OpNode* var = s.tree1;
  const OpNode* cond = s.tree3;
  return var && var->loc_int && cond && cond->kind == kind && cond->first && cond->first->loc_int == var->loc_int &&
         cond->second && cond->second->loc_int;
}

// Whether a generic for loop's head is of the inclusive form CountedLoop
// runs: `var <= limit` over its int variable and another int location.
inline bool ScriptInclusiveLoop(const OperationScaned& s) { return ScriptTestsItsVariable(s, NK_LE); }

// The statements a group's code runs after its first: each is a statement
// of the budget as on the trees (0 where the group is one statement). The
// back ends join a group's members in a row up to its jump.
inline int group_members(const Fonction* f, const OperationScaned& s, int pc) {
  return s.jump > pc + 1 && f->statements[pc + 1].kind == ST_GROUP_MEMBER ? s.jump - pc - 1 : 0;
}

// The budget of a group's statements after its first, taken at once where
// the run of the budget holds them and no request waits; else
// ScriptGroupRuns takes them.
[[gnu::always_inline]] inline bool group_units_at_hand(int32_t members) {
  if (ticks < members || requests.load(std::memory_order_relaxed)) return false;
  ticks -= members;
  return true;
}

// A run's locals start at their declared values.
inline void start_locals(Fonction* f) {
  for (int i = 0; i < f->nlocals; i++) {
    f->locals[i].value_int = f->locals[i].init_int;
    f->locals[i].value_float = f->locals[i].init_float;
  }
}

// Whether f may run: neither gone nor in a program that was halted.
inline bool may_run(const Fonction* f) {
  return !f->tombstone && !(f->program && f->program->halted.load(std::memory_order_relaxed));
}

// Fonction::FonctionAt with the program's table read inline.
inline Fonction* callee_at(Fonction* caller, int position) {
  return caller->program ? caller->program->FunctionAt(position) : caller->FonctionAt(position);
}

// A frame of values kept on the machine stack: the locals' and parameters'
// words of a function whose frame holds values only (short_call).
constexpr int STACK_FRAME_WORDS = 16;

struct ValueWords {
  int32_t i;
  float f;
};

// A variable's value words, int then float, side by side: a frame saves
// and restores both of each value as one word pair.
static_assert(offsetof(Variable, value_float) == offsetof(Variable, value_int) + sizeof(int32_t));

inline void save_values(const Variable* v, int n, ValueWords* out) {
  for (int k = 0; k < n; k++) std::memcpy(&out[k], &v[k].value_int, sizeof(ValueWords));
}

inline void restore_values(Variable* v, int n, const ValueWords* in) {
  for (int k = 0; k < n; k++) std::memcpy(&v[k].value_int, &in[k], sizeof(ValueWords));
}

// A running function's values saved in `saved` before it is entered again,
// counted against its frame limit as a pushed frame is; false past the
// limit (the call is refused).
// push_stack_frame: the same for a caller that has checked the limit.
inline void push_stack_frame(Fonction* f, ValueWords* saved) {
  // A frame of one parameter, the commonest, without the loops.
  if (f->one_value_frame) {
    std::memcpy(saved, &f->params[0].value_int, sizeof(ValueWords));
  } else {
    save_values(f->params, f->nparams, saved);
    save_values(f->locals, f->nlocals, saved + f->nparams);
  }
  f->frame_depth++;
}

inline bool save_stack_frame(Fonction* f, ValueWords* saved) {
  if (f->frame_depth < 0) f->frame_depth = 0;
  if (f->frame_depth >= SCRIPT_MAX_FRAMES) return false;
  push_stack_frame(f, saved);
  return true;
}

// The values save_stack_frame kept, given back when the inner call ends.
inline void restore_stack_frame(Fonction* f, const ValueWords* saved) {
  f->frame_depth--;
  if (f->one_value_frame) {
    std::memcpy(&f->params[0].value_int, saved, sizeof(ValueWords));
  } else {
    restore_values(f->params, f->nparams, saved);
    restore_values(f->locals, f->nlocals, saved + f->nparams);
  }
}

// The most live temporaries of each kind a compiled call gives back.
constexpr int BLOCK_CALL_LIVE = 16;

// n words from src to dst; n is most often 0, 1 or 2.
// Tests in that order, not a jump table: the empty case costs one branch.
template <typename T>
inline void copy_words(T* dst, const T* src, int n) {
  if (n <= 0) return;
  dst[0] = src[0];
  if (n == 1) return;
  dst[1] = src[1];
  if (n > 2) __builtin_memcpy(dst + 2, src + 2, sizeof(T) * static_cast<size_t>(n - 2));
}

// Binds a callee's parameters in order, each from the next temporary of
// its kind: a compiled call's arguments.
// One parameter, the commonest, is bound without the loop.
[[gnu::always_inline]] inline void bind_from_temps(Fonction* callee, const int32_t* ints, const float* floats) {
  Variable* const params = callee->params;
  if (callee->nparams == 1) {
    if (params[0].type == VAR_INT) params[0].value_int = *ints;
    else params[0].value_float = *floats;
    return;
  }
  for (int k = 0; k < callee->nparams; k++) {
    Variable& p = params[k];
    if (p.type == VAR_INT) p.value_int = *ints++;
    else p.value_float = *floats++;
  }
}

}  // namespace script_run

// For a back end's whole-function code of a slim function f: statement pc,
// any kind but a return or an if marked int_test, run as the slim
// statement loop runs it, giving the statement to go on with; and the
// value of return statement pc through the float or the int entry point.
int ScriptSlimStatement(Fonction* f, int pc);
// For group statement pc with statements after its first (whose budget
// its entry took): takes their budget, a statement each as on the trees.
// True when the group's code is to run: every unit was there and no fault
// is pending. Where the budget may end (or a request wait) inside the
// group, its statements run on their trees instead, each after its own
// unit, as far as the call goes: false then.
bool ScriptGroupRuns(Fonction* f, int pc);
double ScriptSlimReturn(Fonction* f, int pc, bool as_float);
