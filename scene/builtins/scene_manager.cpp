// Small built-ins of the scene manager: the virtual objects of the acting
// scene once background loads are done, the on-screen pad's switches, the
// scene's colours, and the section-1 variables that address the key-frame
// animation and the primary scene.
#include "scene/anim_store.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_int;

namespace {

// The virtual-object rows act on what the background loads bring: every
// running load is completed first.
QOR* loaded_actual_scene() {
  secondarySceneLoadTerminate();
  return builtins::ActingScene();
}

int32_t get_scene_virtual_added(Variable* v) {
  QOR* s = loaded_actual_scene();
  return s ? IndexSceneVirtualObjects(s, v[0].value_int) : FAILED;
}

int32_t scale_virtual_object(Variable* v) {
  if (QOR* s = loaded_actual_scene()) ScaleVirtualObjects(s, v[0].value_int, v[1].value_float);
  return DONE;
}

int32_t pose_virtual_object(Variable* v) {
  if (QOR* s = loaded_actual_scene())
    PoseVirtualObjects(s, v[0].value_int, v[1].value_int, v[2].value_int, v[3].value_float);
  return DONE;
}

// This player runs with a keyboard and draws no on-screen pad: the pad's
// rows only keep their switches.
int32_t has_real_keyboard(Variable*) { return 1; }
int32_t pad_nothing(Variable*) { return DONE; }
template <int32_t* Switch>
int32_t pad_switch(Variable* v) {
  *Switch = v[0].value_int;
  return DONE;
}

// The colour setters write r, g and b of the acting scene's colour; the
// fourth value stays.
template <CVector4 QOR::*Colour>
int32_t set_colour(Variable* v) {
  const float* f = builtins::VectorArg(v[0]);
  if (!f || !builtins::ActingScene()) return FAILED;
  CVector4& c = builtins::ActingScene()->*Colour;
  c.x = f[0], c.y = f[1], c.z = f[2];
  return DONE;
}

int32_t set_daylight_vector(Variable* v) {
  const float* f = builtins::VectorArg(v[0]);
  if (!f || !builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->SunDirection = {f[0], f[1], f[2]};
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"secondaryGetSceneVirtualAdded", as_int<get_scene_virtual_added>},
    {"scaleVirtualObject", as_int<scale_virtual_object>},
    {"poseVirtualObject", as_int<pose_virtual_object>},
    {"hasRealKeyboard", as_int<has_real_keyboard>},
    {"forgetVirtualPad", as_int<pad_nothing>},
    {"updateVirtualPad", as_int<pad_nothing>},
    {"activateVirtualPad", as_int<pad_nothing>},
    {"drawVirtualPad", as_int<pad_switch<&DRAWVIRTUALPAD>>},
    {"splitViewPad", as_int<pad_switch<&SPLITVIEWPAD>>},
    {"specialPad", as_int<pad_switch<&SPECIALPAD>>},
    {"setAmbient", as_int<set_colour<&QOR::AmbientColor>>},
    {"setAmbientSecond", as_int<set_colour<&QOR::InteriorColor>>},
    {"setDayLightColor", as_int<set_colour<&QOR::DaylightColor>>},
    {"setDayLightVector", as_int<set_daylight_vector>},
};

}  // namespace

void SceneManagerBuiltinsInstall() {
  qor::registry::bind_builtins(kRows);
  // KEY, SPEED and NBFRAMES are fields of the primary scene's key-frame
  // store; GLOW is the primary scene's glow level, whatever scene a
  // secondary-scene built-in makes current.
  qor::registry::rebind_int("KEY", &Anim.KEY);
  qor::registry::rebind_int("SPEED", &Anim.SPEED);
  qor::registry::rebind_int("NBFRAMES", &Anim.NBFRAMES);
  qor::registry::rebind_int("GLOW", &Scene.GlowLevel);
}
