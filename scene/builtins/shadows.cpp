// The shadow switches of scripts: the technique of the scene (its shadow
// method, with the interior and dynamic ones) and the player's shadow level;
// the light trees' answer for a point; and the shadow maps' settings.
#include "scene/builtins/builtins.h"
#include "scene/builtins/objects_internal.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw_frame.h"
#include "scene/scene_run.h"

int32_t script_render_draw_shadow_mapping(Variable* v) {
  if (!ActualScene) return builtins::FAILED;
  ActualScene->UpdateVertexBufferInChangeOfShadowsMethod(v[0].value_int);
  return builtins::DONE;
}

int32_t script_render_draw_shadow_mapping_interior(Variable* v) {
  if (!ActualScene) return builtins::FAILED;
  ActualScene->UpdateVertexBufferInChangeOfShadowsMethodInterior(v[0].value_int);
  return builtins::DONE;
}

int32_t script_render_draw_shadow_mapping_dynamic(Variable* v) {
  if (!ActualScene) return builtins::FAILED;
  ActualScene->UpdateVertexBufferInChangeOfShadowsMethodDynamic(v[0].value_int);
  return builtins::DONE;
}

int32_t script_set_shadows(Variable* v) {
  STENCILSHADOW_MANIA = v[0].value_int;
  return builtins::DONE;
}

int32_t script_test_bspdaylight(Variable* v) {
  const float* p = builtins::VectorArg(v[0]);
  if (!ActualScene || !p) return builtins::FAILED;
  // Without a sun tree nothing says the point is lit.
  if (!ActualScene->DaylightBSP) return 0;
  return ActualScene->getBSPDayLight({p[0], p[1], p[2]});
}

int32_t script_test_bsplight(Variable* v) {
  const float* p = builtins::VectorArg(v[1]);
  const int light = v[0].value_int;
  if (!ActualScene || !p) return builtins::FAILED;
  const int lights = ActualScene->RenderApi ? ActualScene->RenderApi->LightCount : 0;
  if (light < 0 || light >= lights) return builtins::FAILED;
  return ActualScene->getBSPLight(light, {p[0], p[1], p[2]});
}

int32_t script_shadows_fourty_vertical_angulus(Variable* v) {
  MATRIXROTATIONLIGHTFOURTY.Id();
  MATRIXROTATIONLIGHTFOURTY.RotationDegre(0, v[0].value_float, 0);
  return builtins::DONE;
}

int32_t script_set_shadows_interior_penumbra(Variable* v) {
  const int light = v[0].value_int;
  if (!ActualScene || light < 0 || light >= API_LIGHTS) return builtins::FAILED;
  DrawFrameOf(*ActualScene).interiorPenumbra[light] = v[1].value_float;
  return builtins::DONE;
}

int32_t script_set_vars_lights(Variable* v) {
  if (!ActualScene) return builtins::FAILED;
  QORDrawFrame& f = DrawFrameOf(*ActualScene);
  f.varsLightsOn = v[0].value_int != 0;
  f.varsLightsX = v[1].value_float;
  f.varsLightsZ = v[2].value_float;
  return builtins::DONE;
}

int32_t script_activate_fourty_probe(Variable* v) {
  if (!ActualScene) return builtins::FAILED;
  // A negative surface means none.
  DrawFrameOf(*ActualScene).fourtyProbeTarget = v[0].value_int < 0 ? 0 : v[0].value_int;
  return builtins::DONE;
}
