// Drawing a vertex buffer: the built-in effect chosen by vertex format and
// flags with its standard parameters, material groups drawn in up to three
// blend layers with per-group texture bindings and callbacks, and the
// restore of culling and blending afterwards.
#include <cmath>
#include <cstring>

#include "foundation/checked.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/builtin_effects.h"
#include "render/api/volume_reach.h"
#include "render/shader/vertexprogram.h"

namespace {

// Texture kinds of the association slots.
enum TextureKind {
  KIND_NT = 1, KIND_NT2 = 2, KIND_NL = 3, KIND_NLV = 4, KIND_BUMP = 5, KIND_STAGE0 = 6,
  KIND_STAGE7 = 13, KIND_NTPLUSONE = 14, KIND_BUMPPLUSONE = 15, KIND_DISPLACE = 16,
  KIND_HORIZON = 17,
};

// Callback types as numbered by SetFixedContextParameters.
enum { CB_FILTER = -1, CB_0 = 0, CB_1, CB_2, CB_3, CB_4, CB_5 };

constexpr float kDefaultPower = 20.0f;
constexpr int kMaxCollectedLights = 64;
constexpr int kQueryLights = 64;

bool is_secondary_texture(int t) { return t <= -1 && t >= -API_SECONDARY; }

CVector4 as_vector(const CVector& v, float w) { return {v.x, v.y, v.z, w}; }

CVector normalised(CVector v) {
  v.Normalise();
  return v;
}

CVector camera_position(const C3DAPIBASE& api) {
  CMatrix inv;
  inv.Inverse4x4(api.ViewMatrix);
  return inv.getTranslation();
}

// ---------------------------------------------------------------- lights

struct LightDistance {
  int n;
  float d;
};

// Increasing distance; equal distances keep their order.
void sort_lights(LightDistance* l, int count) {
  for (int i = 1; i < count; i++) {
    const LightDistance x = l[i];
    int j = i;
    for (; j > 0 && x.d < l[j - 1].d; j--) l[j] = l[j - 1];
    l[j] = x;
  }
}

int closest_light(const C3DAPIBASE& api, int skip, const CVector& p) {
  LightDistance l[kQueryLights];
  int count = 0;
  for (int i = 0; i < kQueryLights; i++) {
    if (i == skip || api.Lights[i].Enabled != 1) continue;
    l[count++] = {i, (api.Lights[i].Position - p).NormeCarree()};
  }
  sort_lights(l, count);
  return count ? l[0].n : -1;
}

// The enabled lights of the whole table, first 64 collected, nearest first.
int nearest_lights(const C3DAPIBASE& api, const CVector& p, LightDistance* out) {
  int count = 0;
  for (int i = 0; i < API_LIGHTS && count < kMaxCollectedLights; i++) {
    const LightRecord& l = api.Lights[i];
    if (!l.Enabled) continue;
    out[count++] = {i, l.Directional ? l.Position.Norme() : (l.Position - p).Norme()};
  }
  sort_lights(out, count);
  return count;
}

// "LIGHT1".."LIGHT8" and "COUL1".."COUL8" from the eight nearest lights; the
// unused ones sit at the object with no colour.
void bind_effect_lights(const C3DAPIBASE& api, CVertexBuffer* e, const CVector& p) {
  LightDistance l[kMaxCollectedLights];
  const int count = nearest_lights(api, p, l);
  CVector positions[EFFECT_LIGHTS], colours[EFFECT_LIGHTS];
  for (int i = 0; i < EFFECT_LIGHTS; i++) {
    if (i >= count) {
      positions[i] = p;
      colours[i] = {0, 0, 0};
      continue;
    }
    const LightRecord& light = api.Lights[l[i].n];
    positions[i] = light.Directional ? p - 100.0f * light.Position : light.Position;
    colours[i] = {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b};
  }
  SetEffectLightPoints(e, positions, colours);
}

// "vecLight1".."vecLight3" from the buffer's light numbers, each only when it
// names a loaded light; "vecVar1".."vecVar3" cleared.
void bind_bump_lights(const C3DAPIBASE& api, CVertexBuffer* e, const CVertexBuffer* vb) {
  static const char* const kLight[3] = {"vecLight1", "vecLight2", "vecLight3"};
  static const char* const kVar[3] = {"vecVar1", "vecVar2", "vecVar3"};
  const int loaded = api.LightCount < API_LIGHTS ? api.LightCount : API_LIGHTS;
  for (int i = 0; i < 3; i++) {
    const int n = vb->LightNumbers[i];
    if (qor::in_range(n, loaded)) e->setVector4(kLight[i], as_vector(api.Lights[n].Position, 0));
    e->setVector4(kVar[i], {0, 0, 0, 0});
  }
}

float material_power(const C3DAPIBASE& api, int t) {
  const CTextureAPI* tex = api.Textures->get(t);
  return tex && tex->Material ? float(tex->Material->Power) : kDefaultPower;
}

bool texture_exists(const C3DAPIBASE& api, int t) {
  return qor::in_range(t, API_TEXTURE_SLOTS) && api.Textures->is(t);
}

// Texture id of a main-container number: its GPU id, 0 when the slot is
// empty; a secondary surface as its raw number; anything else none.
int texture_id(const C3DAPIBASE& api, int t) {
  if (is_secondary_texture(t)) return t;
  const CTextureAPI* tex = t >= 0 ? api.Textures->get(t) : nullptr;
  return tex ? tex->getApiID() : 0;
}

int lightmap_id(const C3DAPIBASE& api, int t) {
  const CTextureAPI* tex = t >= 0 ? api.Lightmaps->get(t) : nullptr;
  return tex ? tex->getApiID() : 0;
}

// ---------------------------------------------------------------- built-in choice

bool is_lit_effect(const CVertexBuffer* e) {
  for (const CVertexBuffer* lit :
       {&effect_hll_TNL, &effect_hll_TNL_alphatest, &effect_hll_TNL_morph,
        &effect_hll_TNL_morph_alphatest, &effect_hll_TNL_specular, &effect_hll_TNL_specular_alphatest,
        &effect_hll_TNL_specular_morph, &effect_hll_TNL_specular_morph_alphatest})
    if (e == lit) return true;
  return false;
}

CVertexBuffer* lit_effect(bool specular, bool morph, bool alpha) {
  static CVertexBuffer* const kPlain[4] = {&effect_hll_TNL, &effect_hll_TNL_alphatest,
                                           &effect_hll_TNL_morph, &effect_hll_TNL_morph_alphatest};
  static CVertexBuffer* const kSpecular[4] = {
      &effect_hll_TNL_specular, &effect_hll_TNL_specular_alphatest, &effect_hll_TNL_specular_morph,
      &effect_hll_TNL_specular_morph_alphatest};
  const int k = (morph ? 2 : 0) + (alpha ? 1 : 0);
  return specular ? kSpecular[k] : kPlain[k];
}

CVertexBuffer* multi_effect(bool stage0_adds, bool stage1_adds, bool alpha) {
  static CVertexBuffer* const kMulti[8] = {
      &effect_hll_multi00, &effect_hll_multi00_at, &effect_hll_multi01, &effect_hll_multi01_at,
      &effect_hll_multi10, &effect_hll_multi10_at, &effect_hll_multi11, &effect_hll_multi11_at};
  return kMulti[(stage0_adds ? 4 : 0) + (stage1_adds ? 2 : 0) + (alpha ? 1 : 0)];
}

CVertexBuffer* compiled(CVertexBuffer* e) {
  SetBUILTINVertexBuffer(e);
  return e;
}

}  // namespace

// ---------------------------------------------------------------- setters and queries

void C3DAPIBASE::SetVertexBuffer(CVertexBuffer* vb) {
  if (!DrawingLines) UpdateLines();
  if (LodEnabled && vb && vb->LodReplacement) vb = vb->LodReplacement;
  CurrentVertexBuffer = vb;
}

void C3DAPIBASE::SetFixedContextParameters(int type, FixedContextCallback fn) {
  if (type >= -1 && type <= 5) FixedContextCallbacks[type + 1] = fn;
}

void C3DAPIBASE::SetPointCloud(int t, const CVector& size) {
  CVertexBuffer* e = compiled(&effect_hll_point_cloud);
  CurrentEffect = e;
  const CMatrix world_view = WorldMatrixCopy * EffectView;
  e->setMatrix("MODEL", world_view * EffectProj);
  e->setMatrix("WORLDVIEW", world_view);
  e->setRGB("PSIZE", size.x, size.y, size.z);
  e->setTexture("Tex", BindableTexture(t));
}

int BindableTexture(int t) { return t >= 0 || is_secondary_texture(t) ? t : API_TEXTURE_SLOTS; }

int GetCloserLight(C3DAPIBASE* api, const CVector& p) { return closest_light(*api, -1, p); }

void SetEffectLights(C3DAPIBASE* api, CVertexBuffer* e, const CVector& p) {
  if (api && e) bind_effect_lights(*api, e, p);
}

int GetSecondCloserLight(C3DAPIBASE* api, int n, const CVector& p) { return closest_light(*api, n, p); }

void ShadowVolumePass(C3DAPIBASE* api, CVertexBuffer* e, const CVector& light, float extrusion) {
  if (!api || !e) return;
  const bool alternative = api->getState(STATE_SHADOW_TECHNIQUE) == 0;
  const float near = api->ZNear + 0.1f;
  e->setVector4("VAR", {extrusion, 0, near, 0});
  e->setPoint("Light", light);
  e->setMatrixViewProj("VIEWPROJ");
  // The alternative technique brings the vertices behind the near plane
  // onto it, projected from the light; the simple one leaves them (an
  // identity projection, for an effect that reads it either way).
  const bool reads_near = VertexProgramDefinedVar(e, "PROJNEARPLANE") != 0;
  CMatrix projection;
  projection.Id();
  if (alternative && reads_near) {
    CMatrix inv;
    inv.Inverse4x4(api->ViewMatrix);
    const CVector eye = inv.getTranslation();
    const CVector d = normalised(inv.row(2));
    const CVector q = eye + near * d;
    CPlane plane;
    plane.Init(d.x, d.y, d.z, -d.dot(q));
    if (plane.Distance(light) < 0) plane.Init(-plane.a, -plane.b, -plane.c, -plane.d);
    projection.ShadowProjection(as_vector(light, 1), plane);
  }
  if (reads_near) {
    e->setMatrix("PROJNEARPLANE", projection);
    e->setMatrix("VIEW", api->EffectView);
  }
  e->setMatrix("WORLD", api->WorldMatrixCopy);
  ShadowVolumeCounting(api);
}

void ShadowVolumeCounting(C3DAPIBASE* api) {
  if (!api) return;
  api->SetParams(PARAM_TARGET, 19);
  MTLSetZBufferStencil(12, api->getState(STATE_SHADOW_TECHNIQUE) == 1 ? 108 : 107);
  api->SetParams(PARAM_DEPTH, 1);
  api->SetParams(PARAM_DEPTH, 17);
  api->SetParams(PARAM_CULL, 0);
}

// ---------------------------------------------------------------- the draw

namespace {

// Blending mode 5 (BLEND_ADD): one + one.
constexpr int kBlendModeAdd = 5;

// What one DrawVertexBuffer call works with.
struct DrawCall {
  C3DAPIBASE& api;
  CVertexBuffer* vb;
  CVertexBuffer* builtin = nullptr;  // the chosen built-in effect, or null
  CVertexBuffer* effect = nullptr;   // the effect drawn with
  int saved_blend = RS_UNKNOWN;
  bool stop = false;                 // nothing drawn and nothing restored
  bool outside = false;              // a shadow volume the view clips away whole: states kept, nothing drawn

  int callback(int type, const CIndicesSE* g, int fallback) const {
    FixedContextCallback fn = api.FixedContextCallbacks[type + 1];
    return fn ? fn(g->nt, g->nt2, g->nl, g->nlv, g->part) : fallback;
  }
  bool has_callback(int type) const { return api.FixedContextCallbacks[type + 1] != nullptr; }
  bool stencil_pass() const { return api.getState(STATE_STENCIL_PASS) == 19; }
  bool morph() const { return (vb->Type & VB_MORPH) != 0; }
  CVector object_position() const { return api.WorldMatrixCopy.getTranslation(); }

  void choose();
  void bump(bool displace);
  void envmap();
  bool shadow_volume();
  void by_format();
  void lit();
  void multi();
  void world_viewproj(CVertexBuffer* e) const {
    e->setMatrixWorld("WORLD");
    e->setMatrixViewProj("VIEWPROJ");
  }

  int kind_texture(int kind, const CIndicesSE* g) const;
  void draw_passes() const;
  void draw_groups() const;
  void draw_group(CIndicesSE* g, int pass) const;
  bool bind_bump_group(const CIndicesSE* g) const;
  void bind_context_textures(const CIndicesSE* g) const;
  void write_associations(const CIndicesSE* g, bool per_group_kinds) const;
  void bind_plain_texture(const CIndicesSE* g) const;
};

void DrawCall::choose() {
  const int format = vb->Format;
  if (format == 7 || format == 9) {
    bump(format == 9);
  } else if (vb->Type & VB_ENVMAP) {
    envmap();
  }
  if (vb->Type & VB_EDGES) {
    if (!shadow_volume()) stop = true;
    return;
  }
  if (!builtin) by_format();
}

void DrawCall::bump(bool displace) {
  CVertexBuffer* e;
  if (stencil_pass()) {
    e = compiled(displace ? &effect_hll_bump_mapping_displacement_s : &effect_hll_bump_mapping_s);
  } else if (displace || api.getState(STATE_ANIMATED_BUMP) != 0) {
    e = compiled(displace ? &effect_hll_bump_mapping_displacement : &effect_hll_bump_mapping_anim);
    bind_bump_lights(api, e, vb);
  } else {
    e = compiled(&effect_hll_bump_mapping);
  }
  world_viewproj(e);
  if (displace) e->setPoint("Eye", camera_position(api));
  builtin = e;
}

void DrawCall::envmap() {
  const bool mode2 = api.getState(STATE_ENVMAP_MODE) == 1;
  CVertexBuffer* e = compiled(mode2 ? (morph() ? &effect_hll_envmap2_morph : &effect_hll_envmap2)
                                   : (morph() ? &effect_hll_envmap1_morph : &effect_hll_envmap1));
  const CVector p = object_position();
  const CVector l = normalised(p - vb->ReferencePoint);
  vb->LightDirection = -1.0f * l;
  if (mode2) {
    const char* const names[2] = {"VECLIGHT", "VECLIGHT2"};
    int n = GetCloserLight(&api, p);
    for (int i = 0; i < 2; i++) {
      const CVector v = n >= 0 ? normalised(p - api.Lights[n].Position) : CVector{0, 0, 0};
      e->setVector4(names[i], as_vector(v, 0));
      if (i == 0) n = GetSecondCloserLight(&api, n, p);
    }
    e->setRGB("AMBIENT", api.Ambient[0], api.Ambient[1], api.Ambient[2]);
  } else {
    e->setVector4("VECLIGHT", as_vector(l, 0));
  }
  CMatrix light_view;
  light_view.View({0, 0, 0}, -1.0f * l, 0);
  e->setMatrix("MATLIGHT", light_view);
  if (morph()) e->setFloat("Interpolant", vb->MorphFactor);
  world_viewproj(e);
  e->setPoint("CAMERA", camera_position(api));
  e->setVector4("FactorMap", {1, 1, 0, 0});
  const bool swapped = api.getState(STATE_ENVMAP_ORDER) == 0;
  if (!vb->HasGroups) {
    e->setTexture("Tex", BindableTexture(api.StageTexture[swapped ? 0 : 1]));
    e->setTexture("Env", BindableTexture(api.StageTexture[swapped ? 1 : 0]));
  } else if (!swapped) {
    e->setTexture("Env", BindableTexture(api.StageTexture[0]));
  }
  builtin = e;
}

// The extrusion effect of a shadow-volume buffer; false when the buffer's
// shadow light is not a light of the table.
bool DrawCall::shadow_volume() {
  const LightRecord* light =
      vb->ShadowLight == API_SPARE_LIGHT ? &api.SpareLight : qor::slot(api.Lights, vb->ShadowLight);
  if (!light) return false;
  const bool alternative = api.getState(STATE_SHADOW_TECHNIQUE) == 0;
  CVertexBuffer* e;
  if (alternative)
    e = compiled(morph() ? &effect_hll_stencil_alternative_morph : &effect_hll_stencil_alternative);
  else
    e = compiled(morph() ? &effect_hll_stencil_simple_morph : &effect_hll_stencil_simple);
  ShadowVolumePass(&api, e, light->Position, vb->ShadowExtrusion);
  if (morph()) e->setFloat("Interpolant", vb->MorphFactor);
  builtin = e;
  outside = api.CullShadowVolumes && !morph() &&
            ShadowVolumeOutsideView(api, *vb, light->Position, vb->ShadowExtrusion, alternative);
  return true;
}

void DrawCall::by_format() {
  switch (vb->Format) {
    case 2: {
      CVertexBuffer* e = compiled(&effect_hll_diffuse_nomap);
      e->setMatrixWorldViewProj("MODEL");
      builtin = e;
      break;
    }
    case 0:
    case 1:
    case 3: {
      CVertexBuffer* e = compiled(api.AlphaTestEnabled ? &effect_hll_diffuse_alphatest : &effect_hll_diffuse);
      if (!vb->HasGroups) e->setTexture("Tex", BindableTexture(api.StageTexture[0]));
      world_viewproj(e);
      builtin = e;
      break;
    }
    case 5:
      if (vb->Type & VB_ENVMAP) break;
      if (!api.LightingEnabled) {
        stop = true;
        break;
      }
      lit();
      break;
    case 4:
    case 6:
      multi();
      break;
    default:
      break;
  }
}

void DrawCall::lit() {
  const bool alpha = api.AlphaTestEnabled != 0;
  CVertexBuffer* e = compiled(lit_effect(api.SpecularEnabled, morph(), alpha));
  if (api.SpecularEnabled) e->setPoint("CAMERA", camera_position(api));
  if (morph()) e->setFloat("Interpolant", vb->MorphFactor);
  world_viewproj(e);
  if (!vb->HasGroups) e->setTexture("Tex", BindableTexture(api.StageTexture[0]));
  bind_effect_lights(api, e, object_position());
  e->setRGB("AMBIENT", api.Ambient[0], api.Ambient[1], api.Ambient[2]);
  if (alpha) e->setFloat("ALPHA", api.AlphaReference);
  if (!vb->HasGroups && api.SpecularEnabled) e->setFloat("POWER", material_power(api, api.StageTexture[0]));
  builtin = e;
}

void DrawCall::multi() {
  const bool alpha = api.AlphaTestEnabled != 0;
  CVertexBuffer* e = compiled(multi_effect(api.Stage0AddsDiffuse != 0, api.Stage1AddsSecond != 0, alpha));
  if (!vb->HasGroups) {
    const int lm = api.StageLightmap[0];
    if (lm >= 0) {
      e->setLightmap("Tex1", lm);
      e->setLightmap("Tex2", api.StageLightmap[1]);
    } else {
      e->setTexture("Tex1", BindableTexture(api.StageTexture[0]));
      e->setTexture("Tex2", BindableTexture(api.StageTexture[1]));
    }
  }
  e->setMatrixWorldViewProj("MODEL");
  if (alpha) e->setFloat("ALPHA", api.AlphaReference);
  builtin = e;
}

int DrawCall::kind_texture(int kind, const CIndicesSE* g) const {
  const int nt = g->nt;
  switch (kind) {
    case KIND_NT: return nt + api.TextureTranslate;
    case KIND_NT2: return g->nt2;
    case KIND_NL: return g->nl;
    case KIND_NLV: return g->nlv;
    case KIND_BUMP: return nt + api.BumpTextureOffset;
    case KIND_NTPLUSONE: return nt + api.TextureTranslate + 1;
    case KIND_BUMPPLUSONE: return nt + api.BumpTextureOffset + 1;
    case KIND_DISPLACE: return nt + api.DisplaceTextureOffset;
    case KIND_HORIZON: return nt + api.HorizonTextureOffset;
    default: return kind >= KIND_STAGE0 && kind <= KIND_STAGE7 ? api.StageTexture[kind - KIND_STAGE0] : RS_NO_TEXTURE;
  }
}

// One draw per pass; passes after the first go through the ranged call, the
// only one that names a pass.
void DrawCall::draw_passes() const {
  const int passes = effect->Program->get_pass_count();
  for (int p = 0; p < passes; p++) {
    MTLVertexBuffer* v = vb->Sync();
    MTLVertexBuffer* e = effect->Sync();
    if (api.DrawingLines) {
      if (p == 0) MTLDrawPrimitivesLines(v, e);
    } else if (p == 0) {
      MTLDrawPrimitives(v, e);
    } else {
      MTLDrawPrimitivesRangePass(p, v, 0, vb->nVertices, 0, vb->nIndices, e);
    }
  }
}

void DrawCall::draw_groups() const {
  const int layers = api.getState(STATE_GROUP_LAYERS);
  int first = layers == 2 ? 1 : 0;
  int last = layers == 1 || layers == 2 ? 2 : 0;
  if (first == 0 && !vb->MultiLayer) last = 0;
  const bool set_blend = saved_blend <= 2;
  // An additive pass (a light's share over the base pass) keeps adding,
  // but weighs the alpha-blended layer by its alpha as the base pass does,
  // so a half-transparent face takes half the light.
  const bool additive = saved_blend == kBlendModeAdd;
  const int passes = effect->Program->get_pass_count();
  for (int p = 0; p < passes; p++) {
    for (int k = first; k <= last; k++) {
      if (set_blend) {
        if (k == 0) MTLSetAlphaBlending(false, 0, 0);
        else if (k == 1) MTLSetAlphaBlending(true, 3, 4);
        else MTLSetAlphaBlending(true, 2, 2);
      } else if (additive && k == 1) {
        MTLSetAlphaBlending(true, 3, 2);
      }
      for (CElement<CIndicesSE*>* el = vb->Groups.first; el; el = el->next) {
        CIndicesSE* g = el->data;
        if (g->render_bits == k && g->tag == api.GroupTag) draw_group(g, p);
      }
      if (additive && k == 1) MTLSetAlphaBlending(true, 2, 2);
    }
  }
}

// Bump effects: the filter callback decides; the four (six) textures come
// from the callbacks or the group.
bool DrawCall::bind_bump_group(const CIndicesSE* g) const {
  if (has_callback(CB_FILTER) && callback(CB_FILTER, g, 1) == 0) return false;
  if (stencil_pass()) return true;
  CVertexBuffer* e = effect;
  e->setLightmap("lightmap", callback(CB_0, g, g->nl));
  e->setTexture("tex", BindableTexture(callback(CB_1, g, kind_texture(KIND_NT, g))));
  e->setLightmap("vectors", callback(CB_2, g, g->nlv));
  e->setTexture("bump", BindableTexture(callback(CB_3, g, kind_texture(KIND_BUMP, g))));
  if (vb->Format == 9) {
    e->setTexture("displace", BindableTexture(callback(CB_4, g, kind_texture(KIND_DISPLACE, g))));
    e->setTexture("horizon", BindableTexture(callback(CB_5, g, kind_texture(KIND_HORIZON, g))));
  }
  return true;
}

// Associations of the lightmap and stage kinds, bound by name.
void DrawCall::bind_context_textures(const CIndicesSE* g) const {
  CVertexBuffer* e = effect;
  if (e->AssociationNames[KIND_NL]) e->setLightmap(e->AssociationNames[KIND_NL], g->nl);
  if (e->AssociationNames[KIND_NLV]) e->setLightmap(e->AssociationNames[KIND_NLV], g->nlv);
  for (int k = KIND_STAGE0; k <= KIND_STAGE7; k++)
    if (e->AssociationNames[k]) e->setTexture(e->AssociationNames[k], BindableTexture(kind_texture(k, g)));
}

// Texture ids written straight into the association parameters: the group
// kinds (when asked), the lightmap pages that exist, the stage textures.
void DrawCall::write_associations(const CIndicesSE* g, bool per_group_kinds) const {
  ShaderParameter* const* a = effect->AssociationParameters;
  if (per_group_kinds)
    for (int k : {KIND_NT, KIND_NTPLUSONE, KIND_NT2, KIND_BUMP, KIND_BUMPPLUSONE, KIND_DISPLACE, KIND_HORIZON})
      if (a[k]) a[k]->texture_id = texture_id(api, kind_texture(k, g));
  for (int k : {KIND_NL, KIND_NLV})
    if (a[k] && kind_texture(k, g) >= 0) a[k]->texture_id = lightmap_id(api, kind_texture(k, g));
  for (int k = KIND_STAGE0; k <= KIND_STAGE7; k++)
    if (a[k]) a[k]->texture_id = texture_id(api, kind_texture(k, g));
}

void DrawCall::bind_plain_texture(const CIndicesSE* g) const {
  if (has_callback(CB_0)) {
    effect->setTexture("Tex", BindableTexture(callback(CB_0, g, 0)));
    return;
  }
  const int t = kind_texture(KIND_NT, g);
  if (texture_exists(api, t)) effect->setTexture("Tex", t);
}

void DrawCall::draw_group(CIndicesSE* g, int pass) const {
  CVertexBuffer* e = effect;
  CContextEffectParameters* ctx = api.EffectContext;
  const int format = vb->Format;
  bool draw = true;
  if (format == 7 || format == 9) {
    draw = bind_bump_group(g);
  } else if (builtin && is_lit_effect(builtin)) {
    e->setTexture("Tex", BindableTexture(kind_texture(KIND_NT, g)));
    if (api.SpecularEnabled) e->setFloat("POWER", material_power(api, g->nt));
  } else if (format == 4 || format == 6 || (vb->Type & VB_ENVMAP)) {
    if (ctx) {
      draw = ctx->update(e, g->nt, g->nt2, g->part);
      bind_context_textures(g);
    } else {
      api.MultiTextureShaders(g, e);
      // Names the effect associated with the group's textures (a billboard
      // buffer with two coordinate sets takes its texture so) bind too.
      e->ParametersChanged = 1;
      write_associations(g, true);
    }
  } else if (ctx) {
    draw = ctx->update(e, g->nt, g->nt2, g->part);
    api.DrawVertexBufferSetupSizeDest(e, g);
    e->ParametersChanged = 1;
    write_associations(g, false);
  } else if (builtin && (format == 0 || format == 1 || format == 3)) {
    bind_plain_texture(g);
  } else {
    e->ParametersChanged = 1;
    api.DrawVertexBufferSetupSizeDest(e, g);
    write_associations(g, true);
  }
  if (!draw || g->start_index >= g->end_index) return;
  MTLVertexBuffer* v = vb->Sync();
  MTLVertexBuffer* m = e->Sync();
  if (g->strip)
    MTLDrawPrimitivesRangePassStrip(pass, v, g->start_vertex, g->end_vertex, g->start_index, g->end_index, m);
  else
    MTLDrawPrimitivesRangePass(pass, v, g->start_vertex, g->end_vertex, g->start_index, g->end_index, m);
}

// A grouped buffer is drawn only when no group lacks its texture and some
// group carries the current tag.
bool groups_drawable(const CVertexBuffer* vb, int tag) {
  bool tagged = false;
  for (const CElement<CIndicesSE*>* el = vb->Groups.first; el; el = el->next) {
    if (el->data->nt < 0) return false;
    if (el->data->tag == tag) tagged = true;
  }
  return tagged;
}

// Kind-6 values of SetParams that re-send each blending mode 0..5.
constexpr int kBlendModeValue[6] = {0, 1, 18, 71, 62, 104};

void restore_states(C3DAPIBASE& api, int saved_cull, int saved_blend) {
  api.SetParams(PARAM_CULL, 1);
  api.SetParams(PARAM_CULL, saved_cull == 1 ? 5 : 4);
  api.States[STATE_BLEND].value = -1;
  if (saved_blend >= 0 && saved_blend <= 5) api.SetParams(PARAM_BLEND, kBlendModeValue[saved_blend]);
}

}  // namespace

void C3DAPIBASE::DrawVertexBuffer() {
  CVertexBuffer* vb = CurrentVertexBuffer;
  if (!vb) return;
  SettleQuadBatch();
  if (vb->HasGroups && !groups_drawable(vb, GroupTag)) return;
  FrameCounters[0] += vb->nVertices;
  FrameCounters[1] += vb->nIndices / 3;
  FrameCounters[2] += vb->nIndicesMax / 3;
  FrameCounters[3] += 1;

  DrawCall call{*this, vb};
  const bool own = (vb->Type & VB_EFFECT) != 0;
  if (!own && !CurrentEffect && !DrawingLines) {
    call.choose();
    if (call.stop) return;
  }
  call.saved_blend = getState(STATE_BLEND);
  const int saved_cull = getState(STATE_CULL);

  call.effect = call.builtin ? call.builtin : CurrentEffect ? CurrentEffect : own ? vb : nullptr;
  CVertexBuffer* e = call.effect;
  if (e && e->Program && e->Program->translated && vb->nIndices > 0 && !call.outside) {
    if (vb->HasGroups) call.draw_groups();
    else call.draw_passes();
    e->ParametersChanged = 0;
  }
  if (KeepStatesAfterDraw == 1) return;
  restore_states(*this, saved_cull, call.saved_blend);
}

void C3DAPIBASE::MultiTextureShaders(CIndicesSE* g, CVertexBuffer* e) {
  CVertexBuffer* vb = CurrentVertexBuffer;
  if (!vb) return;
  const DrawCall call{*this, vb};
  // A texture from callback `type`, else number t when it names a texture.
  auto bind = [&](const char* name, int type, int t) {
    if (call.has_callback(type)) e->setTexture(name, BindableTexture(call.callback(type, g, 0)));
    else if (texture_exists(*this, t)) e->setTexture(name, t);
  };
  const int nt = call.kind_texture(KIND_NT, g);
  if (vb->Type & VB_ENVMAP) {
    bind("Tex", CB_1, nt);
    if (getState(STATE_ENVMAP_ORDER) != 0) bind("Env", CB_0, g->nt2);
  } else if (vb->Format == 4) {
    bind("Tex1", CB_0, nt);
    bind("Tex2", CB_1, g->nt2);
  } else if (vb->Format == 6) {
    e->setLightmap("Tex1", call.callback(CB_0, g, g->nl));
    bind("Tex2", CB_1, nt);
  } else {
    bind("Tex1", CB_0, nt);
  }
}

void C3DAPIBASE::DrawVertexBufferSetupSizeDest(CVertexBuffer* e, CIndicesSE* g) {
  const CVertexProgram* program = e->Program;
  if (!program) return;
  if (program->refalpha == RS_UNKNOWN) e->setFloat("REFALPHA", AlphaTestEnabled ? AlphaReference : -SMALLF2);
  if (!program->size_dest_z && !program->size_dest0 && !program->size_dest1) return;
  const DrawCall call{*this, CurrentVertexBuffer};
  // The group texture whose association name is the source name; the last
  // matching kind wins.
  auto source_texture = [&](const char* source, int* t) {
    bool found = false;
    if (!source) return false;
    for (int k : {KIND_NT, KIND_NTPLUSONE, KIND_NT2, KIND_BUMP, KIND_BUMPPLUSONE}) {
      const char* name = e->AssociationNames[k];
      if (name && std::strcmp(name, source) == 0) {
        *t = call.kind_texture(k, g);
        found = true;
      }
    }
    return found;
  };
  auto set_size = [&](const char* vector, const char* source) {
    int t = 0;
    if (!source_texture(source, &t)) return;
    const int w = GetWidthTexture(t), h = GetHeightTexture(t);
    if (w <= 0 || h <= 0) return;  // no such texture: no size to give
    e->setVector4(vector, {float(w), float(h), 1.0f / float(w), 1.0f / float(h)});
  };
  if (program->size_dest_z) set_size("SIZEDESTZ", program->fsr_source0);
  if (program->size_dest0) set_size("SIZEDEST0", program->fsr_source0);
  if (program->size_dest1) set_size("SIZEDEST1", program->fsr_source1);
}
