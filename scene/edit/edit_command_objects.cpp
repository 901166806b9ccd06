// The object switches of the editing language (environment mapping, shadow
// casting and glass of added objects), the selection flip of one object and
// the face creation on the current world object.
#include <algorithm>
#include <cstring>

#include "foundation/matrix.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr int kStatusGlass = 4;
constexpr int kNoShadow = 8;     // the property bit of an object that casts no shadow
constexpr int kKindBits = 3;     // the two low property bits: the volume kind

bool is_marker(const CObject3D* o) { return std::strcmp(o->Name, "TAG") == 0; }

void set_env(CObject3D* o, uint8_t on) {
  if (is_marker(o)) return;
  o->Env = on;
  o->Modified = 1;
}

void set_shadow(CObject3D* o, bool casts) {
  o->Attribut = (o->Attribut & kKindBits) | (casts ? 0 : kNoShadow);
  o->Modified = 1;
}

void set_glass(CObject3D* o, bool glass) {
  if (is_marker(o)) return;
  o->Status = glass ? kStatusGlass : 0;
  o->Env = 0;
}

// The switches act on added objects only.
bool added_switches(EditCall& c) {
  const EditWords& w = c.w;
  struct Switch {
    const char* word;
    void (*apply)(CObject3D*);
  };
  static const Switch switches[] = {
      {"SETENVMAPPING", [](CObject3D* o) { set_env(o, 1); }},
      {"SETNONENVMAPPING", [](CObject3D* o) { set_env(o, 0); }},
      {"SETCASTSHADOW", [](CObject3D* o) { set_shadow(o, true); }},
      {"SETDONOTCASTSHADOW", [](CObject3D* o) { set_shadow(o, false); }},
      {"SETGLASS", [](CObject3D* o) { set_glass(o, true); }},
      {"SETNONGLASS", [](CObject3D* o) { set_glass(o, false); }},
  };
  for (const Switch& s : switches) {
    if (!w.is(1, s.word)) continue;
    if (TOGGLE_ADDED) ForEachTarget(c.scene, s.apply);
    return true;
  }
  return false;
}

void flip_selection(EditCall& c) {
  if (Refused(c, MissingNumber(c.w, "WOS", 2, 2, "the object's number", true))) return;
  int k = -1;
  ReadInt(c.w[2], k);
  int n = 0;
  CObject3D** table = ActiveTable(c.scene, &n);
  if (k < 0 || k >= std::min(n, int(sizeof WorldObjectSelected)))
    return RefuseLine(c.line, NoSuchObject(k, TOGGLE_ADDED != 0, n).c_str());
  WorldObjectSelected[k] = (WorldObjectSelected[k] & 1) == 0 ? 1 : 0;
  if (table[k]) table[k]->Modified = 1;
}

CObject3D* switch_world_at(QOR& s, int i) {
  return i >= 0 && i < std::min(s.nbWorldObjects, QOR_MAX_OBJECTS) ? s.WorldObjects[i] : nullptr;
}

// Why CREATEFACE cannot add the triangle of these corners to world object
// a (the previous world object b, null when absent); empty when it can.
std::string face_refusal(const CObject3D* a, const CObject3D* b, const int corner[3]) {
  if (!a) return NoCurrentObject(false);
  if (a->nFaces <= 0) return "the current world object has no face for the new one to take its texture from";
  int brought = 0;
  for (int i = 0; i < 3; i++) {
    if (corner[i] >= 0) continue;
    if (!b) return "corner " + std::to_string(corner[i]) + " names a vertex of the previous world object: there is none";
    if (corner[i] < -b->nVertices)  // -k-1 names vertex k: no negation overflow
      return "corner " + std::to_string(corner[i]) + " names no vertex of the previous world object (it has " +
             std::to_string(b->nVertices) + ": -1 to -" + std::to_string(b->nVertices) + ")";
    brought++;
  }
  const int nv = a->nVertices + brought;
  for (int i = 0; i < 3; i++)
    if (corner[i] >= nv)
      return "there is no vertex " + std::to_string(corner[i]) + " (the current world object has " +
             std::to_string(a->nVertices) + (brought ? ", and the corners bring " + std::to_string(brought) : "") + ")";
  return {};
}

// Adds the triangle (p, q, r) to the current world object; a corner -k-1
// brings in vertex k of the previous object where it stands in the world.
// A line naming a vertex that neither object has is refused.
void create_face(EditCall& c, int corner[3]) {
  QOR& s = c.scene;
  CObject3D* a = switch_world_at(s, s.SelectedObject);
  CObject3D* b = switch_world_at(s, s.PreviousSelectedObject);
  if (Refused(c, face_refusal(a, b, corner))) return;
  int brought = 0;
  for (int i = 0; i < 3; i++) brought += corner[i] < 0;
  const int nv = a->nVertices + brought;
  a->Calculate();
  if (b) b->Calculate();
  for (CObject3D* o : {a, b})
    for (int i = 0; o && i < o->nVertices; i++) o->Vertices[i].tag = 0;
  CMatrix m;
  m.Id();
  m.RotationDegre(a->Rot);
  m.Translation(a->Coo);
  const CMatrix inv = m.Inverse4x4();
  auto* o = new CObject3D();
  o->Init(nv, a->nFaces + 1);
  std::copy(a->Vertices, a->Vertices + a->nVertices, o->Vertices);
  std::copy(a->Faces, a->Faces + a->nFaces, o->Faces);
  int next = a->nVertices;
  for (int i = 0; i < 3; i++) {
    if (corner[i] >= 0) continue;
    o->Vertices[next] = CVertex();
    o->Vertices[next].Stok = b->Vertices[-corner[i] - 1].Calc * inv;
    corner[i] = next++;
  }
  CFace& f = o->Faces[a->nFaces];
  f.Init(corner[0], corner[1], corner[2]);
  f.mark = 0;
  f.tag = 0;
  f.nT = a->Faces[a->nFaces - 1].nT;
  o->SetFaces();
  o->CalculateNormals(-1);
  qor::str_copy(o->Name, a->Name);  // the object keeps its name
  o->Coo = a->Coo;
  o->Rot = a->Rot;
  o->Status = a->Status;
  a->Free();
  delete a;
  s.WorldObjects[s.SelectedObject] = o;
}

}  // namespace

bool ObjectSwitchCommands(EditCall& c) {
  const EditWords& w = c.w;
  if (added_switches(c)) return true;
  if (w.is(1, "WOS")) return flip_selection(c), true;
  if (w.is(1, "CREATEFACE")) {
    if (Refused(c, MissingNumber(w, "CREATEFACE", 2, 4, "the corners p q r", true))) return true;
    int corner[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) ReadInt(w[2 + i], corner[i]);
    create_face(c, corner);
    return true;
  }
  return false;
}
