#pragma once
// Condition trees from encoded boolean text: comparisons written as
// left text, one letter a..f, right text; '&' and '|' of equal rank,
// grouping to the right; parentheses group.
#include "script/compiler/program.h"

// Builds the scalar tree of an encoded expression slice: the function's own
// tree builder unless a test installs another.
using ScalarTreeBuilder = OpNode* (*)(Fonction* f, const char* text, int pos, int len);
extern ScalarTreeBuilder script_scalar_tree;

// The condition tree of text[pos, pos + len), or null. A slice without a
// comparison letter gives a node of kind 255 without operands.
OpNode* NodeEvalueBooleanExpressionPosLen(Fonction* f, const char* text, int pos, int len);

// The condition tree of a whole encoded condition, for the statement
// compiler: no tree is a compile diagnostic and a null result, so a
// condition never reaches run time without its tree.
OpNode* CompileConditionTree(Fonction* f, const char* text);

// Absolute position of the comparison letter of the slice, -1 for none.
int POSOPIF(const char* text, int pos, int len);
// Strips parentheses enclosing the whole slice; 1 if it stripped, plus 2
// when '|' and 4 when '&' occurs in the slice.
int TraitementParenthesesOperationsBooleenes(const char* text, int* pos, int* len);
