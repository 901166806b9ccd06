// The immediate-draw selection of scripts and its start values.
#include "scene/script_draw.h"

int32_t DA_wo = 0;
uint8_t DA_TreeWO = 0, DA_WorldWO = 0, DA_EdgesWO = 0, DA_EdgesWOnos = 0, DA_CloneWO = 0, DA_CloneEdgesWO = 0,
        DA_ActivatedDiffuse = 0;
int32_t DA_CloneSecondary = DA_SCENE_ACTING;
CVector DA_coo{0, 0, 0}, DA_rot{0, 0, 0}, DA_scl{0, 0, 0};
Fonction* DA_shader = nullptr;
int32_t DA_ns = -1;  // no effect chosen yet: nothing is drawn

void ScriptDrawReset() {
  DA_wo = 0;
  DA_TreeWO = DA_WorldWO = DA_EdgesWO = DA_EdgesWOnos = DA_CloneWO = DA_CloneEdgesWO = DA_ActivatedDiffuse = 0;
  DA_CloneSecondary = DA_SCENE_ACTING;
  DA_coo = DA_rot = DA_scl = CVector{0, 0, 0};
  DA_mat.Id();
  DA_shader = nullptr;
  DA_ns = -1;
}

int32_t NUMBASICLIGHT_RENDER = -1;
float MAX_DIST_SHADOWMAPPING = 768.0f;
float DIST_MIN_SHADOWMAPPING_DAYLIGHT = 16.0f;
float MUL_ZFAR_REFL = 1.5f;
int32_t EYE_TYPE_VR = 0;
float LIGHTDIST = 160.0f;
