#pragma once
// What a script draws next with the immediate-draw rows: the source (an
// added, world or tree object, a clone, or one of the shared meshes), its
// placement, the effect slot and the script function that fills the
// effect's parameters. Process-wide, shared by every scene, kept between
// frames until a row changes it.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

struct Fonction;

// Codes of DA_wo for sources that are no object number.
constexpr int32_t DA_SRC_3DTEXT = -777;
constexpr int32_t DA_SRC_3DTEXT_EDGES = -778;
constexpr int32_t DA_SRC_3DTEXT_EDGE_QUADS = -779;
constexpr int32_t DA_SRC_VOLUM = -666;
constexpr int32_t DA_SRC_METABALL = -999;
constexpr int32_t DA_SRC_VOXEL = 123456;
// DA_CloneSecondary: the acting scene, the primary scene, else a slot.
constexpr int32_t DA_SCENE_ACTING = -1;
constexpr int32_t DA_SCENE_PRIMARY = -666;

extern int32_t DA_wo;
extern uint8_t DA_TreeWO, DA_WorldWO, DA_EdgesWO, DA_EdgesWOnos, DA_CloneWO, DA_CloneEdgesWO, DA_ActivatedDiffuse;
extern int32_t DA_CloneSecondary;
extern CVector DA_coo, DA_rot, DA_scl;
extern CMatrix DA_mat;  // defined with the runtime start-up state
extern Fonction* DA_shader;
extern int32_t DA_ns;

// Back to the start values: object 0, no flag, the acting scene, zero
// placement, identity matrix, no function, no effect slot.
void ScriptDrawReset();

// The render API's light count when the script started: the number of the
// scene's own lights.
extern int32_t NUMBASICLIGHT_RENDER;

// Distances of the glow, shadow-map and reflection passes that scripts set.
extern float MAX_DIST_SHADOWMAPPING;          // upper bound of the main shadow-map distance
extern float DIST_MIN_SHADOWMAPPING_DAYLIGHT; // least distance of the sun's shadow map
extern float MUL_ZFAR_REFL;                   // divisor of the reflection pass's far distance
// The eye the single-eye pass draws (0 on a player without stereo).
extern int32_t EYE_TYPE_VR;
// Distance from the camera target at which the sun stands for shadow maps.
extern float LIGHTDIST;
