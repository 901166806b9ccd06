#include "physics/body.h"

#include <cmath>

#include "mesh/object3d.h"
#include "mesh/spheretree.h"
#include "physics/world.h"

void (*SpherePartitionRelease)(void* partition) = nullptr;

CPhysicBody FIXED;

CPhysicBody::CPhysicBody() {
  for (CMatrix* m : {&inertia, &inverseInertia, &inverseInertiaWorld, &inertiaWorld, &worldMatrix,
                     &rotationMatrix, &placement, &placementOrientation})
    m->Id();
  for (CVector& a : anchorDirections) a = {0, 0, 0};
}

CPhysicBody::~CPhysicBody() {
  if (CPhysic* w = world) {
    w->delTemporary(this);
    // Joints naming the body lose it: their chains skip a joint without
    // both bodies, and the world's reset does not read a freed body.
    if (jointed) w->ForgetJointBody(this);
  }
  FreePob(pob);
  pob = nullptr;
  FreeSphereTree(sphereTree);
  sphereTree = nullptr;
  if (spherePartition && SpherePartitionRelease) SpherePartitionRelease(spherePartition);
  spherePartition = nullptr;
}

void CPhysicBody::Free() {
  FreeSphereTree(sphereTree);
  FreePob(pob);
  pob = nullptr;
  sphereTree = nullptr;
}

static void InitAxis(CVector& axis, float& half, float h, CVector a) {
  a.Normalise();
  axis = a;
  half = h;
}

void CPhysicBody::InitCube_x(float h, CVector a) { InitAxis(axisX, halfX, h, a); }
void CPhysicBody::InitCube_y(float h, CVector a) { InitAxis(axisY, halfY, h, a); }
void CPhysicBody::InitCube_z(float h, CVector a) { InitAxis(axisZ, halfZ, h, a); }

void CPhysicBody::InitCylinder(float r, float length, CVector a) {
  a.Normalise();
  cylinderAxis = a;
  cylinderLength = length;
  radius = r;
}

float CPhysicBody::PairRadius() const {
  if (shape != SHAPE_CYLINDER) return radius;
  return std::sqrt(radius * radius + 0.25f * cylinderLength * cylinderLength);
}

// The diagonal of a solid box of full sizes X, Y, Z.
static void BoxDiagonal(float m, float X, float Y, float Z, float d[3]) {
  const float k = 0.083333336f * m;
  d[0] = k * (Y * Y + Z * Z);
  d[1] = k * (X * X + Z * Z);
  d[2] = k * (X * X + Y * Y);
}

void CPhysicBody::InertiaTensor() {
  float d[3];
  const float m = mass;
  switch (shape) {
    case SHAPE_CUBE:
      BoxDiagonal(m, 2 * halfX, 2 * halfY, 2 * halfZ, d);
      break;
    case SHAPE_SPHERE:
      d[0] = d[1] = d[2] = 0.4f * m * radius * radius;
      break;
    case SHAPE_POB:
    case SHAPE_SPHERE_TREE:
    case SHAPE_MESH:
      if (shape == SHAPE_MESH && meshBall) {
        d[0] = d[1] = d[2] = 0.4f * m * radius * radius;
      } else {
        if (!pob) return;  // the owner builds the tree first
        BoxDiagonal(m, 2 * pob->maxX, 2 * pob->maxY, 2 * pob->maxZ, d);
      }
      break;
    case SHAPE_CYLINDER: {
      // Across the axis and along it, turned onto the cylinder's own axis a:
      // I = across Id + (along - across) a a^T, and its inverse likewise.
      const float across = 0.25f * m * (radius * radius + cylinderLength * cylinderLength / 3.0f);
      const float along = 0.5f * m * radius * radius;
      const float a[3] = {cylinderAxis.x, cylinderAxis.y, cylinderAxis.z};
      inertia.Id();
      inverseInertia.Id();
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
          const float same = r == c ? 1.0f : 0.0f, aa = a[r] * a[c];
          inertia.m[4 * r + c] = across * same + (along - across) * aa;
          inverseInertia.m[4 * r + c] = same / across + (1.0f / along - 1.0f / across) * aa;
        }
      return;
    }
    default:
      return;
  }
  inertia.Id();
  inertia.m[0] = d[0];
  inertia.m[5] = d[1];
  inertia.m[10] = d[2];
  inverseInertia.Id();
  inverseInertia.m[0] = 1.0f / d[0];
  inverseInertia.m[5] = 1.0f / d[1];
  inverseInertia.m[10] = 1.0f / d[2];
}

void CPhysicBody::ResetWoQ() {
  angularVelocity = force = velocity = torque = frictionAxis = {0, 0, 0};
  previousOrientation = stepOrientation = orientation;
}

static CQuaternion Hamilton(const CQuaternion& a, const CQuaternion& b) {
  CQuaternion r;
  r.s = a.s * b.s - a.n.dot(b.n);
  r.n = b.n * a.s + a.n * b.s + cross(a.n, b.n);
  return r;
}

void CPhysicBody::SetEulerOrientation(float ax, float ay, float az) {
  const float k = -0.017453294f;
  CQuaternion qx, qy, qz, id;
  qx.AxisAngle({1, 0, 0}, ax * k);
  qy.AxisAngle({0, 1, 0}, ay * k);
  qz.AxisAngle({0, 0, 1}, az * k);
  id.Id();
  orientation = Hamilton(Hamilton(Hamilton(id, qz), qy), qx);
}

CMatrix CPhysicBody::ActualMatrix() const {
  CMatrix m;
  m.Id();
  m.OrientationQuaternion(orientation);
  m.Translation(position);
  return m;
}

CMatrix CPhysicBody::ActualOrientationMatrix() const {
  CMatrix m;
  m.Id();
  m.OrientationQuaternion(orientation);
  return m;
}

void CPhysicBody::Fix() {
  placement = ActualMatrix();
  placementOrientation = ActualOrientationMatrix();
}

void NormaliseOrientation(CQuaternion& q) {
  const float d = q.Dot(q);
  if (!(d > 0.0f) || !std::isfinite(d)) {
    q.Id();
    return;
  }
  q.Normalise();
}

static void ReleaseSlot(CPhysicObject* slot) {
  delete static_cast<CPhysicBody*>(slot->Extra);
  slot->Extra = nullptr;
  FreeSphereTree(slot->SphereTree);
  slot->SphereTree = nullptr;
}

CPhysicBody* BodyOf(CPhysicObject& slot) {
  CPhysicObject::Release = ReleaseSlot;
  if (!slot.Extra) slot.Extra = new CPhysicBody();
  return static_cast<CPhysicBody*>(slot.Extra);
}

CPhysicBody* BodyOf(CObject3D* mesh) { return mesh ? BodyOf(mesh->Physic) : nullptr; }
