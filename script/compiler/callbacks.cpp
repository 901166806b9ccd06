// Assignment callbacks: one plain function per operator and target kind,
// chosen once when the function is compiled.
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
template <float (*Value)(OperationScaned*), int Sign>
void int_add(OperationScaned* s, OperationScaned*) {
  if (int32_t* p = int_at(s)) *p = script_float_to_int(static_cast<float>(*p) + Sign * Value(s));
}
template <float (*Value)(OperationScaned*), int Sign>
void float_add(OperationScaned* s, OperationScaned*) {
  if (float* p = float_at(s)) *p = *p + Sign * Value(s);
}
template <float (*Value)(OperationScaned*), int Sign>
void none_add(OperationScaned* s, OperationScaned*) {
  owner(s)->AffectationAddIntN2(Sign * Value(s), s->tree3);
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

}  // namespace

StatementOp _array_fnops_bytecode[FNOPS_BYTECODE] = {
    int_set<tree_value>,         float_set<tree_value>,       none_set<tree_value>,
    int_add<tree_value, 1>,      float_add<tree_value, 1>,    none_add<tree_value, 1>,
    int_add<tree_value, -1>,     float_add<tree_value, -1>,   none_add<tree_value, -1>,
    nonePtrGenericOp,            charPtrOp,                   int_step<1>,
    float_step<1>,               none_step<1>,                int_step<-1>,
    float_step<-1>,              none_step<-1>,
    int_set<block_value>,        float_set<block_value>,      none_set<block_value>,
    int_add<block_value, 1>,     float_add<block_value, 1>,   none_add<block_value, 1>,
    int_add<block_value, -1>,    float_add<block_value, -1>,  none_add<block_value, -1>,
};

StatementOp* _array_fnops = _array_fnops_bytecode;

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
  if (s->block && code <= 8) code += FNOPS_BLOCK_FIRST;
  s->op_code = static_cast<uint8_t>(code);
  s->op = _array_fnops[code];
}
