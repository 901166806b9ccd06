#pragma once
// Skeleton reduction and clean-up: bones are folded into their neighbours,
// the vertices of every removed bone are rebound to a surviving one, and
// the survivors are renumbered densely in pre-order. The clean-up tools
// work on a world object's node list, whose first entry is the head of its
// skeleton.
#include <cstdint>
#include <vector>

#include "animation/skin_lists.h"

class CObject3D;

// A world object's node list: up to `capacity` entries and their count,
// and the mesh bound to the skeleton (may be null).
struct WorldNodeRow {
  CNode** entries = nullptr;
  int16_t* count = nullptr;
  int capacity = 0;
  CObject3D* mesh = nullptr;
  CNode* head() const { return entries && count && *count > 0 ? entries[0] : nullptr; }
};

// ---- building blocks ----
// The subtree of s in pre-order, s first.
void CollectNodes(CNode* s, NodeList& list);
// The last entry whose children include x; null when none.
CNode* ListParent(const NodeList& list, const CNode* x);
// Every bone slot of the mesh naming a names b.
void Rebind(CObject3D* mesh, int a, int b);
// Ids become list positions (marks cleared); each vertex slot takes the
// new id of the node it named, 0 when that node is gone.
void Renumber(CNode* s, CObject3D* mesh, NodeList& list);
// The row gets the list (entries past it cleared). False, nothing changed,
// when the list does not fit the row.
bool StoreRow(const WorldNodeRow& row, const NodeList& list);

// ---- reduction to a node count ----
// Reduces the subtree of start below target nodes (a negative target: the
// count found); returns the final count.
int ReduceTreeStrict(CObject3D* mesh, CNode* start, int target);
// From the tree's root; the root stays the root.
CNode* ReduceTreeStrict(CObject3D* mesh, CTree* tree, int target);
void ReduceTreeStrict(const WorldNodeRow& row, int target);

// ---- chain measures ----
int CountNextNode(CNode* node);
float HauteurNextNode(CNode* node);
float DistanceNextNode(CNode* node);
void DistanceNextNodeP(CNode* node, float* best, const CVector& from, float length);

// ---- clean-up tools on a world object's node list ----
// Merges child into node when it is one of node's children; false and
// nothing changed when node would hold more than 128 children.
bool MergeNode(const WorldNodeRow& row, CNode* node, CNode* child);
void ReduceTreeStrictClose(const WorldNodeRow& row);
void ReduceTreeEnding(const WorldNodeRow& row, bool copyKeys, int target);
void ReduceTreeEndingFromSelected(const WorldNodeRow& row, bool copyKeys, int target, int selId);
void ReduceTreeEndingFromSelectedLast(const WorldNodeRow& row, int selId);
void ReduceTreeSons(const WorldNodeRow& row);
void DeleteFirstNode(const WorldNodeRow& row);
// Removes entry k: its parent drops the slot and takes its children, its
// vertices go to the parent. False, nothing changed, for the head, an entry
// outside the list or without a parent in it, or a parent that would hold
// more than 128 children.
bool DeletePivotAndReplace(const WorldNodeRow& row, int k);
// Pre-order with `selected` = 1 on the nodes below node selId.
void nodingSkinNodeSel(CNode* node, int selId, int sel, NodeList& list);
// The same, setting each node's parent to the node it was reached from.
void nodingSkinNodeSelP(CNode* node, CNode* parent, int selId, int sel, NodeList& list);
