// Statement execution on trees: a program counter over the scanned
// statements, loops, switch, calls and parallel functions.
//
// The language's own loop rules stay: a counted int loop leaves its
// variable one short of the limit, a literal start reads the limit once.
// While a run-time fault is pending every loop test answers false, so a
// loop whose compiled body does nothing cannot hang the player.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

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
constinit thread_local int32_t ticks = 0;
constinit thread_local Fonction* active[SCRIPT_CALL_DEPTH_MAX + 1] = {};

bool active_here(const Fonction* f) {
  const int top = call_depth <= SCRIPT_CALL_DEPTH_MAX ? call_depth : SCRIPT_CALL_DEPTH_MAX + 1;
  for (int i = top - 1; i >= 0; i--)
    if (active[i] == f) return true;
  return false;
}

}  // namespace script_run

using namespace script_run;

namespace {

// Wakes a script's pause when the interrupt is requested.
std::mutex interrupt_mutex;
std::condition_variable interrupt_wake;

// The service a thread that serves calls runs when a watchdog asks.
thread_local void (*call_service)() = nullptr;

// The function the engine called on this thread (a hook, a parallel
// function), which the budget and interrupt faults name.
Fonction* outermost() { return call_depth > 0 ? active[0] : function_in_execution; }

// Ends the thread's current call: the fault names the hook, and the
// program it belongs to runs no further call.
bool end_call(const char* fault) {
  ticks = 0;
  if (!call_ended) {
    call_ended = true;
    Fonction* hook = outermost();
    ScriptRecordFaultIn(fault, hook);
    if (hook && hook->program) hook->program->halted.store(true);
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
  // Seen: the flag stays up only while a request waits (a service request
  // for another thread).
  if (requests.load(std::memory_order_relaxed))
    requests.store(interrupt_requested.load() || service_requested.load(), std::memory_order_relaxed);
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

namespace {

constexpr int LOOP_LEVELS = 16;

// Left without member initialisers: a call sets up a level only when its
// loop starts, so entering a function does not clear all sixteen.
struct ForLevel {
  int32_t* var;
  int32_t* limit;
  int32_t saved_limit;
  int32_t step;
  int head;
  int body;
  uint8_t kind;       // the head statement's kind
  bool simple_body;   // the body holds simple statements only (simple_kind)
};

// Runs a script function for a call node: binds the arguments, runs it and
// hands back the texts it gave its parameters. A null call runs the callee
// on parameters already stored (a compiled call's block stored them). The
// value is the float or the int entry point's, held exactly.
// ScriptBindArguments for a callee whose parameters are all ints and
// floats of a fixed list: every value computed first, then stored.
void bind_values(Fonction* caller, Fonction* callee, OpNode* call) {
  const bool self = caller == callee && callee->frame_depth > 0;
  int32_t ints[SCRIPT_MAX_PARAMS];
  float floats[SCRIPT_MAX_PARAMS];
  int k = 0;
  for (OpNode* a = call->index; a && k < callee->nparams; a = a->index, k++) {
    if (callee->params[k].type == VAR_INT)
      ints[k] = ScriptIntArgument(caller, a->second, self);
    else
      floats[k] = caller->FloatNodeRecursEvalueSymbolicExpression(a->second);
  }
  const int n = k;
  for (k = 0; k < n; k++) {
    Variable& p = callee->params[k];
    if (p.type == VAR_INT) p.value_int = ints[k];
    else p.value_float = floats[k];
  }
}

double run_callee(Fonction* caller, Fonction* callee, OpNode* call, bool as_float) {
  if (!callee) return 0;
  if (call_depth >= SCRIPT_CALL_DEPTH_MAX) {
    ScriptRefuseCall(callee);
    return 0;
  }
  // A function entered while it runs saves its locals and parameters in a
  // frame first; past its last frame the call is not made. A frame of
  // values only, and a call binding values only, take the short forms.
  const bool script = callee->call_type == CALL_SCRIPT;
  const bool reentered = script && callee->running.load() > 0;
  if (reentered && !(callee->values_frame ? ScriptPushValues(callee) : callee->PUSH())) {
    ScriptRefuseCall(callee);
    return 0;
  }
  const bool values = call && caller && script && (callee->values_frame || ScriptValueParams(callee));
  if (values) bind_values(caller, callee, call);
  else if (call) ScriptBindArguments(caller, callee, call);
  const double r = ScriptExecuteExact(callee, as_float);
  if (call && !callee->no_text_params) ScriptHandBackTexts(caller, callee, call);
  if (reentered) {
    if (callee->values_frame) ScriptPopValues(callee);
    else callee->POP();
  }
  function_in_execution = caller;
  return r;
}

inline bool comparison(const OpNode* c) {
  switch (c ? c->kind : -1) {
    case NK_EQ: case NK_NE: case NK_GE: case NK_LE: case NK_GT: case NK_LT: return true;
  }
  return false;
}

// The condition of an if or while statement in the form its kind names:
// the fast float kinds compare a with b truncated for == and != (the
// generic form truncates both), so an if and a while on one comparison
// agree.
inline bool test(Fonction* f, uint8_t kind, OpNode* cond) {
  const bool fast = comparison(cond);
  switch (kind) {
    case ST_IF_FLOAT: case ST_WHILE_FLOAT: case ST_END_WHILE_FLOAT:
      if (fast) return f->EvalueOpTreeBooleanQuickF(cond);
      break;
    case ST_IF_INT: case ST_WHILE_INT: case ST_END_WHILE_INT:
      if (fast) return f->EvalueOpTreeBooleanQuick(cond);
      break;
  }
  return f->EvalueOpTreeBoolean(cond);
}

bool loop_test(Fonction* f, OpNode* cond, uint8_t kind = ST_WHILE) {
  if (ScriptFaultPending()) return false;
  return test(f, kind, cond);
}

// The statement after the end of the for loop that starts at head.
int after_for_end(const Fonction* f, int head) {
  int depth = 0;
  for (int i = head; i < f->nstatements; i++) {
    uint8_t k = f->statements[i].kind;
    if (k == ST_FOR || k == ST_FOR_INT || k == ST_FOR_CONST) depth++;
    else if (k == ST_END_FOR || k == ST_END_FOR_INT || k == ST_END_FOR_CONST) {
      if (--depth == 0) return i + 1;
    }
  }
  return f->nstatements;
}

inline CountedLoop counted(const ForLevel& l) { return {l.var, l.limit, l.saved_limit, l.step, l.kind == ST_FOR_CONST}; }

// The back edge of a counted int loop (CountedLoop::step_on).
inline bool counted_step(ForLevel& l) { return counted(l).step_on(); }

// Statements that only run compiled code, test a condition or jump within
// their if: the kinds a counted loop's body may hold to run in
// run_body_loop, and the kinds simple_statement runs.
constexpr bool simple_kind(uint8_t k) {
  switch (k) {
    case ST_IF: case ST_IF_INT: case ST_IF_FLOAT: case ST_IF_COMPILED: case ST_ELSE: case ST_END_IF:
    case ST_GROUP: case ST_GROUP_MEMBER: case ST_COMPILED:
      return true;
  }
  return false;
}

// The test of an if marked int_test.
inline bool int_test(const OperationScaned& s) {
  return int_compare(s.int_test, *s.tree1->first->loc_int, *s.tree1->second->loc_int);
}

// The simple kinds one by one; each returns the statement to run next.
inline int if_next(Fonction* f, OperationScaned& s, int pc) {
  if (s.int_test) return int_test(s) ? pc + 1 : s.jump;
  return test(f, s.kind, s.tree1) ? pc + 1 : s.jump;
}

inline int compiled_if_next(OperationScaned& s, int pc) {
  if (s.block) {
    if (script_backend.exec_bool && !script_backend.exec_bool(s.block)) return s.jump;
  } else if (s.code_store && !s.code_store()) {
    return s.jump;
  }
  return pc + 1;
}

inline int group_next(OperationScaned& s) {
  if (s.block && script_backend.exec) script_backend.exec(s.block);
  else if (s.code) s.code();
  return s.jump;
}

inline int compiled_next(OperationScaned& s, int pc) {
  if (s.block && script_backend.exec) script_backend.exec(s.block);
  return pc + 1;
}

// One statement of a simple kind.
inline int simple_statement(Fonction* f, OperationScaned& s, int pc) {
  switch (s.kind) {
    case ST_IF: case ST_IF_INT: case ST_IF_FLOAT: return if_next(f, s, pc);
    case ST_IF_COMPILED: return compiled_if_next(s, pc);
    case ST_ELSE: return s.jump;
    case ST_GROUP: return group_next(s);
    case ST_COMPILED: return compiled_next(s, pc);
  }
  return pc + 1;
}

// Whether statements first .. end - 1 are all of simple kinds and every
// jump among them stays within first .. end.
bool simple_body(const Fonction* f, int first, int end) {
  if (first >= end || end >= f->nstatements) return false;
  for (int i = first; i < end; i++) {
    const OperationScaned& s = f->statements[i];
    if (!simple_kind(s.kind)) return false;
    const bool jumps = s.kind != ST_END_IF && s.kind != ST_GROUP_MEMBER && s.kind != ST_COMPILED;
    if (jumps && (s.jump < first || s.jump > end)) return false;
  }
  return true;
}

// run_body_loop for a body of one compiled group, the commonest: the same
// steps with the statement fixed.
[[gnu::noinline]] int run_group_loop(Fonction* f, ForLevel& l, OperationScaned& body, OperationScaned& end,
                                     int end_pc) {
  Program* const prog = f->program;
  for (;;) {
    if (!budget_left()) return l.body;
    enter(f, prog, body.line);
    script_backend.exec(body.block);
    if (!budget_left()) return end_pc;
    enter(f, prog, end.line);
    if (!counted_step(l)) return end_pc + 1;
  }
}

// A counted loop whose body holds simple statements only, from its first
// back edge on: the body's statements and the loop's end (statement
// end_pc) run as they would through the statement loop, each asking for
// its budget and recording its line. Returns the statement to go on
// with: the one after the end when the loop is done, else the statement
// whose budget ran out (the statement loop then stops, as its own check
// says the same). Both loops are kept out of line: each runs a whole loop
// per call, in registers of its own.
[[gnu::noinline]] int run_body_loop(Fonction* f, ForLevel& l, OperationScaned& end, int end_pc) {
  Program* const prog = f->program;
  OperationScaned* const statements = f->statements;
  int pc = l.body;
  for (;;) {
    if (!budget_left()) return pc;
    if (pc == end_pc) {
      enter(f, prog, end.line);
      if (!counted_step(l)) return end_pc + 1;
      pc = l.body;
      continue;
    }
    OperationScaned& s = statements[pc];
    enter(f, prog, s.line);
    pc = simple_statement(f, s, pc);
  }
}

void assign(Fonction* f, OperationScaned& s) {
  if (s.op) {
    s.op(&s, &s);
    return;
  }
  const char* op = s.text2 ? s.text2 : "=";
  if (!s.tree3) return;
  if (!strcmp(op, "++")) f->AffectationAddIntN2(1.0f, s.tree3);
  else if (!strcmp(op, "--")) f->AffectationAddIntN2(-1.0f, s.tree3);
  else if (!strcmp(op, "+=")) ScriptTreeAssign(f, s.tree1, s.tree3, 1);
  else if (!strcmp(op, "-=")) ScriptTreeAssign(f, s.tree1, s.tree3, -1);
  else ScriptTreeAssign(f, s.tree1, s.tree3, 0);
}

// The value of a return statement s of f through one entry point.
template <bool as_float>
inline double return_value(Fonction* f, OperationScaned& s) {
  if (as_float && s.code) {
    s.code();  // native code of the float value
    return f->temp_float[0];
  }
  // A value making calls runs as bytecode (block: float entry point,
  // block2: int), which a pending fault leaves to the trees. A block
  // that the interrupt stops before it starts gives 0, as an ended
  // call does.
  if (as_float) {
    if (s.block && !ScriptFaultPending()) {
      f->temp_float[0] = 0;
      script_backend.run(s.block);
      return f->temp_float[0];
    }
    // A variable read where it lives, as the tree evaluator reads it.
    if (s.tree1 && s.tree1->loc_int) return static_cast<float>(*s.tree1->loc_int);
    return f->FloatNodeRecursEvalueSymbolicExpression(s.tree1);
  }
  if (s.code_store) {
    s.code_store();  // native code of the int value
    return f->temp_int[0];
  }
  if (s.block2 && !ScriptFaultPending()) {
    f->temp_int[0] = 0;
    script_backend.run(s.block2);
    return f->temp_int[0];
  }
  return f->IntNodeRecursEvalueSymbolicExpression(s.tree1);
}

// One run of f through the float or the int entry point. The value is a
// double, which holds every float and every int result exactly: an int
// built-in's result and an int return keep all 32 bits.
// The statements of a script function f, which may run (neither gone nor
// in a halted program), through one entry point: each form is made for its
// entry point, so the float one tests no progress call.
template <bool as_float>
double run_script(Fonction* f, int32_t* block) {
  RunGuard<> guard(f);
  if (block && f->class_ints)
    for (int i = 0; i < f->nclasses; i++) f->class_ints[i] = block[i];
  auto copy_out = [&] {
    if (block && f->class_ints)
      for (int i = 0; i < f->nclasses; i++) block[i] = f->class_ints[i];
  };
  start_locals(f);
  if (!as_float) f->progress = nullptr;
  ForLevel fors[LOOP_LEVELS];
  int nfor = 0;
  int whiles[LOOP_LEVELS];
  int nwhile = 0;
  int switch_mark = 0;
  int pc = 0;
  Program* const prog = f->program;
  while (pc < f->nstatements && budget_left()) {
    OperationScaned& s = f->statements[pc];
    enter(f, prog, s.line);
    int next = pc + 1;
    switch (s.kind) {
      case ST_ASSIGN: case ST_ASSIGN_CHARS_MEMBER: case ST_ASSIGN_ARRAY_MEMBER:
        assign(f, s);
        break;
      case ST_IF: case ST_IF_INT: case ST_IF_FLOAT:
        next = if_next(f, s, pc);
        break;
      case ST_IF_COMPILED:
        next = compiled_if_next(s, pc);
        break;
      case ST_ELSE:
        next = s.jump;
        break;
      case ST_GROUP:
        next = group_next(s);
        break;
      case ST_COMPILED:
        next = compiled_next(s, pc);
        break;
      case ST_RETURN:
        copy_out();
        if (!as_float) f->progress = nullptr;
        return return_value<as_float>(f, s);
      case ST_CALL: case ST_CALL_NOARGS: case ST_SELF_CALL:
        if (s.tree1 && (s.tree1->kind == NK_CALL || s.tree1->kind == NK_SELF_CALL))
          run_callee(f, f->FonctionAt(s.tree1->number), s.tree1, true);
        else if (s.tree1)
          f->FloatNodeRecursEvalueSymbolicExpression(s.tree1);
        else if (s.kind == ST_CALL && s.text2)
          ScriptMethodStatement(f, s.text2);
        break;
      case ST_VECTOR_METHOD:
        ScriptVectorInit(f, s);
        break;
      case ST_CALL_COMPILED:
        // The block (or native code) stores the arguments into the callee's
        // parameters; a callee that is running already binds them after
        // saving its frame.
        if (s.tree1) {
          Fonction* callee = f->FonctionAt(s.tree1->number);
          const bool stores = (s.block && script_backend.exec) || s.code;
          if (!callee || callee->running.load() > 0 || !stores) {
            run_callee(f, callee, s.tree1, true);
          } else {
            if (s.block) script_backend.exec(s.block);
            else s.code();
            run_callee(f, callee, nullptr, true);
          }
        }
        break;
      case ST_CALL_PARALLEL:
        if (s.tree1) {
          Fonction* callee = f->FonctionAt(s.tree1->number);
          if (callee) callee->Run();
        }
        break;
      case ST_FOR: case ST_FOR_INT: case ST_FOR_CONST: {
        if (nfor >= LOOP_LEVELS) {  // refused at compile time; never overrun here
          next = s.jump;
          break;
        }
        ForLevel& l = fors[nfor];
        l = ForLevel{nullptr, nullptr, 0, 1, 0, 0, s.kind, false};
        l.head = pc;
        l.body = pc + 1;
        l.step = s.step ? s.step : 1;
        int32_t v = s.kind == ST_FOR_CONST && s.tree2 ? s.tree2->number : f->IntNodeRecursEvalueSymbolicExpression(s.tree2);
        OpNode* var = s.tree1;
        OpNode* cond = s.tree3;
        if (var && var->loc_int) {
          *var->loc_int = v;
          if (cond && cond->kind == NK_LT && cond->second && cond->second->loc_int) {
            l.var = var->loc_int;
            l.limit = cond->second->loc_int;
            l.saved_limit = *l.limit;
            if (!ScriptFaultPending() && *l.var < *l.limit) {
              // A native loop routine runs the body and the back edges.
              if (s.code && s.kind != ST_FOR && !f->progress && statements_left < 0) {
                s.code();
                next = s.jump;
                break;
              }
              l.simple_body = s.kind != ST_FOR && simple_body(f, pc + 1, s.jump - 1);
              nfor++;
            } else {
              next = s.jump;
            }
            break;
          }
        } else {
          f->AffectationIntN2(v, var);
        }
        if (loop_test(f, cond)) nfor++;
        else next = s.jump;
        break;
      }
      case ST_END_FOR: case ST_END_FOR_INT: case ST_END_FOR_CONST: {
        if (nfor <= 0) break;
        ForLevel& l = fors[nfor - 1];
        bool again;
        if (l.var && l.kind != ST_FOR) {
          again = counted_step(l);
          if (again && l.simple_body && !f->progress) {
            // A body of simple statements runs here with this end, each
            // still one statement of the budget with its line, until the
            // loop ends or the budget or the interrupt stops the call.
            // The back end's code of the loop where it made one.
            OperationScaned& body = f->statements[l.body];
            const int coded = f->loop_code && script_backend.run_loop ? script_backend.run_loop(f, pc, counted(l)) : -1;
            if (coded >= 0) next = coded;
            else
              next = body.jump == pc && body.kind == ST_GROUP && body.block && script_backend.exec
                         ? run_group_loop(f, l, body, s, pc)
                         : run_body_loop(f, l, s, pc);
            if (next != pc + 1) break;
            again = false;
          }
        } else {
          OperationScaned& head = f->statements[l.head];
          if (l.var) *l.var = static_cast<int32_t>(static_cast<uint32_t>(*l.var) + static_cast<uint32_t>(l.step));
          else f->AffectationAddIntN2(static_cast<float>(l.step), head.tree1);
          again = loop_test(f, head.tree3);
        }
        if (again) next = l.body;
        else nfor--;
        break;
      }
      case ST_SWITCH: {
        int32_t v = f->IntNodeRecursEvalueSymbolicExpression(s.tree1);
        int i = pc + 1;
        next = f->nstatements;
        for (; i < f->nstatements; i++) {
          OperationScaned& c = f->statements[i];
          if (c.kind == ST_END_SWITCH) {
            next = i + 1;
            break;
          }
          if (c.kind == ST_CASE && f->IntNodeRecursEvalueSymbolicExpression(c.tree1) == v) {
            next = i + 1;
            switch_mark = nfor + 1;
            break;
          }
        }
        break;
      }
      case ST_BREAK:
        if (nfor < switch_mark) {
          for (int i = pc + 1; i < f->nstatements; i++)
            if (f->statements[i].kind == ST_END_SWITCH) {
              next = i + 1;
              break;
            }
          switch_mark = 0;
        } else if (nfor > 0) {
          next = after_for_end(f, fors[nfor - 1].head);
          nfor--;
        }
        break;
      case ST_END_SWITCH:
        switch_mark = 0;
        break;
      case ST_WHILE: case ST_WHILE_INT: case ST_WHILE_FLOAT:
        if (nwhile >= LOOP_LEVELS) {
          next = s.jump;
          break;
        }
        whiles[nwhile] = pc;
        if (!loop_test(f, s.tree1, s.kind)) {
          next = s.jump;
        } else if (s.code && !ScriptFaultPending() && !f->progress && statements_left < 0) {
          // A native loop routine runs the body and the back edges. Under a
          // pending fault (its test faulted, reading 0) the body runs here,
          // statement by statement, as on the bytecode: a routine would skip
          // it whole.
          s.code();
          next = s.jump;
        } else {
          nwhile++;
        }
        break;
      case ST_END_WHILE: case ST_END_WHILE_INT: case ST_END_WHILE_FLOAT:
        if (nwhile <= 0) break;
        if (loop_test(f, f->statements[whiles[nwhile - 1]].tree1, s.kind)) next = whiles[nwhile - 1] + 1;
        else nwhile--;
        break;
      default:
        break;
    }
    if (!as_float && f->progress) f->progress(static_cast<float>(next) / f->nstatements, f->nstatements);
    pc = next;
  }
  if (!as_float) f->progress = nullptr;
  copy_out();
  return 0;
}

// run_script for a function marked slim_run, run without a block of class
// ints: its statements are ifs, elses, ends of ifs, returns and compiled
// statements only, so it needs no loop or switch state. Each statement
// still takes its budget and records its line and function.
template <bool as_float, bool from_short_call = false>
[[gnu::always_inline]] inline double run_slim(Fonction* f) {
  RunGuard<from_short_call> guard(f);
  start_locals(f);
  if (!as_float) f->progress = nullptr;
  Program* const prog = f->program;
  OperationScaned* const first = f->statements;
  const int n = f->nstatements;
  OperationScaned* const end = first + n;
  OperationScaned* s = first;
  // Statement next, or the end for a jump past it (which ends the run, as
  // in run_script).
  auto at = [&](int next) { return static_cast<unsigned>(next) < static_cast<unsigned>(n) ? first + next : end; };
  while (s != end && budget_left()) {
    enter(f, prog, s->line);
    if (s->int_test) {
      s = int_test(*s) ? s + 1 : at(s->jump);
    } else if (s->kind == ST_RETURN) {
      if (!as_float) f->progress = nullptr;
      return return_value<as_float>(f, *s);
    } else {
      s = at(simple_statement(f, *s, static_cast<int>(s - first)));
    }
    if (!as_float && f->progress) f->progress(static_cast<float>(s - first) / n, n);
  }
  if (!as_float) f->progress = nullptr;
  return 0;
}

}  // namespace

int ScriptSlimStatement(Fonction* f, int pc) { return simple_statement(f, f->statements[pc], pc); }

double ScriptSlimReturn(Fonction* f, int pc, bool as_float) {
  return as_float ? return_value<true>(f, f->statements[pc]) : return_value<false>(f, f->statements[pc]);
}

namespace {

// One run of f's statements through one entry point.
template <bool as_float>
inline double run_statements(Fonction* f, int32_t* block) {
  if (f->slim_run && !(block && f->class_ints)) return run_slim<as_float>(f);
  return run_script<as_float>(f, block);
}

double execute(Fonction* f, void* data, bool as_float) {
  if (!may_run(f)) return 0;
  if (f->call_type != CALL_SCRIPT) {
    switch (f->call_type) {
      case CALL_PROGRAM: return f->fn_program ? f->fn_program(f->params, f->program) : 0;
      case CALL_FLOAT: {
        float r = f->fn_float ? f->fn_float(f->params) : 0;
        return as_float ? r : script_float_to_int(r);
      }
      case CALL_INT: return f->fn_int ? f->fn_int(f->params) : 0;
    }
  }
  int32_t* block = static_cast<int32_t*>(data);
  return as_float ? run_statements<true>(f, block) : run_statements<false>(f, block);
}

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

}  // namespace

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

namespace {

// Whether a call of callee from an expression takes the short form: a
// script function whose frame holds values only and fits a stack frame
// (marked when compiled).
inline bool short_call(const Fonction* callee) { return callee->short_call != 0; }

struct EnteredFrame {
  Fonction* f = nullptr;
  bool reentered = false;
  bool on_stack = false;
  ValueWords saved[STACK_FRAME_WORDS];

  // Enters the callee within the call-depth limit and its frames; a call
  // refused by either records CALLFAULT and answers false.
  bool enter_or_fault(Fonction* callee) {
    if (call_depth < SCRIPT_CALL_DEPTH_MAX && enter(callee)) return true;
    ScriptRefuseCall(callee);
    return false;
  }

  // False when the callee's last frame is in use: the call is refused.
  bool enter(Fonction* callee) {
    f = callee;
    on_stack = short_call(callee);
    reentered = callee->running.load() > 0;
    if (!reentered) return true;
    if (!on_stack) return callee->values_frame ? ScriptPushValues(callee) : callee->PUSH();
    return save_stack_frame(callee, saved);
  }

  void leave() {
    if (!reentered) return;
    if (!on_stack) {
      if (f->values_frame) ScriptPopValues(f);
      else f->POP();
      return;
    }
    restore_stack_frame(f, saved);
  }
};

// Runs a bound callee through the entry point's own type, as
// ScriptExecuteExact gives it.
// The callee is a script function (the callers checked), so the run goes
// straight to its statements.
inline double run_bound(Fonction* callee, bool as_float) {
  if (!may_run(callee)) return 0;
  const double value = as_float ? run_statements<true>(callee, nullptr) : run_statements<false>(callee, nullptr);
  return as_float ? static_cast<double>(static_cast<float>(value)) : static_cast<double>(static_cast<int32_t>(value));
}

// A call of a script function inside an expression on the trees. The
// arguments are computed as run_callee computes them, after the callee is
// entered, and stored straight into its parameters. A frame of values has
// no text to hand back.
double call_value(Fonction* caller, Fonction* callee, OpNode* call, bool as_float) {
  if (!callee) return 0;
  if (!short_call(callee)) return run_callee(caller, callee, call, as_float);
  EnteredFrame frame;
  if (!frame.enter_or_fault(callee)) return 0;
  bind_values(caller, callee, call);
  const double r = run_bound(callee, as_float);
  frame.leave();
  function_in_execution = caller;
  return r;
}


// A leaf, or sums, differences and products of leaves (of int leaves only
// when ints_only): a value that neither calls nor faults.
bool plain_arithmetic(const OpNode* n, bool ints_only, int depth = 0) {
  if (!n || depth > 32) return false;
  if (n->loc_int) return true;
  if (n->loc_float) return !ints_only;
  switch (n->kind) {
    case NK_ADD: case NK_MUL:
      return plain_arithmetic(n->first, ints_only, depth + 1) && plain_arithmetic(n->second, ints_only, depth + 1);
    case NK_SUB:
      return OpSubChainAll(n, [&](const OpNode* x) { return plain_arithmetic(x, ints_only, depth + 1); });
    default:
      return false;
  }
}

}  // namespace

bool ScriptBlockCallable(Fonction* caller, const OpNode* call) {
  if (!caller || !call || (call->kind != NK_CALL && call->kind != NK_SELF_CALL)) return false;
  Fonction* callee = callee_at(caller, call->number);
  if (!callee || callee->call_type != CALL_SCRIPT || callee->parallel || !ScriptValueParams(callee)) return false;
  // A self-call binds its int arguments as ints; any other call of the
  // function by itself stays with the trees.
  const bool self = call->kind == NK_SELF_CALL;
  if ((callee == caller) != self) return false;
  int k = 0;
  for (const OpNode* a = call->index; a; a = a->index, k++) {
    if (k >= callee->nparams || (a->kind != NK_FRESH && a->kind != NK_UNKNOWN)) return false;
    const bool as_int = callee->params[k].type == VAR_INT;
    // An int leaf keeps its bits on every path; other int arguments of a
    // self-call are computed as ints, those of other calls in floats.
    if (!a->second || !(a->second->loc_int || plain_arithmetic(a->second, as_int && self))) return false;
  }
  return k == callee->nparams;
}

namespace {

// A call of a callee marked short_call and slim_run, the commonest, from a
// block or from native code: the steps of block_call and of
// ScriptCallWithValues (depth, frame, parameters, run, frame back), the
// marks tested once; bind stores the parameters. The run is the callee's
// whole-function code where its back end made one, else the slim
// statement loop; either value is already of the entry point's type.
template <bool as_float, typename Bind>
[[gnu::always_inline]] inline double slim_call(Fonction* caller, Fonction* callee, Bind bind) {
  if (call_depth >= SCRIPT_CALL_DEPTH_MAX) {
    ScriptRefuseCall(callee);
    return 0;
  }
  ValueWords saved[STACK_FRAME_WORDS];
  const bool reentered = callee->running.load() > 0;
  if (reentered && !save_stack_frame(callee, saved)) {
    ScriptRefuseCall(callee);
    return 0;
  }
  bind(callee);
  double r = 0;
  if (may_run(callee))
    r = callee->function_code[as_float] ? script_backend.run_function(callee, as_float)
                                        : run_slim<as_float, true>(callee);
  if (reentered) restore_stack_frame(callee, saved);
  function_in_execution = caller;
  return r;
}

// The call itself, the caller's temporaries kept by kept_call.
template <bool as_float>
[[gnu::always_inline]] inline double block_call(Fonction* caller, OpNode* call, int int_base, int float_base,
                                                const Variable* made_for) {
  Fonction* callee = callee_at(caller, call->number);
  if (!callee) return 0;  // nothing to run: 0, as the trees give
  if (callee->params == made_for && callee->short_call && callee->slim_run) [[likely]] {
    // The parameters the block was made for, in order, each from the next
    // temporary of its kind.
    auto bind = [ints = caller->temp_int + int_base, floats = caller->temp_float + float_base](Fonction* c) {
      bind_from_temps(c, ints, floats);
    };
    return slim_call<as_float>(caller, callee, bind);
  }
  if (callee->params != made_for || callee->call_type != CALL_SCRIPT ||
      !(callee->values_frame || ScriptValueParams(callee))) {
    // Another function in the call's position since the block was made:
    // the trees' call (its arguments neither call nor fault).
    return run_callee(caller, callee, call, as_float);
  }
  EnteredFrame frame;
  if (!frame.enter_or_fault(callee)) return 0;
  // The parameters the block was made for, in order, each from the next
  // temporary of its kind.
  bind_from_temps(callee, caller->temp_int + int_base, caller->temp_float + float_base);
  const double r = run_bound(callee, as_float);
  frame.leave();
  function_in_execution = caller;
  return r;
}

// block_call with the caller's live temporaries given back after the call:
// the callee may run a block of the caller's own (a self-call does), which
// writes the same slots.
template <bool as_float>
inline double kept_call(Fonction* caller, OpNode* call, int int_base, int float_base, const Variable* made_for) {
  int32_t live_ints[BLOCK_CALL_LIVE];
  float live_floats[BLOCK_CALL_LIVE];
  copy_words(live_ints, caller->temp_int, int_base);
  copy_words(live_floats, caller->temp_float, float_base);
  const double r = block_call<as_float>(caller, call, int_base, float_base, made_for);
  copy_words(caller->temp_int, live_ints, int_base);
  copy_words(caller->temp_float, live_floats, float_base);
  return r;
}

}  // namespace

double ScriptBlockCall(Fonction* caller, OpNode* call, int int_base, int float_base, const Variable* made_for,
                       bool as_float) {
  if (!caller || !call || static_cast<unsigned>(int_base) > BLOCK_CALL_LIVE ||
      static_cast<unsigned>(float_base) > BLOCK_CALL_LIVE)
    return 0;
  return as_float ? ScriptBlockCallFloat(caller, call, int_base, float_base, made_for)
                  : ScriptBlockCallInt(caller, call, int_base, float_base, made_for);
}

double ScriptBlockCallFloat(Fonction* caller, OpNode* call, int int_base, int float_base, const Variable* made_for) {
  return kept_call<true>(caller, call, int_base, float_base, made_for);
}

double ScriptBlockCallInt(Fonction* caller, OpNode* call, int int_base, int float_base, const Variable* made_for) {
  return kept_call<false>(caller, call, int_base, float_base, made_for);
}

float ScriptCallTree(Fonction* caller, OpNode* call) {
  if (!caller || !call) return 0;
  return static_cast<float>(call_value(caller, callee_at(caller, call->number), call, true));
}

int32_t ScriptCallTreeInt(Fonction* caller, OpNode* call) {
  if (!caller || !call) return 0;
  return static_cast<int32_t>(call_value(caller, callee_at(caller, call->number), call, false));
}

namespace {

// The two halves of a call made by compiled code. Entering checks the depth
// and saves the frame of a callee that is running (0: refused with the
// fault recorded, 1: entered, 2: entered with a frame saved); the run binds
// the int and float words (texts and structures as the trees bind them),
// runs the callee, hands texts back and gives its frame back.
int32_t enter_callee(Fonction* callee) {
  if (call_depth >= SCRIPT_CALL_DEPTH_MAX) {
    ScriptRefuseCall(callee);
    return 0;
  }
  const bool reentered = callee->call_type == CALL_SCRIPT && callee->running.load() > 0;
  if (reentered && !(callee->values_frame ? ScriptPushValues(callee) : callee->PUSH())) {
    ScriptRefuseCall(callee);
    return 0;
  }
  return reentered ? 2 : 1;
}

double run_entered(Fonction* caller, Fonction* callee, OpNode* call, const int32_t* words, int32_t entered,
                   bool as_float) {
  int k = 0;
  bool references = callee->variadic != 0;
  if (references) ScriptBindVariadicWords(callee, call, words);
  for (OpNode* a = call->index; a && k < callee->nparams && !callee->variadic; a = a->index, k++) {
    Variable& p = callee->params[k];
    if (p.type == VAR_INT) p.value_int = words[k];
    else if (p.type == VAR_FLOAT) std::memcpy(&p.value_float, &words[k], sizeof(float));
    else references = true;
  }
  // Texts and structures are bound after every word is stored, as the
  // trees bind them after computing every value.
  if (references) ScriptBindReferences(caller, callee, call);
  const double r = ScriptExecuteExact(callee, as_float);
  if (!callee->no_text_params) ScriptHandBackTexts(caller, callee, call);
  if (entered == 2) {
    if (callee->values_frame) ScriptPopValues(callee);
    else callee->POP();
  }
  function_in_execution = caller;
  return r;
}

}  // namespace

double ScriptCallWithValues(Fonction* caller, OpNode* call, const int32_t* words, bool as_float) {
  if (!caller || !call) return 0;
  Fonction* callee = caller->FonctionAt(call->number);
  if (!callee) return 0;
  if (callee->short_call && callee->slim_run) {
    // run_entered's binding for a frame of values: a word for each
    // argument the call gives.
    auto bind = [call, words, np = callee->nparams](Fonction* c) {
      Variable* const params = c->params;
      int k = 0;
      for (OpNode* a = call->index; a && k < np; a = a->index, k++) {
        Variable& p = params[k];
        if (p.type == VAR_INT) p.value_int = words[k];
        else if (p.type == VAR_FLOAT) std::memcpy(&p.value_float, &words[k], sizeof(float));
      }
    };
    return as_float ? slim_call<true>(caller, callee, bind) : slim_call<false>(caller, callee, bind);
  }
  const int32_t entered = enter_callee(callee);
  return entered ? run_entered(caller, callee, call, words, entered, as_float) : 0;
}

int32_t ScriptCallEnter(Fonction* caller, OpNode* call) {
  Fonction* callee = caller && call ? caller->FonctionAt(call->number) : nullptr;
  return callee ? enter_callee(callee) : 0;
}

double ScriptCallEntered(Fonction* caller, OpNode* call, const int32_t* words, int32_t entered, bool as_float) {
  Fonction* callee = caller && call && entered ? caller->FonctionAt(call->number) : nullptr;
  return callee ? run_entered(caller, callee, call, words, entered, as_float) : 0;
}

double ScriptExecuteExact(Fonction* f, bool as_float) {
  // Each branch as a double: the common type of a float and an int is
  // float, which would round an int result past 2^24.
  if (as_float) return static_cast<double>(f->floatExecute(nullptr, nullptr));
  return static_cast<double>(f->intExecute(nullptr, nullptr));
}

int32_t Fonction::intExecute(void* data, char*) { return static_cast<int32_t>(execute(this, data, false)); }

float Fonction::floatExecute(void* data, char*) { return static_cast<float>(execute(this, data, true)); }

int32_t Fonction::Run() {
  Program* p = program;
  if (!p) return 0;
  // A parallel function never runs twice at once, and at most four run: the
  // start waits for its turn, woken when a parallel job or a run of this
  // function ends.
  int slot = -1;
  p->parallels.wait_until([&] { return (slot = claim_parallel_slot(this, p)) >= 0; });
  p->parallels.run([this, p, slot] {
    floatExecute(nullptr, nullptr);
    running.fetch_sub(1);
    p->parallel_slots[slot].store(0);
    return 0;
  });
  return 0;
}

void Program::WaitParallels() { parallels.wait(); }

void ScriptMarkCallForms(Fonction* f) {
  if (!f) return;
  f->slim_run = f->short_call = f->one_value_frame = 0;
  if (f->call_type != CALL_SCRIPT) return;
  f->short_call = f->values_frame && !f->variadic && f->nparams + f->nlocals <= STACK_FRAME_WORDS;
  f->one_value_frame = f->short_call && f->nparams == 1 && f->nlocals == 0;
  if (f->nstatements <= 0 || !f->statements) return;
  bool slim = true;
  for (int i = 0; i < f->nstatements; i++) {
    OperationScaned& s = f->statements[i];
    const OpNode* c = s.tree1;
    // The int if's quick test, whose shape is checked here once.
    const bool quick = s.kind == ST_IF_INT && comparison(c) && c->first && c->second && c->first->loc_int &&
                       c->second->loc_int;
    s.int_test = quick ? static_cast<uint8_t>(c->kind) : 0;
    if (s.kind != ST_RETURN && !simple_kind(s.kind)) slim = false;
  }
  f->slim_run = slim ? 1 : 0;
}
