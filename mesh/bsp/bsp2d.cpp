// The point-in-contour BSP.
#include "mesh/bsp/bsp2d.h"

#include <cmath>
#include <utility>

#include "foundation/checked.h"
#include "mesh/bsp/figure.h"
#include "mesh/object3d.h"

namespace {

CBSP2DNode* Leaf(uint8_t type) {
  CBSP2DNode* n = new CBSP2DNode;
  n->type = type;
  return n;
}

struct SegWork {
  std::vector<CSegment> segs;
  CBSP2DNode** slot;
};

}  // namespace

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
  if (!list || list->count == 0) return nullptr;
  CBSP2DNode* result = nullptr;
  std::vector<SegWork> stack(1);
  stack[0].slot = &result;
  for (CElement<CSegment>* e = list->first; e; e = e->next) stack[0].segs.push_back(e->data);
  const float t = SMALLF3;
  while (!stack.empty()) {
    SegWork w = std::move(stack.back());
    stack.pop_back();
    const CSegment& s = w.segs[0];
    CBSP2DNode* node = new CBSP2DNode;
    node->type = BSP2D_SPLIT;
    CVector p = cross(normal, s.end - s.start);
    float l = p.NormeCarree();
    if (l > 0) p = p * (1.0f / std::sqrt(l));
    node->a = p.x;
    node->b = p.y;
    node->c = p.z;
    node->d = -dot(p, s.start);
    *w.slot = node;
    SegWork front{{}, &node->front}, back{{}, &node->back};
    for (size_t i = 1; i < w.segs.size(); i++) {
      const CSegment& g = w.segs[i];
      float sa = node->Distance(g.start), sb = node->Distance(g.end);
      if (sa <= t && sb <= t) {
        back.segs.push_back(g);
      } else if ((sa > t && sb <= -t) || (sa <= -t && sb > t)) {
        CVector x = g.start + (sa / (sa - sb)) * (g.end - g.start);
        CSegment first{g.start, x}, second{x, g.end};
        front.segs.push_back(sa > t ? first : second);
        back.segs.push_back(sa > t ? second : first);
      } else {
        front.segs.push_back(g);
      }
    }
    if (front.segs.empty()) node->front = Leaf(BSP2D_OUTSIDE);
    else stack.push_back(std::move(front));
    if (back.segs.empty()) node->back = Leaf(BSP2D_INSIDE);
    else stack.push_back(std::move(back));
  }
  return result;
}

bool CBSP2D::Inside(const CBSP2DNode* n, const CVector& p) const {
  if (!n) return false;
  while (n->type == BSP2D_SPLIT) n = n->Distance(p) > 0 ? n->front : n->back;
  return n->type == BSP2D_INSIDE;
}

void CBSP2D::Apply(const CBSP2DNode* start, CList<CSegmenti>* list) {
  if (!start || !list) return;
  struct Work {
    const CBSP2DNode* node;
    std::vector<CSegmenti> segs;
  };
  std::vector<Work> stack(1);
  stack[0].node = start;
  for (CElement<CSegmenti>* e = list->first; e; e = e->next)
    if (qor::in_range(e->data.start, pointCount()) && qor::in_range(e->data.end, pointCount()))
      stack[0].segs.push_back(e->data);
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const CBSP2DNode* n = w.node;
    if (n->type != BSP2D_SPLIT) {
      CList<CSegmenti>& to = n->type == BSP2D_INSIDE ? inside : outside;
      for (const CSegmenti& s : w.segs) to.Add(s);
      continue;
    }
    std::vector<CSegmenti> front, back;
    for (const CSegmenti& s : w.segs) {
      CVector a = points[s.start], b = points[s.end];
      float sa = n->Distance(a), sb = n->Distance(b);
      int ahead = (sa > 0) + (sb > 0);
      if (ahead == 2) {
        front.push_back(s);
      } else if (ahead == 0) {
        back.push_back(s);
      } else {
        int x = pointCount();
        points.push_back(a + (sa / (sa - sb)) * (b - a));
        CSegmenti first{s.start, x, s.value}, second{x, s.end, s.value};
        front.push_back(sa >= 0 ? first : second);
        back.push_back(sa >= 0 ? second : first);
      }
    }
    if (!back.empty()) stack.push_back({n->back, std::move(back)});
    if (!front.empty()) stack.push_back({n->front, std::move(front)});
  }
}

void CBSP2D::FreeNode(CBSP2DNode* node) {
  std::vector<CBSP2DNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    CBSP2DNode* n = stack.back();
    stack.pop_back();
    if (n->front) stack.push_back(n->front);
    if (n->back) stack.push_back(n->back);
    delete n;
  }
}

void CBSP2D::Free() {
  FreeNode(root);
  root = nullptr;
}
