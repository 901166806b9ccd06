// The base pass without per-light lighting: the added objects in their draw
// order (opaque groups, then blended ones), the outdoor water surfaces, the
// clones, skinned world objects, point clouds and registered secondary
// scenes, and the choice of how the procedure goes on.
#include <cmath>
#include <utility>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"
#include "scene/secondary.h"

extern int TAG_SMOOTH_DECALNT;
// World object being drawn as a water surface.
int TAG_SMOOTH_WORLDOBJECT = -1;

namespace qor_draw {

namespace {

int sweep_class(QOR& s, int n) {
  const CObject3D* a = s.AddedObjects[n];
  return 2 * (a->Env ? 1 : 0) + (HasKeys(s, n) > 0 ? 1 : 0);
}

// Container test of the normal pass: outside every world object, or in one
// that is enabled or of a kind below 2. A container that names no world
// object counts as outside.
bool normal_container_ok(const QOR& s, const QORDrawFrame& f, int container) {
  container = SafeContainer(s, container);
  if (container < 0) return true;
  return f.world[container].enabled || ObjectKind(s.WorldObjects[container]) < 2;
}

bool reflection_container_ok(const QOR& s, const QORDrawFrame& f, int container) {
  container = SafeContainer(s, container);
  return container < 0 || f.world[container].enabled;
}

bool below_water_cut(const QORDrawFrame& f, const CObject3D* a) {
  if (f.waterLevel <= 0) return true;
  return -(f.waterLevel + f.reflectionPlane.d) > a->YMin;
}

// This frame's entries of addedOrder (addedOrderCount of them: the
// positions past it hold no entry of this frame) that name an added object,
// grouped by sweep class (plain, morphing, environment-mapped, both) and in
// draw order within a class. A draw changes no object's class, so the
// classes are found once for the sweeps that follow.
std::vector<int> sweep_order(QOR& s, const QORDrawFrame& f) {
  std::vector<int> order[4];
  for (int i = 0; i < f.addedOrderCount; i++) {
    const int n = f.addedOrder[i].index;
    if (n < 0 || n >= s.nbAddedObjects || n >= QOR_MAX_OBJECTS || !s.AddedObjects[n]) continue;
    order[sweep_class(s, n)].push_back(n);
  }
  for (int cls = 1; cls < 4; cls++) order[0].insert(order[0].end(), order[cls].begin(), order[cls].end());
  return std::move(order[0]);
}

// Draws the objects of `order` that are shown this frame, class by class.
template <class F>
void sweeps(QOR& s, QORDrawFrame& f, const std::vector<int>& order, F draw) {
  for (const int n : order) {
    CObject3D* a = s.AddedObjects[n];
    if (!a || (a->Status & 4)) continue;
    if (s.AddedVisible[n] != 1 || !f.added[n].enabled) continue;
    draw(n, a);
  }
}

void skinned_objects(Call& c, QOR& q, bool normal, SecondaryScene* from) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  QORDrawFrame& qf = DrawFrameOf(q);
  const int n = q.nbWorldObjects < QOR_MAX_OBJECTS ? q.nbWorldObjects : QOR_MAX_OBJECTS;
  for (int j = 0; j < n; j++) {
    CObject3D* w = q.WorldObjects[j];
    if (!w) continue;
    int container;
    if (from) {
      if (from->worldEnabled[j] != 1) continue;
      from->worldEnabled[j] = 0;
      if (!q.WorldTrees[j] || !q.WorldVisible[j] || !from->worldPlaced[j]) continue;
      container = from->worldContainer[j];
      w->M = *from->worldPlaced[j];
    } else {
      qf.world[j].passTag = 0;
      if (!q.WorldTrees[j] || !q.WorldVisible[j]) continue;
      container = -1;  // the scene's own world objects stand in no other
    }
    const bool ok = normal ? normal_container_ok(s, f, container) : reflection_container_ok(s, f, container);
    if (!ok) continue;
    if (from) from->worldEnabled[j] = 1;
    else qf.world[j].passTag = 1;
    c.api->LoadWorldMatrix(w->M);
    f.drawAddedLight = normal ? 0 : -1;
    WorldObjectTreeDrawing(q, -1, j, container, w->M.getTranslation(), 0, 0, &s);
  }
}

void point_clouds(Call& c) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  for (int j = 0; j < s.nbWorldObjects && j < QOR_MAX_OBJECTS; j++) {
    const CObject3D* o = s.WorldObjects[j];
    if (o && o->nFaces == 0 && s.WorldVisible[j] == 1 && f.world[j].enabled) DrawPointClouds(s, j, -777, 0);
  }
}

void one_secondary(Call& c, SecondaryScene& r, bool normal, uint8_t& savedAmbient, bool& saved) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  QOR& q = *r.scene;
  if (!r.placed) return;  // not placed this frame (registered by a hook since)
  QORDrawFrame& qf = DrawFrameOf(q);
  if (normal) {
    if (!saved) savedAmbient = f.ambientOnlyWorld, saved = true;
    if (q.nbAddedObjects > 0) f.ambientOnlyWorld = 1;
  }
  q.PlacementPosition = r.baseTranslation;
  q.PlacementVector = r.baseRotation;
  q.PlacementMatrix = r.baseMatrix;
  f.secondaryOrderCount = 0;
  const int na = q.nbAddedObjects < QOR_MAX_OBJECTS ? q.nbAddedObjects : QOR_MAX_OBJECTS;
  for (int i = 0; i < na; i++) {
    CObject3D* a = q.AddedObjects[i];
    if (!a || !r.addedPlaced[i]) continue;
    q.AddedOwner[i] = r.addedContainer[i];
    qf.added[i].enabled = r.addedEnabled[i];
    a->M = *r.addedPlaced[i];
    const CVector t = a->M.getTranslation() - c.eye;
    f.secondaryOrder[f.secondaryOrderCount++] = {t.Norme(), i};
    const int cont = SafeContainer(s, r.addedContainer[i]);
    if (cont < 0) {
      a->Params[0] = LIGHT_SUN, a->Params[1] = -1, a->Params[2] = -1;
    } else {
      for (int k = 0; k < 3; k++) a->Params[k] = s.WorldObjects[cont]->Params[k];
    }
    qf.added[i].passTag = 0;
  }
  if (f.secondaryOrderCount > 1) QuickSort(f.secondaryOrder, 0, f.secondaryOrderCount - 1);
  if (r.textures) api.SetTextureContainer(r.textures);
  if (r.lightmaps) api.SetLightmapContainer(r.lightmaps);
  api.SetParams(PARAM_CULL, s.InverseCulling ? CULL_CW : CULL_CCW);
  auto walk = [&](bool reflection) {
    for (int k = 0; k < f.secondaryOrderCount; k++) {
      const int n = f.secondaryOrder[k].index;
      CObject3D* a = q.AddedObjects[n];
      if (!a || (a->Status & 4) || q.AddedVisible[n] != 1 || !qf.added[n].enabled) continue;
      const int cont = q.AddedOwner[n];
      if (reflection) {
        if (!reflection_container_ok(s, f, cont)) continue;
        f.drawAddedLight = -1;
        if (!below_water_cut(f, a)) continue;
      } else {
        if (!normal_container_ok(s, f, cont)) continue;
        f.drawAddedLight = qf.addedUnlit[n] < 0 ? -1 : 0;
      }
      DrawAddedNormal(q, n, &s);
    }
  };
  if (normal && s.Settings.addedShadowPass == 1) {
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_OPAQUE);
    walk(false);
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_BLENDED);
    walk(false);
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
  }
  if (!normal) {
    PassModeOfFrame(c);
  } else {
    api.SetParams(PARAM_TARGET, PASS_RENDER);
  }
  if (!normal && s.Settings.addedShadowPass == 1) {
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
    walk(true);
  }
  f.drawAddedLight = normal ? 0 : -1;
  popDataClones(&r);
  ClonesDrawing(q, &s);
  pushDataClones(&r);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  skinned_objects(c, q, normal, &r);
  if (f.savedTextureContainer) api.SetTextureContainer(f.savedTextureContainer);
  if (f.savedLightmapContainer) api.SetLightmapContainer(f.savedLightmapContainer);
}

void secondary_scenes(Call& c, bool normal) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  if (f.unregistered || !s.RegisteredScenes.first) return;
  uint8_t savedAmbient = f.ambientOnlyWorld;
  bool saved = false;
  for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next)
    if (e->data && e->data->scene && e->data->scene != &s) one_secondary(c, *e->data, normal, savedAmbient, saved);
  if (normal && saved) f.ambientOnlyWorld = savedAmbient;
}

}  // namespace

void BaseAdded(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  const bool inv = s.InverseCulling != 0;
  const int na = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
  if (s.Settings.addedShadowPass == 1 && !inv) {
    api.SetParams(PARAM_CULL, CULL_CCW);
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_OPAQUE);
    for (int i = 0; i < na; i++) {
      CObject3D* a = s.AddedObjects[i];
      if (!a) continue;
      QORObjectDraw& d = f.added[i];
      d.passTag = 0;
      if (!(a->Radius <= QOR_OUTDOOR_RADIUS)) {
        d.passTag = 1;
      } else if (d.enabled && f.outdoorPresent == 1) {
        CVector p = a->M.getTranslation() + d.centreOffset;
        const int cont = SafeContainer(s, s.AddedOwner[i]);
        if (cont < 0 || ObjectKind(s.WorldObjects[cont]) == 2) {
          p.y -= 0.5f;
          if (qor_lighting::ExteriorLighted(s, p) == 1 && ((a->Attribut & 3) == 2 || s.AddedInstanceOf[i] >= 0)) d.passTag = 1;
        }
      }
    }
    auto draw = [&](int n, CObject3D*) {
      if (!normal_container_ok(s, f, s.AddedOwner[n])) return;
      f.drawAddedLight = f.addedUnlit[n] < 0 ? -1 : 0;
      DrawAddedNormal(s, n, &s);
    };
    const std::vector<int> order = sweep_order(s, f);
    sweeps(s, f, order, draw);
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_BLENDED);
    sweeps(s, f, order, draw);
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
  }
  if (c.technique <= 1) {
    const bool water = s.Settings.waterEffect[0] != 0;
    for (int j = 0; j < s.nbWorldObjects && j < QOR_MAX_OBJECTS; j++) {
      CObject3D* o = s.WorldObjects[j];
      if (!o || !f.world[j].enabled || ObjectKind(o) != 2 || f.worldSmoothing[j] != 1 || s.WorldTrees[j]) continue;
      api.LoadWorldMatrix(o->M);
      TAG_SMOOTH_WORLDOBJECT = j;
      api.SetParams(PARAM_CULL, inv ? CULL_CW : CULL_CCW);
      if (!water || o->nPlanes < 1 || inv) continue;
      api.SetTexture(f.waterTexture);
      CVertexBuffer* e = f.EffectWaterAmb;
      if (e) {
        e->setMatrixWorld("WORLD");
        ObjectParams(f, f.world[j], e);
        e->setRGB("Color", s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z);
      }
      DrawWith(api, s.WorldVB[j], e, nullptr);
    }
  }
  if (c.technique == 3) api.SetParams(PARAM_BLEND, BLEND_ON);
  PassModeOfFrame(c);
  api.SetParams(PARAM_CULL, inv ? CULL_CW : CULL_CCW);
  if (s.Settings.addedShadowPass == 1 && inv) {
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
    sweeps(s, f, sweep_order(s, f), [&](int n, CObject3D* a) {
      if (!reflection_container_ok(s, f, s.AddedOwner[n])) return;
      f.drawAddedLight = -1;
      if (!below_water_cut(f, a)) return;
      DrawAddedNormal(s, n, &s);
    });
  }
}

After BaseRest(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  if (!s.InverseCulling) {
    secondary_scenes(c, true);
    f.drawAddedLight = 0;
    ClonesDrawing(s, &s);
    api.SetParams(PARAM_DEPTH_BIAS, 0);
    skinned_objects(c, s, true, nullptr);
    if (!f.drawDaylight && !f.drawLights) {
      point_clouds(c);
      return After::Return;
    }
    if (!c.shadowsAndLights) return After::Sweeps;
    point_clouds(c);
    f.pointShadows = (api.LightCount > 0 && c.shadowMania >= 2) ? 1 : 0;
    return After::Shadows;
  }
  if (c.technique != 1) point_clouds(c);
  f.drawAddedLight = -1;
  ClonesDrawing(s, &s);
  skinned_objects(c, s, false, nullptr);
  secondary_scenes(c, false);
  return After::Sweeps;
}

}  // namespace qor_draw
