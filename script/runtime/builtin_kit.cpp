// The argument readers of the built-in kit.
#include "script/runtime/builtin_kit.h"

namespace builtins {

namespace {

// A structure argument's storage: the bytes it declares (when it declares
// any) must hold what the built-in reads and writes.
float* structure_floats(Variable& v, int floats) {
  if (!v.data_float) return nullptr;
  if (v.length > 0 && v.length < floats * (int)sizeof(float)) return nullptr;
  return v.data_float;
}

}  // namespace

float* VectorArg(Variable& v) { return structure_floats(v, 3); }
float* MatrixArg(Variable& v) { return structure_floats(v, 16); }

CMatrix FromScript(const float* m) {
  CMatrix M;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) M.m[4 * j + i] = m[4 * i + j];
  return M;
}

void ToScript(const CMatrix& M, float* m) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) m[4 * i + j] = M.m[4 * j + i];
}

}  // namespace builtins
