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

struct anim_class {
  int32_t KEY = 0, FRAME = 0, hasKeys = 0;
  float STARTZOOM = 0;
  CVector STARTCAMERA{0, 0, 0}, STARTTARGET{0, 0, 0}, STARTDECAL{0, 0, 0};
  CVector worldStartPosition[ANIM_OBJECTS] = {}, worldStartRotation[ANIM_OBJECTS] = {};
  CVector addedStartPosition[ANIM_OBJECTS] = {}, addedStartRotation[ANIM_OBJECTS] = {};
  CVector *CAMERA = nullptr, *TARGET = nullptr, *DECAL = nullptr;
  float* ZOOM = nullptr;
  CVector* worldPosition[ANIM_OBJECTS] = {};
  CVector* worldRotation[ANIM_OBJECTS] = {};
  float* worldMorph[ANIM_OBJECTS] = {};
  CVector* addedPosition[ANIM_OBJECTS] = {};
  CVector* addedRotation[ANIM_OBJECTS] = {};
  CQuaternion* addedQuaternion[ANIM_OBJECTS] = {};
  float* addedMorph[ANIM_OBJECTS] = {};
  uint8_t TAG[ANIM_TAGS] = {};
  int32_t NBFRAMES = 0, SPEED = 10;
  // The last key index the tracks were allocated for (a script may write
  // NBFRAMES past it), and the wraps of a looping play.
  int32_t allocatedFrames = 0, loopCount = 0;

  // A set of tracks built apart and then handed to a store whole.
  struct Tracks {
    CVector *camera = nullptr, *target = nullptr, *decal = nullptr;
    float* zoom = nullptr;
    CVector* worldPosition[ANIM_OBJECTS] = {};
    CVector* worldRotation[ANIM_OBJECTS] = {};
    float* worldMorph[ANIM_OBJECTS] = {};
    CVector* addedPosition[ANIM_OBJECTS] = {};
    CVector* addedRotation[ANIM_OBJECTS] = {};
    CQuaternion* addedQuaternion[ANIM_OBJECTS] = {};
    float* addedMorph[ANIM_OBJECTS] = {};
    Tracks() = default;
    Tracks(const Tracks&) = delete;
    Tracks& operator=(const Tracks&) = delete;
    void Free();
  };
  // Takes the tracks (the store's own must be freed first); `t` is left empty.
  void Take(Tracks& t);

  anim_class() = default;
  ~anim_class() { FreeTracks(); }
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
