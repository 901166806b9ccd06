// The bone tree's skeleton as segments (each bone from its joint to a
// child's, point segments for the leaves), the joint circles drawn from
// them, and the approximate boxes around the bones fitted to the vertices
// each bone moves.
#include <cmath>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

constexpr float kJointCircle = 0.5f;

// A node the walk can use: its id within the visited flags and the
// matrices, its child count within the table.
bool usable(const CTree* t, const CNode* node) {
  return node && t->matrices && node->id >= 0 && node->id < TREE_MAX_IDS && node->id < t->nbMatrices &&
         node->nbChildren >= 0 && node->nbChildren <= TREE_MAX_CHILDREN;
}

// The nodes of the tree by id (the first reached for an id listed twice).
void collect(const CTree* t, CNode* node, std::vector<CNode*>& by_id) {
  if (!usable(t, node) || by_id[size_t(node->id)]) return;
  by_id[size_t(node->id)] = node;
  for (int c = 0; c < node->nbChildren; c++)
    if (node->children[c] && node->children[c] != t->root) collect(t, node->children[c], by_id);
}

}  // namespace

void QOR::CalcSegmentsNode(CTree* tree, CNode* node, const CMatrix& matrix) {
  CalcSegmentsNode(tree, node, matrix, 0);
}

void QOR::CalcSegmentsNode(CTree* tree, CNode* node, const CMatrix& matrix, int nested) {
  if (!tree || !usable(tree, node)) return;
  if (node == tree->root && !nested) {
    // The palette's own walk uses the visited flags: it runs before they
    // are cleared for this one.
    if (UsePoseMatrices && tree->savedMatrices) {
      for (int k = 0; k < tree->nbMatrices; k++) tree->matrices[k] = tree->savedMatrices[k];
    } else {
      tree->MatrixPalette();
    }
    SkeletonSegmentCount = 0;
  }
  if (node == tree->root) tree->ResetFlags();
  if (tree->visited[node->id]) return;
  tree->visited[node->id] = 1;
  const CMatrix& own = tree->matrices[node->id];
  const CVector p = node->pivot * own;
  const int16_t id = int16_t(node->id);
  for (int c = 0; c < node->nbChildren; c++) {
    const CNode* child = node->children[c];
    if (!child) continue;
    const CVector q = child->pivot * own;
    AddSkeletonSegment({p, q, id, int16_t(child->id), float(node->nbChildren)});
    if (LeafSegments && child->nbChildren == 0) AddSkeletonSegment({q, q, id, -1, 1.0f});
  }
  if (node->nbChildren == 0) AddSkeletonSegment({p, p, id, -1, 1.0f});
  for (int c = 0; c < node->nbChildren; c++)
    if (node->children[c] && node->children[c] != tree->root) CalcSegmentsNode(tree, node->children[c], matrix, 1);
}

void QOR::AfficheTreeNodes(CTree* tree, const CMatrix& matrix) {
  if (!tree || !tree->root) return;
  UsePoseMatrices = 0;
  LeafSegments = 0;
  CalcSegmentsNode(tree, tree->root, matrix);
  for (int k = 0; k < SkeletonSegmentCount; k++)
    DrawCircle(SkeletonSegments[k].start, kJointCircle * JointSize, 1, 1, 0);
}

void QOR::CalcApproxCubes(CTree* tree, const CMatrix& matrix, CObject3D* mesh, float scale) {
  if (!tree || !tree->root || !tree->matrices || !mesh) return;
  mesh->Calculate();
  std::vector<CNode*> by_id(TREE_MAX_IDS, nullptr);
  collect(tree, tree->root, by_id);
  // The vertices each bone moves: those naming it first or second.
  std::vector<std::vector<int>> moved(by_id.size());
  for (int v = 0; v < mesh->nVertices; v++) {
    uint16_t bones[4];
    UnpackBones(mesh->Vertices[v].Map2, bones);
    for (int k = 0; k < 2; k++)
      if (bones[k] < by_id.size() && (k == 0 || bones[1] != bones[0])) moved[bones[k]].push_back(v);
  }
  for (size_t i = 0; i < by_id.size(); i++) {
    CNode* node = by_id[i];
    if (!node) continue;
    float* box = node->boxData;
    const CVector at = node->pivot * tree->matrices[i] * matrix;
    const CNode* child = node->nbChildren == 1 ? node->children[0] : nullptr;
    if (child && usable(tree, child)) {
      const CVector end = child->pivot * tree->matrices[child->id] * matrix;
      CVector axis = end - at;
      const float length = axis.Norme();
      axis.Normalise();
      // The largest distance from the bone's line of the vertices nearer
      // its end than its start.
      float reach = 0;
      for (int v : moved[i]) {
        const CVector& p = mesh->Vertices[v].Calc;
        if ((p - end).Norme() >= (p - at).Norme()) continue;
        IntSegment(at, end, p);
        reach = std::fmax(reach, (p - SegmentPoint).Norme());
      }
      box[0] = axis.x, box[1] = axis.y, box[2] = axis.z;
      box[3] = length;
      for (int k = 4; k < 10; k++) box[k] = reach * scale;
    } else {
      float h[3] = {0, 0, 0};
      for (int v : moved[i]) {
        const CVector d = mesh->Vertices[v].Calc - at;
        h[0] = std::fmax(h[0], std::fabs(d.x));
        h[1] = std::fmax(h[1], std::fabs(d.y));
        h[2] = std::fmax(h[2], std::fabs(d.z));
      }
      box[0] = 0, box[1] = 1, box[2] = 0;
      box[3] = 0;
      for (int k = 0; k < 3; k++) box[4 + k] = box[7 + k] = h[k];
    }
  }
}
