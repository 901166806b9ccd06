// The face and vertex edits of the editing language that rebuild the
// current object or part it out: merging the tagged vertices into one
// point, detaching or extracting the selected faces into a new object,
// doubling the selected faces, one vertex per corner for the tagged
// vertices, and the spherical normalisation.
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_rebuild.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

void destroy(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

// The current object's entry of the active table, null when absent.
CObject3D** current_entry(QOR& s) {
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  const int i = s.SelectedObject;
  return i >= 0 && i < n && table[i] ? &table[i] : nullptr;
}

// The entry's object replaced by `made`, which takes over the placement
// and status when asked.
void replace(CObject3D** entry, CObject3D* made, bool placement) {
  CObject3D* old = *entry;
  if (placement) {
    made->Coo = old->Coo;
    made->Rot = old->Rot;
    made->Status = old->Status;
  }
  *entry = made;
  destroy(old);
}

// Appends to the world (or active) table and makes the new object
// current, its table the active one; false, with nothing changed, when
// the table is full.
bool append_current(QOR& s, bool world, CObject3D* o) {
  if (world || !TOGGLE_ADDED) return AppendCurrentWorldObject(s, o);
  int& count = s.nbAddedObjects;
  if (count < 0 || count >= QOR_MAX_OBJECTS) return false;
  s.AddedObjects[count] = o;
  s.PreviousSelectedObject = s.SelectedObject;
  s.SelectedObject = count++;
  return true;
}

void vertices_merge(QOR& s) {
  CObject3D** entry = current_entry(s);
  if (!entry || !MeshFacesSound(*entry)) return;
  CObject3D* o = *entry;
  CVector sum{0, 0, 0};
  int k = 0;
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].tag) sum += o->Vertices[v].Stok, k++;
  // Some, not all: with none or every vertex tagged nothing changes.
  if (k == 0 || k >= o->nVertices) return;
  const CVector avg = sum * (1.0f / float(k));
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].tag) o->Vertices[v].Stok = avg;
  CObject3D* made = o->Regroupe2(SMALLF2);
  ResetWO(made);
  replace(entry, made, true);
}

// Face tags from the selection marks; false when no face is selected.
bool tags_from_selection(CObject3D* o) {
  bool any = false;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = o->Faces[f].tag2 ? 1 : 0;
    any |= o->Faces[f].tag2 != 0;
  }
  return any;
}

void clear_face_marks(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0, o->Faces[f].tag2 = 0;
}

void detach(QOR& s) {
  CObject3D** entry = current_entry(s);
  if (!entry || !MeshFacesSound(*entry)) return;
  if (s.nbWorldObjects < 0 || s.nbWorldObjects >= QOR_MAX_OBJECTS) return;  // no room for the part
  CObject3D* o = *entry;
  tags_from_selection(o);
  CObject3D* rest = o->DuplicateSelected2(0);
  CObject3D* part = o->DuplicateSelected2(1);
  if (!rest || !part) {
    destroy(rest);
    destroy(part);
    return;
  }
  clear_face_marks(rest);
  clear_face_marks(part);
  replace(entry, rest, false);
  const int i = s.SelectedObject;
  const bool world = i >= 0 && i < s.nbWorldObjects && s.WorldObjects[i];
  part->SetRefTexture();
  part->Rot = CVector{0, 0, 0};
  part->Coo = world ? s.WorldObjects[i]->Coo : CVector{0, 0, 0};
  part->Status = 0;
  append_current(s, true, part);
}

void extract(QOR& s) {
  CObject3D** entry = current_entry(s);
  if (!entry || !MeshFacesSound(*entry)) return;
  CObject3D* o = *entry;
  if (!tags_from_selection(o)) return;
  CObject3D* part = o->DuplicateSelected2(1);
  if (!part) return;
  clear_face_marks(part);
  if (!append_current(s, false, part)) destroy(part);
}

// DOUBLE, DISPATCHVERTICES and NORMALIZE: the current object replaced by
// what the operation makes of it, when it makes anything.
void rebuild(QOR& s, CObject3D* (*op)(CObject3D*)) {
  CObject3D** entry = current_entry(s);
  if (!entry || !MeshFacesSound(*entry)) return;
  if (CObject3D* made = op(*entry)) replace(entry, made, false);
}

CObject3D* normalized(CObject3D* o) { return o->Normalize2(); }

}  // namespace

bool PartEditCommands(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "VERTICES")) {
    if (w.is(2, "MERGE")) return vertices_merge(s), true;
    if (w.is(2, "SPLIT")) return VerticesSplit(s), true;
    return false;
  }
  if (w.is(1, "DETACH")) return detach(s), true;
  if (w.is(1, "EXTRACT")) return extract(s), true;
  const bool single = TOGGLE_SELECTION == 0;
  if (w.is(1, "DOUBLE") || w.is(1, "DISPATCHVERTICES")) {
    if (single && s.VertexSelectionMode) rebuild(s, w.is(1, "DOUBLE") ? DoubleSelectedFaces : ReMakeVertices);
    c.continued = true;  // the line goes on and ends unknown
    return false;
  }
  if (w.is(1, "NORMALIZE")) {
    if (single) rebuild(s, normalized);
    c.continued = true;
    return false;
  }
  return false;
}
