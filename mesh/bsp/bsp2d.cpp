// The point-in-contour BSP.
#include "mesh/bsp/bsp2d.h"

#include <cmath>
#include <cstdint>

#include "foundation/checked.h"
#include "mesh/bsp/figure.h"
#include "mesh/bsp/segment_tree.h"
#include "mesh/object3d.h"


bool CBSP2D::Build(const CFigure* figure, const CVertex* vertices, int nVertices, const CVector& n) {
  Free();
  normal = n;
  std::vector<int> pts = figure->Points();
  for (int i : pts)
    if (!vertices || !qor::in_range(i, nVertices)) return false;
  CList<CSegment> segs;
  for (size_t i = 0; i < pts.size(); i++)
    segs.Add({vertices[pts[i]].Stok, vertices[pts[(i + 1) % pts.size()]].Stok});
  root = BuildNode(&segs);
  return true;
}

CBSP2DNode* CBSP2D::BuildNode(CList<CSegment>* list) {
  // Each line holds the segment and the contour's normal.
  return segtree::Build<CBSP2DNode>(list, BSP2D_SPLIT, BSP2D_OUTSIDE, BSP2D_INSIDE,
                                    [this](CBSP2DNode* node, const CSegment& s) {
                                      CVector p = cross(normal, s.end - s.start);
                                      float l = p.NormeCarree();
                                      if (l > 0) p = p * (1.0f / std::sqrt(l));
                                      node->a = p.x;
                                      node->b = p.y;
                                      node->c = p.z;
                                      node->d = -dot(p, s.start);
                                    });
}

bool CBSP2D::Inside(const CBSP2DNode* n, const CVector& p) const {
  if (!n) return false;
  while (n->type == BSP2D_SPLIT) n = n->Distance(p) > 0 ? n->front : n->back;
  return n->type == BSP2D_INSIDE;
}

void CBSP2D::Apply(const CBSP2DNode* start, CList<CSegmenti>* list) {
  segtree::Apply(start, list, points, inside, outside, BSP2D_SPLIT, BSP2D_INSIDE, INT32_MAX);
}

void CBSP2D::FreeNode(CBSP2DNode* node) { segtree::Free(node); }

void CBSP2D::Free() {
  FreeNode(root);
  root = nullptr;
}
