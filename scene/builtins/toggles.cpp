// Switches of world and added objects: shown, shadow-only, moved by the
// key-frame animation, casting shadows, glass or environment mapped; the
// queries of those switches; the rebuilds of an added object's buffers and
// the partial drawing of its faces.
//
// Object numbers are checked: outside the table, or an empty slot, the row
// answers -1 and changes nothing.
#include "foundation/checked.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_rows.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr uint8_t kPositionOnly = 111;  // the animation moves the object, not its rotation
constexpr int kGlassBit = 4;

// One switch of the object-indexed tables: written with the low byte of
// the value, read whole.
using Table = uint8_t (QOR::*)[QOR_MAX_OBJECTS];

int32_t set_switch(CObject3D* (*object)(int), Table t, Variable* v) {
  const int n = v[0].value_int;
  if (!object(n)) return FAILED;
  (builtins::ActingScene()->*t)[n] = (uint8_t)v[1].value_int;
  return DONE;
}

int32_t get_switch(CObject3D* (*object)(int), Table t, Variable* v) {
  const int n = v[0].value_int;
  return object(n) ? (builtins::ActingScene()->*t)[n] : FAILED;
}

int32_t world_visible(Variable* v) { return set_switch(World, &QOR::WorldVisible, v); }
int32_t added_visible(Variable* v) { return set_switch(Added, &QOR::AddedVisible, v); }
int32_t world_shadows(Variable* v) { return set_switch(World, &QOR::WorldShadowOnly, v); }
int32_t added_shadows(Variable* v) { return set_switch(Added, &QOR::AddedShadowOnly, v); }
int32_t world_anim(Variable* v) { return set_switch(World, &QOR::WorldAnimated, v); }
int32_t added_anim(Variable* v) { return set_switch(Added, &QOR::AddedAnimated, v); }
int32_t is_world_visible(Variable* v) { return get_switch(World, &QOR::WorldVisible, v); }
int32_t is_added_visible(Variable* v) { return get_switch(Added, &QOR::AddedVisible, v); }
int32_t is_world_animated(Variable* v) { return get_switch(World, &QOR::WorldAnimated, v); }
int32_t is_added_animated(Variable* v) { return get_switch(Added, &QOR::AddedAnimated, v); }

int32_t added_anim_rotation(Variable* v) {
  const int n = v[0].value_int;
  if (!Added(n)) return FAILED;
  uint8_t& a = builtins::ActingScene()->AddedAnimated[n];
  if (a != 0 && v[1].value_int == 0) a = kPositionOnly;
  return DONE;
}

int32_t set_scene_id(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->SceneID = v[0].value_int - 1;
  return DONE;
}

int32_t get_scene_id(Variable*) { return builtins::ActingScene() ? builtins::ActingScene()->SceneID + 1 : FAILED; }

int32_t group_visible(bool world, Variable* v) {
  QOR* s = builtins::ActingScene();
  if (!s) return FAILED;
  const int n = world ? s->nbWorldObjects : s->nbAddedObjects;
  for (int i = 0; i < n && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = world ? World(i) : Added(i);
    if (o && o->Group == v[0].value_int) (world ? s->WorldVisible : s->AddedVisible)[i] = (uint8_t)v[1].value_int;
  }
  return DONE;
}

int32_t group_world_visible(Variable* v) { return group_visible(true, v); }
int32_t group_added_visible(Variable* v) { return group_visible(false, v); }

int32_t is_morph(Variable* v) {
  const CObject3D* o = Added(v[0].value_int);
  return o ? o->nKeys : FAILED;
}

// -1 is also the answer of an object that is no impostor.
int32_t is_impostor(Variable* v) {
  const CObject3D* o = Added(v[0].value_int);
  return o ? o->Impostor : FAILED;
}

int32_t has_lod(Variable* v) {
  const CObject3D* o = Added(v[0].value_int);
  return o ? (o->ObjSecond ? 1 : 0) : FAILED;
}

// ---- shadows and appearance ----

int32_t shadowed(CObject3D* o, int on) {
  if (!o) return FAILED;
  o->Shadowed = on;
  return DONE;
}

int32_t world_shadowed(Variable* v) { return shadowed(World(v[0].value_int), v[1].value_int); }
int32_t added_shadow(Variable* v) { return shadowed(Added(v[0].value_int), v[1].value_int); }

int32_t self_shadowed_clones(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->SelfShadowedClones = v[0].value_int;
  return DONE;
}

int32_t appearance(Variable* v, bool glass, uint8_t env) {
  const int n = v[0].value_int;
  CObject3D* o = Added(n);
  if (!o) return FAILED;
  o->Status = glass ? (o->Status | kGlassBit) : (o->Status & ~kGlassBit);
  builtins::ActingScene()->AddedEnvMapping[n] = env;
  return DONE;
}

int32_t set_glass(Variable* v) { return appearance(v, true, 0); }
int32_t set_env(Variable* v) { return appearance(v, false, 1); }
int32_t set_basic(Variable* v) { return appearance(v, false, 0); }

int32_t set_secondary(Variable* v) {
  const int n = v[0].value_int;
  if (!Added(n)) return FAILED;
  builtins::ActingScene()->AddedStatus2[n] = v[1].value_int;
  return DONE;
}

int32_t set_env_texture(Variable* v) {
  CObject3D* o = Added(v[0].value_int);
  if (!o) return FAILED;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT2 = (short)v[1].value_int;
  return DONE;
}

// ---- vertex buffers ----

int32_t create_vb(Variable* v) {
  const int n = v[0].value_int;
  if (!Added(n)) return FAILED;
  builtins::ActingScene()->SRCleanWOAdded(n);
  builtins::ActingScene()->CreateVertexBufferAdded(n);
  return DONE;
}

// Each vertex takes the normal of the last face that uses it.
void face_normals(CObject3D& o) {
  for (int f = 0; f < o.nFaces; f++) {
    CFace& face = o.Faces[f];
    for (CVertex* p : {face.v0, face.v1, face.v2})
      if (p) p->Norm = face.Norm;
  }
}

int32_t added_face_normals(Variable* v) {
  const int n = v[0].value_int;
  CObject3D* o = Added(n);
  if (!o) return FAILED;
  builtins::ActingScene()->SRCleanWOAdded(n);
  face_normals(*o);
  builtins::ActingScene()->CreateVertexBufferAdded(n);
  return DONE;
}

// The world object's skinned drawing buffer and its silhouette buffer are
// built again from the new normals.
int32_t world_face_normals(Variable* v) {
  const int n = v[0].value_int;
  CObject3D* o = World(n);
  if (!o) return FAILED;
  face_normals(*o);
  if (builtins::ActingScene()->WorldTrees[n]) builtins::ActingScene()->BuildSkinnedWorldObject(n);
  return DONE;
}

// The single draw group of a buffer, with its first range saved (in the
// group's two reserved words) before anything is cut; null when the buffer
// holds another number of groups.
CIndicesSE* single_group(CVertexBuffer* vb) {
  if (!vb || vb->Groups.count != 1 || !vb->Groups.first || !vb->Groups.first->data) return nullptr;
  CIndicesSE* g = vb->Groups.first->data;
  if (g->reserved[0] < 0) g->reserved[0] = g->start_index;
  if (g->reserved[1] < 0) g->reserved[1] = g->end_index;
  return g;
}

enum class Cut { Limit, Start };

// Draws only the first (Limit) or the last (Start) part of the faces: the
// group must cover exactly the object's faces. A negative factor counts as
// all the faces.
bool cut_faces(CVertexBuffer* vb, const CObject3D* o, float factor, Cut cut) {
  CIndicesSE* g = single_group(vb);
  if (!g || !o || g->reserved[0] != 0 || g->reserved[1] != 3 * o->nFaces) return false;
  const double product = (double)o->nFaces * factor;
  int k = product != product || product > o->nFaces ? o->nFaces : (int)product;
  if (k < 0) k = o->nFaces;
  if (cut == Cut::Limit) {
    g->end_index = 3 * k;
    if (g->start_index > g->end_index) g->start_index = g->end_index;
  } else {
    g->start_index = 3 * k < g->end_index ? 3 * k : g->end_index;
  }
  return true;
}

int32_t faces(Variable* v, Cut cut) {
  const int n = v[0].value_int;
  const CObject3D* o = Added(n);
  if (!o) return FAILED;
  CVertexBuffer* vb = builtins::ActingScene()->AddedVB[n];
  const float factor = v[1].value_float;
  if (!cut_faces(vb, o, factor, cut)) return 0;
  if (vb->LodReplacement && o->ObjSecond) cut_faces(vb->LodReplacement, o->ObjSecond, factor, cut);
  return 1;
}

int32_t limit_faces(Variable* v) { return faces(v, Cut::Limit); }
int32_t start_faces(Variable* v) { return faces(v, Cut::Start); }

void restore_group(CVertexBuffer* vb) {
  CIndicesSE* g = single_group(vb);
  if (!g) return;
  g->start_index = g->reserved[0];
  g->end_index = g->reserved[1];
}

int32_t reset_faces(Variable*) {
  QOR* s = builtins::ActingScene();
  if (!s) return FAILED;
  for (int i = 0; i < s->nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (CVertexBuffer* vb = s->AddedVB[i]) {
      restore_group(vb);
      restore_group(vb->LodReplacement);
    }
  return 1;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"toggleWorldVisible", as_int<world_visible>},
    {"toggleAddedVisible", as_int<added_visible>},
    {"toggleWorldOnlyShadows", as_int<world_shadows>},
    {"toggleAddedOnlyShadows", as_int<added_shadows>},
    {"toggleWorldAnim", as_int<world_anim>},
    {"toggleAddedAnim", as_int<added_anim>},
    {"toggleAddedAnimRotation", as_int<added_anim_rotation>},
    {"setSceneID", as_int<set_scene_id>},
    {"getSceneID", as_int<get_scene_id>},
    {"groupWorldVisible", as_int<group_world_visible>},
    {"groupAddedVisible", as_int<group_added_visible>},
    {"isWorldVisible", as_int<is_world_visible>},
    {"isAddedVisible", as_int<is_added_visible>},
    {"isWorldAnimated", as_int<is_world_animated>},
    {"isAddedAnimated", as_int<is_added_animated>},
    {"isAddedMorph", as_int<is_morph>},
    {"isAddedImpostor", as_int<is_impostor>},
    {"hasAddedLOD", as_int<has_lod>},
    {"setWorldShadowed", as_int<world_shadowed>},
    {"setAddedShadow", as_int<added_shadow>},
    {"setSelfShadowedClones", as_int<self_shadowed_clones>},
    {"setAddedGlass", as_int<set_glass>},
    {"setAddedEnvMapping", as_int<set_env>},
    {"setAddedBasic", as_int<set_basic>},
    {"setAddedSecondary", as_int<set_secondary>},
    {"setAddedEnvTexture", as_int<set_env_texture>},
    {"createVertexBufferAdded", as_int<create_vb>},
    {"recreateVertexBufferAddedFaceNormals", as_int<added_face_normals>},
    {"recreateVertexBufferFaceNormals", as_int<world_face_normals>},
    {"limitFacesVertexBuffer", as_int<limit_faces>},
    {"startFacesVertexBuffer", as_int<start_faces>},
    {"limitFacesVertexBufferResetAll", as_int<reset_faces>},
};

}  // namespace

void ObjectTogglesInstall() { qor::registry::bind_builtins(kRows); }
