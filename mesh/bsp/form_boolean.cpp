// Booleans of 2D forms: each form's edges are clipped against a BSP of the
// other, and the kept pieces are chained into one contour.
#include <cmath>
#include <utility>
#include <vector>

#include "mesh/bsp/form.h"
#include "mesh/bsp/segment_tree.h"

int BOOLEAN_ADD = 1;

namespace {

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
  // Each line's normal is the segment turned a quarter, times the sign.
  return segtree::Build<CBSP2D0Node>(list, BSP2D0_SPLIT, BSP2D0_OUTSIDE, BSP2D0_INSIDE,
                                     [sign](CBSP2D0Node* node, const CSegment2D0& s) {
                                       float nx = sign * (s.end.y - s.start.y), ny = sign * (s.start.x - s.end.x);
                                       float l = std::sqrt(nx * nx + ny * ny);
                                       if (l > 0) {
                                         nx /= l;
                                         ny /= l;
                                       }
                                       node->a = nx;
                                       node->b = ny;
                                       node->d = -(nx * s.start.x + ny * s.start.y);
                                     });
}

bool CBSP2D0::Apply(const CBSP2D0Node* start, CList<CSegment2D0i>* list) {
  return segtree::Apply(start, list, points, inside, outside, BSP2D0_SPLIT, BSP2D0_INSIDE, FORM_CLIP_MAX_POINTS);
}

void CBSP2D0::FreeNode(CBSP2D0Node* node) { segtree::Free(node); }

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
