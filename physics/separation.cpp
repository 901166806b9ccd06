// Pushing two overlapping bodies apart by a small part of their overlap,
// pair kind by pair kind, and the checks of whether a body's displacement
// over an interval is larger than its shape. The step calls neither.
#include "foundation/matrix.h"
#include "mesh/spheretree.h"
#include "physics/world.h"

namespace {

constexpr float kTolerance = 0.00333f;

// v multiplied by its dot product with n, normalised: it keeps its line
// and points to n's side (a zero vector stays zero).
CVector TurnedToward(CVector v, const CVector& n) {
  v = v * dot(v, n);
  v.Normalise();
  return v;
}

// A cube body's three half vectors in the world.
void HalfVectors(const CPhysicBody& b, CVector out[3]) {
  out[0] = Rotated(b.axisX * b.halfX, b.rotationMatrix);
  out[1] = Rotated(b.axisY * b.halfY, b.rotationMatrix);
  out[2] = Rotated(b.axisZ * b.halfZ, b.rotationMatrix);
}

// The smallest overlap of the block along each of its axes, starting from
// |d|; -1 when an axis separates. `axes` are the first `nAxes` of the
// `nHalves` half vectors; `extra` adds a sphere's radius.
float SmallestOverlap(const CVector* halves, int nHalves, int nAxes, float extra, const CVector& d) {
  float smallest = d.Norme();
  for (int a = 0; a < nAxes; a++) {
    CVector L = halves[a];
    L.Normalise();
    float sum = extra;
    for (int k = 0; k < nHalves; k++) sum += f_abs(dot(halves[k], L));
    const float overlap = sum - f_abs(dot(d, L));
    if (overlap < 0) return -1;
    if (overlap <= smallest) smallest = overlap;
  }
  return smallest;
}

}  // namespace

void CPhysic::Separate(int i, int j, float s, const CVector& a, const CVector& b, bool keepResting) {
  CPhysicBody& I = *bodies[i];
  CPhysicBody& J = *bodies[j];
  if (!(keepResting && J.resting)) J.position = J.position - a * s;
  if (!(keepResting && I.resting)) I.position = I.position + b * s;
}

void CPhysic::ApproximateTimeCollision(int i, int j) {
  if (i < 0 || j < 0 || i >= bodyCount || j >= bodyCount || i == j || !bodies[i] || !bodies[j]) return;
  CPhysicBody& I = *bodies[i];
  CPhysicBody& J = *bodies[j];
  const int16_t si = I.shape, sj = J.shape;
  // The tests run on slot 0; their depth and direction are read there.
  float& lastDepth = scratch[0].lastDepth;
  CVector& lastDirection = scratch[0].lastDirection;
  lastDepth = 0;
  const CVector d = I.position - J.position;
  CVector n = d;
  n.Normalise();
  const float t = std::fmin(kTolerance * I.radius, kTolerance * J.radius);
  const float dist = d.Norme(), radii = I.radius + J.radius;
  // The box-tree walks need both trees; a body without one (a cylinder
  // never gets one) takes no part in them.
  auto boxes = [&] { return I.pob && J.pob && IsPob1CollidingPob2(i, j, I.pob, J.pob, 0, 0, 0) == 1; };
  auto pushPair = [&](float fraction, bool keepResting) {
    lastDepth -= t;
    separationPair[0] = TurnedToward(separationPair[0], n);
    separationPair[1] = TurnedToward(separationPair[1], n);
    Separate(i, j, lastDepth * fraction, separationPair[0], separationPair[1], keepResting);
  };

  if (si == SHAPE_SPHERE && sj == SHAPE_SPHERE) {
    if (dist < 0.99f * radii) Separate(i, j, (radii - dist) * 0.00390625f, n, n, false);
  } else if (si == SHAPE_CYLINDER && sj == SHAPE_CYLINDER) {
    if (IsCylinder1CollidingCylinder2(i, j, 0, 0) && dist < radii) Separate(i, j, (radii - dist) * 0.015625f, n, n, false);
  } else if ((si == SHAPE_CYLINDER && sj == SHAPE_POB) || (si == SHAPE_POB && sj == SHAPE_CYLINDER)) {
    if (boxes() && lastDepth > t) pushPair(0.015625f, false);
  } else if (si == SHAPE_CUBE && sj == SHAPE_CUBE) {
    CVector halves[6];
    HalfVectors(I, halves);
    HalfVectors(J, halves + 3);
    const float s = SmallestOverlap(halves, 6, 6, 0, d);
    if (s >= 0) Separate(i, j, s * 0.015625f, n, n, false);
  } else if ((si == SHAPE_CUBE && sj == SHAPE_SPHERE) || (si == SHAPE_SPHERE && sj == SHAPE_CUBE)) {
    CVector halves[3];
    HalfVectors(si == SHAPE_CUBE ? I : J, halves);
    const float s = SmallestOverlap(halves, 3, 3, (si == SHAPE_CUBE ? J : I).radius, d);
    if (s >= 0) Separate(i, j, s * 0.0078125f, n, n, false);
  }

  lastDepth = 0;
  lastDirection = {0, 0, 0};
  separationPair[0] = separationPair[1] = {0, 0, 0};

  if (si == SHAPE_POB && sj == SHAPE_SPHERE) {
    if (I.pob && IsPob1CollidingSphere2(i, j, I.pob, 0, 0) && lastDepth > t) {
      lastDepth -= t;
      lastDirection = TurnedToward(lastDirection, n);
      Separate(i, j, lastDepth * 0.00390625f, n, lastDirection, false);
    }
  } else if (si == SHAPE_SPHERE && sj == SHAPE_POB) {
    if (J.pob && IsSphere1CollidingPob2(i, j, J.pob, 0, 0) && lastDepth > t) {
      lastDepth -= t;
      lastDirection = TurnedToward(lastDirection, n);
      Separate(i, j, lastDepth * 0.00390625f, lastDirection, n, false);
    }
  } else if ((si == SHAPE_POB && sj == SHAPE_CUBE) || (si == SHAPE_CUBE && sj == SHAPE_POB)) {
    const bool hit = si == SHAPE_POB ? I.pob && IsPob1CollidingCube2(i, j, I.pob, 0, 0)
                                     : J.pob && IsCube1CollidingPob2(i, j, J.pob, 0, 0);
    if (hit && lastDepth > t) {
      lastDepth -= t;
      lastDirection = lastDirection * dot(lastDirection, n);
      Separate(i, j, lastDepth * 0.015625f, n, n, false);
    }
  } else if ((si == SHAPE_POB && sj == SHAPE_POB) || (si == SHAPE_MESH && sj == SHAPE_POB) ||
             (si == SHAPE_POB && sj == SHAPE_MESH)) {
    if (boxes() && lastDepth > t) pushPair(0.015625f, true);
  } else if (si == SHAPE_MESH && sj == SHAPE_MESH) {
    if (IsObject1CollidingObject2(i, j, 0, 0) && lastDepth > t) {
      lastDepth -= t;
      lastDirection.Normalise();
      lastDirection = TurnedToward(lastDirection, n);
      Separate(i, j, lastDepth * 0.0625f, lastDirection, lastDirection, true);
    }
  }
}

// ---- velocity checks --------------------------------------------------------------------

bool CPhysic::IsObjVelocityTooHigh(int body, float time, CVector velocity, CVector) const {
  if (body < 0 || body >= bodyCount || !bodies[body]) return false;
  return velocity.Norme() * time > bodies[body]->radius;
}

bool CPhysic::IsBallVelocityTooHigh(CVector, float radius, float time, CVector velocity, CVector) const {
  return velocity.Norme() * time > radius;
}

bool CPhysic::IsPOBClosingVelocityTooHigh(int, const CPOB* node, float time, CVector velocity, CVector) const {
  if (!node) return false;
  const float D = velocity.Norme() * time;
  return D > node->maxX || D > node->maxY || D > node->maxZ;
}

bool CPhysic::IsPOBVelocityTooHigh(int body, const CPOB* node, float time, CVector velocity, CVector unused) const {
  bool high = false;
  // A list node adds its own test and goes on along `left`; a multi node
  // (no builder makes one) answers nothing.
  for (; node; node = node->left) {
    switch (node->kind) {
      case POB_CLOSING_LIST: high |= IsPOBClosingVelocityTooHigh(body, node, time, velocity, unused); break;
      case POB_CLOSING: return high || IsPOBClosingVelocityTooHigh(body, node, time, velocity, unused);
      case POB_TREE:
        return high || IsPOBVelocityTooHigh(body, node->left, time, velocity, unused) ||
               IsPOBVelocityTooHigh(body, node->right, time, velocity, unused);
      default: return high;
    }
  }
  return high;
}

bool CPhysic::IsSphereTreeVelocityTooHigh(int body, int node, float time, CVector velocity, CVector unused) const {
  if (body < 0 || body >= bodyCount || !bodies[body]) return false;
  const CSphereTree* tree = bodies[body]->sphereTree;
  if (!tree || node < 0 || node >= tree->nb) return false;
  const CSphereTreeNode& s = tree->nodes[node];
  if (s.level <= 1) return velocity.Norme() * time > s.radius;
  bool high = false;
  // Children sit below their parent in the array: the walk ends.
  for (const int16_t c : s.child)
    if (c >= 0 && c < node) high = high || IsSphereTreeVelocityTooHigh(body, c, time, velocity, unused);
  return high;
}
