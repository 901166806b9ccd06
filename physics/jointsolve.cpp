// Joint chains, one sub-step at a time: a velocity pass (one linear solve
// of [[M, -J^T], [J, 0]] for the chain's new velocities, or a free advance
// of each body for skeleton chains), a position pass (a second solve for
// the displacements that bring the anchors together, or relaxation sweeps
// on the bodies' distances), and the rest test.
#include <cmath>

#include "foundation/log.h"
#include "foundation/matrixmxn.h"
#include "physics/chainsystem.h"
#include "physics/motion.h"
#include "physics/world.h"

namespace {

constexpr float kSlow = 0.01f;
constexpr int kSweeps = 16;
constexpr float kPairShare = 1.0f / 30.0f;
constexpr float kFixedShare = 0.05f;

bool Movable(const CPhysicBody* b) { return !b->ownedByJoint; }

CVector WorldAnchor(const CPhysicBody& b, const CVector& a) { return b.position + Rotated(a, b.rotationMatrix); }

// ω' = ω - d (ω . a) a: the joint friction along the friction axis.
CVector Damped(const CPhysicBody& b) {
  const CVector& a = b.frictionAxis;
  return b.angularVelocity - a * (b.jointFriction * b.angularVelocity.dot(a));
}

CVector ForceWithWind(const CPhysicBody& b, float hWind) {
  return b.accumulateImpulse ? b.force + DYNAMIC_WIND_FORCE * (1.0f / hWind) : b.force;
}

void Put(CMatrix_MxN& b, int row, const CVector& v) {
  b.data[row] = v.x;
  b.data[row + 1] = v.y;
  b.data[row + 2] = v.z;
}

CVector Get(const CMatrix_MxN& x, int row) { return {x.data[row], x.data[row + 1], x.data[row + 2]}; }

// The diagonal blocks: the identity for an immovable body, the world
// inertia transposed and the mass for a movable one.
void MassBlocks(const CPhysicJoint& H, CMatrix_MxN& A) {
  for (int k = 0; k < H.bodyListCount; k++) {
    const CPhysicBody& b = *H.bodies[k];
    const int o = 6 * k;
    if (!Movable(&b)) {
      for (int i = 0; i < 6; i++) A.at(o + i, o + i) = 1;
      continue;
    }
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) A.at(o + i, o + j) = b.inertiaWorld.m[4 * j + i];
    for (int i = 3; i < 6; i++) A.at(o + i, o + i) = b.mass;
  }
}

// The springs' rows and their transposed columns emptied before SpringRows
// writes what they hold. A spring acts on its bodies through the step's
// spring force, which the velocity solve takes with the other forces, and
// through its row only for the share of that force the sub-step cannot
// follow (SpringRow). Held as point rows asked to be zero, a spring would
// keep its anchors moving together (its bodies could not move along it,
// the force would be taken up by the multipliers), and position rows set
// by the stretch would pull the bodies toward each other with no work done
// for it: a swinging spring gained a third of its energy. As a force, the
// spring is measured at the end of each sub-step and moves its bodies in
// the next (velocity first, then position by the new velocity), an
// integration whose energy oscillates within a fraction of a percent and
// does not drift.
void ClearSpringRows(const CPhysicJoint& H, CMatrix_MxN& A, int bodyRows) {
  for (const CPhysicJoint* j = &H; j; j = j->next) {
    if (!CPhysicJoint::Spring(j->type) || j->index >= H.nbJoints || !H.rowOffsets) continue;
    const int r = bodyRows + H.rowOffsets[j->index];
    for (int i = r; i < r + CPhysicJoint::Rows(j->type) && i < A.rows; i++)
      for (int c = 0; c < A.cols; c++) A.at(i, c) = A.at(c, i) = 0;
  }
}

// The springs' rows as the reduced solve builds them (SpringRow): the
// first row sigma u on A's linear columns and -sigma u on B's, its
// transpose negated in the bodies' rows, a 1 on its diagonal.
void SpringRows(const CPhysicJoint& H, CMatrix_MxN& A, int bodyRows, float h, int iterations) {
  for (const CPhysicJoint* j = &H; j; j = j->next) {
    CVector u;
    float sigma = 0;
    if (j->index >= H.nbJoints || !H.rowOffsets || !SpringRow(*j, h, iterations, &u, &sigma)) continue;
    const int r = bodyRows + H.rowOffsets[j->index];
    if (r >= A.rows) continue;
    const bool twoBodies = !CPhysicJoint::Fixed(j->type);
    for (int side = 0; side < (twoBodies ? 2 : 1); side++) {
      const int c = 6 * (side ? j->bodyB : j->bodyA)->jointSlot + 3;
      if (c < 3 || c + 3 > bodyRows) continue;
      const float s = side ? -sigma : sigma;
      const float e[3] = {s * u.x, s * u.y, s * u.z};
      for (int i = 0; i < 3; i++) {
        A.at(r, c + i) = e[i];
        A.at(c + i, r) = -e[i];
      }
    }
    A.at(r, r) = 1;
  }
}

// A joint row that is all zero (a twist row of an anchor at the centre)
// asks for nothing: its multiplier is 0. Its diagonal entry gets a 1 so the
// elimination meets no zero pivot there.
void SettleEmptyRows(CMatrix_MxN& A, int from) {
  for (int r = from; r < A.rows; r++) {
    bool empty = true;
    for (int c = 0; c < A.cols && empty; c++) empty = A.at(r, c) == 0.0f;
    if (empty) A.at(r, r) = 1;
  }
}

// The chain's system solved through its joint rows, or, when a body's mass
// block has no inverse, in full: A sized, its mass blocks and joint rows
// written, then eliminated. The solution, or null when there is none or it
// is not finite.
CMatrix_MxN* Solve(CPhysicJoint& H, CMatrix_MxN& A, const CMatrix_MxN& b, float h, int iterations) {
  const int bodyRows = 6 * H.bodyListCount;
  bool inverted = false;
  CMatrix_MxN* x = SolveChainReduced(H, b, &inverted, h, iterations);
  if (!inverted) {
    A.Init(b.rows, b.rows);
    MassBlocks(H, A);
    H.BigJacobianPatch(A, bodyRows, 0);
    ClearSpringRows(H, A, bodyRows);
    SpringRows(H, A, bodyRows, h, iterations);
    SettleEmptyRows(A, bodyRows);
    x = A.ResolveAXB(b);
  }
  if (!x) return nullptr;
  for (int r = 0; r < bodyRows; r++)
    if (!std::isfinite(x->data[r])) {
      delete x;
      return nullptr;
    }
  return x;
}

// Bending limits: a joint whose lever arms are more than `limit` away from
// pointing in opposite directions bends body A's friction axis. Fixed kinds
// have no second arm: their limits are ignored.
void BendFrictionAxes(CPhysicJoint& H) {
  for (CPhysicJoint* j = &H; j; j = j->next) {
    if (!(j->limit > 0) || CPhysicJoint::Fixed(j->type) || !j->bodyA || !j->bodyB) continue;
    const CVector rA = Rotated(j->anchorA, j->bodyA->rotationMatrix);
    const CVector rB = Rotated(j->anchorB, j->bodyB->rotationMatrix);
    const float la = rA.Norme(), lb = rB.Norme();
    if (!(la > SMALLF && lb > SMALLF)) continue;
    const float theta = std::acos(-rA.dot(rB) / (la * lb));
    if (!(theta > j->limit)) continue;
    CVector u = cross(rA, rB);
    u.Normalise();
    j->bodyA->frictionAxis += u * (theta - j->limit);
  }
}

// The joint rows of the velocity solve. A body turning at w carries its
// anchor, at lever arm r, along a curve: over h the anchor moves by
// h (v + w x r) + (h^2 / 2) w x (w x r). The point rows of the velocity
// solve hold the first term; asked to be zero, the anchors of a swinging
// joint part by the second every sub-step, and the position pass, which
// moves positions and leaves velocities, brings them back without turning
// the velocities to the joint's new tangent: a pendulum loses a tenth of
// its amplitude over 20 periods. The point rows ask instead for the
// velocity whose motion keeps the anchors where they are, curve included;
// the position pass then corrects only what the sub-step leaves over.
void BendingRows(CPhysicJoint& H, CMatrix_MxN& b, float h) {
  const int n = H.bodyListCount;
  auto bend = [h](const CPhysicBody& X, const CVector& anchor) {
    if (!Movable(&X)) return CVector{0, 0, 0};
    const CVector r = Rotated(anchor, X.rotationMatrix);
    return cross(X.angularVelocity, cross(X.angularVelocity, r)) * (0.5f * h);
  };
  for (CPhysicJoint* j = &H; j; j = j->next) {
    if (!j->bodyA || !j->bodyB || j->index >= H.nbJoints || !H.rowOffsets) continue;
    const int r = 6 * n + H.rowOffsets[j->index];
    if (r + CPhysicJoint::Rows(j->type) > b.rows || CPhysicJoint::Spring(j->type)) continue;
    if (CPhysicJoint::Fixed(j->type)) Put(b, r, CVector{0, 0, 0} - bend(*j->bodyA, j->anchorA));
    else Put(b, r, bend(*j->bodyB, j->anchorB) - bend(*j->bodyA, j->anchorA));
  }
}

// The state of a chain's movable bodies at the start of the sub-step, put
// back when a solve has no finite answer.
struct Saved {
  CVector position, velocity, angularVelocity;
  CQuaternion orientation;
};

}  // namespace

bool CPhysic::VelocitySolve(CPhysicJoint& H, CMatrix_MxN& A, CMatrix_MxN& b, float h, float hWind) {
  BendFrictionAxes(H);
  const int n = H.bodyListCount;
  for (int k = 0; k < n; k++) {
    const CPhysicBody& B = *H.bodies[k];
    if (!Movable(&B)) continue;
    Put(b, 6 * k, Damped(B) * B.inertiaWorld + B.torque * h);
    Put(b, 6 * k + 3, B.velocity * B.mass + ForceWithWind(B, hWind) * h);
  }
  BendingRows(H, b, h);
  CMatrix_MxN* x = Solve(H, A, b, h, stepIterations);
  if (!x) return false;
  for (int k = 0; k < n; k++) {
    CPhysicBody& B = *H.bodies[k];
    if (!Movable(&B)) continue;
    // The bodies move at the solved velocities: moved at the velocities
    // of before the solve, a swinging chain would gain energy every
    // sub-step (by (w h)^2 of its swing), a pendulum's amplitude growing
    // by a sixth over 20 periods.
    B.resting = 0;
    B.angularVelocity = Get(*x, 6 * k);
    B.velocity = Get(*x, 6 * k + 3);
    B.position += B.velocity * h;
    B.orientation = Turned(B.orientation, B.angularVelocity, h);
  }
  delete x;
  return true;
}

void CPhysic::FreeAdvance(CPhysicJoint& H, float h, float hWind) {
  for (int k = 0; k < H.bodyListCount; k++) {
    CPhysicBody& B = *H.bodies[k];
    if (!Movable(&B)) continue;
    B.previousPosition = B.position;
    B.previousVelocity = B.velocity;
    B.previousAngularVelocity = B.angularVelocity;
    B.previousOrientation = B.orientation;
    const CVector v = B.velocity, w = B.angularVelocity;
    B.position += v * h;
    B.predicted = B.position;
    B.velocity = (v * B.mass + ForceWithWind(B, hWind) * h) * B.inverseMass;
    B.orientation = Turned(B.orientation, w, h);
    if (B.staticCountdown <= staticDetermination) B.staticCountdown = staticDetermination;
    B.angularVelocity = (Damped(B) * B.inertiaWorld + B.torque * h) * B.inverseInertiaWorld;
    B.stepVelocity = B.velocity;
    B.stepOrientation = B.orientation;
    B.stepAngularVelocity = B.angularVelocity;
    B.stepDisplacement = B.position - B.previousPosition;
  }
}

bool CPhysic::PositionSolve(CPhysicJoint& H, CMatrix_MxN& A, CMatrix_MxN& b, float h) {
  const int n = H.bodyListCount;
  for (CPhysicJoint* j = &H; j; j = j->next) {
    if (!j->bodyA || !j->bodyB || j->index >= H.nbJoints || !H.rowOffsets) continue;
    const int r = 6 * n + H.rowOffsets[j->index];
    if (r + CPhysicJoint::Rows(j->type) > b.rows) continue;
    const CVector WA = WorldAnchor(*j->bodyA, j->anchorA);
    switch (j->type) {
      case JOINT_MOBIL:
      case JOINT_PIVOT:
      case JOINT_BALL: Put(b, r, WorldAnchor(*j->bodyB, j->anchorB) - WA); break;
      case JOINT_FIXED:
      case JOINT_FIXED_PIVOT: Put(b, r, j->fixedPoint - WA); break;
      default: break;  // the springs ask for no correction of their own (SpringRow)
    }
  }
  CMatrix_MxN* x = Solve(H, A, b, h, stepIterations);
  if (!x) return false;
  for (int k = 0; k < n; k++) {
    CPhysicBody& B = *H.bodies[k];
    if (!Movable(&B)) continue;
    B.position += Get(*x, 6 * k + 3);
    B.orientation = Turned(B.orientation, Get(*x, 6 * k), 1.0f);
  }
  delete x;
  return true;
}

void CPhysic::Relax(CPhysicJoint& H) {
  for (int sweep = 0; sweep < kSweeps; sweep++)
    for (CPhysicJoint* j = &H; j; j = j->next) {
      if (!j->bodyA || !j->bodyB) continue;
      CPhysicBody& A = *j->bodyA;
      // Bodies at the same place have no direction to move along: the
      // joint sits out that sweep.
      if (!CPhysicJoint::Fixed(j->type)) {
        CPhysicBody& B = *j->bodyB;
        const CVector d = B.position - A.position;
        const float L = d.Norme();
        if (!(L > 0)) continue;
        const float f = (L - j->relaxLength) * kPairShare / L;
        A.position += d * f;
        B.position = B.position - d * f;
      } else {
        const CVector d = j->fixedPoint - A.position;
        const float L = d.Norme();
        if (!(L > 0)) continue;
        A.position += d * ((L - j->relaxLength) * kFixedShare / L);
      }
    }
}

void CPhysic::ProcessBaseJoints(int chain, float h, float hWind) {
  if (chain < 0 || chain >= jointCount || !joints[chain]) return;
  CPhysicJoint& H = *joints[chain];
  H.NbreOp();
  bool anyMovable = false;
  // The fixed-world marker is listed by chains on several workers; nothing
  // of it is read, so nothing of it is written.
  for (int k = 0; k < H.bodyListCount; k++) {
    CPhysicBody& B = *H.bodies[k];
    if (&B == &FIXED) continue;
    B.frictionAxis = B.angularVelocity;
    B.frictionAxis.Normalise();
    B.bodyContactCount = 0;
    anyMovable = anyMovable || Movable(&B);
  }
  // The chain's own rows as the step last numbered them; a chain changed
  // since (or never numbered) is numbered now.
  if (anyMovable && (H.Nbre() != H.nbJoints || H.nbBodies != H.bodyListCount || !H.rowOffsets)) H.setupJacobian();
  if (anyMovable) {
    Saved saved[JOINT_MAX_BODIES];
    for (int k = 0; k < H.bodyListCount; k++) {
      const CPhysicBody& B = *H.bodies[k];
      saved[k] = {B.position, B.velocity, B.angularVelocity, B.orientation};
    }
    const int N = 6 * H.bodyListCount + H.nbRows;
    // Kept per thread between chains and sub-steps: a chain of the same size
    // reuses the arrays instead of allocating them again. The full system A
    // is only sized when it must be solved in full.
    thread_local CMatrix_MxN A, b;
    b.Init(N, 1);
    bool solved = true;
    if (H.skeleton) FreeAdvance(H, h, hWind);
    else solved = VelocitySolve(H, A, b, h, hWind);
    if (solved) {
      b.Zero();
      for (int k = 0; k < H.bodyListCount; k++)
        if (Movable(H.bodies[k])) RefreshMatrices(*H.bodies[k]);
      if (H.relaxation) Relax(H);
      else solved = PositionSolve(H, A, b, h);
    }
    bool finite = solved;
    for (int k = 0; k < H.bodyListCount && finite; k++) {
      const CPhysicBody& B = *H.bodies[k];
      finite = Finite(B.position) && Finite(B.velocity) && Finite(B.angularVelocity) && Finite(B.orientation);
    }
    if (!finite) {
      // No finite answer: the chain's bodies stay at their sub-step start.
      for (int k = 0; k < H.bodyListCount; k++) {
        CPhysicBody& B = *H.bodies[k];
        if (!Movable(&B)) continue;
        B.position = saved[k].position;
        B.velocity = saved[k].velocity;
        B.angularVelocity = saved[k].angularVelocity;
        B.orientation = saved[k].orientation;
        RefreshMatrices(B);
      }
      if (!jointSolveReported.exchange(1))
        Tell("a joint chain had no finite solution: its bodies keep their state of the sub-step's start");
    }
  }
  for (int k = 0; k < H.bodyListCount; k++) {
    CPhysicBody& B = *H.bodies[k];
    if (&B == &FIXED) continue;
    B.hitFlag = 0;
    if (!Movable(&B) || B.velocity.Norme() > kSlow || B.angularVelocity.Norme() > kSlow || B.accumulateImpulse)
      continue;
    if (B.staticCountdown < 1) B.resting = 1;
    else B.staticCountdown--;
  }
}

void CPhysic::PrecalculateBaseJointsRelaxation() {
  for (int c = 0; c < jointCount; c++)
    for (CPhysicJoint* j = joints[c]; j; j = j->next) {
      if (!(j->relaxLength < 0) || !j->bodyA || !j->bodyB) continue;
      j->relaxLength = CPhysicJoint::Fixed(j->type) ? (j->bodyA->position - j->fixedPoint).Norme()
                                                    : (j->bodyA->position - j->bodyB->position).Norme();
    }
}
