#pragma once
// The key-frame animation store of a scene: the camera path and the
// movement of world and added objects over numbered keys, with its binary
// ("ANM") and text side files. Every track holds NBFRAMES + 1 entries; the
// per-object tracks exist for all 8,192 world and 8,192 added numbers.
#include <cstdint>
#include <cstdio>

#include "foundation/maths.h"
#include "foundation/quaternion.h"

constexpr int ANIM_OBJECTS = 8192;
constexpr int ANIM_TAGS = 8192;
// NBFRAMES runs from -1 (no keys) to one key per tag byte.
constexpr int ANIM_MIN_FRAMES = -1;
constexpr int ANIM_MAX_FRAMES = ANIM_TAGS - 1;

// The tracks of a store: one per camera value and, for every object
// number, seven per-object tracks.
struct AnimTracks {
  CVector *camera = nullptr, *target = nullptr, *decal = nullptr;
  float* zoom = nullptr;
  CVector* worldPosition[ANIM_OBJECTS] = {};
  CVector* worldRotation[ANIM_OBJECTS] = {};
  float* worldMorph[ANIM_OBJECTS] = {};
  CVector* addedPosition[ANIM_OBJECTS] = {};
  CVector* addedRotation[ANIM_OBJECTS] = {};
  CQuaternion* addedQuaternion[ANIM_OBJECTS] = {};
  float* addedMorph[ANIM_OBJECTS] = {};
  // Every track above lies in this one allocation (57,348 tracks in one
  // calloc instead of one each).
  void* block = nullptr;
  AnimTracks() = default;
  AnimTracks(const AnimTracks&) = delete;
  AnimTracks& operator=(const AnimTracks&) = delete;
  ~AnimTracks() { Free(); }
  // Every track for k keys, zeroed; false (nothing allocated) when memory
  // runs out. Every set of tracks is made here.
  bool Alloc(int k);
  void Free();
  void Swap(AnimTracks& t);

 private:
  void ReleaseAll();
};

struct anim_class {
  int32_t KEY = 0, FRAME = 0, hasKeys = 0;
  float STARTZOOM = 0;
  CVector STARTCAMERA{0, 0, 0}, STARTTARGET{0, 0, 0}, STARTDECAL{0, 0, 0};
  CVector worldStartPosition[ANIM_OBJECTS] = {}, worldStartRotation[ANIM_OBJECTS] = {};
  CVector addedStartPosition[ANIM_OBJECTS] = {}, addedStartRotation[ANIM_OBJECTS] = {};
  AnimTracks tracks;
  // The tracks under the names the readers, writers and playback use.
  CVector*& CAMERA = tracks.camera;
  CVector*& TARGET = tracks.target;
  CVector*& DECAL = tracks.decal;
  float*& ZOOM = tracks.zoom;
  CVector* (&worldPosition)[ANIM_OBJECTS] = tracks.worldPosition;
  CVector* (&worldRotation)[ANIM_OBJECTS] = tracks.worldRotation;
  float* (&worldMorph)[ANIM_OBJECTS] = tracks.worldMorph;
  CVector* (&addedPosition)[ANIM_OBJECTS] = tracks.addedPosition;
  CVector* (&addedRotation)[ANIM_OBJECTS] = tracks.addedRotation;
  CQuaternion* (&addedQuaternion)[ANIM_OBJECTS] = tracks.addedQuaternion;
  float* (&addedMorph)[ANIM_OBJECTS] = tracks.addedMorph;
  uint8_t TAG[ANIM_TAGS] = {};
  int32_t NBFRAMES = 0, SPEED = 10;
  // The last key index the tracks were allocated for (a script may write
  // NBFRAMES past it), and the wraps of a looping play.
  int32_t allocatedFrames = 0, loopCount = 0;

  anim_class() = default;
  ~anim_class() = default;
  anim_class(const anim_class&) = delete;
  anim_class& operator=(const anim_class&) = delete;

  // Every track for NBFRAMES + 1 keys, zeroed; false (nothing allocated)
  // when NBFRAMES is outside -1 to 8,191 or memory runs out.
  bool AllocTracks();
  void FreeTracks();
  int Keys() const { return NBFRAMES + 1; }
};

// The key-frame animation of the running scene: its start tables hold each
// object's position and rotation when the animation was set up or started.
extern anim_class Anim;
// The spare store a merging load reads into.
extern anim_class anim_container_by_default;

// The value of the next line of a text side file (what lies between the
// first '>' and the next '<'), in the shared 512-byte buffer tmp_str_balise;
// null at the end of the file or for a line without '>'.
const char* gettextvalue(FILE* f);
extern char tmp_str_balise[512];
