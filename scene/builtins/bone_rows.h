#pragma once
// What the bone, clone-animation and key-frame rows share: the checked
// look-ups of a world object's tree, a node, a clone and the tree a clone
// shows, and the vector and matrix arguments. Every number comes from a
// script: a look-up that names nothing gives null, and the row answers its
// failure value with nothing changed.
#include <vector>

#include "animation/tree.h"
#include "foundation/checked.h"
#include "foundation/matrix.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"

namespace bone_rows {

// World object wo of ActualScene, null for a number outside the scene's
// objects or an empty slot.
inline CObject3D* WorldObject(int wo) {
  QOR* s = builtins::ActingScene();
  if (!s || !qor::in_range(wo, s->nbWorldObjects) || !qor::in_range(wo, QOR_MAX_OBJECTS)) return nullptr;
  return s->WorldObjects[wo];
}

inline CObject3D* AddedObject(int n) {
  QOR* s = builtins::ActingScene();
  if (!s || !qor::in_range(n, s->nbAddedObjects) || !qor::in_range(n, QOR_MAX_OBJECTS)) return nullptr;
  return s->AddedObjects[n];
}

// The bone tree of world object wo, null without one (or without nodes).
inline CTree* Tree(int wo) {
  QOR* s = builtins::ActingScene();
  if (!s || !qor::in_range(wo, s->nbWorldObjects) || !qor::in_range(wo, QOR_MAX_OBJECTS)) return nullptr;
  CTree* t = s->WorldTrees[wo];
  return t && t->root ? t : nullptr;
}

inline CNode* NodeOf(CTree* t, int id) {
  CNode* n = nullptr;
  if (t && t->root && id >= 0 && id < TREE_MAX_IDS) t->GetNodeById(t->root, &n, id);
  return n;
}

// Node id when it lies below the tree's node count, else null.
inline CNode* CountedNode(CTree* t, int id) { return t && id >= 0 && id < t->NbEntries() ? NodeOf(t, id) : nullptr; }

inline QORClone* Clone(int c) {
  QOR* s = builtins::ActingScene();
  return s && qor::in_range(c, QOR_MAX_CLONES) ? &s->Clones[c] : nullptr;
}

// The tree of the world object a clone of type 0 shows, null otherwise.
inline CTree* CloneTree(const QORClone& c) { return c.type == CLONE_WORLD ? Tree(c.object) : nullptr; }

inline void Put(float* p, const CVector& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

inline CVector Get(const float* p) { return {p[0], p[1], p[2]}; }

// The engine matrix as degrees of its Euler angles.
inline CVector Degrees(const CMatrix& m) {
  float x, y, z;
  m.Eulers(&x, &y, &z);
  return {x * RAD_TO_DEG, y * RAD_TO_DEG, z * RAD_TO_DEG};
}

// Identity, rotation by rot (degrees), then translation by at.
inline CMatrix Placement(const CVector& rot, const CVector& at) {
  CMatrix m;
  m.Id();
  m.RotationDegre(rot);
  m.Translation(at);
  return m;
}

}  // namespace bone_rows
