#pragma once
// Procedural gaits: a walk, run or jump cycle written into a tree's key
// slots from four named joints (the elbows and knees), the first key, the
// poses per half cycle and three sizes. The rest of the skeleton (root,
// shoulders, hips, hands, feet, pelvis, torso) is found from the links.
#include "animation/tree.h"

enum GaitKind {
  GAIT_BIPED_WALK = 0,
  GAIT_QUADRUPED_WALK = 1,
  GAIT_QUADRUPED_RUN = 2,
  GAIT_BIPED_RUN = 3,
  GAIT_BIPED_JUMP = 4,
};

// Writes keys key .. key + 2 nbposes - 1 (the jump: key + nbposes - 1).
// 1 when done, also for a kind outside 0 to 4 (nothing written); 0 when
// steplen is negative or NaN; -1 with nothing written when a joint id lies
// outside 0 .. N-1, the keys would leave 0 .. 1,023, nbposes is below 1,
// an id below N has no node, a knee or elbow is the root, or the skeleton
// is flat (all pivots at one height) or not finite.
int DoFrameWalkRunJump(CTree* tree, int kind, int key, int nbposes, float steplen, float bassin, float gap,
                       int elbowL, int elbowR, int kneeL, int kneeR);

// The height (y of the bone matrix's translation) of node id when the tree
// takes key k, the root under the identity. The current pose is put back,
// apart from the scale, which keeps key k's. 0 without such a node or key.
float hauteur_y(CTree* tree, int id, int k);

// Every node's Euler, translation and quaternion keys first .. first +
// count - 1 move one slot down; the first goes to the end. False (nothing
// changed) when the block leaves 0 .. 1,023 or count is below 1.
bool cycletree(CTree* tree, int first, int count);
