#pragma once
// Ragdoll mapping: the bone matrices of a tree whose skeleton became a set
// of physics bodies (a deformable) are taken from those bodies each frame.
// The physics engine is reached through RagdollBodies, which its side fills:
// the walks here never see a physics type.
#include "animation/tree.h"

// mappingState of a tree whose deformable was deleted: the mapping skips it.
constexpr int32_t TREE_MAPPING_DELETED = 0xffffff;

struct RagdollBodies {
  CVector rotation{0, 0, 0};  // the object's Euler angles (degrees) at conversion: Rg
  int firstBody = 0;          // the deformable's bodies are firstBody .. firstBody + bodyCount - 1
  int bodyCount = 0;
  bool matrixAtNode = false;  // bone walk: a bone's matrix goes to the node (true) or to the child
  void* context = nullptr;
  // The current world matrix of body b; false when there is none.
  bool (*bodyMatrix)(void* context, int body, CMatrix* out) = nullptr;
  // The reference centre of the added object that carries body b.
  bool (*bodyCentre)(void* context, int body, CVector* out) = nullptr;
};

// One matrix per node from its own body: (v - pivot) x Rg x body matrix.
// Nothing when the tree was never converted (negative mappingState). A node
// whose body index falls outside the deformable's bodies keeps its matrix.
void recursMappingTree(CTree& tree, CNode* node, const RagdollBodies& bodies);
// One matrix per bone segment from the body between a node and each child;
// a leaf receives `parent`.
void recursMappingTreeBones(CTree& tree, CNode* node, const CMatrix& parent, const RagdollBodies& bodies);
// recursMappingTree from the root, unless the deformable was deleted.
void MappingWOTree(CTree& tree, const RagdollBodies& bodies);
