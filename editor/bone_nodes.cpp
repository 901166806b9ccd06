// Bone-node editing tools over the scene's node tables.
#include "editor/bone_nodes.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "editor/editor_input.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"

namespace {

constexpr float kPickDepthLimit = 10000.0f;
constexpr float kPickSize = 0.05f;

CObject3D* WorldObject(QOR& s, int wo) {
  if (wo < 0 || wo >= s.nbWorldObjects || wo >= QOR_MAX_OBJECTS) return nullptr;
  CObject3D* o = s.WorldObjects[wo];
  return o && (o->Vertices || o->nVertices == 0) ? o : nullptr;
}

// The row of world object wo, or null.
CNode** NodeRow(QOR& s, int wo) {
  if (wo < 0 || wo >= QOR_MAX_OBJECTS || !s.WorldNodes) return nullptr;
  return s.WorldNodes[wo];
}

// The node count as the package gave it, held to the row.
int NodeCount(QOR& s, int wo) {
  if (wo < 0 || wo >= QOR_MAX_OBJECTS) return 0;
  const int n = s.WorldNoding[wo];
  return n < 0 ? 0 : (n > QOR_NODES_PER_OBJECT ? QOR_NODES_PER_OBJECT : n);
}

// Every vertex entry 0 or 1 reading one of `from` is rewritten by `to`.
template <class Match>
void Rebind(QOR& s, int wo, Match match, int to) {
  CObject3D* o = WorldObject(s, wo);
  if (!o) return;
  for (int i = 0; i < o->nVertices; i++) {
    uint16_t b[4];
    UnpackBones(o->Vertices[i].Map2, b);
    for (int k = 0; k < 2; k++)
      if (match(b[k])) b[k] = (uint16_t)to;
    PackBones(o->Vertices[i].Map2, b);
  }
}

int Children(const CNode* n) {
  return n->nbChildren < 0 ? 0 : (n->nbChildren > TREE_CHILD_SLOTS ? TREE_CHILD_SLOTS : n->nbChildren);
}

// node and its descendants, each once, on an explicit stack.
std::vector<CNode*> Subtree(CNode* node) {
  std::vector<CNode*> order, stack{node};
  std::unordered_set<CNode*> seen{node};
  while (!stack.empty()) {
    CNode* n = stack.back();
    stack.pop_back();
    order.push_back(n);
    for (int c = 0; c < Children(n); c++) {
      CNode* k = n->children[c];
      if (k && seen.insert(k).second) stack.push_back(k);
    }
  }
  return order;
}

// Clip-space depth (z before the division) of a world point.
float ClipDepth(const C3DAPIBASE& api, const CVector& p) {
  CVector4 v{p.x, p.y, p.z, 1};
  v = v * api.WorldMatrixCopy;
  v = v * api.ViewMatrix;
  const float* m = api.ProjMatrix.m;
  return v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14];
}

}  // namespace

int closeNode(QOR& s, const CVector& p, float r) {
  return s.TestCubeVect(p, r, *EditorInput.mouseX, *EditorInput.mouseY) ? 1 : 0;
}

int TestSelectionTempNode(QOR& s, NodeKeys keys) {
  if (keys.space || keys.shift || keys.key332 || keys.key335 || TOGGLE_ADDED != 0) return -1;
  const int wo = s.SelectedObject;
  CObject3D* o = WorldObject(s, wo);
  CNode** row = NodeRow(s, wo);
  const int n = NodeCount(s, wo);
  if (!o || !row || s.WorldTrees[wo] || n == 0 || !s.RenderApi) return -1;
  CMatrix M;
  M.Id();
  M.RotationDegre(o->Rot);
  M.Translation(o->Coo);
  float best = kPickDepthLimit;
  int found = -1;
  for (int i = 0; i < n; i++) {
    if (!row[i]) continue;
    const CVector p = row[i]->pivot * M;
    if (!s.TestCubeVect(p, o->Radius * kPickSize, *EditorInput.mouseX, *EditorInput.mouseY)) continue;
    const float z = ClipDepth(*s.RenderApi, p);
    if (z < best) best = z, found = i;
  }
  return found;
}

void FormatIndicesAndWeights(QOR& s, int wo) {
  CObject3D* o = WorldObject(s, wo);
  if (!o) return;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    uint16_t b[4];
    UnpackBones(v.Map2, b);
    b[2] = b[3] = 0;
    PackBones(v.Map2, b);
    v.Diffuse.b = v.Diffuse.a = 0;
  }
}

void ReplaceNodingIndex(QOR& s, int wo, int from, int to) {
  const uint16_t f = (uint16_t)from;
  Rebind(s, wo, [f](uint16_t b) { return b == f; }, to);
}

void CopyDataNode(CNode* dst, CNode* src) {
  if (!dst || !src || dst == src) return;
  dst->pivot = src->pivot;
  dst->quaternion = src->quaternion;
  dst->euler = src->euler;
  dst->scale = src->scale;
  dst->translate = src->translate;
  for (int k = 0; k < TREE_KEYS; k++) {
    dst->keyQuaternion[k] = src->keyQuaternion[k];
    dst->keyEuler[k] = src->keyEuler[k];
    dst->keyTranslate[k] = src->keyTranslate[k];
    dst->keyScale[k] = src->keyScale[k];
  }
}

bool deleteNode(QOR& s, int wo, CNode* node) {
  CNode** row = NodeRow(s, wo);
  const int n = NodeCount(s, wo);
  if (!row || !node || n == 0) return false;
  int k = -1;
  for (int i = 0; i < n; i++)
    if (row[i] == node) k = i;
  if (k < 0) return false;
  for (int i = 0; i < n; i++)
    if (row[i]) row[i]->Del(node);
  if (k < n - 1) {
    ReplaceNodingIndex(s, wo, n - 1, k);
    delete node;
    row[k] = row[n - 1];
    if (row[k]) row[k]->SetId(k);
  } else {
    delete node;
  }
  row[n - 1] = nullptr;
  s.WorldNoding[wo] = (int16_t)(n - 1);
  return true;
}

void SetPrev(CNode* node) {
  if (!node) return;
  for (CNode* n : Subtree(node))
    for (int c = 0; c < Children(n); c++)
      if (n->children[c]) n->children[c]->parent = n;
}

void RecursReplaceNodingNode(QOR& s, int wo, int to, CNode* node) {
  if (!node) return;
  const std::vector<CNode*> all = Subtree(node);
  std::unordered_set<uint16_t> ids;
  for (CNode* n : all) ids.insert((uint16_t)n->id);
  Rebind(s, wo, [&ids](uint16_t b) { return ids.count(b) != 0; }, to);
  for (CNode* n : all)
    if (n != node) n->id = -1;
}

void OptimizeNode(QOR& s, int wo, CNode* parent, CNode* node) {
  CNode** row = NodeRow(s, wo);
  const int n = NodeCount(s, wo);
  if (!parent || !node || !row || n == 0) return;
  int parents = 0;
  for (int i = 0; i < n; i++)
    if (row[i])
      for (int c = 0; c < Children(row[i]); c++) parents += row[i]->children[c] == node;
  if (parents > 1) return;
  SetPrev(row[0]);
  CNode* t = node->parent;
  if (!t) return;
  // The nodes strictly between node and parent, from node's parent up.
  std::vector<CNode*> between;
  if (t == parent) {
    t = node;
  } else {
    // A damaged table with a cycle ends the climb after the node count.
    for (int steps = 0;; steps++) {
      if (steps > n || Children(t) != 1) return;
      between.push_back(t);
      if (t->parent == parent) break;
      if (!t->parent) return;
      t = t->parent;
    }
  }
  int slot = 0;
  for (int c = 0; c < Children(parent); c++)
    if (parent->children[c] == t) slot = c;
  parent->children[slot] = node;
  if (parent->id > 0)
    for (int k = 0; k < NODE_FOLDED_KEYS; k++) {
      parent->keyQuaternion[k] = QuatMul(parent->keyQuaternion[k], t->keyQuaternion[k]);
      parent->keyTranslate[k] += t->keyTranslate[k];
    }
  FormatIndicesAndWeights(s, wo);
  for (CNode* c : between) {
    ReplaceNodingIndex(s, wo, c->id, parent->id);
    deleteNode(s, wo, c);
  }
  // The removed nodes leave no dangling parent pointer behind.
  node->parent = parent;
}
