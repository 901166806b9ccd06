// Built-ins that prepare objects for physics: a copy of an added object as
// a new added object, an impostor (a small cube named "TAG" drawn as the
// object it stands for), an added object's box, the shape code and linked
// collisions of its next prop, and the fixed objects: world and added
// objects, placed, appended to the static-mesh accumulator PhysicGEN that
// new environments are made over. deleteDuplicates releases the collision
// copies of world objects that no environment lists. An object number
// outside its table answers -1 and changes nothing; a full added-object
// table answers -1 with nothing made.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/reserved.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

CObject3D* added(const QOR& s, int n) {
  return n >= 0 && n < s.nbAddedObjects && n < QOR_MAX_OBJECTS ? s.AddedObjects[n] : nullptr;
}
CObject3D* world(const QOR& s, int n) {
  return n >= 0 && n < s.nbWorldObjects && n < QOR_MAX_OBJECTS ? s.WorldObjects[n] : nullptr;
}

bool faces(const CObject3D* o) { return o && !o->Packed && o->Vertices && o->Faces; }

void release(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

int boxes_first = 0;

// Added object n of s is new: the count, then its radii and lights (a
// secondary scene's with its own lights in the render API).
void take_new_added(QOR& s, int n, CObject3D* o) {
  s.AddedObjects[n] = o;
  s.nbAddedObjects = n + 1;
  boxes_first = n;
  if (&s == &Scene) s.BoxesAdded(n);
  else secondary::WithSceneLights(&s, [](QOR* q) { q->BoxesAdded(boxes_first); });
}

// A copy of added object add (an impostor's copy stays an impostor of the
// same source), drawn, not animated, of prop shape `prop`.
int32_t script_duplicate_added_to_scene(Variable* v) {
  QOR& s = ActiveScene();
  const CObject3D* o = added(s, v[0].value_int);
  if (!faces(o)) return FAILED;
  const int n = s.nbAddedObjects;
  if (n >= QOR_MAX_OBJECTS || s.AddedObjects[n]) return FAILED;
  CObject3D* copy = const_cast<CObject3D*>(o)->Duplicate2();
  copy->Impostor = o->Impostor;
  s.AddedVisible[n] = 1;
  s.AddedAnimated[n] = 0;
  s.Physics.AddedPropShape[n] = (uint8_t)v[1].value_int;
  s.AddedObjects[n] = copy;
  if (s.SuperRendu) {
    s.nbAddedObjects = n + 1;
    s.CreateVertexBufferAdded(n);
  }
  take_new_added(s, n, copy);
  return n;
}

int32_t script_get_added_bounds(Variable* v) {
  const CObject3D* o = added(ActiveScene(), v[0].value_int);
  float* lo = VectorArg(v[1]);
  float* hi = VectorArg(v[2]);
  if (!o || !lo || !hi) return FAILED;
  CVector a{10000, 10000, 10000}, b{-10000, -10000, -10000};
  for (int k = 0; o->Vertices && k < o->nVertices; k++) {
    const CVector& p = o->Vertices[k].Stok;
    a = {std::min(a.x, p.x), std::min(a.y, p.y), std::min(a.z, p.z)};
    b = {std::max(b.x, p.x), std::max(b.y, p.y), std::max(b.z, p.z)};
  }
  lo[0] = a.x, lo[1] = a.y, lo[2] = a.z;
  hi[0] = b.x, hi[1] = b.y, hi[2] = b.z;
  return DONE;
}

// A cube of side 0.5 named "TAG" at pos turned by rot that stands for
// added object add.
int32_t script_add_impostor_added(Variable* v) {
  QOR& s = ActiveScene();
  const int add = v[0].value_int;
  const float* p = VectorArg(v[1]);
  const float* r = VectorArg(v[2]);
  if (!added(s, add) || !p || !r) return FAILED;
  for (int k = 0; k < 3; k++)
    if (!std::isfinite(p[k]) || !std::isfinite(r[k])) return FAILED;
  const int n = s.nbAddedObjects;
  if (n >= QOR_MAX_OBJECTS || s.AddedObjects[n]) return FAILED;
  CObject3D* o = new CObject3D();
  o->Cube(0.5f, 0.5f, 0.5f);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = TEXTURE_WHITE;
  std::memset(o->Name, 0, sizeof o->Name);
  std::memcpy(o->Name, "TAG", 3);
  o->nKeys = 0;
  o->Env = 0;
  o->Rot = {r[0], r[1], r[2]};
  o->Coo = {p[0], p[1], p[2]};
  o->Status = 0;
  o->Impostor = add;
  s.AddedVisible[n] = 1;
  s.AddedAnimated[n] = 0;
  s.Physics.AddedPropShape[n] = 0;
  take_new_added(s, n, o);
  return n;
}

// The linked-collision switch of the object's prop (1 on, else off).
int32_t script_set_added_linkcollision(Variable* v) {
  QOR& s = ActiveScene();
  CObject3D* o = added(s, v[0].value_int);
  if (!o && !(v[0].value_int >= 0 && v[0].value_int < s.nbAddedObjects)) return FAILED;
  if (o && o->Physic.Extra) static_cast<CPhysicBody*>(o->Physic.Extra)->linkedCollision = v[1].value_int == 1;
  return DONE;
}

int32_t script_set_added_prop(Variable* v) {
  QOR& s = ActiveScene();
  const int n = v[0].value_int;
  if (n < 0 || n >= s.nbAddedObjects || n >= QOR_MAX_OBJECTS) return FAILED;
  s.Physics.AddedPropShape[n] = (uint8_t)v[1].value_int;
  return DONE;
}

int32_t script_reset_fixed_objects(Variable*) {
  CGenerator& g = PhysicGEN();
  g.nVertices = g.nFaces = 0;
  return DONE;
}

int32_t script_reset_tags(Variable*) {
  for (auto& e : ActiveScene().AddedPhysicEnv) e = PHYSIC_ENV_NONE;
  return DONE;
}

// K appended where it is placed, then released.
void append_placed(CObject3D* K) {
  K->Calculate();
  PhysicGEN().AddCalc(K);
  release(K);
}

int32_t script_add_fixed_object(Variable* v) {
  CObject3D* o = world(ActiveScene(), v[0].value_int);
  if (!faces(o)) return FAILED;
  CObject3D* K = o->Status ? o->Inverse2() : o->Duplicate2();
  K->Coo = o->Coo;
  K->Rot = o->Rot;
  append_placed(K);
  return DONE;
}

int32_t script_add_fixed_objectadded(Variable* v) {
  CObject3D* o = added(ActiveScene(), v[0].value_int);
  if (!faces(o)) return FAILED;
  CObject3D* K = o->Duplicate2();
  K->Coo = o->Coo;
  K->Rot = o->Rot;
  append_placed(K);
  return DONE;
}

// What an added object stands for, placed by its matrix: its source (or
// the source's stand-in); the object itself when it is no impostor;
// nothing for an object with a stand-in of its own.
int32_t script_add_fixed_objectaddedimp(Variable* v) {
  QOR& s = ActiveScene();
  CObject3D* O = added(s, v[0].value_int);
  if (!faces(O)) return FAILED;
  if (O->NavMesh >= 0) return DONE;
  if (O->Impostor < 0) {
    CObject3D* K = O->Duplicate2();
    K->Coo = O->Coo;
    K->Rot = O->Rot;
    append_placed(K);
    return DONE;
  }
  CObject3D* S = added(s, O->Impostor);
  if (S && S->NavMesh >= 0) S = added(s, S->NavMesh);
  if (!faces(S)) return FAILED;
  CObject3D* K = S->Duplicate2();
  PhysicGEN().AddMatrix(K, O->M);
  release(K);
  return DONE;
}

// Each world object's collision copy released, but for those an
// environment still lists (a world keeps a pointer to its meshes: they go
// with their environment).
int32_t script_delete_duplicates(Variable*) {
  QOR& s = ActiveScene();
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D*& c = s.WorldEnvPhysicsObjects[i];
    if (c && !CollisionCopyListed(s, c)) release(c);
  }
  return DONE;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kPhysicsFixedRows[] = {
    {"duplicateAdded", as_int<script_duplicate_added_to_scene>},
    {"getAddedBounds", as_int<script_get_added_bounds>},
    {"impostorAdded", as_int<script_add_impostor_added>},
    {"setAddedLinkCollision", as_int<script_set_added_linkcollision>},
    {"setAddedTag", as_int<script_set_added_prop>},
    {"resetFixedObjects", as_int<script_reset_fixed_objects>},
    {"resetTags", as_int<script_reset_tags>},
    {"addFixedObject", as_int<script_add_fixed_object>},
    {"addFixedObjectAdded", as_int<script_add_fixed_objectadded>},
    {"addFixedObjectAddedImpostors", as_int<script_add_fixed_objectaddedimp>},
    {"deleteDuplicates", as_int<script_delete_duplicates>},
};

}  // namespace

void PhysicsFixedBuiltinsInstall() { qor::registry::bind_builtins(kPhysicsFixedRows); }
