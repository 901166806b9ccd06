// Water and reflection settings of scripts, and the day-light scale and
// spot: values the water effect, the reflection pass and the day-light
// sprite read every frame. The rows only write the acting scene's fields.
#include <cmath>

#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_int;

namespace {

// The secondary surfaces that receive the water or reflection pass: surface
// 6 (texture -6) at detail 1, surface 8 (texture -8) otherwise.
constexpr int32_t kNearTexture = -6, kNearSurface = 50043;
constexpr int32_t kFarTexture = -8, kFarSurface = 50045;

bool finite(const Variable* v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i].value_float)) return false;
  return true;
}

int32_t water_effect(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  const int mode = v[0].value_int;
  uint8_t* w = builtins::ActingScene()->Settings.waterEffect;
  w[0] = mode == 1 || mode == 2 ? 1 : 0;
  w[1] = mode == 2 ? 1 : 0;
  return DONE;
}

int32_t water_level(Variable* v) {
  if (!builtins::ActingScene() || !finite(v, 1)) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).waterLevel = v[0].value_float;
  return DONE;
}

int32_t water_lod(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->WaterEffectLOD = v[0].value_int == 1 ? 1 : 0;
  return DONE;
}

// Components of the water's parameter vectors: move (x, y) and wave (x, y)
// in the first, speed (x, y, z) and hypnosis in the second and third.
template <CVector4 QORDrawFrame::*Vec, int First, int Count>
int32_t water_params(Variable* v) {
  if (!builtins::ActingScene() || !finite(v, Count)) return FAILED;
  CVector4& p = DrawFrameOf(*builtins::ActingScene()).*Vec;
  float* c[4] = {&p.x, &p.y, &p.z, &p.w};
  for (int i = 0; i < Count; i++) *c[First + i] = v[i].value_float;
  return DONE;
}

int32_t water_reset(Variable*) {
  if (!builtins::ActingScene()) return FAILED;
  QORDrawFrame& f = DrawFrameOf(*builtins::ActingScene());
  f.waterParams = {0.05f, 0.01f, 0.03f, 0.015f};
  f.waterParams2 = {8.0f, 1.0f, 5.0f, 5.0f};
  return DONE;
}

int32_t water_details(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  const bool near = v[0].value_int == 1;
  builtins::ActingScene()->WaterEffectDetails[0] = near ? kNearTexture : kFarTexture;
  builtins::ActingScene()->WaterEffectDetails[1] = near ? kNearSurface : kFarSurface;
  return DONE;
}

int32_t reflection_details(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  QOR& s = *builtins::ActingScene();
  const int p = v[0].value_int;
  if (p < -2 || p > 2) return DONE;
  s.ReflectionDetail = p == 0 ? 0 : p > 0 ? 1 : 2;
  if (p == 0) return DONE;
  const bool near = p == 1 || p == -1;
  s.WaterEffectDetails[2] = near ? kNearTexture : kFarTexture;
  s.WaterEffectDetails[3] = near ? kNearSurface : kFarSurface;
  return DONE;
}

int32_t daylight_scale(Variable* v) {
  if (!builtins::ActingScene() || !finite(v, 1)) return FAILED;
  builtins::ActingScene()->DaylightScale = v[0].value_float;
  return DONE;
}

int32_t daylight_spot(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->Settings.dayLightSpot = v[0].value_int == 1 ? 1 : 0;
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"setWaterEffect", as_int<water_effect>},
    {"setWaterEffectLevel", as_int<water_level>},
    {"setWaterEffectLOD", as_int<water_lod>},
    {"setWaterEffectMove", as_int<water_params<&QORDrawFrame::waterParams, 0, 2>>},
    {"setWaterEffectWave", as_int<water_params<&QORDrawFrame::waterParams, 2, 2>>},
    {"setWaterEffectSpeed", as_int<water_params<&QORDrawFrame::waterParams2, 0, 3>>},
    {"setWaterEffectHypnosis", as_int<water_params<&QORDrawFrame::waterParams2, 3, 1>>},
    {"setWaterEffectSpeedSecond", as_int<water_params<&QORDrawFrame::waterParams3, 0, 3>>},
    {"setWaterEffectHypnosisSecond", as_int<water_params<&QORDrawFrame::waterParams3, 3, 1>>},
    {"setWaterEffectReset", as_int<water_reset>},
    {"setWaterEffectDetails", as_int<water_details>},
    {"setReflectionEffectDetails", as_int<reflection_details>},
    {"setDayLightScale", as_int<daylight_scale>},
    {"setDayLightSpot", as_int<daylight_spot>},
};

}  // namespace

void WaterBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
