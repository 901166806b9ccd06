// Group pivots and group spreading.
#include "scene/builtins/toolbox/toolbox_groups.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr float kStartMin = 10000000.0f, kStartMax = -10000000.0f;

int table_count(int n) { return std::clamp(n, 0, QOR_MAX_OBJECTS); }

struct Table {
  CObject3D** objects;
  int count;
  bool world;
};

Table current_table(QOR& s) {
  if (TOGGLE_ADDED) return {s.AddedObjects, table_count(s.nbAddedObjects), false};
  return {s.WorldObjects, table_count(s.nbWorldObjects), true};
}

template <typename Visit>
void each_selected(const Table& t, Visit visit) {
  for (int i = 0; i < t.count; i++)
    if (WorldObjectSelected[i] && t.objects[i]) visit(i, t.objects[i]);
}

// Step 4 of every pivot operation: placement R, no rotation, vertices the
// transformed positions less R.
void repivot(QOR& s, const Table& t, const CVector& R, bool bones) {
  each_selected(t, [&](int i, CObject3D* o) {
    if (bones && t.world && s.WorldTrees[i]) {
      std::vector<CNode*> nodes;
      s.WorldTrees[i]->NodeTable(nodes);
      const CVector shift = o->Coo - R;
      for (CNode* n : nodes)
        if (n) n->pivot += shift;
    }
    for (int k = 0; k < o->nVertices; k++) o->Vertices[k].Stok = o->Vertices[k].Calc - R;
    o->Coo = R;
    o->Rot = {0, 0, 0};
    o->Modified = 1;
  });
}

struct Bounds {
  CVector lo{kStartMin, kStartMin, kStartMin}, hi{kStartMax, kStartMax, kStartMax};
};

Bounds world_bounds(const Table& t) {
  Bounds b;
  each_selected(t, [&](int, CObject3D* o) {
    o->Calculate();
    for (int k = 0; k < o->nVertices; k++) {
      const CVector& p = o->Vertices[k].Calc;
      b.lo = {std::fmin(b.lo.x, p.x), std::fmin(b.lo.y, p.y), std::fmin(b.lo.z, p.z)};
      b.hi = {std::fmax(b.hi.x, p.x), std::fmax(b.hi.y, p.y), std::fmax(b.hi.z, p.z)};
    }
  });
  return b;
}

enum class Height { Middle, Lowest, Highest };

void bound_pivot(QOR& s, Height h) {
  const Table t = current_table(s);
  if (t.count < 1) return;
  const Bounds b = world_bounds(t);
  CVector R = (b.lo + b.hi) * 0.5f;
  if (h == Height::Lowest) R.y = b.hi.y;  // a larger y is lower
  if (h == Height::Highest) R.y = b.lo.y;
  repivot(s, t, R, false);
}

void scale_positions(CObject3D** objects, int count, float factor) {
  CVector sum{0, 0, 0};
  int n = 0;
  for (int i = 0; i < count; i++)
    if (WorldObjectSelected[i] && objects[i]) sum += objects[i]->Coo, n++;
  if (n == 0) return;
  const CVector M = sum * (1.0f / float(n));
  for (int i = 0; i < count; i++)
    if (WorldObjectSelected[i] && objects[i]) objects[i]->Coo = (objects[i]->Coo - M) * factor + M;
}

}  // namespace

void CenterGroupObjects(QOR& s, bool shift) {
  const Table t = current_table(s);
  if (t.count < 1) return;
  CVector sum{0, 0, 0};
  int n = 0;
  each_selected(t, [&](int, CObject3D* o) {
    o->Calculate();
    for (int k = 0; k < o->nVertices; k++) sum += o->Vertices[k].Calc;
    n += o->nVertices;
  });
  if (n < 1) return;
  CVector R = sum * (1.0f / float(n));
  if (shift) {
    const int c = s.SelectedObject;
    if (c < 0 || c >= t.count || !t.objects[c]) return;
    R = t.objects[c]->Coo;
  }
  repivot(s, t, R, true);
}

void BoundCenterGroupObjects(QOR& s) { bound_pivot(s, Height::Middle); }
void GroundGroupObjects(QOR& s) { bound_pivot(s, Height::Lowest); }
void UpperGroupObjects(QOR& s) { bound_pivot(s, Height::Highest); }

void ScaleWorldCoo(QOR* s, float factor) {
  if (s) scale_positions(s->WorldObjects, table_count(s->nbWorldObjects), factor);
}

void ScaleAddedCoo(QOR* s, float factor) {
  if (s) scale_positions(s->AddedObjects, table_count(s->nbAddedObjects), factor);
}
