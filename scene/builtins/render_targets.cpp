// Scene rendering switches of scripts that need no player frame: the shadow
// and light methods, the daylight and lights switches, the reflection
// matrices, the light-direction faces of the four-map shadows, the particle
// scale off screen, the environment texture, the 2D segment intersection
// and the camera roll.
#include <cmath>

#include "effects/particles.h"
#include "render/api/api.h"
#include "scene/builtins/frame_rows.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"
#include "script/runtime/startup_state.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

// The last point intersectionSegment found.
float Inter2D_Point[2] = {0, 0};

int32_t skip_draw(Variable* v) {
  SKIP_RENDERSCENE = v[0].value_int == 1;
  return DONE;
}

int32_t offscreen_scale_particles(Variable* v) {
  SCALING_PARTICLES_OFFSCREEN = v[0].value_int == 1 && RENDERX > 0 ? float(Render.GetWidth()) / float(RENDERX) : 1.0f;
  return DONE;
}

int32_t scale_particles(Variable* v) {
  if (!std::isfinite(v[0].value_float)) return FAILED;
  SCALING_PARTICLES_OFFSCREEN = v[0].value_float;
  return DONE;
}

// The four light directions of the four-map shadows, from the rows X, Y, Z
// and the translation T of their rotation.
void fourty_points(CVector P[4], CVector* Q) {
  const CMatrix& M = MATRIXROTATIONLIGHTFOURTY;
  const CVector X{M.m[0], M.m[1], M.m[2]}, Y{M.m[4], M.m[5], M.m[6]}, Z{M.m[8], M.m[9], M.m[10]};
  const CVector T{M.m[12], M.m[13], M.m[14]};
  P[0] = T - Y;
  P[1] = T - X + Y * 0.5f;
  P[2] = T + X * 0.5f + Y * 0.5f + Z * 0.8660254f;
  P[3] = T + X * 0.5f + Y * 0.5f - Z * 0.8660254f;
  *Q = T + Y * 0.125f;
}

int32_t fourty_direction(Variable* v) {
  float* out = VectorArg(v[1]);
  const int face = v[0].value_int;
  if (!out || face < 0 || face > 3) return FAILED;
  static const int kFaces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  CVector P[4], Q;
  fourty_points(P, &Q);
  CVector d = (P[kFaces[face][0]] + P[kFaces[face][1]] + P[kFaces[face][2]]) * (1.0f / 3.0f) - Q;
  d.Normalise();
  out[0] = d.x, out[1] = d.y, out[2] = d.z;
  return DONE;
}

int32_t fourty_centre(Variable* v) {
  float* out = VectorArg(v[1]);
  if (!out) return FAILED;
  CVector P[4], Q;
  fourty_points(P, &Q);
  out[0] = Q.x, out[1] = Q.y, out[2] = Q.z;
  return DONE;
}

// ---- methods and switches
int32_t create_edges(Variable*) {
  Scene.CreateFullEdgesBuffers();
  return DONE;
}

int32_t delete_edges(Variable*) {
  Scene.DeleteFullEdgesBuffers();
  return DONE;
}

int32_t initialize_shaders(Variable*) {
  Scene.shaders_init();
  return DONE;
}

template <int32_t QORDrawFrame::*Field>
int32_t primary_method(Variable* v) {
  DrawFrameOf(Scene).*Field = v[0].value_int;
  return DONE;
}

int32_t water_scaling(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->WaterEffectScaling = v[0].value_int;
  return DONE;
}

int32_t enviro_precalc(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  const int nt = v[0].value_int;
  builtins::ActingScene()->SetEnviroPrecalc(nt < 0 ? builtins::ActingScene()->DefaultEnvironmentTexture() : nt);
  return DONE;
}

// Switching the high-quality lighting mode copies the primary scene's
// shadow method into the acting scene's three; the same mode again is -1.
int32_t toggle_super_rendu(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  QOR& s = *builtins::ActingScene();
  const int toggle = v[0].value_int;
  if (toggle == s.SuperRendu) return FAILED;
  s.ShadowMethod = s.InteriorShadowMethod = s.DynamicShadowMethod = Scene.ShadowMethod;
  s.SuperRendu = toggle;
  return 1;
}

// ---- reflection matrices: the plane through P with normal N is
// (N, -(P . N)).
bool plane_of(Variable* v, float out[4]) {
  const float* P = VectorArg(v[0]);
  const float* N = VectorArg(v[1]);
  if (!P || !N) return false;
  out[0] = N[0], out[1] = N[1], out[2] = N[2];
  out[3] = -(P[0] * N[0] + P[1] * N[1] + P[2] * N[2]);
  return true;
}

void reflection(CMatrix* m, const float p[4]) {
  m->Id();
  m->Reflection(p[0], p[1], p[2], p[3]);
}

bool finite4(const Variable* v) {
  for (int i = 0; i < 4; i++)
    if (!std::isfinite(v[i].value_float)) return false;
  return true;
}

int32_t reset_script_reflection(Variable*) {
  saREFLECTION.Id();
  return DONE;
}

int32_t script_reflection(Variable* v) {
  float p[4];
  if (!plane_of(v, p)) return FAILED;
  reflection(&saREFLECTION, p);
  return DONE;
}

int32_t script_reflection_abcd(Variable* v) {
  if (!finite4(v)) return FAILED;
  const float p[4] = {v[0].value_float, v[1].value_float, v[2].value_float, v[3].value_float};
  reflection(&saREFLECTION, p);
  return DONE;
}

int32_t reset_builtin_reflection(Variable*) {
  CMatrix m;
  m.Id();
  Render.LoadReflectionMatrix(m);
  return DONE;
}

int32_t builtin_reflection(Variable* v) {
  float p[4];
  if (!plane_of(v, p)) return FAILED;
  CMatrix m;
  reflection(&m, p);
  Render.LoadReflectionMatrix(m);
  return DONE;
}

int32_t builtin_reflection_abcd(Variable* v) {
  if (!finite4(v)) return FAILED;
  const float p[4] = {v[0].value_float, v[1].value_float, v[2].value_float, v[3].value_float};
  CMatrix m;
  reflection(&m, p);
  Render.LoadReflectionMatrix(m);
  return DONE;
}

// ---- 2D segments
int32_t intersection_segment(Variable* v) {
  float f[8];
  for (int i = 0; i < 8; i++) f[i] = v[i].value_float;
  const float ax1 = f[0], ay1 = f[1], ax2 = f[2], ay2 = f[3], bx1 = f[4], by1 = f[5], bx2 = f[6], by2 = f[7];
  const float la = std::sqrt((ax2 - ax1) * (ax2 - ax1) + (ay2 - ay1) * (ay2 - ay1));
  const float lb = std::sqrt((bx2 - bx1) * (bx2 - bx1) + (by2 - by1) * (by2 - by1));
  const float nx = (ay1 - ay2) / la, ny = (ax2 - ax1) / la;
  const float tB = (ax1 * nx + ay1 * ny - (bx1 * nx + by1 * ny)) / ((bx2 * nx + by2 * ny) - (bx1 * nx + by1 * ny));
  // Parallel, collinear and zero-length segments give no finite parameter.
  if (!std::isfinite(tB) || tB < 0 || tB > 1) return 0;
  const float mx = (by1 - by2) / lb, my = (bx2 - bx1) / lb;
  const float tA = (bx1 * mx + by1 * my - (ax1 * mx + ay1 * my)) / ((ax2 * mx + ay2 * my) - (ax1 * mx + ay1 * my));
  if (!std::isfinite(tA) || tA < 0 || tA > 1) return 0;
  Inter2D_Point[0] = ax1 + tA * (ax2 - ax1);
  Inter2D_Point[1] = ay1 + tA * (ay2 - ay1);
  return 1;
}

template <int K>
float intersection_point(Variable*) {
  return Inter2D_Point[K];
}

int32_t set_roll(Variable* v) {
  if (!std::isfinite(v[0].value_float)) return FAILED;
  ROLL = v[0].value_float;
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kRows[] = {
    {"renderSkipDraw", as_int<skip_draw>},
    {"renderOffScreenScaleParticles", as_int<offscreen_scale_particles>},
    {"renderScaleParticles", as_int<scale_particles>},
    {"getRenderTargetFourty", as_int<fourty_direction>},
    {"getRenderTargetFourtyCenter", as_int<fourty_centre>},
    {"renderDrawCreateEdgesBuffers", as_int<create_edges>},
    {"renderDrawDeleteEdgesBuffers", as_int<delete_edges>},
    {"renderDrawInitializeShaders", as_int<initialize_shaders>},
    {"renderDrawChooseMethodDynamic", as_int<primary_method<&QORDrawFrame::dynamicLightMethod>>},
    {"renderDrawChooseMethodStatic", as_int<primary_method<&QORDrawFrame::staticLightMethod>>},
    {"renderDrawDaylight", as_int<frame_rows::Switch<&QORDrawFrame::drawDaylight, frame_rows::On::WhenOne>>},
    {"renderDrawLights", as_int<frame_rows::Switch<&QORDrawFrame::drawLights, frame_rows::On::WhenOne>>},
    {"optimizationsShadowsOne", as_int<frame_rows::Switch<&QORDrawFrame::singleLightOptimisation, frame_rows::On::WhenOne>>},
    {"setWaterEffectScaling", as_int<water_scaling>},
    {"setEnviroPrecalc", as_int<enviro_precalc>},
    {"ToggleSuperRendu", as_int<toggle_super_rendu>},
    {"renderResetReflection", as_int<reset_script_reflection>},
    {"renderSetReflection", as_int<script_reflection>},
    {"renderSetReflectionABCD", as_int<script_reflection_abcd>},
    {"renderResetReflectionBuiltIn", as_int<reset_builtin_reflection>},
    {"renderSetReflectionBuiltIn", as_int<builtin_reflection>},
    {"renderSetReflectionBuiltInABCD", as_int<builtin_reflection_abcd>},
    {"intersectionSegment", as_int<intersection_segment>},
    {"setRoll", as_int<set_roll>},
};

constexpr FloatRow kFloatRows[] = {
    {"intersectionSegmentGetPointX", as_float<intersection_point<0>>},
    {"intersectionSegmentGetPointY", as_float<intersection_point<1>>},
};

}  // namespace

void RenderTargetBuiltinsInstall() {
  qor::registry::bind_builtins(kRows);
  qor::registry::bind_builtins(kFloatRows);
}
