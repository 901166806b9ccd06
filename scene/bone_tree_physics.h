#pragma once
// One physics step of a bone tree without any physics environment: the
// angular and linear velocities of every bone are solved at once, each
// link of the tree a velocity constraint (the child's pivot moves with the
// parent's link point, and the parent does not spin about the link); the
// bones' new rotations go into a pose key slot, their velocities into a
// state key slot that the next step reads back.
//
// The system has 6 unknowns per node (angular velocity, then linear) and 4
// per link. Its blocks follow the tree, so it is solved group by group
// (TreeBlockSystem, a node with the links to its children); a node listed
// as the child of two nodes makes a graph that is no tree, and that system
// is solved dense.
#include <vector>

#include "animation/tree.h"
#include "foundation/maths.h"

constexpr int BONE_TREE_PHYSICS_MAX_NODES = 256;

struct BoneTreeStepArgs {
  int key = 0;  // pose slot
  int vit = 0;  // state slot
  CVector move{0, 0, 0};
  float dt = 0;
  int base = 0;  // != 0: node 0's links point along its y axis; >= 2: parentless pose identity
  float momentum = 1;
  float velocity = 1;
  CVector gravity{0, 0.1f, 0};
  bool root = false;  // the parentless bone moves
  float ymax = 0;     // highest height of a moving root
};

// Why a tree is refused: no tree or root, more than 256 node ids, an id
// without a node, a key slot outside 0 .. 1,023. Null when it is accepted.
const char* BoneTreeStepRefusal(const CTree* t, const BoneTreeStepArgs& a);

// The dense system A x = b of the step (A row-major N x N). False when the
// tree is refused.
bool BoneTreeDenseSystem(CTree& t, const BoneTreeStepArgs& a, std::vector<double>& A, std::vector<double>& b,
                         int* N);

// The solution x (N unknowns) of the step's system, through the tree's
// blocks. False when refused, singular or not finite.
bool SolveBoneTree(CTree& t, const BoneTreeStepArgs& a, std::vector<double>& x);

// The whole step: the tree posed at slot key, the system solved, then each
// bone with fewer than two children (and node 0 when the root moves) gets
// its new rotation in the slots. False, slots unchanged, when the tree is
// refused or the solve fails. `attenuation` is the share of each new
// rotation applied; `rootPose` lets a parentless bone write its pose slot.
bool StepBoneTree(CTree& t, const BoneTreeStepArgs& a, float attenuation, bool rootPose);
