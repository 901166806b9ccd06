#pragma once
// One rigid body of the 3D physics and the fixed-world marker that stands as
// the far end of fixed joints. Its oriented-box trees are mesh/pob.h's.
//
// Every mesh carries a CPhysicObject slot (mesh/object3d.h) so that mesh/
// knows nothing of this library: BodyOf() hangs a CPhysicBody on the slot and
// installs the slot's release, so a mesh's destructor and a clone's reset
// free the body, its trees and its place in a world.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "foundation/quaternion.h"
#include "mesh/pob.h"

class CObject3D;
class CPhysic;
struct CPhysicObject;
class CSphereTree;

// Shape codes of a body.
enum : int16_t {
  SHAPE_NONE = 0, SHAPE_CUBE = 1, SHAPE_SPHERE = 2, SHAPE_POB = 3,
  SHAPE_SPHERE_TREE = 4, SHAPE_CYLINDER = 5, SHAPE_MESH = 6,
};

constexpr int BODY_MAX_ANCHORS = 32;

struct CPhysicBody {
  // Identity and membership
  int32_t index = 0;
  int32_t jointSlot = 0;
  int32_t group = 0;
  uint8_t jointed = 0;
  uint8_t linkedCollision = 0;
  uint8_t ownedByJoint = 0;
  CVector anchorDirections[BODY_MAX_ANCHORS];
  int32_t anchorCount = 0;

  // Motion state
  CVector position{0, 0, 0};
  CVector predicted{0, 0, 0};
  CVector previousPosition{0, 0, 0};
  CVector velocity{0, 0, 0};
  CVector previousVelocity{0, 0, 0};
  CVector stepVelocity{0, 0, 0};
  uint8_t resting = 0;
  CVector angularAcceleration{0, 0, 0};
  CQuaternion orientation{1, {0, 0, 0}};
  CQuaternion stepOrientation{1, {0, 0, 0}};
  CQuaternion previousOrientation{1, {0, 0, 0}};
  float jointFriction = 0;
  CVector impulse{0, 0, 0};
  CVector impulsePoint{0, 0, 0};
  CVector stepAngularVelocity{0, 0, 0};
  CVector angularVelocity{0, 0, 0};
  CVector previousAngularVelocity{0, 0, 0};
  CVector frictionAxis{0, 0, 0};

  // What the contact response writes of a body, on a cache line of its own:
  // one worker writes it while the others read the body's position, mass
  // and restitution, and a line shared with those went back and forth
  // between the cores at every write.
  alignas(64) CVector force{0, 0, 0};
  CVector torque{0, 0, 0};
  CVector stepDisplacement{0, 0, 0};
  CPhysicBody* support = nullptr;
  int32_t contactFlags = 0;
  uint8_t bodyContactCount = 0;

  // Mass properties and matrices
  alignas(64) CMatrix inertia;
  CMatrix inverseInertia;
  CMatrix inverseInertiaWorld;
  CMatrix inertiaWorld;
  CMatrix worldMatrix;
  CMatrix rotationMatrix;
  float margin = 0;
  float restitution = 0;
  float friction = 0.3f;
  float mass = 1;
  float inverseMass = 1;

  // Shape
  int16_t shape = SHAPE_NONE;
  int16_t ignoreBodies = 0;
  CVector axisX{1, 0, 0}, axisY{0, 1, 0}, axisZ{0, 0, 1};
  float halfX = 0, halfY = 0, halfZ = 0;
  float radius = 0;
  CVector cylinderAxis{0, 0, 1};
  float cylinderLength = 0;
  CPOB* pob = nullptr;                  // owned
  CSphereTree* sphereTree = nullptr;    // owned (mesh/spheretree.h)
  void* spherePartition = nullptr;      // owned, released through SpherePartitionRelease
  CObject3D* mesh = nullptr;            // the owner's copy, not released here
  int32_t staticCountdown = 0;
  // Set: while the body moves, its own constant force acts in place of the
  // world's gravity, at forceOffset from its centre (world axes), so that
  // it can also turn the body.
  uint8_t ownForce = 0;
  CVector constantForce{0, 0, 0};
  CVector forceOffset{0, 0, 0};
  uint8_t wake = 0;
  uint8_t fullMesh = 0;
  uint8_t collidesStatic = 1;
  uint8_t accumulateImpulse = 0;
  uint8_t fluidBody = 0;
  uint8_t meshBall = 0;
  int32_t fast = 0;
  float fluidViscosity = 0;
  float temperature = 0;
  int32_t hitFlag = 0;
  CMatrix placement;
  CMatrix placementOrientation;

  // The world whose table lists the body (the last one that added it), so
  // that deleting the body takes it out of that table.
  CPhysic* world = nullptr;
  // The non-finite state of this body was reported once already.
  uint8_t nanReported = 0;

  CPhysicBody();
  ~CPhysicBody();
  CPhysicBody(const CPhysicBody&) = delete;
  CPhysicBody& operator=(const CPhysicBody&) = delete;

  void IsACube() { SetShape(SHAPE_CUBE); }
  void IsASphere() { SetShape(SHAPE_SPHERE); }
  void IsAPob() { SetShape(SHAPE_POB); }
  // The sphere tree itself is built by the sphere-tree builder.
  void IsASphereTree() { SetShape(SHAPE_SPHERE_TREE); }
  void IsACylinder() { SetShape(SHAPE_CYLINDER); }
  void IsAMesh() { shape = SHAPE_MESH; fullMesh = 0; meshBall = 0; }
  void IsAMeshBall() { shape = SHAPE_MESH; fullMesh = 0; meshBall = 1; }
  void IsAFullMesh() { shape = SHAPE_MESH; fullMesh = 1; meshBall = 0; }

  void InitCube_x(float half, CVector axis);
  void InitCube_y(float half, CVector axis);
  void InitCube_z(float half, CVector axis);
  void InitCylinder(float r, float length, CVector axis);
  // The radius of the sphere around the shape that the broad phase pairs
  // on: a cylinder's reaches the rims of its end discs.
  float PairRadius() const;
  void InitRadius(float r) { radius = r; }
  void SetMass(float m) { mass = m; inverseMass = 1.0f / m; }
  void SetRestitution(float r) { restitution = r; }

  void InertiaTensor();
  void ResetWoQ();
  void SetEulerOrientation(float ax, float ay, float az);

  CMatrix ActualMatrix() const;
  CMatrix ActualOrientationMatrix() const;
  void Fix();

  void Free();

 private:
  void SetShape(int16_t s) { shape = s; fullMesh = 0; mesh = nullptr; }
};

// Releases a sphere partition that a body owns; set by the library that
// builds them (null: none was built).
extern void (*SpherePartitionRelease)(void* partition);

// The fixed world: the second body of fixed joints, never in a body table.
extern CPhysicBody FIXED;

// The body carried by a mesh's slot, made on first use; installs the slot's
// release so the mesh's destructor deletes the body.
CPhysicBody* BodyOf(CPhysicObject& slot);
CPhysicBody* BodyOf(CObject3D* mesh);

// q / |q|, and the identity for a zero or non-finite q (a body never takes a
// NaN orientation from a degenerate one).
void NormaliseOrientation(CQuaternion& q);
