// The preview of a scene without computed lighting: every world and added
// object drawn from its preview buffer (the sun shade baked into its
// colours), farthest first.
#include "player/preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "player/cmdline.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/splat_sort.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

int32_t ENABLEALPHATEST = 1;

namespace {

constexpr int kWhite = 1023;
constexpr int kHiddenInPreview = 3;
int prevsceneadded = -1;
constexpr float kSortDistance = 0.25f;

struct SortValue {
  float key;
  int index;
};

// Farthest first; a key that is not a number counts as 0. Equal keys keep
// their index order.
void far_to_near(std::vector<SortValue>& v) {
  for (SortValue& s : v)
    if (std::isnan(s.key)) s.key = 0;
  std::stable_sort(v.begin(), v.end(), [](const SortValue& a, const SortValue& b) { return a.key > b.key; });
}

CMatrix placement(const CObject3D* o) {
  CMatrix m;
  m.Id();
  m.RotationDegre(o->Rot);
  m.Translation(o->Coo);
  return m;
}

void recount_added() {
  if (Scene.nbAddedObjects == prevsceneadded) return;
  prevsceneadded = Scene.nbAddedObjects;
  for (int j = 0; j < Scene.nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
    Scene.AddedVisible[j] = 1;
    CObject3D* o = Scene.AddedObjects[j];
    if (!o) continue;
    if (std::strcmp(o->Name, "TAG") == 0 || std::strstr(o->Name, "NAV")) {
      for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = o->Faces[f].nL = kWhite;
      o->Modified = 1;
    }
    o->Placed = 0;
  }
}

void draw_tags() {
  if (ANIM) {
    for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
      const CObject3D* o = Scene.WorldObjects[i];
      Scene.WorldDrawTag[i] =
          o && Scene.WorldNoding[i] == 0 && !Scene.WorldTrees[i] && o->nKeys == 0 && Scene.WorldVisible[i];
    }
    for (int j = 0; j < Scene.nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
      const CObject3D* o = Scene.AddedObjects[j];
      Scene.AddedDrawTag[j] = o && !(Scene.ShowImpostors == 0 && o->Impostor >= 0);
    }
  }
  Tag2SetDownDrawArtefact(&Scene);
}

std::vector<SortValue> order(CObject3D* const* table, int count) {
  std::vector<SortValue> v;
  for (int i = 0; i < count && i < QOR_MAX_OBJECTS; i++)
    if (const CObject3D* o = table[i]) v.push_back({(Camera - o->Coo).Norme() + o->Radius, i});
  if (v.size() >= 2) far_to_near(v);
  return v;
}

void draw_buffer(CVertexBuffer* vb, const CObject3D* o) {
  Render.SetParams(PARAM_ALPHA_TEST, ENABLEALPHATEST && o->BumpInAlpha == 0 ? 264 : 265);
  Render.SetParams(PARAM_ALPHA_TEST, 16);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  vb->ReferencePoint = Camera;
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  Render.SetParams(PARAM_ALPHA_TEST, 265);
}

}  // namespace

bool PreviewLayerShown(int layer) {
  if (layer < 0 || layer > 3) return true;
  const int k = Scene.CurrentLayer;
  if (k < 0 || k >= int(sizeof Scene.LayerVisibility / sizeof Scene.LayerVisibility[0])) return true;
  return (Scene.LayerVisibility[k] >> layer) & 1;
}

void do_aff_wo(int i, float, float, float, float) {
  if (i < 0 || i >= Scene.nbWorldObjects || i >= QOR_MAX_OBJECTS) return;
  CObject3D* o = Scene.WorldObjects[i];
  if (!o || !Scene.WorldVisible[i]) return;
  Render.SetParams(PARAM_GROUP_LAYERS, 65);
  Render.LoadWorldMatrix(placement(o));
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_BLEND, 1);
  if (CVertexBuffer* vb = Scene.WorldPreviewVB[i]) draw_buffer(vb, o);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, 1);
}

void do_aff_woadded(int j, float, float, float, float) {
  if (j < 0 || j >= Scene.nbAddedObjects || j >= QOR_MAX_OBJECTS) return;
  CObject3D* o = Scene.AddedObjects[j];
  if (!o) return;
  if (Scene.ComputeLighting == 1 && !Scene.AddedVisible[j]) return;
  Render.SetParams(PARAM_GROUP_LAYERS, 65);
  Render.LoadWorldMatrix(ANIM && o->Placed == MATRIX_MODE_STORED ? o->M : placement(o));
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetParams(PARAM_CULL, 5);
  // Splat clouds draw through their own effects, which are not built yet:
  // they are left out of the preview.
  if (o->Status >= STATUS_SPRITE_TRIANGLES) return;
  if (CVertexBuffer* vb = Scene.AddedPreviewVB[j]) draw_buffer(vb, o);
}

void DrawPreview() {
  recount_added();
  draw_tags();
  const std::vector<SortValue> added = order(Scene.AddedObjects, Scene.nbAddedObjects);
  const std::vector<SortValue> world = order(Scene.WorldObjects, Scene.nbWorldObjects);
  for (const SortValue& s : world) {
    const CObject3D* o = Scene.WorldObjects[s.index];
    if (!Scene.WorldDrawTag[s.index] || o->Status == kHiddenInPreview) continue;
    Render.SetParams(PARAM_CULL, o->Status == 0 ? 5 : 4);
    do_aff_wo(s.index, 0, 0, 0, 0);
  }
  Render.Flush();
  Render.SetParams(PARAM_CULL, 5);
  for (const SortValue& s : added) {
    if (!Scene.AddedDrawTag[s.index] || !Scene.AddedVisible[s.index]) continue;
    do_aff_woadded(s.index, 0, 0, 0, 0);
  }
  Render.LoadWorldMatrixId();
  Render.SetParams(PARAM_BLEND, 0);
}

void ResetPreview() { prevsceneadded = -1; }

CVector GaussianCamera{0, 0, 0};

void UpdateGaussianSplats() {
  QOR& s = Scene;
  auto buffer_of = [&s](int i) { return s.ComputeLighting ? s.AddedVB[i] : s.AddedPreviewVB[i]; };
  if ((Camera - GaussianCamera).Norme() > kSortDistance) {
    for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
      CObject3D* o = s.AddedObjects[i];
      if (!o || o->Status != STATUS_SPRITE_TRIANGLES) continue;
      if (o->Modified && s.ComputeLighting == 0) continue;  // rebuilt and sorted before the next frame
      CVertexBuffer* vb = buffer_of(i);
      if (!vb || vb->SortState.load() != 0) continue;
      const CMatrix m = ANIM && o->Placed == MATRIX_MODE_STORED ? o->M : placement(o);
      if (SortingGaussianSplats(vb, i, Camera, Target - Camera, m)) GaussianCamera = Camera;
    }
  }
  // A headless frame is the same on every run: its sorts end with it.
  if (PlayerCommandLine.headless) WaitGaussianSortJobs();
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.AddedObjects[i];
    if (o && o->Status == STATUS_SPRITE_TRIANGLES && buffer_of(i)) UpdateGaussianIndicesAfterSort(buffer_of(i), o);
  }
}
