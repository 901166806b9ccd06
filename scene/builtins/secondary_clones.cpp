// Built-ins that work on a secondary scene from outside its script: its
// clones, its base placement, the value stacks all scenes share, its
// drawing flags, its drawing, the flattening of bump maps and the copy of
// its added objects into the current scene's physics environments.
//
// Slot, clone and stack indices are checked: out of range, or an empty
// slot, and the built-in answers -1 (-1.0) and changes nothing.
#include <cstring>

#include "mesh/object3d.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/secondary_builtins.h"
#include "scene/draw/draw.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;

namespace {

constexpr int kEffectBase = 1024;  // a clone's effect number: 1024 + light effect

SecondaryScene* ready(int scn) {
  SecondaryScene* s = SecondarySlot(scn);
  return s && s->scene && s->loaded ? s : nullptr;
}

bool clone_ok(int c) { return c >= 0 && c < QOR_MAX_CLONES; }
bool stack_ok(int n) { return n >= 0 && n < SECONDARY_VALUE_STACK; }

// Changes clone c of slot scn between a pop and a push of the slot's copies.
template <class Change>
int32_t with_clone(Variable* v, Change change) {
  SecondaryScene* s = ready(v[0].value_int);
  const int c = v[1].value_int;
  if (!s || !clone_ok(c)) return FAILED;
  popDataClones(s);
  const bool done = change(*s->scene, s->scene->Clones[c]);
  pushDataClones(s);
  return done ? DONE : FAILED;
}

// Reads clone c of slot scn after a pop; null when refused.
const QORClone* read_clone(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  const int c = v[1].value_int;
  if (!s || !clone_ok(c)) return nullptr;
  popDataClones(s);
  return &s->scene->Clones[c];
}

int32_t set_vector(Variable* v, CVector QORClone::*field) {
  const float* f = builtins::VectorArg(v[2]);
  if (!f) return FAILED;
  const CVector value{f[0], f[1], f[2]};
  return with_clone(v, [&](QOR&, QORClone& c) { return (c.*field = value, true); });
}

int32_t set_values(Variable* v, CVector QORClone::*field) {
  const CVector value{v[2].value_float, v[3].value_float, v[4].value_float};
  return with_clone(v, [&](QOR&, QORClone& c) { return (c.*field = value, true); });
}

int32_t get_vector(Variable* v, CVector QORClone::*field) {
  float* out = builtins::VectorArg(v[2]);
  const QORClone* c = read_clone(v);
  if (!c || !out) return FAILED;
  out[0] = (c->*field).x, out[1] = (c->*field).y, out[2] = (c->*field).z;
  return DONE;
}

int32_t set_position(Variable* v) { return set_vector(v, &QORClone::position); }
int32_t set_scale(Variable* v) { return set_vector(v, &QORClone::scale); }
int32_t set_rotation(Variable* v) { return set_vector(v, &QORClone::rotation); }
int32_t set_position_values(Variable* v) { return set_values(v, &QORClone::position); }
int32_t set_scale_values(Variable* v) { return set_values(v, &QORClone::scale); }
int32_t set_rotation_values(Variable* v) { return set_values(v, &QORClone::rotation); }
int32_t get_position(Variable* v) { return get_vector(v, &QORClone::position); }
int32_t get_scale(Variable* v) { return get_vector(v, &QORClone::scale); }
int32_t get_rotation(Variable* v) { return get_vector(v, &QORClone::rotation); }

int32_t set_anim(Variable* v) {
  const int16_t k1 = (int16_t)v[2].value_int, k2 = (int16_t)v[3].value_int;
  const float t = v[4].value_float;
  return with_clone(v, [&](QOR&, QORClone& c) {
    c.key1 = k1;
    c.key2 = k2;
    c.interpolation = t;
    return true;
  });
}

int32_t set_draw_enviro(Variable* v) {
  const uint8_t on = v[2].value_int != 0;
  return with_clone(v, [&](QOR&, QORClone& c) { return (c.drawEnviro = on, true); });
}

int32_t set_shadow(Variable* v) {
  const uint8_t on = (uint8_t)v[2].value_int;
  return with_clone(v, [&](QOR&, QORClone& c) { return (c.shadow = on, true); });
}

int32_t get_key1(Variable* v) {
  const QORClone* c = read_clone(v);
  return c ? c->key1 : FAILED;
}

int32_t get_key2(Variable* v) {
  const QORClone* c = read_clone(v);
  return c ? c->key2 : FAILED;
}

float get_interpolate(Variable* v) {
  const QORClone* c = read_clone(v);
  return c ? c->interpolation : -1.0f;
}

// A clone whose source is object n of the given kind, keeping its
// placement; refused when the object does not exist or its morph keys do
// not fit the kind.
int32_t set_source(Variable* v, uint8_t kind) {
  const int n = v[2].value_int;
  const int clone = v[1].value_int;
  return with_clone(v, [&](QOR& q, QORClone& c) {
    const CObject3D* o = builtins::CloneSource(q, kind, n);
    if (!o) return false;
    const bool keys = o->nKeys > 0;
    if ((kind == CLONE_WORLD && keys) || ((kind == CLONE_WORLD_MORPH || kind == CLONE_ADDED_MORPH) && !keys))
      return false;
    const CVector position = c.position, rotation = c.rotation, scale = c.scale;
    if (!builtins::AssignClone(q, clone, n, kind)) return false;
    c.position = position;
    c.rotation = rotation;
    c.scale = scale;
    return true;
  });
}

int32_t set_wo(Variable* v) { return set_source(v, CLONE_WORLD); }
int32_t set_wo_morph(Variable* v) { return set_source(v, CLONE_WORLD_MORPH); }
int32_t set_added(Variable* v) { return set_source(v, CLONE_ADDED); }
int32_t set_added_morph(Variable* v) { return set_source(v, CLONE_ADDED_MORPH); }

int32_t set_shader_of(Variable* v, bool shadowed) {
  const int ns = v[2].value_int;
  if (ns < 0 || ns >= QOR_LIGHT_EFFECTS) return FAILED;
  Fonction* self = function_in_execution;
  const char* name = v[3].text;
  return with_clone(v, [&](QOR& q, QORClone& c) {
    if (!q.LightEffects[ns]) return true;
    Fonction* f = self ? ProgramUserFunction(self->program, name) : nullptr;
    c.functions[shadowed ? 1 : 0] = f;
    (shadowed ? c.shadowEffect : c.effect) = (int16_t)(kEffectBase + ns);
    return true;
  });
}

int32_t set_shader(Variable* v) { return set_shader_of(v, false); }
int32_t set_shader_shadowed(Variable* v) { return set_shader_of(v, true); }

int32_t reset_clones(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s) return FAILED;
  s->scene->resetClones();
  return DONE;
}

int32_t num_clones(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  return s ? s->scene->nbClones : FAILED;
}

int32_t num_clones_current(Variable*) { return builtins::ActiveScene().nbClones; }

int32_t reset_all_clones(Variable*) {
  builtins::ActiveScene().resetClones();
  for (SecondaryScene* s : SCENES)
    if (s && s->scene && s->loaded) s->scene->resetClones();
  return DONE;
}

// ---- base placement ---------------------------------------------------------

int32_t set_translation(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s) return FAILED;
  s->baseTranslation = {v[1].value_float, v[2].value_float, v[3].value_float};
  return DONE;
}

int32_t set_base_rotation(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s) return FAILED;
  s->baseRotation = {v[1].value_float, v[2].value_float, v[3].value_float};
  return DONE;
}

int32_t put_vector(Variable& arg, const CVector& value) {
  float* out = builtins::VectorArg(arg);
  if (!out) return FAILED;
  out[0] = value.x, out[1] = value.y, out[2] = value.z;
  return DONE;
}

int32_t put_matrix(Variable& arg, const CMatrix& value) {
  float* out = builtins::MatrixArg(arg);
  if (!out) return FAILED;
  builtins::ToScript(value, out);
  return DONE;
}

int32_t get_base_translation(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  return s ? put_vector(v[1], s->baseTranslation) : FAILED;
}

int32_t get_base_rotation(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  return s ? put_vector(v[1], s->baseRotation) : FAILED;
}

int32_t get_base_matrix(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  return s ? put_matrix(v[1], s->baseMatrix) : FAILED;
}


int32_t get_actual_translation(Variable* v) { return put_vector(v[0], builtins::ActiveScene().PlacementPosition); }
int32_t get_actual_rotation(Variable* v) { return put_vector(v[0], builtins::ActiveScene().PlacementVector); }
int32_t get_actual_matrix(Variable* v) { return put_matrix(v[0], builtins::ActiveScene().PlacementMatrix); }

// ---- value stacks -----------------------------------------------------------

int32_t stack_set_int(Variable* v) {
  if (!stack_ok(v[0].value_int)) return FAILED;
  SceneStackInts[v[0].value_int] = v[1].value_int;
  return DONE;
}

int32_t stack_set_float(Variable* v) {
  if (!stack_ok(v[0].value_int)) return FAILED;
  SceneStackFloats[v[0].value_int] = v[1].value_float;
  return DONE;
}

int32_t stack_set_vector(Variable* v) {
  const float* f = builtins::VectorArg(v[1]);
  if (!stack_ok(v[0].value_int) || !f) return FAILED;
  SceneStackVectors[v[0].value_int] = {f[0], f[1], f[2]};
  return DONE;
}

int32_t stack_set_matrix(Variable* v) {
  const float* f = builtins::MatrixArg(v[1]);
  if (!stack_ok(v[0].value_int) || !f) return FAILED;
  SceneStackMatrices[v[0].value_int] = builtins::FromScript(f);
  return DONE;
}

int32_t stack_get_int(Variable* v) { return stack_ok(v[0].value_int) ? SceneStackInts[v[0].value_int] : FAILED; }

float stack_get_float(Variable* v) { return stack_ok(v[0].value_int) ? SceneStackFloats[v[0].value_int] : -1.0f; }

int32_t stack_get_vector(Variable* v) {
  return stack_ok(v[0].value_int) ? put_vector(v[1], SceneStackVectors[v[0].value_int]) : FAILED;
}

int32_t stack_get_matrix(Variable* v) {
  return stack_ok(v[0].value_int) ? put_matrix(v[1], SceneStackMatrices[v[0].value_int]) : FAILED;
}

// ---- flags, drawing, bump maps ----------------------------------------------

int32_t set_flag(Variable* v, uint8_t SecondaryScene::*flag) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s) return FAILED;
  s->*flag = v[1].value_int != 0;
  return DONE;
}

int32_t toggle_lights(Variable* v) { return set_flag(v, &SecondaryScene::lightsOn); }
int32_t toggle_fixed_lights(Variable* v) { return set_flag(v, &SecondaryScene::fixedLights); }
int32_t force_dynamic_lights(Variable* v) { return set_flag(v, &SecondaryScene::forceDynamicLights); }

int32_t virtualize(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s) return FAILED;
  SetSceneVirtualized(*s->scene, v[1].value_int != 0);
  return DONE;
}

int32_t draw_time(Variable* v) {
  SecondaryScene* s = SecondarySlot(v[0].value_int);
  if (!s) return FAILED;
  s->drawAfter = v[1].value_int == 1;
  return DONE;
}

int32_t draw(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s) return FAILED;
  QOR& q = *s->scene;
  q.SetInverseCulling(false);
  SelectSecondaryContainers(s);
  qor_draw::Draw(q, {.camera = Camera,
                     .target = Target,
                     .width = RENDERX,
                     .height = RENDERY,
                     .mirrors = true,
                     .mirrorPass = true,
                     .shadowsAndLights = STENCILSHADOW_MANIA != 0,
                     .shadowMania = STENCILSHADOW_MANIA});
  SelectPrimaryContainers();
  return DONE;
}

// The light drawings, over the slot's scene with the slot's containers
// current. Arguments after the colour: an axis for the spots, the
// attenuation, a range (12 by default), a texture for the spot maps, the
// shadow switch.
using SlotLight = qor_draw::OneLightKind;

template <SlotLight Kind, bool Range>
int32_t draw_light(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  const float* position = builtins::VectorArg(v[1]);
  const float* colour = builtins::VectorArg(v[2]);
  qor_draw::OneLight l;
  l.kind = Kind;
  int a = 3;
  const float* axis = Kind == SlotLight::Point ? nullptr : builtins::VectorArg(v[a++]);
  l.attenuation = v[a++].value_float;
  if (Range) l.range = v[a++].value_float;
  if (Kind == SlotLight::SpotMap) l.texture = v[a++].value_int;
  l.shadows = v[a].value_int;
  if (!s || !position || !colour || (Kind != SlotLight::Point && !axis)) return FAILED;
  l.position = {position[0], position[1], position[2]};
  l.colour = {colour[0], colour[1], colour[2]};
  if (axis) l.axis = {axis[0], axis[1], axis[2]};
  SelectSecondaryContainers(s);
  const bool drawn = qor_draw::DrawOneLight(*s->scene, l);
  SelectPrimaryContainers();
  return drawn ? DONE : FAILED;
}

constexpr int kFlatBumpSide = 16;
constexpr uint8_t kFlatHeight = 127;

void flatten_bumps(QOR& q) {
  static const uint8_t* flat = [] {
    static uint8_t h[kFlatBumpSide * kFlatBumpSide];
    std::memset(h, kFlatHeight, sizeof h);
    return h;
  }();
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    if (!q.BumpTextures[n].used) continue;
    q.InitBump(n, flat, kFlatBumpSide, kFlatBumpSide, sizeof(uint8_t) * kFlatBumpSide * kFlatBumpSide);
    q.CreateBumpMap(n, flat, kFlatBumpSide, kFlatBumpSide);
  }
}

int32_t delete_bump_maps(Variable* v) {
  const int scn = v[0].value_int;
  if (scn < 0) {
    flatten_bumps(builtins::ActiveScene());
    return DONE;
  }
  SecondaryScene* s = ready(scn);
  if (!s) return FAILED;
  SelectSecondaryContainers(s);
  flatten_bumps(*s->scene);
  SelectPrimaryContainers();
  return DONE;
}

int32_t delete_all_bump_maps(Variable*) {
  flatten_bumps(builtins::ActiveScene());
  for (SecondaryScene* s : SCENES)
    if (s && s->scene && s->loaded && s->duplicateOf < 0) {
      SelectSecondaryContainers(s);
      flatten_bumps(*s->scene);
      SelectPrimaryContainers();
    }
  return DONE;
}

// Added object `add` of slot scn copied into a physics environment of the
// current scene (see AddAddedMeshToEnvironment).
int32_t added_to_env_physic(Variable* v) {
  SecondaryScene* s = ready(v[1].value_int);
  const int add = v[3].value_int;
  if (!s || add < 0 || add >= s->scene->nbAddedObjects || add >= QOR_MAX_OBJECTS) return FAILED;
  return AddAddedMeshToEnvironment(builtins::ActiveScene(), v[0].value_int, v[2].value_int,
                                   s->scene->AddedObjects[add]);
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"setSecondaryClonePosition", as_int<set_position>},
    {"setSecondaryCloneScale", as_int<set_scale>},
    {"setSecondaryCloneRotation", as_int<set_rotation>},
    {"setSecondaryClonePositionValues", as_int<set_position_values>},
    {"setSecondaryCloneScaleValues", as_int<set_scale_values>},
    {"setSecondaryCloneRotationValues", as_int<set_rotation_values>},
    {"setSecondaryCloneAnim", as_int<set_anim>},
    {"setSecondaryCloneDrawEnviro", as_int<set_draw_enviro>},
    {"setSecondaryCloneShadow", as_int<set_shadow>},
    {"resetSecondaryClones", as_int<reset_clones>},
    {"setSecondaryCloneWO", as_int<set_wo>},
    {"setSecondaryCloneWOAsMorph", as_int<set_wo_morph>},
    {"setSecondaryCloneWOAsAdditionnal", as_int<set_added>},
    {"setSecondaryCloneWOAddedAsMorph", as_int<set_added_morph>},
    {"setSecondaryCloneShader", as_int<set_shader>},
    {"setSecondaryCloneShaderShadowed", as_int<set_shader_shadowed>},
    {"getSecondaryClonePosition", as_int<get_position>},
    {"getSecondaryCloneScale", as_int<get_scale>},
    {"getSecondaryCloneRotation", as_int<get_rotation>},
    {"getSecondaryCloneKey1", as_int<get_key1>},
    {"getSecondaryCloneKey2", as_int<get_key2>},
    {"getSecondaryNumClones", as_int<num_clones>},
    {"getNumClones", as_int<num_clones_current>},
    {"resetAllScenesClones", as_int<reset_all_clones>},
    {"secondarySceneSetTranslation", as_int<set_translation>},
    {"secondarySceneSetRotation", as_int<set_base_rotation>},
    {"secondarySceneGetBaseTranslation", as_int<get_base_translation>},
    {"secondarySceneGetBaseRotation", as_int<get_base_rotation>},
    {"secondarySceneGetBaseMatrix", as_int<get_base_matrix>},
    {"secondarySceneGetActualBaseTranslation", as_int<get_actual_translation>},
    {"secondarySceneGetActualBaseRotation", as_int<get_actual_rotation>},
    {"secondarySceneGetActualBaseMatrix", as_int<get_actual_matrix>},
    {"secondarySceneSetInt", as_int<stack_set_int>},
    {"secondarySceneSetFloat", as_int<stack_set_float>},
    {"secondarySceneSetVector", as_int<stack_set_vector>},
    {"secondarySceneSetMatrix", as_int<stack_set_matrix>},
    {"secondarySceneGetInt", as_int<stack_get_int>},
    {"secondarySceneGetVector", as_int<stack_get_vector>},
    {"secondarySceneGetMatrix", as_int<stack_get_matrix>},
    {"secondarySceneToggleLights", as_int<toggle_lights>},
    {"secondarySceneVirtualize", as_int<virtualize>},
    {"secondarySceneToggleFixedLights", as_int<toggle_fixed_lights>},
    {"secondarySceneForceDynamicLights", as_int<force_dynamic_lights>},
    {"secondarySceneDrawTime", as_int<draw_time>},
    {"secondarySceneDraw", as_int<draw>},
    {"secondarySceneDrawLight", as_int<draw_light<SlotLight::Point, false>>},
    {"secondarySceneDrawLightRange", as_int<draw_light<SlotLight::Point, true>>},
    {"secondarySceneDrawSpotLight", as_int<draw_light<SlotLight::Spot, false>>},
    {"secondarySceneDrawSpotLightRange", as_int<draw_light<SlotLight::Spot, true>>},
    {"secondarySceneDrawSpotMap", as_int<draw_light<SlotLight::SpotMap, false>>},
    {"secondarySceneDrawSpotMapRange", as_int<draw_light<SlotLight::SpotMap, true>>},
    {"deleteBumpMaps", as_int<delete_bump_maps>},
    {"addSecondaryAddedToEnvPhysic", as_int<added_to_env_physic>},
    {"deleteAllBumpMaps", as_int<delete_all_bump_maps>},
};

}  // namespace

void SecondaryClonesInstall() {
  qor::registry::bind_builtins(kRows);
  qor::registry::bind_builtin("getSecondaryCloneInterpolate", as_float<get_interpolate>);
  qor::registry::bind_builtin("secondarySceneGetFloat", as_float<stack_get_float>);
}
