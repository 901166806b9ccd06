#pragma once
// The pass every scalar operation tree goes through once built: it binds
// variable and constant nodes to the address of their value, folds
// arithmetic on two constants and classifies the tree for the code
// generators through the owning function's code class, register-stack,
// text-member and array-member flags and user-call counter.
#include "script/compiler/program.h"

// Code classes the pass leaves in Fonction::code_class.
enum CodeClass : int16_t {
  CODE_NOT_COMPILABLE = 0,
  CODE_TEXT_ELEMENT = 2,
  CODE_INT_ELEMENT = 3,
  CODE_FLOAT_ELEMENT = 4,
  CODE_MEMBER_ELEMENT = 66,
};

// Deepest level (root 0) the register-stack generator handles.
constexpr int OPTIMISE_REGISTER_DEPTH = 5;

// Optimises the tree in place; depth is 0 at the root.
void OptimiseNodeRecursEvalueSymbolicExpression(Fonction* f, int depth, OpNode* node);
inline void OptimiseNodeRecursEvalueSymbolicExpression(Fonction* f, OpNode* node) {
  OptimiseNodeRecursEvalueSymbolicExpression(f, 0, node);
}

// Whether the argument trees of a call can be compiled by the code
// generators: int and float arguments the generators handle and whole
// structures by reference, one per parameter. Null leaves every built-in
// call with arguments to the interpreter.
using ParamsCompilableTest = bool (*)(Fonction* caller, Fonction* callee, OpNode* arguments);
extern ParamsCompilableTest script_params_compilable;

float f_absolute(float x);

// Constant nodes point their location at their own slot.
inline bool IsIntConstant(const OpNode* n) { return n && n->loc_int == &n->number; }
inline bool IsFloatConstant(const OpNode* n) { return n && n->loc_float == &n->constant; }
inline bool IsConstant(const OpNode* n) { return IsIntConstant(n) || IsFloatConstant(n); }

