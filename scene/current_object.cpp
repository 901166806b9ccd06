// The current object's handle and the table of live scenes it is checked
// against.
#include "scene/current_object.h"

#include <mutex>
#include <unordered_map>

#include "mesh/object3d.h"
#include "scene/classQOR.h"

CObject3D* Bank_Object[OBJECT_BANKS] = {};
CObject3D* ReplicateAdded = nullptr;

int32_t BRUSH_OBJECT_IN_PROCESS = -1;
BrushState BrushMania;
int32_t SHOW_POINTER_BRUSH = 0;
CVector PointerBrushApply2D = {0, 0, 0};
int32_t FACEBrushApply2D = -1;

void INITBRUSHMANIASCRIPTS() {
  const BrushState fresh;
  BrushMania.scale = fresh.scale;
  BrushMania.force = fresh.force;
  BrushMania.objectRadius = fresh.objectRadius;
  BRUSH_OBJECT_IN_PROCESS = -1;
}

namespace {

struct LiveScenes {
  std::mutex lock;
  std::unordered_map<const QOR*, uint64_t> serials;
  uint64_t next = 1;
};

// Made on first use: the primary scene registers during static start-up.
LiveScenes& Live() {
  static LiveScenes live;
  return live;
}

CurrentObjectHandle current;

}  // namespace

void SceneBorn(const QOR* s) {
  LiveScenes& l = Live();
  std::lock_guard<std::mutex> g(l.lock);
  l.serials[s] = l.next++;
}

void SceneGone(const QOR* s) {
  LiveScenes& l = Live();
  std::lock_guard<std::mutex> g(l.lock);
  l.serials.erase(s);
}

uint64_t SceneSerial(const QOR* s) {
  LiveScenes& l = Live();
  std::lock_guard<std::mutex> g(l.lock);
  auto it = l.serials.find(s);
  return it == l.serials.end() ? 0 : it->second;
}

CObject3D* SceneSlot(QOR* s, ObjectTable t, int n) {
  if (!s || n < 0 || n >= QOR_MAX_OBJECTS) return nullptr;
  const int count = t == ObjectTable::World ? s->nbWorldObjects : s->nbAddedObjects;
  if (n >= count) return nullptr;
  return t == ObjectTable::World ? s->WorldObjects[n] : s->AddedObjects[n];
}

int32_t SelectCurrentObject(QOR* s, ObjectTable t, int n) {
  if (!s || n < 0 || n >= QOR_MAX_OBJECTS) return -1;
  const int count = t == ObjectTable::World ? s->nbWorldObjects : s->nbAddedObjects;
  if (n >= count) return -1;
  CObject3D* o = SceneSlot(s, t, n);
  if (!o) {
    current = CurrentObjectHandle{};
    return -1;
  }
  current = CurrentObjectHandle{s, SceneSerial(s), t, n, o->Serial};
  o->Modified = 1;
  return 0;
}

CObject3D* CurrentMesh() {
  if (!current.scene || current.sceneSerial == 0 || SceneSerial(current.scene) != current.sceneSerial) return nullptr;
  // The slot's mesh is alive (its scene owns it); only its serial tells
  // whether it is still the mesh selected.
  CObject3D* o = SceneSlot(current.scene, current.table, current.number);
  return o && o->Serial == current.meshSerial ? o : nullptr;
}

QOR* CurrentScene() { return CurrentMesh() ? current.scene : nullptr; }
ObjectTable CurrentTable() { return current.table; }
int32_t CurrentNumber() { return CurrentMesh() ? current.number : -1; }

void CurrentFollowsSlot() {
  if (!current.scene || SceneSerial(current.scene) != current.sceneSerial) return;
  CObject3D* o = SceneSlot(current.scene, current.table, current.number);
  current.meshSerial = o ? o->Serial : 0;
}

bool CurrentNames(const QOR* s, ObjectTable t, int32_t n) {
  return s && current.scene == s && SceneSerial(s) == current.sceneSerial && current.table == t &&
         current.number == n;
}

void ClearCurrentObject() { current = CurrentObjectHandle{}; }
