// Calls of script functions: from statements and expressions on the
// trees, from bytecode blocks and from native code (parallel starts are in
// parallel.cpp). Each call checks the depth limit, saves the frame of
// a function entered while it runs, binds the arguments, runs the callee
// and gives the frame back.
#include <cstdint>
#include <cstring>

#include "script/compiler/activation.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/statement_run.h"

using namespace script_run;

namespace {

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

}  // namespace

// Runs a script function for a call node: binds the arguments, runs it and
// hands back the texts it gave its parameters. A null call runs the callee
// on parameters already stored (a compiled call's block stored them). The
// value is the float or the int entry point's, held exactly.
double script_run::run_callee(Fonction* caller, Fonction* callee, OpNode* call, bool as_float) {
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
  // An int function's call gives its int result, made a float here.
  const bool int_result = ScriptCallsIntFunction(caller, call);
  return static_cast<float>(call_value(caller, callee_at(caller, call->number), call, !int_result));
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
  Fonction* callee = callee_at(caller, call->number);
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

