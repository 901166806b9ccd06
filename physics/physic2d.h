#pragma once
// The 2D world: balls and outlines of segments falling along -y, static
// outlines they collide with, and joints (pins to a fixed point, pins
// between bodies, pivots and springs) gathered in groups that each sub-step
// solves as one linear system. Everything runs on the calling thread.
//
// Capacities are fixed; an add past them, or into a group outside the
// table, is refused (null or -1) and changes nothing.
#include <cstdint>

#include "foundation/list.h"

struct CMatrix_MxN;

constexpr int PH2D_WORLDS = 16;
constexpr int PH2D_MAX_BODIES = 16384;  // of each table, static and dynamic
constexpr int PH2D_GROUPS = 64;
constexpr int PH2D_GROUP_JOINTS = 32;
constexpr int PH2D_MAX_CONTACTS = 1024;
constexpr int PH2D_MAX_ITERATIONS = 1000;

enum : int32_t { BODY2D_BALL = 1, BODY2D_OUTLINE = 2 };
enum : int32_t { BODY2D_STATIC = 1, BODY2D_DYNAMIC = 2 };

// One segment of an outline: in the body frame, and in the world as the
// last calculate placed it.
struct CSeg2D {
  float bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  // The crossing of this segment with `other` (world coordinates): the
  // point, the other's unit normal and the larger distance of this
  // segment's ends from the other's line. False when they don't cross.
  bool intersection(const CSeg2D& other, float* x, float* y, float* nx, float* ny, float* depth) const;
};

struct CPhysicObject2D {
  int32_t kind = BODY2D_OUTLINE;
  int32_t mode = BODY2D_DYNAMIC;
  CList<CSeg2D> segments;
  float x = 0, y = 0;
  float prevX = 0, prevY = 0;
  float vx = 0, vy = 0;
  float ax = 0, ay = 0;
  float fx = 0, fy = 0;
  float dx = 0, dy = 0;
  float w = 0, vw = 0, prevW = 0, aw = 0;
  float mass = 0;
  float responseTerm = 0;
  float R = 0;
  float friction = 0.2f;
  float restitution = 0.3f;
  float elasticity = 0;
  int32_t code = 0;
  int32_t fixed = 0;
  float minX = 100000, minY = 100000, maxX = -100000, maxY = -100000;
  int32_t collided = 0;
  uint8_t sleeping = 0;
  int32_t wakeCount = 1;
  uint8_t groundContact = 0;
  uint8_t objectContact = 0;
  float invInertia[2][2] = {{0, 0}, {0, 0}};
  uint8_t jointed = 0;
  float momentum = 8.0f;
  int32_t jointGroup = -1;
  int32_t noGroupCollision = 0;
  int32_t solverIndex = 0;

  CPhysicObject2D() = default;
  CPhysicObject2D(const CPhysicObject2D&) = delete;
  CPhysicObject2D& operator=(const CPhysicObject2D&) = delete;

  // Appends a segment, stored from (x2, y2) to (x1, y1).
  void add(float x1, float y1, float x2, float y2);
  // These change the outline in the body frame; the world segments become
  // the base ones.
  void translate(float dx, float dy);
  void rotate(float degrees);
  void scale(float sx, float sy);
  // Centres the base outline's bounding box on the body origin.
  void center();
  void free() { segments.Free(); }
  // World segments, inverse inertia and response term for this sub-step.
  void calculate();

  // The body-frame point (px, py) in the world.
  void ToWorld(float px, float py, float* wx, float* wy) const;

 private:
  void Bounds();
  void CopyBaseToWorld();
};

struct CPhysicJoint2D {
  CPhysicObject2D* bodyA = nullptr;
  CPhysicObject2D* bodyB = nullptr;  // null for a joint to a fixed point
  float worldX = 0, worldY = 0;
  float anchorAX = 0, anchorAY = 0;
  float anchorBX = 0, anchorBY = 0;
  uint8_t fixe = 0;
  uint8_t spring = 0;
  uint8_t pivot = 0;
  float stiffness = 0;
  float restLength = 0;
  float stretch = 0;
  float limit = -1;

  // A new matrix (release with delete): 2 x 3 for a fixed joint, else 2 x 6
  // with bodyA's columns first. The argument is not used.
  CMatrix_MxN* BigJacobian(int) const;
  // What scripts read as the joint's type: 0 fixed, 2 spring, else 1.
  int Type() const { return fixe ? 0 : (spring ? 2 : 1); }
};

struct CPhysic2D {
  float gravity;
  float tolerance;
  float contactX[PH2D_MAX_CONTACTS];
  float contactY[PH2D_MAX_CONTACTS];
  float contactNX[PH2D_MAX_CONTACTS];
  float contactNY[PH2D_MAX_CONTACTS];
  int32_t contactCode[PH2D_MAX_CONTACTS];
  float contactDepth[PH2D_MAX_CONTACTS];
  int32_t contactCount;
  // Contacts of a pass that found the buffer full; they are dropped.
  int32_t contactsDropped;
  int32_t iterations;
  CPhysicObject2D* dynamics[PH2D_MAX_BODIES];
  CPhysicObject2D* statics[PH2D_MAX_BODIES];
  int32_t dynamicCount, staticCount;
  float velocityPrecision;
  float torquePrecision;
  CPhysicJoint2D joints[PH2D_GROUPS][PH2D_GROUP_JOINTS];
  int32_t jointCount[PH2D_GROUPS];
  int32_t groupCount;
  int32_t currentGroup;

  CPhysic2D();
  ~CPhysic2D() { free(); }
  CPhysic2D(const CPhysic2D&) = delete;
  CPhysic2D& operator=(const CPhysic2D&) = delete;

  void free();
  void reset();
  void calculate();

  // The new body, also the last slot of its table; null when it is full.
  CPhysicObject2D* addStatic();
  CPhysicObject2D* addDynamic();
  CPhysicObject2D* addDynamicBall(float r);
  // Removes the body of the slot with every joint that names it; false for
  // a slot not in use.
  bool delStatic(int slot);
  bool delDynamic(int slot);

  static void getRelativeVector(float x, float y, float ox, float oy, float a, float* rx, float* ry);

  // Joints in currentGroup; the joint's number in the group, or -1 when the
  // group is outside the table or full, or a body is missing or not one of
  // this world's dynamic bodies.
  int addJointFixe(CPhysicObject2D* body, float x, float y, float limit = -1);
  int addJoint(CPhysicObject2D* a, CPhysicObject2D* b, float x, float y, float limit = -1);
  int addPivot(CPhysicObject2D* a, CPhysicObject2D* b, float x, float y, float limit = -1);
  int addSpring(CPhysicObject2D* a, CPhysicObject2D* b, float x, float y, float k, float limit = -1);
  // Each removes at most one joint of currentGroup, closing the gap.
  void delJoint(CPhysicObject2D* body);
  void delJoint(CPhysicObject2D* a, CPhysicObject2D* b);
  void delJoint(int index);

  // Collision tests (physic2d_collide.cpp): contacts of A against B
  // appended to the buffer; true when any was.
  bool collision(CPhysicObject2D* A, CPhysicObject2D* B);
  bool collisionballball(CPhysicObject2D* A, CPhysicObject2D* B);
  bool collisionballa(CPhysicObject2D* A, CPhysicObject2D* B);
  bool collisionballb(CPhysicObject2D* A, CPhysicObject2D* B);

  // One step of dt seconds in `iterations` sub-steps (physic2d_step.cpp).
  void process(float dt);

 private:
  CPhysicObject2D* Store(CPhysicObject2D** table, int32_t* count, CPhysicObject2D* body, bool dynamic);
  bool Remove(CPhysicObject2D** table, int32_t* count, int slot, bool dynamic);
  bool IsDynamic(const CPhysicObject2D* b) const;
  int AddJointRecord(CPhysicObject2D* a, CPhysicObject2D* b, float x, float y, float limit,
                     void (*fill)(CPhysicJoint2D&));
  void DropJoint(int group, int index);
  void Append(float x, float y, float nx, float ny, float depth, int32_t code);
  bool BallAgainstOutline(const CPhysicObject2D& ball, const CPhysicObject2D& outline, float side, int32_t code);
  // Sub-step parts (physic2d_step.cpp).
  void FreeMotion(float h);
  void SolveGroup(int g, float h);
  void GatherForces(float dt);
  void Springs();
  void FirstPass(float h);
  void Respond(CPhysicObject2D& b, int nS, int nD, float h);
  void PullBack();
  void SecondPass();
  // Contacts of dynamic body i, slack as in the candidate sweep.
  bool Touches(int i, float slack);
};

// The 16 worlds of the scripts, built before the registry starts; PH2D is
// the one the 2D built-ins work on. The player's shutdown empties them.
extern CPhysic2D PH2Ds[PH2D_WORLDS];
extern CPhysic2D* PH2D;
// Empties every world, last first (the player's shutdown).
void FreePH2Ds();
