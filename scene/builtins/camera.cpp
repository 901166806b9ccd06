// Camera switches that the frame resolves into Camera and Target (focus,
// attached objects and clones, fixed point, tracking, orbit angles and
// zoom), the axis rows of added objects, and the matrix rows that build
// orientations from vectors. The rows that build the view at once bind from
// the player (player/camera_builtins.cpp).
//
// Object and clone numbers are checked: outside the table, or an empty
// slot, the row answers -1 and changes nothing.
#include "foundation/checked.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_rows.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

// Degrees to steps of the 4,096-step turn of the orbit angles.
constexpr float kStepsPerDegree = 4096.0f / 360.0f;

CVector floats3(const Variable* v) { return {v[0].value_float, v[1].value_float, v[2].value_float}; }

int32_t focus(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  TOGGLE_ADDED = 0;
  builtins::ActingScene()->SelectedObject = v[0].value_int;
  return DONE;
}

int32_t focus_added(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  ZOBIOS = 0;
  TAG_ATTACH_CAMERA = TAG_ATTACH_TARGET = -1;
  TOGGLE_ADDED = 1;
  TAG_CAMERA = 0;
  builtins::ActingScene()->SelectedObject = v[0].value_int;
  return DONE;
}

int32_t camera_added(Variable* v) {
  if (!Added(v[0].value_int)) return FAILED;
  ZOBIOS = 0;
  TAG_ATTACH_CAMERA = v[0].value_int;
  return DONE;
}

int32_t target_added(Variable* v) {
  if (!Added(v[0].value_int)) return FAILED;
  ZOBIOS = 0;
  TAG_ATTACH_TARGET = v[0].value_int;
  return DONE;
}

int32_t focus_clone(Variable* v) {
  const int n = v[0].value_int;
  if (!qor::in_range(n, QOR_MAX_CLONES)) return FAILED;
  ZOBIOS = 0;
  TAG_ATTACH_TARGET = -n - 2;
  return DONE;
}

int32_t focus_xyz(Variable* v) {
  ZOBIOS = 1;
  TAG_ATTACH_TARGET = -1;
  zobie2 = floats3(v);
  return DONE;
}

int32_t follow_clone(Variable* v) {
  zobie = floats3(v);
  return DONE;
}

int32_t track(Variable* v) {
  TAG_CAMERA = 1;
  zobie = floats3(v);
  return DONE;
}

int32_t no_track(Variable*) {
  TAG_CAMERA = 0;
  return DONE;
}

// The rotation of an added object's Rot.
CMatrix rotation_of(const CObject3D& o) {
  CMatrix R;
  R.Id();
  R.RotationDegre(o.Rot.x, o.Rot.y, o.Rot.z);
  return R;
}

// The camera tracks added object n from one unit behind its local axis.
int32_t track_axis(Variable* v, int axis) {
  const int n = v[0].value_int;
  const CObject3D* o = Added(n);
  if (!o) return FAILED;
  const CVector r = rotation_of(*o).row(axis);
  zobie = {-r.x, -r.y, -r.z};
  ZOBIOS = 0;
  TAG_ATTACH_CAMERA = TAG_ATTACH_TARGET = -1;
  TOGGLE_ADDED = 1;
  builtins::ActingScene()->SelectedObject = n;
  TAG_CAMERA = 1;
  return DONE;
}

int32_t track_x(Variable* v) { return track_axis(v, 0); }
int32_t track_y(Variable* v) { return track_axis(v, 1); }
int32_t track_z(Variable* v) { return track_axis(v, 2); }

int32_t object_axis(Variable* v, int axis) {
  const CObject3D* o = Added(v[0].value_int);
  float* dir = VectorArg(v[1]);
  if (!o || !dir) return FAILED;
  const CVector r = rotation_of(*o).row(axis);
  dir[0] = r.x, dir[1] = r.y, dir[2] = r.z;
  return DONE;
}

int32_t object_x(Variable* v) { return object_axis(v, 0); }
int32_t object_y(Variable* v) { return object_axis(v, 1); }
int32_t object_z(Variable* v) { return object_axis(v, 2); }

int32_t unset_position(Variable*) {
  CameraPosition = 0;
  return DONE;
}

int32_t camera_position(Variable* v) {
  CameraPosition = 1;
  XCameraPosition = v[0].value_float * kStepsPerDegree;
  YCameraPosition = v[1].value_float * kStepsPerDegree;
  ZoomCameraPosition = v[2].value_float;
  ROLL = v[3].value_float;
  return DONE;
}

// The orbit of the scene the frame draws: its angles and distance.
int32_t set_xy(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->OrbitAngleX = v[0].value_int;
  builtins::ActingScene()->OrbitAngleY = v[1].value_int;
  return DONE;
}

int32_t set_zoom(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->OrbitDistance = v[0].value_float;
  return DONE;
}

int32_t camera(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->OrbitAngleX = v[0].value_int;
  builtins::ActingScene()->OrbitAngleY = v[1].value_int;
  builtins::ActingScene()->OrbitDistance = float(v[2].value_int);
  return DONE;
}

int32_t get_x(Variable*) { return builtins::ActingScene() ? builtins::ActingScene()->OrbitAngleX : FAILED; }
int32_t get_y(Variable*) { return builtins::ActingScene() ? builtins::ActingScene()->OrbitAngleY : FAILED; }
float get_zoom(Variable*) { return builtins::ActingScene() ? builtins::ActingScene()->OrbitDistance : -1.0f; }

// ---- matrices from vectors ----

int32_t eulers_of_matrix(Variable* v) {
  const float* m = MatrixArg(v[0]);
  float* e = VectorArg(v[1]);
  if (!m || !e) return FAILED;
  FromScript(m).EulersDegrees(&e[0], &e[1], &e[2]);
  return DONE;
}

int32_t translation_of_matrix(Variable* v) {
  const float* m = MatrixArg(v[0]);
  float* t = VectorArg(v[1]);
  if (!m || !t) return FAILED;
  t[0] = m[3], t[1] = m[7], t[2] = m[11];
  return DONE;
}

// The orthonormal basis of ux and uz: X along ux, Y = Z x X, Z' = X x Y,
// as the rows of an engine matrix with translation o.
CMatrix basis(const float* ux, const float* uz, const CVector& o) {
  CVector X{ux[0], ux[1], ux[2]}, Z{uz[0], uz[1], uz[2]};
  X.Normalise();
  Z.Normalise();
  CVector Y = cross(Z, X);
  Y.Normalise();
  CVector Zp = cross(X, Y);
  Zp.Normalise();
  CMatrix B;
  B.Id();
  B.Base(X, Y, Zp);
  B.m[12] = o.x, B.m[13] = o.y, B.m[14] = o.z;
  return B;
}

int32_t base_vectors(Variable* ux, Variable* uz, Variable* out, const CVector& o) {
  const float* x = VectorArg(*ux);
  const float* z = VectorArg(*uz);
  float* m = MatrixArg(*out);
  if (!x || !z || !m) return FAILED;
  ToScript(basis(x, z, o), m);
  return DONE;
}

int32_t matrix_base_vectors(Variable* v) { return base_vectors(&v[0], &v[1], &v[2], {0, 0, 0}); }

int32_t matrix_base_vectors_origin(Variable* v) {
  const float* o = VectorArg(v[0]);
  if (!o) return FAILED;
  return base_vectors(&v[1], &v[2], &v[3], {o[0], o[1], o[2]});
}

int32_t eulers_base_vectors(Variable* v) {
  const float* x = VectorArg(v[0]);
  const float* z = VectorArg(v[1]);
  float* e = VectorArg(v[2]);
  if (!x || !z || !e) return FAILED;
  basis(x, z, {0, 0, 0}).EulersDegrees(&e[0], &e[1], &e[2]);
  return DONE;
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"focus", as_int<focus>},
    {"Focus", as_int<focus>},
    {"focusAdded", as_int<focus_added>},
    {"FocusAdded", as_int<focus_added>},
    {"cameraAdded", as_int<camera_added>},
    {"targetAdded", as_int<target_added>},
    {"focusClone", as_int<focus_clone>},
    {"FocusClone", as_int<focus_clone>},
    {"focusXYZ", as_int<focus_xyz>},
    {"FocusXYZ", as_int<focus_xyz>},
    {"followClone", as_int<follow_clone>},
    {"FollowClone", as_int<follow_clone>},
    {"cameraTrack", as_int<track>},
    {"CameraTrack", as_int<track>},
    {"noCameraTrack", as_int<no_track>},
    {"camerAddedX", as_int<track_x>},
    {"camerAddedY", as_int<track_y>},
    {"camerAddedZ", as_int<track_z>},
    {"cameraObjectX", as_int<object_x>},
    {"cameraObjectY", as_int<object_y>},
    {"cameraObjectZ", as_int<object_z>},
    {"unSetCameraPosition", as_int<unset_position>},
    {"cameraPosition", as_int<camera_position>},
    {"setXYDep", as_int<set_xy>},
    {"setZoom", as_int<set_zoom>},
    {"camera", as_int<camera>},
    {"getXCamera", as_int<get_x>},
    {"getYCamera", as_int<get_y>},
    {"getEulersMatrix", as_int<eulers_of_matrix>},
    {"getTranslationMatrix", as_int<translation_of_matrix>},
    {"getMatrixBaseVectors", as_int<matrix_base_vectors>},
    {"getMatrixBaseVectorsOrigin", as_int<matrix_base_vectors_origin>},
    {"getEulersBaseVectors", as_int<eulers_base_vectors>},
};

}  // namespace

void CameraRowsInstall() {
  qor::registry::bind_builtins(kRows);
  qor::registry::bind_builtin("getZoomCamera", as_float<get_zoom>);
}
