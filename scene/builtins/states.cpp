// Render states from scripts: each row is one (state, value) pair of the
// render API, the culling of clones, the two global switches, and the
// rendering of the scene mirrored in a plane into a secondary surface.
//
// Values a state does not know are ignored by that state, as the render
// API does; nothing is reported.
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_rows.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

using namespace builtins;
using namespace qor_draw;

namespace {

// Options of the state kinds that the reflection draw sends.
constexpr int kSecondaryViewportOn = 36;
constexpr int kStage0Plain = 0;
constexpr int kVideoOption = 103;
constexpr int kCullOff = 0;
constexpr int kLightingOff = 0;
constexpr int kNoBias = 0;
// The environment map's side, and the alpha-test values around its pass:
// off, then on with a reference of 16.
constexpr int kEnvironmentSide = 1024;
constexpr int kAlphaTestOff = 265, kAlphaTestOn = 264, kAlphaReference = 16;
enum : int { CLONES_CULL_CW = 1, CLONES_CULL_CCW = 2, CLONES_CULL_OFF = 3 };

C3DAPIBASE* api() { return builtins::ActingScene() ? builtins::ActingScene()->RenderApi : nullptr; }

// Draws what is batched, then sends the pair.
int32_t flushed(int kind, Variable* v) {
  C3DAPIBASE* a = api();
  if (!a) return FAILED;
  a->Flush();
  a->SetParams(kind, v[0].value_int);
  return DONE;
}

int32_t zbuffer(Variable* v) { return flushed(PARAM_DEPTH, v); }
int32_t alpha_blending(Variable* v) { return flushed(PARAM_BLEND, v); }
int32_t alpha_test(Variable* v) { return flushed(PARAM_ALPHA_TEST, v); }
int32_t render(Variable* v) { return flushed(PARAM_TARGET, v); }
int32_t stencil(Variable* v) { return flushed(PARAM_STENCIL, v); }

// Culling on, then the winding that is culled.
int32_t cull(int winding) {
  C3DAPIBASE* a = api();
  if (!a) return FAILED;
  a->SetParams(PARAM_CULL, CULL_ON);
  a->SetParams(PARAM_CULL, winding);
  return DONE;
}

int32_t cull_off(Variable*) {
  C3DAPIBASE* a = api();
  if (!a) return FAILED;
  a->SetParams(PARAM_CULL, kCullOff);
  return DONE;
}
int32_t cull_ccw(Variable*) { return cull(CULL_CCW); }
int32_t cull_cw(Variable*) { return cull(CULL_CW); }

int32_t clone_cull(int mode) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->CloneCullMode = mode;
  return DONE;
}

int32_t clone_cull_off(Variable*) { return clone_cull(CLONES_CULL_OFF); }
int32_t clone_cull_ccw(Variable*) { return clone_cull(CLONES_CULL_CCW); }
int32_t clone_cull_cw(Variable*) { return clone_cull(CLONES_CULL_CW); }

int32_t flush(Variable*) {
  C3DAPIBASE* a = api();
  if (!a) return FAILED;
  a->Flush();
  return DONE;
}

int32_t machine_state(Variable* v) {
  MACHINE_STATE = v[0].value_int == 1 ? 1 : 0;
  return DONE;
}

int32_t stencil_shadows(Variable* v) {
  NO_FULL_GPU_SHADOWS = v[0].value_int == 1 ? 1 : 0;
  return DONE;
}

// The built-in effects that draw the mirrored scene: they get the view of
// the reflection pass.
constexpr int kReflectionEffects[] = {
    EFFECT_SCRIPT_REF,         EFFECT_SCRIPT_REF_MORPH,      EFFECT_SCRIPT_AMBIENT,        EFFECT_SCRIPT_AMBIENT_MORPH,
    EFFECT_SCRIPT_BUMP,        EFFECT_SCRIPT_BUMPWO_BASIC,   EFFECT_SCRIPT_BUMPWO_MORPH_BASIC, EFFECT_SCRIPT_FLAT,
    EFFECT_SCRIPT_FLAT_MORPH,  EFFECT_SCRIPT_SKINNED,         EFFECT_SCRIPT_BUMP_MORPH,
};

void load_view(QOR& s, C3DAPIBASE& a, const CMatrix& view) {
  a.LoadViewMatrix(view);
  for (int slot : kReflectionEffects)
    if (CVertexBuffer* e = SceneEffect(&s, slot)) e->setMatrixViewProj("VIEWPROJ");
}

bool secondary_surface(int surf) { return surf >= API_FIRST_SECONDARY && surf < API_FIRST_SECONDARY + API_SECONDARY; }

// Renders the scene mirrored in a x + b y + c z + d = 0 into secondary
// surface surf, then returns to the target that was current, with the
// surface's image selected on stage 0. A surf that is no secondary surface
// is refused (-1) before any state changes.
int32_t reflection_surface(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int surf = v[0].value_int;
  if (!s || !s->RenderApi || !secondary_surface(surf)) return FAILED;
  C3DAPIBASE& a = *s->RenderApi;
  const CMatrix view = a.ViewMatrix;
  const int previous = a.getState(STATE_RENDER_TARGET);
  const int pw = a.ScreenProjWidth > 0 ? a.ScreenProjWidth : a.RenderWidth;
  const int ph = a.ScreenProjHeight > 0 ? a.ScreenProjHeight : a.RenderHeight;
  a.SetParams(PARAM_TARGET, surf);
  a.SetParams(PARAM_DEPTH, DEPTH_ON);
  float sx = v[1].value_float, sy = v[2].value_float;
  if (previous == API_SCREEN_TARGET && s->WaterEffectScaling == 0) sx = float(pw), sy = float(ph);
  a.SetParams(PARAM_SECONDARY, kSecondaryViewportOn);
  const CViewport& area = a.SecondaryViewport[surf - API_FIRST_SECONDARY];
  a.SetViewport(0, 0, int(area.w), int(area.h));
  a.SetProjection(pw, ph);
  load_view(*s, a, view);

  a.SetParams(PARAM_TARGET, PASS_RENDER);
  a.ClearVideoAndZBuffer();
  a.SetParams(PARAM_CULL, CULL_CCW);
  a.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
  a.SetParams(PARAM_LIGHTING, kLightingOff);
  a.SetParams(PARAM_DEPTH, DEPTH_ON);
  a.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
  a.SetParams(PARAM_DEPTH_BIAS, kNoBias);

  refl plane;
  plane.plane = {v[3].value_float, v[4].value_float, v[5].value_float, v[6].value_float};
  CMatrix R;
  R.Id();
  R.Reflection(plane.plane.a, plane.plane.b, plane.plane.c, plane.plane.d);
  a.LoadReflectionMatrix(R);
  DrawSecondReality(*s, &plane, nullptr, R, sx, sy);
  CMatrix id;
  id.Id();
  a.LoadReflectionMatrix(id);
  BackToDrawingSurface(*s, previous);

  if (previous == API_SCREEN_TARGET) {
    a.SetViewport(0, 0, pw, ph);
  } else if (secondary_surface(previous)) {
    const CViewport& back = a.SecondaryViewport[previous - API_FIRST_SECONDARY];
    a.SetViewport(0, 0, int(back.w), int(back.h));
  }
  a.SetProjection(pw, ph);
  a.LoadViewMatrix(view);

  a.SetParams(PARAM_DEPTH_BIAS, kNoBias);
  a.SetParams(PARAM_BLEND, BLEND_ON);
  a.SetParams(PARAM_CULL, CULL_CCW);
  a.SetParams(PARAM_DEPTH, DEPTH_ON);
  a.SetParams(PARAM_STAGE0_COMBINE, kStage0Plain);
  a.SetParams(PARAM_VIDEO_OPTION, kVideoOption);
  a.SetTexture(-1 - (surf - API_FIRST_SECONDARY));
  a.SetParams(PARAM_VIDEO_OPTION, kVideoOption);
  a.SetParams(PARAM_TARGET, PASS_RENDER);
  a.SetParams(PARAM_CULL, CULL_CCW);
  a.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
  a.SetParams(PARAM_LIGHTING, kLightingOff);
  a.SetParams(PARAM_DEPTH, DEPTH_OFF);
  a.SetParams(PARAM_DEPTH, DEPTH_ON);
  a.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
  a.SetParams(PARAM_BLEND, BLEND_OFF);
  return DONE;
}

// The environment map drawn from pos into the scene's environment surface,
// then back to the target that was current with the frame's view; the
// reflection and environment effects get the view they draw with next.
// Answers the environment texture, which now reads the map.
int32_t draw_enviro(Variable* v) {
  QOR* s = builtins::ActingScene();
  const float* p = VectorArg(v[1]);
  if (!s || !s->RenderApi || !p || !secondary_surface(s->EnvironmentTarget)) return FAILED;
  C3DAPIBASE& a = *s->RenderApi;
  s->Settings.enviroTexture = s->DefaultEnvironmentTexture();
  const int previous = a.getState(STATE_RENDER_TARGET);
  const int32_t keepWidth = a.ScreenProjWidth, keepHeight = a.ScreenProjHeight;
  a.SetParams(PARAM_TARGET, s->EnvironmentTarget);
  a.ClearVideoAndZBuffer();
  a.SetParams(PARAM_SECONDARY, kSecondaryViewportOn);
  a.SetParams(PARAM_ALPHA_TEST, kAlphaTestOff);
  a.SetProjection(kEnvironmentSide, kEnvironmentSide);
  DrawEnviro(*s, Camera, CVector{p[0], p[1], p[2]}, v[0].value_int);
  a.ScreenProjWidth = keepWidth, a.ScreenProjHeight = keepHeight;
  a.SetParams(PARAM_ALPHA_TEST, kAlphaTestOn);
  a.SetParams(PARAM_ALPHA_TEST, kAlphaReference);
  BackToDrawingSurface(Scene, previous);
  a.SetParams(PARAM_SECONDARY, kSecondaryViewportOn);
  load_view(*s, a, MVIEW);
  CVertexBuffer* effects[] = {SceneEffect(s, EFFECT_SCRIPT_REF), SceneEffect(s, EFFECT_SCRIPT_REF_MORPH),
                              SceneEffect(s, EFFECT_SCRIPT_AMBIENT)};
  ViewProjTo(a, effects, 3);
  return s->Settings.enviroTexture;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kStatesRows[] = {
    {"setZBuffer", as_int<zbuffer>},
    {"setAlphaBlending", as_int<alpha_blending>},
    {"setAlphaTest", as_int<alpha_test>},
    {"setRender", as_int<render>},
    {"setStencil", as_int<stencil>},
    {"setCullOFF", as_int<cull_off>},
    {"setCCW", as_int<cull_ccw>},
    {"setCW", as_int<cull_cw>},
    {"actualCloneCullOFF", as_int<clone_cull_off>},
    {"actualCloneCullCCW", as_int<clone_cull_ccw>},
    {"actualCloneCullCW", as_int<clone_cull_cw>},
    {"flush", as_int<flush>},
    {"setMachineState", as_int<machine_state>},
    {"forceTreeStencilShadows", as_int<stencil_shadows>},
    {"renderReflectionSurface", as_int<reflection_surface>},
    {"drawEnviro", as_int<draw_enviro>},
};

}  // namespace

void RenderStatesInstall() { qor::registry::bind_builtins(kStatesRows); }
