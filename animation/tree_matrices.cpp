// Bone matrices from each node's pivot and pose, composed down the tree, and
// the edits of the rest skeleton that move pivots.
#include <cmath>

#include "animation/tree.h"
#include "animation/tree_walk.h"

namespace {

// The local matrix of a node (before its parent's): rotation and scale about
// the pivot, the alteration and the quaternion, then pivot + translate.
CMatrix local_matrix(const CNode& n, bool alteration) {
  CMatrix M;
  M.Id();
  M.BaseRotationDegre(n.euler.x, n.euler.y, n.euler.z);
  const CVector& p = n.pivot;
  float o[3];
  for (int j = 0; j < 3; j++) o[j] = -(p.x * M.m[j] + p.y * M.m[4 + j] + p.z * M.m[8 + j]);
  const float s[3] = {n.scale.x, n.scale.y, n.scale.z};
  // Each axis apart from 1 scales its row and its offset; a NaN compares
  // unequal to nothing and is left out, as 1 is.
  for (int i = 0; i < 3; i++) {
    if (!(s[i] != 1.0f) || std::isnan(s[i])) continue;
    for (int j = 0; j < 3; j++) M.m[4 * i + j] *= s[i];
    o[i] *= s[i];
  }
  M.m[12] = o[0];
  M.m[13] = o[1];
  M.m[14] = o[2];
  M.m[15] = 1.0f;
  if (alteration) M.RotationDegre(n.alterationEuler.x, n.alterationEuler.y, n.alterationEuler.z);
  M.Mq(n.quaternion);
  M.Translation(p.x + n.translate.x, p.y + n.translate.y, p.z + n.translate.z);
  return M;
}

}  // namespace

void CTree::CalcMatrix(const CMatrix& parentMatrix, CNode* node) {
  const CMatrix start = parentMatrix;
  Walk(node, [&](CNode* n, CNode* lister) {
    const CMatrix up = lister ? matrices[lister->id] : start;
    // A node added after the arrays were made still gets its matrix.
    if (n->id >= nbMatrices) GrowMatrices(n->id + 1);
    matrices[n->id] = local_matrix(*n, alterationOn != 0) * up;
    return true;
  });
}

void CTree::GrowMatrices(int n) {
  CMatrix* m = new CMatrix[n];
  CMatrix* sm = new CMatrix[n];
  for (int i = 0; i < n; i++) {
    m[i].Id();
    sm[i].Id();
  }
  for (int i = 0; i < nbMatrices; i++) {
    m[i] = matrices[i];
    sm[i] = savedMatrices[i];
  }
  delete[] matrices;
  delete[] savedMatrices;
  matrices = m;
  savedMatrices = sm;
  nbMatrices = n;
}

void CTree::MatrixPalette() {
  CMatrix id;
  id.Id();
  CalcMatrix(id, root);
}

void CTree::Apply(const CMatrix& m, CNode* node) {
  Walk(node, [&](CNode* n, CNode*) {
    n->pivot = n->pivot * m;
    return true;
  });
}

void CTree::Scale(CNode* node, float x, float y, float z) {
  Walk(node, [&](CNode* n, CNode*) {
    n->pivot.Init(n->pivot.x * x, n->pivot.y * y, n->pivot.z * z);
    return true;
  });
}

void CTree::Translate(CNode* node, float x, float y, float z) {
  Walk(node, [&](CNode* n, CNode*) {
    n->pivot.Init(n->pivot.x + x, n->pivot.y + y, n->pivot.z + z);
    return true;
  });
}

void CTree::ScaleY(CNode* node, float a, float b, float c, float d, float e, float f) {
  Walk(node, [&](CNode* n, CNode*) {
    CVector& p = n->pivot;
    if (p.y > 0) p.Init(p.x * d, p.y * e, p.z * f);
    else p.Init(p.x * a, p.y * b, p.z * c);
    return true;
  });
}

#define QOR_TREE_EXTENT(name, value, test)              \
  void CTree::name(CNode* node, float* v) {                 \
    Walk(node, [&](CNode* n, CNode*) {                      \
      const float c = value;                                \
      if (test) *v = c;                                     \
      return true;                                          \
    });                                                     \
  }
QOR_TREE_EXTENT(GetScale_x, std::fabs(n->pivot.x), c > *v)
QOR_TREE_EXTENT(GetScale_y, std::fabs(n->pivot.y), c > *v)
QOR_TREE_EXTENT(GetScale_z, std::fabs(n->pivot.z), c > *v)
// A coordinate replaces the minimum unless it is at least the value: a NaN
// coordinate replaces it.
QOR_TREE_EXTENT(GetMin_x, n->pivot.x, !(c >= *v))
QOR_TREE_EXTENT(GetMin_y, n->pivot.y, !(c >= *v))
QOR_TREE_EXTENT(GetMin_z, n->pivot.z, !(c >= *v))
QOR_TREE_EXTENT(GetMax_x, n->pivot.x, c > *v)
QOR_TREE_EXTENT(GetMax_y, n->pivot.y, c > *v)
QOR_TREE_EXTENT(GetMax_z, n->pivot.z, c > *v)
#undef QOR_TREE_EXTENT

void CTree::AddLengthBonesAfterNode(CNode* node, float length) {
  if (!node || node->nbChildren != 1 || !node->children[0]) return;
  CNode* child = node->children[0];
  CVector d = child->pivot - node->pivot;
  d.Normalise();
  Translate(child, d.x * length, d.y * length, d.z * length);
}
