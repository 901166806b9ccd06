// How far and how much the scene passes draw: far distances, level of
// detail, shadow distances, the clipping factor; the visible lights; the
// reflection of a direction about the last intersection; the box test of
// an added object; the stereo interface of a desktop player without a VR
// device; the stencil, depth and clear states of script passes.
#include <cmath>

#include "effects/particles.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/frame_rows.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/collision_record.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/script_draw.h"
#include "scene/secondary.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

// A distance scripts may set: finite and above 0; anything else keeps the
// old distances.
bool distance(float z) { return std::isfinite(z) && z > 0.0f; }

int32_t zfar(Variable* v) {
  const float z = v[0].value_float;
  if (!builtins::ActingScene() || !distance(z)) return FAILED;
  QOR& s = *builtins::ActingScene();
  ZFARGLOW = z;
  s.ViewDistance[0] = s.ViewDistance[1] = z;
  DrawFrameOf(s).shadowFar = z;
  ZFARPARTICLES = z;
  DrawFrameOf(s).lodDistance = -1.0f;
  return DONE;
}

int32_t zfar_glow(Variable* v) {
  if (!distance(v[0].value_float)) return FAILED;
  ZFARGLOW = v[0].value_float;
  return DONE;
}

int32_t zfar_shadows(Variable* v) {
  if (!builtins::ActingScene() || !distance(v[0].value_float)) return FAILED;
  builtins::ActingScene()->ViewDistance[1] = DrawFrameOf(*builtins::ActingScene()).shadowFar = v[0].value_float;
  return DONE;
}

int32_t zfar_lod(Variable* v) {
  const float pc = v[0].value_float;
  if (!builtins::ActingScene() || !std::isfinite(pc) || pc == 0.0f) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).lodDistance = pc < 0 ? -1.0f : pc * builtins::ActingScene()->ViewDistance[0];
  return DONE;
}

template <float* Global>
int32_t set_global_distance(Variable* v) {
  if (!distance(v[0].value_float)) return FAILED;
  *Global = v[0].value_float;
  return DONE;
}

template <int K>
int32_t shadows_lod(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).shadowLOD[K] = v[0].value_int == 1;
  return DONE;
}

int32_t secondary_clipping(Variable* v) {
  const int scn = v[0].value_int;
  if (scn < 0 || scn >= QOR_SECONDARY_SLOTS || !std::isfinite(v[1].value_float)) return FAILED;
  if (SCENES[scn] && SCENES[scn]->scene) DrawFrameOf(*SCENES[scn]->scene).clipping = v[1].value_float;
  return DONE;
}

int32_t drawing_clone_shadows(Variable*) {
  return builtins::ActingScene() ? DrawFrameOf(*builtins::ActingScene()).cloneShadows : 0;
}

int32_t map_clone_shadows(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).cloneShadowWO = v[0].value_int;
  return DONE;
}

// ---- visible lights
int32_t visible_calculate(Variable*) {
  if (!builtins::ActingScene()) return FAILED;
  qor_draw::CalcVisibleLights(*builtins::ActingScene());
  return DrawFrameOf(*builtins::ActingScene()).visibleLightCount;
}

int32_t visible_count(Variable*) {
  return builtins::ActingScene() ? DrawFrameOf(*builtins::ActingScene()).visibleLightCount : 0;
}

int32_t visible_index(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  const QORDrawFrame& f = DrawFrameOf(*builtins::ActingScene());
  const int n = v[0].value_int;
  return n >= 0 && n < f.visibleLightCount && n < API_LIGHTS ? f.visibleLights[n] : FAILED;
}

int32_t visible_reset(Variable*) {
  if (!builtins::ActingScene()) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).visibleLightCount = 0;
  return DONE;
}

// ---- reflection about the last intersection, box test
int32_t reflexion(Variable* v) {
  const float* p = VectorArg(v[0]);
  if (!p) return FAILED;
  const CVector P = LastCollision.point, N = LastCollision.normal;
  const CVector D = P - CVector{p[0], p[1], p[2]};
  LastCollision.result = P + D + N * (2.0f * (D.x * N.x + D.y * N.y + D.z * N.z));
  return DONE;
}

int32_t in_a_box(Variable* v) {
  const int wo = v[0].value_int;
  const float* rot = VectorArg(v[1]);
  const float* pos = VectorArg(v[2]);
  const float* lo = VectorArg(v[3]);
  const float* hi = VectorArg(v[4]);
  QOR* s = builtins::ActingScene();
  if (!s || !rot || !pos || !lo || !hi || wo < 0 || wo >= s->nbAddedObjects || wo >= QOR_MAX_OBJECTS) return 0;
  const CObject3D* o = s->AddedObjects[wo];
  if (!o) return 0;
  CMatrix M;
  M.Id();
  M.RotationDegre(rot[0], rot[1], rot[2]);
  M.Translation(pos[0], pos[1], pos[2]);
  const float need = v[5].value_float * float(o->nVertices);
  int count = 0;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector p = o->Vertices[i].Stok * M;
    if (p.x > lo[0] && p.x < hi[0] && p.y > lo[1] && p.y < hi[1] && p.z > lo[2] && p.z < hi[2]) count++;
    if (need < float(count)) return 1;
  }
  return 0;
}

// ---- VR and stereo: no device on this player
int32_t no_device(Variable*) { return 0; }

CVector view_direction() {
  CVector d = builtins::ActingScene() ? builtins::ActingScene()->ViewTarget - builtins::ActingScene()->ViewPoint
                                      : CVector{0, 0, 1};
  d.Normalise();
  return d;
}

CMatrix hand_matrix() {
  const CVector d = view_direction();
  const CVector e = builtins::ActingScene() ? builtins::ActingScene()->ViewPoint : CVector{0, 0, 0};
  CMatrix M;
  M.Id();
  M.Orientation_z(e + d, d);
  return M;
}

int32_t hand_matrix_row(Variable* v) {
  float* m = builtins::MatrixArg(v[1]);
  if (!m) return FAILED;
  builtins::ToScript(hand_matrix(), m);
  return DONE;
}

int32_t hand_orientation(Variable* v) {
  float* m = builtins::MatrixArg(v[1]);
  if (!m) return FAILED;
  builtins::ToScript(hand_matrix(), m);
  m[12] = m[13] = m[14] = 0, m[15] = 1;
  return DONE;
}

int32_t hand_eulers(Variable* v) {
  float* out = VectorArg(v[1]);
  if (!out) return FAILED;
  const CVector d = view_direction();
  float yaw = 0;
  if (d.x != 0.0f) yaw = d.z <= 0 ? 2.0f * PI - std::atan(-d.z / d.x) : std::atan(d.z / d.x);
  out[0] = 0, out[1] = yaw * 57.295776f, out[2] = 0;
  return DONE;
}

int32_t hands_position(Variable* v) {
  float* out = VectorArg(v[2]);
  if (!out || !builtins::ActingScene()) return FAILED;
  const QOR& s = *builtins::ActingScene();
  const CVector e = s.ViewPoint;
  CVector r{0, 0, 0};
  if (v[1].value_int == 3) {
    r = e;
  } else {
    float m = 10000.0f;
    for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
      if (const CObject3D* o = s.AddedObjects[i]) m = std::fmin(m, (o->M.getTranslation() - e).Norme());
    if (m < 2.0f) r = e + view_direction();
  }
  out[0] = r.x, out[1] = r.y, out[2] = r.z;
  return DONE;
}

int32_t single_eye(Variable* v) {
  Fonction* self = function_in_execution;
  function_singleeye_draw = self ? ProgramUserFunction(self->program, v[0].text) : nullptr;
  return function_singleeye_draw ? DONE : FAILED;
}

int32_t vr_eye(Variable*) { return EYE_TYPE_VR; }

int32_t quads_decal(Variable* v) {
  const int value = v[0].value_int;
  float x = value < 0 ? 0.0f : float(value);
  if (EYE_TYPE_VR) x = -x;
  Render.SetQuadDecals(x, 0);
  return DONE;
}

int32_t stereo_decal(Variable*) { return int(std::fabs(Render.ProjMatrix.m[8]) * 1000.0f + 10.0f); }

// ---- stencil, depth and clears
int32_t clear_stencil(Variable*) {
  Render.ClearStencilBuffer();
  Render.SetParams(PARAM_STENCIL, 0x102);
  Render.SetParams(PARAM_TARGET, 0x14);
  return DONE;
}

int32_t clear_zbuffer(Variable*) {
  Render.ClearZBuffer(0, 0, 0, 0);
  return DONE;
}

int32_t both(Variable*) {
  Render.SetParams(PARAM_TARGET, 0x15);
  Render.SetParams(PARAM_STENCIL, 0x1d);
  Render.SetParams(PARAM_DEPTH_BIAS, 4);
  return DONE;
}

int32_t zbias(Variable* v) {
  Render.SetParams(PARAM_DEPTH_BIAS, v[0].value_int);
  return DONE;
}

int32_t render_pass(Variable*) {
  Render.SetParams(PARAM_STENCIL, 0x102);
  Render.SetParams(PARAM_TARGET, 0x14);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  return DONE;
}

int32_t clear_render(Variable*) {
  Render.ClearVideoAndZBuffer();
  return DONE;
}

int32_t clear_render_rgba(Variable* v) {
  Render.ClearVideoAndZBuffer(v[0].value_float, v[1].value_float, v[2].value_float, v[3].value_float);
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"zfar", as_int<zfar>},
    {"zfarGlow", as_int<zfar_glow>},
    {"zfarShadows", as_int<zfar_shadows>},
    {"zfarLOD", as_int<zfar_lod>},
    {"zfarWaterDiv", as_int<set_global_distance<&MUL_ZFAR_REFL>>},
    {"shadowMappingWide", as_int<set_global_distance<&MAX_DIST_SHADOWMAPPING>>},
    {"setDaylightMinDistance", as_int<set_global_distance<&DIST_MIN_SHADOWMAPPING_DAYLIGHT>>},
    {"shadowsLOD", as_int<shadows_lod<0>>},
    {"shadowsInteriorLOD", as_int<shadows_lod<1>>},
    {"setClipping", as_int<frame_rows::FiniteFloat<&QORDrawFrame::clipping>>},
    {"secondarySceneClipping", as_int<secondary_clipping>},
    {"isDrawingCloneShadows", as_int<drawing_clone_shadows>},
    {"mapDrawingCloneShadows", as_int<map_clone_shadows>},
    {"visibleLightsCalculate", as_int<visible_calculate>},
    {"visibleLightsGetNb", as_int<visible_count>},
    {"visibleLightsGetIndex", as_int<visible_index>},
    {"visibleLightsReset", as_int<visible_reset>},
    {"reflexion", as_int<reflexion>},
    {"isInABox", as_int<in_a_box>},
    {"isVR", as_int<no_device>},
    {"isGoogleVR", as_int<no_device>},
    {"isGoogleVROnly", as_int<no_device>},
    {"toggleDrawVRHands", as_int<no_device>},
    {"setVRScaling", as_int<no_device>},
    {"setVRHandsScaling", as_int<no_device>},
    {"renderVRGetWidth", as_int<no_device>},
    {"renderVRGetHeight", as_int<no_device>},
    {"getVRHandMatrix", as_int<hand_matrix_row>},
    {"getVRHandMatrixOrientation", as_int<hand_orientation>},
    {"getVRHandEulers", as_int<hand_eulers>},
    {"getVRHandsPosition", as_int<hands_position>},
    {"setVRSingleEyeDraw", as_int<single_eye>},
    {"getVREye", as_int<vr_eye>},
    {"setVRQuadsDecal", as_int<quads_decal>},
    {"getVRDecal", as_int<stereo_decal>},
    {"clearStencil", as_int<clear_stencil>},
    {"clearZBuffer", as_int<clear_zbuffer>},
    {"both", as_int<both>},
    {"setZBias", as_int<zbias>},
    {"render", as_int<render_pass>},
    {"clearRender", as_int<clear_render>},
    {"clearRenderRGBA", as_int<clear_render_rgba>},
};

}  // namespace

void RenderSettingsBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
