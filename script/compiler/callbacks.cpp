// Assignment callbacks: one plain function per operator and target kind,
// chosen once when the function is compiled. The bytecode back end takes
// its values from trees or blocks; the native back end's table adds
// callbacks that take them from generated value and index code.
#include <cstdlib>
#include <cstring>

#include "script/compiler/program.h"

int SCRIPT_PROG_USE_BYTECODE = 1;

namespace {

Fonction* owner(OperationScaned* s) { return s->owner; }

float tree_value(OperationScaned* s) { return owner(s)->FloatNodeRecursEvalueSymbolicExpression(s->tree1); }

float block_value(OperationScaned* s) {
  // A pending fault makes every block return -1; the store still happens,
  // as with the compiled code.
  return (s->block && script_backend.exec) ? script_backend.exec(s->block) : tree_value(s);
}

int32_t* int_at(OperationScaned* s) { return s->tree3 ? s->tree3->loc_int : nullptr; }
float* float_at(OperationScaned* s) { return s->tree3 ? s->tree3->loc_float : nullptr; }

template <float (*Value)(OperationScaned*)>
void int_set(OperationScaned* s, OperationScaned*) {
  if (int32_t* p = int_at(s)) *p = script_float_to_int(Value(s));
}
template <float (*Value)(OperationScaned*)>
void float_set(OperationScaned* s, OperationScaned*) {
  if (float* p = float_at(s)) *p = Value(s);
}
template <float (*Value)(OperationScaned*)>
void none_set(OperationScaned* s, OperationScaned*) {
  owner(s)->AffectationFloatN2(Value(s), s->tree3);
}
// The value first: a call in it may change the target, and the sum takes
// the target as the call left it. An int variable or literal added to an
// int wraps in 32 bits, as C adds it; any other value is added in floats.
template <float (*Value)(OperationScaned*), int Sign>
void int_add(OperationScaned* s, OperationScaned*) {
  if (int32_t* p = int_at(s)) {
    if (const int32_t* v = s->tree1 ? s->tree1->loc_int : nullptr) {
      const uint32_t old = static_cast<uint32_t>(*p), d = static_cast<uint32_t>(*v);
      *p = static_cast<int32_t>(Sign > 0 ? old + d : old - d);
      return;
    }
    const float v = Sign * Value(s);
    *p = script_float_to_int(static_cast<float>(*p) + v);
  }
}
template <float (*Value)(OperationScaned*), int Sign>
void float_add(OperationScaned* s, OperationScaned*) {
  if (float* p = float_at(s)) {
    const float v = Sign * Value(s);
    *p = *p + v;
  }
}
template <float (*Value)(OperationScaned*), int Sign>
void none_add(OperationScaned* s, OperationScaned*) {
  owner(s)->AffectationAddIntN2(Sign * Value(s), s->tree3);
}

// An assignment without code: its value tree stored through its target
// tree.
template <int Sign>
void tree_assign(OperationScaned* s, OperationScaned*) {
  ScriptTreeAssign(owner(s), s->tree1, s->tree3, Sign);
}

// Whole vector, matrix and pixel assignments: the generic value tree in
// tree 1 stored through the target tree 3.
void nonePtrGenericOp(OperationScaned* s, OperationScaned*) { ScriptGenericStatement(owner(s), s->tree1, s->tree3); }

// "malloc(n)" into a text variable: the variable owns the new block; the
// block it owned before is released.
void charPtrOp(OperationScaned* s, OperationScaned*) {
  Fonction* f = owner(s);
  const char* target = s->text1;
  if (!target || !target[0] || !target[1]) return;
  int n = static_cast<unsigned char>(target[1]) - 128;
  Variable* v = nullptr;
  if (target[0] == 'V' && n >= 0 && n < f->nlocals) v = &f->locals[n];
  else if (target[0] == 'G' && n >= 0 && n < f->nglobals) v = &f->globals[n];
  else if (target[0] == 'P' && n >= 0 && n < f->nparams) v = &f->params[n];
  if (!v) {
    PTRFAULT();
    return;
  }
  long long size = 0;
  const char* value = s->text3 ? s->text3 : "";
  if (strncmp(value, "malloc", 6) == 0) {
    const char* rest = value + 6;
    OpNode* t = f->NodeRecursEvalueSymbolicExpression(rest, 0, static_cast<int>(strlen(rest)));
    size = f->IntNodeRecursEvalueSymbolicExpression(t);
    FreeOpNode(t);
  }
  if (v->text && v->length > 0 && !v->shared_text) free(v->text);
  v->text = nullptr;
  v->length = 0;
  v->shared_text = 0;
  if (size > 0 && size <= 4LL * SCRIPT_MAX_ELEMENTS) {
    v->text = static_cast<char*>(calloc(static_cast<size_t>(size), 1));
    v->length = v->text ? static_cast<int32_t>(size) : 0;
  }
}

template <int Sign>
void int_step(OperationScaned* s, OperationScaned*) {
  if (int32_t* p = int_at(s)) *p = static_cast<int32_t>(static_cast<uint32_t>(*p) + static_cast<uint32_t>(Sign));
}
template <int Sign>
void float_step(OperationScaned* s, OperationScaned*) {
  if (float* p = float_at(s)) *p = *p + static_cast<float>(Sign);
}
template <int Sign>
void none_step(OperationScaned* s, OperationScaned*) {
  owner(s)->AffectationAddIntN2(static_cast<float>(Sign), s->tree3);
}

// ---- native family ----
// The value of a statement: its value code's result in the owner's float
// scratch cell, or the int or float behind the right-hand tree's address.
enum class Src { Code, IntVar, FloatVar };
enum class Idx { Code, Var };
enum class Op { Set, Add, Sub };

struct Value {
  bool is_int = false;
  int32_t i = 0;
  float f = 0;
  float as_float() const { return is_int ? static_cast<float>(i) : f; }
  int32_t as_int() const { return is_int ? i : script_float_to_int(f); }
};

float code_value(OperationScaned* s) {
  if (s->code) s->code();
  return owner(s)->temp_float[0];
}

template <Src S>
Value value_of(OperationScaned* s) {
  Value v;
  if constexpr (S == Src::Code) {
    v.f = code_value(s);
  } else if constexpr (S == Src::IntVar) {
    v.is_int = true;
    v.i = s->tree1 && s->tree1->loc_int ? *s->tree1->loc_int : 0;
  } else {
    v.f = s->tree1 && s->tree1->loc_float ? *s->tree1->loc_float : 0;
  }
  return v;
}

template <Idx I>
int32_t index_of(OperationScaned* s) {
  if constexpr (I == Idx::Code) {
    return s->code_store ? s->code_store() : 0;
  } else {
    OpNode* sub = s->tree3 ? s->tree3->index : nullptr;
    return sub && sub->loc_int ? *sub->loc_int : 0;
  }
}

int32_t wrapping(int32_t a, int32_t b, Op op) {
  const uint32_t x = static_cast<uint32_t>(a), y = static_cast<uint32_t>(b);
  return static_cast<int32_t>(op == Op::Add ? x + y : x - y);
}

// Stores into the checked slot: ints take the int of a float value (an add
// adds the int of it; with float arithmetic, the truncated float sum),
// bytes the low 8 bits, floats the float of an int value.
void store_slot(const ScriptElementSlot& e, const Value& v, Op op, bool float_sum) {
  if (e.i) {
    if (op == Op::Set) *e.i = v.as_int();
    else if (float_sum) *e.i = script_float_to_int(static_cast<float>(*e.i) + (op == Op::Add ? v.f : -v.f));
    else *e.i = wrapping(*e.i, v.as_int(), op);
  } else if (e.f) {
    if (op == Op::Set) *e.f = v.as_float();
    else *e.f = op == Op::Add ? *e.f + v.as_float() : *e.f - v.as_float();
  } else if (e.byte) {
    const int32_t b = op == Op::Set ? v.as_int() : wrapping(*e.byte, v.as_int(), op);
    *e.byte = static_cast<uint8_t>(b & 0xFF);
  }
}

// Element of a char, T or TF target (the triple is picked by the target's
// kind), and member of a structure target: value first, then the index,
// then the store, each element checked against its variable.
template <Src S, Idx I, Op O>
void element_op(OperationScaned* s, OperationScaned*) {
  const Value v = value_of<S>(s);
  const int32_t index = index_of<I>(s);
  store_slot(ScriptTargetElement(owner(s), s->tree3, index), v, O, false);
}

template <Src S, Idx I, Op O>
void member_op(OperationScaned* s, OperationScaned*) {
  const Value v = value_of<S>(s);
  const int32_t index = index_of<I>(s);
  store_slot(ScriptTargetElement(owner(s), s->tree3, index), v, O, S == Src::FloatVar);
}

// The value code of an int or float address target stores the result itself.
void code_only(OperationScaned* s, OperationScaned*) {
  if (s->code) s->code();
}

}  // namespace

StatementOp _array_fnops_bytecode[FNOPS_BYTECODE] = {
    tree_assign<0>,              tree_assign<0>,              tree_assign<0>,
    tree_assign<1>,              tree_assign<1>,              tree_assign<1>,
    tree_assign<-1>,             tree_assign<-1>,             tree_assign<-1>,
    nonePtrGenericOp,            charPtrOp,                   int_step<1>,
    float_step<1>,               none_step<1>,                int_step<-1>,
    float_step<-1>,              none_step<-1>,
    int_set<block_value>,        float_set<block_value>,      none_set<block_value>,
    int_add<block_value, 1>,     float_add<block_value, 1>,   none_add<block_value, 1>,
    int_add<block_value, -1>,    float_add<block_value, -1>,  none_add<block_value, -1>,
};

// The triples a/b/c (char, T, TF) share one callback each: the element's
// kind comes from the target at the store.
#define QOR_TRIPLE(f) f, f, f
StatementOp _array_fnops_code[FNOPS_CODE] = {
    tree_assign<0>,              tree_assign<0>,              tree_assign<0>,
    tree_assign<1>,              tree_assign<1>,              tree_assign<1>,
    tree_assign<-1>,             tree_assign<-1>,             tree_assign<-1>,
    nonePtrGenericOp, charPtrOp, int_step<1>,
    float_step<1>, none_step<1>, int_step<-1>,
    float_step<-1>, none_step<-1>,
    code_only, code_only, none_set<code_value>,                                  // 17-19
    QOR_TRIPLE((element_op<Src::Code, Idx::Code, Op::Set>)),                      // 20-22
    QOR_TRIPLE((element_op<Src::Code, Idx::Var, Op::Set>)),                       // 23-25
    QOR_TRIPLE((element_op<Src::IntVar, Idx::Code, Op::Set>)),                    // 26-28
    QOR_TRIPLE((element_op<Src::FloatVar, Idx::Code, Op::Set>)),                  // 29-31
    QOR_TRIPLE((element_op<Src::IntVar, Idx::Var, Op::Set>)),                     // 32-34
    QOR_TRIPLE((element_op<Src::FloatVar, Idx::Var, Op::Set>)),                   // 35-37
    int_add<code_value, 1>, float_add<code_value, 1>, none_add<code_value, 1>,    // 38-40
    int_add<code_value, -1>, float_add<code_value, -1>, none_add<code_value, -1>, // 41-43
    QOR_TRIPLE((element_op<Src::Code, Idx::Code, Op::Add>)),                      // 44-46
    QOR_TRIPLE((element_op<Src::Code, Idx::Code, Op::Sub>)),                      // 47-49
    QOR_TRIPLE((element_op<Src::IntVar, Idx::Code, Op::Add>)),                    // 50-52
    QOR_TRIPLE((element_op<Src::IntVar, Idx::Code, Op::Sub>)),                    // 53-55
    QOR_TRIPLE((element_op<Src::FloatVar, Idx::Code, Op::Add>)),                  // 56-58
    QOR_TRIPLE((element_op<Src::FloatVar, Idx::Code, Op::Sub>)),                  // 59-61
    member_op<Src::Code, Idx::Code, Op::Set>, member_op<Src::Code, Idx::Code, Op::Set>,          // 62, 63
    member_op<Src::Code, Idx::Code, Op::Add>, member_op<Src::Code, Idx::Code, Op::Add>,          // 64, 65
    member_op<Src::Code, Idx::Code, Op::Sub>, member_op<Src::Code, Idx::Code, Op::Sub>,          // 66, 67
    member_op<Src::IntVar, Idx::Code, Op::Set>, member_op<Src::IntVar, Idx::Code, Op::Set>,      // 68, 69
    member_op<Src::IntVar, Idx::Code, Op::Add>, member_op<Src::IntVar, Idx::Code, Op::Add>,      // 70, 71
    member_op<Src::IntVar, Idx::Code, Op::Sub>, member_op<Src::IntVar, Idx::Code, Op::Sub>,      // 72, 73
    member_op<Src::FloatVar, Idx::Code, Op::Set>, member_op<Src::FloatVar, Idx::Code, Op::Set>,  // 74, 75
    member_op<Src::FloatVar, Idx::Code, Op::Add>, member_op<Src::FloatVar, Idx::Code, Op::Add>,  // 76, 77
    member_op<Src::FloatVar, Idx::Code, Op::Sub>, member_op<Src::FloatVar, Idx::Code, Op::Sub>,  // 78, 79
};
#undef QOR_TRIPLE

StatementOp* _array_fnops = _array_fnops_bytecode;

namespace {

bool member_target(const OpNode* t) {
  return t && (t->kind == NK_GLOBAL_MEMBER_INT || t->kind == NK_GLOBAL_MEMBER_FLOAT || t->kind == NK_LOCAL_MEMBER_INT ||
               t->kind == NK_LOCAL_MEMBER_FLOAT);
}

// The element group of a target: 0 char, 1 int array, 2 float array, -1
// none (the number stays as it was).
int element_group(const OpNode* t) {
  if (!t) return -1;
  switch (t->kind) {
    case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR: return 0;
    case NK_LOCAL_INT_ELEM: case NK_GLOBAL_INT_ELEM: case NK_REGISTRY_INT_ELEM: case NK_PARAM_INT_ELEM: return 1;
    case NK_LOCAL_FLOAT_ELEM: case NK_GLOBAL_FLOAT_ELEM: case NK_REGISTRY_FLOAT_ELEM: case NK_PARAM_FLOAT_ELEM: return 2;
    default: return -1;
  }
}

// The callback number for the native back end: member targets first, then
// by operator, value code, index code and the addresses on both sides.
int native_code(const OperationScaned* s, int tree_code) {
  const OpNode* t = s->tree3;
  const OpNode* e = s->tree1;
  const bool value = s->code != nullptr;
  const bool index = s->code_store != nullptr;
  const char* op = s->text2 ? s->text2 : "=";
  const int which = op[0] == '=' ? 0 : (op[0] == '+' && op[1] == '=') ? 1 : (op[0] == '-' && op[1] == '=') ? 2 : -1;
  if (t && e && member_target(t) && which >= 0) {
    const int fl = (t->kind == NK_GLOBAL_MEMBER_FLOAT || t->kind == NK_LOCAL_MEMBER_FLOAT) ? 1 : 0;
    if (value && index) return 62 + 2 * which + fl;
    if (index && e->loc_float) return 74 + 2 * which + fl;
    if (index && e->loc_int) return 68 + 2 * which + fl;
  }
  const bool int_target = t && t->loc_int;
  const bool float_target = t && t->loc_float;
  const int group = element_group(t);
  const bool index_var = t && t->index && t->index->loc_int;
  auto triple = [&](int first, int otherwise) { return group >= 0 ? first + group : otherwise; };
  switch (which) {
    case 0:
      if (!value || !e || s->struct_assign) return tree_code;
      if (int_target) return 17;
      if (float_target) return 18;
      if (index) {
        if (e->loc_int) return triple(index_var ? 32 : 26, tree_code);
        if (e->loc_float) return triple(index_var ? 35 : 29, tree_code);
        return triple(20, tree_code);
      }
      return index_var ? triple(23, tree_code) : 19;
    case 1:
    case 2: {
      const int shift = which == 1 ? 0 : 3;
      if (value) {
        if (int_target) return 38 + shift;
        if (float_target) return 39 + shift;
        return index ? triple(44 + shift, tree_code) : 40 + shift;
      }
      if (index) {
        if (e && e->loc_int) return triple(50 + shift, tree_code);
        if (e && e->loc_float) return triple(56 + shift, tree_code);
      }
      return tree_code;
    }
    default:
      return tree_code;
  }
}

}  // namespace

void Fonction::SetCodePointer(OperationScaned* s) {
  if (!s || s->kind != ST_ASSIGN) return;
  s->owner = this;
  const char* op = s->text2 ? s->text2 : "=";
  bool int_target = s->tree3 && s->tree3->loc_int;
  bool float_target = s->tree3 && s->tree3->loc_float;
  auto by_target = [&](int a, int b, int c) { return int_target ? a : float_target ? b : c; };
  int code;
  if (op[0] == '=') {
    if (s->struct_assign) code = 9;
    else if (!s->tree1) code = 10;
    else code = by_target(0, 1, 2);
  } else if (op[0] == '+') {
    code = op[1] == '=' ? by_target(3, 4, 5) : by_target(11, 12, 13);
  } else if (op[0] == '-') {
    code = op[1] == '=' ? by_target(6, 7, 8) : by_target(14, 15, 16);
  } else {
    code = by_target(0, 1, 2);
  }
  // A statement with a block (at switch 0, one the native back end did not
  // compile) takes the block's callback at either switch.
  const bool block = s->block && code <= 8;
  if (block) code += FNOPS_BLOCK_FIRST;
  else if (!SCRIPT_PROG_USE_BYTECODE) code = native_code(s, code);
  s->op_code = static_cast<uint8_t>(code);
  s->op = SCRIPT_PROG_USE_BYTECODE || block ? _array_fnops_bytecode[code] : _array_fnops_code[code];
}
