#pragma once
// Node lists over bone trees and the transforms that keep a skinned mesh
// and its skeleton together: translate, bake the object's rotation, scale
// or mirror; and the vertex-to-bone queries. Each vertex names up to four
// bones in its bone slots (animation/skinning.h PackBones).
//
// The working lists are objects the caller owns (sized as the walk needs,
// so trees of any id bound fit); the walks append to them.
#include <vector>

#include "animation/tree.h"

class CObject3D;

struct NodeList {
  std::vector<CNode*> nodes;
  void clear() { nodes.clear(); }
  int size() const { return (int)nodes.size(); }
};

// Nodes with their depth, filled by NEXTS.
struct DepthList {
  std::vector<CNode*> nodes;
  int depth = 0;  // largest depth met
  void clear() {
    nodes.clear();
    depth = 0;
  }
};

// Appends the subtree of start in pre-order with the tree's visited flags:
// the flags are cleared when start is the root; a node already visited ends
// the walk there; a child that is the root is skipped.
void recursSkinNode(CTree* tree, CNode* start, NodeList& list);
// The same without flags: a node already in the list ends the walk there.
void nodingSkinNode(CNode* start, NodeList& list);
// Appends the subtree with depths, raising list.depth to the deepest.
void NEXTS(int depth, CNode* start, DepthList& list);
// The last entry whose children include entry i; null when none.
CNode* PREV_RECNODES(const NodeList& list, int i);

// Every pivot of the tree moves by v (the mesh is left alone).
void ApplyTranslationTree(CObject3D* object, CTree* tree, const CVector& v);
// Every pivot of a world object's node list moves by v.
void ApplyTranslationNoding(CNode* const* row, int count, const CVector& v);
// Bakes the object's rotation into its vertices, the pivots and every key:
// key rotations become quaternions (conjugated by the rotation) with zero
// Euler angles; the object's rotation becomes 0. The nodes are then posed
// as key `keyShown`.
void ApplyTransformTree(CObject3D* object, CTree* tree, int keyShown);
// The same over a world object's node list; the nodes are left posed as
// key 1,023.
void ApplyTransformNoding(CObject3D* object, CNode* const* row, int count);
// Scales mesh and skeleton by s componentwise. A negative component
// mirrors: the first negative of z, y, x picks which folded Euler angles
// change sign, and an odd count of negatives turns the faces over. With
// meshOnly (the editor's left Shift) the skeleton is left alone.
void ApplyScalingTreeMulM(CObject3D* object, CTree* tree, const CVector& s, bool meshOnly);

// Every bone slot equal to oldBone becomes newBone.
void ReplaceIndexC(CObject3D* object, int oldBone, int newBone);
// The largest side of the box of the vertices that name bone in any slot
// (z when it exceeds both others, else y when it exceeds both, else x);
// -20,000,000 when no vertex names it.
float SizeIndex(CObject3D* object, int bone);
// marks[id] = 1 over the subtree of node; ids outside marks are skipped.
void recursTreeObject(CObject3D* object, CNode* node, std::vector<int>& marks);
// Sets the mark (the vertex's int `tag` field) to 1 on every vertex whose
// tag (its short `mark` field) equals tag and whose first two bone slots
// both name nodes of the subtree of node; true when one was.
bool Shared(CObject3D* object, CNode* node, int tag);
