#pragma once
// Inverse kinematics on a bone tree: a node (the effector) is pulled toward
// a goal and the joints between it and the root turn, by cyclic coordinate
// descent with a first-order quaternion update. The chain lives in a solver
// object per call, sized by the chain's length.
#include <vector>

#include "animation/tree.h"

// The chain of a node up to the root: entry 0 the node, each next entry
// the parent of the previous one, the last entry the root.
class IkChain {
 public:
  std::vector<CNode*> nodes;
  std::vector<CMatrix> Ms;         // cumulative matrix per entry (one spare at the end)
  std::vector<CVector> positions;  // posed pivot per entry
  std::vector<float> lengths;      // distance from entry i to entry i + 1

  // The chain of node id. False (chain empty) when no node has the id, or
  // the parent links do not reach the root within 4,096 steps (a missing
  // parent or a cycle).
  bool Build(CTree& tree, int id);
  // Without scale and alteration, the root's own pose left out: the solver.
  void CalcMatricesAndLengthsIC();
  // With each node's scale and alteration rotation and the root's pose.
  void CalcMatricesAndLengths();

 private:
  void Calc(bool full);
};

// Moves node id toward its posed position + 8 (x, y, z), turning the
// quaternions of the joints between it and the root. 0 when done (also
// when there is no joint to turn); -1 and nothing moved when no node has
// the id, the chain does not reach the root or the displacement is not
// finite.
int DoInverseCinematic(CTree* tree, int id, float x, float y, float z);
// The same with the goal at the posed position - (x, y, z).
int DoInverseCinematicNoScale(CTree* tree, int id, float x, float y, float z);

// -1 for 0 or less, 1 otherwise.
int sign(int v);
// 1 above 0, -1 otherwise (0 included).
int sign(float v);
