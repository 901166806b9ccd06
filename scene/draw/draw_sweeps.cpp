// The unshadowed light sweeps that end the whole-scene draw: back on the
// drawing surface, every light still pending in lightDone (the daylight
// first, then the render API's lights by number) is added without shadows
// to the smoothed world objects through their light slots, the point
// clouds, clones and skinned objects, the secondary scenes' objects, and
// the added objects of the scene and of its secondary scenes.
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_contexts.h"
#include "scene/scene_run.h"
#include "scene/secondary.h"

namespace qor_draw {

namespace {

int world_count(const QOR& s) { return s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS; }
int added_count(const QOR& s) { return s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS; }

struct Sweep {
  Call& c;
  QOR& s;
  C3DAPIBASE& api;
  QORDrawFrame& f;
  int L = -1;
  int water = -1;  // the water surface of techniques 2 and 3, kept across sweeps

  void set(int state, int value) const { api.SetParams(state, value); }
  void cull() const { set(PARAM_CULL, s.InverseCulling ? CULL_CW : CULL_CCW); }
  void bias() const { set(PARAM_DEPTH_BIAS, c.technique == 0 ? 4 : 0); }
  void object_params(CVertexBuffer* e, int i) const {
    if (!e) return;
    e->setMatrixWorld("WORLD");
    ObjectParams(f, f.world[i], e);
  }
  void draw_world(int i) const {
    if (!s.WorldVB[i]) return;
    api.SetVertexBuffer(s.WorldVB[i]);
    api.DrawVertexBuffer();
  }
  // A smoothed world object takes the sweep when one of its slots holds
  // the light not yet drawn there this frame.
  bool selected(int i) const {
    const CObject3D* o = s.WorldObjects[i];
    const QORObjectDraw& d = f.world[i];
    if (!o || f.worldSmoothing[i] != 1 || d.passTag || !d.enabled) return false;
    int l[3];
    ObjectLights(o, l);
    for (int k = 0; k < 3; k++)
      if (l[k] == L && !d.lightSlotDone[k]) return true;
    return false;
  }
  bool is_water(const CObject3D* o) const { return s.Settings.waterEffect[0] && o->nPlanes >= 1; }

  void water_surface(int i, const CVector4& colour) const {
    api.SetTexture(0, f.waterTexture);
    CVertexBuffer* w = f.EffectWater;
    api.SetEffect(w);
    object_params(w, i);
    if (w) w->setRGB("Color", colour.x, colour.y, colour.z);
    draw_world(i);
    api.SetEffect(nullptr);
    api.SetEffectContext(nullptr);
  }

  void smoothed_objects() {
    for (int i = 0; i < world_count(s); i++) {
      if (!selected(i)) continue;
      CObject3D* o = s.WorldObjects[i];
      const QORObjectDraw& d = f.world[i];
      int l[3];
      ObjectLights(o, l);
      const int kind = ObjectKind(o);
      if (kind > 2) continue;
      api.LoadWorldMatrix(o->M);
      if (kind == 2 && is_water(o)) {
        if (c.technique >= 2) {
          water = i;
        } else if (L == LIGHT_SUN && !s.InverseCulling) {
          set(PARAM_BLEND, BLEND_ADD);
          water_surface(i, s.DaylightColor);
          set(PARAM_BLEND, BLEND_ON);
          set(PARAM_BLEND, BLEND_ADD);  // the sweep's other draws add their light
        }
        continue;
      }
      if (kind == 2 && L == LIGHT_SUN && l[0] == LIGHT_SUN) {
        CVertexBuffer* E =
            d.effectDayLight ? d.effectDayLight : WorldEffect(s, i, f.EffectBumpWOD, f.EffectBumpWODMorph);
        object_params(E, i);
        api.SetEffect(E);
        DaylightDraw(c, i, E, CONTEXT_DAYLIGHT);
      }
      CVertexBuffer* F = d.effectLight ? d.effectLight : WorldEffect(s, i, f.EffectBumpWO, f.EffectBumpWOMorph);
      object_params(F, i);
      api.SetEffect(F);
      // Slot 0 of an outdoor object takes only the daylight.
      for (int k = kind == 2 ? 1 : 0; k < 3; k++)
        if (l[k] >= 0 && l[k] == L) SlotDraw(c, i, k, F, L, CONTEXT_LIGHT);
      api.SetEffect(nullptr);
      api.SetEffectContext(nullptr);
    }
  }

  // The slot number of L among the sorted lights, the last match winning.
  static int slot_of(const int l[3], int L) { return l[2] == L ? 3 : l[1] == L ? 2 : l[0] == L ? 1 : -1; }

  void skinned(QOR& S, int i, int container) {
    CObject3D* o = S.WorldObjects[i];
    const CVector p = o->M.getTranslation();
    int l[3];
    LightSort(s, nullptr, p, container, &l[0], &l[1], &l[2], &s);
    f.drawAddedLight = slot_of(l, L);
    if (f.drawAddedLight == -1) return;
    if (L == LIGHT_SUN && ObjectKind(o) != 2 && !f.outdoorScene) return;
    api.LoadWorldMatrix(o->M);
    WorldObjectTreeDrawing(S, L, i, container, p, 0, 0, &s);
  }

  void other_objects() {
    for (int i = 0; i < world_count(s); i++) {
      const CObject3D* o = s.WorldObjects[i];
      if (o && o->nFaces == 0 && s.WorldVisible[i] == 1 && f.world[i].enabled) DrawPointClouds(s, i, L, 0);
    }
    ClonesDrawingSelfShadows(s, L, false, &s);
    bias();
    for (int i = 0; i < world_count(s); i++)
      if (s.WorldObjects[i] && f.world[i].passTag == 1) skinned(s, i, WorldContainer(s, i));
    if (f.unregistered) return;
    ForEachPlacedSecondary(c, [&](SecondaryScene& r) {
      QOR& S = *r.scene;
      popDataClones(&r);
      ClonesDrawingSelfShadows(S, L, false, &s);
      for (int j = 0; j < world_count(S); j++) {
        if (r.worldEnabled[j] != 1 || !r.worldPlaced[j] || !S.WorldObjects[j]) continue;
        S.WorldObjects[j]->M = *r.worldPlaced[j];
        skinned(S, j, r.worldContainer[j]);
      }
    });
  }

  // Draws added object k of `owner` for the sweep's light through the
  // slot chosen in drawAddedLight; the daylight reaches objects whose
  // first light it is and that stand outdoors.
  void added_draw(QOR& owner, int k, const int l[3]) const {
    CObject3D* A = owner.AddedObjects[k];
    QORDrawFrame& of = DrawFrameOf(owner);
    const CVector q = A->M.getTranslation();
    CMatrix I;
    I.Id();
    if (L == LIGHT_SUN) {
      if (l[0] != LIGHT_SUN || !((A->Attribut & 3) == 2 || f.outdoorScene)) return;
      if (s.InverseCulling == 1) set(PARAM_DEPTH_BIAS, 0);
      of.addedLightMode = 2;
      DrawAddedExt(owner, k, api.LightCount, q, A->M, I, -1, 0, 0, &s);
    } else {
      of.addedLightMode = 2;
      if (f.drawAddedLight >= 1) DrawAdded(owner, k, q, A->M, I, -1, -1, 0, 0, &s);
    }
    of.addedLightMode = 0;
  }

  void added_objects() {
    for (int p = 0; p < 4 && added_count(s) >= 1; p++)
      for (int k = 0; k < added_count(s); k++) {
        CObject3D* A = s.AddedObjects[k];
        if (!A) continue;
        QORObjectDraw& d = f.added[k];
        f.drawAddedLight = f.addedUnlit[k] < 0 ? -1 : 1;
        const int keys = HasKeys(s, k);
        if ((A->Status & 4) || 2 * (A->Env ? 1 : 0) + (keys > 0 ? 1 : 0) != p) continue;
        if (s.AddedVisible[k] != 1 || !d.enabled) continue;
        if (keys > 0) SetMorph(s, k);
        int l[3];
        AddedSlotLights(c, s, k, s.AddedOwner[k], false, l);
        f.drawAddedLight = 0;
        if (A->Env) {
          // An environment-mapped object takes the light once, through its
          // first two slots only, and marks them.
          for (int j = 0; j < 2; j++)
            if (l[j] == L && !d.lightSlotDone[j]) f.drawAddedLight = j + 1, d.lightSlotDone[j] = 1;
        } else {
          for (int j = 0; j < 3; j++)
            if (l[j] == L && !d.lightSlotDone[j]) f.drawAddedLight = j + 1;
        }
        added_draw(s, k, l);
      }
    if (f.unregistered) return;
    ForEachPlacedSecondary(c, [&](SecondaryScene& r) {
      QOR& S = *r.scene;
      for (int k = 0; k < added_count(S); k++) {
        f.drawAddedLight = DrawFrameOf(S).addedUnlit[k] < 0 ? -1 : 1;
        CObject3D* A = InstanceAdded(r, k);
        if (!A || (A->Status & 4)) continue;
        A->M = *r.addedPlaced[k];
        SetMorph(S, k);
        int l[3];
        AddedSlotLights(c, S, k, S.AddedOwner[k], false, l);
        f.drawAddedLight = 0;
        for (int j = 0; j < 3; j++)
          if (l[j] == L && !r.addedLightSlotDone[k][j]) f.drawAddedLight = j + 1;
        added_draw(S, k, l);
      }
    });
  }

  // Techniques 2 and 3 draw the remembered water surface once a sweep is
  // done, by the daylight, over the ambient: its colour is complete here.
  void water_last() {
    if (water < 0 || water >= world_count(s) || !s.WorldObjects[water]) return;
    if (!selected(water) || ObjectKind(s.WorldObjects[water]) != 2) return;
    api.LoadWorldMatrix(s.WorldObjects[water]->M);
    if (!is_water(s.WorldObjects[water]) || L != LIGHT_SUN || s.InverseCulling) return;
    set(PARAM_BLEND, BLEND_ON);
    const CVector4 colour{s.AmbientColor.x + s.DaylightColor.x, s.AmbientColor.y + s.DaylightColor.y,
                          s.AmbientColor.z + s.DaylightColor.z, 1};
    water_surface(water, colour);
    set(PARAM_BLEND, BLEND_ADD);
  }

  void run(int e) {
    L = e == 0 ? LIGHT_SUN : e - 1;
    const bool day = e == 0;
    RunPreShaderHook(f, day ? f.preShaderExterior : f.preShaderLighting, day ? LIGHT_SUN : L, 0, 0, day ? 0 : 1);
    // A hook may have changed the lights: an API light is drawn only while
    // the API still has it.
    if (!day && L >= api.LightCount) return;
    cull();
    bias();
    smoothed_objects();
    cull();
    other_objects();
    cull();
    added_objects();
    if (c.technique >= 2) water_last();
  }
};

}  // namespace

void Sweeps(Call& c, bool afterShadowPhase) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  Sweep w{c, s, api, f};
  if (afterShadowPhase) w.set(PARAM_TARGET, PASS_RENDER);
  if (c.technique >= 2) SweepEffectSlots(c);
  if (c.technique >= 1) {
    BackToDrawingSurface(s, f.frameTarget);
    api.LoadViewMatrix(f.frameView);
  }
  w.set(PARAM_TARGET, PASS_RENDER);
  if (s.InverseCulling && !s.Settings.waterEffect[0]) {
    w.set(PARAM_TARGET, PASS_BOTH);
    w.set(PARAM_STENCIL, STENCIL_EQUAL_ONE);
  }
  w.set(PARAM_DEPTH_BIAS, 0);
  const int n = api.LightCount < API_LIGHTS ? api.LightCount : API_LIGHTS;
  w.set(PARAM_GROUP_LAYERS, PARTS_BLENDED);
  if (n < 0) {
    w.cull();
    w.set(PARAM_GROUP_LAYERS, PARTS_ALL);
    return;
  }
  if (!f.drawDaylight) f.lightDone[0] = -1;
  if (!f.drawLights)
    for (int e = 1; e <= n; e++) f.lightDone[e] = -1;
  w.cull();
  w.set(PARAM_GROUP_LAYERS, PARTS_ALL);
  // The sweeps add their light to what is drawn, testing depth without
  // writing it, as the lit passes do.
  w.set(PARAM_DEPTH, DEPTH_ON);
  w.set(PARAM_DEPTH, DEPTH_WRITEOFF);
  w.set(PARAM_BLEND, BLEND_ADD);
  for (int e = 0; e <= n; e++)
    if (f.lightDone[e] == 0) w.run(e);
  w.set(PARAM_BLEND, BLEND_OFF);
  w.set(PARAM_DEPTH, DEPTH_ON);
}

}  // namespace qor_draw
