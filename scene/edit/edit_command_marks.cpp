// The face and vertex selection edit commands of the editing language:
// switching between face and vertex marks, copies of the tagged vertices,
// and removal and subdivision of the selected faces of the current object.
#include <algorithm>

#include "mesh/alloc.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

// The current object under single selection, for the mark conversions.
CObject3D* single_current(QOR& s) { return TOGGLE_SELECTION ? nullptr : CurrentObject(s); }

// Vertex marks on: the corners of the selected faces become the tagged
// vertices while face marks were in use. Face marks end off.
void vertices_select(QOR& s) {
  s.VertexSelectionMode = s.VertexSelectionMode % 2 == 0 ? 1 : 0;
  CObject3D* o = s.FaceSelectionMode ? single_current(s) : nullptr;
  if (o) {
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0;
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& face = o->Faces[f];
      if (!face.tag2) continue;
      for (int v : {face.n0, face.n1, face.n2})
        if (v >= 0 && v < o->nVertices) o->Vertices[v].tag = 1;
    }
  }
  s.FaceSelectionMode = 0;
}

bool tagged_corner(const CObject3D* o, const CFace& face) {
  for (int v : {face.n0, face.n1, face.n2})
    if (v >= 0 && v < o->nVertices && o->Vertices[v].tag) return true;
  return false;
}

// Face marks on: every face touching a tagged vertex becomes selected while
// vertex marks were in use. Vertex marks end off.
void faces_select(QOR& s) {
  s.FaceSelectionMode = s.FaceSelectionMode % 2 == 0 ? 1 : 0;
  CObject3D* o = s.VertexSelectionMode ? single_current(s) : nullptr;
  if (o)
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = tagged_corner(o, o->Faces[f]) ? 1 : 0;
  s.VertexSelectionMode = 0;
}

// Appends a copy of every tagged vertex, used by no face yet: the copies
// carry the tags, the originals lose them. Morph keys grow with the
// vertices, so every key keeps one record per vertex.
void vertices_duplicate(CObject3D* o) {
  // A packed mesh has no vertex array to grow, and the per-vertex arrays of
  // cloth and skinning would be left short: such objects are left alone.
  if (o->Packed || o->Velocities || o->Forces || o->Influences) return;
  const int n = o->nVertices;
  int t = 0;
  for (int v = 0; v < n; v++) t += o->Vertices[v].tag ? 1 : 0;
  if (t == 0) return;
  auto* grown = NewMeshArray<CVertex>(static_cast<size_t>(n + t));
  int next = n;
  for (int v = 0; v < n; v++) {
    grown[v] = o->Vertices[v];
    grown[v].tag = 0;
    if (!o->Vertices[v].tag) continue;
    grown[next] = o->Vertices[v];
    grown[next++].tag = 1;
  }
  for (int k = 0; k < std::clamp(o->nKeys, 0, MESH_MAX_KEYS); k++) {
    if (!o->Keys[k]) continue;
    auto* keys = NewMeshArray<CShortVertex>(static_cast<size_t>(n + t));
    std::copy(o->Keys[k], o->Keys[k] + n, keys);
    for (int v = 0, at = n; v < n; v++)
      if (o->Vertices[v].tag) keys[at++] = o->Keys[k][v];
    delete[] o->Keys[k];
    o->Keys[k] = keys;
  }
  delete[] o->Vertices;
  o->Vertices = grown;
  o->nVertices = n + t;
  o->SetFaces();
}

// The selected faces removed (FACES DEL) or subdivided (FACES TESSELATE);
// with no face selected, a plain copy or every face subdivided.
void selected_faces(QOR& s, bool remove) {
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  bool any = false;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = o->Faces[f].tag2;
    any |= o->Faces[f].tag2 != 0;
  }
  CObject3D* made = remove ? (any ? o->DuplicateSelected2(0) : o->Duplicate2())
                           : (any ? o->TesselateSelected2(1) : o->Tesselate2());
  if (!made && remove && any) {
    // Every face was selected: the copier gives nothing back, and the
    // object is left without faces.
    made = new CObject3D();
    naming(made->Name, o->Name);
  }
  if (!made) return;
  made->Coo = o->Coo;
  made->Rot = o->Rot;
  made->Status = o->Status;
  int count = 0;
  CObject3D** table = ActiveTable(s, &count);
  table[s.SelectedObject] = made;
  o->Free();
  delete o;
}

}  // namespace

bool MarkEditCommands(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "VERTICES")) {
    if (w.is(2, "SELECT")) return vertices_select(s), true;
    if (w.is(2, "DUPLICATE")) {
      if (CObject3D* o = CurrentObject(s)) vertices_duplicate(o);
      return true;
    }
  }
  if (w.is(1, "FACES")) {
    if (w.is(2, "SELECT")) return faces_select(s), true;
    if (w.is(2, "DEL") || w.is(2, "TESSELATE")) return selected_faces(s, w.is(2, "DEL")), true;
  }
  return false;
}
