// The shadow phase's light tables: which lights the frame draws, each with
// the world objects it reaches, built from the objects' light slots; and
// the per-light frame that visits them in the technique's order.
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/scene_run.h"

int32_t globalActualLight = 0;

namespace qor_draw {

namespace {

// A light number of an object's slot as the tables take it: an API light
// at or past the API's light count names no light.
int slot_light(const C3DAPIBASE& api, int L) {
  if (L >= 0 && (L >= api.LightCount || L >= API_LIGHTS)) return -1;
  return L;
}

bool casts(const C3DAPIBASE& api, int L) { return L >= 0 && L < API_LIGHTS && api.Lights[L].CastsShadow; }

int lights_of(const CObject3D* o, int t) { return o->Params[LIGHT_BLOCK_LIGHTS + t]; }
int own_lights_of(const CObject3D* o, int t) { return o->Params[LIGHT_BLOCK_NEAR + t]; }

}  // namespace

void BuildLightTables(Call& c) {
  QOR& s = *c.scene;
  const C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  // Every table starts the frame empty (table 2 too under technique 1, which
  // never draws it: stale nodes would name objects of an older scene).
  for (QORLightTable& t : f.lightTables) t.Clear();
  const int nw = s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS;
  const int na = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
  auto wants = [&](int L, bool anyNegative) {
    if (L == -1) return false;
    if (L >= 0) return f.drawLights && casts(api, L);
    if (L == LIGHT_SUN) return f.drawDaylight != 0;
    return anyNegative;
  };
  for (int t = 0; t < 3; t++) {
    QORLightTable& table = f.lightTables[t];
    bool taken = false;
    for (int i = 0; i < nw; i++) {
      CObject3D* o = s.WorldObjects[i];
      if (!o || !DrawnWorldObject(s, i) || s.WorldTrees[i] || o->Shadowed != 1 || f.world[i].passTag) continue;
      if (!f.world[i].enabled && !(o->Radius > QOR_OUTDOOR_RADIUS)) continue;
      const int L = slot_light(api, lights_of(o, t));
      if (!wants(L, true)) continue;
      taken = true;
      // The first object of a light makes its node: itself, then every
      // world object with the light in a slot, once per such slot. A later
      // object of the same light is in that list already and adds nothing.
      if (table.Find(L)) continue;
      wolight& w = table[L].value;
      w.objects.Add(i);
      for (int j = 0; j < nw; j++) {
        const CObject3D* p = s.WorldObjects[j];
        if (!p || !DrawnWorldObject(s, j) || f.world[j].passTag || j == i) continue;
        for (int k = 0; k < 3; k++)
          if (slot_light(api, lights_of(p, k)) == L) w.objects.Add(j);
      }
    }
    for (int i = 0; i < na; i++) {
      const CObject3D* a = s.AddedObjects[i];
      if (!a) continue;
      const int cont = SafeContainer(s, s.AddedOwner[i]);
      if (cont >= 0 && !f.added[i].enabled && !(a->Radius > QOR_OUTDOOR_RADIUS)) continue;
      const int L = slot_light(api, (c.technique == 0 && cont < 0) ? own_lights_of(a, t) : lights_of(a, t));
      if (!wants(L, false)) continue;
      taken = true;
      table[L];
    }
    if (f.drawDaylight && !taken) {
      bool found = false;
      for (int i = 0; i < nw && !found; i++) {
        const CObject3D* o = s.WorldObjects[i];
        if (o && (f.world[i].passTag == 1 || o->nFaces == 0)) found = true;
      }
      if (found) {
        f.lightTables[0][LIGHT_SUN];
      } else if (f.outdoorPresent == 1) {
        f.lightTables[0][LIGHT_SUN];
        break;
      }
    }
    if (!AnyDrawnWorldObject(s) && f.drawDaylight) {
      bool outdoor = false;
      for (int i = 0; i < na; i++)
        if (s.AddedObjects[i] && (s.AddedObjects[i]->Attribut & 3) == 2) outdoor = true;
      if (outdoor) f.lightTables[0][LIGHT_SUN];
      if (f.drawLights)
        for (int i = 0; i < na; i++)
          if (s.AddedObjects[i]) {
            const int L = slot_light(api, own_lights_of(s.AddedObjects[i], 1));
            if (L >= 0) f.lightTables[1][L];
          }
    }
  }
  // Scenes of clones only: the visible lights, the first into an empty
  // table 0 and the others into table 1.
  if (f.visibleLightCount > 0 && f.drawLights && !AnyDrawnWorldObject(s) && s.nbClones > 0) {
    for (int k = 0; k < f.visibleLightCount && k < API_LIGHTS; k++) {
      const int V = f.visibleLights[k];
      if (f.lightTables[2].Find(V) || f.lightTables[1].Find(V) || f.lightTables[0].Find(V)) continue;
      f.lightTables[f.lightTables[0].Count() == 0 ? 0 : 1][V];
    }
  }
}

int LightTableOrder(int technique, int out[3]) {
  switch (technique) {
    case 0: out[0] = 2, out[1] = 1, out[2] = 0; return 3;
    case 1: out[0] = 0, out[1] = 1; return 2;
    default: out[0] = 0, out[1] = 1, out[2] = 2; return 3;
  }
}

void MarkLightDone(Call& c, int L) {
  QORDrawFrame& f = *c.f;
  if (L == LIGHT_SUN) {
    f.lightDone[0] = 1;
    return;
  }
  // Only the render API's lights have an entry.
  if (L >= 0 && L < c.api->LightCount && L < API_LIGHTS) f.lightDone[L + 1] = 1;
}

void ShadowPhase(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  f.pointShadows = (c.shadowMania >= 2 && api.LightCount > 0) ? 1 : 0;
  if (c.technique == 1) api.ClearStencilBuffer();
  if (c.technique >= 1) f.stencilClean = 1;
  BuildLightTables(c);
  const CVector savedMulti = VECTOR_MULTI;
  int order[3];
  const int n = LightTableOrder(c.technique, order);
  for (int k = 0; k < n; k++) {
    QORLightTable& table = f.lightTables[order[k]];
    for (CElement<QORLightTable::Node*>* e = table.nodes.first; e; e = e->next) {
      const int L = e->data->key;
      if (c.technique == 0) {
        api.ClearStencilBuffer();
        api.SetParams(PARAM_DEPTH_BIAS, 0);
        api.SetParams(PARAM_TARGET, PASS_RENDER);
      }
      for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) f.world[i].drawTag = 0;
      if (c.technique >= 1) {
        if (L < 0) {
          VECTOR_MULTI = f.exteriorMulti;
          MultiShaders(s);
        } else {
          SetupVarsShadowMapping(s, L);
        }
        api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
        api.SetParams(PARAM_ALPHA_TEST, ALPHA_DISABLE);
      }
      // The technique's shadows; a light they skip gets no lit pass here.
      if (!ShadowStep(c, order[k], L, e->data->value)) continue;
      LitPass(c, order[k], L, e->data->value);
      const bool exterior = L < 0;
      globalActualLight = exterior ? LIGHT_SUN : 1;
      // A hook runs between lights and may change the scene: the next node
      // is read after it, from the table as it stands.
      RunPreShaderHook(f, exterior ? f.afterShaderExterior : f.afterShaderLighting, exterior ? LIGHT_SUN : L, 1, 0,
                       exterior ? 0 : 1);
      api.SetParams(PARAM_ALPHA_TEST, ALPHA_DISABLE);
      api.SetParams(PARAM_DEPTH_BIAS, 0);
      f.stencilClean = 0;
      CloseShadowStep(c);
    }
    if (c.technique >= 1) {
      VECTOR_MULTI = savedMulti;
      MultiShaders(s);
    }
    table.Clear();
  }
  f.lightTables[2].Clear();
  globalActualLight = 0;
}

}  // namespace qor_draw
