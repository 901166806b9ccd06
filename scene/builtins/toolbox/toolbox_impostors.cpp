// Impostor grouping and restoring over the added table, and the vertex
// card clouds appended as added objects.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/textbuf.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/vertex_cards.h"
#include "scene/edit/edit_command.h"
#include "scene/builtins/toolbox/toolbox_scatter.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr float kPlaceholderEdge = 0.5f;

int added_count(const QOR& s) {
  return s.nbAddedObjects < 0 ? 0 : s.nbAddedObjects > QOR_MAX_OBJECTS ? QOR_MAX_OBJECTS : s.nbAddedObjects;
}

CObject3D* added_at(QOR& s, int i) { return i >= 0 && i < added_count(s) ? s.AddedObjects[i] : nullptr; }

bool is_instance(const CObject3D* o) { return o->Impostor >= 0; }

int first_texture(const CObject3D* o) { return o->nFaces > 0 ? o->Faces[0].nT : 0; }

// The attribute text naming `name`, malloc'd to its exact length.
char* impostor_text(const char* name) {
  const size_t n = std::strlen("IMPOSTORNAME \"\"") + std::strlen(name) + 1;
  char* text = static_cast<char*>(std::malloc(n));
  qor::str_format(text, n, "IMPOSTORNAME \"%s\"", name);
  return text;
}

// The slot's own buffers go; those it borrowed from its base stay the
// base's. The frame rebuilds the slot's buffers from its new mesh.
void forget_shared_buffers(QOR& s, int i) {
  if (s.InstanceSource(i) >= 0) s.AddedVB[i] = s.AddedEdgeVB[i] = nullptr;
  s.AddedInstanceOf[i] = -1;
}

// The added objects other than B that are no instance and equal B's mesh.
// An object that instances are drawn with is left out too: replacing it by
// a placeholder would leave its instances naming a cube.
std::vector<int> identical_to(QOR& s, int b) {
  const int n = added_count(s);
  std::vector<char> base(size_t(n), 0);
  for (int j = 0; j < n; j++)
    if (const CObject3D* o = s.AddedObjects[j]; o && o->Impostor >= 0 && o->Impostor < n) base[size_t(o->Impostor)] = 1;
  std::vector<int> out;
  CObject3D* B = added_at(s, b);
  for (int j = 0; j < n; j++) {
    CObject3D* o = s.AddedObjects[j];
    if (j != b && o && !is_instance(o) && !base[size_t(j)] && OBJ_Compare(B, o)) out.push_back(j);
  }
  return out;
}

void read_all_attributes(QOR& s) {
  for (int j = 0; j < added_count(s); j++)
    if (s.AddedObjects[j]) FSM_Execute(&s, j, 0);
}

// The grouping around added object b: every identical object replaced by a
// placeholder named after b, then b renamed by `rename` first.
template <class Rename>
void group_around(QOR& s, int b, bool byBase, Rename rename) {
  CObject3D* B = added_at(s, b);
  if (!B || is_instance(B)) return;
  const int T = first_texture(B);
  const std::vector<int> marked = identical_to(s, b);
  if (marked.empty()) return;
  rename(B);
  for (int j : marked) {
    if (byBase) ReplaceAdddedWithTag(s, b, j, T);
    else ReplaceAdddedWithTag(s, j, T);
  }
  read_all_attributes(s);
}

}  // namespace

void ReplaceAdddedWithTag(QOR& s, int base, int slot, int texture) {
  CObject3D* old = added_at(s, slot);
  CObject3D* B = added_at(s, base);
  if (!old || !B) return;
  // The names are made before the slot is freed: the base may be the slot.
  char name[MESH_NAME_SIZE];
  qor::str_format(name, sizeof name, "TAG%s", B->Name);
  char* text = impostor_text(B->Name);
  const CVector coo = old->Coo, rot = old->Rot;
  const int parameter = old->Attribut;
  forget_shared_buffers(s, slot);
  ToolboxDisposeObject(old);
  auto* o = new CObject3D();
  o->Cube(kPlaceholderEdge, kPlaceholderEdge, kPlaceholderEdge);
  o->SetTexture(texture);
  qor::str_copy(o->Name, name);
  o->nKeys = 0;
  o->FullStream = 0;
  o->nGroup = CurrentSceneGroup;
  o->Rot = rot;
  o->Coo = coo;
  o->Attribut = parameter;
  o->Modified = 1;
  std::free(o->AnimString);
  o->AnimString = text;
  s.AddedObjects[slot] = o;
}

void ReplaceAdddedWithTag(QOR& s, int slot, int texture) { ReplaceAdddedWithTag(s, s.SelectedObject, slot, texture); }

void ImpostorsGrouping(QOR& s, int, int) {
  const int b = s.SelectedObject;
  group_around(s, b, false, [b](CObject3D* B) {
    char name[MESH_NAME_SIZE];
    qor::str_format(name, sizeof name, "%s%d", B->Name, b);
    qor::str_copy(B->Name, name);
  });
}

void ImpostorsGroupingBase(QOR& s, int base) {
  group_around(s, base, true, [base](CObject3D* B) { qor::str_format(B->Name, sizeof B->Name, "BASEIMP%d", base); });
}

void ImpostorsGroupingAll(QOR& s) {
  s.ResetWorldObjectsAndTexturesSuperRendu();
  std::vector<int> flag(QOR_MAX_OBJECTS);
  for (int i = 0; i < added_count(s); i++) {
    const int n = added_count(s);
    std::fill(flag.begin(), flag.begin() + n, 1);
    for (int j = 0; j < n; j++) {
      const CObject3D* o = s.AddedObjects[j];
      if (!o || !is_instance(o)) continue;
      flag[size_t(j)] = 0;
      if (o->Impostor < n) flag[size_t(o->Impostor)] = 0;
    }
    if (TOGGLE_SELECTION)
      for (int j = 0; j < n; j++)
        if (WorldObjectSelected[j]) flag[size_t(j)] = 0;
    CObject3D* o = s.AddedObjects[i];
    if (o && !is_instance(o) && flag[size_t(i)]) ImpostorsGroupingBase(s, i);
  }
  for (int j = 0; j < s.nbWorldObjects && j < QOR_MAX_OBJECTS; j++)
    if (s.WorldObjects[j]) s.WorldObjects[j]->Modified = 1;
  for (int j = 0; j < added_count(s); j++)
    if (s.AddedObjects[j]) s.AddedObjects[j]->Modified = 1;
}

void ImpostorsGroupingSelect(QOR& s) {
  const int n = added_count(s);
  std::memset(WorldObjectSelected, 0, size_t(n));
  CObject3D* current = added_at(s, s.SelectedObject);
  for (int j = 0; j < n; j++) {
    CObject3D* o = s.AddedObjects[j];
    if (!o) continue;
    o->Modified = 1;
    if (current && (j == s.SelectedObject || OBJ_Compare(current, o))) WorldObjectSelected[j] = 1;
  }
  TOGGLE_SELECTION = 1;
}

int RestoreImpostors(QOR& s) {
  const int n = added_count(s);
  for (int i = 0; i < n; i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o || (TOGGLE_SELECTION && !WorldObjectSelected[i])) continue;
    const int r = o->Impostor;
    // A reference that names no filled slot (stale after deletions) leaves
    // the object as it is.
    if (r < 0 || r >= n || r == i || !s.AddedObjects[r]) continue;
    CObject3D* copy = s.AddedObjects[r]->Duplicate2();
    copy->Coo = o->Coo;
    copy->Rot = o->Rot;
    copy->Modified = 1;
    forget_shared_buffers(s, i);
    ToolboxDisposeObject(o);
    s.AddedObjects[i] = copy;
  }
  return n;
}

namespace {

void append_cards(QOR& s, CObject3D* source, int level, CardKind kind) {
  if (!source || added_count(s) >= QOR_MAX_OBJECTS) return;
  const EditModifiers keys = ReadEditModifiers();
  CardKeys k;
  k.rightShift = keys.rightShift;
  k.leftShift = keys.halfStep;
  k.leftControl = keys.control;
  CObject3D* cloud = BuildVertexCards(source, kind, level, k);
  if (!cloud) return;
  naming(cloud->Name, "IMPOSTORS");
  cloud->Coo = source->Coo;
  cloud->Rot = source->Rot;
  cloud->nGroup = CurrentSceneGroup;
  resetobjecttags(cloud);
  cloud->Status = 2;
  cloud->Modified = 1;
  const int slot = added_count(s);
  s.AddedObjects[slot] = cloud;
  s.nbAddedObjects = slot + 1;
}

}  // namespace

void CreateAddedVertexImpostorStar(QOR& s, CObject3D* source, int level) {
  append_cards(s, source, level, CardKind::Star);
}
void CreateAddedVertexImpostorVerticalStar(QOR& s, CObject3D* source, int level) {
  append_cards(s, source, level, CardKind::VerticalStar);
}
void CreateAddedVertexImpostorQuad(QOR& s, CObject3D* source, int level) {
  append_cards(s, source, level, CardKind::Quad);
}
