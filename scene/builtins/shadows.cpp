// The shadow switches of scripts: the technique of the scene (its shadow
// method, with the interior and dynamic ones) and the player's shadow level.
#include "scene/builtins/builtins.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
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
