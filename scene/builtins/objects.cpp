// Object addressing and argument access of the object built-ins.
#include "foundation/checked.h"
#include "scene/classQOR.h"
#include "scene/builtins/objects_internal.h"

namespace builtins {

namespace {

CObject3D* from_table(CObject3D* const (&table)[QOR_MAX_OBJECTS], int count, int n) {
  if (!qor::in_range(n, count)) return nullptr;
  return qor::slot_value(table, n, static_cast<CObject3D*>(nullptr));
}

// A structure argument's storage: the bytes it declares (when it declares
// any) must hold what the built-in reads and writes.
float* structure_floats(Variable& v, int floats) {
  if (!v.data_float) return nullptr;
  if (v.length > 0 && v.length < floats * (int)sizeof(float)) return nullptr;
  return v.data_float;
}

}  // namespace

CObject3D* World(int n) {
  QOR* s = ActualScene;
  return s ? from_table(s->WorldObjects, s->nbWorldObjects, n) : nullptr;
}

CObject3D* Added(int n) {
  QOR* s = ActualScene;
  return s ? from_table(s->AddedObjects, s->nbAddedObjects, n) : nullptr;
}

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

void Rebuild(CObject3D* o) {
  CMatrix M = o->PlacementMatrix();
  o->Placed = MATRIX_MODE_STORED;
  o->M = M;
}

}  // namespace builtins
