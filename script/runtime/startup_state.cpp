#include "script/runtime/startup_state.h"

namespace {

constexpr CMatrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

struct StackMatricesAtStart {
  StackMatricesAtStart() {
    for (CMatrix& m : SceneStackMatrices) m = kIdentity;
  }
};

}  // namespace

CMatrix WORLD_VIEW_PROJ_VIEWPORT = kIdentity, WORLD_VIEW_PROJ = kIdentity, WORLD_VIEW = kIdentity,
        VIEW_PROJ_VIEWPORT = kIdentity, VIEW_PROJ = kIdentity;
CMatrix saREFLECTION = kIdentity;
CMatrix DA_mat = kIdentity;
CMatrix BAKMVIEW = kIdentity;

VideoFrameCache frameVideoCache[VIDEO_FRAME_CACHES];
LinkedListSlot LinkedLists[LINKED_LIST_SLOTS];

CMatrix SceneStackMatrices[SCENE_STACK_SIZE];
int32_t SceneStackInts[SCENE_STACK_SIZE] = {};
static StackMatricesAtStart stack_matrices_at_start;

CVector CentreENV = {0, 0, 0};
CVector GFOBD_Pointer = {0, 0, 0};
CVector PositionFBX = {0, 0, 0};
CVector COLOR_PARTICLES = {1, 1, 1};
