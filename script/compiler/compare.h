#pragma once
// The comparison of a condition's two sides, as the evaluator makes it:
// == and != on the values turned to ints, the others on the floats. In the
// reading of compiled conditions (compiled) < and <= are "not >=" and
// "not >", and so true on NaN.
#include "script/compiler/program.h"

inline bool ScriptCompareFloats(int kind, float a, float b, bool compiled = false) {
  switch (kind) {
    case NK_EQ: return script_float_to_int(a) == script_float_to_int(b);
    case NK_NE: return script_float_to_int(a) != script_float_to_int(b);
    case NK_GE: return a >= b;
    case NK_LE: return compiled ? !(a > b) : a <= b;
    case NK_GT: return a > b;
    default: return compiled ? !(a >= b) : a < b;
  }
}
