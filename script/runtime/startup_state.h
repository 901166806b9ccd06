#pragma once
// Process-wide state of the built-ins that exists before main: transform
// matrices, the video-frame caches, the linked-list slots, the matrices and
// ints that scripts keep across secondary scenes, and a few work vectors.
// Globals whose types belong to later subsystems (fonts, GUI, meshes,
// physics, sound, network) are created by those subsystems.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

// Transform matrices that scripts read and load; identity at start.
extern CMatrix WORLD_VIEW_PROJ_VIEWPORT, WORLD_VIEW_PROJ, WORLD_VIEW, VIEW_PROJ_VIEWPORT, VIEW_PROJ;
extern CMatrix saREFLECTION;  // the reflection built-ins' matrix
extern CMatrix DA_mat;        // the draw-added matrix
extern CMatrix BAKMVIEW;      // the saved view matrix

constexpr int VIDEO_FRAME_CACHES = 32;
constexpr int VIDEO_FRAME_CACHE_BYTES = 16384;
struct VideoFrameCache {
  int32_t frame = -1;  // -1: nothing decoded
  int32_t size = 0;
  uint8_t buffer[VIDEO_FRAME_CACHE_BYTES] = {};
};
extern VideoFrameCache frameVideoCache[VIDEO_FRAME_CACHES];

// The slots of script linked lists: a list count and the slot's lists.
constexpr int LINKED_LIST_SLOTS = 128;
struct ScriptLinkedList;
struct LinkedListSlot {
  int32_t count = 0;
  ScriptLinkedList* lists = nullptr;
};
extern LinkedListSlot LinkedLists[LINKED_LIST_SLOTS];

// What scripts keep across secondary scenes: identity matrices, zero ints.
constexpr int SCENE_STACK_SIZE = 1024;
extern CMatrix SceneStackMatrices[SCENE_STACK_SIZE];
extern int32_t SceneStackInts[SCENE_STACK_SIZE];

extern CVector CentreENV;        // metaball centre, (0, 0, 0)
extern CVector GFOBD_Pointer;    // face-direction work vector, (0, 0, 0)
extern CVector PositionFBX;      // position work vector, (0, 0, 0)
extern CVector COLOR_PARTICLES;  // colour of generated particles, (1, 1, 1)
