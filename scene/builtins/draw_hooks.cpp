// The scene-wide drawing hooks of scripts: the running script's functions
// that the lit passes, the light sweeps and the dynamic-light pass run
// before and after their lights, the record those functions read while they
// run, the reach of the dynamic lights, and whether an added object is
// environment-mapped.
#include "foundation/checked.h"
#include "mesh/object3d.h"
#include "scene/builtins/frame_rows.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"

using qor::registry_rows::as_int;

namespace {

// The hook fields of the acting scene's draw state, in the order of the
// setters below.
enum Hook {
  HOOK_PRE_EXTERIOR,
  HOOK_PRE_LIGHTING,
  HOOK_PRE_DYNAMIC,
  HOOK_PRE_AFTER_TIME,
  HOOK_PRE_AFTER_CLONES,
  HOOK_AFTER_EXTERIOR,
  HOOK_AFTER_LIGHTING,
  HOOK_AFTER_DYNAMIC,
};

Fonction*& hook_field(QORDrawFrame& f, Hook h) {
  switch (h) {
    case HOOK_PRE_EXTERIOR: return f.preShaderExterior;
    case HOOK_PRE_LIGHTING: return f.preShaderLighting;
    case HOOK_PRE_DYNAMIC: return f.preShaderDynamic;
    case HOOK_PRE_AFTER_TIME: return f.preShaderAfterTime;
    case HOOK_PRE_AFTER_CLONES: return f.preShaderAfterClones;
    case HOOK_AFTER_EXTERIOR: return f.afterShaderExterior;
    case HOOK_AFTER_LIGHTING: return f.afterShaderLighting;
    case HOOK_AFTER_DYNAMIC: break;
  }
  return f.afterShaderDynamic;
}

// The running script's function of that name becomes the hook; a name the
// script does not define leaves the hook as it was.
template <Hook H>
int32_t set_hook(Variable* v) {
  Fonction* running = function_in_execution;
  if (!builtins::ActingScene() || !running || !v[0].text) return builtins::DONE;
  if (Fonction* f = running->FonctionAt(running->QuelleFonctionUtilisateur(v[0].text)))
    hook_field(DrawFrameOf(*builtins::ActingScene()), H) = f;
  return builtins::DONE;
}

// Every pre-shader hook and the exterior and lighting after-shader hooks;
// the dynamic lights' after-shader hook stays.
int32_t reset_pre_shader(Variable*) {
  if (!builtins::ActingScene()) return builtins::DONE;
  QORDrawFrame& f = DrawFrameOf(*builtins::ActingScene());
  for (Hook h : {HOOK_PRE_EXTERIOR, HOOK_PRE_LIGHTING, HOOK_PRE_DYNAMIC, HOOK_PRE_AFTER_TIME, HOOK_PRE_AFTER_CLONES,
                 HOOK_AFTER_EXTERIOR, HOOK_AFTER_LIGHTING})
    hook_field(f, h) = nullptr;
  return builtins::DONE;
}

int32_t reset_after_shader(Variable*) {
  if (!builtins::ActingScene()) return builtins::DONE;
  QORDrawFrame& f = DrawFrameOf(*builtins::ActingScene());
  for (Hook h : {HOOK_AFTER_EXTERIOR, HOOK_AFTER_LIGHTING, HOOK_AFTER_DYNAMIC}) hook_field(f, h) = nullptr;
  return builtins::DONE;
}

// The record the passes fill before they run a hook.
template <int32_t QORDrawFrame::*Field>
int32_t get_record(Variable*) {
  return builtins::ActingScene() ? DrawFrameOf(*builtins::ActingScene()).*Field : 0;
}

int32_t dynamic_light_depth(Variable* v) {
  if (!builtins::ActingScene()) return builtins::FAILED;
  DrawFrameOf(*builtins::ActingScene()).dynamicLightDepth = v[0].value_int;
  return builtins::DONE;
}

// 1 for an added object drawn with environment mapping, 0 for any other
// and for a number that names no added object.
int32_t is_added_env_mapping(Variable* v) {
  if (!builtins::ActingScene()) return 0;
  const int n = v[0].value_int;
  if (!qor::in_range(n, builtins::ActingScene()->nbAddedObjects) || !qor::in_range(n, QOR_MAX_OBJECTS)) return 0;
  const CObject3D* o = builtins::ActingScene()->AddedObjects[n];
  return o && o->Env ? 1 : 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"setPreShaderExterior", as_int<set_hook<HOOK_PRE_EXTERIOR>>},
    {"setPreShaderLighting", as_int<set_hook<HOOK_PRE_LIGHTING>>},
    {"setPreShaderDynamic", as_int<set_hook<HOOK_PRE_DYNAMIC>>},
    {"setPreShaderAfterTime", as_int<set_hook<HOOK_PRE_AFTER_TIME>>},
    {"setPreShaderAfterClones", as_int<set_hook<HOOK_PRE_AFTER_CLONES>>},
    {"setAfterShaderExterior", as_int<set_hook<HOOK_AFTER_EXTERIOR>>},
    {"setAfterShaderLighting", as_int<set_hook<HOOK_AFTER_LIGHTING>>},
    {"setAfterShaderDynamic", as_int<set_hook<HOOK_AFTER_DYNAMIC>>},
    {"resetPreShader", as_int<reset_pre_shader>},
    {"resetAfterShader", as_int<reset_after_shader>},
    {"getPreShaderLightIndex", as_int<get_record<&QORDrawFrame::preShaderLightIndex>>},
    {"getPreShaderShadowing", as_int<get_record<&QORDrawFrame::preShaderShadowing>>},
    {"getPreShaderDetails", as_int<get_record<&QORDrawFrame::preShaderDetails>>},
    {"getPreShaderLightType", as_int<get_record<&QORDrawFrame::preShaderLightType>>},
    {"setFullDrawDynamicLight", as_int<frame_rows::Switch<&QORDrawFrame::fullDrawDynamicLight, frame_rows::On::WhenNotZero>>},
    {"setNiterRecursDynamicLight", as_int<dynamic_light_depth>},
    {"isAddedEnvMapping", as_int<is_added_env_mapping>},
};

}  // namespace

void DrawHookBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
