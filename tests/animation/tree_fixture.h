#pragma once
// Small trees for the animation tests.
#include <cmath>
#include <vector>

#include "animation/tree.h"

namespace anim_test {

// A chain or fan of n nodes with ids given by `ids` (dense by default);
// parent[i] is the index of node i's parent (-1 for the root).
inline void BuildTree(CTree& t, const std::vector<int>& parent, std::vector<int> ids = {}) {
  if (ids.empty())
    for (size_t i = 0; i < parent.size(); i++) ids.push_back((int)i);
  std::vector<CNode*> nodes;
  for (size_t i = 0; i < parent.size(); i++) nodes.push_back(new CNode(nullptr, ids[i]));
  for (size_t i = 0; i < parent.size(); i++) {
    if (parent[i] < 0) {
      t.root = nodes[i];
    } else {
      nodes[i]->parent = nodes[parent[i]];
      nodes[parent[i]]->Add(nodes[i]);
    }
  }
  int n = 0;
  t.GetNbEntries(t.root, &n);
  t.AllocMatrices(n);
}

inline CNode* Node(CTree& t, int id) {
  CNode* n = nullptr;
  t.GetNodeById(t.root, &n, id);
  return n;
}

inline bool Near(const CVector& a, const CVector& b, float eps = 1e-4f) {
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

}  // namespace anim_test
