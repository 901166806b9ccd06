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

struct AnimTracks;

// One kind of per-object track (world positions, added quaternions ...):
// object i's track lies at a fixed place in its set's block, so a set keeps
// no table of pointers. A number outside 0 to 8,191, or a set without
// tracks, gives null.
template <class T>
class AnimTrackTable {
 public:
  constexpr AnimTrackTable(const AnimTracks& set, int kind) : set_(set), kind_(kind) {}
  AnimTrackTable(const AnimTrackTable&) = delete;
  AnimTrackTable& operator=(const AnimTrackTable&) = delete;
  inline T* operator[](int i) const;

 private:
  const AnimTracks& set_;
  int kind_;
};

// The tracks of a store: one per camera value and, for every object
// number, seven per-object tracks, all in one zeroed block: the camera's
// four, then each object's seven side by side.
struct AnimTracks {
  // The per-object kinds in their order within an object's tracks.
  enum Kind { WORLD_POSITION, WORLD_ROTATION, WORLD_MORPH, ADDED_POSITION, ADDED_ROTATION, ADDED_QUATERNION,
              ADDED_MORPH, KINDS };
  CVector *camera = nullptr, *target = nullptr, *decal = nullptr;
  float* zoom = nullptr;
  AnimTrackTable<CVector> worldPosition{*this, WORLD_POSITION};
  AnimTrackTable<CVector> worldRotation{*this, WORLD_ROTATION};
  AnimTrackTable<float> worldMorph{*this, WORLD_MORPH};
  AnimTrackTable<CVector> addedPosition{*this, ADDED_POSITION};
  AnimTrackTable<CVector> addedRotation{*this, ADDED_ROTATION};
  AnimTrackTable<CQuaternion> addedQuaternion{*this, ADDED_QUATERNION};
  AnimTrackTable<float> addedMorph{*this, ADDED_MORPH};
  // The block, where object 0's tracks start in it, the bytes of one
  // object's tracks and each kind's place among them.
  char* block = nullptr;
  size_t objectsAt = 0, perObject = 0;
  size_t kindAt[KINDS] = {};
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

template <class T>
T* AnimTrackTable<T>::operator[](int i) const {
  if (!set_.block || i < 0 || i >= ANIM_OBJECTS) return nullptr;
  return reinterpret_cast<T*>(set_.block + set_.objectsAt + (size_t)i * set_.perObject + set_.kindAt[kind_]);
}

// A store's tracks under the names the readers, writers and playback use;
// the scene's store and a side file being read both hold them this way.
struct AnimNamedTracks {
  AnimTracks tracks;
  CVector*& CAMERA = tracks.camera;
  CVector*& TARGET = tracks.target;
  CVector*& DECAL = tracks.decal;
  float*& ZOOM = tracks.zoom;
  const AnimTrackTable<CVector>& worldPosition = tracks.worldPosition;
  const AnimTrackTable<CVector>& worldRotation = tracks.worldRotation;
  const AnimTrackTable<float>& worldMorph = tracks.worldMorph;
  const AnimTrackTable<CVector>& addedPosition = tracks.addedPosition;
  const AnimTrackTable<CVector>& addedRotation = tracks.addedRotation;
  const AnimTrackTable<CQuaternion>& addedQuaternion = tracks.addedQuaternion;
  const AnimTrackTable<float>& addedMorph = tracks.addedMorph;
};

struct anim_class : AnimNamedTracks {
  int32_t KEY = 0, FRAME = 0, hasKeys = 0;
  float STARTZOOM = 0;
  CVector STARTCAMERA{0, 0, 0}, STARTTARGET{0, 0, 0}, STARTDECAL{0, 0, 0};
  CVector worldStartPosition[ANIM_OBJECTS] = {}, worldStartRotation[ANIM_OBJECTS] = {};
  CVector addedStartPosition[ANIM_OBJECTS] = {}, addedStartRotation[ANIM_OBJECTS] = {};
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
