// The render API's view, projection and viewport matrices for scripts:
// the products scripts read (WORLD_VIEW and its kin), points transformed
// by them, the camera from a position and a target, and the projection's
// field of view, near and far planes.
//
// A point whose transformed w is 0 has no image: the row answers 0 and
// leaves the point as it was. Near and far planes that coincide are
// refused (the old ones stay), and getQ answers 0 for them.
#include <cmath>

#include "render/api/api.h"
#include "scene/builtins/effect_builtins.h"
#include "scene/builtins/objects_internal.h"
#include "scene/draw/draw.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"
#include "script/runtime/startup_state.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace view_rows {

// pi / 360: half of a field of view in degrees, in radians.
constexpr float kHalfDegree = 0.008726647f;

// The four-map technique's angle as the engine starts, restored by a
// negative setFourtyAngle.
float starting_angle_fourty = 0.0f;

struct Image {
  float x, y, z, w;
};

Image transform(const float* p, const CMatrix& M) {
  const float* m = M.m;
  return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
          p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14], p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15]};
}

// Writes the divided image of the point in place; false (the point kept)
// when w is 0 or the image is not finite.
bool divide_into(float* p, const Image& i) {
  if (i.w == 0.0f) return false;
  const float x = i.x / i.w, y = i.y / i.w, z = i.z / i.w;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  p[0] = x, p[1] = y, p[2] = z;
  return true;
}

float divided_depth(const Image& i) {
  const float z = i.w != 0.0f ? i.z / i.w : 0.0f;
  return std::isfinite(z) ? z : 0.0f;
}

const CMatrix& api_view() { return Render.ViewMatrix; }
const CMatrix& api_world() { return Render.WorldMatrix; }
const CMatrix& view_proj() { return VIEW_PROJ; }
const CMatrix& view_proj_viewport() { return VIEW_PROJ_VIEWPORT; }
const CMatrix& world_view() { return WORLD_VIEW; }
const CMatrix& world_view_proj_viewport() { return WORLD_VIEW_PROJ_VIEWPORT; }
const CMatrix& api_proj() { return Render.ProjMatrix; }
const CMatrix& api_viewport() { return Render.ViewportMatrix; }

template <const CMatrix& (*M)()>
int32_t mul(Variable* v) {
  float* p = builtins::VectorArg(v[0]);
  if (!p) return FAILED;
  divide_into(p, transform(p, M()));
  return DONE;
}

float mul_view_proj_z(Variable* v) {
  const float* p = builtins::VectorArg(v[0]);
  return p ? divided_depth(transform(p, VIEW_PROJ)) : 0.0f;
}

float mul_view_z(Variable* v) {
  const float* p = builtins::VectorArg(v[0]);
  return p ? transform(p, Render.ViewMatrix).z : 0.0f;
}

// Both products come from the point as given.
float mul_view_proj_viewport_z(Variable* v) {
  float* p = builtins::VectorArg(v[0]);
  if (!p) return 0.0f;
  const float depth = divided_depth(transform(p, VIEW_PROJ));
  divide_into(p, transform(p, VIEW_PROJ_VIEWPORT));
  return depth;
}

float one(Variable*) { return 1.0f; }

template <const CMatrix& (*M)()>
int32_t load(Variable* v) {
  float* m = builtins::MatrixArg(v[0]);
  if (!m) return FAILED;
  builtins::ToScript(M(), m);
  return DONE;
}

int32_t matrices_load(Variable*) {
  UpdateScriptMatrices();
  return DONE;
}

bool camera_view(Variable* v, CMatrix* out) {
  const float* c = builtins::VectorArg(v[0]);
  const float* t = builtins::VectorArg(v[1]);
  if (!c || !t) return false;
  out->Id();
  out->View(CVector{c[0], c[1], c[2]}, CVector{t[0] - c[0], t[1] - c[1], t[2] - c[2]}, v[2].value_float);
  return true;
}

int32_t camera_target(Variable* v) {
  CMatrix m;
  if (!camera_view(v, &m)) return FAILED;
  Render.LoadViewMatrix(m);
  return DONE;
}

int32_t camera_target_matrix(Variable* v) {
  CMatrix m;
  float* out = builtins::MatrixArg(v[3]);
  if (!out || !camera_view(v, &m)) return FAILED;
  builtins::ToScript(m, out);
  return DONE;
}

int32_t camera_target_view(Variable*) {
  Render.LoadViewMatrix(MVIEW);
  return DONE;
}

int32_t world_id(Variable*) {
  Render.LoadWorldMatrixId();
  return DONE;
}

void rebuild_camera() {
  if (ViewMatrixUpdate) ViewMatrixUpdate();
}

int32_t projection(Variable*) {
  Render.SetProjection2();
  rebuild_camera();
  return DONE;
}

int32_t projection_xy(Variable* v) {
  if (v[0].value_int <= 0 || v[1].value_int <= 0) return FAILED;
  Render.SetProjection(v[0].value_int, v[1].value_int);
  rebuild_camera();
  return DONE;
}

int32_t projection_ortho(Variable* v) {
  if (v[0].value_float == 0.0f || v[1].value_float == 0.0f || Render.ZNear == Render.ZFar) return FAILED;
  Render.SetOrthoProjection(v[0].value_float, v[1].value_float);
  return DONE;
}

float get_q(Variable*) {
  const float depth = Render.ZFar - Render.ZNear;
  return depth != 0.0f ? Render.ZFar / depth : 0.0f;
}

int32_t set_distance(Variable* v) {
  if (!std::isfinite(v[0].value_float)) return FAILED;
  Render.FocalDistance = v[0].value_float;
  return DONE;
}

float get_distance(Variable*) { return Render.FocalDistance; }

// A field of view whose tangent is 0 or not finite leaves the distance.
int32_t fov_over(float height, float fov) {
  const float d = height * 0.5f / std::tan(fov * kHalfDegree);
  if (!std::isfinite(d)) return FAILED;
  Render.FocalDistance = d;
  return DONE;
}

int32_t set_fov(Variable* v) { return fov_over(float(RENDERY), v[0].value_float); }

int32_t set_fov_base(Variable* v) {
  const float h = Render.ActiveSecondary >= 0 ? float(Render.GetHeight()) : float(RENDERY);
  return fov_over(h, v[0].value_float);
}

bool planes_apart(float near, float far) { return near != far && std::isfinite(near) && std::isfinite(far); }

int32_t near_far(Variable* v) {
  if (!planes_apart(v[0].value_float, v[1].value_float)) return FAILED;
  Render.ZNear = v[0].value_float;
  Render.ZFar = v[1].value_float;
  return DONE;
}

int32_t front_back(Variable* v) {
  if (!planes_apart(v[0].value_float, v[1].value_float)) return FAILED;
  FRONT = Render.ZNear = v[0].value_float;
  BACK = Render.ZFar = v[1].value_float;
  return DONE;
}

int32_t fourty_angle(Variable* v) {
  ANGLE_FOURTY = v[0].value_float < 0.0f ? starting_angle_fourty : v[0].value_float;
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"matricesLoad", as_int<matrices_load>},
    {"mulView", as_int<mul<api_view>>},
    {"mulViewProj", as_int<mul<view_proj>>},
    {"mulViewProjViewport", as_int<mul<view_proj_viewport>>},
    {"mulWorldViewProjViewport", as_int<mul<world_view_proj_viewport>>},
    {"mulWorld", as_int<mul<api_world>>},
    {"mulWorldView", as_int<mul<world_view>>},
    {"loadView", as_int<load<api_view>>},
    {"loadViewProj", as_int<load<view_proj>>},
    {"loadViewProjViewport", as_int<load<view_proj_viewport>>},
    {"loadProj", as_int<load<api_proj>>},
    {"loadViewport", as_int<load<api_viewport>>},
    {"setCameraTarget", as_int<camera_target>},
    {"getMatrixCameraTarget", as_int<camera_target_matrix>},
    {"setCameraTargetView", as_int<camera_target_view>},
    {"setMatrixWorldId", as_int<world_id>},
    {"setProjection", as_int<projection>},
    {"setProjectionXY", as_int<projection_xy>},
    {"setOrthoProjection", as_int<projection_ortho>},
    {"setDistanceToScreen", as_int<set_distance>},
    {"setFov", as_int<set_fov>},
    {"setFovBase", as_int<set_fov_base>},
    {"setNearFar", as_int<near_far>},
    {"setFrontBackValues", as_int<front_back>},
    {"setFourtyAngle", as_int<fourty_angle>},
};

constexpr FloatRow kFloatRows[] = {
    {"mulViewProjZ", as_float<mul_view_proj_z>},
    {"mulViewZ", as_float<mul_view_z>},
    {"mulViewProjViewportZ", as_float<mul_view_proj_viewport_z>},
    {"mulViewProjRHW", as_float<one>},
    {"getQ", as_float<get_q>},
    {"getDistanceToScreen", as_float<get_distance>},
};

}  // namespace view_rows

void ViewMatrixBuiltinsInstall() {
  static const bool saved = [] {
    view_rows::starting_angle_fourty = ANGLE_FOURTY;
    return true;
  }();
  (void)saved;
  qor::registry::bind_builtins(view_rows::kIntRows);
  qor::registry::bind_builtins(view_rows::kFloatRows);
}
