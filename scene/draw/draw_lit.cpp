// The per-light lit pass of the shadow phase: the light's marks and hooks,
// its world objects face group by face group through their light slots, and
// the water surfaces of its list. Techniques 0 and 1 restrict the lit draws
// to the unshadowed pixels through the stencil buffer (EQUAL_ZERO) and draw
// a lightmapped object's shadowed remainder (NOT_ZERO); techniques 2 and 3
// draw without stencil states, their receivers reading the maps.
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_contexts.h"
#include "scene/effect_slots.h"
#include "scene/scene_run.h"

namespace qor_draw {

namespace {

// Page offset, within a patch's block of lightmaps, of the colour map of
// each on/off combination of the three light slots (combination 0 has no
// map; the block's second page is the direction map).
constexpr int kCombinationPage[8] = {-1, 0, 2, 3, 4, 5, 6, 7};

// The lightmap of group flags `flags` (its slot combination) with slot bit
// `bit` switched off, from the group's lightmap nl: 0 when no slot is left
// lit, nl itself when the slot did not light the group.
int without_slot(int nl, int flags, int bit) {
  if (nl == 0 || flags == bit) return 0;
  if (flags < 0 || flags > 7 || !(flags & bit)) return nl;
  return nl - kCombinationPage[flags] + kCombinationPage[flags - bit];
}

}  // namespace

int worldpart_without_light_0(int, int, int nl, int, int flags) { return without_slot(nl, flags, 1); }
int worldpart_without_light_1(int, int, int nl, int, int flags) { return without_slot(nl, flags, 2); }

namespace {

struct Lit {
  Call& c;
  QOR& s;
  C3DAPIBASE& api;
  QORDrawFrame& f;
  int m, L;
  bool variantA;

  void set(int state, int value) const { api.SetParams(state, value); }
  int inverse_cull() const { return s.InverseCulling ? CULL_CW : CULL_CCW; }
  // A list index names a world object of the scene as it stands (hooks run
  // between lights and may change the tables).
  CObject3D* object(int i) const {
    if (i < 0 || i >= s.nbWorldObjects || i >= QOR_MAX_OBJECTS) return nullptr;
    return s.WorldObjects[i];
  }
  void object_params(CVertexBuffer* e, const CObject3D* o, int i) const {
    if (!e) return;
    (void)o;
    e->setMatrixWorld("WORLD");
    ObjectParams(f, f.world[i], e);
  }
  // Light L through slot k: the slot's context selects its face groups.
  void slot(int i, int k, CVertexBuffer* e) {
    const CObject3D* o = s.WorldObjects[i];
    int lights[3];
    ObjectLights(o, lights);
    QORObjectDraw& d = f.world[i];
    if (L < 0 || lights[k] != L || d.lightSlotDone[k]) return;
    d.lightSlotDone[k] = 1;
    SlotDraw(c, i, k, e, L, variantA ? CONTEXT_LIGHT : CONTEXT_SHADOW_FOURTY);
  }

  void lightmapped(int i, CObject3D* o) {
    if (!f.world[i].enabled || f.world[i].passTag) return;
    if (variantA) {
      if (m == 2) return;
      set(PARAM_STENCIL, STENCIL_NOT_ZERO);
      set(PARAM_CULL, ObjectKind(o) == 0 ? CULL_CCW : CULL_CW);
      api.SetFixedContextParameters(0, m == 0 ? worldpart_without_light_0 : worldpart_without_light_1);
      // The remainder replaces the shadowed pixels: no light is added.
      set(PARAM_BLEND, BLEND_OFF);
      if (s.WorldVB[i]) {
        api.SetVertexBuffer(s.WorldVB[i]);
        api.DrawVertexBuffer();
      }
      set(PARAM_BLEND, BLEND_ADD);
      api.SetFixedContextParameters(0, nullptr);
      return;
    }
    if (m != 0) return;
    // Until the maps land every light counts as four maps but the daylight.
    const bool one = L < 0;
    const bool morph = o->nKeys > 0;
    CVertexBuffer* e = Slot(s, morph ? (one ? EFFECT_SCRIPT_AMBIENT_MORPH_ONE : EFFECT_SCRIPT_AMBIENT_MORPH_FOURTY)
                                     : (one ? EFFECT_SCRIPT_AMBIENT_ONE : EFFECT_SCRIPT_AMBIENT_FOURTY));
    if (e) {
      if (morph) MorphKeysOf(o, s.WorldVB[i], e);
      e->setMatrixViewProj("VIEWPROJ");
      e->setMatrix("REFLEC", api.ReflectionMatrix);
    }
    api.SetEffectContext(nullptr);
    api.SetEffect(e);
    object_params(e, o, i);
    if (e) e->setRGB("Ambient", s.InteriorColor.x, s.InteriorColor.y, s.InteriorColor.z);
    set(PARAM_DEPTH_BIAS, 2);
    // A world object keeps one buffer for its lightmapped and smoothed draws.
    CVertexBuffer* vb = s.WorldVB[i];
    if (vb) {
      api.SetVertexBuffer(vb);
      api.DrawVertexBuffer();
    }
    set(PARAM_DEPTH_BIAS, 0);
    api.SetEffect(nullptr);
  }

  CVertexBuffer* light_effect(int i) const {
    const QORObjectDraw& d = f.world[i];
    CVertexBuffer* own = variantA ? d.effectLight : d.effectShadowFourty;
    return own ? own : WorldEffect(s, i, f.EffectBumpWO, f.EffectBumpWOMorph);
  }

  void world_objects(const wolight& list) {
    const bool water = s.Settings.waterEffect[0] != 0;
    for (const CElement<int>* e = list.objects.first; e; e = e->next) {
      const int i = e->data;
      CObject3D* o = object(i);
      if (!o) continue;
      QORObjectDraw& d = f.world[i];
      d.drawTag = 1;
      api.LoadWorldMatrix(o->M);
      set(PARAM_GROUP_LAYERS, PARTS_ALL);
      if (f.worldSmoothing[i] != 1) {
        lightmapped(i, o);
        continue;
      }
      if (!d.enabled) continue;
      const int kind = ObjectKind(o);
      if (kind == 2) {
        set(PARAM_CULL, inverse_cull());
        if (variantA) set(PARAM_STENCIL, STENCIL_EQUAL_ZERO);
        if (water && o->nPlanes >= 1) continue;
        int lights[3];
        ObjectLights(o, lights);
        if (L == LIGHT_SUN && lights[0] == LIGHT_SUN && !d.lightSlotDone[0]) {
          d.lightSlotDone[0] = 1;
          CVertexBuffer* own = variantA ? d.effectDayLight : d.effectShadowOne;
          CVertexBuffer* D = own ? own : WorldEffect(s, i, f.EffectBumpWOD, f.EffectBumpWODMorph);
          object_params(D, o, i);
          api.SetEffect(D);
          DaylightDraw(c, i, D, variantA ? CONTEXT_DAYLIGHT : CONTEXT_SHADOW_ONE);
        } else {
          CVertexBuffer* F = light_effect(i);
          object_params(F, o, i);
          api.SetEffect(F);
          slot(i, 1, F);
          slot(i, 2, F);
        }
        if (variantA) set(PARAM_STENCIL, STENCIL_NOT_ZERO);
        api.SetEffect(nullptr);
        api.SetEffectContext(nullptr);
        continue;
      }
      if (kind > 1) continue;
      api.LoadWorldMatrix(o->M);
      set(PARAM_CULL, inverse_cull());
      if (variantA) set(PARAM_STENCIL, STENCIL_EQUAL_ZERO);
      CVertexBuffer* F = light_effect(i);
      object_params(F, o, i);
      api.SetEffect(F);
      for (int k = 0; k < 3; k++) slot(i, k, F);
      api.SetEffect(nullptr);
      api.SetEffectContext(nullptr);
      if (variantA) set(PARAM_STENCIL, STENCIL_NOT_ZERO);
    }
  }

  void water_surfaces(const wolight& list) {
    if (!s.Settings.waterEffect[0] || s.InverseCulling) {
      for (const CElement<int>* e = list.objects.first; e; e = e->next)
        if (object(e->data)) f.world[e->data].drawTag = 1;
      return;
    }
    for (const CElement<int>* e = list.objects.first; e; e = e->next) {
      const int i = e->data;
      CObject3D* o = object(i);
      if (!o) continue;
      QORObjectDraw& d = f.world[i];
      d.drawTag = 1;
      if (f.worldSmoothing[i] != 1 || !d.enabled || ObjectKind(o) != 2 || o->nPlanes < 1) continue;
      d.lightSlotDone[0] = 1;
      CVertexBuffer* w = variantA ? f.EffectWater : f.EffectWater2;
      const int current = api.StageTexture[0];
      if (variantA) {
        set(PARAM_STENCIL, STENCIL_EQUAL_ZERO);
        api.LoadWorldMatrix(o->M);
        set(PARAM_CULL, CULL_CCW);
        api.SetTexture(0, f.waterTexture);
        set(PARAM_BLEND, BLEND_ADD);
      } else {
        set(PARAM_CULL, CULL_CCW);
        api.LoadWorldMatrix(o->M);
        api.SetTexture(0, f.waterTexture);
        api.SetTexture2(current);
      }
      api.SetEffect(w);
      object_params(w, o, i);
      if (w) w->setRGB("Color", s.DaylightColor.x, s.DaylightColor.y, s.DaylightColor.z);
      if (s.WorldVB[i]) {
        api.SetVertexBuffer(s.WorldVB[i]);
        api.DrawVertexBuffer();
      }
      api.SetEffect(nullptr);
      api.SetEffectContext(nullptr);
      if (variantA) {
        set(PARAM_STENCIL, STENCIL_NOT_ZERO);
        set(PARAM_BLEND, BLEND_ON);
      } else {
        api.StageTexture[0] = current;  // the record only
      }
    }
  }
};

}  // namespace

void LitPass(Call& c, int m, int L, const wolight& objects) {
  Lit p{c, *c.scene, *c.api, *c.f, m, L, c.technique <= 1};
  QORDrawFrame& f = *c.f;
  C3DAPIBASE& api = *c.api;
  const int t = c.technique;
  if (t == 1) {
    p.set(PARAM_TARGET, PASS_BOTH);
    p.set(PARAM_STENCIL, STENCIL_NOT_ZERO);
    p.set(PARAM_SPARE_FLAG, 0);
    p.set(PARAM_ALPHA_TEST, ALPHA_DISABLE);
    p.set(PARAM_DEPTH_BIAS, 0);
  }
  const bool exterior = L < 0;
  auto hook = [&] {
    globalActualLight = exterior ? LIGHT_SUN : 1;
    RunPreShaderHook(f, exterior ? f.preShaderExterior : f.preShaderLighting, exterior ? LIGHT_SUN : L, 1, 0,
                     exterior ? 0 : 1);
  };
  if (p.variantA) {
    MarkLightDone(c, L);
    hook();
  } else {
    hook();
    MarkLightDone(c, L);
  }
  // A hook may have changed the light count: the light's record is read
  // only while L still names an API light.
  if (L >= api.LightCount || L >= API_LIGHTS) p.L = L = -1;
  if (t == 0) p.set(PARAM_DEPTH_BIAS, 4);
  if (!p.variantA) p.set(PARAM_DEPTH_BIAS, 0);
  p.set(PARAM_DEPTH, DEPTH_ON);
  p.set(PARAM_DEPTH, DEPTH_WRITEOFF);
  if (!p.variantA) p.set(PARAM_TARGET, PASS_RENDER);
  // The receivers add their light to the base pass.
  p.set(PARAM_BLEND, BLEND_ADD);
  p.world_objects(objects);
  if (t == 0) p.set(PARAM_DEPTH_BIAS, 0);
  // The stencil techniques light the clones where the volumes or the marks
  // left the stencil clear: the world objects' groups may end on their
  // shadowed remainder (NOT_ZERO), which would light a clone only inside
  // its shadow.
  if (t <= 1) p.set(PARAM_STENCIL, STENCIL_EQUAL_ZERO);
  LitClones(c, L);
  RunScriptHook(f.preShaderAfterClones);
  if (t == 1) p.set(PARAM_DEPTH_BIAS, 0), p.set(PARAM_STENCIL, STENCIL_EQUAL_ZERO);
  if (t == 0) p.set(PARAM_STENCIL, STENCIL_EQUAL_ZERO);
  if (!p.variantA) p.set(PARAM_DEPTH_BIAS, 0);
  LitSkinned(c, L);
  if (!f.unregistered) LitSecondaryObjects(c, L, false);
  if (t == 0) p.set(PARAM_STENCIL, STENCIL_NOT_ZERO);
  p.set(PARAM_DEPTH_BIAS, 0);
  p.set(PARAM_CULL, p.inverse_cull());
  if (t == 1) p.set(PARAM_STENCIL, STENCIL_EQUAL_ZERO);
  LitPointClouds(c, L);
  if (t == 1) p.set(PARAM_STENCIL, STENCIL_NOT_ZERO);
  LitAdded(c, L);
  RunScriptHook(f.preShaderAfterTime);
  if (!f.unregistered) {
    LitSecondaryObjects(c, L, true);
    p.set(PARAM_DEPTH_BIAS, 0);
    p.set(PARAM_CULL, t == 0 ? p.inverse_cull() : CULL_CCW);
    LitSecondaryAdded(c, L);
  }
  if (t != 1) p.set(PARAM_DEPTH_BIAS, 0);
  p.set(PARAM_DEPTH, DEPTH_ON);
  p.set(PARAM_DEPTH, DEPTH_WRITEOFF);
  if (!p.variantA) p.set(PARAM_TARGET, PASS_RENDER);
  p.set(PARAM_GROUP_LAYERS, PARTS_ALL);
  p.water_surfaces(objects);
  p.set(PARAM_GROUP_LAYERS, PARTS_ALL);
}

}  // namespace qor_draw
