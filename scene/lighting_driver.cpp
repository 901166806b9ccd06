// The incremental lighting computation that the scene set-up steps on the
// main thread: the light trees one light per step, then the lightmaps one
// world object per step, then the vertex buffers one object per step.
#include <algorithm>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/lighting_internal.h"

bool WorldHasKeyTracks(const QOR& s, int i) {
  return s.Animation && s.Animation->hasKeys && i >= 0 && i < QOR_MAX_OBJECTS && s.Animation->worldKeys[i];
}

void QOR::Init_CalculateLighting() {
  LightingStep = 0;
  if (RenderApi) RenderApi->ReleaseLightmaps();
  InitLightmaps();
  const int n = std::clamp(nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++)
    if (WorldObjects[i]) WorldObjects[i]->Calculate();
  CalcLinks();
  Boxes(-1);
}

bool QOR::Do_CalculateLighting() { return Step(LightingStep++); }

bool QOR::Step(int step) {
  const int L = std::clamp(nbLights, 0, QOR_MAX_LIGHTS);
  const int W = std::clamp(nbWorldObjects, 0, QOR_MAX_OBJECTS);
  if (step == 0) CalculeBSPDayLight(SunLight);
  if (SuperRendu != 1) return true;
  if (step < L) {
    CalculeBSPLight(step, 1.0f, 1.0f);
    return false;
  }
  if (step < L + W) {
    CreateLightmapWorldObject(step - L);
    return false;
  }
  if (step >= L + 2 * W) return true;
  const int j = step - L - W;
  CObject3D* o = WorldObjects[j];
  if (!o || WorldHasKeyTracks(*this, j)) return false;
  if (WorldTrees[j]) BuildSkinnedWorldObject(j);
  else if (o->nKeys > 0) CalculateVertexBufferWorldClones(j);
  else CreateVertexBuffer(j, ShadowBaking ? 0 : 1);
  return false;
}
