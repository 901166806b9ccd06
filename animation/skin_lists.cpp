// Node-list walks and the mesh-and-skeleton transforms. The walks use
// explicit stacks, so deep chains never exhaust the thread's stack.
#include "animation/skin_lists.h"

#include <unordered_set>

#include "animation/skinning.h"
#include "mesh/object3d.h"

namespace {

// Pre-order over the children lists; enter(n) says whether n is taken (and
// its children walked).
template <class Enter>
void preorder(CNode* start, Enter&& enter) {
  if (!start) return;
  std::vector<CNode*> stack{start};
  while (!stack.empty()) {
    CNode* n = stack.back();
    stack.pop_back();
    if (!enter(n)) continue;
    for (int c = (n->nbChildren < TREE_CHILD_SLOTS ? n->nbChildren : TREE_CHILD_SLOTS) - 1; c >= 0; c--)
      if (n->children[c]) stack.push_back(n->children[c]);
  }
}

CVector times(const CVector& a, const CVector& s) { return {a.x * s.x, a.y * s.y, a.z * s.z}; }

void bones_of(const CVertex& v, uint16_t out[4]) { UnpackBones(v.Map2, out); }

// Bakes R into keys 0 .. 1,023 of the listed nodes and into their pivots.
void bake_rotation(const std::vector<CNode*>& nodes, const CMatrix& R) {
  CMatrix Rt;
  Rt.Transpose(R);
  for (int k = 0; k < TREE_KEYS; k++) {
    for (CNode* n : nodes) {
      n->quaternion = n->keyQuaternion[k];
      n->euler = n->keyEuler[k];
      n->translate = n->keyTranslate[k];
    }
    for (CNode* n : nodes) {
      CMatrix M = Rt;
      M.RotationDegre(n->euler);
      M.Mq(n->quaternion);
      M = M * R;
      n->keyQuaternion[k].From(M);
      n->keyEuler[k].Init(0, 0, 0);
      n->keyTranslate[k] = n->translate * R;
    }
  }
  for (CNode* n : nodes) n->pivot = n->pivot * R;
}

void bake_object(CObject3D* o, const CMatrix& R) {
  if (!o) return;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Stok * R;
  o->CalculateNormals(-1);
  o->Rot.Init(0, 0, 0);
}

CMatrix rotation_of(const CObject3D* o) {
  CMatrix R;
  R.Id();
  if (o) R.RotationDegre(o->Rot);
  return R;
}

}  // namespace

void recursSkinNode(CTree* tree, CNode* start, NodeList& list) {
  if (!tree || !start) return;
  if (start == tree->root) tree->ResetFlags();
  CNode* root = tree->root;
  preorder(start, [&](CNode* n) {
    if (n != start && n == root) return false;
    if (n->id < 0 || n->id >= TREE_MAX_IDS || tree->visited[n->id]) return false;
    tree->visited[n->id] = 1;
    list.nodes.push_back(n);
    return true;
  });
}

void nodingSkinNode(CNode* start, NodeList& list) {
  std::unordered_set<const CNode*> listed(list.nodes.begin(), list.nodes.end());
  preorder(start, [&](CNode* n) {
    if (!listed.insert(n).second) return false;
    list.nodes.push_back(n);
    return true;
  });
}

void NEXTS(int depth, CNode* start, DepthList& list) {
  if (!start) return;
  // A node met again (a cycle in corrupt links) is not walked twice.
  std::unordered_set<const CNode*> seen(list.nodes.begin(), list.nodes.end());
  std::vector<std::pair<CNode*, int>> stack{{start, depth}};
  while (!stack.empty()) {
    auto [n, d] = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    if (d > list.depth) list.depth = d;
    list.nodes.push_back(n);
    for (int c = (n->nbChildren < TREE_CHILD_SLOTS ? n->nbChildren : TREE_CHILD_SLOTS) - 1; c >= 0; c--)
      if (n->children[c]) stack.emplace_back(n->children[c], d + 1);
  }
}

CNode* PREV_RECNODES(const NodeList& list, int i) {
  if (i < 0 || i >= list.size()) return nullptr;
  const CNode* x = list.nodes[i];
  CNode* found = nullptr;
  for (CNode* n : list.nodes)
    if (n->IndexNode(x) >= 0) found = n;
  return found;
}

void ApplyTranslationTree(CObject3D*, CTree* tree, const CVector& v) {
  if (!tree) return;
  NodeList list;
  recursSkinNode(tree, tree->root, list);
  for (CNode* n : list.nodes) n->pivot = n->pivot + v;
}

void ApplyTranslationNoding(CNode* const* row, int count, const CVector& v) {
  for (int i = 0; row && i < count; i++)
    if (row[i]) row[i]->pivot = row[i]->pivot + v;
}

void ApplyTransformTree(CObject3D* object, CTree* tree, int keyShown) {
  if (!object || !tree) return;
  const CMatrix R = rotation_of(object);
  NodeList list;
  recursSkinNode(tree, tree->root, list);
  bake_rotation(list.nodes, R);
  if (ValidKey(keyShown))
    for (CNode* n : list.nodes) {
      n->quaternion = n->keyQuaternion[keyShown];
      n->euler = n->keyEuler[keyShown];
      n->translate = n->keyTranslate[keyShown];
    }
  bake_object(object, R);
}

void ApplyTransformNoding(CObject3D* object, CNode* const* row, int count) {
  if (!object) return;
  std::vector<CNode*> nodes;
  for (int i = 0; row && i < count; i++)
    if (row[i]) nodes.push_back(row[i]);
  bake_rotation(nodes, rotation_of(object));
  bake_object(object, rotation_of(object));
}

void ApplyScalingTreeMulM(CObject3D* object, CTree* tree, const CVector& s, bool meshOnly) {
  if (!object) return;
  enum { NONE, X, Y, Z } mirror = s.z < 0 ? Z : s.y < 0 ? Y : s.x < 0 ? X : NONE;
  auto fold = [&](CVector& e, CQuaternion& q) {
    CMatrix M;
    M.Id();
    M.RotationDegre(e);
    M.Mq(q);
    float a, b, c;
    M.EulersDegrees(&a, &b, &c);
    q.Id();
    switch (mirror) {
      case Z: e.Init(-a, -b, c); break;
      case Y: e.Init(-a, b, -c); break;
      case X: e.Init(a, -b, -c); break;
      case NONE: e.Init(a, b, c); break;
    }
  };
  if (!meshOnly && tree) {
    NodeList list;
    recursSkinNode(tree, tree->root, list);
    for (CNode* n : list.nodes) {
      n->pivot = times(n->pivot, s);
      n->translate = times(n->translate, s);
      for (int k = 0; k < TREE_KEYS; k++) {
        n->keyTranslate[k] = times(n->keyTranslate[k], s);
        fold(n->keyEuler[k], n->keyQuaternion[k]);
      }
      fold(n->euler, n->quaternion);
    }
  }
  for (int i = 0; i < object->nVertices; i++) object->Vertices[i].Stok = times(object->Vertices[i].Stok, s);
  if (((s.x < 0) + (s.y < 0) + (s.z < 0)) % 2 == 1) object->InverseOrientation();
  object->CalculateNormals(-1);
}

void ReplaceIndexC(CObject3D* object, int oldBone, int newBone) {
  if (!object) return;
  for (int i = 0; i < object->nVertices; i++) {
    uint16_t b[4];
    bones_of(object->Vertices[i], b);
    for (uint16_t& x : b)
      if (x == (uint16_t)oldBone) x = (uint16_t)newBone;
    PackBones(object->Vertices[i].Map2, b);
  }
}

float SizeIndex(CObject3D* object, int bone) {
  if (!object) return -20000000.0f;
  CVector lo{10000000, 10000000, 10000000}, hi{-10000000, -10000000, -10000000};
  bool any = false;
  for (int i = 0; i < object->nVertices; i++) {
    uint16_t b[4];
    bones_of(object->Vertices[i], b);
    if (b[0] != bone && b[1] != bone && b[2] != bone && b[3] != bone) continue;
    const CVector& p = object->Vertices[i].Stok;
    any = true;
    lo.Init(p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z);
    hi.Init(p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z);
  }
  if (!any) return -20000000.0f;
  const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
  if (dz > dx && dz > dy) return dz;
  if (dy > dx && dy > dz) return dy;
  return dx;
}

void recursTreeObject(CObject3D*, CNode* node, std::vector<int>& marks) {
  NodeList list;
  nodingSkinNode(node, list);
  for (const CNode* n : list.nodes)
    if (n->id >= 0 && n->id < (int)marks.size()) marks[n->id] = 1;
}

bool Shared(CObject3D* object, CNode* node, int tag) {
  if (!object || !node) return false;
  NodeList list;
  nodingSkinNode(node, list);
  int bound = 0;
  for (const CNode* n : list.nodes)
    if (n->id + 1 > bound) bound = n->id + 1;
  // Sized by the subtree's ids, so every id has its own mark.
  std::vector<int> marks(bound > 0 ? bound : 1, 0);
  recursTreeObject(object, node, marks);
  auto marked = [&](uint16_t id) { return id < marks.size() && marks[id]; };
  bool any = false;
  for (int i = 0; i < object->nVertices; i++) {
    CVertex& v = object->Vertices[i];
    if (v.mark != tag) continue;
    uint16_t b[4];
    bones_of(v, b);
    if (marked(b[0]) && marked(b[1])) {
      v.tag = 1;
      any = true;
    }
  }
  return any;
}
