#include "script/native/assign.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "script/codegen/operands.h"
#include "script/compiler/compare.h"
#include "script/compiler/xcall.h"
#include "script/native/region.h"
#include "script/native/templates.h"
#include "script/native/vecstore.h"
#include "script/native/walker.h"

namespace {

bool set_operator(const OperationScaned* s) {
  const char* op = s->text2 ? s->text2 : "=";
  return op[0] == '=';
}
bool compound_operator(const OperationScaned* s) {
  const char* op = s->text2 ? s->text2 : "=";
  return (op[0] == '+' || op[0] == '-') && op[1] == '=';
}

// A sum or product at the root, or a difference of two int leaves: what
// an int target takes from int_root.
bool int_pair(const OpNode* n) {
  if (n->kind == NK_ADD || n->kind == NK_MUL) return true;
  return n->kind == NK_SUB && !n->index && n->first && n->second && codegen::form_of(n->first) == codegen::Form::IntLeaf &&
         codegen::form_of(n->second) == codegen::Form::IntLeaf;
}

// "=" into an int or float location: leaves copied straight, anything else
// computed with the float target as the root's destination, then truncated
// for an int target; as the bytecode's plain assignment.
bool store_into_target(Fonction* f, NativeGroup& g, NativeWalker& w, OpNode* value, OpNode* target) {
  int32_t* di = target->loc_int;
  float* df = target->loc_float;
  if (value->loc_int || value->loc_float) {
    const bool lit = value->loc_int ? codegen::int_literal(value) : codegen::float_literal(value);
    return g.put([&](uint8_t* o) {
      if (di && value->loc_int) return lit ? code_intintptrstatic(f, o, di, value->loc_int) : code_intintptr(f, o, di, value->loc_int);
      if (di) return lit ? code_intfloatptrstatic(f, o, di, value->loc_float) : code_intfloatptr(f, o, di, value->loc_float);
      if (value->loc_int) return lit ? code_floatintptrstatic(f, o, df, value->loc_int) : code_floatintptr(f, o, df, value->loc_int);
      return lit ? code_floatfloatptrstatic(f, o, df, value->loc_float) : code_floatfloatptr(f, o, df, value->loc_float);
    });
  }
  // An int function's call gives an int target its int result.
  if (di && (value->kind == NK_CALL || value->kind == NK_SELF_CALL) && ScriptIntStoreKeepsBits(f, value)) {
    const int32_t* t = w.int_value(value);
    return t && g.put([&](uint8_t* o) { return code_intintptr(f, o, di, t); });
  }
  if (di && int_pair(value)) return w.int_root(di, value);
  // A float product, sum or quotient at the root reads both operands
  // before it writes, so it writes the target itself.
  // So does a tree computed in registers, whatever its root.
  if (df && codegen::form_of(value) == codegen::Form::Computed &&
      (value->kind == NK_ADD || value->kind == NK_MUL || value->kind == NK_DIV || NativeSseTree(value)))
    return w.float_value(value, df) != nullptr;
  // Other values may read the target as they go: computed into temporary
  // 0 and stored last.
  float* t = w.float_value(value, &f->temp_float[0]);
  if (!t) return false;
  if (di) return g.put([&](uint8_t* o) { return code_intfloatptr(f, o, di, t); });
  return g.put([&](uint8_t* o) { return code_floatfloatptr(f, o, df, t); });
}

bool element_target(const OpNode* t) {
  switch (t->kind) {
    case NK_LOCAL_INT_ELEM: case NK_GLOBAL_INT_ELEM: case NK_REGISTRY_INT_ELEM: case NK_PARAM_INT_ELEM:
    case NK_LOCAL_FLOAT_ELEM: case NK_GLOBAL_FLOAT_ELEM: case NK_REGISTRY_FLOAT_ELEM: case NK_PARAM_FLOAT_ELEM:
    case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR:
      return !t->loc_int && !t->loc_float;
    default:
      return false;
  }
}

// An int or float member of one record of a local or global structure
// array, its record chosen by an index.
bool member_target(const OpNode* t) {
  switch (t->kind) {
    case NK_GLOBAL_MEMBER_INT: case NK_GLOBAL_MEMBER_FLOAT: case NK_LOCAL_MEMBER_INT: case NK_LOCAL_MEMBER_FLOAT:
      return !t->loc_int && !t->loc_float && t->index;
    default:
      return false;
  }
}

// Whether the statement's code does the whole statement ("=" into an int
// or float location, "=", "+=" or "-=" into an element), so that it runs
// with its neighbours in one group, as the bytecode groups them.
bool whole(const OperationScaned* s) {
  const OpNode* t = s->tree3;
  if (!s->tree1 || !t || s->struct_assign || s->kind != ST_ASSIGN) return false;
  if (t->loc_int || t->loc_float) return set_operator(s);
  return element_target(t) || member_target(t);
}

}  // namespace

bool NativeGenStatement(Fonction* f, NativeGroup& g, NativeWalker& w, OperationScaned* s) {
  if (s->struct_assign) return NativeVectorStore(f, g, s);
  OpNode* t = s->tree3;
  // A call statement of a built-in: its arguments and the call, the
  // result left in a temporary.
  if (!t) return s->tree1 && s->tree1->kind == NK_CALL && w.float_value(s->tree1) != nullptr;
  if (t->loc_int || t->loc_float) return store_into_target(f, g, w, s->tree1, t);
  const char* op = s->text2 ? s->text2 : "=";
  const int which = op[0] == '=' ? 0 : op[0] == '+' ? 1 : 2;
  if (member_target(t)) return w.member_store(t, s->tree1, which);
  return w.element_store(t, s->tree1, which);
}

namespace {

// The group being built: consecutive whole assignments of one function
// share one routine, held by the first of them. Compilation of one
// function runs on one thread, start to end.
struct OpenGroup {
  Fonction* f = nullptr;
  std::unique_ptr<NativeGroup> g;
  int head = -1;
  int last = -1;
};
thread_local OpenGroup open_group;

// The routine's bytes into the statement's main code buffer.
bool keep(Fonction* f, OperationScaned* s, NativeGroup& g) {
  if (!g.finish() || !InitAsmCode(f, s, g.buf.len)) return false;
  std::memcpy(reinterpret_cast<void*>(s->code), g.buf.data, static_cast<size_t>(g.buf.len));
  return true;
}

// Ends the open group: the head becomes a group statement that jumps past
// the last member. When its routine cannot be kept, every member keeps its
// interpreted callback.
void close_group() {
  OpenGroup& o = open_group;
  if (!o.g) return;
  Fonction* f = o.f;
  OperationScaned& head = f->statements[o.head];
  if (keep(f, &head, *o.g)) {
    head.kind = ST_GROUP;
    head.jump = o.last + 1;
    for (int k = o.head + 1; k <= o.last; k++) f->statements[k].kind = ST_GROUP_MEMBER;
  }
  o = OpenGroup{};
}

// Appends statement j to the open group when it follows its last member,
// else opens a new group with it. A statement that does not fit the
// group's room closes it and opens the next one; one that does not fit
// alone is not compiled.
bool join(Fonction* f, int j, OperationScaned* s) {
  OpenGroup& o = open_group;
  if (o.g && (o.f != f || o.last != j - 1)) close_group();
  for (int attempt = 0; attempt < 2; attempt++) {
    if (!o.g) {
      o.g = std::make_unique<NativeGroup>(f);
      o.f = f;
      o.head = j;
      if (!o.g->begin()) {
        o = OpenGroup{};
        return false;
      }
    }
    const NativeGroup::Mark m = o.g->mark();
    // A fault of the group's statements before this one ends it here.
    if (o.head != j) o.g->end_on_fault();
    InitGenCode(f);
    // A fault inside a group is recorded with the line of the statement
    // that faulted, as the bytecode's line marks record it.
    NativeWalker w(f, *o.g, s->line);
    const bool ok = NativeGenStatement(f, *o.g, w, s) && w.ok();
    // Room for the epilogue and fault tails stays free.
    const bool room = o.g->buf.len + 512 <= o.g->buf.cap;
    if (ok && room) {
      o.last = j;
      return true;
    }
    const bool fit = !o.g->failed() && room;
    o.g->rewind(m);
    if (fit || o.head == j) {
      // No rule for it (or too big alone): it stays interpreted.
      if (o.head == j) o = OpenGroup{};
      return false;
    }
    close_group();
  }
  return false;
}

// "=", "+=" or "-=" of a value calling script functions into an int or
// float location or an element: a routine of its own, joining no group.
// Stores run as a group of one; "+=" and "-=" into a location leave the
// value in float temporary 0 for the statement's callback.
bool script_call_statement(Fonction* f, int j, OperationScaned* s) {
  if (open_group.g) close_group();
  OpNode* t = s->tree3;
  const bool element = element_target(t), member = member_target(t);
  if (!NativeScriptCallTree(f, s->tree1)) return false;
  // The index of an element or member target: no call and no guarded read
  // in it.
  if ((element || member) && (!t->index || !NativeScriptCallTree(f, t->index) || NativeHasScriptCall(f, t->index)))
    return false;
  const bool set = set_operator(s);
  const bool whole_store = set || element || member;
  InitGenCode(f);
  NativeGroup g(f);
  // A guard after a call leaves the line the callee's last statement set,
  // as the tree's store does.
  NativeWalker w(f, g, -1);
  w.allow_script_calls();
  bool ok = g.begin();
  if (element || member) {
    ok = ok && NativeGenStatement(f, g, w, s);
  } else if (set) {
    ok = ok && store_into_target(f, g, w, s->tree1, t);
  } else {
    ok = ok && w.float_value(s->tree1, &f->temp_float[0]) != nullptr;
  }
  if (!ok || !w.ok() || !keep(f, s, g)) return false;
  if (whole_store) {
    s->kind = ST_GROUP;
    s->jump = j + 1;
  }
  return true;
}

// A vector assignment: a routine of its own, as the bytecode runs it as a
// statement of its own (one unit of budget).
bool vector_statement(Fonction* f, int j, OperationScaned* s) {
  if (open_group.g) close_group();
  if (!NativeVectorForm(f, s)) return false;
  InitGenCode(f);
  NativeGroup g(f);
  if (!g.begin() || !NativeVectorStore(f, g, s) || !keep(f, s, g)) return false;
  s->kind = ST_GROUP;
  s->jump = j + 1;
  return true;
}

}  // namespace

bool NativeGenAssign(Fonction* f, int j, OperationScaned* s) {
  if (s->struct_assign && s->kind == ST_ASSIGN) return vector_statement(f, j, s);
  OpNode* value = s->tree1;
  OpNode* target = s->tree3;
  if (!value || !target || s->struct_assign || s->kind != ST_ASSIGN) return false;
  if (!set_operator(s) && !compound_operator(s)) return false;
  NativeBuildVariadicRecords(f, value);
  if ((target->loc_int || target->loc_float || element_target(target) || member_target(target)) &&
      NativeHasScriptCall(f, value))
    return script_call_statement(f, j, s);
  // What the optimiser found compilable.
  if (f->code_class < 1) return false;
  if (!(target->loc_int || target->loc_float) && !element_target(target) && !member_target(target)) return false;
  if (whole(s)) return join(f, j, s);
  if (open_group.g) close_group();
  if (!(target->loc_int || target->loc_float)) return false;
  InitGenCode(f);
  NativeGroup g(f);
  NativeWalker w(f, g, s->line);
  bool ok = g.begin();
  ok = ok && w.float_value(value, &f->temp_float[0]) != nullptr && w.ok();
  return ok && keep(f, s, g);
}

namespace {

// An "if" condition calling script functions, tested as its tree is (in
// floats, NaN false, == and != truncated, both sides of && and ||
// computed, each call the trees' call), with no guarded read in it.
bool script_call_condition(Fonction* f, OperationScaned* s) {
  InitGenCode(f);
  NativeGroup g(f);
  g.answer_zero_on_fault();
  NativeWalker w(f, g, -1);
  w.allow_script_calls();
  bool ok = g.begin() && w.tree_condition(s->tree1);
  ok = ok && g.put([&](uint8_t* o) { return code_setjump(f, o, &f->conditions[0]); });
  if (!ok || !w.ok() || !g.finish() || !InitAsmCodeSto(f, s, g.buf.len)) return false;
  std::memcpy(reinterpret_cast<void*>(s->code_store), g.buf.data, static_cast<size_t>(g.buf.len));
  return true;
}

// Whether every operand of a condition tree is a value tree a routine
// calling script functions handles.
bool script_call_condition_tree(Fonction* f, const OpNode* n) {
  if (!n) return false;
  if (n->kind == NK_AND || n->kind == NK_OR)
    return script_call_condition_tree(f, n->first) && script_call_condition_tree(f, n->second);
  if (n->kind < NK_EQ || n->kind > NK_NE) return false;
  return NativeScriptCallTree(f, n->first) && NativeScriptCallTree(f, n->second);
}

}  // namespace

extern "C" int32_t native_builtin_test(Fonction* f, const ScriptXList* list, const void* cell, int32_t how);

namespace {

// What native_builtin_test is told besides the list and the other
// operand: the comparison's node kind, and two flags.
constexpr int32_t XTEST_BUILTIN_SECOND = 0x100;  // the built-in is the right operand
constexpr int32_t XTEST_FLOAT_LEAF = 0x200;      // the other operand is a float location

// The routine bytes of a call made as a jump, the callee's answer left in
// eax for the caller: movabs rdi, f; movabs rsi, a; movabs rdx, b;
// mov ecx, c; movabs rax, fn; jmp rax.
int jump_call(uint8_t* out, const void* fn, const void* f, const void* a, const void* b, int32_t c) {
  int n = 0;
  auto word = [&](uint8_t rex, uint8_t op, const void* p) {
    const uint64_t w = reinterpret_cast<uintptr_t>(p);
    out[n++] = rex;
    out[n++] = op;
    std::memcpy(out + n, &w, 8);
    n += 8;
  };
  word(0x48, 0xBF, f);
  word(0x48, 0xBE, a);
  word(0x48, 0xBA, b);
  out[n++] = 0xB9;
  std::memcpy(out + n, &c, 4);
  n += 4;
  word(0x48, 0xB8, fn);
  out[n++] = 0xFF;  // jmp rax
  out[n++] = 0xE0;
  return n;
}

// An "if" comparing a built-in's answer with a bound location or literal
// (strcmp(a, b) == 0, strlen(s) > 3): a condition routine calling
// native_builtin_test, which tests it as the tree does. Like the call
// statement's routine it is only the call.
bool builtin_test(Fonction* f, OperationScaned* s) {
  const OpNode* c = s->tree1;
  if (!c || c->kind < NK_EQ || c->kind > NK_NE || !c->first || !c->second) return false;
  const bool second = c->second->kind == NK_BUILTIN_CALL;
  const OpNode* call = second ? c->second : c->first;
  const OpNode* leaf = second ? c->first : c->second;
  if (call->kind != NK_BUILTIN_CALL || call->loc_int || call->loc_float) return false;
  if (!leaf->loc_int && !leaf->loc_float) return false;
  const ScriptXList* list = ScriptXListOf(call);
  if (!list) return false;
  const int32_t how = static_cast<int32_t>(c->kind) | (second ? XTEST_BUILTIN_SECOND : 0) |
                      (leaf->loc_int ? 0 : XTEST_FLOAT_LEAF);
  const void* cell = leaf->loc_int ? static_cast<const void*>(leaf->loc_int) : static_cast<const void*>(leaf->loc_float);
  uint8_t code[48];
  const int n = jump_call(code, reinterpret_cast<const void*>(&native_builtin_test), f, list, cell, how);
  if (!InitAsmCodeSto(f, s, n)) return false;
  std::memcpy(reinterpret_cast<void*>(s->code_store), code, static_cast<size_t>(n));
  return true;
}

}  // namespace

extern "C" int32_t native_builtin_test(Fonction* f, const ScriptXList* list, const void* cell, int32_t how) {
  // The operands in the tree's order, each as a float, as the tree's
  // comparison reads them.
  auto leaf = [&] {
    return how & XTEST_FLOAT_LEAF ? *static_cast<const float*>(cell) : static_cast<float>(*static_cast<const int32_t*>(cell));
  };
  float a, b;
  if (how & XTEST_BUILTIN_SECOND) {
    a = leaf();
    b = static_cast<float>(ScriptXListRun(f, list));
  } else {
    a = static_cast<float>(ScriptXListRun(f, list));
    b = leaf();
  }
  return ScriptCompareFloats(how & 0xFF, a, b);
}

bool NativeGenCondition(Fonction* f, int, OperationScaned* s) {
  if (open_group.g) close_group();
  if (!s->tree1) return false;
  if (builtin_test(f, s)) return true;
  NativeBuildVariadicRecords(f, s->tree1);
  // A condition calling script functions is tested as its tree is.
  if (NativeHasScriptCall(f, s->tree1))
    return script_call_condition_tree(f, s->tree1) && script_call_condition(f, s);
  // What the optimiser found compilable.
  if (f->code_class <= 0 || f->user_calls != 0) return false;
  InitGenCode(f);
  NativeGroup g(f);
  g.answer_zero_on_fault();
  NativeWalker w(f, g, s->line);
  bool ok = g.begin() && w.condition(s->tree1);
  ok = ok && g.put([&](uint8_t* o) { return code_setjump(f, o, &f->conditions[0]); });
  if (!ok || !g.finish() || !InitAsmCodeSto(f, s, g.buf.len)) return false;
  std::memcpy(reinterpret_cast<void*>(s->code_store), g.buf.data, static_cast<size_t>(g.buf.len));
  return true;
}

namespace {

// A return statement's value, when it is no plain variable or literal and
// has no guarded read: computed as its tree computes it, for the float
// entry point into float temporary 0 (the main code), for the int entry
// point as the int evaluator computes it into int temporary 0 (the store
// code). Either routine may be had without the other.
bool float_return(Fonction* f, OperationScaned* s) {
  OpNode* value = s->tree1;
  InitGenCode(f);
  NativeGroup g(f);
  NativeWalker w(f, g, s->line);
  // The value is the tree's: built-ins bound as the trees bind them (an
  // int argument through float) also where nothing calls a script function.
  w.allow_script_calls();
  const bool ok = g.begin() && w.float_value(value, &f->temp_float[0]) != nullptr && w.ok();
  return ok && keep(f, s, g);
}

bool int_return(Fonction* f, OperationScaned* s) {
  InitGenCode(f);
  NativeGroup g(f);
  NativeWalker w(f, g, s->line);
  // Operands are read in the trees' order and built-ins bound as the
  // trees bind them.
  w.allow_script_calls();
  bool ok = g.begin() && w.tree_int_value(s->tree1) == &f->temp_int[0] && w.ok();
  if (!ok || !g.finish() || !InitAsmCodeSto(f, s, g.buf.len)) return false;
  std::memcpy(reinterpret_cast<void*>(s->code_store), g.buf.data, static_cast<size_t>(g.buf.len));
  return true;
}

bool return_statement(Fonction* f, OperationScaned* s) {
  OpNode* value = s->tree1;
  if (!value || value->loc_int || value->loc_float || !NativeScriptCallTree(f, value)) return false;
  const bool as_float = float_return(f, s);
  const bool as_int = int_return(f, s);
  return as_float || as_int;
}

// A call statement whose arguments the back end may store (the compile
// driver checked them): of a built-in, a whole statement of the open
// group; of a script function, a routine storing the arguments into its
// parameter records, as a bytecode block stores them, after which the
// executor runs the callee.
bool call_statement(Fonction* f, int j, OperationScaned* s) {
  OpNode* call = s->tree1;
  if (!call || call->kind != NK_CALL || s->tree3) return false;
  Fonction* callee = f->FonctionAt(call->number);
  if (!callee) return false;
  for (const OpNode* a = call->index; a; a = a->index)
    if (NativeHasScriptCall(f, a->second)) return false;
  if (callee->call_type != CALL_SCRIPT) return join(f, j, s);
  if (open_group.g) close_group();
  InitGenCode(f);
  NativeGroup g(f);
  NativeWalker w(f, g, s->line);
  bool ok = g.begin();
  if (ok) w.store_arguments(callee, call->index);
  if (!ok || !w.ok() || !keep(f, s, g)) return false;
  s->kind = ST_CALL_COMPILED;
  return true;
}

}  // namespace

namespace {

// The tree-call routines of the function being compiled (one compilation
// runs on one thread, start to end).
struct TreeCalls {
  const Fonction* f = nullptr;
  std::vector<const OperationScaned*> statements;
};
thread_local TreeCalls tree_calls;

}  // namespace

bool NativeIsTreeCall(const Fonction* f, const OperationScaned* s) {
  const TreeCalls& t = tree_calls;
  return t.f == f && std::find(t.statements.begin(), t.statements.end(), s) != t.statements.end();
}

bool NativeGenTreeCall(Fonction* f, int j, OperationScaned* s) {
  if (open_group.g) close_group();
  OpNode* call = s->tree1;
  if (!call || (call->kind != NK_CALL && call->kind != NK_SELF_CALL) || s->tree3) return false;
  NativeBuildVariadicRecords(f, call);
  Fonction* callee = f->FonctionAt(call->number);
  if (!NativeWordCallee(callee, call)) return false;
  int k = 0;
  for (const OpNode* a = call->index; a && k < NativeParamCount(callee); a = a->index, k++)
    if (!NativeReferenceParam(callee, call, k) && !NativeScriptCallTree(f, a->second)) return false;
  InitGenCode(f);
  NativeGroup g(f);
  NativeWalker w(f, g, -1);
  w.allow_script_calls();
  const bool ok = g.begin() && w.float_value(call) != nullptr && w.ok();
  if (!ok || !keep(f, s, g)) return false;
  s->kind = ST_GROUP;
  s->jump = j + 1;
  if (tree_calls.f != f) tree_calls = TreeCalls{f, {}};
  tree_calls.statements.push_back(s);
  return true;
}

namespace {

// A built-in's call statement (sprintf, strcpy, memset ...): a routine of
// its own calling the built-in on the argument list of its text, split
// here once instead of found again at every run. A fault it records ends
// the call at the next statement, as after the tree. It does no x87 arithmetic, so the routine is only the call, made as a jump
// (movabs rdi, f; movabs rsi, list; movabs rax, run; jmp rax): the
// precision switch of a group's prologue would cost more than the call
// saves. Loop routines leave it as it is, as they leave the trees' calls.
bool builtin_statement(Fonction* f, int j, OperationScaned* s) {
  if (open_group.g) close_group();
  const OpNode* call = s->tree1;
  // A node bound to a location is read, not called, by the trees.
  if (s->tree3 || !call || call->loc_int || call->loc_float) return false;
  const ScriptXList* list = ScriptXListOf(call);
  if (!list) return false;
  uint8_t code[32];
  code_three_addresses(code, f, list, reinterpret_cast<const void*>(&ScriptXListRun));
  code[30] = 0xFF;  // jmp rax
  code[31] = 0xE0;
  if (!InitAsmCode(f, s, static_cast<int>(sizeof code))) return false;
  std::memcpy(reinterpret_cast<void*>(s->code), code, sizeof code);
  s->kind = ST_GROUP;
  s->jump = j + 1;
  if (tree_calls.f != f) tree_calls = TreeCalls{f, {}};
  tree_calls.statements.push_back(s);
  return true;
}

}  // namespace

bool NativeGenOther(Fonction* f, int j, OperationScaned* s) {
  if (s->kind == ST_CALL && s->tree1 && s->tree1->kind == NK_BUILTIN_CALL) return builtin_statement(f, j, s);
  NativeBuildVariadicRecords(f, s->tree1);
  if (s->kind == ST_RETURN) {
    if (open_group.g) close_group();
    return return_statement(f, s);
  }
  if (s->kind == ST_CALL) return call_statement(f, j, s);
  return false;
}

void NativeFinish(Fonction* f) {
  if (open_group.g && open_group.f == f) close_group();
  NativeFuseLoops(f);
  if (tree_calls.f == f) tree_calls = TreeCalls{};
  std::vector<const uint8_t*> pieces;
  std::vector<int> lengths;
  // Each piece's owner field: a value routine or a condition routine.
  std::vector<void**> owners;
  std::vector<int16_t*> sizes;
  for (int j = 0; f->statements && j < f->nstatements; j++) {
    OperationScaned& s = f->statements[j];
    if (s.code && s.code_size > 0) {
      pieces.push_back(reinterpret_cast<const uint8_t*>(s.code));
      lengths.push_back(s.code_size);
      owners.push_back(reinterpret_cast<void**>(&s.code));
      sizes.push_back(&s.code_size);
    }
    if (s.code_store && s.code_store_size > 0) {
      pieces.push_back(reinterpret_cast<const uint8_t*>(s.code_store));
      lengths.push_back(s.code_store_size);
      owners.push_back(reinterpret_cast<void**>(&s.code_store));
      sizes.push_back(&s.code_store_size);
    }
  }
  if (pieces.empty()) return;
  std::vector<const uint8_t*> entries(pieces.size(), nullptr);
  const bool placed = NativeRegionCreate(f, pieces.data(), lengths.data(), static_cast<int>(pieces.size()), entries.data());
  for (size_t k = 0; k < owners.size(); k++) {
    std::free(const_cast<uint8_t*>(pieces[k]));
    const void* entry = placed ? entries[k] : nullptr;
    std::memcpy(owners[k], &entry, sizeof entry);
    if (!placed) *sizes[k] = 0;
  }
  if (placed) return;
  // Without a region, native groups and compiled conditions go back to the
  // interpreted forms (bytecode groups, with their blocks, stay).
  for (int j = 0; j < f->nstatements; j++) {
    OperationScaned& s = f->statements[j];
    if (s.kind == ST_GROUP && !s.block) {
      for (int m = s.jump - 1; m >= j; m--) {
        if (m >= f->nstatements) continue;
        OperationScaned& member = f->statements[m];
        member.kind = member.tree3 ? ST_ASSIGN : ST_CALL;  // a built-in's call statement has no target
        member.jump = m + 1;
      }
    } else if (s.kind == ST_IF_COMPILED && !s.block) {
      s.kind = ST_IF;
    }
    s.code = nullptr;
    s.code_store = nullptr;
  }
}
