// The built-ins that draw the scene into the selected surface and capture
// it into textures and script memory.
#include <cstdlib>
#include <cstring>

#include "formats/imagefiles.h"
#include "mesh/object3d.h"
#include "player/capture_frame.h"
#include "player/captures.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "script/runtime/builtin_kit.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

bool draw_normal_view = true;

void render_scene(QOR*) { RenderScene(draw_normal_view); }

// A secondary scene is drawn with its own lights as the render API's.
void render_current_scene(bool normalView) {
  draw_normal_view = normalView;
  if (builtins::ActingScene() && builtins::ActingScene() != &Scene) {
    secondary::WithSceneLights(builtins::ActingScene(), render_scene);
  } else {
    RenderScene(normalView);
  }
}

int32_t render_draw_scene(Variable* v) {
  render_current_scene(v[0].value_int == 1);
  return DONE;
}

int32_t render_draw_scene_shadows(Variable* v) {
  const int kept = STENCILSHADOW_MANIA;
  STENCILSHADOW_MANIA = v[1].value_int;
  render_current_scene(v[0].value_int == 1);
  STENCILSHADOW_MANIA = kept;
  return DONE;
}

bool vector_of(Variable& v, CVector* out) {
  const float* f = builtins::VectorArg(v);
  if (!f) return false;
  *out = {f[0], f[1], f[2]};
  return true;
}

// The running script's function of that name, null when it has none.
Fonction* owner_function(const Variable& name) {
  Fonction* running = function_in_execution;
  if (!running || !name.text) return nullptr;
  return running->FonctionAt(running->QuelleFonctionUtilisateur(name.text));
}

// Modifying forms answer 0 when done, creating forms the new slot.
int32_t probe(int nt, Variable& pos, Fonction* fn) {
  CVector p;
  if (!vector_of(pos, &p)) return FAILED;
  const int r = CreateNewTextureProbe(nt, p, fn);
  return nt >= 0 ? (r < 0 ? FAILED : DONE) : r;
}

int32_t reflection(int nt, Variable& pos, Variable& dir, Fonction* fn) {
  CVector p, n;
  if (!vector_of(pos, &p) || !vector_of(dir, &n)) return FAILED;
  const int r = CreateNewTextureReflection(nt, p, n, fn, 0);
  return nt >= 0 ? (r < 0 ? FAILED : DONE) : r;
}

int32_t modify_probe(Variable* v) { return probe(v[0].value_int, v[1], nullptr); }
int32_t create_probe(Variable* v) { return probe(-1, v[0], nullptr); }
int32_t modify_probe_owner(Variable* v) { return probe(v[0].value_int, v[1], owner_function(v[2])); }
int32_t create_probe_owner(Variable* v) { return probe(-1, v[0], owner_function(v[1])); }
int32_t modify_reflection(Variable* v) { return reflection(v[0].value_int, v[1], v[2], nullptr); }
int32_t create_reflection(Variable* v) { return reflection(-1, v[0], v[1], nullptr); }
int32_t modify_reflection_owner(Variable* v) {
  return reflection(v[0].value_int, v[1], v[2], owner_function(v[3]));
}
int32_t create_reflection_owner(Variable* v) { return reflection(-1, v[0], v[1], owner_function(v[2])); }

int32_t realtime_probe(Variable* v, Fonction* fn) {
  CVector p;
  if (!vector_of(v[2], &p)) return FAILED;
  return DrawSecondaryProbe(v[0].value_int, v[1].value_int, p, fn);
}
int32_t realtime_probe_plain(Variable* v) { return realtime_probe(v, nullptr); }
int32_t realtime_probe_owner(Variable* v) { return realtime_probe(v, owner_function(v[3])); }
int32_t tetra_probe(Variable* v, Fonction* fn) {
  CVector p;
  if (!vector_of(v[2], &p)) return FAILED;
  return DrawSecondaryProbe4(v[0].value_int, v[1].value_int, p, fn);
}
int32_t tetra_probe_plain(Variable* v) { return tetra_probe(v, nullptr); }
int32_t tetra_probe_owner(Variable* v) { return tetra_probe(v, owner_function(v[3])); }

// The view of one cube face of a probe at pos: mv takes the view matrix in
// the scripts' layout, cam and targ the eye and the point looked at; with
// set the view is made current for good.
float set_view_with_probe(Variable* v) {
  CVector pos;
  float* mv = builtins::MatrixArg(v[2]);
  float* cam = builtins::VectorArg(v[3]);
  float* targ = builtins::VectorArg(v[4]);
  if (!vector_of(v[0], &pos) || !mv || !cam || !targ) return -1.0f;
  CMatrix view;
  CVector eye, target;
  ProbeParams(pos, &view, ProbeFaceOf(v[1].text), nullptr, nullptr, nullptr, nullptr, &eye, &target);
  builtins::ToScript(view, mv);
  cam[0] = eye.x, cam[1] = eye.y, cam[2] = eye.z;
  targ[0] = target.x, targ[1] = target.y, targ[2] = target.z;
  if (v[5].value_int != 0) {
    const int w = Render.GetWidth(), h = Render.GetHeight();
    Render.SetViewport(0, 0, w, h);
    Render.FocalDistance = float(h / 2);
    Render.SetProjection(w, h);
    Camera = eye;
    Target = target;
    Scene.SetCamera(Camera, Target);
    ROLL = 0;
    Render.LoadViewMatrix(view);
  }
  return 0.0f;
}

// Added object wo of the current scene, lit, as w x h RGBA bytes into the
// script text _buf. The object, the size (within the capture surface) and
// the text's capacity are checked before anything is drawn.
int32_t render_added_to_texture(Variable* v) {
  QOR& s = builtins::ActiveScene();
  const int wo = v[0].value_int, w = v[4].value_int, h = v[5].value_int;
  if (wo < 0 || wo >= s.nbAddedObjects || wo >= QOR_MAX_OBJECTS || !s.AddedObjects[wo]) return FAILED;
  if (w <= 0 || h <= 0 || w > CaptureSurfaceWidth() || h > CaptureSurfaceHeight()) return FAILED;
  Variable& buf = v[3];
  if (!buf.text || buf.length <= 0 || int64_t(w) * h * 4 > int64_t(buf.length)) return FAILED;
  CVector eye, target;
  if (!vector_of(v[1], &eye) || !vector_of(v[2], &target)) return FAILED;
  IMAGE_DATAS picture;
  CreateNewTextureFromObjectSingle(s.AddedObjects[wo], &picture, eye, target, 1, v[6].value_int);
  if (!picture.data) return FAILED;
  const bool sized = RESAMPLEIMGWH(&picture, w, h) == 0 && picture.width == w && picture.height == h;
  if (sized) std::memcpy(buf.text, picture.data, size_t(w) * size_t(h) * 4);
  std::free(picture.data);
  return sized ? DONE : FAILED;
}

constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"renderDrawScene", as_int<render_draw_scene>},
    {"renderDrawSceneShadows", as_int<render_draw_scene_shadows>},
    {"renderAddedToTexture", as_int<render_added_to_texture>},
    {"modifyTextureWithProbe", as_int<modify_probe>},
    {"createTextureWithProbe", as_int<create_probe>},
    {"modifyTextureWithProbeOwner", as_int<modify_probe_owner>},
    {"createTextureWithProbeOwner", as_int<create_probe_owner>},
    {"modifyTextureWithReflection", as_int<modify_reflection>},
    {"createTextureWithReflection", as_int<create_reflection>},
    {"modifyTextureWithReflectionOwner", as_int<modify_reflection_owner>},
    {"createTextureWithReflectionOwner", as_int<create_reflection_owner>},
    {"realtimeSecondaryProbe", as_int<realtime_probe_plain>},
    {"realtimeSecondaryProbeOwner", as_int<realtime_probe_owner>},
    {"realtimeSecondaryTetraProbe", as_int<tetra_probe_plain>},
    {"realtimeSecondaryTetraProbeOwner", as_int<tetra_probe_owner>},
};

constexpr qor::registry::BuiltinRow<FloatCallback> kFloatRows[] = {
    {"setViewWithProbe", as_float<set_view_with_probe>},
};

}  // namespace

int CaptureBuiltinsInstall() { return qor::registry::bind_builtins(kRows) + qor::registry::bind_builtins(kFloatRows); }
