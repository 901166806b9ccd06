// Scene ids and bounds of world and added objects, and the sort of an int
// array by a float array. An object or morph key that names nothing
// answers -1 with nothing written; a sort whose count passes either
// array's length sorts nothing.
#include <algorithm>
#include <utility>

#include "mesh/object3d.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_modelling.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_int;

namespace {

constexpr float kStart = 10000.0f;
constexpr ObjectTable W = ObjectTable::World;
constexpr ObjectTable A = ObjectTable::Added;

template <ObjectTable T>
int32_t scene_id(Variable* v) {
  const CObject3D* o = SceneSlot(builtins::ActingScene(), T, v[0].value_int);
  return o ? o->nGroup : FAILED;
}

// The mesh an added object shows (itself unless it is an instance).
CObject3D* Shown(ObjectTable t, CObject3D* o) {
  if (!o || t != A || o->Impostor < 0) return o;
  return SceneSlot(builtins::ActingScene(), A, o->Impostor);
}

struct Bounds {
  CVector lo{kStart, kStart, kStart}, hi{-kStart, -kStart, -kStart};
  void Add(const CVector& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
};

int32_t Write(const Bounds& b, Variable& mini, Variable& maxi) {
  float* lo = VectorArg(mini);
  float* hi = VectorArg(maxi);
  if (!lo || !hi) return FAILED;
  lo[0] = b.lo.x, lo[1] = b.lo.y, lo[2] = b.lo.z;
  hi[0] = b.hi.x, hi[1] = b.hi.y, hi[2] = b.hi.z;
  return DONE;
}

// Placed: the object's own transformed positions; an instance places its
// source mesh by the instance's own position and rotation.
template <ObjectTable T>
int32_t placed_bounds(Variable* v) {
  CObject3D* o = SceneSlot(builtins::ActingScene(), T, v[0].value_int);
  CObject3D* m = Shown(T, o);
  if (!m) return FAILED;
  if (m == o) {
    m->Calculate();
  } else {
    CMatrix M;
    M.Id();
    M.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
    const CMatrix R = M;
    M.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
    m->Calculate(&M, &R);
  }
  Bounds b;
  for (int i = 0; i < m->nVertices; i++) b.Add(m->Vertices[i].Calc);
  return Write(b, v[1], v[2]);
}

template <ObjectTable T>
int32_t base_bounds(Variable* v) {
  CObject3D* m = Shown(T, SceneSlot(builtins::ActingScene(), T, v[0].value_int));
  if (!m) return FAILED;
  Bounds b;
  for (int i = 0; i < m->nVertices; i++) b.Add(m->Vertices[i].Stok);
  return Write(b, v[1], v[2]);
}

template <ObjectTable T>
int32_t key_bounds(Variable* v) {
  CObject3D* m = Shown(T, SceneSlot(builtins::ActingScene(), T, v[0].value_int));
  const int key = v[1].value_int;
  if (!m || key < 0 || key >= m->nKeys || key >= MESH_MAX_KEYS || !m->Keys[key]) return FAILED;
  Bounds b;
  for (int i = 0; i < m->nVertices; i++) b.Add(m->Keys[key][i].Stok);
  return Write(b, v[2], v[3]);
}

// An exchange sort of the first nb floats, the ints following every
// exchange.
int32_t bubble_sort(Variable* v, Program* p) {
  Fonction* f = qor::rt::calling_function(p);
  Variable* n = f ? qor::rt::find_var(f, v[0].text) : nullptr;
  Variable* z = f ? qor::rt::find_var(f, v[1].text) : nullptr;
  const int nb = v[2].value_int;
  if (!n || !z || n->type != VAR_INT_ARRAY || z->type != VAR_FLOAT_ARRAY || !n->data_int || !z->data_float) return DONE;
  if (nb > qor::rt::array_elements(*n) || nb > qor::rt::array_elements(*z)) return DONE;
  for (int i = 0; i < nb; i++)
    for (int j = i + 1; j < nb; j++)
      if (z->data_float[j] < z->data_float[i]) {
        std::swap(z->data_float[i], z->data_float[j]);
        std::swap(n->data_int[i], n->data_int[j]);
      }
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"sceneIdWorld", as_int<scene_id<W>>},
    {"sceneIdAdded", as_int<scene_id<A>>},
    {"worldGetBounds", as_int<placed_bounds<W>>},
    {"addedGetBounds", as_int<placed_bounds<A>>},
    {"worldGetBaseBounds", as_int<base_bounds<W>>},
    {"addedGetBaseBounds", as_int<base_bounds<A>>},
    {"worldGetBaseKeyBounds", as_int<key_bounds<W>>},
    {"addedGetBaseKeyBounds", as_int<key_bounds<A>>},
};

}  // namespace

void ObjectBoundsRowsInstall() {
  qor::registry::bind_builtins(kRows);
  qor::registry::bind_builtin("bubbleSort", bubble_sort);
}
