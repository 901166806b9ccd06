// Joint records, chain building, the numbering of a chain's bodies and
// rows, and the assembly of the joint rows into a chain's system.
#include "physics/joint.h"

#include "foundation/matrixmxn.h"
#include "physics/body.h"

int32_t MOBIL_JOINT_DIM = 4, FIXED_JOINT_DIM = 4, PIVOT_JOINT_DIM = 6, BALL_JOINT_DIM = 3, SPRING_JOINT_DIM = 4,
        FIXED_PIVOT_DIM = 5;

CPhysicJoint::~CPhysicJoint() {
  delete[] rowOffsets;
  delete[] rowCounts;
}

int CPhysicJoint::Rows(int32_t type) {
  switch (type) {
    case JOINT_MOBIL: return MOBIL_JOINT_DIM;
    case JOINT_FIXED: return FIXED_JOINT_DIM;
    case JOINT_PIVOT: return PIVOT_JOINT_DIM;
    case JOINT_BALL: return BALL_JOINT_DIM;
    case JOINT_SPRING:
    case JOINT_FIXED_SPRING: return SPRING_JOINT_DIM;
    case JOINT_FIXED_PIVOT: return FIXED_PIVOT_DIM;
    default: return 0;
  }
}

namespace {

// Entries the body list of the chain from `j` on would hold, with the
// bodies `extraA` and `extraB` (null: none) of a joint to come.
int ListedWith(const CPhysicJoint* j, CPhysicBody* extraA, CPhysicBody* extraB, bool extraFixed) {
  const CPhysicBody* seen[JOINT_MAX_BODIES + 3];
  int n = 0;
  auto add = [&](const CPhysicBody* b, bool fixed) {
    if (!fixed)
      for (int k = 0; k < n; k++)
        if (seen[k] == b) return;
    if (n < JOINT_MAX_BODIES + 3) seen[n] = b;
    n++;
  };
  for (; j; j = j->next) {
    add(j->bodyA, false);
    add(j->bodyB, CPhysicJoint::Fixed(j->type));
  }
  if (extraA) add(extraA, false);
  if (extraB || extraFixed) add(extraB, extraFixed);
  return n;
}

void Anchor(CPhysicBody* b, CVector a) {
  b->jointed = 1;
  a.Normalise();
  b->anchorDirections[b->anchorCount++] = a;
}

}  // namespace

CPhysicJoint* CPhysicJoint::Make(int32_t type, CPhysicBody* A, CPhysicBody* B, CVector anchorA, CVector anchorB,
                                 CVector point, CVector axisA, CVector axisB, float k, const CPhysicJoint* chain) {
  if (Rows(type) == 0 || !A) return nullptr;
  const bool fixed = Fixed(type);
  if (fixed) B = &FIXED;
  if (!B || A == &FIXED || (!fixed && B == &FIXED)) return nullptr;
  if (A->anchorCount >= BODY_MAX_ANCHORS || (!fixed && B->anchorCount >= BODY_MAX_ANCHORS)) return nullptr;
  if (ListedWith(chain, A, fixed ? nullptr : B, fixed) > JOINT_MAX_BODIES) return nullptr;
  CPhysicJoint* j = new CPhysicJoint();
  j->type = type;
  j->bodyA = A;
  j->bodyB = B;
  j->anchorA = anchorA;
  if (!fixed) j->anchorB = anchorB;
  if (fixed) j->fixedPoint = point;
  if (type == JOINT_PIVOT || type == JOINT_FIXED_PIVOT) j->axisA = axisA;
  if (type == JOINT_PIVOT) j->axisB = axisB;
  if (type == JOINT_SPRING || type == JOINT_FIXED_SPRING) {
    j->stiffness = k;
    j->springFactor = 0;
    j->lengthA = anchorA.Norme();
    if (type == JOINT_SPRING) {
      j->lengthB = anchorB.Norme();
      j->restLength = (B->position - A->position).Norme();
    } else {
      j->restLength = (point - A->position).Norme();
    }
  }
  Anchor(A, anchorA);
  if (fixed) FIXED.ownedByJoint = 1;
  else Anchor(B, anchorB);
  return j;
}

static CPhysicJoint* Append(CPhysicJoint* chain, CPhysicJoint* j) {
  if (!j) return nullptr;
  CPhysicJoint* last = chain;
  while (last->next) last = last->next;
  last->next = j;
  return j;
}

#define QOR_JOINT_KIND(chainOp, worldOp, params, ...) \
  CPhysicJoint* CPhysicJoint::chainOp params { return Append(this, Make(__VA_ARGS__, this)); }
#include "physics/joint_kinds.inc"
#undef QOR_JOINT_KIND

int CPhysicJoint::Nbre() {
  int n = 0;
  for (CPhysicJoint* j = this; j; j = j->next) j->index = n++;
  return n;
}

void CPhysicJoint::NbreOp() {
  bodyListCount = 0;
  auto place = [this](CPhysicBody* b, bool search) {
    if (search)
      for (int k = 0; k < bodyListCount; k++)
        if (bodies[k] == b) {
          b->jointSlot = k;
          return;
        }
    // The creating operations keep the list within its room.
    if (bodyListCount >= JOINT_MAX_BODIES) return;
    // The marker's slot is never read (nothing is written for it), and
    // chains on several workers list it: it is left alone.
    if (b != &FIXED) b->jointSlot = bodyListCount;
    bodies[bodyListCount++] = b;
  };
  for (CPhysicJoint* j = this; j; j = j->next) {
    if (!j->bodyA || !j->bodyB) continue;
    place(j->bodyA, true);
    place(j->bodyB, !Fixed(j->type));
  }
}

int CPhysicJoint::setupJacobian() {
  const int n = Nbre();
  NbreOp();
  delete[] rowOffsets;
  delete[] rowCounts;
  rowOffsets = new int32_t[n > 0 ? n : 1];
  rowCounts = new int32_t[n > 0 ? n : 1];
  int rows = 0;
  for (CPhysicJoint* j = this; j; j = j->next) {
    rowOffsets[j->index] = rows;
    rowCounts[j->index] = Rows(j->type);
    rows += rowCounts[j->index];
  }
  nbRows = rows;
  nbBodies = bodyListCount;
  nbJoints = n;
  return nbRows;
}

namespace {

// rX = anchor . R (R's translation row is zero in a rotation matrix).
CVector Lever(const CPhysicBody& b, const CVector& a) { return Rotated(a, b.rotationMatrix); }

// J (rows x 6) into m at (r, c), and -J^T at (c, r).
void PatchBoth(CMatrix_MxN& m, const CMatrix_MxN& J, int r, int c) {
  if (r < 0 || c < 0 || r + J.rows > m.rows || c + J.cols > m.cols || c + J.cols > m.rows || r + J.rows > m.cols)
    return;
  for (int i = 0; i < J.rows; i++)
    for (int k = 0; k < J.cols; k++) {
      m.at(r + i, c + k) = J.at(i, k);
      m.at(c + k, r + i) = -J.at(i, k);
    }
}

// Body X's block of joint j, sign s: +1 for A, -1 for B.
void Block(const CPhysicJoint& j, const CPhysicBody& X, const CVector& anchor, const CVector& axis, float s,
           CMatrix_MxN* J) {
  const CVector r = Lever(X, anchor);
  switch (j.type) {
    case JOINT_MOBIL:
    case JOINT_FIXED: J->Jacobian(r, s); break;
    case JOINT_PIVOT: {
      CVector n = Lever(X, axis);
      J->JacobianPivot(r, n, s);
      break;
    }
    case JOINT_BALL: J->Jacobian3(r, s); break;
    case JOINT_SPRING:
    case JOINT_FIXED_SPRING: J->JacobianSpring(r, s, j.stiffness); break;
    case JOINT_FIXED_PIVOT: J->JacobianPivotFixe(r, Lever(X, axis), s); break;
    default: J->Init(0, 0);
  }
}

}  // namespace

void CPhysicJoint::BodyBlock(bool sideB, CMatrix_MxN* J) const {
  if (sideB) Block(*this, *bodyB, anchorB, axisB, -1, J);
  else Block(*this, *bodyA, anchorA, axisA, 1, J);
}

void CPhysicJoint::BigJacobianPatch(CMatrix_MxN& m, int rowBase, int) {
  CMatrix_MxN J;
  for (CPhysicJoint* j = this; j; j = j->next) {
    if (!j->bodyA || !j->bodyB || Rows(j->type) == 0 || !rowOffsets || j->index >= nbJoints) continue;
    j->bodyA->bodyContactCount = 0;
    if (j->bodyB != &FIXED) j->bodyB->bodyContactCount = 0;
    const int r = rowBase + rowOffsets[j->index];
    j->BodyBlock(false, &J);
    PatchBoth(m, J, r, 6 * j->bodyA->jointSlot);
    if (Fixed(j->type)) continue;
    j->BodyBlock(true, &J);
    PatchBoth(m, J, r, 6 * j->bodyB->jointSlot);
  }
}

int CPhysicJoint::del(CPhysicBody* body) {
  int w = 0;
  for (int k = 0; k < bodyListCount; k++)
    if (bodies[k] != body) bodies[w++] = bodies[k];
  for (int k = w; k < bodyListCount; k++) bodies[k] = nullptr;
  bodyListCount = w;
  return w;
}
