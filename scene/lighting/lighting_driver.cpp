// The incremental lighting computation that the scene set-up steps on the
// main thread: the light trees one light per step, then the lightmaps one
// world object per step, then the vertex buffers one object per step.
#include <algorithm>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"

constexpr uint32_t kMaxKeyIndex = 8191;

// A track counts when one of its keys moves the object off its start
// place (or poses its tree at another key): an animated package stores a
// track for every world object, and the still ones keep their lighting.
bool WorldHasKeyTracks(const QOR& s, int i) {
  const QORAnimation* a = s.Animation;
  if (!a || !a->hasKeys || i < 0 || i >= QOR_MAX_OBJECTS || !a->worldKeys[i]) return false;
  if (a->nKeys > kMaxKeyIndex) return true;
  const CVector& p = a->worldStart[i][0];
  const CVector& r = a->worldStart[i][1];
  auto same = [](const CVector& u, const CVector& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
  for (uint32_t k = 0; k <= a->nKeys; k++) {
    const QORAnimation::ObjectKey& key = a->worldKeys[i][k];
    if (!same(key.position, p) || !same(key.rotation, r) || key.f != a->worldKeys[i][0].f) return true;
  }
  return false;
}

void qor_lighting::Init_CalculateLighting(QOR& s) {
  s.LightingStep = 0;
  if (s.RenderApi) s.RenderApi->ReleaseLightmaps();
  InitLightmaps(s);
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++)
    if (s.WorldObjects[i]) s.WorldObjects[i]->Calculate();
  s.CalcLinks();
  s.Boxes(-1);
}

bool qor_lighting::Do_CalculateLighting(QOR& s) { return Step(s, s.LightingStep++); }

bool qor_lighting::Step(QOR& s, int step) {
  const int L = std::clamp(s.nbLights, 0, QOR_MAX_LIGHTS);
  const int W = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  if (step == 0) CalculeBSPDayLight(s, s.SunLight);
  if (s.SuperRendu != 1) return true;
  if (step < L) {
    CalculeBSPLight(s, step, 1.0f, 1.0f);
    return false;
  }
  if (step < L + W) {
    CreateLightmapWorldObject(s, step - L);
    return false;
  }
  if (step >= L + 2 * W) return true;
  const int j = step - L - W;
  CObject3D* o = s.WorldObjects[j];
  if (!o || WorldHasKeyTracks(s, j)) return false;
  if (s.WorldTrees[j]) s.BuildSkinnedWorldObject(j);
  else if (o->nKeys > 0) s.CalculateVertexBufferWorldClones(j);
  else s.CreateVertexBuffer(j, s.ShadowBaking ? 0 : 1);
  return false;
}
