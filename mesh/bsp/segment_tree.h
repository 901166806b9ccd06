#pragma once
// The walks shared by the two segment BSPs, the point-in-contour tree over
// 3D points in a plane (CBSP2D) and the tree of a 2D form (CBSP2D0): the
// build from boundary segments, the sorting of indexed segments into the
// inside and outside lists, and the release. Each tree gives its node type,
// its point type and how a segment becomes a splitting line.
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/list.h"
#include "foundation/maths.h"

namespace segtree {

inline CVector Between(const CVector& a, const CVector& b, float t) { return a + t * (b - a); }
inline CVector2 Between(const CVector2& a, const CVector2& b, float t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

template <class Node>
Node* Leaf(uint8_t type) {
  Node* n = new Node;
  n->type = type;
  return n;
}

// The tree of a segment list: the first segment of a cell splits (SetPlane
// writes its line into the node), the others go to the side their ends lie
// on, cut where they cross it beyond SMALLF3; a segment within SMALLF3 of
// the line goes behind it. Empty fronts are outside, empty backs inside.
// Built on a work stack: the trees are unbalanced.
template <class Node, class Seg, class SetPlane>
Node* Build(CList<Seg>* list, uint8_t split, uint8_t outsideLeaf, uint8_t insideLeaf, SetPlane setPlane) {
  if (!list || list->count == 0) return nullptr;
  struct Work {
    std::vector<Seg> segs;
    Node** slot;
  };
  Node* result = nullptr;
  std::vector<Work> stack(1);
  stack[0].slot = &result;
  for (CElement<Seg>* e = list->first; e; e = e->next) stack[0].segs.push_back(e->data);
  const float t = SMALLF3;
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    Node* node = new Node;
    node->type = split;
    setPlane(node, w.segs[0]);
    *w.slot = node;
    Work front{{}, &node->front}, back{{}, &node->back};
    for (size_t i = 1; i < w.segs.size(); i++) {
      const Seg& g = w.segs[i];
      float sa = node->Distance(g.start), sb = node->Distance(g.end);
      if (sa <= t && sb <= t) {
        back.segs.push_back(g);
      } else if ((sa > t && sb <= -t) || (sa <= -t && sb > t)) {
        auto x = Between(g.start, g.end, sa / (sa - sb));
        Seg first{g.start, x}, second{x, g.end};
        front.segs.push_back(sa > t ? first : second);
        back.segs.push_back(sa > t ? second : first);
      } else {
        front.segs.push_back(g);
      }
    }
    if (front.segs.empty()) node->front = Leaf<Node>(outsideLeaf);
    else stack.push_back(std::move(front));
    if (back.segs.empty()) node->back = Leaf<Node>(insideLeaf);
    else stack.push_back(std::move(back));
  }
  return result;
}

// Sorts indexed segments of `points` down the tree into `inside` and
// `outside`, cutting them where they cross a line (the cut points are
// appended to `points`); segments naming points outside the array are
// passed over. False when a cut would pass `maxPoints`.
template <class Node, class SegI, class Point>
bool Apply(const Node* start, CList<SegI>* list, std::vector<Point>& points, CList<SegI>& inside, CList<SegI>& outside,
           uint8_t split, uint8_t insideLeaf, int maxPoints) {
  if (!start || !list) return true;
  struct Work {
    const Node* node;
    std::vector<SegI> segs;
  };
  auto known = [&](int i) { return i >= 0 && (size_t)i < points.size(); };
  std::vector<Work> stack(1);
  stack[0].node = start;
  for (CElement<SegI>* e = list->first; e; e = e->next)
    if (known(e->data.start) && known(e->data.end)) stack[0].segs.push_back(e->data);
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const Node* n = w.node;
    if (n->type != split) {
      CList<SegI>& to = n->type == insideLeaf ? inside : outside;
      for (const SegI& s : w.segs) to.Add(s);
      continue;
    }
    std::vector<SegI> front, back;
    for (const SegI& s : w.segs) {
      Point a = points[(size_t)s.start], b = points[(size_t)s.end];
      float sa = n->Distance(a), sb = n->Distance(b);
      int ahead = (sa > 0) + (sb > 0);
      if (ahead == 2) {
        front.push_back(s);
      } else if (ahead == 0) {
        back.push_back(s);
      } else {
        if ((int64_t)points.size() >= maxPoints) return false;
        int x = (int)points.size();
        points.push_back(Between(a, b, sa / (sa - sb)));
        SegI first = s, second = s;
        first.end = x;
        second.start = x;
        front.push_back(sa >= 0 ? first : second);
        back.push_back(sa >= 0 ? second : first);
      }
    }
    if (!back.empty()) stack.push_back({n->back, std::move(back)});
    if (!front.empty()) stack.push_back({n->front, std::move(front)});
  }
  return true;
}

template <class Node>
void Free(Node* node) {
  std::vector<Node*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->front) stack.push_back(n->front);
    if (n->back) stack.push_back(n->back);
    delete n;
  }
}

}  // namespace segtree
