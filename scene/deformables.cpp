#include "scene/deformables.h"

#include "animation/mapping.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "scene/skeletons.h"

float SCALE_DEFORM = 1.0f;
int32_t MESH_STYLE_DEFORMABLE = 0;
float DEFORMABLE_FRICTION = 0.9f;
float DEFORMABLE_FRICTION_FIXED = 0.1f;
bool BOOLEAN_LINKED_COLLISION = false;
int32_t REAL_LINK_DEFORM = 1;
int32_t DEFORMABLE_RELAXATION = 0;
float JointsNodeSpring = -1.0f;
bool JointsNodeUpFixed = false;
float valuemaxJointsNodeUpFixed = 0;

void ResetDeformableTunables() {
  SCALE_DEFORM = 1.0f;
  MESH_STYLE_DEFORMABLE = 0;
  DEFORMABLE_FRICTION = 0.9f;
  DEFORMABLE_FRICTION_FIXED = 0.1f;
  BOOLEAN_LINKED_COLLISION = false;
}

namespace {

bool body_matrix(void* context, int body, CMatrix* out) {
  const QOR& s = *static_cast<const QOR*>(context);
  if (body < 0 || body >= s.nbAddedObjects || body >= QOR_MAX_OBJECTS || !s.AddedObjects[body]) return false;
  const CPhysicBody* b = static_cast<const CPhysicBody*>(s.AddedObjects[body]->Physic.Extra);
  if (!b) return false;
  *out = b->ActualMatrix();
  return true;
}

}  // namespace

bool DeformableBodies(QOR& s, int wo, RagdollBodies* bodies) {
  if (wo < 0 || wo >= QOR_MAX_OBJECTS) return false;
  const int d = s.Physics.WorldDeformables[wo];
  if (!DeformableNumber(s, d) || s.Physics.Deformables[d].worldObject != wo) return false;
  const ScenePhysics::Deformable& D = s.Physics.Deformables[d];
  bodies->rotation = D.rotation;
  bodies->firstBody = D.firstAdded;
  bodies->bodyCount = D.endAdded - D.firstAdded;
  bodies->matrixAtNode = false;
  bodies->context = &s;
  bodies->bodyMatrix = body_matrix;
  bodies->bodyCentre = nullptr;
  return true;
}
