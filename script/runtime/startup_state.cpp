#include "script/runtime/startup_state.h"

namespace {

constexpr CMatrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

}  // namespace

CMatrix WORLD_VIEW_PROJ_VIEWPORT = kIdentity, WORLD_VIEW_PROJ = kIdentity, WORLD_VIEW = kIdentity,
        VIEW_PROJ_VIEWPORT = kIdentity, VIEW_PROJ = kIdentity;
CMatrix saREFLECTION = kIdentity;
CMatrix DA_mat = kIdentity;
CMatrix BAKMVIEW = kIdentity;

VideoFrameCache frameVideoCache[VIDEO_FRAME_CACHES];
LinkedListSlot LinkedLists[LINKED_LIST_SLOTS];

// The matrix stack starts as identities written by the compiler, so no code
// fills its 64 KB at start and its pages are read only when a script uses
// the stack.
#define QOR_ID4 kIdentity, kIdentity, kIdentity, kIdentity
#define QOR_ID16 QOR_ID4, QOR_ID4, QOR_ID4, QOR_ID4
#define QOR_ID64 QOR_ID16, QOR_ID16, QOR_ID16, QOR_ID16
#define QOR_ID256 QOR_ID64, QOR_ID64, QOR_ID64, QOR_ID64
static_assert(SCENE_STACK_SIZE == 1024, "the initialiser below writes 1,024 identities");
constinit CMatrix SceneStackMatrices[SCENE_STACK_SIZE] = {QOR_ID256, QOR_ID256, QOR_ID256, QOR_ID256};
#undef QOR_ID256
#undef QOR_ID64
#undef QOR_ID16
#undef QOR_ID4
int32_t SceneStackInts[SCENE_STACK_SIZE] = {};

CVector CentreENV = {0, 0, 0};
CVector GFOBD_Pointer = {0, 0, 0};
CVector PositionFBX = {0, 0, 0};
CVector COLOR_PARTICLES = {1, 1, 1};
