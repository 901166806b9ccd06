#pragma once
// The visited-flag walk shared by the tree operations (not for callers
// outside animation/). Depth-first pre-order on an explicit stack, so a
// deep chain of bones never exhausts the thread's stack.
#include <utility>
#include <vector>

#include "animation/tree.h"

// f(node, lister) runs once per id reached; lister is the node whose child
// list led there (null for the start node). f returns false to skip the
// node's children. A node whose id lies outside the flag table is skipped
// with its subtree.
template <class F>
void CTree::Walk(CNode* node, F&& f) {
  if (!node) return;
  if (node == root) ResetFlags();
  auto mark = [this](CNode* n) {
    if (n->id < 0 || n->id >= TREE_MAX_IDS || visited[n->id]) return false;
    visited[n->id] = 1;
    return true;
  };
  if (!mark(node) || !f(node, static_cast<CNode*>(nullptr))) return;
  std::vector<std::pair<CNode*, int>> stack;
  stack.reserve(32);
  stack.emplace_back(node, 0);
  while (!stack.empty()) {
    auto& [n, i] = stack.back();
    if (i >= n->nbChildren || i >= TREE_CHILD_SLOTS) {
      stack.pop_back();
      continue;
    }
    CNode* lister = n;
    CNode* c = n->children[i++];
    if (!c || c == root || !mark(c)) continue;
    if (f(c, lister)) stack.emplace_back(c, 0);
  }
}

// f(node) for every node of ids 0 .. N-1, in id order.
template <class F>
void CTree::ForEachNode(F&& f) {
  std::vector<CNode*> table;
  NodeTable(table);
  for (CNode* n : table)
    if (n) f(n);
}
