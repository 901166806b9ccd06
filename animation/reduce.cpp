// Reduction of a skeleton to a node count: side twigs, straight short
// links, tiny links, then the cheapest removal pass by pass. The working
// list and the renumbering table are sized by the tree.
#include "animation/reduce.h"

#include <unordered_map>
#include <unordered_set>

#include "animation/reduce_links.h"
#include "animation/skinning.h"
#include "mesh/object3d.h"

using namespace reduce_links;

void CollectNodes(CNode* s, NodeList& list) {
  list.clear();
  nodingSkinNode(s, list);
}

CNode* ListParent(const NodeList& list, const CNode* x) {
  CNode* found = nullptr;
  for (CNode* n : list.nodes)
    if (n->IndexNode(x) >= 0) found = n;
  return found;
}

void Rebind(CObject3D* mesh, int a, int b) {
  if (mesh && mesh->nVertices > 0) ReplaceIndexC(mesh, a, b);
}

void Renumber(CNode* s, CObject3D* mesh, NodeList& list) {
  CollectNodes(s, list);
  std::unordered_map<int, int> newId;
  for (int i = 0; i < list.size(); i++) {
    CNode* n = list.nodes[i];
    newId.emplace(n->id, i);
    n->id = i;
    n->mark = 0;
  }
  if (!mesh) return;
  for (int v = 0; v < mesh->nVertices; v++) {
    uint16_t b[4];
    UnpackBones(mesh->Vertices[v].Map2, b);
    for (uint16_t& x : b) {
      auto it = newId.find(x);
      x = it == newId.end() ? 0 : (uint16_t)it->second;
    }
    PackBones(mesh->Vertices[v].Map2, b);
  }
}

bool StoreRow(const WorldNodeRow& row, const NodeList& list) {
  if (!row.entries || !row.count || list.size() > row.capacity || list.size() > 32767) return false;
  for (int i = 0; i < row.capacity; i++) row.entries[i] = i < list.size() ? list.nodes[i] : nullptr;
  *row.count = (int16_t)list.size();
  return true;
}

namespace {

float size_of(CObject3D* mesh, int id) { return mesh ? SizeIndex(mesh, id) : -20000000.0f; }

// Side twigs: a parent whose children are leaves but one, which has one
// child, keeps only that child.
bool prune_twig(CObject3D* mesh, CNode* s, NodeList& list) {
  for (CNode* x : list.nodes) {
    if (x->nbChildren != 0) continue;
    CNode* p = ListParent(list, x);
    if (!p || p->nbChildren < 2) continue;
    int branching = 0, single = 0;
    for (int c = 0; c < p->nbChildren; c++) {
      branching += p->children[c]->nbChildren >= 2;
      single += p->children[c]->nbChildren == 1;
    }
    if (branching || single != 1) continue;
    for (int c = p->nbChildren - 1; c >= 0; c--) {
      CNode* leaf = p->children[c];
      if (leaf->nbChildren != 0) continue;
      Rebind(mesh, leaf->id, p->id);
      RemoveShift(p, c);
      delete leaf;
    }
    CollectNodes(s, list);
    return true;
  }
  return false;
}

bool straight_link(CObject3D* mesh, CNode* s, NodeList& list, float T) {
  CNode *pick = nullptr, *pickParent = nullptr;
  float best = 10000.0f;
  for (CNode* x : list.nodes) {
    CNode* p = ListParent(list, x);
    if (!p || p->nbChildren != 1 || x->nbChildren != 1) continue;
    CNode* z = x->children[0];
    if (z->nbChildren > 1) continue;
    const float L = Length(x, p);
    if (!(L < T) || !(L < best) || !(Cosine(p, x, z) > 0.8f)) continue;
    if (z->nbChildren == 0 && !(L < size_of(mesh, z->id) + size_of(mesh, x->id))) continue;
    pick = x;
    pickParent = p;
    best = L;
  }
  if (!pick) return false;
  Rebind(mesh, pick->id, pickParent->id);
  ReplaceChild(pickParent, pick, pick->children[0]);
  delete pick;
  CollectNodes(s, list);
  return true;
}

bool tiny_link(CObject3D* mesh, CNode* s, NodeList& list, float T) {
  CNode *pick = nullptr, *pickParent = nullptr;
  float best = 10000.0f;
  for (CNode* x : list.nodes) {
    CNode* p = ListParent(list, x);
    if (!p || x->nbChildren < 1) continue;
    // The parent must hold the other children within the 128-child limit.
    if (p->nbChildren + x->nbChildren - 1 > TREE_MAX_CHILDREN) continue;
    const float L = Length(x, p);
    if (!(L < T) || !(L < best)) continue;
    pick = x;
    pickParent = p;
    best = L;
  }
  if (!pick) return false;
  Rebind(mesh, pick->id, pickParent->id);
  ReplaceChild(pickParent, pick, pick->children[0]);
  for (int c = 1; c < pick->nbChildren; c++) Append(pickParent, pick->children[c]);
  delete pick;
  CollectNodes(s, list);
  return true;
}

enum class Kind { None, Link, Leaf, End };

bool cheapest(CObject3D* mesh, CNode* s, NodeList& list) {
  float Lmin = 1000000.0f;
  for (CNode* x : list.nodes)
    if (CNode* p = ListParent(list, x)) Lmin = Length(x, p) < Lmin ? Length(x, p) : Lmin;
  bool shortBone = false;
  for (CNode* x : list.nodes) {
    x->mark = 0;
    if (CNode* p = ListParent(list, x)) shortBone |= Length(x, p) < 2 * Lmin;
  }
  Kind kind = Kind::None;
  CNode *pick = nullptr, *pickParent = nullptr;
  float best = 1000000.0f;
  if (shortBone) {
    for (CNode* x : list.nodes) {
      CNode* p = ListParent(list, x);
      if (!p) continue;
      if (x->nbChildren == 1) {
        CNode* z = x->children[0];
        const float w = p->nbChildren == 1 && z->nbChildren == 1 ? 0.5f : 1.0f;
        const float cost = Length(z, x) * w;
        if (cost < best && Cosine(p, x, z) > 0.9f) {
          kind = Kind::Link, pick = x, pickParent = p, best = cost;
          continue;
        }
        DepthList d;
        NEXTS(1, z, d);
        if (d.nodes.size() < 3 && Length(x, p) < best) kind = Kind::Link, pick = x, pickParent = p, best = Length(x, p);
      } else if (x->nbChildren == 0 && Length(x, p) < best) {
        kind = Kind::Leaf, pick = x, pickParent = p, best = Length(x, p);
      }
    }
  }
  for (CNode* r : list.nodes) {
    if (r->nbChildren != 1 || r->children[0]->nbChildren != 0) continue;
    const float cost = 2 * size_of(mesh, r->children[0]->id);
    if (cost < best) kind = Kind::End, pick = r->children[0], pickParent = r, best = cost;
  }
  switch (kind) {
    case Kind::None: return false;
    case Kind::Link:
      Rebind(mesh, pick->id, pickParent->id);
      ReplaceChild(pickParent, pick, pick->children[0]);
      break;
    case Kind::Leaf:
      Rebind(mesh, pick->id, pickParent->id);
      RemoveLastMoves(pickParent, pickParent->IndexNode(pick));
      break;
    case Kind::End:
      Rebind(mesh, pick->id, pickParent->id);
      RemoveLastMoves(pickParent, 0);
      break;
  }
  delete pick;
  CollectNodes(s, list);
  return true;
}

}  // namespace

int ReduceTreeStrict(CObject3D* mesh, CNode* s, int target) {
  if (!s) return 0;
  NodeList list;
  CollectNodes(s, list);
  if (target < 0) target = list.size();
  CVector lo{10000000, 10000000, 10000000}, hi{-10000000, -10000000, -10000000};
  float Lmax = 0;
  for (CNode* x : list.nodes) {
    const CVector& p = x->pivot;
    lo.Init(p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z);
    hi.Init(p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z);
    if (CNode* par = ListParent(list, x)) Lmax = Length(x, par) > Lmax ? Length(x, par) : Lmax;
  }
  while (prune_twig(mesh, s, list)) {
  }
  const CVector half = (hi - lo) * 0.5f;
  const float T = (half.x > half.y ? (half.x > half.z ? half.x : half.z) : (half.y > half.z ? half.y : half.z)) / 7;
  while (list.size() >= target && straight_link(mesh, s, list, T)) {
  }
  while (list.size() >= target && tiny_link(mesh, s, list, 0.001f * Lmax)) {
  }
  while (list.size() >= target && cheapest(mesh, s, list)) {
  }
  Renumber(s, mesh, list);
  return list.size();
}

CNode* ReduceTreeStrict(CObject3D* mesh, CTree* tree, int target) {
  if (!tree || !tree->root) return nullptr;
  ReduceTreeStrict(mesh, tree->root, target);
  return tree->root;
}

void ReduceTreeStrict(const WorldNodeRow& row, int target) {
  CNode* head = row.head();
  if (!head) return;
  ReduceTreeStrict(row.mesh, head, target);
  NodeList list;
  CollectNodes(head, list);
  StoreRow(row, list);
}

int CountNextNode(CNode* node) {
  int k = 0;
  std::unordered_set<const CNode*> seen;
  while (node && node->nbChildren == 1 && seen.insert(node).second) {
    k++;
    node = node->children[0];
  }
  return k;
}

float HauteurNextNode(CNode* node) {
  if (!node) return 0;
  std::unordered_set<const CNode*> seen;
  while (node->nbChildren == 1 && node->children[0] && seen.insert(node).second) node = node->children[0];
  return node->pivot.y;
}

void DistanceNextNodeP(CNode* node, float* best, const CVector& from, float length) {
  if (!node || !best) return;
  struct Step {
    CNode* node;
    CVector from;
    float length;
  };
  std::vector<Step> todo{{node, from, length}};
  std::unordered_set<const CNode*> seen{node};
  while (!todo.empty()) {
    const Step st = todo.back();
    todo.pop_back();
    for (int c = 0; c < st.node->nbChildren && c < TREE_CHILD_SLOTS; c++) {
      CNode* k = st.node->children[c];
      if (!k || !seen.insert(k).second) continue;
      const float d = st.length + (st.from - k->pivot).Norme();
      if (d > *best) *best = d;
      todo.push_back({k, k->pivot, d});
    }
  }
}

float DistanceNextNode(CNode* node) {
  float best = 0;
  if (node) DistanceNextNodeP(node, &best, node->pivot, 0);
  return best;
}
