// Lighting computed while a package loads: a package that carries its lit
// copies but no lightmaps gets its light trees and its lightmaps here, on
// the worker pool, before its buffers are built.
#include <algorithm>
#include <mutex>

#include "mesh/object3d.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/lighting_internal.h"
#include "scene/load_flags.h"
#include "scene/slots_internal.h"

void QOR::CalculateLightingAtLoad(uint32_t flags) {
  std::lock_guard<std::recursive_mutex> turn(RenderUploadLock());
  int size = 16;
  if (SunLight == 1) size = (flags & LOAD_LIGHTMAP_4) ? 4 : (flags & LOAD_NO_REMAP) ? 16 : 8;
  LightmapSize = size;
  SetLightMapSize(size);
  InitLightmaps();
  const int n = std::clamp(nbWorldObjects, 0, QOR_MAX_OBJECTS);
  auto plain = [&](int i) {
    const CObject3D* o = WorldObjects[i];
    return o && !WorldTrees[i] && !WorldHasKeyTracks(*this, i) && o->nKeys == 0;
  };
  if (SunLight != 1 || ShadowlessLighting) {
    bool exterior = false;
    for (int i = 0; i < n && !exterior; i++) exterior = plain(i) && WorldObjects[i]->Status == VOLUME_EXTERIOR;
    if (exterior) CalculeBSPDayLight(SunLight);
    for (int l = 0; l < std::min(nbLights, QOR_MAX_LIGHTS); l++) CalculeBSPLight(l, 1.0f, 1.0f);
    // Each worker slot asks its own copies of the trees.
    DuplicateBaseBSP();
  }
  CalculateLightmapsThreaded();
  // The package's lit copies name lightmaps it did not bring: each computed
  // object's copy is made again from the object as its lightmaps left it,
  // split by its lights' trees into the groups of each on/off combination.
  for (int i = 0; i < n; i++) {
    CObject3D* o = WorldObjects[i];
    if (!plain(i) || o->nFaces <= 0 || WorldDynamic[i] == 1) continue;
    if (PrepareLitCopy(*this, i, ShadowBaking ? 0 : 1, BSPLights, DaylightBSP, &LightGenerator[0])) continue;
    CObject3D*& p = WorldPrecalcObjects[i];
    if (p) {
      p->Free();
      delete p;
    }
    p = o->Duplicate2();
    if (p) p->InheritSettings(o);
  }
  CleanGenerators();
}
