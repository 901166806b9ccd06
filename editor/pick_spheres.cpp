#include "editor/picking.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"

bool LineMeetsSphere(const CVector& a, const CVector& b, const CVector& q, float r) {
  const CVector d = b - a;
  const float A = dot(d, d);
  const float B = 2.0f * dot(d, a - q);
  const float K = dot(q, q) + dot(a, a) - 2.0f * dot(q, a) - r * r;
  return B * B - 4.0f * A * K >= 0;
}

CObject3D* PickReferent(const CObject3D* object, int* referentAdded, float* scale) {
  const int row = object->Referent;
  if (row < 0 || row >= VIRTUAL_OBJECTS) return nullptr;
  const VirtualObject& vo = OnTheFlyObjects[row];
  if (vo.slot < 0 || vo.slot >= QOR_SECONDARY_SLOTS) return nullptr;
  const SecondaryScene* s = SCENES[vo.slot];
  if (!s || s->loaded != 1 || !s->scene) return nullptr;
  const QOR& q = *s->scene;
  const int i = vo.referentIndex;
  if (referentAdded) *referentAdded = vo.referentKind == 1;
  if (scale) *scale = vo.scale;
  if (i < 0 || i >= QOR_MAX_OBJECTS) return nullptr;
  if (vo.referentKind == 1) return i < q.nbAddedObjects ? q.AddedObjects[i] : nullptr;
  return i < q.nbWorldObjects ? q.WorldObjects[i] : nullptr;
}

bool ObjTestVO(CVector& a, CVector& b, CObject3D* object) {
  if (!object) return false;
  CObject3D* r = PickReferent(object, nullptr, nullptr);
  if (!r) return false;
  if (r->Radius < 0) r->Radius = r->CalculateRadius();
  return LineMeetsSphere(a, b, object->Coo, r->Radius);
}

bool ObjTest(CVector& a, CVector& b, CObject3D* object, float radiusRef) {
  if (!object) return false;
  if (object->Referent >= 0) return ObjTestVO(a, b, object);
  return LineMeetsSphere(a, b, object->Coo, radiusRef);
}

bool ObjTest2(CVector& a, CVector& b, CObject3D* object, float radiusRef) {
  if (!object) return false;
  return LineMeetsSphere(a, b, object->Coo, radiusRef * 0.5f);
}
