// The narrow phase: the pairwise test chosen by the two bodies' shapes.
#include "physics/world.h"

int CPhysic::IsObj1CollidingObj2(int i1, int i2, int append, int slot) {
  const CPhysicBody& b1 = *bodies[i1];
  const CPhysicBody& b2 = *bodies[i2];
  switch (b1.shape) {
    case SHAPE_SPHERE:
      switch (b2.shape) {
        case SHAPE_SPHERE:
          return IsSphere1CollidingSphere2(i1, i2, append, slot);
        case SHAPE_CUBE:
          return IsSphere1CollidingCube2(i1, i2, append, slot);
        case SHAPE_CYLINDER: {
          // The cylinder's test with the sphere as its ball, turned to face
          // the sphere and to name the cylinder.
          std::vector<ContactStruct>& list = contacts[slot];
          const size_t n = list.size();
          const int r = IsCylinder1CollidingBall2(i2, i1, Seen(i1).position, b1.radius, append, slot);
          if (append != 0)
            for (size_t e = n; e < list.size(); e++) {
              list[e].normal = list[e].normal * -1.0f;
              list[e].tag = i2;
            }
          return r;
        }
        default:
          return 0;  // box, cube, tree and mesh pairs come with the box tests
      }
    case SHAPE_CUBE:
      switch (b2.shape) {
        case SHAPE_CUBE:
          return IsCube1CollidingCube2(i1, i2, append, slot);
        case SHAPE_SPHERE:
          return IsCube1CollidingSphere2(i1, i2, append, slot);
        default:
          return 0;
      }
    case SHAPE_CYLINDER:
      switch (b2.shape) {
        case SHAPE_SPHERE:
          return IsCylinder1CollidingBall2(i1, i2, Seen(i2).position, b2.radius, append, slot);
        case SHAPE_CYLINDER:
          return IsCylinder1CollidingCylinder2(i1, i2, append, slot);
        default:
          return 0;
      }
    default:
      return 0;
  }
}

int CPhysic::IsObject1CollidingObject2(int, int, int, int slot) {
  scratch[slot].lastDepth = 0;
  scratch[slot].lastDirection = {0, 0, 0};
  return 0;
}

int CPhysic::IsObjCollidingMesh(int, int, int, int) { return 0; }

int CPhysic::IsThereCollision(CPhysicBody* a, CPhysicBody* b) {
  if (bodyCount <= 0) return 0;
  const int ia = IndexProp(a), ib = IndexProp(b);
  if (ia < 0 || ib < 0) return 0;
  for (CPhysicBody* p : {a, b}) {
    p->rotationMatrix = p->ActualOrientationMatrix();
    p->worldMatrix = p->ActualMatrix();
  }
  snapshot[ia] = {a->position, a->velocity, a->angularVelocity};
  snapshot[ib] = {b->position, b->velocity, b->angularVelocity};
  return IsObj1CollidingObj2(ia, ib, 0, 0);
}
