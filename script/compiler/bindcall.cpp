// Arguments of a call made from a tree into the callee's parameter records
// and, after the call, text parameters handed back: ints and floats by
// value, texts by reference to the caller's storage, structures as
// pointers into the caller's variable (a whole variable, one element, or
// one field of an element), and the argument records of a callee with a
// variable argument list built at its first call.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/checked.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/optimise.h"
#include "script/compiler/textexpr_internal.h"

using namespace script_text;

namespace {

bool literal(const char* a) {
  const size_t n = a ? strlen(a) : 0;
  return n >= 2 && a[0] == '"' && a[n - 1] == '"';
}

// The caller's variable an argument names (V, G or P and its byte).
Variable* argument_variable(Fonction* caller, const char* a) {
  if (!a || !a[0] || !a[1]) return nullptr;
  return RefVariable(caller, a[0], static_cast<uint8_t>(a[1]) - 128);
}

// The position of the member marker of an argument, -1 for none.
int marker_of(const char* a) {
  for (int i = 2; a[i] && a[i + 1]; i++) {
    if (a[i] == '~' || a[i] == '@') return i;
    if (RSScript::TEST_TOKEN(a[i])) i++;
  }
  return -1;
}

// The storage of a structure argument: the variable's block, element e
// of it, or field f of element e; false (with SEGFAULT) when it lies
// outside the variable.
bool structure_storage(Fonction* caller, OpNode* a, Variable* v, char** at, long long* bytes) {
  const UDStructure* s = StructureOf(caller, v);
  if (!s || !v->data_int) {
    PTRFAULT();
    return false;
  }
  const long long total = v->length > 0 ? v->length : static_cast<long long>(v->count > 0 ? v->count : 1) * s->size;
  const char* t = a->text;
  long long word = 0;
  if (strlen(t) > 2 && t[2] == ':') {
    if (!a->member_index) {
      const int close = RSScript::poslenrs_str_char_prths(t, 3, static_cast<int>(strlen(t)) - 3);
      if (close > 3) a->member_index = caller->NodeRecursEvalueSymbolicExpression(t, 3, close - 2);
    }
    const int32_t e = caller->IntNodeRecursEvalueSymbolicExpression(a->member_index);
    if (e < 0 || e >= (v->count > 0 ? v->count : 1)) {
      SEGFAULT();
      return false;
    }
    word = static_cast<long long>(e) * (s->size / 4);
  }
  if (a->position == OPNODE_POSITION_UNSET) a->position = marker_of(t);
  if (a->position >= 0) {
    const int b = static_cast<uint8_t>(t[a->position + 1]);
    const int f = t[a->position] == '~' ? b - 128 : b;
    if (!qor::in_range(f, s->nfields)) {
      SEGFAULT();
      return false;
    }
    word += s->members[f].offset;
  }
  if (word * 4 >= total) {
    SEGFAULT();
    return false;
  }
  *at = reinterpret_cast<char*>(v->data_int) + word * 4;
  *bytes = total - word * 4;
  return true;
}

// The caller's variable of an argument in a call of a function by itself:
// the callee's parameters are being overwritten and its locals are about
// to be reset, so locals and parameters come from the frame that PUSH
// saved for the caller (the top one); a local keeps its live record but
// addresses the frame's copy of its storage, which POP gives back.
// Globals are the globals.
Variable* saved_argument(Fonction* f, const char* a, Variable* scratch) {
  if (!a || !a[0] || !a[1] || f->frame_depth < 1) return argument_variable(f, a);
  const int k = static_cast<uint8_t>(a[1]) - 128;
  const size_t top = static_cast<size_t>(f->frame_depth - 1);
  if (a[0] == 'P' && f->frames_params && k >= 0 && k < f->nparams) return &f->frames_params[top * f->nparams + k];
  if (a[0] == 'V' && f->frames_locals && k >= 0 && k < f->nlocals) {
    const Variable& frame = f->frames_locals[top * f->nlocals + k];
    *scratch = f->locals[k];
    if (frame.data_int) {
      scratch->data_int = frame.data_int;
      scratch->data_float = reinterpret_cast<float*>(frame.data_int);
    }
    return scratch;
  }
  return argument_variable(f, a);
}

void bind_structure(Fonction* caller, OpNode* a, Variable& p, bool self) {
  Variable scratch;
  Variable* v = self ? saved_argument(caller, a->text, &scratch) : argument_variable(caller, a->text);
  if (!v || v->type != VAR_STRUCT) return;
  char* at = nullptr;
  long long bytes = 0;
  if (!structure_storage(caller, a, v, &at, &bytes)) return;
  // Every pointer addresses the caller's storage, which the parameter
  // never frees.
  if (p.text && p.length > 0 && !p.shared_text) free(p.text);
  p.shared_text = 1;
  p.owned = 0;
  p.text = at;
  p.data_int = reinterpret_cast<int32_t*>(at);
  p.data_float = reinterpret_cast<float*>(at);
  p.length = static_cast<int32_t>(bytes);
  p.count = 1;
  if (strlen(a->text) == 2) {
    p.type = v->type;
    p.structure = v->structure;
    p.count = v->count;
  }
}

// A copy of n bytes in a block of its own, one byte longer and zeroed
// past them so it always ends its text.
char* copy_block(const char* src, size_t n, int32_t* size) {
  char* b = static_cast<char*>(calloc(n + 1, 1));
  *size = b ? static_cast<int32_t>(n + 1) : 0;
  if (b && n) memcpy(b, src, n);
  return b;
}

// A text parameter: for a built-in (which writes its results into the
// caller's texts) and for a callee with a variable argument list it points
// at the caller's storage; a script function's gets a copy of its own, sized from
// the argument (a literal's text, or the variable's whole buffer), which
// the hand-back releases after the call. The parameter's previous text is
// never freed here: a re-entered callee's previous copy belongs to the
// frame PUSH saved.
void bind_text(Fonction* caller, Fonction* callee, OpNode* a, Variable& p, bool self) {
  const bool by_reference = callee->variadic != 0 || callee->call_type != CALL_SCRIPT;
  p.text = nullptr;
  p.length = -1;
  p.shared_text = 1;
  if (!a->text) return;
  const char* from = nullptr;
  size_t bytes = 0;
  Variable scratch;
  if (literal(a->text) || a->text[0] == '"') {
    // The record's own copy without its quotes; it lives as long as the tree.
    const size_t n = strlen(a->text);
    if (n >= 2 && a->text[n - 1] == '"' && literal(a->text)) a->text[n - 1] = 0;
    from = a->text + 1;
    bytes = strlen(from) + 1;  // the end is inside the capacity, as for a text variable
  } else {
    Variable* v = self ? saved_argument(caller, a->text, &scratch) : argument_variable(caller, a->text);
    if (!v) return;
    if (v->type == VAR_STRUCT) {
      TextBuffer b = TargetBuffer(caller, a->text);
      from = b.p;
      bytes = b.p ? b.cap : 0;
    } else if (v->text) {
      from = v->text;
      bytes = v->length > 0 ? static_cast<size_t>(v->length) : strlen(v->text) + 1;
    }
  }
  if (!from) return;
  if (by_reference) {
    p.text = const_cast<char*>(from);
    p.length = static_cast<int32_t>(bytes);
    if (from == a->text + 1) p.shared_text = SCRIPT_TEXT_LITERAL;
    return;
  }
  p.text = copy_block(from, bytes, &p.length);
  p.shared_text = p.text ? 0 : 1;
}

// Argument types of a variable argument list: texts, structures, and
// floats for everything else.
uint8_t argument_type(Fonction* caller, const std::string& a) {
  if (literal(a.c_str())) return VAR_TEXT;
  Variable* v = argument_variable(caller, a.c_str());
  if (!v) return VAR_FLOAT;
  const int marker = marker_of(a.c_str());
  if (v->type == VAR_STRUCT && marker >= 0) {
    const UDStructure* s = StructureOf(caller, v);
    const int b = static_cast<uint8_t>(a[marker + 1]);
    const int f = a[marker] == '~' ? b - 128 : b;
    const int code = s && qor::in_range(f, s->nfields) ? s->members[f].type : 0;
    if (code == MEMBER_CHARS) return VAR_TEXT;
    if (code >= MEMBER_STRUCT && code <= MEMBER_STRUCT + 2) return VAR_STRUCT;
    return VAR_FLOAT;
  }
  if (v->type == VAR_TEXT) return VAR_TEXT;
  if (v->type == VAR_STRUCT) return VAR_STRUCT;
  return VAR_FLOAT;
}

}  // namespace

// The records of a variable argument list, built from the call's text at
// its first run (or when native code is made for it) and kept in the call
// node with their types.
void ScriptVariadicRecords(Fonction* caller, OpNode* call) {
  if (!caller || !call || call->saved_args) return;
  call->saved_args = new Variable[SCRIPT_MAX_PARAMS];
  std::vector<std::string> args;
  ScriptSplitArguments(call->text, &args);
  OpNode** tail = &call->index;
  for (size_t k = 0; k < args.size() && k < SCRIPT_MAX_PARAMS; k++) {
    Variable& t = call->saved_args[k];
    t.type = argument_type(caller, args[k]);
    t.structure = -1;
    t.length = -1;
    t.owned = 1;
    OpNode* a = new OpNode;
    a->text = script_detail::copy_name(args[k].c_str());
    if (t.type == VAR_FLOAT) {
      a->second = caller->NodeRecursEvalueSymbolicExpression(args[k].c_str(), 0, static_cast<int>(args[k].size()));
      OptimiseNodeRecursEvalueSymbolicExpression(caller, a->second);
    }
    *tail = a;
    tail = &a->index;
  }
}

namespace {

// A variable argument list's types into the callee's records, its texts
// by reference.
void variadic_types(Fonction* callee, const OpNode* call) {
  for (int k = 0; k < SCRIPT_MAX_PARAMS; k++) {
    callee->params[k].type = call->saved_args[k].type;
    callee->params[k].shared_text = 1;
  }
}

}  // namespace

int32_t ScriptIntArgument(Fonction* caller, OpNode* e, bool self) {
  // An int leaf (a variable, a fixed-place member, a literal) keeps its
  // bits, as the compiled calls store it; anything else is computed in
  // floats and truncated.
  if (e && e->loc_int) return *e->loc_int;
  return self ? caller->IntNodeRecursEvalueSymbolicExpression(e)
              : script_float_to_int(caller->FloatNodeRecursEvalueSymbolicExpression(e));
}

void ScriptBindArguments(Fonction* caller, Fonction* callee, OpNode* call) {
  if (!caller || !callee || !call) return;
  // A call of a function by itself, after PUSH saved its frame: int
  // parameters take the int value of their argument (1.5*3 gives 3 where
  // another caller's call gives 4), and arguments naming its own locals and
  // parameters read the saved frame.
  const bool self = caller == callee && callee->frame_depth > 0;
  int limit = callee->nparams;
  if (callee->variadic) {
    ScriptVariadicRecords(caller, call);
    variadic_types(callee, call);
    limit = SCRIPT_MAX_PARAMS;
  }
  // Every value is computed before any parameter is written, so an
  // argument that reads a parameter of the callee (f(b, a) inside f) sees
  // the caller's value.
  // Both words of every argument the second walk reaches are written here
  // (the walks take the same arguments), so the tables need no clearing.
  int32_t ints[SCRIPT_MAX_PARAMS];
  float floats[SCRIPT_MAX_PARAMS];
  int k = 0;
  for (OpNode* a = call->index; a && k < limit; a = a->index, k++) {
    const int32_t type = callee->params[k].type;
    ints[k] = 0;
    floats[k] = 0;
    if (type == VAR_INT) {
      ints[k] = ScriptIntArgument(caller, a->second, self);
    } else if (type == VAR_FLOAT) {
      floats[k] = caller->FloatNodeRecursEvalueSymbolicExpression(a->second);
    }
  }
  k = 0;
  for (OpNode* a = call->index; a && k < limit; a = a->index, k++) {
    Variable& p = callee->params[k];
    switch (p.type) {
      case VAR_INT: p.value_int = ints[k]; break;
      case VAR_FLOAT:
        p.value_float = floats[k];
        if (callee->variadic) p.value_int = script_float_to_int(p.value_float);
        break;
      case VAR_TEXT: bind_text(caller, callee, a, p, self); break;
      case VAR_STRUCT: bind_structure(caller, a, p, self); break;
      default: break;
    }
  }
}

void ScriptBindReferences(Fonction* caller, Fonction* callee, OpNode* call) {
  if (!caller || !callee || !call || (callee->variadic && !call->saved_args)) return;
  const bool self = caller == callee && callee->frame_depth > 0;
  const int limit = callee->variadic ? SCRIPT_MAX_PARAMS : callee->nparams;
  int k = 0;
  for (OpNode* a = call->index; a && k < limit; a = a->index, k++) {
    Variable& p = callee->params[k];
    if (p.type == VAR_TEXT) bind_text(caller, callee, a, p, self);
    else if (p.type == VAR_STRUCT) bind_structure(caller, a, p, self);
  }
}

bool ScriptNoTextParams(const Fonction* f) {
  if (f->variadic) return false;
  for (int j = 0; j < f->nparams && j < SCRIPT_MAX_PARAMS; j++)
    if (f->params[j].type == VAR_TEXT) return false;
  return true;
}

void ScriptBindVariadicWords(Fonction* callee, OpNode* call, const int32_t* words) {
  if (!callee || !call || !call->saved_args) return;
  variadic_types(callee, call);
  int k = 0;
  for (OpNode* a = call->index; a && k < SCRIPT_MAX_PARAMS; a = a->index, k++) {
    Variable& p = callee->params[k];
    if (p.type != VAR_FLOAT) continue;
    std::memcpy(&p.value_float, &words[k], sizeof(float));
    p.value_int = script_float_to_int(p.value_float);
  }
}

void ScriptHandBackTexts(Fonction* caller, Fonction* callee, OpNode* call) {
  if (!caller || !callee || !call) return;
  int k = 0;
  for (OpNode* a = call->index; a && k < SCRIPT_MAX_PARAMS; a = a->index, k++) {
    Variable& p = callee->params[k];
    if (p.type != VAR_TEXT || !p.text || p.shared_text || p.length <= 0) continue;
    // A block the callee gave its parameter goes to a caller's local or
    // global that has no text yet; any other goes with the call.
    Variable* v = a->text && (a->text[0] == 'V' || a->text[0] == 'G') && strlen(a->text) == 2
                      ? argument_variable(caller, a->text)
                      : nullptr;
    if (v && v->type != VAR_STRUCT && !v->text) {
      v->text = p.text;
      v->length = p.length;
      v->shared_text = 0;
    } else {
      free(p.text);
    }
    p.text = nullptr;
    p.shared_text = 1;
  }
  const int bound = callee->variadic ? SCRIPT_MAX_PARAMS : callee->nparams;
  for (int j = 0; j < bound && j < SCRIPT_MAX_PARAMS; j++) {
    Variable& p = callee->params[j];
    if (p.type == VAR_TEXT && p.shared_text) p.text = nullptr;
  }
}
