// Object matrices through script matrices (the transpose of the engine's),
// their translation and Euler angles, and the matrix mode switch.
#include "scene/builtins/builtins.h"
#include "scene/builtins/objects_internal.h"

using namespace builtins;

namespace {

// M := the transpose of m; MR := M without its translation. The matrix
// mode stays: while it is 0 the next frame's rebuild replaces M.
int32_t write_matrix(CObject3D* o, Variable& arg) {
  const float* m = MatrixArg(arg);
  if (!o || !m) return FAILED;
  CMatrix T = FromScript(m);
  o->MR = T.Transform();
  o->M = T;
  return DONE;
}

int32_t read_matrix(CObject3D* o, const CMatrix CObject3D::*which, Variable& arg) {
  float* m = MatrixArg(arg);
  if (!o || !m) return FAILED;
  ToScript(o->*which, m);
  return DONE;
}

int32_t read_translation(CObject3D* o, Variable& arg) {
  float* p = VectorArg(arg);
  if (!o || !p) return FAILED;
  CVector t = o->M.getTranslation();
  p[0] = t.x;
  p[1] = t.y;
  p[2] = t.z;
  return DONE;
}

int32_t read_angles(CObject3D* o, Variable& arg) {
  float* p = VectorArg(arg);
  if (!o || !p) return FAILED;
  o->M.EulersDegrees(&p[0], &p[1], &p[2]);
  return DONE;
}

}  // namespace

int32_t script_set_world_M(Variable* v) { return write_matrix(World(v[0].value_int), v[1]); }
int32_t script_set_added_M(Variable* v) { return write_matrix(Added(v[0].value_int), v[1]); }

int32_t script_set_matrices(Variable* v) {
  CObject3D* o = Added(v[0].value_int);
  const float* m = MatrixArg(v[1]);
  const float* mr = MatrixArg(v[2]);
  if (!o || !m || !mr) return FAILED;
  o->M = FromScript(m);
  o->MR = FromScript(mr);
  return DONE;
}

// The unchecked twins of the first rows of "getWorldMatrix" and
// "getAddedMatrix" are reached by no name; they check all the same.
int32_t script_get_wld_matrices(Variable* v) { return read_matrix(World(v[0].value_int), &CObject3D::M, v[1]); }
int32_t script_get_world_M(Variable* v) { return script_get_wld_matrices(v); }
int32_t script_get_add_matrices(Variable* v) { return read_matrix(Added(v[0].value_int), &CObject3D::M, v[1]); }
int32_t script_get_added_M(Variable* v) { return script_get_add_matrices(v); }
int32_t script_get_wld_or_matrices(Variable* v) { return read_matrix(World(v[0].value_int), &CObject3D::MR, v[1]); }
int32_t script_get_add_or_matrices(Variable* v) { return read_matrix(Added(v[0].value_int), &CObject3D::MR, v[1]); }

int32_t script_get_world_M_coo(Variable* v) { return read_translation(World(v[0].value_int), v[1]); }
int32_t script_get_added_M_coo(Variable* v) { return read_translation(Added(v[0].value_int), v[1]); }
int32_t script_get_world_M_rot(Variable* v) { return read_angles(World(v[0].value_int), v[1]); }
int32_t script_get_added_M_rot(Variable* v) { return read_angles(Added(v[0].value_int), v[1]); }

int32_t script_toggle_matrices(Variable* v) {
  CObject3D* o = Added(v[0].value_int);
  if (!o) return FAILED;
  o->Placed = v[1].value_int != 0 ? MATRIX_MODE_STORED : 0;
  return DONE;
}
