// Object addressing of the object built-ins.
#include "foundation/checked.h"
#include "scene/classQOR.h"
#include "scene/builtins/objects_internal.h"

namespace builtins {

namespace {

CObject3D* from_table(CObject3D* const (&table)[QOR_MAX_OBJECTS], int count, int n) {
  if (!qor::in_range(n, count)) return nullptr;
  return qor::slot_value(table, n, static_cast<CObject3D*>(nullptr));
}

}  // namespace

CObject3D* World(int n) {
  QOR* s = ActingScene();
  return s ? from_table(s->WorldObjects, s->nbWorldObjects, n) : nullptr;
}

CObject3D* Added(int n) {
  QOR* s = ActingScene();
  return s ? from_table(s->AddedObjects, s->nbAddedObjects, n) : nullptr;
}

CPhysic* PhysicsWorld(int env) {
  return env >= 0 && env < QOR_MAX_OBJECTS ? ActiveScene().PhysicEnvironments[env] : nullptr;
}

void Rebuild(CObject3D* o) {
  CMatrix M = o->PlacementMatrix();
  o->Placed = MATRIX_MODE_STORED;
  o->M = M;
}

}  // namespace builtins
