#pragma once
// One joint and one link of a joint chain. The step reads the links and the
// spring fields; the joints' rows and their solving come with the solver.
#include <cstdint>

#include "foundation/maths.h"

struct CPhysicBody;

enum : int32_t {
  JOINT_MOBIL = 1, JOINT_FIXED = 2, JOINT_PIVOT = 3, JOINT_BALL = 4,
  JOINT_SPRING = 5, JOINT_FIXED_PIVOT = 6, JOINT_FIXED_SPRING = 7,
};

struct CPhysicJoint {
  int32_t type = 0;
  CPhysicBody* bodyA = nullptr;
  CPhysicBody* bodyB = nullptr;  // FIXED for the kinds held to a world point
  CPhysicJoint* next = nullptr;
  CVector fixedPoint{0, 0, 0};
  float stiffness = 1.0f;
  float restLength = 0;
  float springLength = 0;
  float springFactor = 0;
  int32_t* rowOffsets = nullptr;  // new[]
  int32_t* rowCounts = nullptr;   // new[]
};
