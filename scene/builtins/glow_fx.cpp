// The glow of scripts: the settings the frame's glow pass reads, and the
// glow image of what a script function draws, or of a secondary surface,
// made on demand into secondary surface 2 (code 50040, texture -3).
#include <cmath>

#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_int;

namespace {

constexpr int kGlowSource = API_FIRST_SECONDARY + 1;  // 50039: what the glow filters
constexpr int kGlowImage = API_FIRST_SECONDARY + 2;   // 50040: the filtered image
constexpr int kTextureShift = 2048;

int32_t set_glow(Variable* v) {
  MEGA_GLOW = v[0].value_int;
  MEGA_GLOW_FOCUS = v[1].value_int;
  return DONE;
}

int32_t set_glow_misc(Variable* v) {
  const float aspect = v[0].value_float, div = v[1].value_float;
  if (!std::isfinite(aspect) || !std::isfinite(div) || div == 0.0f) return FAILED;
  GLOW_PARAM_VALUE_MISC = aspect;
  GLOW_PARAM_VALUE_MISC_K = div;
  return DONE;
}

int32_t set_shadows_glow(Variable* v) {
  SHADOWS_GLOW_ACTIVATED = v[0].value_int == 1;
  return DONE;
}

int32_t texture_shift(Variable* v) {
  TEXTURESHIFT = v[0].value_int == 1 ? kTextureShift : 0;
  return DONE;
}

int32_t texture_shift_reload(Variable* v) {
  if (ActualScene) ActualScene->ShiftTexture(v[0].value_int == 1);
  return texture_shift(v);
}

// The filter over the whole of surface 50040 from the texture bound on
// stage 0, then back to the surface the caller drew into.
void filter(int glow, int focus, bool pow2, int back) {
  Render.Flush();
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_SECONDARY, 37);
  Render.SetParams(PARAM_TARGET, kGlowImage);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_ALPHA_TEST, 265);
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, 5);
  Render.SetParams(PARAM_DEPTH, 0);
  const float step = 1.0f / (float(glow) * GLOW_PARAM_VALUE_MISC_K);
  const float aspect = float(RENDERX) / float(RENDERY > 0 ? RENDERY : 1);
  const float w = float(Render.GetWidth()), h = float(Render.GetHeight());
  if (pow2) Render.GlowPow2(0, 0, w, h, step, focus, GLOW_PARAM_VALUE_MISC, aspect);
  else Render.Glow(0, 0, w, h, step, focus, GLOW_PARAM_VALUE_MISC, aspect);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 0);
  qor_draw::BackToDrawingSurface(Scene, back);
  Render.LoadViewMatrix(MVIEW);
}

// The glow level must divide: 0 draws no glow and answers 0.
template <bool Pow2>
int32_t draw_glow(Variable* v) {
  const int glow = v[0].value_int, focus = v[1].value_int;
  Fonction* self = function_in_execution;
  Fonction* f = self ? ProgramUserFunction(self->program, v[2].text) : nullptr;
  if (!f || glow <= 0 || focus <= 0) return 0;
  const int back = Render.GetSurfaceActive();
  const int mania = STENCILSHADOW_MANIA;
  Render.TextureTranslate = TEXTURESHIFT;
  Scene.TextureShift = TEXTURESHIFT;
  Render.SetParams(PARAM_TARGET, kGlowSource);
  Render.SetParams(PARAM_SECONDARY, 36);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, 5);
  Render.ClearVideoAndZBuffer();
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
  QORDrawFrame* frame = ActualScene ? &DrawFrameOf(*ActualScene) : nullptr;
  if (frame) frame->aggressiveOcclusion = 0;
  f->intExecute(nullptr, nullptr);
  function_in_execution = self;
  if (frame) frame->aggressiveOcclusion = 1;
  Render.SetTexture(-2);
  filter(glow, focus, Pow2, back);
  STENCILSHADOW_MANIA = mania;
  Render.TextureTranslate = 0;
  Scene.TextureShift = 0;
  return kGlowImage;
}

// The image of secondary surfaces 1 to 9 (codes 50038 to 50046) as the
// source; any other value filters what stage 0 holds.
template <bool Pow2>
int32_t draw_glow_surface(Variable* v) {
  const int glow = v[0].value_int, focus = v[1].value_int, surf = v[2].value_int;
  if (glow <= 0 || focus <= 0) return 0;
  const int back = Render.GetSurfaceActive();
  if (surf >= API_FIRST_SECONDARY && surf <= API_FIRST_SECONDARY + 8) Render.SetTexture(API_FIRST_SECONDARY - 1 - surf);
  filter(glow, focus, Pow2, back);
  return kGlowImage;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"setGlow", as_int<set_glow>},
    {"setGlowMisc", as_int<set_glow_misc>},
    {"setShadowsGlow", as_int<set_shadows_glow>},
    {"setGlowTextureShift", as_int<texture_shift>},
    {"setGlowTextureShiftReload", as_int<texture_shift_reload>},
    {"renderDrawGlow", as_int<draw_glow<false>>},
    {"renderDrawGlowPow2", as_int<draw_glow<true>>},
    {"renderDrawGlowSurface", as_int<draw_glow_surface<false>>},
    {"renderDrawGlowSurfacePow2", as_int<draw_glow_surface<true>>},
};

}  // namespace

void GlowBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
