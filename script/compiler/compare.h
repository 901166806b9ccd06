#pragma once
// The comparison of a condition's two sides, as the evaluator makes it:
// == and != on the values turned to ints, the others on the floats, each
// false when a side is NaN, as in C. The bytecode's and native code's
// float comparisons give the same answers.
#include "script/compiler/program.h"

inline bool ScriptCompareFloats(int kind, float a, float b) {
  switch (kind) {
    case NK_EQ: return script_float_to_int(a) == script_float_to_int(b);
    case NK_NE: return script_float_to_int(a) != script_float_to_int(b);
    case NK_GE: return a >= b;
    case NK_LE: return a <= b;
    case NK_GT: return a > b;
    default: return a < b;
  }
}
