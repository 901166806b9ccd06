// Running the script methods of objects and clones.
#include "scene/object_methods.h"

#include <cstring>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"

int32_t tag_clone_or_added = 0;

namespace {

constexpr int METHOD_ARGUMENTS = 16;
constexpr int VECTOR_STRUCTURE = 0;  // the predefined vector structure

// The number, and copies of a position and a rotation, as argument records.
struct MethodArguments {
  Variable v[METHOD_ARGUMENTS];
  CVector position{0, 0, 0}, rotation{0, 0, 0};

  void set(int number, const CVector& pos, const CVector& rot) {
    position = pos;
    rotation = rot;
    v[0].type = VAR_INT;
    v[0].value_int = number;
    vector(v[1], position);
    vector(v[2], rotation);
  }
  static void vector(Variable& r, CVector& storage) {
    r.type = VAR_STRUCT;
    r.structure = VECTOR_STRUCTURE;
    r.data_float = &storage.x;
    r.data_int = (int32_t*)(void*)&storage.x;
    r.length = (int32_t)sizeof(CVector);
  }
};

void call(void* method, MethodArguments& a, int number, const CVector& pos, const CVector& rot) {
  Fonction* f = (Fonction*)method;
  if (!f || !MethodFits(f)) return;
  a.set(number, pos, rot);
  if (!CopyCallArguments(f, a.v, 3)) return;
  f->floatExecute(nullptr, nullptr);
}

bool shown(int32_t on, uint8_t visible) { return on == METHODS_ALL_OBJECTS || visible; }

void object_methods(QOR* q, MethodArguments& a, bool added) {
  const int32_t on = added ? q->AddedMethodsOn : q->WorldMethodsOn;
  if (!on) return;
  tag_clone_or_added = added ? METHOD_ADDED : METHOD_WORLD;
  void** table = q->AddedMethods[added ? 0 : 1];
  // The count is read again after each call: objects a method adds are
  // visited too.
  for (int i = 0; i < (added ? q->nbAddedObjects : q->nbWorldObjects) && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = added ? q->AddedObjects[i] : q->WorldObjects[i];
    if (!o || !table[i] || !shown(on, added ? q->AddedVisible[i] : q->WorldVisible[i])) continue;
    call(table[i], a, i, o->Coo, o->Rot);
  }
}

bool world_source(uint8_t type) { return type == 0 || type == 1; }
bool added_source(uint8_t type) { return type == 2 || type == 3; }

void clone_methods(QOR* q, MethodArguments& a) {
  if (q->CloneMethodsOn) {
    for (int i = 0; i < q->nbClones && i < QOR_MAX_CLONES; i++) {
      QORClone& c = q->Clones[i];
      if (!c.method) continue;
      tag_clone_or_added = METHOD_CLONE;
      call(c.method, a, i, c.position, c.rotation);
    }
  }
  if (!q->AddedMethodsForClones && !q->WorldMethodsForClones) return;
  for (int i = 0; i < q->nbClones && i < QOR_MAX_CLONES; i++) {
    QORClone& c = q->Clones[i];
    const int src = c.object;
    if (src < 0 || src >= QOR_MAX_OBJECTS) continue;
    if (q->WorldMethodsForClones && world_source(c.type)) {
      tag_clone_or_added = METHOD_WORLD_FOR_CLONE;
      call(q->AddedMethods[1][src], a, i, c.position, c.rotation);
    }
    if (q->AddedMethodsForClones && added_source(c.type)) {
      tag_clone_or_added = METHOD_ADDED_FOR_CLONE;
      call(q->AddedMethods[0][src], a, i, c.position, c.rotation);
    }
  }
}

}  // namespace

bool MethodFits(const Fonction* f) { return f && f->nparams <= METHOD_ARGUMENTS; }

void ResetAddedMethods(QOR* scene) {
  if (scene) {
    std::memset(scene->AddedMethods, 0, sizeof scene->AddedMethods);
    scene->AddedMethodsOn = scene->WorldMethodsOn = 0;
    scene->AddedMethodsForClones = scene->WorldMethodsForClones = 0;
  }
  QOR* current = ActualScene ? ActualScene : &Scene;
  current->Clones.each_built([](QORClone& c) { c.method = nullptr; });
  current->CloneMethodsOn = 0;
}

void ProcessAddedMethods(QOR* scene) {
  if (!scene) return;
  MethodArguments a;
  object_methods(scene, a, true);
  object_methods(scene, a, false);
  clone_methods(scene, a);
}
