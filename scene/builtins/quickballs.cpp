// The quickball built-ins: the list of spheres and its settings. The draws
// are the player's (player/quickballs_draw.cpp): they need the frame's
// render target.
#include "effects/quickballs.h"
#include "scene/builtins/scene_effect_rows.h"
#include "script/runtime/builtin_kit.h"

using qor::registry_rows::as_int;

namespace {

constexpr int kEffectSlots = 64;

int I(const Variable* v, int k) { return v[k].value_int; }
float F(const Variable* v, int k) { return v[k].value_float; }

int32_t reset(Variable*) {
  QuickBallReset(0.0f, true);
  return 0;
}
int32_t reset_more(Variable* v) {
  QuickBallReset(F(v, 0), false);
  return 0;
}
int32_t setup(Variable* v) {
  CST_QUICKBALLS = {F(v, 0), F(v, 1), 0.0f};
  return 0;
}
int32_t setup_more(Variable* v) {
  CST_QUICKBALLS = {F(v, 0), F(v, 1), F(v, 2)};
  return 0;
}
// A scale that is not a positive number would size the density pass at
// nothing or infinity: refused.
int32_t set_scale(Variable* v) {
  if (!(F(v, 0) > 0.0f) || F(v, 0) > 1e6f) return -1;
  SCALE_QUICKBALLS = F(v, 0);
  return 0;
}
int32_t set_sprite(Variable* v) {
  texture_sprite_quickballs = I(v, 0);
  return 0;
}
int32_t set_params(Variable* v) {
  QUICKBALLS_f = F(v, 0);
  QUICKBALLS_a = F(v, 1);
  return 0;
}
int32_t silhouette(Variable* v) {
  QUICKBALLS_DrawSilhouette = I(v, 0) == 1 ? 1 : 0;
  return 0;
}
int32_t zfight(Variable* v) {
  ENVIRONMENT_QUICKBALLS = I(v, 0) == 1 ? 1 : 0;
  return 0;
}
int32_t diffuse(Variable* v) {
  DiffuseQuickBalls = I(v, 0) != 0 ? 1 : 0;
  return 0;
}
// The silhouette effects: a script slot 0..63, or the built-in one for a
// negative number; larger numbers are refused.
template <int32_t* SLOT>
int32_t black(Variable* v) {
  const int shd = I(v, 0);
  if (shd >= kEffectSlots) return -1;
  *SLOT = shd < 0 ? -1 : shd;
  return 0;
}

int32_t add(Variable* v) { return QuickBallAdd(F(v, 0), F(v, 1), F(v, 2), F(v, 3)); }
int32_t add_v(Variable* v) {
  const float* p = builtins::VectorArg(v[0]);
  if (!p) return -1;
  return QuickBallAdd(p[0], p[1], p[2], F(v, 1));
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kIntRows[] = {
    {"quickballReset", as_int<reset>},
    {"quickballResetAndMore", as_int<reset_more>},
    {"quickballSetup", as_int<setup>},
    {"quickballSetupAndMore", as_int<setup_more>},
    {"quickballSetScale", as_int<set_scale>},
    {"quickballSetSprite", as_int<set_sprite>},
    {"quickballSetParams", as_int<set_params>},
    {"quickballDrawSilhouette", as_int<silhouette>},
    {"quickballZFight", as_int<zfight>},
    {"quickballSetDiffuse", as_int<diffuse>},
    {"quickballSetShaderBlack", as_int<black<&QUICKBALLS_ShaderBlack>>},
    {"quickballSetShaderBlackMorph", as_int<black<&QUICKBALLS_ShaderBlackMorph>>},
    {"quickballAdd", as_int<add>},
    {"quickballAddV", as_int<add_v>},
};

}  // namespace

void QuickballBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
