// The script's matrix utilities beside the prop rows: rotation and
// translation matrices from Euler angles (degrees), matrices and direction
// vectors back to Euler angles, and two Euler rotations combined. Script
// matrices are the engine's transposed. A matrix or vector argument without
// room, or a non-finite angle or translation, answers -1 and writes
// nothing.
#include <cmath>

#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

// Degrees of a radian, as the engine writes Euler angles for scripts.
constexpr float kDegrees = 57.295776f;

bool finite_floats(const Variable* v, int n) {
  for (int k = 0; k < n; k++)
    if (!std::isfinite(v[k].value_float)) return false;
  return true;
}

bool finite_vector(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

CMatrix rotation_degrees(float x, float y, float z) {
  CMatrix R;
  R.Id();
  R.RotationDegre(x, y, z);
  return R;
}

void write3(float* p, float x, float y, float z) {
  p[0] = x;
  p[1] = y;
  p[2] = z;
}

void write_eulers_degrees(const CMatrix& M, float* p) {
  float x, y, z;
  M.Eulers(&x, &y, &z);
  write3(p, x * kDegrees, y * kDegrees, z * kDegrees);
}

int32_t script_matrix_eulers(Variable* v) {
  float* m = MatrixArg(v[0]);
  if (!m || !finite_floats(v + 1, 3)) return FAILED;
  ToScript(rotation_degrees(v[1].value_float, v[2].value_float, v[3].value_float), m);
  return DONE;
}

int32_t script_matrix_eulers_two(Variable* v) {
  float* m = MatrixArg(v[0]);
  if (!m || !finite_floats(v + 1, 6)) return FAILED;
  CMatrix R = rotation_degrees(v[1].value_float, v[2].value_float, v[3].value_float);
  R.RotationDegre(v[4].value_float, v[5].value_float, v[6].value_float);
  ToScript(R, m);
  return DONE;
}

// A turn about y, then the three angles of orient.
int32_t script_matrix_eulers_perso(Variable* v) {
  float* m = MatrixArg(v[0]);
  const float* o = VectorArg(v[2]);
  if (!m || !o || !finite_floats(v + 1, 1) || !finite_vector(o)) return FAILED;
  CMatrix R = rotation_degrees(0, v[1].value_float, 0);
  R.RotationDegre(o[0], o[1], o[2]);
  ToScript(R, m);
  return DONE;
}

int32_t script_matrix_translate(Variable* v) {
  float* m = MatrixArg(v[0]);
  if (!m || !finite_floats(v + 1, 3)) return FAILED;
  CMatrix T;
  T.Id();
  T.Translation(v[1].value_float, v[2].value_float, v[3].value_float);
  ToScript(T, m);
  return DONE;
}

int32_t script_matrix_transform(Variable* v) {
  float* m = MatrixArg(v[0]);
  if (!m || !finite_floats(v + 1, 6)) return FAILED;
  CMatrix R = rotation_degrees(v[1].value_float, v[2].value_float, v[3].value_float);
  R.Translation(v[4].value_float, v[5].value_float, v[6].value_float);
  ToScript(R, m);
  return DONE;
}

// Elements 12..14 as they stand: where a matrix in the engine's own order
// keeps its translation.
int32_t script_convertmatrix_to_position(Variable* v) {
  const float* m = MatrixArg(v[0]);
  float* p = VectorArg(v[1]);
  if (!m || !p) return FAILED;
  write3(p, m[12], m[13], m[14]);
  return DONE;
}

int32_t script_convertmatrix_to_eulers(Variable* v) {
  const float* m = MatrixArg(v[0]);
  float* p = VectorArg(v[1]);
  if (!m || !p) return FAILED;
  write_eulers_degrees(FromScript(m), p);
  return DONE;
}

// The angles of a frame whose x, y or z axis (orientation 0, 1, 2) points
// along the vector; any other orientation gives the identity's.
int32_t script_convertvector_to_eulers(Variable* v) {
  const float* d = VectorArg(v[0]);
  float* p = VectorArg(v[2]);
  if (!d || !p || !finite_vector(d)) return FAILED;
  CVector dir{d[0], d[1], d[2]};
  dir.Normalise();
  CMatrix M;
  M.Id();
  const CVector origin{0, 0, 0};
  switch (v[1].value_int) {
    case 0: M.Orientation_x(origin, dir); break;
    case 1: M.Orientation_y(origin, dir); break;
    case 2: M.Orientation_z(origin, dir); break;
    default: break;
  }
  write_eulers_degrees(M, p);
  return DONE;
}

// The angles of the first rotation followed by the second, in degrees.
int32_t script_combine_eulers(Variable* v) {
  const float* a = VectorArg(v[0]);
  const float* b = VectorArg(v[1]);
  float* p = VectorArg(v[2]);
  if (!a || !b || !p || !finite_vector(a) || !finite_vector(b)) return FAILED;
  const CMatrix R = rotation_degrees(a[0], a[1], a[2]) * rotation_degrees(b[0], b[1], b[2]);
  float x, y, z;
  R.EulersDegrees(&x, &y, &z);
  write3(p, x, y, z);
  return DONE;
}

// The same in radians throughout.
int32_t script_combine_eulers_rad(Variable* v) {
  const float* a = VectorArg(v[0]);
  const float* b = VectorArg(v[1]);
  float* p = VectorArg(v[2]);
  if (!a || !b || !p || !finite_vector(a) || !finite_vector(b)) return FAILED;
  CMatrix R1, R2;
  R1.Id();
  R1.Rotation(a[0], a[1], a[2]);
  R2.Id();
  R2.Rotation(b[0], b[1], b[2]);
  float x, y, z;
  (R1 * R2).Eulers(&x, &y, &z);
  write3(p, x, y, z);
  return DONE;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"matrixEulers", as_int<script_matrix_eulers>},
    {"matrixEulersTwo", as_int<script_matrix_eulers_two>},
    {"matrixEulersPerso", as_int<script_matrix_eulers_perso>},
    {"matrixTranslate", as_int<script_matrix_translate>},
    {"matrixTransform", as_int<script_matrix_transform>},
    {"convertMatrixToPosition", as_int<script_convertmatrix_to_position>},
    {"convertMatrixToEulers", as_int<script_convertmatrix_to_eulers>},
    {"convertVectorToEulers", as_int<script_convertvector_to_eulers>},
    {"combineEulers", as_int<script_combine_eulers>},
    {"combineEulersDegrees", as_int<script_combine_eulers>},
    {"combineEulersRadians", as_int<script_combine_eulers_rad>},
};

}  // namespace

void PhysicsMatrixBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
