#pragma once
// Trees of vector, matrix and pixel expressions built from encoded
// expression text, their type, the store target of a generic assignment
// and the store itself.
#include "script/compiler/condtree.h"
#include "script/compiler/generic.h"
#include "script/compiler/program.h"

// Generic node kinds.
enum GenericKind : uint8_t {
  GK_MUL = 0,
  GK_ADD = 1,
  GK_SUB = 2,
  GK_DOT = 3,
  GK_CROSS = 4,
  GK_LOCAL_OTHER = 5,
  GK_GLOBAL_OTHER = 6,
  GK_PARAM_OTHER = 7,
  GK_REGISTRY = 8,
  GK_CLASS = 9,
  GK_SCALAR = 10,
  GK_LOCAL_INT = 11, GK_GLOBAL_INT = 12, GK_PARAM_INT = 13,
  GK_LOCAL_FLOAT = 14, GK_GLOBAL_FLOAT = 15, GK_PARAM_FLOAT = 16,
  GK_LOCAL_INT_ELEM = 17, GK_GLOBAL_INT_ELEM = 18, GK_PARAM_INT_ELEM = 19,
  GK_LOCAL_FLOAT_ELEM = 20, GK_GLOBAL_FLOAT_ELEM = 21, GK_PARAM_FLOAT_ELEM = 22,
  GK_LOCAL_USER = 23, GK_GLOBAL_USER = 24,
  GK_PARAM_STRUCT = 25,
  GK_LOCAL_MEMBER_INDEXED = 26, GK_GLOBAL_MEMBER_INDEXED = 27, GK_PARAM_MEMBER_INDEXED = 28,
  GK_LOCAL_STRUCT_ELEM = 29, GK_GLOBAL_STRUCT_ELEM = 30, GK_PARAM_STRUCT_ELEM = 31,
  GK_LOCAL_VECTOR = 32, GK_GLOBAL_VECTOR = 33,
  GK_LOCAL_MATRIX = 34, GK_GLOBAL_MATRIX = 35,
  GK_DIV = 36,
  GK_LOCAL_PIXEL = 37, GK_GLOBAL_PIXEL = 38,
};

// Store target kinds of a generic assignment.
enum GenericTargetKind : uint8_t {
  GT_LOCAL_FLOAT = 0,
  GT_LOCAL_VECTOR = 1,
  GT_LOCAL_MATRIX = 2,
  GT_LOCAL_VECTOR_ELEM = 3,
  GT_GLOBAL_FLOAT = 4,
  GT_GLOBAL_VECTOR = 5,
  GT_GLOBAL_MATRIX = 6,
  GT_GLOBAL_VECTOR_ELEM = 7,
  GT_PARAM_FLOAT = 8,
  GT_PARAM = 9,
  GT_LOCAL_PIXEL_ELEM = 10,
  GT_GLOBAL_PIXEL_ELEM = 11,
  GT_LOCAL_PIXEL = 12,
  GT_GLOBAL_PIXEL = 13,
  GT_PARAM_PIXEL = 14,
  GT_LOCAL_MATRIX_ELEM = 15,
  GT_GLOBAL_MATRIX_ELEM = 16,
  GT_NONE = 255,
};

// Evaluates a scalar tree to an int; by default the function's evaluator.
using IntTreeEvaluator = int32_t (*)(Fonction* f, OpNode* tree);
extern IntTreeEvaluator script_int_tree;

// The generic tree of text[pos, pos + len), null after a diagnostic.
OpNode* NodeGenericRecursEvalueSymbolicExpression(Fonction* f, const char* text, int pos, int len);
// The type a tree's evaluation produces; the caller empties the scratch
// pool first.
ScGeneric GenericNodeRecursEvalueSymbolicExpressionType(Fonction* f, const OpNode* tree);
// The store target of an assignment of value to the encoded target text.
OpNode* NodeGenericAffectationVecteur(Fonction* f, const char* target, const OpNode* value);
// Stores a value through a target node: a float into a scalar's float and
// int fields, 3, 16 or 2 floats into a variable, its element or a
// parameter's data. Writes that would leave the variable's storage record
// SEGFAULT and store nothing.
void GenericStoreTarget(Fonction* f, const OpNode* target, ScGeneric value);
