// Shadow rows of scripts that draw their own passes: one light's shadows at
// once, the light and shadow-map values handed to the effects of script
// slots, the shadow-map surfaces and their textures, the clone switches of
// the shadow passes, the script mirror plane, the exterior reflection and
// shadow switches, and the planar projection matrices.
#include <cmath>

#include "foundation/log.h"
#include "foundation/reserved.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/frame_rows.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/script_draw.h"
#include "scene/secondary.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

CVector vec(const float* p) { return {p[0], p[1], p[2]}; }

CVertexBuffer* slot(int ns) {
  return builtins::ActingScene() && ns >= 0 && ns < QOR_LIGHT_EFFECTS ? builtins::ActingScene()->LightEffects[ns]
                                                                      : nullptr;
}

// ---- one light's shadows
int32_t render_shadows(Variable* v) {
  const float* p = VectorArg(v[0]);
  const float* c = VectorArg(v[1]);
  if (!builtins::ActingScene() || !p || !c) return FAILED;
  const float att = v[2].value_float, range = v[3].value_float;
  const int stencil = v[4].value_int, directional = v[6].value_int;
  // The directional pass is the daylight's: it needs the sun's own maps.
  if (directional) return FAILED;
  qor_draw::OneLight l;
  l.position = vec(p);
  l.colour = vec(c);
  l.attenuation = att;
  l.range = range;
  l.shadows = stencil != 0;
  return qor_draw::DrawOneLight(*builtins::ActingScene(), l) ? DONE : FAILED;
}

int32_t render_shadows_builtin(Variable* v) {
  const int light = v[0].value_int, stencil = v[1].value_int;
  if (!builtins::ActingScene() || light >= API_LIGHTS) return FAILED;
  if (light >= 0) {
    if (light >= Render.LightCount) return FAILED;
    qor_draw::SetupVarsShadowMapping(*builtins::ActingScene(), light);
    return qor_draw::DrawDynamicLight(*builtins::ActingScene(), light, stencil != 0) ? DONE : 0;
  }
  // The sun: its multipliers go to the effects; the penumbra width stays.
  QORDrawFrame& f = DrawFrameOf(*builtins::ActingScene());
  const float e = 0.015f / LIGHTDIST;
  const float y = VECTOR_MULTI.y;
  f.exteriorMulti = {e, 2048.0f * y, e * 0.00390625f};
  VECTOR_MULTI = f.exteriorMulti;
  qor_draw::MultiShaders(*builtins::ActingScene());
  VECTOR_MULTI.y = y;
  return DONE;
}

// ---- parameters of script slots
int32_t dynamic_light_params(CVertexBuffer* e, const char* nl, const char* nc, const char* na, const char* nr,
                             Variable& pos, Variable& col, float att, float range) {
  const float* p = VectorArg(pos);
  const float* c = VectorArg(col);
  if (!e || !p || !c || !nl || !nc || !na || !nr) return FAILED;
  e->setVector4(nl, {p[0], p[1], p[2], 1});
  e->setVector4(nc, {c[0], c[1], c[2], 1});
  e->setFloat(na, 1.0f / att);
  e->setVector4(nr, {range, 0.7f * range, 3.3333333f / range, 0});
  return DONE;
}

int32_t set_dynamic_light_params(Variable* v) {
  return dynamic_light_params(slot(v[0].value_int), "Light", "Color", "Attenuation", "Range", v[1], v[2],
                              v[3].value_float, v[4].value_float);
}

int32_t set_dynamic_light_params_names(Variable* v) {
  return dynamic_light_params(slot(v[0].value_int), v[1].text, v[3].text, v[5].text, v[7].text, v[2], v[4],
                              v[6].value_float, v[8].value_float);
}

int32_t set_multi(Variable* v) {
  CVertexBuffer* e = slot(v[0].value_int);
  if (!e || !v[1].text) return FAILED;
  e->setVector4(v[1].text, {VECTOR_MULTI.x, VECTOR_MULTI.y, VECTOR_MULTI.z, 0});
  return DONE;
}

int32_t set_exterior_multi(Variable* v) {
  CVertexBuffer* e = slot(v[0].value_int);
  if (!e || !v[1].text) return FAILED;
  const CVector& m = DrawFrameOf(*builtins::ActingScene()).exteriorMulti;
  e->setVector4(v[1].text, {m.x, m.y, m.z, 0});
  return DONE;
}

int32_t set_light(Variable* v) {
  CVertexBuffer* e = slot(v[0].value_int);
  if (!e || !v[1].text) return FAILED;
  const CVector& l = DrawFrameOf(*builtins::ActingScene()).fourtyLight;
  e->setVector4(v[1].text, {l.x, l.y, l.z, 1});
  return DONE;
}

int32_t set_ref(Variable* v) {
  CVertexBuffer* e = slot(v[0].value_int);
  const int n = v[1].value_int;
  if (!e || !v[2].text || n > 3) return FAILED;
  const QORDrawFrame& f = DrawFrameOf(*builtins::ActingScene());
  e->setMatrix(v[2].text, n < 0 ? f.shadowMapMatrix : f.fourtyMaps[n]);
  return DONE;
}

// ---- distances
int32_t set_daylight_distance(Variable* v) {
  const float d = v[0].value_float;
  if (!std::isfinite(d) || d <= 0) return FAILED;
  LIGHTDIST = d;
  return DONE;
}

float daylight_distance(Variable*) { return LIGHTDIST; }

int32_t light_exterior(Variable* v) {
  float* out = VectorArg(v[0]);
  if (!builtins::ActingScene() || !out) return FAILED;
  const CVector l = Target - builtins::ActingScene()->SunDirection * LIGHTDIST;
  out[0] = l.x, out[1] = l.y, out[2] = l.z;
  return DONE;
}

int32_t force_shadow_map_distance(Variable* v) {
  if (!builtins::ActingScene() || !std::isfinite(v[0].value_float)) return FAILED;
  builtins::ActingScene()->ForcedShadowMapDistance = v[0].value_float;
  return DONE;
}

int32_t builtin_shadow_distance(Variable* v) {
  if (!builtins::ActingScene() || !std::isfinite(v[0].value_float) || v[0].value_float <= 0) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).builtinShadowDistance = v[0].value_float;
  return DONE;
}

// ---- shadow-map surfaces: quality 2, 1 and any other use three sets of
// four surfaces, bound as textures from -10, -14 and -18 down.
int fourty_set(int quality) { return quality == 2 ? 0 : quality == 1 ? 1 : 2; }
int fourty_surface(int ns, int quality) {
  return SURFACE_SHADOW_MAP_FIRST + fourty_set(quality) * SURFACE_SHADOW_MAPS + ns;
}
int fourty_texture(int ns, int quality) { return (quality == 2 ? -10 : quality == 1 ? -14 : -18) - ns; }

int32_t secondary_fourty(Variable* v) {
  const int ns = v[0].value_int, quality = v[1].value_int, scale = v[2].value_int;
  if (ns < 0 || ns > 3) return FAILED;
  const int surface = fourty_surface(ns, quality);
  Render.SetParams(PARAM_TARGET, surface);
  Render.SetParams(PARAM_SECONDARY, scale == 0 ? 0x25 : 0x24);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.ClearVideoAndZBuffer();
  Render.SetProjection();
  Render.SetViewport(0, 0, Render.GetWidth(), Render.GetHeight());
  Render.LoadViewMatrix(MVIEW);
  return DONE;
}

bool stage_ok(int stage) { return stage >= 0 && stage <= 7; }

int32_t texture_fourty(Variable* v) {
  const int stage = v[0].value_int, ns = v[1].value_int;
  if (!stage_ok(stage) || ns < 0 || ns > 3) return FAILED;
  Render.SetTexture(stage, fourty_texture(ns, v[2].value_int));
  return DONE;
}

int32_t texture_shadow_map(Variable* v) {
  const int stage = v[0].value_int, ns = v[1].value_int;
  if (!builtins::ActingScene() || !stage_ok(stage) || ns < 0 || ns > 3) return FAILED;
  Render.SetTexture(stage, DrawFrameOf(*builtins::ActingScene()).shadowMapTexture - ns);
  return DONE;
}

int32_t texture_reflection(Variable* v) {
  if (!builtins::ActingScene() || !stage_ok(v[0].value_int)) return FAILED;
  Render.SetTexture(v[0].value_int, DrawFrameOf(*builtins::ActingScene()).reflectionTexture);
  return DONE;
}

// ---- clones in the shadow passes
int32_t draw_clones(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->DrawClones = v[0].value_int != 0;
  return DONE;
}

template <uint8_t QORDrawFrame::*Field>
int32_t clone_switch(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).*Field = v[0].value_int != 0;
  return DONE;
}

int32_t secondary_draw_clones(Variable* v) {
  const int scn = v[0].value_int;
  if (scn < 0 || scn >= QOR_SECONDARY_SLOTS) return FAILED;
  if (SCENES[scn] && SCENES[scn]->scene) SCENES[scn]->scene->DrawClones = v[1].value_int != 0;
  return DONE;
}

// ---- exterior reflections and shadows, level of detail, occlusion

int32_t activate_lod(Variable* v) {
  Render.SetLOD(v[0].value_int != 0);
  return DONE;
}

int32_t shadows_length(Variable* v) {
  if (!std::isfinite(v[0].value_float)) return FAILED;
  SHADOW_LENGTH_VALUE = v[0].value_float;
  return DONE;
}

int32_t shadows_penumbra(Variable* v) {
  if (!std::isfinite(v[0].value_float)) return FAILED;
  VECTOR_MULTI.y = 0.4f * v[0].value_float;
  Scene.shaders_init();
  return DONE;
}

int32_t nothing(Variable*) { return DONE; }

int32_t shadow_map_precision(Variable* v) {
  const int on = v[0].value_int;
  if (!builtins::ActingScene()) return FAILED;
  if (on >= -1 && on <= 1) builtins::ActingScene()->ShadowMapPrecision = 1 - on;
  return DONE;
}

// ---- projections onto a plane from a point
CMatrix project(const CVector& base, const CPlane& plane) {
  CMatrix m;
  m.ShadowProjection({base.x, base.y, base.z, 1}, plane);
  return m;
}

// The plane just past the near plane, facing along the view.
CPlane near_plane(CVector* camera) {
  const CMatrix V = Render.ViewMatrix.Inverse4x4();
  *camera = {V.m[12], V.m[13], V.m[14]};
  CVector f{V.m[8], V.m[9], V.m[10]};
  f.Normalise();
  const CVector o = *camera + f * (Render.ZNear + 0.1f);
  return {f.x, f.y, f.z, -(f.x * o.x + f.y * o.y + f.z * o.z)};
}

int32_t shadow_projection(Variable* v) {
  const float* b = VectorArg(v[0]);
  float* out = builtins::MatrixArg(v[1]);
  if (!b || !out) return FAILED;
  CVector cam;
  CPlane p = near_plane(&cam);
  const CVector base = vec(b);
  if (p.a * base.x + p.b * base.y + p.c * base.z + p.d < 0) p = {-p.a, -p.b, -p.c, -p.d};
  builtins::ToScript(project(base, p), out);
  return DONE;
}

int32_t plane_projection(Variable* v) {
  const float* b = VectorArg(v[0]);
  float* out = builtins::MatrixArg(v[5]);
  if (!b || !out) return FAILED;
  const CPlane p{v[1].value_float, v[2].value_float, v[3].value_float, v[4].value_float};
  builtins::ToScript(project(vec(b), p), out);
  return DONE;
}

int32_t frustum_projection(Variable* v) {
  float* out = builtins::MatrixArg(v[0]);
  if (!out || !builtins::ActingScene()) return FAILED;
  CVector cam;
  const CPlane p = near_plane(&cam);
  builtins::ToScript(project(builtins::ActingScene()->ViewPoint, p), out);
  return DONE;
}

// ---- the height map: each pixel keeps the world height of the surface
// seen from below along +y, (height - H.x) / H.y packed into blue (fine)
// and alpha (coarse); H.z carries 1 / H.y.
const char kReliefEffect[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tPSVECTOR H;\n"
    "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t[MAPPING0]\n\t\toTexture0 = P;\n\t[SHADER]\n\t\tt = Tex0;\n\t\ttmp.x = t.y - H.x;\n"
    "\t\ttmp.x = tmp.x * H.z;\n\t\tOut = halfValue16ToRGB(-1.0,tmp.x);\n"
    "\t[RENDER_STATE]\n\t\tBlend\t\t\t\t\tFalse\n\t\tZBuffer\t\t\t\t\tTrue\n"
    "\t\tZBufferWrite\t\t\tTrue\n[END]\n";

CVertexBuffer* relief_effect() {
  static CVertexBuffer* e = [] {
    CVertexBuffer* b = new CVertexBuffer;
    b->BasicEffect();
    if (const char* error = b->SetVertexProgram(kReliefEffect)) {
      qor::log_text("scene", qor::LogLevel::Error, error);
      b->Release();
      delete b;
      return static_cast<CVertexBuffer*>(nullptr);
    }
    return b;
  }();
  return e;
}

int32_t heightmap_scene_draw(Variable* v) {
  const float sx = v[0].value_float, sz = v[1].value_float, hx = v[3].value_float, hy = v[4].value_float;
  const float* c = VectorArg(v[2]);
  QOR* s = builtins::ActingScene();
  if (!s || !c || !std::isfinite(sx) || !std::isfinite(sz) || sx <= 0 || sz <= 0 || !std::isfinite(hx) ||
      !std::isfinite(hy) || hy == 0.0f)
    return FAILED;
  CVertexBuffer* e = relief_effect();
  if (!e) return FAILED;
  CMatrix view;
  view.View({c[0], c[1] - 1000.0f, c[2]}, {0, 1000.0f, 0}, 0);
  Render.LoadViewMatrix(view);
  Render.SetOrthoProjection(sx, sz);
  e->setVector4("H", {hx, hy, 1.0f / hy, 0});
  e->setMatrixViewProj("VIEWPROJ");
  Render.SetEffect(e);
  Render.SetParams(PARAM_DEPTH, 1);
  auto draw = [&](CVertexBuffer* vb, const CMatrix& world) {
    if (!vb) return;
    Render.LoadWorldMatrix(world);
    e->setMatrix("WORLD", world);
    Render.SetVertexBuffer(vb);
    Render.DrawVertexBuffer();
  };
  for (int n = 0; n < s->nbAddedObjects && n < QOR_MAX_OBJECTS; n++)
    if (s->AddedObjects[n] && s->AddedVisible[n]) draw(s->AddedVB[n], s->AddedObjects[n]->M);
  if (v[5].value_int)
    for (int k = 0; k < s->nbClones && k < QOR_MAX_CLONES; k++) {
      const QORClone& cl = s->Clones[size_t(k)];
      if (cl.type == 2 && cl.object >= 0 && cl.object < s->nbAddedObjects) draw(s->AddedVB[cl.object], cl.world);
    }
  Render.SetEffect(nullptr);
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kRows[] = {
    {"drawRenderShadows", as_int<render_shadows>},
    {"drawRenderShadowsBuiltIn", as_int<render_shadows_builtin>},
    {"setDynamicLightParams", as_int<set_dynamic_light_params>},
    {"setDynamicLightParamsNames", as_int<set_dynamic_light_params_names>},
    {"drawRenderSetMulti", as_int<set_multi>},
    {"drawRenderSetExteriorMulti", as_int<set_exterior_multi>},
    {"drawRenderSetLight", as_int<set_light>},
    {"drawRenderSetRef", as_int<set_ref>},
    {"setDaylightDistance", as_int<set_daylight_distance>},
    {"getLightExterior", as_int<light_exterior>},
    {"forceShadowMapDistance", as_int<force_shadow_map_distance>},
    {"distanceShadowsBuiltIn", as_int<builtin_shadow_distance>},
    {"setSecondaryFourty", as_int<secondary_fourty>},
    {"setTextureFourty", as_int<texture_fourty>},
    {"setTextureShadowMap", as_int<texture_shadow_map>},
    {"setTextureReflection", as_int<texture_reflection>},
    {"toggleDrawClones", as_int<draw_clones>},
    {"toggleDrawClonesInShadows", as_int<clone_switch<&QORDrawFrame::clonesInShadowMap>>},
    {"toggleDrawClonesInShadowsFourty", as_int<clone_switch<&QORDrawFrame::clonesInFourty>>},
    {"secondarySceneDrawClones", as_int<secondary_draw_clones>},
    {"drawExteriorReflectionOcclusion", as_int<frame_rows::FiniteFloat<&QORDrawFrame::exteriorReflectionOcclusion>>},
    {"drawExteriorReflections", as_int<frame_rows::Switch<&QORDrawFrame::noExteriorReflections, frame_rows::On::WhenZero>>},
    {"calculateExteriorShadows", as_int<frame_rows::Switch<&QORDrawFrame::noExteriorShadows, frame_rows::On::WhenZero>>},
    {"activateLOD", as_int<activate_lod>},
    {"setOcclusionAgressive", as_int<frame_rows::Switch<&QORDrawFrame::aggressiveOcclusion, frame_rows::On::WhenOne>>},
    {"setShadowsLength", as_int<shadows_length>},
    {"setShadowsPenumbra", as_int<shadows_penumbra>},
    {"resetShaders", as_int<nothing>},
    {"setShadowMappingPrecision", as_int<shadow_map_precision>},
    {"shadowMatrixProjection", as_int<shadow_projection>},
    {"planeMatrixProjection", as_int<plane_projection>},
    {"frustumMatrixProjection", as_int<frustum_projection>},
    {"heightmapSceneDraw", as_int<heightmap_scene_draw>},
};

constexpr FloatRow kFloatRows[] = {
    {"getDaylightDistance", as_float<daylight_distance>},
};

}  // namespace

void ShadowRowsInstall() {
  qor::registry::bind_builtins(kRows);
  qor::registry::bind_builtins(kFloatRows);
}
