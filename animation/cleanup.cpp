// Clean-up tools on a world object's node list: merge, fuse coincident
// nodes, fold end bones, split crowded nodes, drop a useless head, delete
// one entry. Each ends by renumbering from the head and storing the list.
#include <cstring>
#include <vector>

#include "animation/reduce.h"
#include "animation/reduce_links.h"
#include "animation/skinning.h"
#include "mesh/object3d.h"

using namespace reduce_links;

namespace {

void finish(const WorldNodeRow& row, CNode* head) {
  NodeList list;
  Renumber(head, row.mesh, list);
  StoreRow(row, list);
}

// Merges y (a child of x at slot i) into x: rebinds, hands over y's
// children, deletes y and drops its slot. False when x would hold more than
// 128 children.
bool merge_into(CObject3D* mesh, CNode* x, CNode* y) {
  const int i = x->IndexNode(y);
  if (i < 0 || x->nbChildren - 1 + y->nbChildren > TREE_MAX_CHILDREN) return false;
  Rebind(mesh, y->id, x->id);
  RemoveShift(x, i);
  for (int c = 0; c < y->nbChildren; c++)
    if (y->children[c] && y->children[c] != x) Append(x, y->children[c]);
  delete y;
  return true;
}

bool close(const CNode* a, const CNode* b) { return Length(a, b) < SMALLF2; }

// The pair (j, k) of stages 2 and 3: every slot j paired with the first
// other slot k whose child is close; the last such pair wins.
bool close_pair(const CNode* x, bool leafAtJ, int* J, int* K) {
  bool found = false;
  for (int j = 0; j < x->nbChildren; j++) {
    if (leafAtJ && x->children[j]->nbChildren != 0) continue;
    for (int k = 0; k < x->nbChildren; k++) {
      if (k == j || x->children[k] == x->children[j] || !close(x->children[j], x->children[k])) continue;
      *J = j, *K = k, found = true;
      break;
    }
  }
  return found;
}

// Strips the head's leaves (their vertices go to the head), and when one
// child is left that child becomes the head (the head's vertices go to it).
CNode* strip_head(const WorldNodeRow& row, CNode* head) {
  for (int c = 0; c < head->nbChildren;) {
    CNode* leaf = head->children[c];
    if (leaf->nbChildren != 0) {
      c++;
      continue;
    }
    Rebind(row.mesh, leaf->id, head->id);
    RemoveShift(head, c);
    delete leaf;
  }
  if (head->nbChildren != 1) return head;
  CNode* next = head->children[0];
  Rebind(row.mesh, head->id, next->id);
  next->parent = nullptr;
  head->nbChildren = 0;
  delete head;
  return next;
}

bool ending_pass(const WorldNodeRow& row, bool copyKeys, const NodeList& list, bool selectedOnly) {
  for (int i = 1; i < list.size(); i++) {
    CNode* x = list.nodes[i];
    if (selectedOnly && x->selected != 1) continue;
    int pick = -1;
    float best = 10000.0f;
    for (int c = 0; c < x->nbChildren; c++) {
      CNode* leaf = x->children[c];
      if (leaf->nbChildren != 0 || leaf->endMark != 0) continue;
      if (Length(leaf, x) < best) best = Length(leaf, x), pick = c;
    }
    if (pick < 0) continue;
    CNode* leaf = x->children[pick];
    Rebind(row.mesh, leaf->id, x->id);
    if (copyKeys) {
      memcpy(x->keyQuaternion, leaf->keyQuaternion, sizeof x->keyQuaternion);
      memcpy(x->keyEuler, leaf->keyEuler, sizeof x->keyEuler);
      memcpy(x->keyTranslate, leaf->keyTranslate, sizeof x->keyTranslate);
      memcpy(x->keyScale, leaf->keyScale, sizeof x->keyScale);
    }
    RemoveLastMoves(x, pick);
    delete leaf;
    x->endMark = 1;
    return true;
  }
  return false;
}

void ending(const WorldNodeRow& row, bool copyKeys, int target, bool selected, int selId) {
  CNode* head = row.head();
  if (!head) return;
  NodeList list;
  for (bool first = true;; first = false) {
    list.clear();
    if (selected) nodingSkinNodeSel(head, selId, 0, list);
    else CollectNodes(head, list);
    if (first)
      for (CNode* n : list.nodes) n->endMark = 0;
    if (target >= list.size() || list.size() < 2) break;
    if (!ending_pass(row, copyKeys, list, selected)) break;
  }
  finish(row, head);
}

}  // namespace

void nodingSkinNodeSel(CNode* node, int selId, int sel, NodeList& list) {
  if (!node) return;
  std::vector<std::pair<CNode*, int>> stack{{node, sel}};
  while (!stack.empty()) {
    auto [n, s] = stack.back();
    stack.pop_back();
    list.nodes.push_back(n);
    n->selected = s;
    const int below = n->id == selId ? 1 : s;
    for (int c = n->nbChildren - 1; c >= 0; c--) stack.emplace_back(n->children[c], below);
  }
}

void nodingSkinNodeSelP(CNode* node, CNode* parent, int selId, int sel, NodeList& list) {
  if (!node) return;
  struct Step {
    CNode *n, *parent;
    int sel;
  };
  std::vector<Step> stack{{node, parent, sel}};
  while (!stack.empty()) {
    const Step st = stack.back();
    stack.pop_back();
    list.nodes.push_back(st.n);
    st.n->selected = st.sel;
    st.n->parent = st.parent;
    const int below = st.n->id == selId ? 1 : st.sel;
    for (int c = st.n->nbChildren - 1; c >= 0; c--) stack.push_back({st.n->children[c], st.n, below});
  }
}

bool MergeNode(const WorldNodeRow& row, CNode* node, CNode* child) {
  CNode* head = row.head();
  if (!head) return false;
  NodeList list;
  CollectNodes(head, list);
  bool listed = false;
  for (CNode* n : list.nodes) listed |= n == node;
  if (listed && child && child != node && node->IndexNode(child) >= 0 && !merge_into(row.mesh, node, child))
    return false;
  finish(row, head);
  return true;
}

void ReduceTreeStrictClose(const WorldNodeRow& row) {
  CNode* head = row.head();
  if (!head) return;
  NodeList list;
  // 1: a child on top of its node.
  for (;;) {
    CollectNodes(head, list);
    if (list.size() < 2) break;
    bool done = false;
    for (int i = 1; i < list.size() && !done; i++) {
      CNode* x = list.nodes[i];
      for (int c = 0; c < x->nbChildren && !done; c++)
        if (close(x, x->children[c])) done = merge_into(row.mesh, x, x->children[c]);
    }
    if (!done) break;
  }
  // 2: two children on top of each other; 3: a leaf on top of a sibling.
  for (int stage = 2; stage <= 3; stage++) {
    for (;;) {
      CollectNodes(head, list);
      if (list.size() < 2) break;
      bool done = false;
      for (int i = 1; i < list.size() && !done; i++) {
        CNode* x = list.nodes[i];
        int j = 0, k = 0;
        if (!close_pair(x, stage == 3, &j, &k)) continue;
        CNode *keep = x->children[stage == 2 ? j : k], *gone = x->children[stage == 2 ? k : j];
        if (stage == 2 && keep->nbChildren + gone->nbChildren > TREE_MAX_CHILDREN) continue;
        Rebind(row.mesh, gone->id, keep->id);
        RemoveShift(x, x->IndexNode(gone));
        for (int c = 0; c < gone->nbChildren; c++) Append(keep, gone->children[c]);
        delete gone;
        done = true;
      }
      if (!done) break;
    }
  }
  // 4: a head floating above the mesh.
  CollectNodes(head, list);
  if (row.mesh && row.mesh->nVertices > 0) {
    CVector lo, hi;
    Box(row.mesh, lo, hi);
    if (head->pivot.y > lo.y + 1.02f * (hi.y - lo.y)) head = strip_head(row, head);
  }
  finish(row, head);
}

void ReduceTreeEnding(const WorldNodeRow& row, bool copyKeys, int target) { ending(row, copyKeys, target, false, -1); }

void ReduceTreeEndingFromSelected(const WorldNodeRow& row, bool copyKeys, int target, int selId) {
  ending(row, copyKeys, target, true, selId);
}

void ReduceTreeEndingFromSelectedLast(const WorldNodeRow& row, int selId) {
  CNode* head = row.head();
  if (!head) return;
  NodeList list;
  nodingSkinNodeSelP(head, nullptr, selId, 0, list);
  for (CNode* e : list.nodes) {
    CNode* p = e->parent;
    if (e->selected != 1 || e->nbChildren != 0 || !p || p->nbChildren != 1 || p->children[0] != e) continue;
    Rebind(row.mesh, e->id, p->id);
    p->children[0] = nullptr;
    p->nbChildren = 0;
    e->parent = nullptr;
  }
  // The detached ends are deleted once the list no longer names them.
  std::vector<CNode*> gone;
  for (CNode* e : list.nodes)
    if (e != head && !e->parent) gone.push_back(e);
  finish(row, head);
  for (CNode* e : gone) delete e;
}

void ReduceTreeSons(const WorldNodeRow& row) {
  CNode* head = row.head();
  if (!head) return;
  NodeList list;
  for (;;) {
    CollectNodes(head, list);
    CNode* q = nullptr;
    for (CNode* n : list.nodes)
      if (n->nbChildren >= 17) {
        q = n;
        break;
      }
    if (!q) break;
    std::vector<CNode*> groups;
    do {
      CNode* g = new CNode(q, list.size() + (int)groups.size());
      g->pivot = q->pivot;
      for (int c = 0; c < 16; c++) Append(g, q->children[c]);
      for (int c = 16; c < q->nbChildren; c++) q->children[c - 16] = q->children[c];
      for (int c = q->nbChildren - 16; c < q->nbChildren; c++) q->children[c] = nullptr;
      q->nbChildren -= 16;
      groups.push_back(g);
    } while (q->nbChildren + (int)groups.size() > 16 && q->nbChildren >= 16);
    for (CNode* g : groups) Append(q, g);
  }
  finish(row, head);
}

void DeleteFirstNode(const WorldNodeRow& row) {
  CNode* head = row.head();
  if (!head) return;
  finish(row, strip_head(row, head));
}

bool DeletePivotAndReplace(const WorldNodeRow& row, int k) {
  if (!row.entries || !row.count) return false;
  const int n = *row.count < row.capacity ? *row.count : row.capacity;
  if (k <= 0 || k >= n || !row.entries[k]) return false;
  CNode* gone = row.entries[k];
  CNode* P = nullptr;
  for (int i = 0; i < n; i++)
    if (row.entries[i] && row.entries[i]->IndexNode(gone) >= 0) P = row.entries[i];
  if (!P || P->nbChildren - 1 + gone->nbChildren > TREE_MAX_CHILDREN) return false;
  std::vector<int> newPos(n, -1);
  std::vector<CNode*> kept;
  for (int i = 0; i < n; i++) {
    if (i == k) continue;
    newPos[i] = (int)kept.size();
    kept.push_back(row.entries[i]);
  }
  // The parent drops the slot and takes the children, in their order.
  RemoveShift(P, P->IndexNode(gone));
  for (int c = 0; c < gone->nbChildren; c++) Append(P, gone->children[c]);
  for (size_t i = 0; i < kept.size(); i++)
    if (kept[i]) kept[i]->id = (int)i;
  if (row.mesh) {
    const int pNew = P->id;
    for (int v = 0; v < row.mesh->nVertices; v++) {
      uint16_t b[4];
      UnpackBones(row.mesh->Vertices[v].Map2, b);
      for (uint16_t& x : b) {
        if (x >= n) continue;
        x = (uint16_t)(x == k ? pNew : newPos[x]);
      }
      PackBones(row.mesh->Vertices[v].Map2, b);
    }
  }
  gone->nbChildren = 0;
  delete gone;
  for (int i = 0; i < n; i++) row.entries[i] = nullptr;
  for (size_t i = 0; i < kept.size(); i++) row.entries[i] = kept[i];
  *row.count = (int16_t)(n - 1);
  return true;
}
