// Bone matrices from the bodies of a ragdoll: the body carries the joint,
// and Rg turns the rest skeleton into the object's orientation at the time
// it was converted.
#include "animation/mapping.h"

#include "animation/tree_walk.h"

namespace {

CMatrix rotation_of(const RagdollBodies& b) {
  CMatrix Rg;
  Rg.Id();
  Rg.RotationDegre(b.rotation.x, b.rotation.y, b.rotation.z);
  return Rg;
}

// The body of a node within the deformable; false (no matrix) when its
// index falls outside it or the physics side has no matrix for it.
bool body_matrix(const RagdollBodies& b, const CNode* n, int* body, CMatrix* out) {
  if (n->bodyIndex < 0 || n->bodyIndex >= b.bodyCount || !b.bodyMatrix) return false;
  *body = b.firstBody + n->bodyIndex;
  return b.bodyMatrix(b.context, *body, out);
}

}  // namespace

void CTree::MapFromBodies(CNode* node, const RagdollBodies& b) {
  if (mappingState < 0) return;
  const CMatrix Rg = rotation_of(b);
  Walk(node, [&](CNode* n, CNode*) {
    int body = 0;
    CMatrix world;
    if (!body_matrix(b, n, &body, &world)) return true;
    if (n->id >= nbMatrices) GrowMatrices(n->id + 1);
    CMatrix M;
    M.Id();
    M.Translation(-n->pivot.x, -n->pivot.y, -n->pivot.z);
    matrices[n->id] = M * Rg * world;
    return true;
  });
}

void CTree::MapBonesFromBodies(CNode* node, const CMatrix& parent, const RagdollBodies& b) {
  if (mappingState < 0 || !node) return;
  const CMatrix Rg = rotation_of(b);
  // The bone walk hands each child the matrix of the bone that ends at it:
  // an explicit list of (node, matrix given to it).
  std::vector<std::pair<CNode*, CMatrix>> todo{{node, parent}};
  if (node == root) ResetFlags();
  if (node->id < 0 || node->id >= TREE_MAX_IDS) return;
  visited[node->id] = 1;
  while (!todo.empty()) {
    auto [n, given] = todo.back();
    todo.pop_back();
    if (n->nbChildren == 0) {
      if (n->id >= nbMatrices) GrowMatrices(n->id + 1);
      matrices[n->id] = given;
      continue;
    }
    // In list order, so with the flag set the last child's body wins; the
    // children are then walked first to last.
    std::vector<std::pair<CNode*, CMatrix>> next;
    for (int c = 0; c < n->nbChildren && c < TREE_CHILD_SLOTS; c++) {
      CNode* child = n->children[c];
      if (!child || child == root) continue;
      int body = 0;
      CMatrix world, M;
      CVector centre{0, 0, 0};
      if (!body_matrix(b, child, &body, &world)) continue;
      if (b.bodyCentre) b.bodyCentre(b.context, body, &centre);
      M.Id();
      M.Translation(-n->pivot.x - centre.x, -n->pivot.y - centre.y, -n->pivot.z - centre.z);
      M = M * Rg * world;
      const int at = b.matrixAtNode ? n->id : child->id;
      if (at >= nbMatrices) GrowMatrices(at + 1);
      matrices[at] = M;
      if (child->id < 0 || child->id >= TREE_MAX_IDS || visited[child->id]) continue;
      visited[child->id] = 1;
      next.emplace_back(child, M);
    }
    for (auto it = next.rbegin(); it != next.rend(); ++it) todo.push_back(*it);
  }
}

void recursMappingTree(CTree& tree, CNode* node, const RagdollBodies& bodies) { tree.MapFromBodies(node, bodies); }

void recursMappingTreeBones(CTree& tree, CNode* node, const CMatrix& parent, const RagdollBodies& bodies) {
  tree.MapBonesFromBodies(node, parent, bodies);
}

void MappingWOTree(CTree& tree, const RagdollBodies& bodies) {
  if (tree.mappingState == TREE_MAPPING_DELETED) return;
  tree.MapFromBodies(tree.root, bodies);
}
