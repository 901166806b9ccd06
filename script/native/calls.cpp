// Calls of script functions from native value code. The call itself is the
// trees' call (arguments bound from their trees, the callee run, texts handed
// back, frames saved for a function entered again), so a native statement
// and its tree give the same values and the same faults. The caller's
// temporaries that hold values across the call are saved around it: the
// callee may be the caller itself, or call it, and run the same code.
#include <cstring>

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
  if (nf) std::memcpy(fsave, caller->temp_float, sizeof(float) * static_cast<size_t>(nf));
  if (ni) std::memcpy(isave, caller->temp_int, sizeof(int32_t) * static_cast<size_t>(ni));
  const T r = call();
  if (nf) std::memcpy(caller->temp_float, fsave, sizeof(float) * static_cast<size_t>(nf));
  if (ni) std::memcpy(caller->temp_int, isave, sizeof(int32_t) * static_cast<size_t>(ni));
  return r;
}

}  // namespace

extern "C" float native_call_script_float(Fonction* caller, OpNode* node, int32_t live) {
  return saving_temporaries<float>(caller, live, [&] { return ScriptCallTree(caller, node); });
}

extern "C" int32_t native_call_script_int(Fonction* caller, OpNode* node, int32_t live) {
  return saving_temporaries<int32_t>(caller, live, [&] { return ScriptCallTreeInt(caller, node); });
}

// A float context calls through the float entry point, an int context
// through the int one, as the trees' float and int evaluators do.
void NativeWalker::script_call(void* r, OpNode* n, bool to_int) {
  if (!script_calls_) return fail();  // script functions stay with the executor
  const int32_t live = static_cast<int32_t>(f->ntemp_float) | static_cast<int32_t>(f->ntemp_int) << 16;
  // With no temporary live, the trees' call is made directly (its extra
  // argument register unread).
  NativeFn fn = to_int ? (live ? reinterpret_cast<NativeFn>(&native_call_script_int) : reinterpret_cast<NativeFn>(&ScriptCallTreeInt))
                       : (live ? reinterpret_cast<NativeFn>(&native_call_script_float) : reinterpret_cast<NativeFn>(&ScriptCallTree));
  put([&](uint8_t* o) { return code_scriptcall(f, o, fn, f, n, live, r, to_int); });
}

bool NativeHasScriptCall(Fonction* f, const OpNode* n) {
  if (!n) return false;
  if (n->kind == NK_SELF_CALL) return true;
  if (n->kind == NK_CALL) {
    Fonction* callee = f->FonctionAt(n->number);
    if (callee && callee->call_type == CALL_SCRIPT) return true;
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
      for (const OpNode* a = n->index; a; a = a->index)
        if (!NativeScriptCallTree(f, a->second)) return false;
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
