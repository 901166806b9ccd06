#include "scene/anim_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mesh/object3d.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"

int32_t tag_anim_camera[ANIM_TAGS] = {}, tag_anim_target[ANIM_TAGS] = {};
int32_t tag_anim_world[ANIM_TAGS] = {}, tag_anim_added[ANIM_TAGS] = {};
int32_t TOGGLE_ADDED = 0;
int32_t TOGGLE_SELECTPATHS = 0;

namespace {

constexpr int kNameScan = 48;

// The key's component to change for a direction code, and by how much.
void nudge(CVector& v, int axis, float step) {
  if (axis == 0) v.x += step;
  if (axis == 1) v.y += step;
  if (axis == 2) v.z += step;
}

bool inside(const CVector& p, const CMatrix& view, const CMatrix& proj, const CMatrix& viewport, int x1, int y1,
            int x2, int y2) {
  CVector4 v = CVector4{p.x, p.y, p.z, 1} * view;
  v = v * proj;
  if (v.w != 0) v = {v.x / v.w, v.y / v.w, v.z / v.w, 1};
  v = v * viewport;
  if (v.w != 0) v = {v.x / v.w, v.y / v.w, v.z / v.w, 1};
  return float(std::min(x1, x2)) < v.x && v.x < float(std::max(x1, x2)) && float(std::min(y1, y2)) < v.y &&
         v.y < float(std::max(y1, y2));
}

void name_correct(CObject3D* o, const char* fallback) {
  if (!o) return;
  bool ok = false;
  for (int i = 0; i < kNameScan && i < MESH_NAME_SIZE; i++) {
    const char c = o->Name[i];
    if (c == 0) {
      ok = true;
      break;
    }
    const bool valid = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' ||
                       c == '-' || c == '_';
    if (!valid) break;
  }
  if (!ok) std::snprintf(o->Name, sizeof o->Name, "%s", fallback);
}

}  // namespace

void MovePathKeys(const QOR& scene, anim_class& a, int code, bool coarse) {
  const float move = coarse ? 0.5f : 0.05f, turn = coarse ? 10.0f : 1.0f;
  const int last = ANIM_LastKey(a);
  if (code < 0 || code > 11 || last < 0) return;
  const bool rotation = code >= 6;
  const int axis = (code % 6) / 2;
  const float step = (code % 2 ? 1.0f : -1.0f) * (rotation ? turn : move);
  const int s = scene.SelectedObject;
  for (int i = 0; i <= last; i++) {
    if (!rotation && tag_anim_camera[i]) nudge(a.CAMERA[i], axis, step);
    if (!rotation && tag_anim_target[i]) nudge(a.TARGET[i], axis, step);
    if (TOGGLE_ADDED) {
      if (tag_anim_added[i] && s >= 0 && s < scene.nbAddedObjects && s < ANIM_OBJECTS)
        nudge(rotation ? a.addedRotation[s][i] : a.addedPosition[s][i], axis, step);
    } else if (tag_anim_world[i] && s >= 0 && s < scene.nbWorldObjects && s < ANIM_OBJECTS) {
      nudge(rotation ? a.worldRotation[s][i] : a.worldPosition[s][i], axis, step);
    }
  }
}

void SelectPathKeys(const QOR& scene, const anim_class& a, const CMatrix& view, const CMatrix& proj,
                    const CMatrix& viewport, int x1, int y1, int x2, int y2) {
  const int last = ANIM_LastKey(a);
  if (last < 0) return;
  for (int32_t* t : {tag_anim_camera, tag_anim_target, tag_anim_world, tag_anim_added})
    std::memset(t, 0, sizeof(int32_t) * ANIM_TAGS);
  for (int i = 0; i <= last; i++) {
    tag_anim_camera[i] = inside(a.CAMERA[i] + a.DECAL[i], view, proj, viewport, x1, y1, x2, y2);
    tag_anim_target[i] = inside(a.TARGET[i], view, proj, viewport, x1, y1, x2, y2);
  }
  const int s = scene.SelectedObject;
  const int count = TOGGLE_ADDED ? scene.nbAddedObjects : scene.nbWorldObjects;
  if (s < 0 || s >= count || s >= ANIM_OBJECTS) return;
  int32_t* tags = TOGGLE_ADDED ? tag_anim_added : tag_anim_world;
  const CVector* positions = TOGGLE_ADDED ? a.addedPosition[s] : a.worldPosition[s];
  const CVector* rotations = TOGGLE_ADDED ? a.addedRotation[s] : a.worldRotation[s];
  for (int i = 0; i <= last; i++) {
    // The tip of the key's arrow in the path display.
    CMatrix m;
    m.Id();
    m.RotationDegre(rotations[i].x, rotations[i].y, rotations[i].z);
    const CVector tip = positions[i] + CVector{0, -0.25f, 0} * m;
    tags[i] = inside(tip, view, proj, viewport, x1, y1, x2, y2);
  }
}

void NameCorrect(CObject3D* object) { name_correct(object, "WORLD"); }
void aNameCorrect(CObject3D* object) { name_correct(object, "ADDED"); }

void moveanimstring(CObject3D* to, CObject3D* from) {
  if (!to || !from) return;
  to->AnimString = from->AnimString;
  from->AnimString = nullptr;
}
