#pragma once
// The pyramid walk shared by the face and group queries of the axis BSP.
#include <vector>

#include "mesh/bsp/bsportho.h"

namespace bsportho {

// Visits the leaves that the convex volume of five points (in the tree's
// frame) reaches: a plane with every point on point 0's side sends the walk
// one way, a plane that cuts the volume both ways, point 0's side first.
template <class Leaf>
void FrustumWalk(const CBSPOrthoNode* root, const CVector p[5], Leaf leaf) {
  std::vector<const CBSPOrthoNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const CBSPOrthoNode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (n->type != 1) {
      leaf(n);
      continue;
    }
    float s[5];
    for (int i = 0; i < 5; i++) s[i] = n->a * p[i].x + n->b * p[i].y + n->c * p[i].z + n->d;
    bool oneSide = true;
    for (int i = 1; i < 5; i++) oneSide = oneSide && s[i] * s[0] >= 0;
    if (oneSide) {
      stack.push_back(s[0] > 0 ? n->front : n->back);
    } else if (s[0] >= 0) {
      stack.push_back(n->back);
      stack.push_back(n->front);
    } else {
      stack.push_back(n->front);
      stack.push_back(n->back);
    }
  }
}

// The five points mapped into the tree's frame.
inline void ToLocal(const CVector* points, const CMatrix& matrix, CVector out[5]) {
  CMatrix inv = matrix.Inverse4x4();
  for (int i = 0; i < 5; i++) out[i] = points[i] * inv;
}

}  // namespace bsportho
