// The editor's key-frame operations: the scene copied into a key, the
// start state, the resets of the store, and the keys between two edited
// keys filled in, with the added objects hanging from the selected one
// following it at their anchor distance.
#include "scene/anim_edit.h"

#include <cmath>
#include <cstring>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

int32_t INDEX_FLAG_OBJECT = -1, INDEX_ADDED_FLAG_OBJECT = -1;

namespace {

constexpr int kLinkDepths = 15;
constexpr int kLinkPasses = 4;

CVector blend(const CVector& a, const CVector& b, float t) { return a + (b - a) * t; }

// Keys may be edited: tracks exist and the scene does not run.
bool editable(const anim_class& a, int k) { return !ANIM && ANIM_LastKey(a) >= 0 && k >= 0 && k <= ANIM_LastKey(a); }

CQuaternion quaternion_of(const CVector& r) {
  CQuaternion q;
  q.Id();
  q.SetEuler(r.x, r.y, r.z);
  return q;
}

void record_camera(QOR& scene, anim_class& a) {
  a.STARTCAMERA = Camera;
  a.STARTTARGET = Target;
  a.STARTDECAL = Decalage;
  a.STARTZOOM = scene.OrbitDistance;
}

void reset_orbit(QOR& scene, anim_class& a) {
  Decalage = {0, 0, 0};
  scene.OrbitAngleX = 512;
  scene.OrbitAngleY = -128;
  scene.OrbitDistance = 15;
  Target = {0, 0, 0};
  SetCamera(scene);
  a.STARTCAMERA = Camera;
  a.STARTTARGET = Target;
}

void camera_keys_to_start(anim_class& a) {
  for (int k = 0; k <= ANIM_LastKey(a); k++) {
    a.ZOOM[k] = a.STARTZOOM;
    a.CAMERA[k] = a.STARTCAMERA;
    a.TARGET[k] = a.STARTTARGET;
    a.DECAL[k] = a.STARTDECAL;
  }
}

// The parent of added object o and o's anchor offset in it: the owner of
// the last link record that lists o, and the offset of o in the last
// record of that owner that lists it.
bool parent_of(const QOR& s, int o, int& parent, CVector& offset) {
  parent = -1;
  for (int r = 0; r < s.nbLinks && r < QOR_MAX_LINKS; r++)
    for (int c = 0; c < s.Links[r].count && c < QOR_LINKS_PER_RECORD; c++)
      if (s.Links[r].linked[c] == o) parent = s.Links[r].owner;
  if (parent < 0 || parent >= QOR_MAX_OBJECTS) return false;
  for (int r = 0; r < s.nbLinks && r < QOR_MAX_LINKS; r++) {
    if (s.Links[r].owner != parent) continue;
    for (int c = 0; c < s.Links[r].count && c < QOR_LINKS_PER_RECORD; c++)
      if (s.Links[r].linked[c] == o) offset = s.Links[r].offsets[c];
  }
  return true;
}

CVector anchor(const anim_class& a, int parent, const CVector& offset, int k) {
  CMatrix r;
  r.Id();
  r.Mq(a.addedQuaternion[parent][k]);
  return a.addedPosition[parent][k] + offset * r;
}

void fill_added_key(anim_class& a, int o, int p, int e, int key, float f) {
  a.addedPosition[o][key] = blend(a.addedPosition[o][p], a.addedPosition[o][e], f);
  a.addedRotation[o][key] = {0, 0, 0};
  a.addedQuaternion[o][key].Slerp(a.addedQuaternion[o][p], a.addedQuaternion[o][e], f);
}

// The objects linked under s keep their distance to their anchor.
void follow_links(QOR& s, anim_class& a, int sel, int p, int e) {
  for (int j = 0; j < QOR_MAX_OBJECTS; j++) s.AddedLinkMark[j] = 0;
  s.TagAddedLink(0, sel);
  const int d = e - p;
  if (d <= 1) return;
  for (int i = 1; i < d; i++) {
    const float f = float(i) / float(d);
    for (int pass = 0; pass < kLinkPasses; pass++)
      for (int depth = 1; depth <= kLinkDepths; depth++)
        for (int o = 0; o < s.nbAddedObjects && o < QOR_MAX_OBJECTS; o++) {
          if (s.AddedLinkMark[o] != depth) continue;
          if (pass == 0) fill_added_key(a, o, p, e, p + i, f);
          int parent;
          CVector offset{0, 0, 0};
          if (!parent_of(s, o, parent, offset)) continue;
          const float L = (anchor(a, parent, offset, p) - a.addedPosition[o][p]).Norme();
          CVector u = anchor(a, parent, offset, p + i) - a.addedPosition[o][p + i];
          const float n = u.Norme();
          if (n > 0) u = u * (1.0f / n);
          a.addedPosition[o][p + i] = anchor(a, parent, offset, p + i) - u * L;
        }
  }
}

}  // namespace

void ANIM_RecordStart(const QOR& scene, anim_class& a) {
  for (int i = 0; i < scene.nbWorldObjects && i < ANIM_OBJECTS; i++)
    if (const CObject3D* o = scene.WorldObjects[i]) a.worldStartPosition[i] = o->Coo, a.worldStartRotation[i] = o->Rot;
  for (int i = 0; i < scene.nbAddedObjects && i < ANIM_OBJECTS; i++)
    if (const CObject3D* o = scene.AddedObjects[i]) a.addedStartPosition[i] = o->Coo, a.addedStartRotation[i] = o->Rot;
}

void ANIM_SetKey(QOR& scene, anim_class& a, int k) {
  if (!editable(a, k)) return;
  for (int i = 0; i < scene.nbWorldObjects && i < ANIM_OBJECTS; i++)
    if (const CObject3D* o = scene.WorldObjects[i]) a.worldPosition[i][k] = o->Coo, a.worldRotation[i][k] = o->Rot;
  for (int i = 0; i < scene.nbAddedObjects && i < ANIM_OBJECTS; i++) {
    const CObject3D* o = scene.AddedObjects[i];
    if (!o) continue;
    a.addedPosition[i][k] = o->Coo;
    a.addedRotation[i][k] = {0, 0, 0};
    a.addedQuaternion[i][k] = quaternion_of(o->Rot);
  }
}

void ANIM_SetKeyKey(QOR& scene, anim_class& a, int k) {
  const int s = scene.SelectedObject;
  if (editable(a, k) && s >= 0 && s < scene.nbWorldObjects && s < ANIM_OBJECTS)
    a.worldMorph[s][k] = float(KEYFRAMER_KEYNUM);
}

void ANIM_SetMorphKey(QOR& scene, anim_class& a, int k) {
  const int s = scene.SelectedObject;
  if (editable(a, k) && s >= 0 && s < scene.nbAddedObjects && s < ANIM_OBJECTS && scene.AddedObjects[s])
    a.addedMorph[s][k] = float(scene.AddedObjects[s]->Key1);
}

void ANIM_SetCameraKey(QOR& scene, anim_class& a, int k) {
  if (!editable(a, k)) return;
  a.ZOOM[k] = scene.OrbitDistance;
  a.CAMERA[k] = Camera;
  a.TARGET[k] = Target;
  a.DECAL[k] = Decalage;
}

void ANIM_SetTargetKey(QOR& scene, anim_class& a, int k) {
  if (!editable(a, k)) return;
  a.ZOOM[k] = scene.OrbitDistance;
  a.TARGET[k] = Target;
}

void ANIM_Reset(QOR& scene, anim_class& a) {
  if (ANIM_LastKey(a) < 0) return;
  a.loopCount = 0;
  std::memset(a.TAG, 0, sizeof a.TAG);
  record_camera(scene, a);
  camera_keys_to_start(a);
  ANIM_RecordStart(scene, a);
  for (int i = 0; i < ANIM_OBJECTS; i++) {
    const CQuaternion q = quaternion_of(a.addedStartRotation[i]);
    for (int k = 0; k <= ANIM_LastKey(a); k++) {
      a.worldPosition[i][k] = a.worldStartPosition[i];
      a.worldRotation[i][k] = a.worldStartRotation[i];
      a.worldMorph[i][k] = 0;
      a.addedMorph[i][k] = 0;
      a.addedPosition[i][k] = a.addedStartPosition[i];
      a.addedRotation[i][k] = {0, 0, 0};
      a.addedQuaternion[i][k] = q;
    }
  }
}

void ANIM_Init(anim_class& a) {
  a.loopCount = 0;
  a.KEY = a.FRAME = 0;
  std::memset(a.TAG, 0, sizeof a.TAG);
  a.NBFRAMES = 0;
  a.SPEED = 10;
}

void ANIM_ResetCamera(QOR& scene, anim_class& a) {
  (void)scene;
  if (ANIM_LastKey(a) < 0) return;
  a.loopCount = 0;
  camera_keys_to_start(a);
}

void ANIM_KillReset(QOR& scene, anim_class& a) {
  std::memset(a.TAG, 0, sizeof a.TAG);
  a.FreeTracks();
  a.hasKeys = 0;
  reset_orbit(scene, a);
  a.allocatedFrames = a.NBFRAMES = 0;
  a.SPEED = 10;
  a.KEY = a.FRAME = 0;
}

void ANIM_Kill(QOR& scene, anim_class& a) {
  ANIM_KillReset(scene, a);
  const int32_t anim = ANIM;
  ANIM = 0;
  ANIM_GetKey(scene, a, -1);
  ANIM = anim;
}

void ANIM_Interpol(QOR& scene, anim_class& a) {
  const int p = a.FRAME, e = a.KEY, d = e - p, s = scene.SelectedObject;
  const int last = ANIM_LastKey(a);
  if (last <= 0 || p < 0 || e > last) return;
  if (TOGGLE_ADDED == 0) {
    if (d <= 1 || s < 0 || s >= scene.nbWorldObjects || s >= ANIM_OBJECTS) return;
    for (int i = 1; i < d; i++) {
      const float f = float(i) / float(d);
      a.worldPosition[s][p + i] = blend(a.worldPosition[s][p], a.worldPosition[s][e], f);
      a.worldRotation[s][p + i] = blend(a.worldRotation[s][p], a.worldRotation[s][e], f);
      a.worldMorph[s][p + i] = a.worldMorph[s][p] + (a.worldMorph[s][e] - a.worldMorph[s][p]) * f;
    }
    return;
  }
  if (s < 0 || s >= scene.nbAddedObjects || s >= ANIM_OBJECTS) return;
  for (int i = 1; i < d; i++) {
    const float f = float(i) / float(d);
    fill_added_key(a, s, p, e, p + i, f);
    a.addedMorph[s][p + i] = a.addedMorph[s][p] + (a.addedMorph[s][e] - a.addedMorph[s][p]) * f;
  }
  follow_links(scene, a, s, p, e);
}

void ANIM_InterpolKeyMorph(QOR& scene, anim_class& a) {
  const int p = a.FRAME, e = a.KEY, d = e - p, s = scene.SelectedObject;
  const int last = ANIM_LastKey(a);
  if (last <= 0 || p < 0 || e > last || d <= 1 || s < 0 || s >= ANIM_OBJECTS) return;
  const bool added = TOGGLE_ADDED != 0;
  if (s >= (added ? scene.nbAddedObjects : scene.nbWorldObjects)) return;
  float* track = added ? a.addedMorph[s] : a.worldMorph[s];
  for (int i = 1; i < d; i++) track[p + i] = track[p] + (track[e] - track[p]) * (float(i) / float(d));
}

void ANIM_StartAndReset(QOR& scene, anim_class& a) {
  ANIM_RecordStart(scene, a);
  const int last = ANIM_LastKey(a);
  if (last < 1 || a.KEY < 0) return;
  for (int i = INDEX_ADDED_FLAG_OBJECT < 0 ? scene.nbAddedObjects : INDEX_ADDED_FLAG_OBJECT;
       i < scene.nbAddedObjects && i < ANIM_OBJECTS; i++) {
    const CObject3D* o = scene.AddedObjects[i];
    if (!o) continue;
    for (int k = a.KEY; k <= last; k++) {
      a.addedPosition[i][k] = o->Coo;
      a.addedRotation[i][k] = {0, 0, 0};
      a.addedQuaternion[i][k] = quaternion_of(o->Rot);
      a.addedMorph[i][k] = 0;
    }
  }
  for (int i = INDEX_FLAG_OBJECT < 0 ? scene.nbWorldObjects : INDEX_FLAG_OBJECT;
       i < scene.nbWorldObjects && i < ANIM_OBJECTS; i++) {
    const CObject3D* o = scene.WorldObjects[i];
    if (!o) continue;
    for (int k = a.KEY; k <= last; k++) {
      a.worldPosition[i][k] = o->Coo;
      a.worldRotation[i][k] = o->Rot;
      a.worldMorph[i][k] = 0;
    }
  }
}
