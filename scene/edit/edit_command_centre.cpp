// The centring and snapping commands of the editing language: an object's
// origin moved to its box, its vertices' average or its tagged vertices
// (one object or a group sharing one centre), one object snapped onto
// another's nearest vertex, and an object's vertices dropped onto a ground
// object.
#include <algorithm>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_transforms.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr float kFar = 10000000.0f;
constexpr float kDrop = 100.0f;  // FLATTEN looks this far above and below a vertex

// The rotation baked into the vertices, then the origin at the box centre:
// the mesh keeps its place in the scene.
void bounding_center(CObject3D* o) {
  CMatrix m;
  m.Id();
  m.RotationDegre(o->Rot);
  o->Apply(m, m);
  o->Rot = CVector{0, 0, 0};
  const CVector b = o->BoundingCenter();
  o->BoundingCentered();
  o->Coo += b;
}

// The flagged objects of the active table, multiple selection or not.
std::vector<CObject3D*> flagged(QOR& s) {
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  n = std::min(n, int(sizeof WorldObjectSelected));
  std::vector<CObject3D*> out;
  for (int i = 0; i < n; i++)
    if (WorldObjectSelected[i] && table[i]) out.push_back(table[i]);
  return out;
}

// One origin for the group: the vertices' average, or the middle of their
// common box; each member keeps its place with its rotation baked in.
void common_centre(QOR& s, bool box) {
  const std::vector<CObject3D*> group = flagged(s);
  if (group.empty()) return;
  CVector sum{0, 0, 0}, lo{100000, 100000, 100000}, hi{-100000, -100000, -100000};
  int count = 0;
  for (CObject3D* o : group) {
    o->Calculate();
    for (int i = 0; i < o->nVertices; i++) {
      const CVector& p = o->Vertices[i].Calc;
      sum += p;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      count++;
    }
  }
  if (!box && count == 0) return;
  const CVector centre = box ? (count ? (lo + hi) * 0.5f : CVector{0, 0, 0}) : sum * (1.0f / float(count));
  for (CObject3D* o : group) {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Calc - centre;
    o->Coo = centre;
    o->Rot = CVector{0, 0, 0};
    o->Modified = 1;
  }
}

// The origin to the tagged vertices' mean; `keep_place` moves the position
// along (without the rotation), else the mesh moves.
void recentre_on_tags(QOR& s, bool keep_place) {
  if (TOGGLE_SELECTION || !s.VertexSelectionMode) return;
  CObject3D* o = CurrentObject(s);
  CVector centre;
  if (!o || !TaggedCentre(o, centre)) return;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Stok - centre;
  if (keep_place) o->Coo += centre;
  o->Modified = 1;
}

CObject3D* world_at(QOR& s, int i) {
  return i >= 0 && i < std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS) ? s.WorldObjects[i] : nullptr;
}

// Moves the current world object so that its last tagged vertex lies on
// the nearest vertex of the previous one.
void close_close(QOR& s) {
  if (TOGGLE_ADDED) return;
  CObject3D* a = world_at(s, s.SelectedObject);
  CObject3D* b = world_at(s, s.PreviousSelectedObject);
  if (!a || !b) return;
  a->Calculate();
  b->Calculate();
  int last = -1;
  for (int i = 0; i < a->nVertices; i++)
    if (a->Vertices[i].tag) last = i;
  if (last < 0) return;
  const CVector p = a->Vertices[last].Calc;
  float best = kFar;
  int nearest = -1;
  for (int i = 0; i < b->nVertices; i++) {
    const float d = (b->Vertices[i].Calc - p).Norme();
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  if (nearest >= 0) a->Coo += b->Vertices[nearest].Calc - p;
}

// Drops every vertex of the current world object onto the lowest surface
// point of the previous one within kDrop above or below it, `offset`
// thousandths further down for the vertices that were below it.
void flatten(QOR& s, int offset) {
  CObject3D* a = world_at(s, s.SelectedObject);
  CObject3D* g = world_at(s, s.PreviousSelectedObject);
  if (!a || !g) return;
  a->Calculate();
  g->Calculate();
  CMatrix m;
  m.Id();
  m.RotationDegre(a->Rot);
  m.Translation(a->Coo);
  const CMatrix back = m.Inverse4x4();
  const float down = 0.001f * float(offset);
  for (int i = 0; i < a->nVertices; i++) {
    CVector p = a->Vertices[i].Calc;
    const CVector from{p.x, p.y - kDrop, p.z}, to{p.x, p.y + kDrop, p.z};
    float best = p.y + kDrop;
    for (int f = 0; f < g->nFaces; f++) {
      MeshHit hit;
      if (g->IntersectFace(from, to, &g->Faces[f], hit) && hit.point.y < best) best = hit.point.y;
    }
    p.y = p.y < best ? best - down : best;
    a->Vertices[i].Stok = p * back;
  }
  a->Modified = 1;
}

// CENTER: the changed objects of both tables get their numbers repaired.
void clean_modified(QOR& s) {
  for (const bool added : {false, true}) {
    CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
    const int n = std::clamp(added ? s.nbAddedObjects : s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
    for (int i = 0; i < n; i++)
      if (table[i] && table[i]->Modified) CleanNaN(table[i]);
  }
}

}  // namespace

bool CentringCommands(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "BOUNDING") && w.is(2, "CENTER")) return ForEachTarget(s, bounding_center), true;
  if (w.is(1, "CENTER")) return clean_modified(s), true;
  if (w.is(1, "CENTERSIMILI") || w.is(1, "BOUNDCENTERSIMILI"))
    return common_centre(s, w.is(1, "BOUNDCENTERSIMILI")), true;
  if (w.is(1, "RECENTERVERTICESCLOSE") || w.is(1, "RECENTERVERTICES")) {
    // These let the later tests run; none takes the line.
    recentre_on_tags(s, w.is(1, "RECENTERVERTICESCLOSE"));
    c.continued = true;
    return false;
  }
  if (w.is(1, "CLOSECLOSE")) return close_close(s), true;
  if (w.is(1, "FLATTEN")) {
    int offset = 0;
    ReadInt(w[2], offset);
    offset = std::clamp(offset, -1000000, 1000000);  // a thousand units either way at most
    return flatten(s, offset), true;
  }
  return false;
}
