// The tree optimiser: binding, constant folding and code classification.
#include "script/compiler/optimise.h"

#include <cmath>
#include <cstring>

#include "foundation/checked.h"

namespace {

// Arguments the generators can store: int and float expressions the code
// generators handle, and whole structures passed by reference.
bool params_compilable(Fonction* caller, Fonction* callee, OpNode* args) {
  int k = 0;
  for (OpNode* a = args; a; a = a->index, k++) {
    if (k >= SCRIPT_MAX_PARAMS) return false;
    const Variable& rec = callee->params[k];
    if (rec.type == VAR_INT || rec.type == VAR_FLOAT) {
      if (!a->second) return false;
      caller->valid = 1;
      caller->TestValidNodeRecursEvalueSymbolicExpression(0, a->second);
      if (!caller->valid) return false;
    } else if (rec.type == VAR_STRUCT) {
      const char* t = a->text;
      if (!t || (t[0] != 'G' && t[0] != 'V') || !t[1] || t[2]) return false;
    } else {
      return false;  // texts and arrays are bound by the interpreter
    }
  }
  return k == callee->nparams;
}

}  // namespace

ParamsCompilableTest script_params_compilable = params_compilable;

// As the bytecode: negated below 0, else unchanged (abs(0) is 0, not -0).
float f_absolute(float x) { return x < 0 ? -x : x; }

namespace {

enum { BINDING_FAILED = -1 };

Variable* local_var(Fonction* f, int i) { return qor::slot(f->locals, f->nlocals, i); }
Variable* global_var(Fonction* f, int i) { return qor::slot(f->globals, f->nglobals, i); }
Variable* param_var(Fonction* f, int i) { return qor::slot(f->params, SCRIPT_MAX_PARAMS, i); }

// A reference to something that does not exist is left unbound and keeps
// the tree away from the code generators.
void unbound(Fonction* f) { f->code_class = CODE_NOT_COMPILABLE; }

// An element or member names the class of its tree, unless something met
// before it in the walk (a call of a script function, a third built-in
// call, atan) already kept the tree from the code generators: the class
// stays 0 then.
void element_class(Fonction* f, int16_t code_class) {
  if (f->code_class != CODE_NOT_COMPILABLE) f->code_class = code_class;
}

void bind_int(Fonction* f, OpNode* n, Variable* v) {
  if (v) n->loc_int = &v->value_int;
  else unbound(f);
}

void bind_float(Fonction* f, OpNode* n, Variable* v) {
  if (v) n->loc_float = &v->value_float;
  else unbound(f);
}

int registry_rows(const TranslationVars* rows) {
  int n = 0;
  if (!rows) return 0;
  // Constants and variables, then built-ins: both sections count, the
  // registry node's row number runs over the whole table.
  for (int section = 0; section < 2; section++) {
    while (rows[n].kind != TR_END) n++;
    n++;
  }
  return n;
}

void bind_registry(Fonction* f, OpNode* n, bool is_float) {
  int rows = registry_rows(f->registry);
  if (!qor::in_range(n->number, rows)) return unbound(f);
  TranslationVars& row = f->registry[n->number];
  if (is_float) {
    if (row.target_float) n->loc_float = row.target_float;
    else unbound(f);
  } else {
    if (row.target_int) n->loc_int = row.target_int;
    else unbound(f);
  }
}

void bind_class(Fonction* f, OpNode* n, bool is_float) {
  if (!qor::in_range(n->number, f->nclasses)) return unbound(f);
  if (is_float && f->class_floats) n->loc_float = &f->class_floats[n->number];
  else if (!is_float && f->class_ints) n->loc_int = &f->class_ints[n->number];
  else unbound(f);
}

// The member of element 0 of a structure variable.
void bind_member(Fonction* f, OpNode* n, Variable* v, bool is_float) {
  if (!v || !f->structures || !f->nstructures || !qor::in_range(v->structure, *f->nstructures) ||
      !qor::in_range(n->member, SCRIPT_MEMBER_ENTRIES))
    return unbound(f);
  const UDStructure& s = f->structures[v->structure];
  if (n->member >= s.nfields) return unbound(f);
  int offset = s.members[n->member].offset;
  if (is_float) {
    if (v->data_float) n->loc_float = v->data_float + offset;
    else unbound(f);
  } else {
    if (v->data_int) n->loc_int = v->data_int + offset;
    else unbound(f);
  }
}

void free_operands(OpNode* n) {
  FreeOpNode(n->first);
  FreeOpNode(n->second);
  n->first = n->second = nullptr;
}

void make_float_constant(OpNode* n, float v) {
  free_operands(n);
  n->kind = NK_CONST_FLOAT;
  n->constant = v;
  n->loc_float = &n->constant;
  n->loc_int = nullptr;
}

void make_int_constant(OpNode* n, int32_t v) {
  free_operands(n);
  n->kind = NK_CONST_INT;
  n->number = v;
  n->loc_int = &n->number;
  n->loc_float = nullptr;
}

float constant_value(const OpNode* n) {
  return IsIntConstant(n) ? static_cast<float>(n->number) : n->constant;
}

// Whether a float holds the int exactly.
bool float_holds(int32_t v) { return static_cast<double>(static_cast<float>(v)) == static_cast<double>(v); }

// Two int constants add and multiply in wrapping int arithmetic. The result
// of a fold is a float constant (7 / 2 folds to 3.5; comparisons and
// quotients read 1 + 1 as the float 2), unless a float cannot hold it: an
// int constant then keeps all 32 bits (16777217 + 2 is 16777219), and so
// does a zero, which stays an int zero without a sign: -(8 * 0) and
// -8 * 0 are 0, not -0, as for int variables. An int constant over an int
// zero folds to the trees' int quotient, 999999.
void fold(OpNode* n) {
  OpNode* a = n->first;
  OpNode* b = n->second;
  if (!IsConstant(a) || !IsConstant(b)) return;
  const bool ints = IsIntConstant(a) && IsIntConstant(b);
  if (ints && n->kind != NK_DIV) {
    uint32_t x = static_cast<uint32_t>(a->number), y = static_cast<uint32_t>(b->number);
    const int32_t v = static_cast<int32_t>(n->kind == NK_ADD ? x + y : x * y);
    if (v != 0 && float_holds(v)) make_float_constant(n, static_cast<float>(v));
    else make_int_constant(n, v);
    return;
  }
  float r;
  if (ints && b->number == 0) {
    r = static_cast<float>(SCRIPT_INT_DIVIDED_BY_ZERO);
  } else {
    float x = constant_value(a), y = constant_value(b);
    r = n->kind == NK_ADD ? x + y : n->kind == NK_MUL ? x * y : x / y;
  }
  make_float_constant(n, r);
}

void fold_remainder(OpNode* n) {
  OpNode* a = n->first;
  OpNode* b = n->second;
  if (!IsIntConstant(a) || !IsIntConstant(b) || b->number == 0) return;
  make_int_constant(n, b->number == -1 ? 0 : a->number % b->number);
}

void math(Fonction* f, OpNode* n) {
  char letter = n->text ? n->text[0] : 0;
  if (letter == 'H') {
    f->code_class = CODE_NOT_COMPILABLE;
    return;
  }
  switch (letter) {
    case 'Q': n->function = cosquick; break;
    case 'R': n->function = sinquick; break;
    case 'S': n->function = tanf; f->register_stack = 0; break;
    case 'U': n->function = f_absolute; break;
    case 'W': n->function = sinfast; break;
    case 'Y': n->function = sqrtf; break;
    case 'Z': n->function = cosfast; break;
    case 'q': n->function = cosf; break;
    case 'r': n->function = sinf; break;
    case 's': n->function = atanf; f->code_class = CODE_NOT_COMPILABLE; break;
    case 'w': n->function = asinf; f->code_class = CODE_NOT_COMPILABLE; break;
    case 'z': n->function = acosf; f->code_class = CODE_NOT_COMPILABLE; break;
    default: break;
  }
}

// The argument list of a call: one list node per argument, its tree as
// second operand.
void arguments(Fonction* f, int depth, OpNode* list) {
  for (OpNode* a = list; a; a = a->index) {
    if (a->kind != NK_FRESH && a->kind != NK_UNKNOWN) {
      OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, a);  // a single argument tree
      return;
    }
    OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, a->second);
  }
}

void call(Fonction* f, int depth, OpNode* n) {
  arguments(f, depth, n->index);
  if (++f->user_calls > f->user_call_limit) f->code_class = CODE_NOT_COMPILABLE;
  Fonction** callee = f->ftable ? qor::slot(f->ftable, SCRIPT_MAX_FUNCTIONS, n->number) : nullptr;
  Fonction* fn = callee ? *callee : nullptr;
  if (!fn && callee && f->program && f->ftable == f->program->ftable) fn = f->program->FunctionAt(n->number);
  if (!fn || fn->call_type == CALL_SCRIPT || fn->call_type == CALL_PROGRAM) {
    f->code_class = CODE_NOT_COMPILABLE;
    return;
  }
  if (fn->variadic) f->code_class = CODE_NOT_COMPILABLE;
  if (n->index && !(script_params_compilable && script_params_compilable(f, fn, n->index)))
    f->code_class = CODE_NOT_COMPILABLE;
}

// A subtraction chain: the head and each link subtract their first
// operand; the last link subtracts (kind 2) or adds (kind 1) its second.
// Links are walked here so a last link of kind 1 is never folded as an add.
void chain(Fonction* f, int depth, OpNode* n) {
  while (n) {
    if (depth > OPTIMISE_REGISTER_DEPTH) f->register_stack = 0;
    OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, n->first);
    if (!n->index) {
      OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, n->second);
      return;
    }
    n = n->index;
    depth++;
  }
}

}  // namespace

void OptimiseNodeRecursEvalueSymbolicExpression(Fonction* f, int depth, OpNode* node) {
  // Second operands and chain links are followed by iteration.
  while (node) {
    if (depth > OPTIMISE_REGISTER_DEPTH) f->register_stack = 0;
    const int kind = node->kind;
    if (kind == NK_UNKNOWN || kind > NK_PARAM_MEMBER_CHARS) return;
    OpNode* next = nullptr;
    switch (kind) {
      case NK_ADD: case NK_MUL: case NK_DIV:
        OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->first);
        OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->second);
        fold(node);
        break;
      case NK_MOD:
        OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->first);
        OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->second);
        fold_remainder(node);
        break;
      case NK_SUB: chain(f, depth, node); break;
      case NK_LOCAL_INT: bind_int(f, node, local_var(f, node->number)); break;
      case NK_LOCAL_FLOAT: bind_float(f, node, local_var(f, node->number)); break;
      case NK_GLOBAL_INT: bind_int(f, node, global_var(f, node->number)); break;
      case NK_GLOBAL_FLOAT: bind_float(f, node, global_var(f, node->number)); break;
      case NK_REGISTRY_INT: bind_registry(f, node, false); break;
      case NK_REGISTRY_FLOAT: bind_registry(f, node, true); break;
      case NK_PARAM_INT: bind_int(f, node, param_var(f, node->number)); break;
      case NK_PARAM_FLOAT: bind_float(f, node, param_var(f, node->number)); break;
      case NK_CLASS_INT: bind_class(f, node, false); break;
      case NK_CLASS_FLOAT: bind_class(f, node, true); break;
      case NK_CONST_INT: node->loc_int = &node->number; break;
      case NK_CONST_FLOAT: node->loc_float = &node->constant; break;
      case NK_CALL: call(f, depth, node); break;
      case NK_MATH:
        OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->index);
        math(f, node);
        break;
      case NK_LOCAL_INT_ELEM: case NK_GLOBAL_INT_ELEM: case NK_REGISTRY_INT_ELEM:
      case NK_PARAM_INT_ELEM:
        element_class(f, CODE_INT_ELEMENT);
        next = node->index;
        break;
      case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR:
        element_class(f, CODE_TEXT_ELEMENT);
        next = node->index;
        break;
      case NK_LOCAL_FLOAT_ELEM: case NK_GLOBAL_FLOAT_ELEM: case NK_REGISTRY_FLOAT_ELEM:
      case NK_PARAM_FLOAT_ELEM:
        element_class(f, CODE_FLOAT_ELEMENT);
        next = node->index;
        break;
      case 24: case 27: case 29: case NK_SHL: case NK_SHR: break;
      case NK_GLOBAL_MEMBER_INT: case NK_GLOBAL_MEMBER_FLOAT:
      case NK_LOCAL_MEMBER_INT: case NK_LOCAL_MEMBER_FLOAT: {
        if (node->index) {
          OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->index);
          if (depth == 0) element_class(f, CODE_MEMBER_ELEMENT);
        } else {
          bool global = kind == NK_GLOBAL_MEMBER_INT || kind == NK_GLOBAL_MEMBER_FLOAT;
          bool is_float = kind == NK_GLOBAL_MEMBER_FLOAT || kind == NK_LOCAL_MEMBER_FLOAT;
          bind_member(f, node, global ? global_var(f, node->number) : local_var(f, node->number),
                      is_float);
        }
        break;
      }
      case NK_GLOBAL_MEMBER_INT_ARRAY: case NK_GLOBAL_MEMBER_FLOAT_ARRAY:
      case NK_LOCAL_MEMBER_INT_ARRAY: case NK_LOCAL_MEMBER_FLOAT_ARRAY:
        f->array_member = 1;
        OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->index);
        next = node->member_index;
        break;
      case NK_PARAM_MEMBER_INT: case NK_PARAM_MEMBER_FLOAT: next = node->index; break;
      case NK_PARAM_MEMBER_INT_ARRAY: case NK_PARAM_MEMBER_FLOAT_ARRAY:
        f->array_member = 1;
        OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->index);
        OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->member_index);
        f->code_class = CODE_NOT_COMPILABLE;
        break;
      case NK_SELF_CALL:
        arguments(f, depth, node->index);
        f->code_class = CODE_NOT_COMPILABLE;
        break;
      case NK_BUILTIN_CALL: f->code_class = CODE_NOT_COMPILABLE; break;
      case NK_GLOBAL_MEMBER_CHARS: case NK_LOCAL_MEMBER_CHARS: case NK_PARAM_MEMBER_CHARS:
        f->text_member = 1;
        break;
      default:  // &&, ||, comparisons and the remaining kinds
        OptimiseNodeRecursEvalueSymbolicExpression(f, depth + 1, node->first);
        next = node->second;
        break;
    }
    node = next;
    depth++;
  }
}

