// Bone nodes, their child lists, and the look-ups and maintenance of a tree.
#include "animation/tree.h"

#include <cstring>
#include <unordered_set>

#include "animation/tree_walk.h"
#include "foundation/textbuf.h"

namespace {

void init_node(CNode* n, CNode* parent, int id) {
  n->id = id;
  n->pivot.Init(0, 0, 0);
  n->quaternion.Id();
  n->euler.Init(0, 0, 0);
  n->scale.Init(1, 1, 1);
  n->translate.Init(0, 0, 0);
  n->alteration.Init(0, 0, 0);
  n->alterationEuler.Init(0, 0, 0);
  n->backupQuaternion.Id();
  n->backupEuler.Init(0, 0, 0);
  n->backupScale.Init(1, 1, 1);
  n->backupTranslate.Init(0, 0, 0);
  memset(n->name, 0, sizeof n->name);
  n->mark = 0;
  for (int k = 0; k < TREE_KEYS; k++) {
    n->keyQuaternion[k].Id();
    n->keyEuler[k].Init(0, 0, 0);
    n->keyTranslate[k].Init(0, 0, 0);
    n->keyScale[k].Init(1, 1, 1);
  }
  n->parent = parent;
  memset(n->children, 0, sizeof n->children);
  memset(n->boxData, 0, sizeof n->boxData);
  n->nbChildren = 0;
  n->endMark = 0;
  n->bodyIndex = -1;
  n->selected = 0;
  n->modulo = 1;
}

}  // namespace

CNode::CNode() { init_node(this, nullptr, 0); }

CNode::CNode(CNode* p, int i) {
  init_node(this, p, i);
  qor::str_format(name, sizeof name, "node%d", i);
}

bool CNode::Add(CNode* child) {
  if (IndexNode(child) >= 0 || nbChildren >= TREE_MAX_CHILDREN) return false;
  children[nbChildren++] = child;
  return true;
}

int CNode::IndexNode(const CNode* child) const {
  for (int i = 0; i < nbChildren && i < TREE_CHILD_SLOTS; i++)
    if (children[i] == child) return i;
  return -1;
}

void CNode::Del(CNode* child) {
  for (int i = nbChildren - 1; i >= 0; i--) {
    if (children[i] != child) continue;
    children[i] = children[nbChildren - 1];
    children[--nbChildren] = nullptr;
    return;
  }
}

void CNode::ReadKey(int k) {
  euler = keyEuler[k];
  scale = keyScale[k];
  translate = keyTranslate[k];
  quaternion = keyQuaternion[k];
}

void CNode::StoreKey(int k) {
  keyEuler[k] = euler;
  keyScale[k] = scale;
  keyTranslate[k] = translate;
  keyQuaternion[k] = quaternion;
}

CTree::~CTree() {
  Free();
  delete[] matrices;
  delete[] savedMatrices;
}

void CTree::ResetFlags() {
  const int n = idBound < 0 || idBound >= TREE_MAX_IDS ? TREE_MAX_IDS : idBound + 1;
  memset(visited, 0, sizeof visited[0] * n);
}

void CTree::GetNbEntries(CNode* from, int* count) {
  Walk(from, [&](CNode* n, CNode*) {
    if (n->id + 1 > *count) *count = n->id + 1;
    return true;
  });
}

int CTree::NbEntries() {
  int n = 0;
  if (root) GetNbEntries(root, &n);
  return n;
}

template <class F>
bool CTree::Find(CNode* node, CNode** out, F&& match) {
  bool found = false;
  Walk(node, [&](CNode* n, CNode*) {
    if (!match(n)) return true;
    *out = n;
    found = true;
    return false;
  });
  return found;
}

void CTree::GetNodeById(CNode* from, CNode** out, int id) {
  Find(from, out, [id](const CNode* n) { return n->id == id; });
}

void CTree::GetNodeByName(CNode* from, CNode** out, const char* name) {
  Find(from, out, [name](const CNode* n) { return strcmp(n->name, name) == 0; });
}

void CTree::Reset(CNode* from) {
  Walk(from, [](CNode* n, CNode*) {
    n->euler.Init(0, 0, 0);
    n->quaternion.Id();
    return true;
  });
}

void CTree::NodeTable(std::vector<CNode*>& table) {
  table.clear();
  Walk(root, [&](CNode* n, CNode*) {
    if ((size_t)n->id >= table.size()) table.resize(n->id + 1, nullptr);
    table[n->id] = n;
    return true;
  });
}

// Every node reached from the root by pointer, whatever its id: nodes that
// share an id or carry one outside the flag table are freed too.
void CTree::WalkListers(std::vector<CNode*>& table, std::vector<int>& lister) {
  table.clear();
  lister.clear();
  Walk(root, [&](CNode* n, CNode* from) {
    if ((size_t)n->id >= table.size()) {
      table.resize(n->id + 1, nullptr);
      lister.resize(n->id + 1, -1);
    }
    table[n->id] = n;
    lister[n->id] = from ? from->id : -1;
    return true;
  });
}

void CTree::Free() {
  std::unordered_set<CNode*> seen;
  std::vector<CNode*> todo;
  if (root) todo.push_back(root);
  while (!todo.empty()) {
    CNode* n = todo.back();
    todo.pop_back();
    if (!seen.insert(n).second) continue;
    for (int i = 0; i < n->nbChildren && i < TREE_CHILD_SLOTS; i++)
      if (n->children[i]) todo.push_back(n->children[i]);
  }
  for (CNode* n : seen) delete n;
  root = nullptr;
}

bool CTree::ValidQor() {
  std::vector<CNode*> table;
  NodeTable(table);
  if (table.size() > (size_t)TREE_MAX_STORED) return false;
  for (const CNode* n : table)
    if (n && (n->nbChildren < 0 || n->nbChildren > TREE_MAX_CHILDREN)) return false;
  return true;
}

void CTree::AllocMatrices(int n) {
  delete[] matrices;
  delete[] savedMatrices;
  matrices = new CMatrix[n > 0 ? n : 1];
  savedMatrices = new CMatrix[n > 0 ? n : 1];
  for (int i = 0; i < (n > 0 ? n : 1); i++) {
    matrices[i].Id();
    savedMatrices[i].Id();
  }
  nbMatrices = n > 0 ? n : 0;
}
