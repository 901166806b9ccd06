// Lights of scripts: the render API's lights, the two lights an added
// object carries, the ambient, sun and underwater colours, the camera and
// the view the next scene draw uses, the switches of the light passes, the
// environment map's texture and two world-object queries.
#include <cmath>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/frame_rows.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/script_draw.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"
#include "script/runtime/startup_state.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

// Scripts address the first 64 lights of the render API.
constexpr int kScriptLights = 64;

// Saved camera and view: nothing writes them, so the restore rows bring
// back their start values.
CVector Camera_old{0, 0, 0}, Target_old{0, 0, 0};
CVector BAKCamera{0, 0, 0}, BAKTarget{0, 0, 0}, ACBAKCamera{0, 0, 0}, ACBAKTarget{0, 0, 0};

bool valid_light(int n) { return n >= 0 && n < kScriptLights; }

void put(float* out, const CVector& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
CVector get(const float* in) { return {in[0], in[1], in[2]}; }

// ---- render-API lights
int32_t set_light(Variable* v) {
  const float* p = VectorArg(v[1]);
  const float* c = VectorArg(v[2]);
  if (!valid_light(v[0].value_int) || !p || !c) return FAILED;
  Render.SetLightPoint(v[0].value_int, get(p), c[0], c[1], c[2], v[3].value_float, 100.0f);
  return DONE;
}

int32_t get_light_color(Variable* v) {
  float* c = VectorArg(v[1]);
  const int n = v[0].value_int;
  if (!c || n >= kScriptLights) return FAILED;
  if (n < 0) {
    if (!builtins::ActingScene()) return FAILED;
    const CVector4& s = builtins::ActingScene()->DaylightColor;
    c[0] = s.x, c[1] = s.y, c[2] = s.z;
    return DONE;
  }
  const LightRecord& l = Render.Lights[n];
  c[0] = l.Color[0], c[1] = l.Color[1], c[2] = l.Color[2];
  return DONE;
}

int32_t get_light_position(Variable* v) {
  float* p = VectorArg(v[1]);
  const int n = v[0].value_int;
  if (!p || n >= kScriptLights) return FAILED;
  if (n < 0) {
    if (!builtins::ActingScene()) return FAILED;
    put(p, builtins::ActingScene()->SunDirection);
    return DONE;
  }
  put(p, Render.Lights[n].Position);
  return DONE;
}

template <float LightRecord::*Field>
float get_light_float(Variable* v) {
  return valid_light(v[0].value_int) ? Render.Lights[v[0].value_int].*Field : -1.0f;
}

template <float LightRecord::*Field>
int32_t set_light_float(Variable* v) {
  if (!valid_light(v[0].value_int)) return FAILED;
  Render.Lights[v[0].value_int].*Field = v[1].value_float;
  return DONE;
}

int32_t set_light_color(Variable* v) {
  const float* c = VectorArg(v[1]);
  if (!valid_light(v[0].value_int) || !c) return FAILED;
  LightRecord& l = Render.Lights[v[0].value_int];
  l.Color[0] = c[0], l.Color[1] = c[1], l.Color[2] = c[2];
  l.Diffuse.Init(c[0], c[1], c[2]);
  return DONE;
}

int32_t set_light_position(Variable* v) {
  const float* p = VectorArg(v[1]);
  if (!valid_light(v[0].value_int) || !p) return FAILED;
  Render.Lights[v[0].value_int].Position = get(p);
  return DONE;
}

int32_t number_lights(Variable*) { return NUMBASICLIGHT_RENDER; }

int32_t light_closer(Variable* v) {
  const float* p = VectorArg(v[0]);
  return p ? GetCloserLight(&Render, get(p)) : FAILED;
}

int32_t second_light_closer(Variable* v) {
  const float* p = VectorArg(v[0]);
  if (!p) return FAILED;
  return GetSecondCloserLight(&Render, GetCloserLight(&Render, get(p)), get(p));
}

// ---- lights of added objects
CObject3D* added(int n) {
  QOR* s = builtins::ActingScene();
  return s && n >= 0 && n < s->nbAddedObjects && n < QOR_MAX_OBJECTS ? s->AddedObjects[n] : nullptr;
}

// Light k (0 first, 1 second) of added object n; null for a bad number.
QORAttachedLight* carried(int n, int k) {
  return added(n) ? &builtins::ActingScene()->AttachedLights[size_t(n)][k] : nullptr;
}

bool present(const QORAttachedLight& l, int k) { return l.attenuation > 0 || (k == 0 && l.attenuation < -2); }

template <int K>
int32_t is_dynamic_light(Variable* v) {
  const QORAttachedLight* l = carried(v[0].value_int, K);
  return l && present(*l, K) ? 1 : 0;
}

template <int K>
int32_t set_dynamic_light(Variable* v) {
  QORAttachedLight* l = carried(v[0].value_int, K);
  const float* p = VectorArg(v[1]);
  const float* c = VectorArg(v[2]);
  if (!l || !p || !c) return FAILED;
  l->position = get(p);
  l->colour.Init(c[0], c[1], c[2]);
  l->attenuation = v[3].value_float;
  return DONE;
}

template <int K>
int32_t dynamic_light_position(Variable* v) {
  const QORAttachedLight* l = carried(v[0].value_int, K);
  float* out = VectorArg(v[1]);
  if (!l || !out) return FAILED;
  put(out, l->position);
  return DONE;
}

template <int K>
int32_t dynamic_light_world_position(Variable* v) {
  const QORAttachedLight* l = carried(v[0].value_int, K);
  float* out = VectorArg(v[1]);
  if (!l || !out) return FAILED;
  CObject3D* o = added(v[0].value_int);
  if (o->Placed != MATRIX_MODE_STORED) {
    o->M.Id();
    o->M.RotationDegre(o->Rot);
    o->M.Translation(o->Coo);
  }
  put(out, l->position * o->M);
  return DONE;
}

template <int K>
int32_t dynamic_light_color(Variable* v) {
  const QORAttachedLight* l = carried(v[0].value_int, K);
  float* out = VectorArg(v[1]);
  if (!l || !out) return FAILED;
  out[0] = l->colour.r, out[1] = l->colour.g, out[2] = l->colour.b;
  return DONE;
}

template <int K>
float dynamic_light_attenuation(Variable* v) {
  const QORAttachedLight* l = carried(v[0].value_int, K);
  return l ? l->attenuation : -1.0f;
}

int32_t added_script_tag(Variable* v) {
  if (!added(v[0].value_int) || !v[1].text) return FAILED;
  return FSM_Cmp(builtins::ActingScene(), v[0].value_int, v[1].text) ? 1 : 0;
}

// ---- colours
template <CVector4 QOR::*Field>
int32_t get_colour(Variable* v) {
  float* c = VectorArg(v[0]);
  if (!builtins::ActingScene() || !c) return FAILED;
  const CVector4& x = builtins::ActingScene()->*Field;
  c[0] = x.x, c[1] = x.y, c[2] = x.z;
  return DONE;
}

template <CVector4 QOR::*Field>
int32_t set_primary_colour(Variable* v) {
  const float* c = VectorArg(v[0]);
  if (!c) return FAILED;
  CVector4& x = Scene.*Field;
  x.x = c[0], x.y = c[1], x.z = c[2];
  return DONE;
}

int32_t get_daylight_vector(Variable* v) {
  float* p = VectorArg(v[0]);
  if (!builtins::ActingScene() || !p) return FAILED;
  put(p, builtins::ActingScene()->SunDirection);
  return DONE;
}

int32_t get_underwater(Variable* v) {
  float* c = VectorArg(v[0]);
  if (!builtins::ActingScene() || !c) return FAILED;
  const CRGBA& u = builtins::ActingScene()->UnderwaterColor;
  c[0] = u.r, c[1] = u.g, c[2] = u.b;
  return DONE;
}

int32_t set_underwater(Variable* v) {
  const float* c = VectorArg(v[0]);
  if (!builtins::ActingScene() || !c) return FAILED;
  builtins::ActingScene()->UnderwaterColor.Init(c[0], c[1], c[2], builtins::ActingScene()->UnderwaterColor.a);
  return DONE;
}

// ---- camera and view
template <CVector QOR::*Field>
int32_t get_scene_vector(Variable* v) {
  float* p = VectorArg(v[0]);
  if (!builtins::ActingScene() || !p) return FAILED;
  put(p, builtins::ActingScene()->*Field);
  return DONE;
}

template <CVector* Global>
int32_t get_global_vector(Variable* v) {
  float* p = VectorArg(v[0]);
  if (!p) return FAILED;
  put(p, *Global);
  return DONE;
}

int32_t camera_intrinsics(Variable* v) {
  float* out = VectorArg(v[1]);
  if (!builtins::ActingScene() || !out) return FAILED;
  CVector d = builtins::ActingScene()->ViewTarget - builtins::ActingScene()->ViewPoint;
  d.Normalise();
  CVector r;
  r.Base(d, v[0].value_int == 0 ? 0 : 1);
  put(out, r);
  return DONE;
}

int32_t vector_intrinsics(Variable* v) {
  const float* dir = VectorArg(v[1]);
  float* out = VectorArg(v[2]);
  if (!dir || !out) return FAILED;
  CVector d = get(dir);
  d.Normalise();
  CVector r;
  r.Base(d, v[0].value_int);
  put(out, r);
  return DONE;
}

void set_view(const CVector& cam, const CVector& targ, float roll) {
  Camera = cam;
  Target = targ;
  if (builtins::ActingScene()) builtins::ActingScene()->ViewPoint = cam, builtins::ActingScene()->ViewTarget = targ;
  MVIEW.Id();
  MVIEW.View(cam, targ - cam, roll);
}

int32_t view_for_rendering(Variable* v) {
  const float* c = VectorArg(v[0]);
  const float* t = VectorArg(v[1]);
  if (!c || !t || !std::isfinite(v[2].value_float)) return FAILED;
  set_view(get(c), get(t), v[2].value_float);
  return DONE;
}

int32_t matrix_view_for_rendering(Variable* v) {
  const float* m = builtins::MatrixArg(v[0]);
  if (!m) return FAILED;
  MVIEW = builtins::FromScript(m);
  return DONE;
}

int32_t restore_view(Variable*) {
  set_view(Camera_old, Target_old, ROLL);
  return DONE;
}

int32_t reset_view(Variable*) {
  Camera = BAKCamera;
  Target = BAKTarget;
  if (builtins::ActingScene())
    builtins::ActingScene()->ViewPoint = ACBAKCamera, builtins::ActingScene()->ViewTarget = ACBAKTarget;
  MVIEW = BAKMVIEW;
  return DONE;
}

// ---- switches of the light passes

int32_t fall_off(Variable* v) {
  if (!builtins::ActingScene() || !std::isfinite(v[0].value_float)) return FAILED;
  CVector f{v[0].value_float, v[0].value_float, v[0].value_float};
  qor_draw::SetupShadersFalloff(*builtins::ActingScene(), f);
  return DONE;
}

int32_t association(Variable* v) {
  const int n = v[0].value_int;
  if (!builtins::ActingScene() || n < 0 || n >= QOR_LIGHT_EFFECTS || !builtins::ActingScene()->LightEffects[n] ||
      !v[1].text)
    return FAILED;
  builtins::ActingScene()->LightEffects[n]->setTextureAssociation(v[1].text, v[2].value_int);
  return DONE;
}

// ---- environment map
int32_t texture_enviro(Variable* v) {
  const int stage = v[0].value_int;
  if (!builtins::ActingScene() || stage < 0 || stage > 7) return FAILED;
  Render.SetTexture(stage, builtins::ActingScene()->Settings.enviroTexture);
  return DONE;
}

// ---- world objects
int32_t wo_insider(Variable* v) {
  const float* p = VectorArg(v[0]);
  if (!builtins::ActingScene() || !p) return FAILED;
  return builtins::ActingScene()->WO_w_added(get(p));
}

int32_t wo_status(Variable* v) {
  const int wo = v[0].value_int;
  QOR* s = builtins::ActingScene();
  if (!s || wo < 0 || wo >= s->nbWorldObjects || wo >= QOR_MAX_OBJECTS || !s->WorldObjects[wo]) return FAILED;
  return s->WorldObjects[wo]->Status;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kRows[] = {
    {"setLight", as_int<set_light>},
    {"getLightColor", as_int<get_light_color>},
    {"getLightPosition", as_int<get_light_position>},
    {"setLightColor", as_int<set_light_color>},
    {"setLightPosition", as_int<set_light_position>},
    {"setLightAttenuation", as_int<set_light_float<&LightRecord::Attenuation>>},
    {"setLightRange", as_int<set_light_float<&LightRecord::Range>>},
    {"getNumberLights", as_int<number_lights>},
    {"getLightCloser", as_int<light_closer>},
    {"getSecondLightCloser", as_int<second_light_closer>},
    {"isDynamicLight", as_int<is_dynamic_light<0>>},
    {"setDynamicLight", as_int<set_dynamic_light<0>>},
    {"getDynamicLightPosition", as_int<dynamic_light_position<0>>},
    {"getDynamicLightWorldPosition", as_int<dynamic_light_world_position<0>>},
    {"getDynamicLightColor", as_int<dynamic_light_color<0>>},
    {"isSecondDynamicLight", as_int<is_dynamic_light<1>>},
    {"setSecondDynamicLight", as_int<set_dynamic_light<1>>},
    {"getSecondDynamicLightPosition", as_int<dynamic_light_position<1>>},
    {"getSecondDynamicLightWorldPosition", as_int<dynamic_light_world_position<1>>},
    {"getSecondDynamicLightColor", as_int<dynamic_light_color<1>>},
    {"getAddedScriptTag", as_int<added_script_tag>},
    {"getAmbient", as_int<get_colour<&QOR::AmbientColor>>},
    {"getAmbientSecond", as_int<get_colour<&QOR::InteriorColor>>},
    {"setPrimaryAmbient", as_int<set_primary_colour<&QOR::AmbientColor>>},
    {"setPrimaryAmbientSecond", as_int<set_primary_colour<&QOR::InteriorColor>>},
    {"getDayLightColor", as_int<get_colour<&QOR::DaylightColor>>},
    {"getDayLightVector", as_int<get_daylight_vector>},
    {"getUnderwaterColor", as_int<get_underwater>},
    {"setUnderwaterColor", as_int<set_underwater>},
    {"getCamera", as_int<get_scene_vector<&QOR::ViewPoint>>},
    {"getTarget", as_int<get_scene_vector<&QOR::ViewTarget>>},
    {"getCameraBasic", as_int<get_global_vector<&Camera>>},
    {"getTargetBasic", as_int<get_global_vector<&Target>>},
    {"getCameraIntrinsics", as_int<camera_intrinsics>},
    {"getVectorIntrinsics", as_int<vector_intrinsics>},
    {"setViewForRendering", as_int<view_for_rendering>},
    {"setMatrixViewForRendering", as_int<matrix_view_for_rendering>},
    {"restoreViewForRendering", as_int<restore_view>},
    {"resetViewForRendering", as_int<reset_view>},
    {"drawEnvMappingInLight", as_int<frame_rows::Switch<&QORDrawFrame::envMappingInLight, frame_rows::On::WhenNotZero>>},
    {"lightDrawThresold", as_int<frame_rows::FiniteFloat<&QORDrawFrame::lightDrawThreshold>>},
    {"setFallOffDynamicLight", as_int<fall_off>},
    {"setAssociation", as_int<association>},
    {"setTextureEnviro", as_int<texture_enviro>},
    {"drawEachEnviro", as_int<frame_rows::Switch<&QORDrawFrame::drawEachEnviro, frame_rows::On::WhenOne>>},
    {"getWOInsider", as_int<wo_insider>},
    {"getWOStatus", as_int<wo_status>},
};

constexpr FloatRow kFloatRows[] = {
    {"getLightAttenuation", as_float<get_light_float<&LightRecord::Attenuation>>},
    {"getLightRange", as_float<get_light_float<&LightRecord::Range>>},
    {"getDynamicLightAttenuation", as_float<dynamic_light_attenuation<0>>},
    {"getSecondDynamicLightAttenuation", as_float<dynamic_light_attenuation<1>>},
};

}  // namespace

void LightBuiltinsInstall() {
  qor::registry::bind_builtins(kRows);
  qor::registry::bind_builtins(kFloatRows);
}
