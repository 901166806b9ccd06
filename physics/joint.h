#pragma once
// Joints and joint chains. A chain is a singly linked list of joints; its
// first joint, the head, also carries the chain's solver data: the list of
// its bodies (each once, the fixed-world marker once per fixed joint) and
// the first row and the row count of each joint in the chain's system.
//
// Every creating operation refuses (answers null, chain and bodies
// unchanged) a kind outside 1..7, a missing body, a chain that would list
// more than 32 bodies and a body whose 32 anchor directions are taken.
#include <cstdint>

#include "foundation/maths.h"

struct CPhysicBody;
struct CMatrix_MxN;

enum : int32_t {
  JOINT_MOBIL = 1, JOINT_FIXED = 2, JOINT_PIVOT = 3, JOINT_BALL = 4,
  JOINT_SPRING = 5, JOINT_FIXED_PIVOT = 6, JOINT_FIXED_SPRING = 7,
};

// Constraint rows of each kind.
extern int32_t MOBIL_JOINT_DIM, FIXED_JOINT_DIM, PIVOT_JOINT_DIM, BALL_JOINT_DIM, SPRING_JOINT_DIM, FIXED_PIVOT_DIM;

constexpr int JOINT_MAX_BODIES = 32;  // entries of a chain's body list

struct CPhysicJoint {
  int32_t type = 0;
  int32_t index = 0;
  // Head only: the chain as setupJacobian last numbered it.
  int32_t nbBodies = 0;
  int32_t nbJoints = 0;
  CPhysicBody* bodies[JOINT_MAX_BODIES] = {};
  int32_t bodyListCount = 0;
  CVector fixedPoint{0, 0, 0};
  CVector axisA{0, 0, 0};
  CVector axisB{0, 0, 0};
  CPhysicBody* bodyA = nullptr;
  CPhysicBody* bodyB = nullptr;  // FIXED for the kinds held to a world point
  CVector anchorA{0, 0, 0};
  CVector anchorB{0, 0, 0};
  CPhysicJoint* next = nullptr;
  int32_t* rowOffsets = nullptr;  // head: new[], one per joint
  int32_t* rowCounts = nullptr;   // head: new[], one per joint
  int32_t nbRows = 0;
  float stiffness = 1.0f;
  float lengthA = 0;
  float lengthB = 0;
  float springLength = 0;
  float restLength = 0;
  float springFactor = 0;
  float limit = -1;
  uint8_t skeleton = 0;
  uint8_t threaded = 0;
  int32_t relaxation = 0;
  float relaxLength = -1;

  CPhysicJoint() = default;
  ~CPhysicJoint();
  CPhysicJoint(const CPhysicJoint&) = delete;
  CPhysicJoint& operator=(const CPhysicJoint&) = delete;

  // Chain operations (AddJoint, Fixe and their kin, joint_kinds.inc): a new
  // joint linked after the last one of this chain; null when refused.
#define QOR_JOINT_KIND(chainOp, worldOp, params, ...) CPhysicJoint* chainOp params;
#include "physics/joint_kinds.inc"
#undef QOR_JOINT_KIND
  // Any of the seven kinds, by its arguments (B is ignored for the fixed
  // kinds); what the named operations above and the world's call.
  static CPhysicJoint* Make(int32_t type, CPhysicBody* A, CPhysicBody* B, CVector anchorA, CVector anchorB,
                            CVector point, CVector axisA, CVector axisB, float k, const CPhysicJoint* chain);

  // Writes index 0, 1, ... along the chain; the number of joints.
  int Nbre();
  // Rebuilds the head's body list and each listed body's jointSlot.
  void NbreOp();
  // Numbers the joints, lists the bodies, (re)allocates and fills the row
  // tables; answers nbRows.
  int setupJacobian();
  // Writes every joint's blocks J and -J^T into the chain's square system
  // m, the joint rows from rowBase on.
  void BigJacobianPatch(CMatrix_MxN& m, int rowBase, int unused);
  // This joint's rows in body A's six columns (sign +1) or, sideB, in body
  // B's (sign -1): the block BigJacobianPatch writes for that body.
  void BodyBlock(bool sideB, CMatrix_MxN* J) const;
  // Removes every entry equal to `body` from the body list; the new count.
  int del(CPhysicBody* body);

  // Rows of a kind; 0 for a value outside 1..7.
  static int Rows(int32_t type);
  static bool Fixed(int32_t type) {
    return type == JOINT_FIXED || type == JOINT_FIXED_PIVOT || type == JOINT_FIXED_SPRING;
  }
  // The spring kinds act on their bodies through the step's spring force;
  // the chain solves hold their rows empty (jointsolve.cpp).
  static bool Spring(int32_t type) { return type == JOINT_SPRING || type == JOINT_FIXED_SPRING; }
};
