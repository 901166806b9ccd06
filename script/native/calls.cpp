// Calls of script functions from native value code. The call itself is the
// trees' call (arguments bound from their trees, the callee run, texts handed
// back, frames saved for a function entered again), so a native statement
// and its tree give the same values and the same faults. The caller's
// temporaries that hold values across the call are saved around it: the
// callee may be the caller itself, or call it, and run the same code.
#include <cstring>

#include "script/compiler/activation.h"
#include "script/native/assign.h"
#include "script/native/templates.h"
#include "script/native/walker.h"

namespace {

// Runs call() with the caller's first nf float and ni int temporaries
// saved and given back after it. The save areas are plain arrays left
// unset: only the live part is copied, both ways.
template <class T, class Call>
[[gnu::always_inline]] inline T saving_temporaries(Fonction* caller, int32_t live, Call call) {
  int nf = live & 0xFFFF, ni = (live >> 16) & 0xFFFF;
  if (nf > SCRIPT_TEMPORARIES) nf = SCRIPT_TEMPORARIES;
  if (ni > SCRIPT_TEMPORARIES) ni = SCRIPT_TEMPORARIES;
  float fsave[SCRIPT_TEMPORARIES];
  int32_t isave[SCRIPT_TEMPORARIES];
  // Most calls hold none, one or two of each: copied without a call of
  // memcpy.
  script_run::copy_words(fsave, caller->temp_float, nf);
  script_run::copy_words(isave, caller->temp_int, ni);
  const T r = call();
  script_run::copy_words(caller->temp_float, fsave, nf);
  script_run::copy_words(caller->temp_int, isave, ni);
  return r;
}

}  // namespace

extern "C" float native_call_script_float(Fonction* caller, OpNode* node, int32_t live) {
  return saving_temporaries<float>(caller, live, [&] { return ScriptCallTree(caller, node); });
}

extern "C" int32_t native_call_script_int(Fonction* caller, OpNode* node, int32_t live) {
  return saving_temporaries<int32_t>(caller, live, [&] { return ScriptCallTreeInt(caller, node); });
}

extern "C" float native_call_values_float(Fonction* caller, OpNode* node, int32_t live, const int32_t* words) {
  return saving_temporaries<float>(
      caller, live, [&] { return static_cast<float>(ScriptCallWithValues(caller, node, words, true)); });
}

extern "C" int32_t native_call_values_int(Fonction* caller, OpNode* node, int32_t live, const int32_t* words) {
  return saving_temporaries<int32_t>(
      caller, live, [&] { return static_cast<int32_t>(ScriptCallWithValues(caller, node, words, false)); });
}

// The halves of a call whose arguments are computed after the callee is
// entered: words[0] holds what the entry answered, the argument words
// follow it.
extern "C" int32_t native_call_enter(Fonction* caller, OpNode* node) { return ScriptCallEnter(caller, node); }

extern "C" float native_call_entered_float(Fonction* caller, OpNode* node, int32_t live, const int32_t* words) {
  return saving_temporaries<float>(
      caller, live, [&] { return static_cast<float>(ScriptCallEntered(caller, node, words + 1, words[0], true)); });
}

extern "C" int32_t native_call_entered_int(Fonction* caller, OpNode* node, int32_t live, const int32_t* words) {
  return saving_temporaries<int32_t>(
      caller, live, [&] { return static_cast<int32_t>(ScriptCallEntered(caller, node, words + 1, words[0], false)); });
}

namespace {

bool calls_anything(const OpNode* n) {
  if (!n) return false;
  if (n->kind == NK_CALL || n->kind == NK_SELF_CALL || n->kind == NK_BUILTIN_CALL) return true;
  return calls_anything(n->first) || calls_anything(n->second) || calls_anything(n->index);
}

// An int tree the int evaluator and the int walker compute alike: int
// locations and literals under +, - and * (all wrapping).
bool plain_int_tree(const OpNode* n) {
  if (!n) return false;
  if (n->loc_int) return true;
  if (n->loc_float) return false;
  switch (n->kind) {
    case NK_ADD: case NK_MUL: return plain_int_tree(n->first) && plain_int_tree(n->second);
    case NK_SUB:
      for (const OpNode* link = n; link; link = link->index) {
        if (link != n && link->kind != NK_SUB && link->kind != NK_ADD) return false;
        if (link->first && !plain_int_tree(link->first)) return false;
        if (!link->index && !plain_int_tree(link->second)) return false;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

int NativeParamCount(const Fonction* callee) { return callee->variadic ? SCRIPT_MAX_PARAMS : callee->nparams; }

uint8_t NativeParamType(const Fonction* callee, const OpNode* call, int k) {
  if (!callee->variadic) return static_cast<uint8_t>(callee->params[k].type);
  return call->saved_args ? static_cast<uint8_t>(call->saved_args[k].type) : 0;
}

bool NativeWordCallee(const Fonction* callee, const OpNode* call) {
  // A variable argument list takes words once its records are built.
  if (!callee || (callee->variadic && !call->saved_args)) return false;
  if (callee->call_type == CALL_INT ? !callee->fn_int : callee->call_type == CALL_FLOAT ? !callee->fn_float
                                                        : callee->call_type != CALL_SCRIPT)
    return false;
  int k = 0;
  for (const OpNode* a = call->index; a && k < NativeParamCount(callee); a = a->index, k++) {
    const uint8_t type = NativeParamType(callee, call, k);
    if (type != VAR_INT && type != VAR_FLOAT && !NativeReferenceParam(callee, call, k)) return false;
  }
  return true;
}

bool NativeReferenceParam(const Fonction* callee, const OpNode* call, int k) {
  const uint8_t type = NativeParamType(callee, call, k);
  return (callee->call_type == CALL_SCRIPT || callee->variadic) && (type == VAR_TEXT || type == VAR_STRUCT);
}

// Code leaving argument e in word w as the trees bind it: a float
// parameter its float value; an int parameter of a function calling itself
// its int value (plain: by the bytecode's int forms, which give it for
// int-only sums and products; else by the int evaluator's walker), of any
// other call the float value truncated.
void NativeWalker::argument_word(int32_t* w, OpNode* e, uint8_t type, bool self, bool plain) {
  if (type != VAR_INT && type != VAR_FLOAT) return;  // a text or structure, bound by the call
  if (type == VAR_FLOAT) {
    float_value(e, reinterpret_cast<float*>(w));
  } else if (e && e->loc_int) {
    // An int leaf keeps its bits, as the trees and the bytecode bind it.
    put([&](uint8_t* o) { return code_intintptr(f, o, w, e->loc_int); });
  } else if (self) {
    const int32_t* v = plain ? int_value(e) : tree_int_value(e);
    if (v) put([&](uint8_t* o) { return code_intintptr(f, o, w, v); });
  } else {
    const float* v = float_value(e);
    if (v) put([&](uint8_t* o) { return code_intfloatptr(f, o, w, v); });
  }
}

// A call whose arguments call nothing and read no element: they are
// computed here into int temporaries handed to the call, which stores them
// after saving the callee's frame. No argument is computed by the trees.
bool NativeWalker::valued_script_call(void* r, OpNode* n, bool to_int) {
  Fonction* callee = f->FonctionAt(n->number);
  if (!NativeWordCallee(callee, n) || !n->index) return false;
  const bool self = callee == f;
  int m = 0;
  for (OpNode* a = n->index; a && m < NativeParamCount(callee); a = a->index, m++) {
    OpNode* e = a->second;
    if (NativeReferenceParam(callee, n, m)) continue;
    if (!e || calls_anything(e) || !NativeScriptCallTree(f, e)) return false;
    if (self && NativeParamType(callee, n, m) == VAR_INT && !plain_int_tree(e)) return false;
  }
  if (m == 0) return false;
  const int32_t live = static_cast<int32_t>(f->ntemp_float) | static_cast<int32_t>(f->ntemp_int) << 16;
  const int16_t fsave = f->ntemp_float;
  int32_t* words[SCRIPT_MAX_PARAMS];
  for (int k = 0; k < m; k++) words[k] = take_int();
  const int16_t iheld = f->ntemp_int;
  int k = 0;
  for (OpNode* a = n->index; a && k < m && ok(); a = a->index, k++) {
    argument_word(words[k], a->second, NativeParamType(callee, n, k), self, true);
    f->ntemp_float = fsave;
    f->ntemp_int = iheld;
  }
  NativeFn fn = to_int ? reinterpret_cast<NativeFn>(&native_call_values_int)
                       : reinterpret_cast<NativeFn>(&native_call_values_float);
  const int32_t* first = words[0];
  put([&](uint8_t* o) { return code_scriptcall(f, o, fn, f, n, live, first, r, to_int); });
  return true;
}

// A call whose arguments call functions, or a self-call's int argument
// beyond the bytecode's int forms: the callee is entered first, as the
// trees enter it before they compute its arguments, so that a call refused
// for its depth or its frames computes none (its value 0); the arguments
// are computed in code, each nested call saving the words already held,
// then bound and the callee run.
bool NativeWalker::entered_call(void* r, OpNode* n, bool to_int) {
  Fonction* callee = f->FonctionAt(n->number);
  if (!NativeWordCallee(callee, n) || !n->index) return false;
  const bool self = callee == f;
  int m = 0;
  for (OpNode* a = n->index; a && m < NativeParamCount(callee); a = a->index, m++)
    if (!NativeReferenceParam(callee, n, m) && (!a->second || !NativeScriptCallTree(f, a->second))) return false;
  if (m == 0) return false;
  const int32_t live = static_cast<int32_t>(f->ntemp_float) | static_cast<int32_t>(f->ntemp_int) << 16;
  const int16_t fsave = f->ntemp_float;
  int32_t* entered = take_int();
  int32_t* words[SCRIPT_MAX_PARAMS];
  for (int k = 0; k < m; k++) words[k] = take_int();
  const int16_t iheld = f->ntemp_int;
  const NativeFn enter = reinterpret_cast<NativeFn>(&native_call_enter);
  put([&](uint8_t* o) { return code_scriptcall(f, o, enter, f, n, 0, nullptr, entered, true); });
  const int refused = ok() && g.buf.bytes({0x85, 0xC0}) ? g.branch_forward(0x84) : -1;  // test eax, eax; je
  if (refused < 0) {
    fail();
    return true;
  }
  int k = 0;
  for (OpNode* a = n->index; a && k < m && ok(); a = a->index, k++) {
    argument_word(words[k], a->second, NativeParamType(callee, n, k), self, false);
    f->ntemp_float = fsave;
    f->ntemp_int = iheld;
  }
  // A refused call skips its arguments; its second half then makes no
  // call and gives 0, which is stored last, as r may be read by them.
  g.place(refused);
  NativeFn fn = to_int ? reinterpret_cast<NativeFn>(&native_call_entered_int)
                       : reinterpret_cast<NativeFn>(&native_call_entered_float);
  put([&](uint8_t* o) { return code_scriptcall(f, o, fn, f, n, live, entered, r, to_int); });
  return true;
}

// A float context calls through the float entry point, an int context
// through the int one, as the trees' float and int evaluators do.
void NativeWalker::script_call(void* r, OpNode* n, bool to_int) {
  if (!script_calls_) return fail();  // script functions stay with the executor
  if (valued_script_call(r, n, to_int) || entered_call(r, n, to_int)) return;
  const int32_t live = static_cast<int32_t>(f->ntemp_float) | static_cast<int32_t>(f->ntemp_int) << 16;
  // With no temporary live, the trees' call is made directly (its extra
  // argument register unread).
  NativeFn fn = to_int ? (live ? reinterpret_cast<NativeFn>(&native_call_script_int) : reinterpret_cast<NativeFn>(&ScriptCallTreeInt))
                       : (live ? reinterpret_cast<NativeFn>(&native_call_script_float) : reinterpret_cast<NativeFn>(&ScriptCallTree));
  put([&](uint8_t* o) { return code_scriptcall(f, o, fn, f, n, live, nullptr, r, to_int); });
}

bool NativeVariadicCall(Fonction* f, const OpNode* n) {
  if (!n || n->kind != NK_CALL) return false;
  const Fonction* callee = f->FonctionAt(n->number);
  return callee && callee->variadic;
}

// The records are those the trees would build at the call's first run:
// the same types, the same value trees. Building them runs the optimiser
// on the value trees, so the state it leaves for the statement's own tree
// is kept.
void NativeBuildVariadicRecords(Fonction* f, OpNode* n) {
  if (!n) return;
  if (NativeVariadicCall(f, n) && !n->saved_args) {
    const int16_t code_class = f->code_class;
    const uint8_t register_stack = f->register_stack, array_member = f->array_member, text_member = f->text_member;
    const auto user_calls = f->user_calls;
    ScriptVariadicRecords(f, n);
    f->code_class = code_class;
    f->register_stack = register_stack;
    f->array_member = array_member;
    f->text_member = text_member;
    f->user_calls = user_calls;
  }
  if (n->kind == NK_CALL || n->kind == NK_SELF_CALL) {
    for (OpNode* a = n->index; a; a = a->index) NativeBuildVariadicRecords(f, a->second);
    return;
  }
  NativeBuildVariadicRecords(f, n->first);
  NativeBuildVariadicRecords(f, n->second);
  NativeBuildVariadicRecords(f, n->index);
}

bool NativeHasScriptCall(Fonction* f, const OpNode* n) {
  if (!n) return false;
  if (n->kind == NK_SELF_CALL) return true;
  if (n->kind == NK_CALL) {
    Fonction* callee = f->FonctionAt(n->number);
    if (callee && (callee->call_type == CALL_SCRIPT || callee->variadic)) return true;
  }
  if (n->kind == NK_CALL || n->kind == NK_BUILTIN_CALL) {
    for (const OpNode* a = n->index; a; a = a->index)
      if (NativeHasScriptCall(f, a->second)) return true;
    return false;
  }
  return NativeHasScriptCall(f, n->first) || NativeHasScriptCall(f, n->second) || NativeHasScriptCall(f, n->index);
}

// The value trees a statement calling script functions may hold: bound
// leaves, arithmetic, the math built-ins, and calls (a script function's
// arguments are its trees'). Element and member reads are left out: their
// guards leave the routine, where a tree after a faulting callee goes on.
bool NativeScriptCallTree(Fonction* f, const OpNode* n) {
  if (!n) return false;
  if (n->loc_int || n->loc_float) return true;
  switch (n->kind) {
    case NK_SELF_CALL: return true;
    case NK_CALL: {
      // A built-in's arguments are computed first, as the trees bind them.
      Fonction* callee = f->FonctionAt(n->number);
      if (callee && callee->call_type == CALL_SCRIPT) return true;
      // A variable list's texts and structures have no value tree.
      int k = 0;
      for (const OpNode* a = n->index; a; a = a->index, k++)
        if (!(callee && callee->variadic && NativeReferenceParam(callee, n, k)) && !NativeScriptCallTree(f, a->second))
          return false;
      return true;
    }
    case NK_MATH: return NativeScriptCallTree(f, n->index);
    case NK_ADD: case NK_MUL: case NK_DIV: case NK_MOD: case NK_SHL: case NK_SHR:
      return NativeScriptCallTree(f, n->first) && NativeScriptCallTree(f, n->second);
    case NK_SUB:
      for (const OpNode* link = n; link; link = link->index) {
        if (link != n && link->kind != NK_SUB && link->kind != NK_ADD) return false;
        if (link->first && !NativeScriptCallTree(f, link->first)) return false;
        if (!link->index && (!link->second || !NativeScriptCallTree(f, link->second))) return false;
      }
      return true;
    default:
      return false;
  }
}
