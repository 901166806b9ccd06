// Statement execution on trees: a program counter over the scanned
// statements, loops and switch. Calls are in executor_calls.cpp, the
// interrupt and the budget in executor_interrupts.cpp.
//
// A for loop tests its limit every round and leaves its variable where
// the test failed, as in C; a break leaves the innermost loop or switch.
// While a run-time fault is pending every loop test answers false, so a
// loop whose compiled body does nothing cannot hang the player.
#include <cstdint>
#include <cstring>

#include "script/compiler/activation.h"
#include "script/compiler/call_series.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/statement_run.h"

using namespace script_run;

namespace {

constexpr int LOOP_LEVELS = 16;

// Left without member initialisers: a call sets up a level only when its
// loop starts, so entering a function does not clear all sixteen.
struct ForLevel {
  int32_t* var;
  int32_t* limit;
  int32_t step;
  int head;
  int body;
  uint8_t kind;       // the head statement's kind
  bool simple_body;   // the body holds simple statements only (simple_kind)
  bool inclusive;     // a generic loop of the `i <= n` form (CountedLoop)
};

bool loop_test(Fonction* f, OpNode* cond, uint8_t kind = ST_WHILE) {
  if (ScriptFaultPending()) return false;
  return test(f, kind, cond);
}

// After a native loop routine: one that left on the interrupt ends the
// call here, with its fault, also when the loop is the function's last
// statement (no statement after it would look at the request).
inline void native_loop_left() {
  if (requests.load(std::memory_order_relaxed)) (void)ScriptCallInterrupted();
}

inline CountedLoop counted(const ForLevel& l) { return {l.var, l.limit, l.step, l.inclusive}; }

// The back edge of a counted int loop (CountedLoop::step_on).
inline bool counted_step(ForLevel& l) { return counted(l).step_on(); }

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
    group_next(f, body, l.body);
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

// An assignment on its trees, by its operator text.
void tree_assign(Fonction* f, OperationScaned& s) {
  const char* op = s.text2 ? s.text2 : "=";
  if (!s.tree3) return;
  if (!strcmp(op, "++")) f->AffectationAddIntN2(1.0f, s.tree3);
  else if (!strcmp(op, "--")) f->AffectationAddIntN2(-1.0f, s.tree3);
  else if (!strcmp(op, "+=")) ScriptTreeAssign(f, s.tree1, s.tree3, 1);
  else if (!strcmp(op, "-=")) ScriptTreeAssign(f, s.tree1, s.tree3, -1);
  else ScriptTreeAssign(f, s.tree1, s.tree3, 0);
}

void assign(Fonction* f, OperationScaned& s) {
  if (s.op) {
    s.op(&s, &s);
    return;
  }
  tree_assign(f, s);
}

// The loops a run is inside: the counted and the generic for loops, and
// the while loops (their heads).
struct Nesting {
  ForLevel fors[LOOP_LEVELS];
  int nfor = 0;
  int whiles[LOOP_LEVELS];
  int nwhile = 0;
};

// The call statements: a call node run on the trees, a method statement,
// a compiled call whose block or native code stores the arguments, and
// the start of a parallel function.
[[gnu::always_inline]] inline void call_statement(Fonction* f, OperationScaned& s) {
  switch (s.kind) {
    case ST_CALL: case ST_CALL_NOARGS: case ST_SELF_CALL:
      if (s.tree1 && (s.tree1->kind == NK_CALL || s.tree1->kind == NK_SELF_CALL))
        run_callee(f, f->FonctionAt(s.tree1->number), s.tree1, true);
      else if (s.tree1)
        f->FloatNodeRecursEvalueSymbolicExpression(s.tree1);
      else if (s.kind == ST_CALL && s.text2)
        ScriptMethodStatement(f, s.text2);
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
  }
}

// The start of a for loop's variable: an int variable takes the int value
// of its start (a literal start's own number), any other variable the
// start as an assignment stores it, so a float variable starts at 0.5.
inline void for_start(Fonction* f, OperationScaned& s) {
  OpNode* var = s.tree1;
  if (var && var->loc_int)
    *var->loc_int =
        s.kind == ST_FOR_CONST && s.tree2 ? s.tree2->number : f->IntNodeRecursEvalueSymbolicExpression(s.tree2);
  else if (ScriptIntTyped(var))
    f->AffectationIntN2(f->IntNodeRecursEvalueSymbolicExpression(s.tree2), var);
  else
    ScriptTreeAssign(f, s.tree2, var, 0);
}

// The head of a for loop at pc: sets the variable, then enters the body or
// jumps past the loop. A counted int loop (`i < n`, and the inclusive
// `i <= n`) whose native routine can run runs here whole; any other loop
// tests its condition as written.
[[gnu::always_inline]] inline int for_head(Fonction* f, Nesting& n, OperationScaned& s, int pc) {
  if (n.nfor >= LOOP_LEVELS) return s.jump;  // refused at compile time; never overrun here
  ForLevel& l = n.fors[n.nfor];
  l = ForLevel{nullptr, nullptr, s.step, pc, pc + 1, s.kind, false, false};
  for_start(f, s);
  const bool counted_kind = s.kind != ST_FOR;
  const bool inclusive = !counted_kind && ScriptInclusiveLoop(s);
  if (!counted_kind && !inclusive) {
    if (!loop_test(f, s.tree3)) return s.jump;
    n.nfor++;
    return pc + 1;
  }
  int32_t* const var = s.tree1->loc_int;
  int32_t* const limit = s.tree3->second->loc_int;
  if (counted_kind ? ScriptFaultPending() || *var >= *limit : !loop_test(f, s.tree3)) return s.jump;
  // A native loop routine runs the body and the back edges.
  if (s.code && !f->progress && statements_left < 0) {
    s.code();
    native_loop_left();
    return s.jump;
  }
  l.var = var;
  l.limit = limit;
  l.inclusive = inclusive;
  l.simple_body = simple_body(f, pc + 1, s.jump - 1);
  n.nfor++;
  return pc + 1;
}

// The end of the innermost for loop, at pc: steps the variable and goes
// back to the body or on past the end. A body of simple statements runs
// here with this end, each still one statement of the budget with its
// line, until the loop ends or the budget or the interrupt stops the call.
[[gnu::always_inline]] inline int for_end(Fonction* f, Nesting& n, OperationScaned& s, int pc) {
  if (n.nfor <= 0) return pc + 1;
  ForLevel& l = n.fors[n.nfor - 1];
  bool again;
  if (l.var) {
    again = counted_step(l);
    if (again && l.simple_body && !f->progress) {
      // The back end's code of the loop where it made one.
      OperationScaned& body = f->statements[l.body];
      const int coded = f->loop_code && script_backend.run_loop ? script_backend.run_loop(f, pc, counted(l)) : -1;
      int next;
      if (coded >= 0) next = coded;
      else
        next = body.jump == pc && body.kind == ST_GROUP && body.block && script_backend.exec
                   ? run_group_loop(f, l, body, s, pc)
                   : run_body_loop(f, l, s, pc);
      if (next != pc + 1) return next;
      again = false;
    }
  } else {
    // The step as its clause writes it, then the test as written.
    OperationScaned& head = f->statements[l.head];
    if (head.step_value)
      ScriptTreeAssign(f, head.step_value, head.tree1, head.step_op == '+' ? 1 : head.step_op == '-' ? -1 : 0);
    else
      f->AffectationAddIntN2(static_cast<float>(l.step), head.tree1);
    again = loop_test(f, head.tree3);
  }
  if (again) return l.body;
  n.nfor--;
  return pc + 1;
}

// A switch at pc: the statement after its label whose value matches, else
// after its default label, else past its end (its jump). The labels of a
// switch inside it are passed over.
inline int switch_next(Fonction* f, OperationScaned& s, int pc) {
  const int32_t v = f->IntNodeRecursEvalueSymbolicExpression(s.tree1);
  const bool bounded = s.jump > pc && s.jump <= f->nstatements;
  const int end = bounded ? s.jump - 1 : f->nstatements;
  int otherwise = bounded ? s.jump : f->nstatements;
  int inner = 0;
  for (int i = pc + 1; i < end; i++) {
    const OperationScaned& c = f->statements[i];
    if (c.kind == ST_SWITCH) inner++;
    else if (c.kind == ST_END_SWITCH) inner--;
    else if (inner > 0) continue;
    else if (c.kind == ST_DEFAULT) otherwise = i + 1;
    else if (c.kind == ST_CASE && f->IntNodeRecursEvalueSymbolicExpression(c.tree1) == v) return i + 1;
  }
  return otherwise;
}

// A break leaves the innermost loop or switch around it: the compiler set
// its jump past that construct's end, whose loop level it closes here.
inline int break_next(Fonction* f, Nesting& n, const OperationScaned& s) {
  const uint8_t end = s.jump > 0 && s.jump <= f->nstatements ? f->statements[s.jump - 1].kind : 0;
  if (ScriptForEnd(end) && n.nfor > 0) n.nfor--;
  else if (ScriptWhileEnd(end) && n.nwhile > 0) n.nwhile--;
  return s.jump;
}

// The head of a while loop at pc: enters the body or jumps past the loop.
[[gnu::always_inline]] inline int while_head(Fonction* f, Nesting& n, OperationScaned& s, int pc) {
  if (n.nwhile >= LOOP_LEVELS || !loop_test(f, s.tree1, s.kind)) return s.jump;
  if (s.code && !ScriptFaultPending() && !f->progress && statements_left < 0) {
    // A native loop routine runs the body and the back edges. Under a
    // pending fault (its test faulted, reading 0) the body runs here,
    // statement by statement, as on the bytecode: a routine would skip it
    // whole.
    s.code();
    native_loop_left();
    return s.jump;
  }
  n.whiles[n.nwhile++] = pc;
  return pc + 1;
}

// The end of the innermost while loop: back to its body or on.
[[gnu::always_inline]] inline int while_end(Fonction* f, Nesting& n, OperationScaned& s, int pc) {
  if (n.nwhile <= 0) return pc + 1;
  const int head = n.whiles[n.nwhile - 1];
  if (loop_test(f, f->statements[head].tree1, s.kind)) return head + 1;
  n.nwhile--;
  return pc + 1;
}

}  // namespace

namespace {

// run_script's statements, inside an activation the caller holds.
template <bool as_float>
double run_body(Fonction* f, int32_t* block) {
  if (block && f->class_ints)
    for (int i = 0; i < f->nclasses; i++) f->class_ints[i] = block[i];
  auto copy_out = [&] {
    if (block && f->class_ints)
      for (int i = 0; i < f->nclasses; i++) block[i] = f->class_ints[i];
  };
  start_locals(f);
  if (!as_float) f->progress = nullptr;
  Nesting n;
  int pc = 0;
  Program* const prog = f->program;
  while (pc < f->nstatements && budget_left()) {
    OperationScaned& s = f->statements[pc];
    enter(f, prog, s.line);
    int next = pc + 1;
    switch (s.kind) {
      case ST_ASSIGN: case ST_ASSIGN_CHARS_MEMBER: case ST_ASSIGN_ARRAY_MEMBER: assign(f, s); break;
      case ST_IF: case ST_IF_INT: case ST_IF_FLOAT: next = if_next(f, s, pc); break;
      case ST_IF_COMPILED: next = compiled_if_next(s, pc); break;
      case ST_ELSE: next = s.jump; break;
      case ST_GROUP: next = group_next(f, s, pc); break;
      case ST_COMPILED: next = compiled_next(s, pc); break;
      case ST_RETURN:
        copy_out();
        if (!as_float) f->progress = nullptr;
        return return_value<as_float>(f, s);
      case ST_CALL: case ST_CALL_NOARGS: case ST_SELF_CALL: case ST_CALL_COMPILED: case ST_CALL_PARALLEL:
        call_statement(f, s);
        break;
      case ST_VECTOR_METHOD: ScriptVectorInit(f, s); break;
      case ST_FOR: case ST_FOR_INT: case ST_FOR_CONST: next = for_head(f, n, s, pc); break;
      case ST_END_FOR: case ST_END_FOR_INT: case ST_END_FOR_CONST: next = for_end(f, n, s, pc); break;
      case ST_SWITCH: next = switch_next(f, s, pc); break;
      case ST_BREAK: next = break_next(f, n, s); break;
      case ST_WHILE: case ST_WHILE_INT: case ST_WHILE_FLOAT: next = while_head(f, n, s, pc); break;
      case ST_END_WHILE: case ST_END_WHILE_INT: case ST_END_WHILE_FLOAT: next = while_end(f, n, s, pc); break;
      default: break;
    }
    if (!as_float && f->progress) f->progress(static_cast<float>(next) / f->nstatements, f->nstatements);
    pc = next;
  }
  if (!as_float) f->progress = nullptr;
  copy_out();
  return 0;
}

}  // namespace

// One run of f through the float or the int entry point. The value is a
// double, which holds every float and every int result exactly: an int
// built-in's result and an int return keep all 32 bits.
template <bool as_float>
double script_run::run_script(Fonction* f, int32_t* block) {
  RunGuard<> guard(f);
  return run_body<as_float>(f, block);
}

template double script_run::run_script<true>(Fonction* f, int32_t* block);
template double script_run::run_script<false>(Fonction* f, int32_t* block);

int ScriptSlimStatement(Fonction* f, int pc) { return simple_statement(f, f->statements[pc], pc); }

namespace {

// A statement of a group on its trees: an assignment, or a call of a
// built-in.
void group_statement_on_trees(Fonction* f, OperationScaned& s) {
  if (s.tree3) tree_assign(f, s);
  else if (s.tree1 && (s.tree1->kind == NK_CALL || s.tree1->kind == NK_SELF_CALL))
    run_callee(f, f->FonctionAt(s.tree1->number), s.tree1, true);
}

}  // namespace

bool ScriptGroupRuns(Fonction* f, int pc) {
  OperationScaned* const st = f->statements;
  const int end = st[pc].jump;
  const int members = end - pc - 1;
  if (group_units_at_hand(members)) return !ScriptFaultPending();
  const bool waits = requests.load(std::memory_order_relaxed);
  if (!waits && (statements_left < 0 || static_cast<int64_t>(ticks) + statements_left >= members)) {
    for (int i = 0; i < members; i++) (void)budget_left();  // each is there: refills only
    return !ScriptFaultPending();
  }
  // Under a pending fault the group's code does nothing: its statements
  // then only count.
  const bool runs = !ScriptFaultPending();
  if (runs) group_statement_on_trees(f, st[pc]);
  for (int i = pc + 1; i < end; i++) {
    if (!budget_left()) return false;
    enter(f, f->program, st[i].line);
    if (runs) group_statement_on_trees(f, st[i]);
  }
  return false;
}

double ScriptSlimReturn(Fonction* f, int pc, bool as_float) {
  return as_float ? return_value<true>(f, f->statements[pc]) : return_value<false>(f, f->statements[pc]);
}

namespace {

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
  // A slim function with whole-function code for the entry point runs it,
  // as a short call of it does (a call from the engine or from a built-in,
  // such as a secondary scene's method, would otherwise walk its
  // statements); the caller's executing function is given back as the
  // statement loop's activation gives it back.
  if (f->slim_run && !(block && f->class_ints) && f->function_code[as_float] && script_backend.run_function &&
      call_depth < SCRIPT_CALL_DEPTH_MAX) {
    Fonction* const outer = function_in_execution;
    const double r = script_backend.run_function(f, as_float);
    function_in_execution = outer;
    return r;
  }
  return as_float ? run_statements<true>(f, block) : run_statements<false>(f, block);
}

}  // namespace

int32_t Fonction::intExecute(void* data, char*) { return static_cast<int32_t>(execute(this, data, false)); }

float Fonction::floatExecute(void* data, char*) { return static_cast<float>(execute(this, data, true)); }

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
    s.test_left = quick ? c->first->loc_int : nullptr;
    s.test_right = quick ? c->second->loc_int : nullptr;
    if (s.kind != ST_RETURN && !simple_kind(s.kind)) slim = false;
  }
  f->slim_run = slim ? 1 : 0;
}

ScriptCallSeries::ScriptCallSeries(Fonction* f) : f_(f) {
  // Functions the statement loop runs; the others take intExecute's path.
  if (!f || f->call_type != CALL_SCRIPT || f->slim_run) return;
  outer_ = function_in_execution;
  fresh_ = call_depth == 0;
  counted_ = enter_activation(f, call_depth <= SCRIPT_CALL_DEPTH_MAX);
  held_ = true;
}

ScriptCallSeries::~ScriptCallSeries() {
  if (!held_) return;
  leave_activation(f_, counted_);
  function_in_execution = outer_;
}

void ScriptCallSeries::Run() {
  if (!held_) {
    if (f_) f_->intExecute(nullptr, nullptr);
    return;
  }
  if (!may_run(f_)) return;
  Fonction* const outer = function_in_execution;
  if (fresh_) {
    // What enter_activation gives each call from the engine.
    statements_left = f_->program ? f_->program->statement_budget : -1;
    call_ended = false;
    ticks = 0;
  }
  run_body<false>(f_, nullptr);
  function_in_execution = outer;
}
