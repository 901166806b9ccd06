// Lighting computed while a package loads: a package that carries its lit
// copies but no lightmaps gets its light trees and its lightmaps here, on
// the worker pool, before its buffers are built.
#include <algorithm>
#include <mutex>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/lightmap_tile.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"
#include "scene/load_flags.h"

void RemapLightmapCoordinates(CObject3D* copy, const std::vector<int>& kinds, int size) {
  if (!copy || copy->nFaces <= 0 || copy->nVertices <= 0 || size <= 0) return;
  const float S = float(size);
  // Rows: the 16-texel tile's texel-centre span and the same span on
  // `size`, for quarter, half and full tiles.
  struct Row {
    float a, b, A, B;
  };
  const Row rows[3] = {{0.125f, 0.875f, 2 / S, (S / 4 - 0.5f) / (S / 4)},
                       {0.0625f, 0.9375f, 1 / S, (S / 2 - 0.5f) / (S / 2)},
                       {0.03125f, 0.96875f, 0.5f / S, (S - 0.5f) / S}};
  const int count = int(kinds.size());
  std::vector<int> face_of(size_t(copy->nVertices), -1);
  for (int f = 0; f < copy->nFaces; f++) {
    CFace& F = copy->Faces[f];
    for (int v : {F.n0, F.n1, F.n2})
      if (v >= 0 && v < copy->nVertices) face_of[size_t(v)] = f;
    if (F.nL > count + 1) F.nL = 0;
    if (copy->Status != VOLUME_EXTERIOR && F.nL == 0) F.nL = 3;
  }
  for (int v = 0; v < copy->nVertices; v++) {
    const int f = face_of[size_t(v)];
    if (f < 0) continue;
    const int n = copy->Faces[f].nL;
    if (n < 0 || n >= count) continue;
    int kind = kinds[size_t(n)];
    if (kind >= 6) kind = 1;
    const Row* r = kind == 1 || kind == 5 ? &rows[0] : kind == 2 ? &rows[1] : kind == 4 ? &rows[2] : nullptr;
    if (!r) continue;
    const float k = (r->B - r->A) * (1.0f / (r->b - r->a));
    CVector2& t = copy->Vertices[v].Map2;
    t = {(t.x - r->a) * k + r->A, (t.y - r->a) * k + r->A};
  }
}

void qor_lighting::CalculateLightingAtLoad(QOR& s, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> turn(RenderUploadLock());
  int size = 16;
  if (s.SunLight == 1) size = (flags & LOAD_LIGHTMAP_4) ? 4 : (flags & LOAD_NO_REMAP) ? 16 : 8;
  s.LightmapSize = size;
  SetLightMapSize(size);
  InitLightmaps(s);
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  auto plain = [&](int i) {
    const CObject3D* o = s.WorldObjects[i];
    return o && !s.WorldTrees[i] && !WorldHasKeyTracks(s, i) && o->nKeys == 0;
  };
  if (s.SunLight != 1 || s.ShadowlessLighting) {
    bool exterior = false;
    for (int i = 0; i < n && !exterior; i++) exterior = plain(i) && s.WorldObjects[i]->Status == VOLUME_EXTERIOR;
    if (exterior) CalculeBSPDayLight(s, s.SunLight);
    for (int l = 0; l < std::min(s.nbLights, QOR_MAX_LIGHTS); l++) CalculeBSPLight(s, l, 1.0f, 1.0f);
    // Each worker slot asks its own copies of the trees.
    DuplicateBaseBSP(s);
  }
  CalculateLightmapsThreaded(s);
  // The kinds of the lightmaps in number order, for the copies kept from
  // the package, whose coordinates were saved against 16-texel tiles.
  std::vector<int> kinds;
  if (!(flags & LOAD_NO_REMAP) && s.RenderApi)
    for (CElement<CLightmap>* e = s.RenderApi->Atlas->LightmapTiles.first; e; e = e->next) kinds.push_back(e->data.width);
  // The package's lit copies name lightmaps it did not bring: each computed
  // object's copy is made again from the object as its lightmaps left it,
  // split by its lights' trees into the groups of each on/off combination.
  for (int i = 0; i < n; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!plain(i) || o->nFaces <= 0 || s.WorldDynamic[i] == 1) {
      // Kept as the package saved it. Remade copies below take their
      // coordinates from the object, computed on this load's tile size.
      if (!(flags & LOAD_NO_REMAP)) RemapLightmapCoordinates(s.WorldPrecalcObjects[i], kinds, size);
      continue;
    }
    if (PrepareLitCopy(s, i, s.ShadowBaking ? 0 : 1, s.BSPLights, s.DaylightBSP, &s.LightGenerator[0])) continue;
    CObject3D*& p = s.WorldPrecalcObjects[i];
    if (p) {
      p->Free();
      delete p;
    }
    p = o->Duplicate2();
    if (p) p->InheritSettings(o);
  }
  CleanGenerators(s);
}
