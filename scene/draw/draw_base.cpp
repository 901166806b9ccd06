// The frame set-up of the whole-scene draw, the draw order of the added
// objects, the ambient passes of the world and the base pass preparation:
// daylight marks and the placement of the registered secondary scenes.
#include <atomic>
#include <cmath>
#include <cstdio>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_contexts.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_contexts.h"
#include "scene/effect_slots.h"
#include "scene/secondary.h"

// Texture base of the scene being drawn, read by the effect contexts.
int TAG_SMOOTH_DECALNT = 0;

namespace qor_draw {

namespace {

template <class F>
void each_registered(QOR& s, F f) {
  for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next)
    if (e->data && e->data->scene && e->data->scene != &s) f(*e->data);
}

// Context functions of the six effect contexts: bind the group's texture
// (and its bump map 448 slots on) and answer whether the group is drawn.
void bind_tex_bump(CVertexBuffer* vb, int nt, bool bump) {
  if (!vb) return;
  vb->setTexture("Tex", nt + TAG_SMOOTH_DECALNT);
  if (bump) vb->setTexture("Bump", nt + QOR_TEXTURE_SLOTS);
}
bool smoothing_set00(CVertexBuffer* vb, int nt, int, int) {
  bind_tex_bump(vb, nt, true);
  return true;
}
bool smoothing_settex(CVertexBuffer* vb, int nt, int, int) {
  bind_tex_bump(vb, nt, false);
  return true;
}
template <int Bit>
bool smoothing_bit(CVertexBuffer* vb, int nt, int, int flags) {
  if (!(flags & Bit)) return false;
  bind_tex_bump(vb, nt, true);
  return true;
}
bool smoothing_set_ambient(CVertexBuffer* vb, int nt, int, int) {
  bind_tex_bump(vb, nt, true);
  return true;
}

void reset_contexts(QORDrawFrame& f) {
  f.ctxSmoothing00.reset();
  f.ctxSmoothing00.setContextFunction(smoothing_set00);
  f.ctxSmoothingTex.reset();
  f.ctxSmoothingTex.setContextFunction(smoothing_settex);
  f.ctxSmoothing1.reset();
  f.ctxSmoothing1.setContextFunction(smoothing_bit<1>);
  f.ctxSmoothing2.reset();
  f.ctxSmoothing2.setContextFunction(smoothing_bit<2>);
  f.ctxSmoothing4.reset();
  f.ctxSmoothing4.setContextFunction(smoothing_bit<4>);
  f.ctxSmoothingAmbient.reset();
  f.ctxSmoothingAmbient.setContextFunction(smoothing_set_ambient);
}

void choose_slots(QOR& s, QORDrawFrame& f, int technique) {
  const bool bump = s.Settings.waterEffect[1] != 0;
  f.EffectWater = f.EffectWater2 = Slot(s, bump ? EFFECT_SCRIPT_WATER_BUMP : EFFECT_SCRIPT_WATER_BASIC);
  f.EffectWaterAmb = Slot(s, bump ? EFFECT_SCRIPT_WATER_AMB_BUMP : EFFECT_SCRIPT_WATER_AMB_BASIC);
  if (technique >= 2)
    f.EffectWaterOne = Slot(s, bump ? EFFECT_SCRIPT_WATER_ONE_BUMP : EFFECT_SCRIPT_WATER_ONE_BASIC);
  if (technique == 3)
    f.EffectWaterOneSoft = Slot(s, bump ? EFFECT_SCRIPT_WATER_ONE_SOFT_BUMP : EFFECT_SCRIPT_WATER_ONE_SOFT_BASIC);
  f.EffectBump2 = Slot(s, EFFECT_SCRIPT_BUMP2_BASIC);
  f.EffectBumpWO = Slot(s, EFFECT_SCRIPT_BUMPWO_BASIC);
  f.EffectBumpWOA = Slot(s, EFFECT_SCRIPT_BUMPWO_A_BASIC);
  f.EffectBumpWOD = Slot(s, EFFECT_SCRIPT_BUMPWO_D_BASIC);
  if (technique >= 2) {
    f.EffectBumpWODMix = Slot(s, technique == 2 ? EFFECT_SCRIPT_BUMPWO_D_MIX_ONE : EFFECT_SCRIPT_BUMPWO_D_MIX_ONE_SOFT);
    f.EffectBumpWODMixMorph =
        Slot(s, technique == 2 ? EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE : EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE_SOFT);
  }
  f.EffectBumpWOMorph = Slot(s, EFFECT_SCRIPT_BUMPWO_MORPH_BASIC);
  f.EffectBumpWOAMorph = Slot(s, EFFECT_SCRIPT_BUMPWO_A_MORPH_BASIC);
  f.EffectBumpWODMorph = Slot(s, EFFECT_SCRIPT_BUMPWO_D_MORPH_BASIC);
  f.EffectBumpEnvmap = Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_BASIC);
  f.EffectBumpEnvmapMorph = Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC);
  f.EffectMorphEmpty = Slot(s, EFFECT_SCRIPT_MORPH_EMPTY_BASIC);
  f.EffectMorphPlain = Slot(s, EFFECT_SCRIPT_MORPH_PLAIN_BASIC);
  f.EffectAdded = f.EffectAddedMorph = nullptr;
}

// The active slots of a secondary scene hold the primary's holders.
void copy_slots(const QORDrawFrame& from, QORDrawFrame& to) {
  to.EffectWater = from.EffectWater;
  to.EffectWater2 = from.EffectWater2;
  to.EffectWaterAmb = from.EffectWaterAmb;
  to.EffectWaterOne = from.EffectWaterOne;
  to.EffectWaterOneSoft = from.EffectWaterOneSoft;
  to.EffectBump2 = from.EffectBump2;
  to.EffectBumpWO = from.EffectBumpWO;
  to.EffectBumpWOA = from.EffectBumpWOA;
  to.EffectBumpWOD = from.EffectBumpWOD;
  to.EffectBumpWODMix = from.EffectBumpWODMix;
  to.EffectBumpWOMorph = from.EffectBumpWOMorph;
  to.EffectBumpWOAMorph = from.EffectBumpWOAMorph;
  to.EffectBumpWODMorph = from.EffectBumpWODMorph;
  to.EffectBumpWODMixMorph = from.EffectBumpWODMixMorph;
  to.EffectBumpEnvmap = from.EffectBumpEnvmap;
  to.EffectBumpEnvmapMorph = from.EffectBumpEnvmapMorph;
  to.EffectMorphEmpty = from.EffectMorphEmpty;
  to.EffectMorphPlain = from.EffectMorphPlain;
  to.EffectAdded = from.EffectAdded;
  to.EffectAddedMorph = from.EffectAddedMorph;
}

int frame_effects(QOR& s, const QORDrawFrame& f, int technique, CVertexBuffer** out) {
  int n = 0;
  out[n++] = Slot(s, EFFECT_SCRIPT_AMBIENT);
  out[n++] = Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH);
  if (technique >= 2) {
    out[n++] = Slot(s, EFFECT_SCRIPT_AMBIENT_ONE);
    out[n++] = Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH_ONE);
    out[n++] = Slot(s, EFFECT_SCRIPT_AMBIENT_FOURTY);
    out[n++] = Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH_FOURTY);
    out[n++] = Slot(s, EFFECT_SCRIPT_BUMPWO_D_AMB);
    out[n++] = Slot(s, EFFECT_SCRIPT_BUMPWO_D_AMB_MORPH);
  }
  out[n++] = f.EffectBumpEnvmap;
  out[n++] = f.EffectBumpEnvmapMorph;
  out[n++] = Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_AMB);
  out[n++] = Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB);
  if (technique < 2) {
    out[n++] = Slot(s, EFFECT_SCRIPT_BUMPWO_D_AMB);
    out[n++] = Slot(s, EFFECT_SCRIPT_BUMPWO_D_AMB_MORPH);
  }
  out[n++] = f.EffectBumpWO;
  out[n++] = f.EffectBumpWOMorph;
  out[n++] = f.EffectBumpWOA;
  out[n++] = f.EffectBumpWOD;
  if (technique >= 2) out[n++] = f.EffectBumpWODMix;
  out[n++] = f.EffectBumpWOAMorph;
  out[n++] = f.EffectBumpWODMorph;
  if (technique >= 2) out[n++] = f.EffectBumpWODMixMorph;
  return n;
}

CVector4 rgb(const CVector4& c) { return CVector4{c.x, c.y, c.z, 1.0f}; }

}  // namespace

// The sweeps of techniques 2 and 3 draw with the unshadowed variants: the
// frame's choice, with the daylight's mixed slots on the plain daylight.
void SweepEffectSlots(Call& c) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  choose_slots(s, f, c.technique);
  f.EffectBumpWODMix = Slot(s, EFFECT_SCRIPT_BUMPWO_D_BASIC);
  f.EffectBumpWODMixMorph = Slot(s, EFFECT_SCRIPT_BUMPWO_D_MORPH_BASIC);
  if (!f.unregistered) each_registered(s, [&](SecondaryScene& r) { copy_slots(f, DrawFrameOf(*r.scene)); });
}

// The object's shader contexts as the passes read them: its ambient, light
// and ambient (the base pass's daylight), light, daylight and shadow-map
// effects in place of the defaults, its vertex and pixel vectors, and the
// ambient pass skipped when its context says so.
static void ObjectContexts(const CObject3D* o, QORObjectDraw& d) {
  d.effect = o ? o->AmbientContext : nullptr;
  d.effectLit = o ? o->LightAndAmbientContext : nullptr;
  d.effectLight = o ? o->LightContext : nullptr;
  d.effectDayLight = o ? o->DaylightContext : nullptr;
  d.effectShadowOne = o ? o->ShadowOneContext : nullptr;
  d.effectShadowFourty = o ? o->ShadowFourtyContext : nullptr;
  d.VSParams = o ? o->VSParams : CVector4{0, 0, 0, 0};
  d.PSParams = o ? o->PSParams : CVector4{0, 0, 0, 0};
  d.skipAmbient = o && o->ContextSlots[CONTEXT_AMBIENT] == CONTEXT_AMBIENT_SKIPPED ? 1 : 0;
}

void FrameSetup(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  c.shadowMania = c.shadowMania < 0 ? 0 : c.shadowMania;
  f.shadowMania = c.shadowMania;
  if (c.technique >= 1) {
    f.frameTarget = api.getState(STATE_RENDER_TARGET);
    for (int32_t& flag : f.shadowMapFlags) flag = 1;
  }
  f.ambientOnlyWorld = 1;
  if (!c.shadowsAndLights && f.drawDaylight) f.ambientOnlyWorld = 0;
  f.drawAddedLight = -1;
  reset_contexts(f);
  api.SetParams(PARAM_ALPHA_TEST, ALPHA_DISABLE);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  api.SetParams(PARAM_TARGET, PASS_RENDER);
  f.frameView = api.ViewMatrix;
  {
    // Unique across scenes and their draw states, so no cache outlives the
    // frame it was made in, even for a draw state made anew at the same
    // address.
    static std::atomic<uint32_t> frames{0};
    f.frameMark = ++frames;
  }
  {
    const float ys = std::fabs(api.EffectProj.m[5]);
    f.framePointSide = ys > 0 ? QOR_POINT_CLOUD_SIZE / ys : 0;
  }
  f.viewMatrix = api.ViewMatrix;
  f.eyePosition = c.eye;
  f.targetPosition = c.target;
  choose_slots(s, f, c.technique);
  if (!f.unregistered) each_registered(s, [&](SecondaryScene& r) { copy_slots(f, DrawFrameOf(*r.scene)); });
  CVertexBuffer* list[24];
  const int n = frame_effects(s, f, c.technique, list);
  ViewProjTo(api, list, n);
  SendContextFrameParameters(s, api);
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) ObjectContexts(s.WorldObjects[i], f.world[i]);
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) ObjectContexts(s.AddedObjects[i], f.added[i]);
  f.materialContextPasses = MaterialContextPasses(s);
  SetupBaseEffects(s);
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) f.world[i].drawTag = 1;
  SetFrame(s);
  for (int i = 0; i < api.LightCount && i < API_LIGHTS; i++) api.DisableLight(i);
  api.SetParams(PARAM_STAGE0_COMBINE, 98);
  api.SetParams(PARAM_STAGE1_COMBINE, 98);
  api.SetAmbient(s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z);
  api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
  PassModeOfFrame(c);
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (s.AddedDrawFlat[i]) DrawAddedFlat(s, i, false, &s);
}

void AddedOrder(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  api.SetTextureTranslate(f.textureBase);
  TAG_SMOOTH_DECALNT = f.textureBase;
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) f.world[i].pvsDepth = f.world[i].drawTag = 0;
  f.addedOrderCount = 0;
  const int n = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
  for (int i = 0; i < n; i++)
    if (s.AddedObjects[i] && s.AddedDrawClass[i] == -1) f.addedOrder[f.addedOrderCount++] = {0.0f, i};
  const int first = f.addedOrderCount;
  for (int i = 0; i < n; i++)
    if (s.AddedObjects[i] && s.AddedDrawClass[i] == 0) {
      const int src = s.AddedInstanceOf[i] >= 0 ? s.AddedInstanceOf[i] : i;
      f.addedOrder[f.addedOrderCount++] = {float(src + 16), i};
    }
  const int sorted = f.addedOrderCount - first;
  for (int i = 0; i < n; i++)
    if (s.AddedObjects[i] && s.AddedDrawClass[i] == 1) f.addedOrder[f.addedOrderCount++] = {0.0f, i};
  if (sorted > 1) QuickSort(f.addedOrder, first, first + sorted - 1);
  api.SetParams(PARAM_BLEND, BLEND_OFF);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  api.SetFixedContextParameters(0, nullptr);
  if (c.technique >= 1) api.SetParams(PARAM_GROUP_LAYERS, PARTS_OPAQUE);
}

void AmbientPasses(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  const bool water = s.Settings.waterEffect[0] != 0;
  if (water) {
    float sx = f.waterAspect.x * 0.5f;
    if (api.IsPrimarySurface()) {
      const float W = float(api.ScreenProjWidth > 0 ? api.ScreenProjWidth : api.RenderWidth);
      if (W > 0) sx = sx * (W + 2 * api.ScreenMargin) / W;
    }
    const CVector scale{sx, f.waterAspect.y * -0.5f, f.waterAspect.z};
    int list[8], n = 0;
    list[n++] = EFFECT_SCRIPT_WATER_AMB_BASIC;
    list[n++] = EFFECT_SCRIPT_WATER_BASIC;
    if (c.technique >= 2) list[n++] = EFFECT_SCRIPT_WATER_ONE_BASIC;
    if (c.technique == 3) list[n++] = EFFECT_SCRIPT_WATER_ONE_SOFT_BASIC;
    list[n++] = EFFECT_SCRIPT_WATER_AMB_BUMP;
    list[n++] = EFFECT_SCRIPT_WATER_BUMP;
    if (c.technique >= 2) list[n++] = EFFECT_SCRIPT_WATER_ONE_BUMP;
    if (c.technique == 3) list[n++] = EFFECT_SCRIPT_WATER_ONE_SOFT_BUMP;
    for (int k = 0; k < n; k++) {
      CVertexBuffer* e = Slot(s, list[k]);
      if (!e) continue;
      e->setVector4("PARAMS3", f.waterParams3);
      e->setVector4("PARAMS2", f.waterParams2);
      e->setVector4("PARAMS", f.waterParams);
      e->setRGB("SCALE", scale.x, scale.y, scale.z);
      e->setMatrixViewProj("VIEWPROJ");
    }
    if (c.technique >= 2) {
      const int lit[4] = {EFFECT_SCRIPT_WATER_ONE_BASIC, EFFECT_SCRIPT_WATER_ONE_BUMP,
                          EFFECT_SCRIPT_WATER_ONE_SOFT_BASIC, EFFECT_SCRIPT_WATER_ONE_SOFT_BUMP};
      for (int k = 0; k < (c.technique == 3 ? 4 : 2); k++)
        if (CVertexBuffer* e = Slot(s, lit[k])) e->setRGB("Ambient", s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z);
    }
  }
  const bool inv = s.InverseCulling != 0;
  const int plain_cull = inv ? CULL_CCW : CULL_CW, smooth_cull = inv ? CULL_CW : CULL_CCW;
  api.SetParams(PARAM_LIGHTING, 0);
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
  PassModeOfFrame(c);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  const int nw = s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS;
  auto usable = [&](int i) { return s.WorldObjects[i] && f.world[i].enabled && !s.WorldTrees[i]; };
  // Plain objects of other kinds.
  for (int i = 0; i < nw; i++) {
    if (!usable(i) || f.worldSmoothing[i]) continue;
    CObject3D* o = s.WorldObjects[i];
    api.LoadWorldMatrix(o->M);
    const int kind = ObjectKind(o);
    if (kind == 0 || kind == 55) continue;
    api.SetParams(PARAM_CULL, plain_cull);
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_OPAQUE);
    api.SetParams(PARAM_LIGHTING, 0);
    api.SetParams(PARAM_DEPTH, DEPTH_ON);
    DrawWith(api, s.WorldVB[i], nullptr, nullptr);
  }
  // Smoothed objects: the ambient effect, or the daylight for kind 2.
  auto ambient_draw = [&](int i, const CVector4& colour) {
    if (f.world[i].skipAmbient) return;
    CObject3D* o = s.WorldObjects[i];
    CVertexBuffer* e = f.world[i].effect ? f.world[i].effect
                                         : WorldEffect(s, i, Slot(s, EFFECT_SCRIPT_AMBIENT),
                                                       Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH));
    api.SetParams(PARAM_CULL, smooth_cull);
    auto params = [&](CVertexBuffer* x) {
      x->setMatrixWorld("WORLD");
      ObjectParams(f, f.world[i], x);
      x->setRGB("Ambient", colour.x, colour.y, colour.z);
    };
    if (e) params(e);
    (void)o;
    DrawWithMaterials(s, api, f.materialContextPasses, CONTEXT_AMBIENT, s.WorldVB[i], e, &f.ctxSmoothingAmbient,
                      params);
  };
  auto lit_draw = [&](int i) {
    CVertexBuffer* e = f.world[i].effectLit ? f.world[i].effectLit
                                            : WorldEffect(s, i, Slot(s, EFFECT_SCRIPT_BUMPWO_D_AMB),
                                                          Slot(s, EFFECT_SCRIPT_BUMPWO_D_AMB_MORPH));
    auto params = [&](CVertexBuffer* x) {
      x->setMatrixWorld("WORLD");
      ObjectParams(f, f.world[i], x);
      x->setVector4("LightDir", CVector4{-s.SunDirection.x, -s.SunDirection.y, -s.SunDirection.z, 0.0f});
      x->setRGB("Color", s.DaylightColor.x, s.DaylightColor.y, s.DaylightColor.z);
      x->setRGB("Ambient", s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z);
    };
    if (e) params(e);
    DrawWithMaterials(s, api, f.materialContextPasses, CONTEXT_LIGHT_AND_AMBIENT, s.WorldVB[i], e, &f.ctxSmoothing00,
                      params);
  };
  auto smoothed_passes = [&](bool second) {
    for (int i = 0; i < nw; i++) {
      if (!usable(i) || f.worldSmoothing[i] != 1 || ObjectKind(s.WorldObjects[i]) > 1) continue;
      api.LoadWorldMatrix(s.WorldObjects[i]->M);
      if (!second) api.SetParams(PARAM_DEPTH, DEPTH_ON);
      ambient_draw(i, s.InteriorColor);
    }
    for (int i = 0; i < nw; i++) {
      if (!usable(i) || f.worldSmoothing[i] != 1 || ObjectKind(s.WorldObjects[i]) != 2) continue;
      CObject3D* o = s.WorldObjects[i];
      api.LoadWorldMatrix(o->M);
      api.SetParams(PARAM_CULL, smooth_cull);
      if (second && water && o->nPlanes >= 1) continue;  // the water surfaces
      if (!second) api.SetParams(PARAM_DEPTH, DEPTH_ON);
      if (f.ambientOnlyWorld || o->nPlanes >= 1) ambient_draw(i, s.AmbientColor);
      else lit_draw(i);
    }
  };
  api.SetParams(PARAM_GROUP_LAYERS, PARTS_OPAQUE);
  smoothed_passes(false);
  api.SetParams(PARAM_GROUP_LAYERS, c.shadowsAndLights ? PARTS_BLENDED : PARTS_ALL);
  api.SetParams(PARAM_LIGHTING, 0);
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  // Plain objects seen directly.
  for (int i = 0; i < nw; i++) {
    if (!usable(i) || f.world[i].pvsDepth != 0 || f.worldSmoothing[i]) continue;
    CObject3D* o = s.WorldObjects[i];
    api.LoadWorldMatrix(o->M);
    const int kind = ObjectKind(o);
    if (kind == 55) continue;
    if (inv) {
      if (kind == 2 && o->nPlanes >= 1) continue;
      api.SetParams(PARAM_CULL, kind == 0 ? CULL_CW : CULL_CCW);
    } else {
      api.SetParams(PARAM_CULL, kind == 0 ? CULL_CCW : CULL_CW);
    }
    DrawWith(api, s.WorldVB[i], nullptr, nullptr);
  }
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_ALPHA_TEST, ALPHA_ENABLE);
  api.SetParams(PARAM_ALPHA_TEST, 16);
  api.SetParams(PARAM_ALPHA_TEST, 257);
  api.SetParams(PARAM_GROUP_LAYERS, PARTS_BLENDED);
  smoothed_passes(true);
  api.SetParams(PARAM_BLEND, BLEND_OFF);
  api.SetParams(PARAM_ALPHA_TEST, ALPHA_DISABLE);
  (void)rgb;
}

// Daylight mark of an added object; `ambientOnly` is the drawing scene's.
static int added_daylight_mark(const QOR& world, const CObject3D* a, int container, bool ambientOnly) {
  int mark = 0;
  if (!ambientOnly) {
    if (container < 0) mark = (a->Attribut & 3) == 2 ? 1 : 0;
    else mark = WorldIndexOk(world, container) && ObjectKind(world.WorldObjects[container]) == 2 ? 1 : 0;
  }
  if (a->Env) {
    int L = -1;
    if (container < 0) L = a->Params[LIGHT_BLOCK_NEAR];
    else if (WorldIndexOk(world, container)) L = world.WorldObjects[container]->Params[LIGHT_BLOCK_LIGHTS];
    mark = (!(a->Attribut & 2) && L < 0) ? 1 : 0;
  }
  return mark;
}

void BasePrepare(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  for (int32_t& d : f.lightDone) d = 0;
  const int nw = s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS;
  const int na = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
  for (int i = 0; i < nw; i++) {
    const CObject3D* o = s.WorldObjects[i];
    QORObjectDraw& d = f.world[i];
    d.lightSlotDone[0] = (o && !f.ambientOnlyWorld && o->nPlanes < 1 && ObjectKind(o) == 2) ? 1 : 0;
    d.lightSlotDone[1] = d.lightSlotDone[2] = 0;
  }
  for (int i = 0; i < na; i++) {
    const CObject3D* a = s.AddedObjects[i];
    QORObjectDraw& d = f.added[i];
    d.lightSlotDone[0] = a ? added_daylight_mark(s, a, SafeContainer(s, s.AddedOwner[i]), f.ambientOnlyWorld) : 0;
    d.lightSlotDone[1] = d.lightSlotDone[2] = 0;
  }
  if (!f.unregistered && s.RegisteredScenes.first) {
    each_registered(s, [&](SecondaryScene& r) {
      QOR& q = *r.scene;
      QORDrawFrame& qf = DrawFrameOf(q);
      qf.eyePosition = c.eye;
      qf.targetPosition = c.target;
      qf.viewMatrix = f.viewMatrix;
      q.ShadowVolumeLength = s.ShadowVolumeLength;
      for (int i = 0; i < QOR_MAX_OBJECTS; i++) r.worldPlaced[i] = r.addedPlaced[i] = nullptr;
      r.placed = 0;
    });
    each_registered(s, [&](SecondaryScene& r) {
      QOR& q = *r.scene;
      q.PlacementPosition = r.baseTranslation;
      q.PlacementVector = r.baseRotation;
      q.PlacementMatrix = r.baseMatrix;
      // The tables hold QOR_MAX_OBJECTS entries: a larger scene is not placed.
      if (q.nbWorldObjects > QOR_MAX_OBJECTS || q.nbAddedObjects > QOR_MAX_OBJECTS) {
        snprintf(f.note, sizeof f.note, "a secondary scene of %d world and %d added objects is too large to place",
                 q.nbWorldObjects, q.nbAddedObjects);
        return;
      }
      if (!r.placedStore) r.placedStore = new CMatrix[2 * QOR_MAX_OBJECTS];
      const uint8_t keep = f.ambientOnlyWorld;
      if (q.nbAddedObjects > 0) f.ambientOnlyWorld = 1;
      CMatrix R;
      R.Id();
      R.RotationDegre(q.PlacementVector);
      R.Translation(q.PlacementPosition);
      QORDrawFrame& qf = DrawFrameOf(q);
      auto place = [&](CObject3D* o, QORObjectDraw& d, CMatrix*& slot, CMatrix* store, int16_t& container,
                       uint8_t& enabled) {
        if (o->Placed != MATRIX_MODE_STORED) {
          o->M.Id();
          o->M.RotationDegre(o->Rot);
          o->M.Translation(o->Coo);
        }
        *store = o->M * R * q.PlacementMatrix;
        slot = store;
        d.enabled = OcclusionM(q, o, 1);
        const int cont = qf.virtualized ? -1 : s.WO_w_added(o->M.getTranslation());
        container = int16_t(cont);
        enabled = uint8_t(d.enabled ? 1 : 0);
        return cont;
      };
      for (int i = 0; i < q.nbWorldObjects; i++) {
        CObject3D* o = q.WorldObjects[i];
        if (!o || !q.WorldTrees[i] || !q.WorldVisible[i]) continue;
        place(o, qf.world[i], r.worldPlaced[i], &r.placedStore[i], r.worldContainer[i], r.worldEnabled[i]);
      }
      for (int i = 0; i < q.nbAddedObjects; i++) {
        CObject3D* a = q.AddedObjects[i];
        if (!a) continue;
        const int cont = place(a, qf.added[i], r.addedPlaced[i], &r.placedStore[QOR_MAX_OBJECTS + i],
                               r.addedContainer[i], r.addedEnabled[i]);
        q.AddedOwner[i] = cont;
        r.addedLightSlotDone[i][0] = uint8_t(added_daylight_mark(s, a, cont, f.ambientOnlyWorld));
        r.addedLightSlotDone[i][1] = r.addedLightSlotDone[i][2] = 0;
      }
      r.placed = 1;
      f.ambientOnlyWorld = keep;
    });
  }
  api.SetParams(PARAM_BLEND, BLEND_OFF);
  api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
  api.SetParams(PARAM_CULL, CULL_CCW);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  f.outdoorPresent = 0;
  if (!AnyDrawnWorldObject(s)) f.outdoorPresent = 1;
  for (int i = 0; i < nw; i++)
    if (DrawnWorldObject(s, i) && ObjectKind(s.WorldObjects[i]) == 2) f.outdoorPresent = 1;
  for (int i = 0; i < na; i++)
    if (s.AddedObjects[i] && !(s.AddedObjects[i]->Radius <= QOR_OUTDOOR_RADIUS)) f.outdoorPresent = 1;
}

}  // namespace qor_draw
