// The narrow phase: the pairwise test chosen by the two bodies' shapes.
#include "mesh/spheretree.h"
#include "physics/world.h"

int CPhysic::IsObj1CollidingObj2(int i1, int i2, int append, int slot) {
  const CPhysicBody& b1 = *bodies[i1];
  const CPhysicBody& b2 = *bodies[i2];
  CPOB* P1 = b1.pob;
  CPOB* P2 = b2.pob;
  // The roots of sphere trees are their last nodes; an empty tree has none
  // and touches nothing.
  const int R1 = b1.sphereTree ? b1.sphereTree->nb - 1 : -1;
  const int R2 = b2.sphereTree ? b2.sphereTree->nb - 1 : -1;
  if ((b1.shape == SHAPE_SPHERE_TREE && R1 < 0) || (b2.shape == SHAPE_SPHERE_TREE && R2 < 0)) return 0;
  const bool tree1 = b1.shape == SHAPE_POB || b1.shape == SHAPE_MESH;
  const bool tree2 = b2.shape == SHAPE_POB || b2.shape == SHAPE_MESH;
  // Box trees and meshes meet through their trees; without one, nothing.
  if ((tree1 && !P1 && b2.shape != SHAPE_NONE) || (tree2 && !P2 && b1.shape != SHAPE_NONE)) return 0;
  switch (b1.shape) {
    case SHAPE_CUBE:
      switch (b2.shape) {
        case SHAPE_CUBE:
          return IsCube1CollidingCube2(i1, i2, append, slot);
        case SHAPE_SPHERE:
          return IsCube1CollidingSphere2(i1, i2, append, slot);
        case SHAPE_POB:
          return IsCube1CollidingPob2(i1, i2, P2, append, slot);
        default:
          return 0;
      }
    case SHAPE_SPHERE:
      switch (b2.shape) {
        case SHAPE_CUBE:
          return IsSphere1CollidingCube2(i1, i2, append, slot);
        case SHAPE_SPHERE:
          return IsSphere1CollidingSphere2(i1, i2, append, slot);
        case SHAPE_POB:
        case SHAPE_MESH:
          return IsSphere1CollidingPob2(i1, i2, P2, append, slot);
        case SHAPE_CYLINDER: {
          // The cylinder's test with the sphere as its ball, turned to face
          // the sphere and to name the cylinder.
          const size_t n = contacts[slot].size();
          const int r = IsCylinder1CollidingBall2(i2, i1, Seen(i1).position, b1.radius, append, slot);
          if (append != 0) TurnContactsFrom(slot, n, i2);
          return r;
        }
        case SHAPE_SPHERE_TREE:
          return IsSphere1CollidingSphereTree2(i1, i2, R2, append, slot);
        default:
          return 0;
      }
    case SHAPE_POB:
      switch (b2.shape) {
        case SHAPE_CUBE:
          return IsPob1CollidingCube2(i1, i2, P1, append, slot);
        case SHAPE_SPHERE:
          return IsPob1CollidingSphere2(i1, i2, P1, append, slot);
        case SHAPE_POB:
        case SHAPE_MESH:
          return IsPob1CollidingPob2(i1, i2, P1, P2, append, slot, 0);
        case SHAPE_SPHERE_TREE:
          return IsPob1CollidingSphereTree2(i1, i2, P1, R2, append, slot);
        case SHAPE_CYLINDER:
          return IsPob1CollidingCylinder2(i1, i2, P1, append, slot);
        default:
          return 0;
      }
    case SHAPE_CYLINDER:
      switch (b2.shape) {
        case SHAPE_SPHERE:
          return IsCylinder1CollidingBall2(i1, i2, Seen(i2).position, b2.radius, append, slot);
        case SHAPE_POB:
          return IsCylinder1CollidingPob2(i1, i2, P2, append, slot);
        case SHAPE_CYLINDER:
          return IsCylinder1CollidingCylinder2(i1, i2, append, slot);
        case SHAPE_SPHERE_TREE:
          return IsCylinder1CollidingSphereTree2(i1, i2, R2, append, slot);
        default:
          return 0;
      }
    case SHAPE_SPHERE_TREE:
      switch (b2.shape) {
        case SHAPE_SPHERE:
          return IsSphereTree1CollidingSphere2(i1, i2, R1, append, slot);
        case SHAPE_CYLINDER:
          return IsSphereTree1CollidingCylinder2(i1, i2, R1, append, slot);
        case SHAPE_SPHERE_TREE:
          if (!P1 || !P2 || IsPobClosing1CollidingPobClosing2(i1, i2, P1, P2, 0, slot) != 1) return 0;
          return IsSphereTree1CollidingSphereTree2(i1, i2, R1, R2, append, slot, 0);
        case SHAPE_POB:
          return IsSphereTree1CollidingPob2(i1, i2, R1, P2, append, slot);
        default:
          return 0;
      }
    case SHAPE_MESH:
      switch (b2.shape) {
        case SHAPE_SPHERE:
          return IsPob1CollidingSphere2(i1, i2, P1, append, slot);
        case SHAPE_POB:
          return IsPob1CollidingPob2(i1, i2, P1, P2, append, slot, 0);
        case SHAPE_MESH:
          if (b1.fullMesh && b2.fullMesh) {
            if (IsPobClosing1CollidingPobClosing2(i1, i2, P1, P2, 0, slot) != 1) return 0;
            return IsObject1CollidingObject2(i1, i2, append, slot);
          }
          return IsPobClosing1CollidingPobClosing2(i1, i2, P1, P2, append, slot);
        default:
          return 0;
      }
    default:
      return 0;
  }
}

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
