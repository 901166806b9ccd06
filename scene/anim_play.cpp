// Key-frame playback: the clock runs over the keys at SPEED thousandths of
// a key per sixtieth of a second; the camera and the objects are placed
// between the key the clock is in and the next, the last key blending back
// into key 0. Cut keys (a TAG byte set) are shown unblended.
#include "scene/anim_play.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/scene_hooks.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

CVector Decalage{0, 0, 0};
CVector GlobalCoo{0, 0, 0}, GlobalRot{0, 0, 0};
uint8_t CameraPosition = 0;
float XCameraPosition = 0, YCameraPosition = 0, ZoomCameraPosition = 0;
uint8_t AddedMorphApplied[ANIM_OBJECTS] = {};
int (*morph_added_hook)(QOR* scene, int obj, int a, int b, float t) = nullptr;
int32_t KEYFRAMER_KEYNUM = 0;

namespace {

constexpr float kOrbitUnit = 0.0015339808f;  // pi / 2048
constexpr float kMinOrbit = 0.5f;
constexpr float kSpeedUnit = 0.001f;
constexpr int kPositionOnly = 111;  // AddedAnimated: the keys move the object, its rotation stays

CVector blend(const CVector& a, const CVector& b, float t) { return a + (b - a) * t; }

bool keys_in(const anim_class& a, int k1, int k2) {
  const int last = ANIM_LastKey(a);
  return k1 >= 0 && k2 >= 0 && k1 <= last && k2 <= last;
}

// The object's matrix from its rotation, then `orientation` when given,
// then its position.
void place(CObject3D* o, const CMatrix* orientation = nullptr) {
  o->M.Id();
  o->M.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
  if (orientation) o->M = o->M * *orientation;
  o->M.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
}

// The new track takes keys 0 .. min(n, m) of the old one, and the old key
// m repeated past it when `repeat`.
template <class T>
void carry(T* to, const T* from, int n, int m, bool repeat) {
  if (!to || !from) return;
  const int kept = n < m ? n : m;
  std::memcpy(to, from, sizeof(T) * size_t(kept + 1));
  if (repeat)
    for (int k = m + 1; k <= n; k++) to[k] = from[m];
}

// The two keys of a tree or morph track to blend between at t: both key
// numbers must lie in 0 .. limit - 1; neighbouring keys blend along the
// track's own fraction, keys farther apart at `far_u`.
struct KeyPair {
  int i = 0, j = 0;
  float u = 0;
};
bool key_pair(float ka, float kb, float t, int limit, float far_u, KeyPair& p) {
  if (!(ka >= 0 && kb >= 0 && ka < float(limit) && kb < float(limit))) return false;
  p.i = int(std::trunc(ka));
  p.j = int(std::trunc(kb));
  p.u = far_u;
  if (p.j == p.i || p.j == p.i + 1 || p.j == p.i - 1) {
    const float x = ka + t * (kb - ka);
    p.i = int(std::trunc(x));
    p.j = p.i + 1;
    p.u = x - std::trunc(x);
  }
  return true;
}

}  // namespace

int DoMorphAdded(QOR* scene, int obj, int a, int b, float t) {
  if (!scene || obj < 0 || obj >= scene->nbAddedObjects || obj >= ANIM_OBJECTS) return -1;
  if (morph_added_hook) return morph_added_hook(scene, obj, a, b, t);
  CObject3D* o = scene->AddedObjects[obj];
  if (!o || o->nKeys <= 0) return 0;
  AddedMorphApplied[obj] = 1;
  a = a < 0 ? 0 : (a >= o->nKeys ? o->nKeys - 1 : a);
  b = b < 0 ? 0 : (b >= o->nKeys ? o->nKeys - 1 : b);
  const CShortVertex* ka = o->Keys[a];
  const CShortVertex* kb = o->Keys[b];
  if (!ka || !kb) return 0;
  for (int v = 0; v < o->nVertices; v++) {
    o->Vertices[v].Stok = ka[v].Stok + (kb[v].Stok - ka[v].Stok) * t;
    CVector n = ka[v].Norm + (kb[v].Norm - ka[v].Norm) * t;
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0) n = n * (1.0f / len);
    o->Vertices[v].Norm = n;
  }
  o->Modified = 1;
  return 0;
}

int ANIM_LastKey(const anim_class& a) {
  if (!a.hasKeys || !a.CAMERA) return -1;
  int n = a.NBFRAMES < a.allocatedFrames ? a.NBFRAMES : a.allocatedFrames;
  if (n > ANIM_MAX_PLAYED_KEY) n = ANIM_MAX_PLAYED_KEY;
  return n;
}

bool ANIM_SetNbFrames(anim_class& a, int n, const QOR& scene) {
  if (n < 0) n = 0;
  if (n > ANIM_MAX_PLAYED_KEY) n = ANIM_MAX_PLAYED_KEY;
  if (n == 0) {
    a.FreeTracks();
    a.hasKeys = 0;
    return true;
  }
  // The new set is built beside the old one (it is large: on the heap).
  std::unique_ptr<AnimTracks> made(new (std::nothrow) AnimTracks);
  const int keys = n + 1;
  if (!made || !made->Alloc(keys)) return false;
  AnimTracks& fresh = *made;
  if (a.hasKeys && a.CAMERA) {
    const int m = a.allocatedFrames;
    carry(fresh.camera, a.CAMERA, n, m, true);
    carry(fresh.target, a.TARGET, n, m, true);
    carry(fresh.decal, a.DECAL, n, m, true);
    carry(fresh.zoom, a.ZOOM, n, m, true);
    for (int i = 0; i < ANIM_OBJECTS; i++) {
      const bool world = i < scene.nbWorldObjects, added = i < scene.nbAddedObjects;
      carry(fresh.worldPosition[i], a.worldPosition[i], n, m, world);
      carry(fresh.worldRotation[i], a.worldRotation[i], n, m, world);
      carry(fresh.worldMorph[i], a.worldMorph[i], n, m, world);
      carry(fresh.addedPosition[i], a.addedPosition[i], n, m, added);
      carry(fresh.addedRotation[i], a.addedRotation[i], n, m, added);
      carry(fresh.addedQuaternion[i], a.addedQuaternion[i], n, m, added);
      carry(fresh.addedMorph[i], a.addedMorph[i], n, m, added);
    }
  } else {
    // First tracks: every key holds each object's start state.
    for (int k = 0; k < keys; k++) {
      for (int i = 0; i < scene.nbWorldObjects && i < ANIM_OBJECTS; i++) {
        fresh.worldPosition[i][k] = a.worldStartPosition[i];
        fresh.worldRotation[i][k] = a.worldStartRotation[i];
      }
      for (int i = 0; i < scene.nbAddedObjects && i < ANIM_OBJECTS; i++) {
        fresh.addedPosition[i][k] = a.addedStartPosition[i];
        fresh.addedRotation[i][k] = a.addedStartRotation[i];
        fresh.addedQuaternion[i][k].Id();
      }
    }
  }
  a.tracks.Swap(fresh);  // the old tracks go with `made`
  a.hasKeys = 1;
  a.allocatedFrames = a.NBFRAMES = n;
  return true;
}

void ANIM_GetKey(QOR& scene, anim_class& a, int k) {
  if (ANIM) return;
  if (k < 0) {
    for (int i = 0; i < scene.nbWorldObjects && i < ANIM_OBJECTS; i++)
      if (CObject3D* o = scene.WorldObjects[i]) o->Coo = a.worldStartPosition[i], o->Rot = a.worldStartRotation[i];
    for (int i = 0; i < scene.nbAddedObjects && i < ANIM_OBJECTS; i++)
      if (CObject3D* o = scene.AddedObjects[i]) o->Coo = a.addedStartPosition[i], o->Rot = a.addedStartRotation[i];
    return;
  }
  if (k > ANIM_LastKey(a)) return;
  if (TAG_ANIM_CAMERA) {
    Camera = a.CAMERA[k];
    Target = a.TARGET[k];
    Decalage = a.DECAL[k];
    scene.OrbitDistance = a.ZOOM[k];
  }
  for (int i = 0; i < scene.nbWorldObjects && i < ANIM_OBJECTS; i++)
    if (CObject3D* o = scene.WorldObjects[i]) o->Coo = a.worldPosition[i][k], o->Rot = a.worldRotation[i][k];
  for (int i = 0; i < scene.nbAddedObjects && i < ANIM_OBJECTS; i++) {
    CObject3D* o = scene.AddedObjects[i];
    if (!o) continue;
    o->Coo = a.addedPosition[i][k];
    // The orientation key as Euler angles: the ones RotationDegre turns
    // back into the same rotation (GetEulersDeg gives their negation).
    a.addedQuaternion[i][k].GetEulersDeg(&o->Rot.x, &o->Rot.y, &o->Rot.z);
    o->Rot = o->Rot * -1.0f;
    place(o);
    o->Placed = MATRIX_MODE_STORED;
  }
}

void InterpolationAnimationCamera(QOR& scene, const anim_class& a, int k1, int k2, float t) {
  if (!keys_in(a, k1, k2)) return;
  Camera = a.CAMERA[k1];
  Target = a.TARGET[k1];
  Decalage = a.DECAL[k1];
  if (a.TAG[k1] == 0) {
    Camera = blend(a.CAMERA[k1], a.CAMERA[k2], t);
    Target = blend(a.TARGET[k1], a.TARGET[k2], t);
    Decalage = blend(a.DECAL[k1], a.DECAL[k2], t);
  }
  scene.OrbitDistance = a.ZOOM[k1] + t * (a.ZOOM[k2] - a.ZOOM[k1]);
}

void InterpolationAnimationWorldObject(QOR& scene, const anim_class& a, int obj, int k1, int k2, float t) {
  if (!keys_in(a, k1, k2) || obj < 0 || obj >= scene.nbWorldObjects || obj >= ANIM_OBJECTS) return;
  CObject3D* o = scene.WorldObjects[obj];
  if (!o) return;
  if (a.TAG[k1]) {
    o->Coo = a.worldPosition[obj][k1] + GlobalCoo;
    o->Rot = a.worldRotation[obj][k1] + GlobalRot;
    return;
  }
  o->Coo = blend(a.worldPosition[obj][k1], a.worldPosition[obj][k2], t) + GlobalCoo;
  o->Rot = blend(a.worldRotation[obj][k1], a.worldRotation[obj][k2], t) + GlobalRot;
  place(o);
  CTree* tree = scene.WorldTrees[obj];
  if (!tree || !a.worldMorph[obj]) return;
  KeyPair p;
  if (key_pair(a.worldMorph[obj][k1], a.worldMorph[obj][k2], t, TREE_KEYS, 0.0f, p)) tree->InterpolateKeys(p.i, p.j, p.u);
}

void InterpolationAnimationWorldObjectAdded(QOR& scene, const anim_class& a, int obj, int k1, int k2, float t) {
  if (!keys_in(a, k1, k2) || obj < 0 || obj >= scene.nbAddedObjects || obj >= ANIM_OBJECTS) return;
  CObject3D* o = scene.AddedObjects[obj];
  if (!o) return;
  const bool cut = a.TAG[k1] != 0;
  const CVector& p1 = a.addedPosition[obj][k1];
  const CVector& p2 = a.addedPosition[obj][k2];
  CQuaternion q;
  q.Id();
  if (scene.AddedAnimated[obj] == kPositionOnly) {
    o->Coo = cut ? p1 : blend(p1, p2, t);
  } else {
    o->Coo = cut ? p1 : blend(p1, p2, t);
    o->Rot = cut ? a.addedRotation[obj][k1] : blend(a.addedRotation[obj][k1], a.addedRotation[obj][k2], t);
    q.Slerp(a.addedQuaternion[obj][k1], a.addedQuaternion[obj][k2], t);
  }
  o->Coo = o->Coo + GlobalCoo;
  o->Rot = o->Rot + GlobalRot;
  CMatrix orientation;
  orientation.Id();
  orientation.Mq(q);
  place(o, &orientation);
  o->Placed = MATRIX_MODE_STORED;
  if (o->nKeys <= 0 || cut || AddedMorphApplied[obj] || !a.addedMorph[obj]) return;
  KeyPair p;
  if (key_pair(a.addedMorph[obj][k1], a.addedMorph[obj][k2], t, o->nKeys, t, p)) DoMorphAdded(&scene, obj, p.i, p.j, p.u);
}

namespace {

// Step 5 of a frame: a cut key is left at once unless the next key is cut
// with value 1; otherwise the clock runs at SPEED thousandths per sixtieth.
void clock_step(anim_class& a, float& dt, float frame_dt) {
  const int k = int(std::trunc(dt));
  a.KEY = k;
  const bool cut = k >= 0 && k < ANIM_TAGS && a.TAG[k] != 0;
  const bool next_cut_one = k + 1 >= 0 && k + 1 < ANIM_TAGS && a.TAG[k + 1] == 1;
  if (!cut || next_cut_one) {
    dt += frame_dt * kSpeedUnit * float(a.SPEED);
  } else {
    dt = float(k + 1);
  }
}

// The wrap past the last key (the last key blends back into key 0) and the
// pair of keys to show.
void key_pair_of(anim_class& a, float& dt, AnimStep& step) {
  const int n = ANIM_LastKey(a) + 1;
  if (dt > float(n)) {
    dt -= float(n);
    a.loopCount++;
  }
  step.k1 = int(std::trunc(dt)) % n;
  if (step.k1 < 0) step.k1 = 0;
  step.k2 = (step.k1 + 1) % n;
  step.t = dt - std::trunc(dt);
}

// The keys at `step` applied to the scene's camera and objects.
void apply_keys(QOR& scene, anim_class& a, const AnimStep& step) {
  if (TAG_ANIM_CAMERA) InterpolationAnimationCamera(scene, a, step.k1, step.k2, step.t);
  for (int i = 0; i < scene.nbWorldObjects && i < ANIM_OBJECTS; i++) {
    const CObject3D* o = scene.WorldObjects[i];
    if (o && !o->Moved && scene.WorldAnimated[i]) InterpolationAnimationWorldObject(scene, a, i, step.k1, step.k2, step.t);
  }
  for (int i = 0; i < scene.nbAddedObjects && i < ANIM_OBJECTS; i++) {
    CObject3D* o = scene.AddedObjects[i];
    if (!o || scene.AddedPhysicEnv[i] >= 0) continue;  // physics moves it
    if (scene.AddedAnimated[i] == 0) {
      place(o);
    } else {
      InterpolationAnimationWorldObjectAdded(scene, a, i, step.k1, step.k2, step.t);
    }
  }
}

}  // namespace

bool ANIM_AdvanceClock(anim_class& a, float& dt, float frame_dt, bool single, AnimStep& step) {
  clock_step(a, dt, frame_dt);
  const int n = ANIM_LastKey(a) + 1;
  if (dt > float(n) && single) {
    dt = 0;
    return false;
  }
  key_pair_of(a, dt, step);
  return true;
}

int ANIM_PlayActual() {
  GlobalCoo = GlobalRot = CVector{0, 0, 0};
  QOR* scene = ActualScene;
  if (!scene) return 0;
  DrawPrepare(*scene);
  std::memset(AddedMorphApplied, 0, sizeof AddedMorphApplied);
  anim_class* a = scene->KeyFrames;
  if (!a || ANIM_LastKey(*a) < 0) return 0;
  clock_step(*a, ANIM_DT, LEVELEDIT_TIME_DT);
  // A single play ends past the last key itself; the caller acts on it.
  if (TAG_ANIM_SINGLE == 1 && ANIM_DT > float(ANIM_LastKey(*a))) return 1;
  AnimStep step;
  key_pair_of(*a, ANIM_DT, step);
  if (!scene->AnimationStopped) apply_keys(*scene, *a, step);
  return 0;
}

void ANIM_Play() {
  DrawPrepare(Scene);
  std::memset(AddedMorphApplied, 0, sizeof AddedMorphApplied);
  if (TAG_ANIM_EXECUTESCRIPT) PlayScriptAnim();
  GlobalCoo = GlobalRot = CVector{0, 0, 0};
  anim_class& a = Anim;
  if (ANIM_LastKey(a) < 0) return;
  AnimStep step;
  if (!ANIM_AdvanceClock(a, ANIM_DT, LEVELEDIT_TIME_DT, TAG_ANIM_SINGLE == 1, step)) {
    // The single play ended: the script stops and the objects go back.
    if (TAG_ANIM_EXECUTESCRIPT) StopScriptAnim(1);
    ANIM = 0;
    Scene.KeyFramesPlaying = 0;
    a.KEY = a.FRAME = 0;
    ANIM_GetKey(Scene, a, -1);
    return;
  }
  if (!Scene.AnimationStopped) apply_keys(Scene, a, step);
}

void SetCamera(QOR& scene) {
  if (scene.OrbitDistance < kMinOrbit) scene.OrbitDistance = kMinOrbit;
  float a, b, d;
  if (!CameraPosition) {
    d = scene.OrbitDistance;
    a = float(scene.OrbitAngleX) * kOrbitUnit;
    b = float(scene.OrbitAngleY) * kOrbitUnit;
  } else {
    a = XCameraPosition * kOrbitUnit;
    b = YCameraPosition * kOrbitUnit;
    d = ZoomCameraPosition;
  }
  Camera = {std::sin(a) * std::cos(b) * d, std::sin(b) * d, std::cos(a) * std::cos(b) * d};
}

void SetAnimUpdate(QOR& scene, anim_class& a) {
  a.FreeTracks();
  a.hasKeys = 0;
  a.KEY = a.FRAME = 0;
  a.loopCount = 0;
  std::memset(a.TAG, 0, sizeof a.TAG);
  const QORAnimation* p = scene.Animation;
  if (!p || !p->hasKeys || !p->cameraKeys || int64_t(p->nKeys) > ANIM_MAX_PLAYED_KEY) {
    a.NBFRAMES = 0;
    return;
  }
  a.NBFRAMES = int32_t(p->nKeys);
  if (!a.AllocTracks()) {
    a.NBFRAMES = 0;
    return;
  }
  const int keys = a.Keys();
  std::memcpy(a.TAG, p->flags, sizeof a.TAG < sizeof p->flags ? sizeof a.TAG : sizeof p->flags);
  a.STARTCAMERA = {p->camera[1], p->camera[2], p->camera[3]};
  a.STARTTARGET = {p->camera[4], p->camera[5], p->camera[6]};
  a.STARTDECAL = {p->camera[7], p->camera[8], p->camera[9]};
  a.STARTZOOM = p->camera[0];
  for (int k = 0; k < keys; k++) {
    a.CAMERA[k] = p->cameraKeys[k].a;
    a.TARGET[k] = p->cameraKeys[k].b;
    a.DECAL[k] = p->cameraKeys[k].c;
    a.ZOOM[k] = p->cameraKeys[k].f;
  }
  for (int i = 0; i < scene.nbWorldObjects && i < ANIM_OBJECTS; i++) {
    a.worldStartPosition[i] = p->worldStart[i][0];
    a.worldStartRotation[i] = p->worldStart[i][1];
    if (!p->worldKeys[i]) continue;
    for (int k = 0; k < keys; k++) {
      a.worldPosition[i][k] = p->worldKeys[i][k].position;
      a.worldRotation[i][k] = p->worldKeys[i][k].rotation;
      a.worldMorph[i][k] = p->worldKeys[i][k].f;
    }
  }
  for (int i = 0; i < scene.nbAddedObjects && i < ANIM_OBJECTS; i++) {
    a.addedStartPosition[i] = p->addedStart[i][0];
    a.addedStartRotation[i] = p->addedStart[i][1];
    if (!p->addedKeys[i]) continue;
    for (int k = 0; k < keys; k++) {
      const QORAnimation::AddedKey& key = p->addedKeys[i][k];
      a.addedPosition[i][k] = key.position;
      a.addedRotation[i][k] = key.rotation;
      a.addedQuaternion[i][k].Init(key.g[0], key.g[1], key.g[2], key.g[3]);
      a.addedMorph[i][k] = key.f;
    }
  }
  a.hasKeys = 1;
  scene.KeyFrames = &a;
}
