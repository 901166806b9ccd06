// The late added objects (bit 2 of their kind: glass and the like), which
// every other pass leaves out: drawn once at the end of the whole-scene
// draw, without a light, for the scene and its registered secondary scenes.
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/secondary.h"

namespace qor_draw {

namespace {

int added_count(const QOR& s) { return s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS; }

// Outside every world object of the drawing scene, or in an enabled one.
bool container_enabled(const QOR& s, const QORDrawFrame& f, int container) {
  container = SafeContainer(s, container);
  return container < 0 || f.world[container].enabled;
}

}  // namespace

void LateAdded(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  f.drawAddedLight = -1;
  if (c.technique >= 2) api.SetParams(PARAM_DEPTH_BIAS, 0);
  if (c.technique >= 1) api.SetParams(PARAM_CULL, s.InverseCulling ? CULL_CW : CULL_CCW);
  if (!s.Settings.addedShadowPass || s.InverseCulling) return;
  api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
  for (int k = 0; k < added_count(s); k++) {
    CObject3D* A = s.AddedObjects[k];
    if (!A || !(A->Status & 4) || !f.added[k].enabled || s.AddedVisible[k] != 1) continue;
    if (!container_enabled(s, f, s.AddedOwner[k])) continue;
    SetMorph(s, k);
    f.drawAddedLight = -1;
    DrawAdded(s, k, A->M.getTranslation(), A->M, api.ReflectionMatrix, -1, -1, 0, 0, &s);
  }
  if (f.unregistered) return;
  ForEachPlacedSecondary(c, [&](SecondaryScene& r) {
    QOR& S = *r.scene;
    for (int k = 0; k < added_count(S); k++) {
      CObject3D* A = InstanceAdded(r, k);
      if (!A || !(A->Status & 4)) continue;
      SetMorph(S, k);
      if (!container_enabled(s, f, S.AddedOwner[k])) continue;
      A->M = *r.addedPlaced[k];
      f.drawAddedLight = -1;
      DrawAdded(S, k, A->M.getTranslation(), A->M, api.ReflectionMatrix, -1, -1, 0, 0, &s);
    }
  });
}

}  // namespace qor_draw
