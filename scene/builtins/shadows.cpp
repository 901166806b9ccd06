// The shadow switches of scripts: the technique of the scene (its shadow
// method, with the interior and dynamic ones) and the player's shadow level;
// the light trees' answer for a point; and the shadow maps' settings.
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/lighting/lighting.h"
#include "scene/scene_run.h"

int32_t script_render_draw_shadow_mapping(Variable* v) {
  if (!builtins::ActingScene()) return builtins::FAILED;
  builtins::ActingScene()->UpdateVertexBufferInChangeOfShadowsMethod(v[0].value_int);
  return builtins::DONE;
}

int32_t script_render_draw_shadow_mapping_interior(Variable* v) {
  if (!builtins::ActingScene()) return builtins::FAILED;
  builtins::ActingScene()->UpdateVertexBufferInChangeOfShadowsMethodInterior(v[0].value_int);
  return builtins::DONE;
}

int32_t script_render_draw_shadow_mapping_dynamic(Variable* v) {
  if (!builtins::ActingScene()) return builtins::FAILED;
  builtins::ActingScene()->UpdateVertexBufferInChangeOfShadowsMethodDynamic(v[0].value_int);
  return builtins::DONE;
}

int32_t script_set_shadows(Variable* v) {
  STENCILSHADOW_MANIA = v[0].value_int;
  return builtins::DONE;
}

int32_t script_test_bspdaylight(Variable* v) {
  const float* p = builtins::VectorArg(v[0]);
  if (!builtins::ActingScene() || !p) return builtins::FAILED;
  // Without a sun tree nothing says the point is lit.
  if (!builtins::ActingScene()->DaylightBSP) return 0;
  return qor_lighting::getBSPDayLight(*builtins::ActingScene(), {p[0], p[1], p[2]});
}

int32_t script_test_bsplight(Variable* v) {
  const float* p = builtins::VectorArg(v[1]);
  const int light = v[0].value_int;
  if (!builtins::ActingScene() || !p) return builtins::FAILED;
  const int lights = builtins::ActingScene()->RenderApi ? builtins::ActingScene()->RenderApi->LightCount : 0;
  if (light < 0 || light >= lights) return builtins::FAILED;
  return qor_lighting::getBSPLight(*builtins::ActingScene(), light, {p[0], p[1], p[2]});
}

int32_t script_shadows_fourty_vertical_angulus(Variable* v) {
  MATRIXROTATIONLIGHTFOURTY.Id();
  MATRIXROTATIONLIGHTFOURTY.RotationDegre(0, v[0].value_float, 0);
  return builtins::DONE;
}

int32_t script_set_shadows_interior_penumbra(Variable* v) {
  const int light = v[0].value_int;
  if (!builtins::ActingScene() || light < 0 || light >= API_LIGHTS) return builtins::FAILED;
  DrawFrameOf(*builtins::ActingScene()).interiorPenumbra[light] = v[1].value_float;
  return builtins::DONE;
}

int32_t script_set_vars_lights(Variable* v) {
  if (!builtins::ActingScene()) return builtins::FAILED;
  QORDrawFrame& f = DrawFrameOf(*builtins::ActingScene());
  // Only 1 switches the override on; any other value switches it off.
  f.varsLightsOn = v[0].value_int == 1;
  f.varsLightsX = v[1].value_float;
  f.varsLightsZ = v[2].value_float;
  return builtins::DONE;
}

namespace {

// The extra light passes, drawn at once over the acting scene. Arguments
// after the colour: the attenuation, a range (12 by default), an axis for
// the spots, a texture for the spot maps, the shadow switch.
using ExtraLight = qor_draw::OneLightKind;

template <ExtraLight Kind, bool Range>
int32_t draw_extra_light(Variable* v) {
  const float* position = builtins::VectorArg(v[0]);
  const float* colour = builtins::VectorArg(v[1]);
  qor_draw::OneLight l;
  l.kind = Kind;
  int a = 2;
  l.attenuation = v[a++].value_float;
  if (Range) l.range = v[a++].value_float;
  const float* axis = Kind == ExtraLight::Point ? nullptr : builtins::VectorArg(v[a++]);
  if (Kind == ExtraLight::SpotMap) l.texture = v[a++].value_int;
  l.shadows = v[a].value_int;
  if (!builtins::ActingScene() || !position || !colour || (Kind != ExtraLight::Point && !axis)) return builtins::FAILED;
  l.position = {position[0], position[1], position[2]};
  l.colour = {colour[0], colour[1], colour[2]};
  if (axis) l.axis = {axis[0], axis[1], axis[2]};
  return qor_draw::DrawOneLight(*builtins::ActingScene(), l) ? builtins::DONE : builtins::FAILED;
}

}  // namespace

int32_t script_draw_lighting(Variable* v) { return draw_extra_light<ExtraLight::Point, false>(v); }
int32_t script_draw_lighting_range(Variable* v) { return draw_extra_light<ExtraLight::Point, true>(v); }
int32_t script_draw_spot_lighting(Variable* v) { return draw_extra_light<ExtraLight::Spot, false>(v); }
int32_t script_draw_spot_lighting_range(Variable* v) { return draw_extra_light<ExtraLight::Spot, true>(v); }
int32_t script_draw_spot_map(Variable* v) { return draw_extra_light<ExtraLight::SpotMap, false>(v); }
int32_t script_draw_spot_map_range(Variable* v) { return draw_extra_light<ExtraLight::SpotMap, true>(v); }

int32_t script_activate_fourty_probe(Variable* v) {
  if (!builtins::ActingScene()) return builtins::FAILED;
  // A negative surface means none.
  DrawFrameOf(*builtins::ActingScene()).fourtyProbeTarget = v[0].value_int < 0 ? 0 : v[0].value_int;
  return builtins::DONE;
}
