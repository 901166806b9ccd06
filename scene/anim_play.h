#pragma once
// Key-frame playback of a scene: the clock over the keys, the camera and
// object placement between two keys, the resize of the tracks and the
// orbit camera. The store is anim_class (scene/anim_store.h); the primary
// scene's is Anim.
#include <cstdint>

#include "foundation/maths.h"
#include "scene/anim_store.h"

class QOR;

// Keys a store may hold: playback reads the flag of the key after the
// current one, so the last key index stays below ANIM_TAGS - 2.
constexpr int ANIM_MAX_PLAYED_KEY = ANIM_TAGS - 3;

extern CVector Decalage;             // camera offset from which the view is built
extern CVector GlobalCoo, GlobalRot;  // offsets added to interpolations a script asks for in LOOP
extern uint8_t CameraPosition;       // 1 while a script fixed the camera angles
extern float XCameraPosition, YCameraPosition, ZoomCameraPosition;
// 1 once added object i was morphed in the current frame (playback then
// leaves its morph keys alone); cleared at the start of each ANIM_Play.
extern uint8_t AddedMorphApplied[ANIM_OBJECTS];
extern int32_t KEYFRAMER_KEYNUM;  // the bone-tree key being edited

// Morphs added object obj between its morph keys a and b (each held to
// the object's keys) at t: the vertices and normals blended, Modified set.
// The morph built-ins install their own form through morph_added_hook.
int DoMorphAdded(QOR* scene, int obj, int a, int b, float t);
extern int (*morph_added_hook)(QOR* scene, int obj, int a, int b, float t);

// The last key index playback and the interpolations use: NBFRAMES as a
// script may have written it, kept within the allocated tracks; -1
// without tracks.
int ANIM_LastKey(const anim_class& a);

// Resizes the tracks for keys 0 to n (0 frees them; NBFRAMES then stays as
// it was). n is kept to 0 .. ANIM_MAX_PLAYED_KEY. Keys 0 .. min(n, old)
// are kept; new keys repeat the old last key. When memory runs out the
// old tracks stay and false is answered.
bool ANIM_SetNbFrames(anim_class& a, int n, const QOR& scene);

// Key k into the scene (k < 0: the objects' start state); nothing while
// the scene runs (ANIM) or without tracks, or for a key past the last.
void ANIM_GetKey(QOR& scene, anim_class& a, int k);

// The camera or one object between keys k1 and k2 at t. Keys outside
// 0 .. ANIM_LastKey, and object numbers outside the scene's tables or of
// empty slots, change nothing.
void InterpolationAnimationCamera(QOR& scene, const anim_class& a, int k1, int k2, float t);
void InterpolationAnimationWorldObject(QOR& scene, const anim_class& a, int obj, int k1, int k2, float t);
void InterpolationAnimationWorldObjectAdded(QOR& scene, const anim_class& a, int obj, int k1, int k2, float t);

// One frame of the primary scene's animation: the script's LOOP, then the
// clock and the keys applied to the camera and the objects.
void ANIM_Play();
// One frame of ActualScene's animation with its own store (the caller puts
// the scene's clock in ANIM_DT): 1 when a single play has just passed its
// last key (the clock keeps its value, nothing is stopped), else 0.
int ANIM_PlayActual();
// The clock step of ANIM_Play alone, on `dt` (the animation clock) with
// the frame time `frame_dt`: the keys k1 and k2 and the fraction t to
// show; false when a single play has ended (dt is then 0).
struct AnimStep {
  int k1 = 0, k2 = 0;
  float t = 0;
};
bool ANIM_AdvanceClock(anim_class& a, float& dt, float frame_dt, bool single, AnimStep& step);

// The key frames a freshly loaded package carries (scene.Animation) become
// the store's tracks; a package without them leaves the store without.
void SetAnimUpdate(QOR& scene, anim_class& a);

// Places Camera on the orbit sphere of the scene (or the script's angles).
void SetCamera(QOR& scene);
