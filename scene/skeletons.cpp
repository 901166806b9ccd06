// The scene's bone trees and node graphs: writing their blocks, their
// release, and the set-up a scene start gives every tree.
#include "scene/skeletons.h"

#include <unordered_map>
#include <vector>

#include "animation/tree.h"
#include "scene/qorsave_internal.h"

// An empty slot is only read: releasing every slot of a scene that used
// few writes nothing to the rest of the tables.
void ReleaseWorldTree(QOR& s, int i) {
  CTree* alt = s.WorldTreesAlt[i];
  if (!alt && !s.WorldTrees[i]) return;
  if (alt && alt != s.WorldTrees[i]) delete alt;
  // A tree taken over from another world object is released with that one.
  if (!s.Physics.WorldTreeBorrowed[i]) delete s.WorldTrees[i];
  s.Physics.WorldTreeBorrowed[i] = 0;
  s.WorldTrees[i] = nullptr;
  s.WorldTreesAlt[i] = nullptr;
}

void ReleaseWorldNodes(QOR& s, int i) {
  if (!s.WorldNodesOwned[i]) return;
  if (s.WorldNodes)
    for (CNode*& n : s.WorldNodes[i]) {
      delete n;
      n = nullptr;
    }
  s.WorldNodesOwned[i] = 0;
}

void QOR::TreesCenters() {
  for (int i = 0; i < nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    if (!WorldTrees[i]) continue;
    WorldTrees[i]->Centers();
    WorldTrees[i]->ResetAlteration();
  }
}

// Layout 10 for every tree that passes ValidQor; a tree that fails raises
// the scene's invalid-tree marker and is left out.
// Objects are written without the table's holes: each record carries the
// number its object reads back under.
void WriteBoneTrees(QOR& s, QORWriter& w) {
  for (int i = 0, number = -1; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    if (!s.WorldObjects[i]) continue;
    number++;
    CTree* t = s.WorldTrees[i];
    if (!t) continue;
    const int n = t->ValidQor() ? t->NbEntries() : -1;
    std::vector<char> bytes(n >= 0 ? CTree::StoredSize(n) : 0);
    if (n < 0 || t->Store(bytes.data(), bytes.size()) != (int)bytes.size()) {
      s.InvalidTreeMarker = 1;
      continue;
    }
    w.i32(number);
    w.i32(s.WorldBoneSettings[i][0]);
    w.i32(s.WorldBoneSettings[i][1]);
    w.bytes(bytes.data(), bytes.size());
  }
  w.i32(-1);
}

// Per graph node its pivot and the positions of its children in the same
// row; a child that is not in the row is left out.
void WriteNodeGraphs(QOR& s, QORWriter& w) {
  if (!s.WorldNodes) {
    w.i32(-1);
    return;
  }
  for (int i = 0, number = -1; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    if (!s.WorldObjects[i]) continue;
    number++;
    const int n = s.WorldNoding[i];
    if (n <= 0) continue;
    CNode* const* row = s.WorldNodes[i];
    const int count = n < QOR_NODES_PER_OBJECT ? n : QOR_NODES_PER_OBJECT;
    std::unordered_map<const CNode*, int> at;
    for (int k = 0; k < count; k++)
      if (row[k]) at.emplace(row[k], k);
    w.i32(number);
    w.i32(count);
    for (int k = 0; k < count; k++) {
      const CNode* node = row[k];
      std::vector<int> kids;
      if (node)
        for (int c = 0; c < node->nbChildren && c < TREE_CHILD_SLOTS; c++) {
          auto it = at.find(node->children[c]);
          if (it != at.end()) kids.push_back(it->second);
        }
      w.vec(node ? node->pivot : CVector{0, 0, 0});
      w.i32((int32_t)kids.size());
      for (int c : kids) w.i32(c);
    }
  }
  w.i32(-1);
}
