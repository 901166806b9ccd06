// Booleans of 2D forms: each form's edges are clipped against a BSP of the
// other, and the kept pieces are chained into one contour.
#include <cmath>
#include <utility>
#include <vector>

#include "mesh/bsp/form.h"

int BOOLEAN_ADD = 1;

namespace {

CBSP2D0Node* Leaf(uint8_t type) {
  CBSP2D0Node* n = new CBSP2D0Node;
  n->type = type;
  return n;
}

CVector2 Lerp(const CVector2& a, const CVector2& b, float t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

int Count(const CForm* f) { return f->nb < 0 ? 0 : (f->nb > FORM_MAX_POINTS ? FORM_MAX_POINTS : f->nb); }

CVector2 Placed(const CForm* f, int i) { return {f->coords[i].x + f->position.x, f->coords[i].y + f->position.y}; }

}  // namespace

void CBSP2D0::Build(const CForm* form, float sign) {
  FreeNode(root);
  root = nullptr;
  int n = Count(form);
  CList<CSegment2D0> segs;
  for (int i = 1; i < n; i++) segs.Add({Placed(form, i - 1), Placed(form, i)});
  if (n > 0) segs.Add({Placed(form, n - 1), Placed(form, 0)});
  root = BuildNode(&segs, sign);
}

CBSP2D0Node* CBSP2D0::BuildNode(CList<CSegment2D0>* list, float sign) {
  if (!list || list->count == 0) return nullptr;
  struct Work {
    std::vector<CSegment2D0> segs;
    CBSP2D0Node** slot;
  };
  CBSP2D0Node* result = nullptr;
  std::vector<Work> stack(1);
  stack[0].slot = &result;
  for (CElement<CSegment2D0>* e = list->first; e; e = e->next) stack[0].segs.push_back(e->data);
  const float t = SMALLF3;
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const CSegment2D0& s = w.segs[0];
    CBSP2D0Node* node = new CBSP2D0Node;
    node->type = BSP2D0_SPLIT;
    float nx = sign * (s.end.y - s.start.y), ny = sign * (s.start.x - s.end.x);
    float l = std::sqrt(nx * nx + ny * ny);
    if (l > 0) {
      nx /= l;
      ny /= l;
    }
    node->a = nx;
    node->b = ny;
    node->d = -(nx * s.start.x + ny * s.start.y);
    *w.slot = node;
    Work front{{}, &node->front}, back{{}, &node->back};
    for (size_t i = 1; i < w.segs.size(); i++) {
      const CSegment2D0& g = w.segs[i];
      float sa = node->Distance(g.start), sb = node->Distance(g.end);
      if (sa <= t && sb <= t) {
        back.segs.push_back(g);
      } else if ((sa > t && sb <= -t) || (sa <= -t && sb > t)) {
        CVector2 x = Lerp(g.start, g.end, sa / (sa - sb));
        CSegment2D0 first{g.start, x}, second{x, g.end};
        front.segs.push_back(sa > t ? first : second);
        back.segs.push_back(sa > t ? second : first);
      } else {
        front.segs.push_back(g);
      }
    }
    if (front.segs.empty()) node->front = Leaf(BSP2D0_OUTSIDE);
    else stack.push_back(std::move(front));
    if (back.segs.empty()) node->back = Leaf(BSP2D0_INSIDE);
    else stack.push_back(std::move(back));
  }
  return result;
}

bool CBSP2D0::Apply(const CBSP2D0Node* start, CList<CSegment2D0i>* list) {
  if (!start || !list) return true;
  struct Work {
    const CBSP2D0Node* node;
    std::vector<CSegment2D0i> segs;
  };
  std::vector<Work> stack(1);
  stack[0].node = start;
  for (CElement<CSegment2D0i>* e = list->first; e; e = e->next) stack[0].segs.push_back(e->data);
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const CBSP2D0Node* n = w.node;
    if (n->type != BSP2D0_SPLIT) {
      CList<CSegment2D0i>& to = n->type == BSP2D0_INSIDE ? inside : outside;
      for (const CSegment2D0i& s : w.segs) to.Add(s);
      continue;
    }
    std::vector<CSegment2D0i> front, back;
    for (const CSegment2D0i& s : w.segs) {
      CVector2 a = points[s.start], b = points[s.end];
      float sa = n->Distance(a), sb = n->Distance(b);
      int ahead = (sa > 0) + (sb > 0);
      if (ahead == 2) {
        front.push_back(s);
      } else if (ahead == 0) {
        back.push_back(s);
      } else {
        if (pointCount() >= FORM_CLIP_MAX_POINTS) return false;
        int x = pointCount();
        points.push_back(Lerp(a, b, sa / (sa - sb)));
        CSegment2D0i first{s.start, x, 0}, second{x, s.end, 0};
        front.push_back(sa >= 0 ? first : second);
        back.push_back(sa >= 0 ? second : first);
      }
    }
    if (!back.empty()) stack.push_back({n->back, std::move(back)});
    if (!front.empty()) stack.push_back({n->front, std::move(front)});
  }
  return true;
}

void CBSP2D0::FreeNode(CBSP2D0Node* node) {
  std::vector<CBSP2D0Node*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    CBSP2D0Node* n = stack.back();
    stack.pop_back();
    if (n->front) stack.push_back(n->front);
    if (n->back) stack.push_back(n->back);
    delete n;
  }
}

int GetNext(int i, CList<CSegment2D0i>* segments) {
  for (CElement<CSegment2D0i>* e = segments->first; e; e = e->next)
    if (e->data.start == i) {
      e->data.used = 1;
      return e->data.end;
    }
  return -1;
}

namespace {

// The pieces of `edges`'s form (its points offset by its position) that the
// tree of `cutter` finds outside (or inside), with the clipped point array.
bool Clip(const CForm* cutter, const CForm* edges, bool keepInside, std::vector<CVector2>& pts,
          std::vector<CSegment2D0i>& kept) {
  CBSP2D0 tree;
  tree.Build(cutter, 1.0f);
  int n = Count(edges);
  for (int i = 0; i < n; i++) tree.points.push_back(Placed(edges, i));
  CList<CSegment2D0i> segs;
  for (int i = 0; i < n; i++) segs.Add({i, (i + 1) % n, 0});
  if (!tree.Apply(tree.root, &segs)) return false;
  for (CElement<CSegment2D0i>* e = (keepInside ? tree.inside : tree.outside).first; e; e = e->next)
    kept.push_back({e->data.start, e->data.end, 0});
  pts = std::move(tree.points);
  return true;
}

void Finish(CForm* r) {
  r->optimize();
  r->position = {0, 0};
  for (int i = 0; i < r->nb; i++) r->arrayLength[i] = 1.0f;
}

}  // namespace

bool Boolean(const CForm* A, const CForm* B, CForm* result, int add) {
  result->nb = 0;
  result->tag = 0;
  result->position = {0, 0};
  if (Count(A) == 0 || Count(B) == 0) return true;
  std::vector<CVector2> points1, points2;
  std::vector<CSegment2D0i> in1, in2;
  // B against A's tree (outside for the union, inside for the difference),
  // then A against B's tree (outside).
  if (!Clip(A, B, add == 0, points2, in2) || !Clip(B, A, false, points1, in1)) return false;
  // One numbering: a point of B's side within SMALLF of one of A's side
  // takes its index (the last such), the others follow.
  std::vector<CVector2> points = points1;
  std::vector<int> renumber(points2.size());
  for (size_t j = 0; j < points2.size(); j++) {
    int to = -1;
    for (size_t i = 0; i < points1.size(); i++) {
      float dx = points[i].x - points2[j].x, dy = points[i].y - points2[j].y;
      if (std::sqrt(dx * dx + dy * dy) < SMALLF) to = (int)i;
    }
    if (to < 0) {
      if ((int)points.size() >= FORM_CLIP_MAX_POINTS) return false;
      to = (int)points.size();
      points.push_back(points2[j]);
    }
    renumber[j] = to;
  }
  CList<CSegment2D0i> lseg;
  for (const CSegment2D0i& s : in1) lseg.Add(s);
  // For the difference B's pieces inside A bound the result the other way
  // round: they are walked against B's direction, or the chain could not
  // pass from A's pieces to B's.
  for (const CSegment2D0i& s : in2)
    lseg.Add(add == 0 ? CSegment2D0i{renumber[s.end], renumber[s.start], 0}
                      : CSegment2D0i{renumber[s.start], renumber[s.end], 0});
  if (lseg.count == 0) return true;
  // Trace one closed chain from the first piece; a chain that has not closed
  // after as many steps as there are pieces loops without end.
  int start = lseg.first->data.start, at = start;
  result->coords[result->nb++] = points[start];
  for (int steps = 0;; steps++) {
    int next = GetNext(at, &lseg);
    if (next < 0 || next == start) break;
    if (steps >= lseg.count || result->nb >= FORM_MAX_POINTS) {
      result->nb = 0;
      return false;
    }
    result->coords[result->nb++] = points[next];
    at = next;
  }
  Finish(result);
  return true;
}

bool Add(const CForm* A, const CForm* B, CForm* result) {
  int na = Count(A), nb = Count(B);
  if (na + nb > FORM_MAX_POINTS || result == B) return false;
  result->nb = 0;
  for (int i = 0; i < na; i++) result->coords[result->nb++] = A->coords[i];
  for (int i = 0; i < nb; i++) result->coords[result->nb++] = B->coords[i];
  Finish(result);
  return true;
}
