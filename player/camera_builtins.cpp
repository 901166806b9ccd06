// The camera rows that build the view at once: a camera or target set
// directly, an own view and the way back to the one before it, the
// resolutions of the frame's switches on demand, and the current world
// matrix. The switches themselves are rows of scene/builtins/camera.cpp.
#include "player/camera_builtins.h"

#include "player/render.h"
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"

namespace {

constexpr int32_t kDone = 0, kFailed = -1;

// The floats of a vector (3) or matrix (16) argument, null when it carries
// no storage of that size.
float* floats_of(Variable& v, int n) {
  if (!v.data_float) return nullptr;
  if (v.length > 0 && v.length < n * (int)sizeof(float)) return nullptr;
  return v.data_float;
}

// The view from Camera and Target with roll, loaded into the render API.
void load_view(float roll) {
  BuildView(builtins::ActiveScene(), roll);
  Render.LoadViewMatrix(MVIEW);
}

int32_t set_camera(Variable* v) {
  Camera = {v[0].value_float, v[1].value_float, v[2].value_float};
  load_view(ROLL);
  return kDone;
}

int32_t set_target(Variable* v) {
  Target = {v[0].value_float, v[1].value_float, v[2].value_float};
  load_view(ROLL);
  return kDone;
}

int32_t own_view(Variable* v) {
  const float* c = floats_of(v[0], 3);
  const float* t = floats_of(v[1], 3);
  if (!c || !t) return kFailed;
  TMP_Camera = Camera;
  TMP_Target = Target;
  Camera = {c[0], c[1], c[2]};
  Target = {t[0], t[1], t[2]};
  builtins::ActiveScene().SetCamera(Camera, Target);
  load_view(v[2].value_float);
  return kDone;
}

int32_t retrieve(Variable*) {
  TAG_CAMERA = 0;
  Camera = TMP_Camera;
  Target = TMP_Target;
  builtins::ActiveScene().SetCamera(Camera, Target);
  load_view(ROLL);
  return kDone;
}

int32_t retrieve_scene_camera(Variable*) {
  TAG_CAMERA = 0;
  Camera = TMP_Camera666;
  Target = TMP_Target666;
  load_view(ROLL);
  return kDone;
}

int32_t reset_view(Variable*) {
  ResolveCamera(builtins::ActiveScene(), true);
  TMP_Camera = Camera;
  TMP_Target = Target;
  load_view(ROLL);
  return kDone;
}

int32_t view_update(Variable*) {
  ResolveCameraView(builtins::ActiveScene());
  BuildView(builtins::ActiveScene(), ROLL);
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
  return kDone;
}

// The script matrix is the transpose of the engine's.
int32_t world_matrix(Variable* v) {
  float* m = floats_of(v[0], 16);
  if (!m) return kFailed;
  const CMatrix& W = Render.WorldMatrix;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) m[4 * i + j] = W.m[4 * j + i];
  return kDone;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"setCamera", as_int<set_camera>},
    {"setTarget", as_int<set_target>},
    {"setOwnView", as_int<own_view>},
    {"retrieveCameraTarget", as_int<retrieve>},
    {"retrieveCameraTarget2", as_int<retrieve_scene_camera>},
    {"resetCameraTargetVIEW", as_int<reset_view>},
    {"cameraViewUpdate", as_int<view_update>},
    {"getMatrixWorld", as_int<world_matrix>},
};

}  // namespace

int CameraBuiltinsInstall() { return qor::registry::bind_builtins(kRows); }
