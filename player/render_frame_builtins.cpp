// The rows with which a script takes over parts of the player's frame: it
// closes and opens frames itself, renders a whole frame into the current
// surface, selects off-screen surfaces and viewports (and returns from
// them), sets the scene camera, and draws a loading bar while one of its
// functions runs long. Also the player-side stereo rows (mouse buttons as
// hands, the perspective distance of the window).
#include <cmath>

#include "effects/particles.h"
#include "foundation/reserved.h"
#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "scene/texture_updates.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_int;

namespace {

// ---- frames
// RenderingClosed 1: the script ended and presented the frame; a second
// end, or a begin while the frame is open, changes nothing.
int32_t render_begin(Variable*) {
  if (!RenderingClosed) return FAILED;
  RenderingClosed = 0;
  Render.BEGIN();
  Render.TextureTranslate = 0;
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetQuadDecals(0, Render.QuadOffset.y);
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
  return DONE;
}

int32_t render_end(Variable*) {
  if (RenderingClosed) return FAILED;
  Render.END();
  UPDATEMEGAZOB();
  Render.FlipDoubleBuffer();
  RenderingClosed = 1;
  return DONE;
}

int32_t render_to_texture(Variable*) {
  if (RenderingClosed) return FAILED;
  // The frame so far is ended and a new one begun before the drawing: the
  // back end drops whatever is cleared or drawn between an end and the
  // next begin, and ending leaves a secondary surface for the screen, so
  // the surface the script chose is taken again.
  const int surface = Render.GetSurfaceActive();
  Render.END();
  Render.BEGIN();
  if (surface != API_SCREEN_TARGET) Render.SetParams(PARAM_TARGET, surface);
  Render.ClearVideoAndZBuffer();
  Render.SetProjection();
  Render.LoadViewMatrix(MVIEW);
  UpdateFrame(false);
  return DONE;
}

// ---- surfaces
// The surfaces setRenderTarget left, most recent last; restoreRenderTarget
// returns to the top one, else to the screen.
constexpr int kSavedSurfaces = 16;
int32_t saved_surfaces[kSavedSurfaces];
int saved_count = 0;

bool valid_surface(int s) {
  return s == API_SCREEN_TARGET || (s >= API_FIRST_SECONDARY && s < API_FIRST_SECONDARY + API_SECONDARY);
}

int32_t render_target(Variable* v, bool clear) {
  const int surface = v[0].value_int, scale = v[1].value_int;
  if (!valid_surface(surface) || saved_count >= kSavedSurfaces) return FAILED;
  saved_surfaces[saved_count++] = Render.GetSurfaceActive();
  scale_rendertarget = scale > 0 ? 1 : 0;
  secondary_rendertarget = surface;
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_TARGET, surface);
  Render.SetParams(PARAM_SECONDARY, scale == 0 ? 0x25 : 0x24);
  Render.SetParams(PARAM_DEPTH, 1);
  SCALING_PARTICLES_OFFSCREEN = 1.0f;
  Render.ZNear = FRONT;
  Render.ZFar = BACK;
  if (surface == API_SCREEN_TARGET) {
    Render.SetViewport(0, 0, RENDERX, RENDERY);
    Render.SetProjection(RENDERX, RENDERY);
  } else {
    if (!clear) {
      if (scale == 2) Render.SetProjection(RENDERX, RENDERY);
      else Render.SetProjection();
    }
    Render.SetViewport(0, 0, Render.GetWidth(), Render.GetHeight());
    if (clear) {
      Render.ClearVideoAndZBuffer();
      if (scale == 2) Render.SetProjection(RENDERX, RENDERY);
      else Render.SetProjection();
    }
  }
  Render.LoadViewMatrix(MVIEW);
  return DONE;
}

int32_t set_render_target(Variable* v) { return render_target(v, true); }
int32_t set_render_target_no_clear(Variable* v) { return render_target(v, false); }

int32_t restore_render_target(Variable*) {
  const int back = saved_count > 0 ? saved_surfaces[--saved_count] : API_SCREEN_TARGET;
  qor_draw::BackToDrawingSurface(Scene, back);
  secondary_rendertarget = back;
  Render.LoadViewMatrix(MVIEW);
  return DONE;
}

int32_t viewport_render_target(Variable* v) {
  const int x = v[0].value_int, y = v[1].value_int, w = v[2].value_int, h = v[3].value_int;
  if (w <= 0 || h <= 0) return FAILED;
  Render.SetViewport(x, y, w, h);
  Render.SetProjection(w, h);
  Render.LoadViewMatrix(MVIEW);
  return DONE;
}

int32_t render_settings(Variable*) {
  Render.SetProjection(RENDERX, RENDERY);
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
  return DONE;
}

int32_t daylight_to_screen(Variable*) {
  if (!builtins::ActingScene()) return FAILED;
  Render.SetParams(PARAM_CULL, 5);
  qor_draw::DrawDayLight(*builtins::ActingScene());
  return DONE;
}

int32_t daylight_vector(Variable* v) {
  const float* p = VectorArg(v[0]);
  if (!builtins::ActingScene() || !p) return FAILED;
  Render.SetParams(PARAM_CULL, 5);
  qor_draw::DrawLightVector(*builtins::ActingScene(), {p[0], p[1], p[2]});
  return DONE;
}

// ---- the scene camera
int32_t set_camera_v(Variable* v) {
  const float* p = VectorArg(v[0]);
  if (!builtins::ActingScene() || !p) return FAILED;
  TMP_Camera666 = Camera;
  TAG_CAMERA = 666;
  builtins::ActingScene()->ViewPoint = {p[0], p[1], p[2]};
  return DONE;
}

int32_t set_target_v(Variable* v) {
  const float* p = VectorArg(v[0]);
  if (!builtins::ActingScene() || !p) return FAILED;
  TMP_Target666 = Target;
  TAG_CAMERA = 666;
  builtins::ActingScene()->ViewTarget = {p[0], p[1], p[2]};
  return DONE;
}

int32_t water_aspect(Variable* v) {
  if (!builtins::ActingScene() || !std::isfinite(v[0].value_float) || !std::isfinite(v[1].value_float)) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).waterAspect = {v[0].value_float, v[1].value_float, TIME_WATER};
  return DONE;
}

// ---- stereo on the desktop
int32_t hands_infos(Variable* v) { return Bouton[v[1].value_int == 2 ? 1 : 0] ? 1 : 0; }

int32_t distance_perspective(Variable* v) {
  const float d = v[0].value_float;
  if (!std::isfinite(d)) return FAILED;
  Render.FocalDistance = float(WY) * 0.0009259259f * (d < 0 ? 768.0f : d);
  return DONE;
}

// ---- progress bars while a long function runs
float progress_value = -1.0f;
Fonction* customfn = nullptr;
bool in_progress = false;  // a bar is being drawn: its own statements draw none

void bar_quads(float x) {
  const float R = float(RENDERX), S = float(RENDERY), half = float(RENDERY / 2);
  Render.SetTexture(TEXTURE_WHITE);
  Render.Quad(0, half - 0.04f * S - 1, R, 2 + 0.08f * S, 0, 0, 1, 1, 0.25f, 0.25f, 0.25f);
  Render.Quad(1, half - 0.04f * S, (R - 2) * x, 0.08f * S, 0, 0, 1, 1, 1, 1, 1);
  Render.Flush();
}

void present_bar(float x) {
  if (x >= 0.94f) return;
  Render.END();
  Render.FlipDoubleBuffer();
  Render.BEGIN();
}

void builtin_bar(float x, int) {
  if (in_progress) return;
  in_progress = true;
  Render.ClearVideoAndZBuffer();
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.SetProjection(RENDERX, RENDERY);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_CULL, 5);
  bar_quads(x);
  present_bar(x);
  in_progress = false;
}

void custom_bar(float x, int) {
  if (in_progress || !(x > progress_value + 0.1f)) return;
  progress_value = x;
  in_progress = true;
  Render.ClearVideoAndZBuffer();
  Render.SetViewport(0, 0, WX, WY);
  Render.SetProjection();
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 5);
  if (customfn) {
    // The bar's function runs with x as its first parameter; while it runs
    // no bar is drawn, so it never re-enters the long function's callback.
    Fonction* self = function_in_execution;
    if (customfn->nparams > 0) customfn->params[0].value_float = x;
    customfn->intExecute(nullptr, nullptr);
    function_in_execution = self;
  } else {
    Render.SetParams(PARAM_DEPTH, 0);
    bar_quads(x);
  }
  present_bar(x);
  in_progress = false;
}

int32_t draw_progress(Variable*) {
  Fonction* f = function_in_execution;
  if (!f) return FAILED;
  f->progress = builtin_bar;
  return DONE;
}

int32_t draw_custom_progress(Variable* v) {
  Fonction* f = function_in_execution;
  if (!f) return FAILED;
  progress_value = -1.0f;
  f->progress = custom_bar;
  customfn = ProgramUserFunction(f->program, v[0].text);
  return DONE;
}

// ---- shadow switches of the frame and the script mirror plane
int32_t shadow_mapping_degrade(Variable* v) {
  LOWRENDERBOOL = v[0].value_int != 0;
  return DONE;
}

int32_t soft_shadows_in_glow(Variable* v) {
  SHADOWS_GLOW = v[0].value_int;
  return DONE;
}

int32_t set_reflection_plane(Variable* v) {
  QOR* s = builtins::ActingScene();
  float p[4];
  for (int i = 0; i < 4; i++) {
    p[i] = v[i].value_float;
    if (!std::isfinite(p[i])) return FAILED;
  }
  if (!s || (p[0] == 0 && p[1] == 0 && p[2] == 0)) return FAILED;
  CMatrix m;
  m.Id();
  m.Reflection(p[0], p[1], p[2], p[3]);
  Render.LoadReflectionMatrix(m);
  QORDrawFrame& f = DrawFrameOf(*s);
  f.reflectionPlaneMark = 0;
  f.reflectionPlane = {p[0], p[1], p[2], p[3]};
  f.reflectionPlane.Normalise();
  if (v[4].value_int == 0) {
    s->SetInverseCulling(false);
    return DONE;
  }
  s->SetInverseCulling(true);
  force_reflection = 1;
  f.reflectionBox[0] = {-100000, -100000, -100000};
  f.reflectionBox[1] = {100000, 100000, 100000};
  f.scriptReflection = 1;
  Render.SetViewport(0, 0, Render.GetWidth(), Render.GetHeight());
  Render.SetProjection();
  Render.LoadViewMatrix(MVIEW);
  return DONE;
}

int32_t reset_reflection_plane(Variable*) {
  CMatrix m;
  m.Id();
  Render.LoadReflectionMatrix(m);
  if (builtins::ActingScene()) {
    builtins::ActingScene()->SetInverseCulling(false);
    DrawFrameOf(*builtins::ActingScene()).scriptReflection = 0;
  }
  force_reflection = 0;
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"renderBEGIN", as_int<render_begin>},
    {"renderEND", as_int<render_end>},
    {"renderToTexture", as_int<render_to_texture>},
    {"setRenderTarget", as_int<set_render_target>},
    {"setRenderTargetNoClear", as_int<set_render_target_no_clear>},
    {"restoreRenderTarget", as_int<restore_render_target>},
    {"setViewportRenderTarget", as_int<viewport_render_target>},
    {"renderSettings", as_int<render_settings>},
    {"renderDrawDayLightToScreen", as_int<daylight_to_screen>},
    {"renderDrawDayLightVector", as_int<daylight_vector>},
    {"setCameraV", as_int<set_camera_v>},
    {"setTargetV", as_int<set_target_v>},
    {"setWaterEffectAspect", as_int<water_aspect>},
    {"getVRHandsInfos", as_int<hands_infos>},
    {"setDistancePerspective", as_int<distance_perspective>},
    {"DrawProgress", as_int<draw_progress>},
    {"setShadowMappingDegrade", as_int<shadow_mapping_degrade>},
    {"setSoftShadowsInGlow", as_int<soft_shadows_in_glow>},
    {"renderSetReflectionPlane", as_int<set_reflection_plane>},
    {"renderResetReflectionPlane", as_int<reset_reflection_plane>},
    {"DrawCustomProgress", as_int<draw_custom_progress>},
};

}  // namespace

// The surfaces left by setRenderTarget are forgotten at every frame start.
void RenderTargetsForget() { saved_count = 0; }

int RenderFrameBuiltinsInstall() { return qor::registry::bind_builtins(kRows); }
