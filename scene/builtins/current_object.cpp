// The current object, object creation and the object banks: rows that
// append meshes to the scene being run (empty ones for the script to fill,
// primitives, duplicates and copies of the five bank slots), scale an added
// object, and choose the current object of the mesh-editing rows.
#include <cmath>

#include "mesh/object3d.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_modelling.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_int;

namespace modelling {

namespace {
// A script may not ask one mesh to hold more than this many records.
constexpr int kMaxRecords = 1 << 24;
}  // namespace

void Release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

int32_t Append(QOR* s, ObjectTable t, CObject3D* o) {
  if (!o) return FAILED;
  int* count = s ? (t == ObjectTable::World ? &s->nbWorldObjects : &s->nbAddedObjects) : nullptr;
  if (!count || *count < 0 || *count >= QOR_MAX_OBJECTS) {
    Release(o);
    return FAILED;
  }
  const int n = *count;
  (t == ObjectTable::World ? s->WorldObjects : s->AddedObjects)[n] = o;
  s->NoteObjectSlot(n);
  o->Modified = 1;
  *count = n + 1;
  return n;
}

void Replace(QOR* s, ObjectTable t, int n, CObject3D* fresh) {
  if (!s || n < 0 || n >= QOR_MAX_OBJECTS || !fresh) return;
  const bool wasCurrent = CurrentMesh() && CurrentScene() == s && CurrentTable() == t && CurrentNumber() == n;
  CObject3D*& slot = (t == ObjectTable::World ? s->WorldObjects : s->AddedObjects)[n];
  Release(slot);
  slot = fresh;
  fresh->Modified = 1;
  if (wasCurrent) CurrentFollowsSlot();
}

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool SoundCounts(int nv, int nf) { return nv >= 0 && nf >= 0 && nv <= kMaxRecords && nf <= kMaxRecords; }

}  // namespace modelling

namespace {

using modelling::Append;

int I(const Variable* v, int k) { return v[k].value_int; }
float F(const Variable* v, int k) { return v[k].value_float; }

CObject3D* EmptyMesh(int nv, int nf) {
  if (!modelling::SoundCounts(nv, nf)) return nullptr;
  CObject3D* o = new CObject3D;
  o->Init(nv, nf);
  return o;
}

template <ObjectTable T>
int32_t new_object(Variable* v) {
  QOR* s = builtins::ActingScene();
  CObject3D* o = s ? EmptyMesh(I(v, 0), I(v, 1)) : nullptr;
  if (!o) return FAILED;
  o->nGroup = s->SceneID;
  return Append(s, T, o);
}

// Releases the mesh of added slot wo and puts an empty one there; the
// current object follows when it was that slot.
int32_t modify_object(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int wo = I(v, 0);
  if (!s || wo < 0 || wo >= s->nbAddedObjects || wo >= QOR_MAX_OBJECTS) return FAILED;
  CObject3D* o = EmptyMesh(I(v, 1), I(v, 2));
  if (!o) return FAILED;
  modelling::Replace(s, ObjectTable::Added, wo, o);
  return wo;
}

// A primitive appended with its winding reversed; -1 for sizes that are not
// finite numbers.
template <class Build>
int32_t primitive(const float* sizes, int n, Build build) {
  QOR* s = builtins::ActingScene();
  if (!s || !modelling::Finite(sizes, n)) return FAILED;
  CObject3D* o = new CObject3D;
  build(o);
  o->InverseOrientation();
  return Append(s, ObjectTable::Added, o);
}

int32_t new_sphere(Variable* v) {
  const float r[] = {F(v, 0)};
  return primitive(r, 1, [&](CObject3D* o) { o->OpenSphereTri(F(v, 0), I(v, 1)); });
}
int32_t new_cube(Variable* v) {
  const float r[] = {F(v, 0), F(v, 1), F(v, 2)};
  return primitive(r, 3, [&](CObject3D* o) { o->Cube2i(F(v, 0), F(v, 1), F(v, 2)); });
}
int32_t new_grid(Variable* v) {
  const float r[] = {F(v, 0), F(v, 1)};
  return primitive(r, 2, [&](CObject3D* o) { Grid(o, F(v, 0), F(v, 1), I(v, 2)); });
}
int32_t new_tore(Variable* v) {
  const float r[] = {F(v, 0), F(v, 1)};
  return primitive(r, 2, [&](CObject3D* o) { o->Tore(F(v, 0), F(v, 1), I(v, 2)); });
}

int32_t new_duplicate(Variable* v) {
  QOR* s = builtins::ActingScene();
  CObject3D* src = SceneSlot(s, ObjectTable::Added, I(v, 0));
  if (!src) return FAILED;
  return Append(s, ObjectTable::Added, src->Duplicate2());
}

int32_t scale_added(Variable* v) {
  CObject3D* o = SceneSlot(builtins::ActingScene(), ObjectTable::Added, I(v, 0));
  const float k[] = {F(v, 1), F(v, 2), F(v, 3)};
  if (!o || !modelling::Finite(k, 3)) return FAILED;
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    p = {p.x * k[0], p.y * k[1], p.z * k[2]};
  }
  o->Modified = 1;
  return DONE;
}

// ---- the bank and replicate slots ----

CObject3D*& BankSlot(int k) { return k < OBJECT_BANKS ? Bank_Object[k] : ReplicateAdded; }

CObject3D* UnplacedCopy(CObject3D* src) {
  CObject3D* c = src->Duplicate2();
  c->Coo = {0, 0, 0};
  c->Rot = {0, 0, 0};
  return c;
}

// Slot k (banks 0 to 3, 4 the replicate slot) takes a copy of added object
// add; the slot is left as it was for a number that names no mesh.
template <int K>
int32_t set_bank(Variable* v) {
  CObject3D* src = SceneSlot(builtins::ActingScene(), ObjectTable::Added, I(v, 0));
  if (!src) return FAILED;
  CObject3D*& slot = BankSlot(K);
  modelling::Release(slot);
  slot = UnplacedCopy(src);
  return DONE;
}

template <int K>
int32_t new_from_bank(Variable*) {
  CObject3D* slot = BankSlot(K);
  if (!slot || !builtins::ActingScene()) return FAILED;
  return Append(builtins::ActingScene(), ObjectTable::Added, UnplacedCopy(slot));
}

template <ObjectTable T>
int32_t select_object(Variable* v) {
  return SelectCurrentObject(builtins::ActingScene(), T, I(v, 0));
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCurrentObjectRows[] = {
    {"newObject", as_int<new_object<ObjectTable::Added>>},
    {"newObjectAdded", as_int<new_object<ObjectTable::Added>>},
    {"newObjectWorld", as_int<new_object<ObjectTable::World>>},
    {"modifyObject", as_int<modify_object>},
    {"newSphere", as_int<new_sphere>},
    {"newCube", as_int<new_cube>},
    {"newGrid", as_int<new_grid>},
    {"newTore", as_int<new_tore>},
    {"newDuplicate", as_int<new_duplicate>},
    {"scaleAdded", as_int<scale_added>},
    {"setObjectBank1", as_int<set_bank<0>>},
    {"setObjectBank2", as_int<set_bank<1>>},
    {"setObjectBank3", as_int<set_bank<2>>},
    {"setObjectBank4", as_int<set_bank<3>>},
    {"setObjectReplicate", as_int<set_bank<4>>},
    {"newObjectBank1", as_int<new_from_bank<0>>},
    {"newObjectBank2", as_int<new_from_bank<1>>},
    {"newObjectBank3", as_int<new_from_bank<2>>},
    {"newObjectBank4", as_int<new_from_bank<3>>},
    {"newObjectReplicate", as_int<new_from_bank<4>>},
    {"selectObject", as_int<select_object<ObjectTable::Added>>},
    {"selectWorldObject", as_int<select_object<ObjectTable::World>>},
};

}  // namespace

// The shape rows (volumes, implicit surfaces, image outlines) replace and
// select added objects of the running scene: they reach the current object
// through these three.
int32_t CurrentAddedOfRunningScene() {
  if (!CurrentMesh() || CurrentScene() != builtins::ActingScene() || CurrentTable() != ObjectTable::Added) return -1;
  return CurrentNumber();
}
// A shape row put a new mesh in added slot n: a current object naming that
// slot moves to the new mesh, as after the object rows' own replacements.
void CurrentAddedReplaced(int32_t n) {
  if (CurrentNames(builtins::ActingScene(), ObjectTable::Added, n)) CurrentFollowsSlot();
}

void CurrentObjectRowsInstall() {
  SHAPE_CURRENT_OBJECT.added = CurrentAddedOfRunningScene;
  SHAPE_CURRENT_OBJECT.replaced = CurrentAddedReplaced;
  SHAPE_CURRENT_OBJECT.select = [](int32_t n) { SelectCurrentObject(builtins::ActingScene(), ObjectTable::Added, n); };
  qor::registry::bind_builtins(kCurrentObjectRows);
  ObjectDataRowsInstall();
  ObjectStateRowsInstall();
  SculptRowsInstall();
  AccessorRowsInstall();
  ObjectBufferRowsInstall();
  ObjectBoundsRowsInstall();
  ObjectMappingRowsInstall();
  SceneCopyRowsInstall();
}
