// Clone shading rows: per-clone effect parameters, the clone's script
// functions (shader, shadowed shader, polling, pre-shaders, particle
// generation) by name or by function value, and the queries a function
// reads to learn which pass draws. The scene-wide hooks of the lit passes
// are draw_hooks.cpp's.
//
// A function is taken by name from the program that runs the statement,
// or by value (65,536 + its place in that program's function table): a
// name it has not, or a value below 65,536 or past the table, changes
// nothing. Clone numbers outside 0 .. 16,383 answer -1.
#include <cstring>

#include "scene/builtins/anim_rows.h"
#include "scene/builtins/bone_rows.h"
#include "scene/bounds.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/clone_functions.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/fault.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using namespace bone_rows;

namespace {

// The clone's function slots.
enum Fn {
  SHADER_FN = CLONE_FN_SHADER,
  SHADER_SHADOW_FN = CLONE_FN_SHADER_SHADOW,
  PRESHADER_FN = CLONE_FN_PRESHADER,
  PRESHADER_SHADOW_FN = CLONE_FN_PRESHADER_SHADOW,
  GENERATE_FN = CLONE_FN_GENERATE
};

constexpr int32_t kFunctionBias = 65536;
constexpr int16_t kPolling = -666;
constexpr int16_t kNoShader = -1;

Program* Running() { return function_in_execution ? function_in_execution->program : nullptr; }

// A user function of the running program by name; null when it has none.
Fonction* ByName(const char* name) {
  Fonction* f = function_in_execution;
  if (!f || !name) return nullptr;
  return ProgramUserFunctionAt(Running(), f->QuelleFonctionUtilisateur(name));
}

// The function a value names: 65,536 + its place in the running
// program's table. Values below the bias, or past the table, name none.
Fonction* ByValue(int32_t pfunc) {
  if (pfunc < kFunctionBias) return nullptr;
  return ProgramUserFunctionAt(Running(), pfunc - kFunctionBias);
}

bool Slot16(int32_t ns, int16_t* out) {
  if (ns < -32768 || ns > 32767) return false;
  *out = (int16_t)ns;
  return true;
}

// ---- per-clone effect parameters ----

int32_t set_param4(QORClone* c, float (QORClone::*p)[4], float x, float y, float z, float w) {
  if (!c) return FAILED;
  float* d = c->*p;
  d[0] = x, d[1] = y, d[2] = z, d[3] = w;
  return DONE;
}

int32_t set_params(Variable* v, float (QORClone::*p)[4]) {
  return set_param4(Clone(v[0].value_int), p, v[1].value_float, v[2].value_float, v[3].value_float,
                    v[4].value_float);
}

int32_t set_params_v(Variable* v, float (QORClone::*p)[4]) {
  const float* q = builtins::VectorArg(v[1]);
  if (!q) return FAILED;
  return set_param4(Clone(v[0].value_int), p, q[0], q[1], q[2], v[2].value_float);
}

// Clones clone .. clone + nb - 1, all within the table.
int32_t set_params_vnb(Variable* v, float (QORClone::*p)[4]) {
  const int c = v[0].value_int, nb = v[1].value_int;
  const float* q = builtins::VectorArg(v[2]);
  if (!q || !Clone(c)) return FAILED;
  if (nb < 1) return DONE;
  if (nb > QOR_MAX_CLONES - c) return FAILED;
  for (int i = 0; i < nb; i++) set_param4(Clone(c + i), p, q[0], q[1], q[2], v[3].value_float);
  return DONE;
}

float get_param(Variable* v, float (QORClone::*p)[4]) {
  const QORClone* c = Clone(v[0].value_int);
  const int k = v[1].value_int;
  return c && k >= 0 && k < 4 ? (c->*p)[k] : 0.0f;
}

int32_t set_vs(Variable* v) { return set_params(v, &QORClone::vsParam); }
int32_t set_ps(Variable* v) { return set_params(v, &QORClone::psParam); }
int32_t set_vs_v(Variable* v) { return set_params_v(v, &QORClone::vsParam); }
int32_t set_ps_v(Variable* v) { return set_params_v(v, &QORClone::psParam); }
int32_t set_vs_vnb(Variable* v) { return set_params_vnb(v, &QORClone::vsParam); }
int32_t set_ps_vnb(Variable* v) { return set_params_vnb(v, &QORClone::psParam); }
float get_vs(Variable* v) { return get_param(v, &QORClone::vsParam); }
float get_ps(Variable* v) { return get_param(v, &QORClone::psParam); }

// ---- per-clone functions ----

// Slot fn of clone c = f, and the effect field = ns when given; nothing
// without a function.
int32_t set_fn(int c, Fn fn, Fonction* f, int16_t QORClone::*field = nullptr, int32_t ns = 0) {
  QORClone* r = Clone(c);
  int16_t slot = 0;
  if (!r || (field && !Slot16(ns, &slot))) return FAILED;
  if (!f) return DONE;
  r->functions[fn] = f;
  if (field) r->*field = slot;
  return DONE;
}

int32_t shader(Variable* v) { return set_fn(v[0].value_int, SHADER_FN, ByName(v[2].text), &QORClone::effect, v[1].value_int); }
int32_t shader_p(Variable* v) {
  return set_fn(v[0].value_int, SHADER_FN, ByValue(v[2].value_int), &QORClone::effect, v[1].value_int);
}
int32_t shader_shadowed(Variable* v) {
  return set_fn(v[0].value_int, SHADER_SHADOW_FN, ByName(v[2].text), &QORClone::shadowEffect, v[1].value_int);
}
int32_t shader_shadowed_p(Variable* v) {
  return set_fn(v[0].value_int, SHADER_SHADOW_FN, ByValue(v[2].value_int), &QORClone::shadowEffect, v[1].value_int);
}

int32_t clear_polling(int c) {
  QORClone* r = Clone(c);
  if (!r) return FAILED;
  r->functions[SHADER_FN] = nullptr;
  r->effect = kNoShader;
  return DONE;
}

int32_t polling(Variable* v) {
  const char* name = v[1].text;
  if (name && std::strcmp(name, "VOID") == 0) return clear_polling(v[0].value_int);
  return set_fn(v[0].value_int, SHADER_FN, ByName(name), &QORClone::effect, kPolling);
}

int32_t polling_p(Variable* v) {
  if (v[1].value_int == -1) return clear_polling(v[0].value_int);
  return set_fn(v[0].value_int, SHADER_FN, ByValue(v[1].value_int), &QORClone::effect, kPolling);
}

int32_t preshader(Variable* v) { return set_fn(v[0].value_int, PRESHADER_FN, ByName(v[1].text)); }
int32_t preshader_p(Variable* v) { return set_fn(v[0].value_int, PRESHADER_FN, ByValue(v[1].value_int)); }

int32_t preshader_p_param(Variable* v) {
  QORClone* r = Clone(v[0].value_int);
  if (!r) return FAILED;
  if (Fonction* f = ByValue(v[1].value_int)) r->functions[PRESHADER_FN] = f;
  r->param = v[2].value_int;
  return DONE;
}

int32_t preshader_shd(Variable* v) { return set_fn(v[0].value_int, PRESHADER_SHADOW_FN, ByName(v[1].text)); }
int32_t preshader_shd_p(Variable* v) {
  return set_fn(v[0].value_int, PRESHADER_SHADOW_FN, ByValue(v[1].value_int));
}
int32_t generate(Variable* v) { return set_fn(v[0].value_int, GENERATE_FN, ByName(v[1].text)); }

int32_t get_ns(Variable* v) {
  const QORClone* r = Clone(v[0].value_int);
  return r ? r->effect : FAILED;
}

int32_t get_ns_shadow(Variable* v) {
  const QORClone* r = Clone(v[0].value_int);
  return r ? r->shadowEffect : FAILED;
}

int32_t run_fn(Variable* v, Fn fn) {
  QORClone* r = Clone(v[0].value_int);
  if (!r) return FAILED;
  RunScriptHook(static_cast<Fonction*>(r->functions[fn]));
  return DONE;
}

int32_t run_ns(Variable* v) { return run_fn(v, SHADER_FN); }
int32_t run_ns_shadow(Variable* v) { return run_fn(v, SHADER_SHADOW_FN); }

// ---- which pass draws ----

int32_t is_reflection(Variable*) { return builtins::ActingScene() ? builtins::ActingScene()->InverseCulling : 0; }
template <int32_t Kind>
int32_t is_light(Variable*) {
  return globalActualLight == Kind ? 1 : 0;
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"setCloneVSParam", as_int<set_vs>},
    {"setClonePSParam", as_int<set_ps>},
    {"setCloneVSParamV", as_int<set_vs_v>},
    {"setClonePSParamV", as_int<set_ps_v>},
    {"setCloneVSParamVNB", as_int<set_vs_vnb>},
    {"setClonePSParamVNB", as_int<set_ps_vnb>},
    {"setCloneShader", as_int<shader>},
    {"setCloneShaderPtr", as_int<shader_p>},
    {"setCloneShaderShadowed", as_int<shader_shadowed>},
    {"setCloneShaderShadowedPtr", as_int<shader_shadowed_p>},
    {"setClonePolling", as_int<polling>},
    {"setClonePollingPtr", as_int<polling_p>},
    {"setClonePreShader", as_int<preshader>},
    {"setClonePreShaderPtr", as_int<preshader_p>},
    {"setClonePreShaderPtrParam", as_int<preshader_p_param>},
    {"setClonePreShaderShadows", as_int<preshader_shd>},
    {"setClonePreShaderShadowsPtr", as_int<preshader_shd_p>},
    {"setCloneGenerate", as_int<generate>},
    {"setCloneGenerateFBX", as_int<generate>},
    {"getCloneShader", as_int<get_ns>},
    {"getCloneShaderShadow", as_int<get_ns_shadow>},
    {"execCloneShaderFn", as_int<run_ns>},
    {"execCloneShaderShadowFn", as_int<run_ns_shadow>},
    {"isWhileDrawingReflection", as_int<is_reflection>},
    {"isWhileDrawingAmbient", as_int<is_light<0>>},
    {"isWhileDrawingDayLight", as_int<is_light<LIGHT_SUN>>},
    {"isWhileDrawingLight", as_int<is_light<1>>},
    {"isWhileDrawingLightSecondary", as_int<is_light<2>>},
    {"isWhileDrawingDynamicLight", as_int<is_light<-1>>},
    {"isWhileDrawingDynamicLightSecondary", as_int<is_light<3>>},
    {"isWhileDrawingSpot", as_int<is_light<-2>>},
    {"isWhileDrawingSpotMap", as_int<is_light<-3>>},
};

constexpr FloatRow kFloatRows[] = {
    {"getCloneVSParam", as_float<get_vs>},
    {"getClonePSParam", as_float<get_ps>},
};

}  // namespace

void CloneShadingRowsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
