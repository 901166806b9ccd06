#include "editor/texture_queries.h"

#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

int32_t NBRE_TEXTURES_TRENDER = 0;
int32_t CORRESPONDACE_TEXTURE[TEXTURE_WINDOW_ENTRIES] = {};
int32_t SELECTED_TEXTURE_MODULE = -1;

namespace {

constexpr float kFarthest = 1000000.0f;

bool uses_slot(const CObject3D* o, int slot) {
  if (!o || !o->Faces) return false;
  for (int i = 0; i < o->nFaces; i++)
    if (int(o->Faces[i].nT) == slot) return true;
  return false;
}

}  // namespace

int TextureFromWindowTexture() {
  // The table holds 448 entries whatever count was set.
  int n = NBRE_TEXTURES_TRENDER;
  if (n > TEXTURE_WINDOW_ENTRIES) n = TEXTURE_WINDOW_ENTRIES;
  if (n <= 0) return 0;
  const uint32_t k = uint32_t(SELECTED_TEXTURE_MODULE);
  if (k > uint32_t(n - 1)) return 0;
  return CORRESPONDACE_TEXTURE[k];
}

int NumberOfTextures(const CObject3D* object) {
  if (!object || !object->Faces) return 0;
  std::vector<uint8_t> seen(TEXTURE_WINDOW_ENTRIES, 0);
  int count = 0;
  for (int i = 0; i < object->nFaces; i++) {
    const unsigned t = uint16_t(object->Faces[i].nT);
    if (t < unsigned(TEXTURE_WINDOW_ENTRIES) && !seen[t]) {
      seen[t] = 1;
      count++;
    }
  }
  return count;
}

void SelectObjectwithTexture(QOR& scene, int slot) {
  float best = kFarthest;
  int object = scene.SelectedObject, table = TOGGLE_ADDED;
  const int tables[2] = {scene.nbWorldObjects, scene.nbAddedObjects};
  for (int t = 0; t < 2; t++) {
    const int n = tables[t] < QOR_MAX_OBJECTS ? tables[t] : QOR_MAX_OBJECTS;
    for (int i = 0; i < n; i++) {
      CObject3D* o = t == 0 ? scene.WorldObjects[i] : scene.AddedObjects[i];
      if (!uses_slot(o, slot)) continue;
      const float d = (o->Coo - Target).Norme();
      if (d < best) {
        best = d;
        object = i;
        table = t;
      }
    }
  }
  scene.SelectedObject = object;
  TOGGLE_ADDED = table;
  // The editor's diagnostic "SELECT FROM TEXTURE" goes nowhere in this system.
}
