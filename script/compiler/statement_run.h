#pragma once
// The statement forms both halves of the executor run: the simple kinds a
// slim function or a counted loop's body holds, return values, and the
// slim statement loop that calls of such functions run inline. The
// statements themselves run in executor.cpp, calls in executor_calls.cpp.
#include <cstdint>

#include "script/compiler/activation.h"
#include "script/compiler/program.h"

namespace script_run {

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
  return int_compare(s.int_test, *s.test_left, *s.test_right);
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

inline int group_next(Fonction* f, OperationScaned& s, int pc) {
  const int members = group_members(f, s, pc);
  if (members > 0 && !group_units_at_hand(members) && !ScriptGroupRuns(f, pc)) return s.jump;
  if (s.block && script_backend.exec) script_backend.exec(s.block);
  else if (s.code) s.code();
  // The line of the group's last statement, which the trees leave: a
  // budget that ends at the next statement names it. A fault has ended
  // the group at the line of the statement that faulted.
  if (members > 0 && !ScriptFaultPending()) SCRIPT_RUNTIME_ERROR_LINE = f->statements[s.jump - 1].line;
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
    case ST_GROUP: return group_next(f, s, pc);
    case ST_COMPILED: return compiled_next(s, pc);
  }
  return pc + 1;
}

// The value of a return statement s of f through one entry point.
template <bool as_float>
inline double return_value(Fonction* f, OperationScaned& s) {
  if (s.cut_to_int) return script_float_to_int(f->FloatNodeRecursEvalueSymbolicExpression(s.tree1));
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

// The statements of a script function f, which may run (neither gone nor
// in a halted program), through one entry point (executor.cpp).
template <bool as_float>
double run_script(Fonction* f, int32_t* block);
extern template double run_script<true>(Fonction* f, int32_t* block);
extern template double run_script<false>(Fonction* f, int32_t* block);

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

// One run of f's statements through one entry point.
template <bool as_float>
inline double run_statements(Fonction* f, int32_t* block) {
  if (f->slim_run && !(block && f->class_ints)) return run_slim<as_float>(f);
  return run_script<as_float>(f, block);
}

// Runs a script function for a call node (executor_calls.cpp).
double run_callee(Fonction* caller, Fonction* callee, OpNode* call, bool as_float);

}  // namespace script_run
