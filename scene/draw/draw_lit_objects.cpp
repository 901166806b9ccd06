// The lit pass of the objects a light reaches outside its list of world
// objects: the self-shadowed clones, the skinned world objects, the point
// clouds, the added objects in their four groups, and the registered
// secondary scenes (their clones and skinned objects before or after the
// added objects, then their added objects farthest first). Each light slot
// of an object takes its light once per frame; a secondary scene keeps
// those marks per placed instance.
#include <cmath>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_contexts.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_contexts.h"
#include "scene/secondary.h"

namespace qor_draw {

void LightParams(const C3DAPIBASE& api, CVertexBuffer* e, int L) {
  if (!e || L < 0 || L >= API_LIGHTS) return;
  const LightRecord& l = api.Lights[L];
  e->setVector4("Light", CVector4{l.Position.x, l.Position.y, l.Position.z, 1.0f});
  e->setRGB("Color", l.Color[0], l.Color[1], l.Color[2]);
  e->setFloat("Attenuation", l.Attenuation > 0.0f ? 1.0f / l.Attenuation : 1.0f);
  const float r = l.Range > 0.0f ? l.Range : 1.0f;
  e->setVector4("Range", CVector4{r, 0.7f * r, 3.3333333f / r, 0.0f});
}

// Draws world object i's buffer under ctx through effect e, or, when a
// material has a context of this pass, each such material's groups through
// that context: a material's context takes what e has (the object's matrix
// and vectors, the light `light` sets, and the view and projection e was
// given for the frame: the sweeps' surface reset may have changed the API's
// projection since, and the groups drawn through both effects must meet at
// the same depths). e stays the current effect for the callers' next draws.
template <class SetLight>
static void DrawObjectOrMaterials(Call& c, int i, CVertexBuffer* e, CContextEffectParameters* ctx, int pass,
                                  SetLight light) {
  QORDrawFrame& f = *c.f;
  CVertexBuffer* vb = c.scene->WorldVB[i];
  if (!vb) return;
  if (!(f.materialContextPasses & (1u << pass)) || !e) {
    c.api->SetEffectContext(ctx);
    c.api->SetVertexBuffer(vb);
    c.api->DrawVertexBuffer();
    return;
  }
  auto params = [&](CVertexBuffer* x) {
    x->setMatrixWorld("WORLD");
    ObjectParams(f, f.world[i], x);
    light(x);
  };
  const CMatrix viewProj = e->ViewProjCopy;
  DrawWithMaterials(*c.scene, *c.api, f.materialContextPasses, pass, vb, e, ctx, params, &viewProj);
  c.api->SetEffect(e);
}

void SlotDraw(Call& c, int i, int k, CVertexBuffer* e, int L, int pass) {
  QORDrawFrame& f = *c.f;
  CContextEffectParameters* ctx = k == 0 ? &f.ctxSmoothing1 : k == 1 ? &f.ctxSmoothing2 : &f.ctxSmoothing4;
  LightParams(*c.api, e, L);
  DrawObjectOrMaterials(c, i, e, ctx, pass, [&](CVertexBuffer* x) { LightParams(*c.api, x, L); });
}

void DaylightDraw(Call& c, int i, CVertexBuffer* D, int pass) {
  QOR& s = *c.scene;
  auto sun = [&](CVertexBuffer* x) {
    x->setVector4("LightDir", CVector4{-s.SunDirection.x, -s.SunDirection.y, -s.SunDirection.z, 0});
    x->setRGB("Color", s.DaylightColor.x, s.DaylightColor.y, s.DaylightColor.z);
  };
  if (D) sun(D);
  DrawObjectOrMaterials(c, i, D, &c.f->ctxSmoothing1, pass, sun);
}

int WorldContainer(QOR& s, int i) {
  const CObject3D* o = s.WorldObjects[i];
  if (!o) return -1;
  const int w = s.WO_w_added(o->M.getTranslation());
  return w == i ? -1 : SafeContainer(s, w);
}

void AddedSlotLights(Call& c, QOR& owner, int k, int container, bool outdoorFirst, int out[3]) {
  QOR& P = *c.scene;
  CObject3D* A = owner.AddedObjects[k];
  container = SafeContainer(P, container);
  if (c.f->pointShadows) {
    ObjectLights(container >= 0 ? P.WorldObjects[container] : A, out);
    if (outdoorFirst && (A->Attribut & 3) == 2 && DrawFrameOf(owner).added[k].passTag) out[0] = LIGHT_SUN;
  } else {
    LightSort(P, A, A->M.getTranslation(), container, &out[0], &out[1], &out[2], &P);
  }
  for (int j = 0; j < 3; j++) c.f->drawAddedLights[j] = out[j];
}

bool EnterSecondary(Call& c, SecondaryScene& r) {
  if (!r.scene || r.scene == c.scene || !r.placed) return false;
  QOR& S = *r.scene;
  S.PlacementPosition = r.baseTranslation;
  S.PlacementVector = r.baseRotation;
  S.PlacementMatrix = r.baseMatrix;
  if (r.textures) c.api->SetTextureContainer(r.textures);
  if (r.lightmaps) c.api->SetLightmapContainer(r.lightmaps);
  return true;
}

CObject3D* InstanceAdded(SecondaryScene& r, int k) {
  QOR& S = *r.scene;
  CObject3D* A = S.AddedObjects[k];
  if (!A) return nullptr;
  QORDrawFrame& sf = DrawFrameOf(S);
  S.AddedOwner[k] = r.addedContainer[k];
  sf.added[k].enabled = int8_t(r.addedEnabled[k]);
  if (S.AddedVisible[k] != 1 || !sf.added[k].enabled || !r.addedPlaced[k]) return nullptr;
  return A;
}

void LeaveSecondaries(Call& c) {
  QORDrawFrame& f = *c.f;
  if (f.savedTextureContainer) c.api->SetTextureContainer(f.savedTextureContainer);
  if (f.savedLightmapContainer) c.api->SetLightmapContainer(f.savedLightmapContainer);
}

namespace {

void set(Call& c, int state, int value) { c.api->SetParams(state, value); }
bool variant_a(const Call& c) { return c.technique <= 1; }
int world_count(const QOR& s) { return s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS; }
int added_count(const QOR& s) { return s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS; }

// Skinned world object i of S lit by L through each of its sorted lights
// that is L: S is the scene whose objects are drawn, c.scene the scene
// being drawn, whose lights and marks the object takes.
void skinned_object(Call& c, QOR& S, int i, int container, int L) {
  QOR& P = *c.scene;
  CObject3D* o = S.WorldObjects[i];
  const CVector q = o->M.getTranslation();
  int l[3];
  LightSort(P, nullptr, q, container, &l[0], &l[1], &l[2], &P);
  for (int k = 0; k < 3; k++) {
    if (l[k] != L) continue;
    c.f->drawAddedLight = k + 1;
    c.api->LoadWorldMatrix(o->M);
    WorldObjectTreeDrawing(S, l[k], i, container, q, 0, 0, &P);
  }
}

// The draw of one added object A (index k of `owner`) for L through the
// slot its marks leave, first match: a mark set passes the test on.
// Answers the slot drawn (0 none).
template <class Mark>
int draw_added_slot(Call& c, QOR& owner, int k, const int l[3], int L, Mark&& mark, bool secondary) {
  QOR& P = *c.scene;
  QORDrawFrame& of = DrawFrameOf(owner);
  CObject3D* A = owner.AddedObjects[k];
  const CVector q = A->M.getTranslation();
  CMatrix I;
  I.Id();
  const bool late = (A->Status & 4) != 0;
  for (int slot = 0; slot < 3; slot++) {
    if (l[slot] != L || mark(slot)) continue;
    mark(slot) = 1;
    c.f->drawAddedLight = slot + 1;
    if (slot == 0 && L == LIGHT_SUN) {
      if (c.technique == 0 && !secondary) set(c, PARAM_STENCIL, STENCIL_EQUAL_ZERO);
      of.addedLightMode = 1;
      DrawAddedExt(owner, k, c.api->LightCount, q, A->M, I, -1, 0, 0, &P);
    } else {
      // Environment-mapped objects choose their lit effect by the mode:
      // the first light, or a further one.
      if (A->Env && !(secondary && slot > 0)) of.addedLightMode = slot == 0 || !variant_a(c) ? 1 : 2;
      if (!(secondary && late)) DrawAdded(owner, k, q, A->M, I, -1, -1, 0, 0, &P);
    }
    of.addedLightMode = 0;
    return slot + 1;
  }
  return 0;
}

}  // namespace

void LitClones(Call& c, int L) { ClonesDrawingSelfShadows(*c.scene, L, true, c.scene); }

void LitSkinned(Call& c, int L) {
  QOR& s = *c.scene;
  const QORDrawFrame& f = *c.f;
  for (int i = 0; i < world_count(s); i++)
    if (s.WorldObjects[i] && f.world[i].passTag == 1) skinned_object(c, s, i, WorldContainer(s, i), L);
}

void LitPointClouds(Call& c, int L) {
  QOR& s = *c.scene;
  // A point cloud's buffer is made on first use: the count is read again.
  for (int i = 0; i < world_count(s); i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (o && o->nFaces == 0 && s.WorldVisible[i] == 1 && c.f->world[i].enabled) DrawPointClouds(s, i, L, 0);
  }
}

void LitAdded(Call& c, int L) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  const bool a = variant_a(c);
  for (int g = 0; g < 4; g++)
    // This frame's entries of addedOrder only: the positions past the
    // count hold entries of an earlier frame.
    for (int j = 0; j < f.addedOrderCount; j++) {
      const int n = f.addedOrder[j].index;
      if (n < 0 || n >= added_count(s)) continue;
      CObject3D* A = s.AddedObjects[n];
      if (!A || s.AddedVisible[n] != 1 || !f.added[n].enabled) continue;
      const int keys = HasKeys(s, n);
      if (A->Status & 4) continue;
      if ((keys > 0 ? 1 : 0) + 2 * (A->Env ? 1 : 0) != g) continue;
      if (keys > 0) SetMorph(s, n);
      set(c, PARAM_GROUP_LAYERS, PARTS_ALL);
      if (a) set(c, PARAM_STENCIL, STENCIL_NOT_ZERO);
      int l[3];
      AddedSlotLights(c, s, n, s.AddedOwner[n], false, l);
      if (a) set(c, PARAM_STENCIL, STENCIL_EQUAL_ZERO);
      else f.addedLightMode = 0;
      draw_added_slot(c, s, n, l, L, [&](int k) -> int32_t& { return f.added[n].lightSlotDone[k]; }, false);
      if (a) set(c, PARAM_STENCIL, STENCIL_NOT_ZERO);
    }
}

void LitSecondaryObjects(Call& c, int L, bool after) {
  QOR& P = *c.scene;
  for (CElement<SecondaryScene*>* e = P.RegisteredScenes.first; e; e = e->next) {
    SecondaryScene* r = e->data;
    if (!r || (r->drawAfter != 0) != after || !EnterSecondary(c, *r)) continue;
    QOR& S = *r->scene;
    popDataClones(r);
    ClonesDrawingSelfShadows(S, L, true, &P);
    set(c, PARAM_DEPTH_BIAS, 0);
    if (variant_a(c)) set(c, PARAM_STENCIL, STENCIL_EQUAL_ZERO);
    for (int i = 0; i < world_count(S); i++) {
      if (r->worldEnabled[i] != 1 || !r->worldPlaced[i] || !S.WorldObjects[i]) continue;
      S.WorldObjects[i]->M = *r->worldPlaced[i];
      skinned_object(c, S, i, r->worldContainer[i], L);
    }
  }
  LeaveSecondaries(c);
}

void LitSecondaryAdded(Call& c, int L) {
  QOR& P = *c.scene;
  QORDrawFrame& f = *c.f;
  for (CElement<SecondaryScene*>* e = P.RegisteredScenes.first; e; e = e->next) {
    SecondaryScene* r = e->data;
    if (!r || !EnterSecondary(c, *r)) continue;
    QOR& S = *r->scene;
    QORDrawFrame& sf = DrawFrameOf(S);
    // Farthest from the eye first.
    f.secondaryOrderCount = 0;
    for (int k = 0; k < added_count(S); k++) {
      CObject3D* A = S.AddedObjects[k];
      if (!A || !r->addedPlaced[k]) continue;
      A->M = *r->addedPlaced[k];
      const CVector d = A->M.getTranslation() - c.eye;
      f.secondaryOrder[f.secondaryOrderCount++] = {std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), k};
    }
    if (f.secondaryOrderCount > 1) QuickSort(f.secondaryOrder, 0, f.secondaryOrderCount - 1);
    if (c.technique == 0) set(c, PARAM_STENCIL, STENCIL_NOT_ZERO);
    for (int j = 0; j < f.secondaryOrderCount; j++) {
      const int k = f.secondaryOrder[j].index;
      CObject3D* A = InstanceAdded(*r, k);
      if (!A) continue;
      SetMorph(S, k);
      A->M = *r->addedPlaced[k];
      f.drawAddedLight = sf.addedUnlit[k] < 0 ? -1 : 1;
      set(c, PARAM_GROUP_LAYERS, PARTS_ALL);
      if (variant_a(c)) set(c, PARAM_STENCIL, STENCIL_NOT_ZERO);
      int l[3];
      AddedSlotLights(c, S, k, S.AddedOwner[k], true, l);
      if (variant_a(c)) set(c, PARAM_STENCIL, STENCIL_EQUAL_ZERO);
      uint8_t* marks = r->addedLightSlotDone[k];
      int32_t m[3] = {marks[0], marks[1], marks[2]};
      draw_added_slot(c, S, k, l, L, [&](int s) -> int32_t& { return m[s]; }, true);
      for (int s = 0; s < 3; s++) marks[s] = uint8_t(m[s]);
      if (c.technique == 1) set(c, PARAM_STENCIL, STENCIL_NOT_ZERO);
    }
  }
  LeaveSecondaries(c);
}

}  // namespace qor_draw
