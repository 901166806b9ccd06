#pragma once
// One 3D physics world: the table of bodies it steps, the static collision
// meshes and planes they meet, the joint chains, the per-slot contact and
// event lists and the world's settings. Capacities are fixed; an add past
// them is refused (-1) with a message given once per world.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/maths.h"
#include "mesh/bsp/collisionmesh.h"
#include "physics/body.h"
#include "physics/joint.h"

struct CFace;
struct CMatrix_MxN;
class PhysicThread;

constexpr int PHYSIC_MAX_BODIES = 1024;   // bodies a world steps
constexpr int PHYSIC_BODY_TABLE = 2048;   // room of the body table
constexpr int PHYSIC_MAX_MESHES = 128;
constexpr int PHYSIC_MAX_PLANES = 128;
constexpr int PHYSIC_MAX_JOINTS = 2048;
constexpr int PHYSIC_SLOTS = 32;          // worker slots, 0 being the stepping thread
constexpr int PHYSIC_PAIRS = PHYSIC_MAX_BODIES * PHYSIC_MAX_BODIES;
constexpr int PHYSIC_MAX_ITERATIONS = 1000;
constexpr int MESH_TAG_STRIDE = 16384;    // face tag of collision mesh k: k * 16384

enum : int32_t { CONTACT_PLANE = 1, CONTACT_OBJECT = 2, CONTACT_FACE = 3 };

struct ContactStruct {
  float depth;
  CVector normal;  // unit, toward the body whose contacts the list holds
  CVector point;
  int32_t kind;
  int32_t tag;
};

// A contact that holds a body up (a plane, a mesh face or a body that does
// not move of itself, met while approaching), kept by the contact response
// for the friction of the whole body: its normal impulse, shared among the
// contacts of its kind, and its friction coefficient.
struct ContactSupport {
  CVector normal, point;
  float jn, mu;
};

enum : uint8_t { EVENT_BODY = 1, EVENT_PLANE = 2, EVENT_MESH = 3 };

struct PhysicEvent {
  uint8_t kind;
  uint8_t flags;  // bit 0 always; 4 when |normalSpeed| < 0.1
  CVector point;
  int32_t body;
  int32_t other;
  float normalSpeed;
};

struct MeshParticleContact {
  CVector boxMin{0, 0, 0}, boxMax{0, 0, 0};
  int32_t hits = 0;
  int32_t iterations = 1;
  uint8_t touched = 0;
};

// One slot of a world's fluid particles.
struct CParticle {
  CVector position{0, 0, 0}, stagePosition{0, 0, 0}, previousPosition{0, 0, 0};
  CVector velocity{0, 0, 0}, force{0, 0, 0}, displacement{0, 0, 0}, push{0, 0, 0};
  float mass = 1;
  float age = 0;
  uint8_t active = 0, wind = 0, gravityOn = 1, resting = 0;
  int32_t cellX = 0, cellY = 0, cellZ = 0;
  float timeFactor = 1;
  uint8_t dependency = 1;
  float density = 1;
  CVector pressureGradient{0, 0, 0}, viscosityForce{0, 0, 0};
  float viscosity = 0.2f;
};

constexpr int PARTICLE_MAX = 1048576;
constexpr int PARTICLE_QUARTERS = 4;
// Past this many cells the grid's cells grow instead of multiplying.
constexpr int64_t PARTICLE_MAX_CELLS = int64_t(1) << 24;

class CPhysic;

// A quarter of the particle slots, run by one fluid job: the half-open
// range [first, last) and the pass it runs (1 density, 2 gradient,
// 3 viscosity; 0 when done).
struct ParticleThreadArg {
  CPhysic* world = nullptr;
  int32_t first = 0, last = 0;
  int32_t state = 0;
};

// A collision mesh of the world with the poses it blends between in a step.
struct PhysicMesh {
  CCollisionMesh mesh;
  uint8_t unchanged = 0;  // set by the stepping owner when the object did not move
  CVector fromPosition{0, 0, 0}, fromRotation{0, 0, 0};
  CVector toPosition{0, 0, 0}, toRotation{0, 0, 0};
};

// Scratch of the box and face tests, one per worker slot.
// One worker slot's list, alone on its cache lines: the workers of a phase
// append to their lists at once, and lists side by side in an array would
// share the lines their ends sit on, each append taking the line from the
// other workers.
template <class T>
struct alignas(64) SlotList : std::vector<T> {};

struct alignas(64) SlotScratch {
  float lastDepth = 0;
  CVector lastDirection{0, 0, 0};
};

// What the contact response of one body reads of the others: taken at the
// start of the contact phase, so a body's answer does not depend on which
// bodies were handled before it (on one thread or on many).
struct BodySnapshot {
  CVector position;
  CVector velocity;
  CVector angularVelocity;
};

struct HeightEntry {
  float height;
  int32_t index;
};

// A body's reach along x in the pair sweep, widened past rounding, with
// what the pair test reads of it: its pair radius, margin and predicted
// place.
struct PairReach {
  double lo, hi;
  int32_t index;
  float radius, margin;
  CVector at;
};

// Messages of the world, each given at most once per world.
enum PhysicMessageKind {
  PHMSG_BODIES, PHMSG_MESHES, PHMSG_PLANES, PHMSG_ITERATIONS, PHMSG_INTERVAL, PHMSG_COUNT
};

// Engine tuning shared by every world.
extern float KD, KDa;
extern float CONSTANT_STATIC_VELOCITY, CONSTANT_STATIC_TORQUE;
extern float CONSTANT_STATIC_VELOCITY_SQUARE, CONSTANT_STATIC_TORQUE_SQUARE;
extern CVector DYNAMIC_WIND_FORCE;
extern float COEF_ENVELOPPE;
extern uint8_t PhysicMultithreadToggle;
void SetPhysicWindForce(CVector w);

class CPhysic {
 public:
  uint8_t* pairTable;  // PHYSIC_PAIRS bytes
  uint8_t* linkTable;  // PHYSIC_PAIRS bytes
  uint8_t events = 0;
  int32_t sphereTreeLevel = 3;
  std::vector<PhysicEvent> eventList;
  SlotList<PhysicEvent> eventLists[PHYSIC_SLOTS];
  int32_t stabilization = 1;
  CPhysicJoint* joints[PHYSIC_MAX_JOINTS] = {};
  int32_t jointCount = 0;
  PhysicMesh meshes[PHYSIC_MAX_MESHES];
  MeshParticleContact meshParticleContacts[PHYSIC_MAX_MESHES];
  int32_t meshCount = 0;
  CPhysicBody* bodies[PHYSIC_BODY_TABLE] = {};
  CVector velocitySnapshot[PHYSIC_MAX_BODIES];
  int32_t bodyCount = 0;
  CPlane planes[PHYSIC_MAX_PLANES];
  int32_t planeCount = 0;
  float planeResponse[PHYSIC_MAX_PLANES] = {};
  float planeFriction[PHYSIC_MAX_PLANES] = {};
  float gravity = 9.81f;
  float timeInterval = 1.0f;
  int32_t iterations = 1;
  uint8_t approximateTimeCollision = 0;
  uint8_t approximateTimeCollisionIterations = 0;
  SlotScratch scratch[PHYSIC_SLOTS];
  CVector separationPair[2] = {};
  uint8_t scaleTime = 1;
  SlotList<ContactStruct> contacts[PHYSIC_SLOTS];
  SlotList<ContactSupport> supports[PHYSIC_SLOTS];
  int32_t staticDetermination = 0;
  uint8_t normalOldCode = 0;
  float scaleTimeMul = 16.0f;
  int32_t threadCount = -1;
  int32_t stepIterations = 1;
  float subStepTime = 1.0f;
  int32_t particleCount = 0;
  HeightEntry heightOrder[PHYSIC_MAX_BODIES];
  std::vector<PairReach> pairSweep;  // FindPairs' scratch, kept between steps
  std::vector<float> heightScratch;  // OrderByHeight's scratch
  float fluidViscosity = 0;
  float fluidTemperature = 25;
  float fluidDistance = 5;
  float yDown = -100000.0f;
  // Clear while a step runs on a thread of its own; Reset, Free and the
  // destructor wait for it.
  std::atomic<uint8_t> stepDone{1};
  // The worker pool of threaded steps (physicthread.h), made by the first.
  PhysicThread* pool = nullptr;
  // Bodies whose wake or hitFlag a phase sets, by slot: applied when the
  // phase is over, so no worker writes a body another one owns.
  SlotList<int32_t> wakeMarks[PHYSIC_SLOTS];
  SlotList<int32_t> hitMarks[PHYSIC_SLOTS];
  SlotList<int32_t> linkLater[PHYSIC_SLOTS];  // pairs to Link
  // Fewest marks of a phase that are applied by PHASE_MARKS.
  static constexpr size_t kSharedMarks = 1024;
  uint8_t fixAfterStep = 1;

  // The fluid (fluid.cpp).
  CParticle* particles = nullptr;
  float particleStep = -1;
  float particleMul = -1, particleSaturation = 1000000;
  float particleViscosity = 0.999f, particleViscosityIn = 0.15f, particleViscosityOut = 0.15f;
  int32_t particleSubSteps = 4;
  float particleTimeFactor = 1;
  int32_t gridX = 20, gridY = 20, gridZ = 20;
  float kernelDensity = 0, smoothingRadius = 0, smoothingRadius2 = 0, kernelForce = 0;
  CVector gridMin{0, 0, 0}, gridMax{0, 0, 0};
  float cellSizeX = 0, cellSizeY = 0, cellSizeZ = 0;
  int32_t searchX = 0, searchY = 0, searchZ = 0;
  float restDensity = 1, pressureStiffness = 1;
  ParticleThreadArg particleThreads[PARTICLE_QUARTERS];
  // The grid of the step: the resolution it was built with, and per cell
  // the particles it lists (cellItems[cellStart[k] .. cellStart[k + 1]),
  // lowest slot first). Rebuilt at every step, so a change of resolution
  // never reaches a cell outside it.
  int32_t cellsX = 0, cellsY = 0, cellsZ = 0;
  std::vector<int32_t> cellStart, cellItems, scratchCells;
  // The listed particles' coordinates in the order of cellItems, one array
  // per axis, taken when the grid is built and by the particle stage before
  // each round of the passes (the particles move between the step's
  // sub-steps): the neighbour walk tests them four at a time instead of
  // reading each particle's whole record. Whoever moves particles between
  // a build and the passes gathers them again.
  std::vector<float> cellPX, cellPY, cellPZ;
  // A finer grid over the same gathered coordinates, built with them: cells
  // at least the smoothing radius wide, so a walk reads the 27 cells around
  // a particle instead of the whole reach of the coarse cells, most of
  // which lies outside the radius. Per fine cell (z, then y, then x) its
  // entries in cellItems order: the coordinates at e (one array per axis,
  // tested four at a time), and e, the index into cellItems, with the
  // particle listed there and its coarse cell, so a walk reads no particle
  // record. Good for the radius it was built with (radius2); `on` is false
  // when it cannot serve (no finite positive radius).
  struct FineEntry {
    int32_t e, item, cellX, cellY, cellZ;
  };
  struct FineGrid {
    bool on = false;
    float radius2 = 0;
    double loX = 0, loY = 0, loZ = 0, inverse = 0;
    int32_t nx = 0, ny = 0, nz = 0;
    std::vector<int32_t> start;
    std::vector<float> x, y, z;
    std::vector<FineEntry> entries;
  } fineGrid;
  // The neighbours ParticlesDO's density pass found, which its gradient
  // and viscosity passes read instead of walking the grid again: per
  // quarter the (neighbour, distance) pairs in walk order, and per particle its
  // run in them with the position it was found from. Good for the gather
  // they were found on (gatherCount) and that radius.
  struct NeighbourPair {
    int32_t j;
    float r;
  };
  struct NeighbourRun {
    int32_t quarter, first, count;
    CVector at;
  };
  std::vector<NeighbourPair> neighbourPairs[PARTICLE_QUARTERS];
  std::vector<NeighbourRun> neighbourRuns;
  uint64_t gatherCount = 0, neighboursGather = 0;
  float neighboursRadius2 = 0;

  CPhysic();
  ~CPhysic();
  CPhysic(const CPhysic&) = delete;
  CPhysic& operator=(const CPhysic&) = delete;

  // Settings (stored as given; the step checks iterations and interval).
  void SetGravity(float g) { gravity = g; }
  void SetTimeInterval(float t) { timeInterval = t; }
  void SetIterations(int n) { iterations = n; }
  void enableEvents() { events = 1; }
  void disableEvents() { events = 0; }
  void setStaticDeterminationMethod(int n) { staticDetermination = n; }
  void setAverageStabilization() { stabilization = 0; }
  void setNormalStabilization() { stabilization = 1; normalOldCode = 0; }
  void setNormalOldCodeStabilization() { stabilization = 1; normalOldCode = 1; }
  void setLCPStabilization() { stabilization = 2; }
  void SetApproximateTimeCollision(bool b) { approximateTimeCollision = b; }
  void SetApproximateTimeCollisionIterations(bool b) { approximateTimeCollisionIterations = b; }
  void enableScaleTime() { scaleTime = 1; }
  void disableScaleTime() { scaleTime = 0; }
  void setScaleTimeMul(float m) { scaleTimeMul = m; }

  // Filling the world; each answers the new entry's index, or -1 when the
  // table is full (the world is then unchanged).
  int AddMesh(CObject3D* obj, float response, float friction, int depth);
  int AddPlan(float a, float b, float c, float d, float response, float friction);
  int AddPlanWater(float a, float b, float c, float d, float viscosity, float friction);
  // Takes collision mesh k out of the table once a step on a job is over:
  // its partition is released, the later entries move down by one (their
  // faces' tags renumbered to their new entries) and the mesh object is
  // the caller's again, to free. False, nothing changed, for k outside
  // the table.
  bool DelMesh(int k);
  // The entry that holds obj, -1 when none does.
  int MeshIndex(const CObject3D* obj) const;
  void ResetScenePlanes() { planeCount = 0; }
  int NewObject(CPhysicBody* body) { return NewObject(body, false); }
  int NewObject(CPhysicBody* body, bool jointed);
  int addTemporary(CPhysicBody* body) { return NewObject(body, false); }
  int addTemporary(CPhysicBody* body, bool jointed) { return NewObject(body, jointed); }
  void delTemporary(CPhysicBody* body);
  bool isTemporary(const CPhysicBody* body) const { return IndexProp(body) >= 0; }
  int IndexProp(const CPhysicBody* body) const;
  int numTemporary(const CPhysicBody* body) const { return IndexProp(body); }
  // Clears every joint's pointer to `body` (a body being deleted).
  void ForgetJointBody(const CPhysicBody* body);
  // Appends a joint chain head; -1 when the table is full.
  int AddBaseJointChain(CPhysicJoint* head);
  // A new chain of one joint, stored in the table (AddBaseJoint and its
  // kin, joint_kinds.inc); null when the table is full or the joint is
  // refused (joint.h).
#define QOR_JOINT_KIND(chainOp, worldOp, params, ...) CPhysicJoint* worldOp params;
#include "physics/joint_kinds.inc"
#undef QOR_JOINT_KIND

  // Separation (separation.cpp), which the step does not call: bodies i
  // and j, when they overlap, pushed apart by a small part of the overlap
  // by the rule of their pair of shapes.
  void ApproximateTimeCollision(int i, int j);
  // Whether |velocity| x time is larger than the body's radius, the ball's
  // radius, a half size of the box node, of any box of the tree from the
  // node, or the radius of any bottom sphere of the body's sphere tree
  // from the node. The last vector is not read.
  bool IsObjVelocityTooHigh(int body, float time, CVector velocity, CVector) const;
  bool IsBallVelocityTooHigh(CVector centre, float radius, float time, CVector velocity, CVector) const;
  bool IsPOBClosingVelocityTooHigh(int body, const CPOB* node, float time, CVector velocity, CVector) const;
  bool IsPOBVelocityTooHigh(int body, const CPOB* node, float time, CVector velocity, CVector) const;
  bool IsSphereTreeVelocityTooHigh(int body, int node, float time, CVector velocity, CVector) const;

  // Joint solving (jointsolve.cpp): one sub-step of length h of chain
  // `chain`; hWind divides the wind added to impulse-accumulating bodies.
  void ProcessBaseJoints(int chain, float h, float hWind);
  // Measures relaxLength of every joint that has none yet.
  void PrecalculateBaseJointsRelaxation();

  void SetBit(int k) { pairTable[k] = 1; }
  uint8_t TestBit(int k) const { return pairTable[k]; }
  void SetBitC(int k) { Link(k); }
  uint8_t TestBitC(int k) const { return linkTable[k]; }
  void TagCollisionLinks();
  // Marks a pair in linkTable; ClearLinks clears exactly what was marked.
  void Link(int k) {
    if (!linkTable[k]) linkMarks.push_back(k);
    linkTable[k] = 1;
  }
  void ClearLinks();
  // The paired bodies of each body, read from pairTable, in the contact
  // response's order (highest y first); the step builds them after the
  // height order, direct callers of the contact response after filling the
  // tables.
  void BuildPairLists();

  void Init();
  void Reset();
  void ResetObjsArray();
  void Free();
  void FixProps();
  // Stops the world's worker pool and deletes it (the step makes one anew
  // when it next runs threaded); a world with none is left alone.
  void KillTHs();

  // A step run on a thread of its own brackets itself with these.
  void BeginBackgroundStep() { stepDone.store(0, std::memory_order_release); }
  void EndBackgroundStep();
  void WaitStep();

  // The step (step.cpp).
  void CalculateScene();
  void Calculate(CPhysicBody* body, float dt);
  void ProcessBodyTime(int i, int slot);
  void ProcessBodyStateUpdate(int u, int slot);
  // One body's integration over the sub-step and its velocity snapshot;
  // run by the step or by a worker in PHASE_MOVES.
  void IntegrateBody(int i);
  // The broad phase's pairs of one entry of its sweep (PHASE_SWEEP).
  void SweepPairs(size_t e);
  // Threaded, what follows body i's integration in the same job: its wake
  // mark cleared and, when no joint moves a body before the wake-ups, its
  // snapshot taken (as WakeBodies would take them).
  void AfterIntegration(int i);
  // Threaded, body i's matrices and integration (PHASE_MOVES); a body that
  // places a mesh is listed in meshPlacers[slot] instead.
  void MoveBodyShared(int i, int slot);
  // Threaded, body i's share of the sub-step after the wake-up test: its
  // wake-up, its next forces (ResetForces) and its snapshot for the
  // contacts (the springs after it change forces only) (PHASE_PREPARE_CONTACTS).
  void PrepareContacts(int i);
  // Threaded, body i's correction (ProcessBodyTime, below the fall limit)
  // and its state put back when it left the finite numbers (PHASE_CORRECTIONS).
  void CorrectBody(int i, int slot);

  // Contact response (response.cpp).
  void ProcessBodyCollisions(int i, int slot);

  // Dispatch and contact records (dispatch.cpp).
  int IsObj1CollidingObj2(int i1, int i2, int append, int slot);
  int IsThereCollision(CPhysicBody* a, CPhysicBody* b);

  // Bodies against collision-mesh faces, and two mesh bodies face against
  // face (faces.cpp). `mesh` indexes the world's meshes.
  int IsObjCollidingMesh(int body, int mesh, int append, int slot);
  int IsObject1CollidingObject2(int i1, int i2, int append, int slot);
  int IsBallCollidingFace(const CVector& centre, float radius, CFace* face, int append, int slot);
  int IsBallCollidingFace(const CVector& centre, float radius, CFace* face, int append, int slot, float a, float b,
                          float c, float d);
  int IsSphereTreeCollidingFace(int body, int node, CFace* face, int append, int slot);
  int IsPOBCollidingFace(int body, CPOB* node, CFace* face, int append, int slot);
  int IsPobClosingCollidingFace(int body, CPOB* box, CFace* face, int append, int slot);
  bool TrivialTestPobFace(int body, CPOB* box, CFace* face);
  int EdgeCollisionFace(CObject3D* mesh, int a, int b, CFace* face, int kind, int tag, int append, int slot);
  int SegmentCollisionFace(CObject3D* mesh, const CVector& p, const CVector& q, CFace* face, int kind, int tag,
                           int append, int slot);
  int PropGenEdgeCollisionFace(int body, CFace* face, int kind, int tag, int append, int slot);
  int ObjectFacesCollisionIntermediate(CFace* A, CFace* B, int other, int append, int slot);
  int ObjectFacesCollisionIntermediate2(CFace* A, CFace* B, int other, int append, int slot);
  int FacesCollisionIntermediate(CFace* A, CFace* B, bool useB, int append, int slot);
  int IsFaceCollidingFace(CFace* A, CFace* B, int append, int slot);

  // Sphere, ball and cylinder tests (spheres.cpp).
  int IsSphere1CollidingSphere2(int i1, int i2, int append, int slot);
  int IsBall1CollidingSphere2(int i1, int i2, CVector centre, float r, int append, int slot);
  int IsSphere1CollidingBall2(int i1, int i2, CVector centre, float r, int append, int slot);
  int IsBall1CollidingBall2(int i1, int i2, CVector c1, float r1, CVector c2, float r2, int append, int slot);
  int IsCylinder1CollidingBall2(int i1, int i2, CVector centre, float r, int append, int slot);
  int IsBall1CollidingCylinder2(int i1, int i2, CVector centre, float r, int append, int slot);
  int IsCylinder1CollidingCylinder2(int i1, int i2, int append, int slot);
  // A cylinder against one box node of body 2's tree, the same from the box
  // body's side, and the walks over the tree (cylinderboxes.cpp).
  int IsCylinder1CollidingPobClosing2(int i1, int i2, CPOB* B, int append, int slot);
  // A fluid particle's segment P0 -> P1 against a world plane, a static
  // collision mesh, a body by its shape, a ball (a pre-test, nothing
  // appended), a sphere, a cylinder, the root box of a box tree, a mesh
  // body, one face and one quad (particles.cpp). mode 1 appends contacts
  // of depth 0 to list `list`; 1 when something was met.
  // The fluid: slots, constants, the three neighbour passes of one particle
  // and the step's stages (fluid.cpp). ParticlesInit answers 0 for a count
  // below 0 or above PARTICLE_MAX or one it cannot allocate, else 1.
  int ParticlesInit(int n);
  void ParticlesFree();
  int ParticlesAdd(const CVector& position, const CVector& velocity, float mass, bool replace);
  int ParticlesAdd(const CVector& position, const CVector& velocity, float mass, float viscosity, bool replace);
  void SetConstantsSPH(float radius);
  void CalculateDensityParticle(int i);
  void CalculateGradientParticle(int i);
  void CalculateViscosityParticle(int i);
  void ParticlesThreads();
  void ParticlesDO(int phase);
  void ParticlesThreadsEnd();
  void BuildParticleGrid();
  void GatherCellPositions();
  void BuildFineGrid();
  void ParticlePushes();
  void ParticleStage();
  void ParticleSurfaces(const CParticle& p, bool count);
  void HoldParticle(CParticle& p);
  int ParticleCollisionPlane(const CVector& P0, const CVector& P1, int plane, int mode, int list);
  int ParticleCollisionMesh(const CVector& P0, const CVector& P1, int mesh, CCollisionMesh* M, int mode, int list);
  int ParticleCollisionProp(const CVector& P0, const CVector& P1, int body, int mode, int list);
  int ParticleCollisionBall(const CVector& P0, const CVector& P1, const CVector& centre, float radius);
  int ParticleCollisionSphere(const CVector& P0, const CVector& P1, int body, int mode, int list);
  int ParticleCollisionCylinder(const CVector& P0, const CVector& P1, int body, int mode, int list);
  int ParticleCollisionPob(const CVector& P0, const CVector& P1, int body, CPOB* pob, int mode, int list);
  int ParticleCollisionObject(const CVector& P0, const CVector& P1, int body, int mode, int list);
  int ParticleCollisionFace(const CVector& P0, const CVector& P1, CFace* F, int kind, int tag, int mode, int list);
  int ParticleCollisionQuad(const CVector& P0, const CVector& P1, const CVector& Q0, const CVector& Q1,
                            const CVector& Q2, const CVector& Q3, const CVector& n, int kind, int tag, int mode,
                            int list);
  // A cylinder body against one collision-mesh face (faces.cpp).
  int IsCylinderCollidingFace(int body, CFace* face, int append, int slot);
  int IsPobClosing1CollidingCylinder2(int i1, int i2, CPOB* B, int append, int slot);
  int IsCylinder1CollidingPob2(int i1, int i2, CPOB* N, int append, int slot);
  int IsPob1CollidingCylinder2(int i1, int i2, CPOB* N, int append, int slot);

  // Cube tests (cubes.cpp).
  int IsCube1CollidingCube2(int i1, int i2, int append, int slot);
  int IsCube1CollidingSphere2(int i1, int i2, int append, int slot);
  int IsSphere1CollidingCube2(int i1, int i2, int append, int slot);

  // One box against a box, a cube, a sphere or a ball (boxes.cpp).
  int IsPobClosing1CollidingPobClosing2(int i1, int i2, CPOB* A, CPOB* B, int append, int slot);
  int IsPobClosing1CollidingCube2(int i1, int i2, CPOB* A, int append, int slot);
  int IsPobClosing1CollidingSphere2(int i1, int i2, CPOB* A, int append, int slot);
  int IsPobClosing1CollidingBall2(int i1, int i2, CPOB* A, const CVector& centre, float radius, int append,
                                  int slot);

  // Walks of box trees (pobwalk.cpp).
  int IsPob1CollidingPob2(int i1, int i2, CPOB* P1, CPOB* P2, int append, int slot, int depth);
  int IsPobTree1CollidingPobTree2(int i1, int i2, CPOB* P1, CPOB* P2, int append, int slot, int depth);
  int IsPobMulti1CollidingPobTree2(int i1, int i2, CPOB* M, CPOB* T, int append, int slot, int depth);
  int IsPobTree1CollidingPobMulti2(int i1, int i2, CPOB* T, CPOB* M, int append, int slot, int depth);
  int IsPobMulti1CollidingPobMulti2(int i1, int i2, CPOB* M1, CPOB* M2, int append, int slot, int depth);
  int IsPob1CollidingCube2(int i1, int i2, CPOB* P, int append, int slot);
  int IsCube1CollidingPob2(int i1, int i2, CPOB* P, int append, int slot);
  int IsPob1CollidingSphere2(int i1, int i2, CPOB* P, int append, int slot);
  int IsSphere1CollidingPob2(int i1, int i2, CPOB* P, int append, int slot);

  // Sphere-tree walks (spheretrees.cpp); nodes are indices into the trees.
  int IsSphereTree1CollidingSphereTree2(int i1, int i2, int a, int b, int append, int slot, int depth);
  int IsSphereTree1CollidingSphere2(int i1, int i2, int a, int append, int slot);
  int IsSphere1CollidingSphereTree2(int i1, int i2, int b, int append, int slot);
  int IsCylinder1CollidingSphereTree2(int i1, int i2, int b, int append, int slot);
  int IsSphereTree1CollidingCylinder2(int i1, int i2, int a, int append, int slot);
  int IsSphereTreeCollidingPlane(int body, int node, int plane, int append, int slot);
  // Box shapes of body i1 against the tree of body i2 from node b, and
  // the reverse (contacts turned toward the tree's body 1).
  int IsPob1CollidingSphereTree2(int i1, int i2, CPOB* P, int b, int append, int slot);
  int IsPobClosing1CollidingSphereTree2(int i1, int i2, CPOB* P, int b, int append, int slot);
  int IsPobMulti1CollidingSphereTree2(int i1, int i2, CPOB* P, int b, int append, int slot);
  int IsPobTree1CollidingSphereTree2(int i1, int i2, CPOB* P, int b, int append, int slot);
  int IsSphereTree1CollidingPob2(int i1, int i2, int a, CPOB* P, int append, int slot);

  // Plane tests, volume and inertia (planes.cpp).
  int IsObjCollidingPlane(int body, int plane, int append, int slot);
  int IsCylinderCollidingPlane(int body, int plane, int append, int slot);
  int IsPOBCollidingPlane(int body, CPOB* node, int plane, int append, int slot);
  int IsPOBClosingCollidingPlane(int body, CPOB* box, int plane, int append, int slot);
  int IsBallCollidingPlane(const CVector& centre, float radius, int plane, int append, int slot);
  int IsPobSphere(const CVector& centre, float radius, const CVector& half, const CMatrix& box,
                  float boxRadius) const;
  float VolumObjUnderPlane(int body, int plane) const;
  float CalculateVolumePOB(const CPOB* node) const;
  void CalculateMatriceInertiePOB(const CPOB* node, CMatrix* inertia, float density) const;

  // The position, velocity and spin of body k as the running phase reads them.
  const BodySnapshot& Seen(int k) const { return snapshot[k]; }
  // Body i's partners of the last BuildPairLists.
  const int32_t* PairsBegin(int i) const { return pairList.data() + pairStart[i]; }
  const int32_t* PairsEnd(int i) const { return pairList.data() + pairStart[i + 1]; }
  void TakeSnapshot();
  // What a phase marked for later (wake, hitFlag, links), applied at its end.
  void ApplyMarks();
  // The marks of slot s, applied by a job of PHASE_MARKS.
  void ApplyMarksOf(int s);
  // Body i's partners, in the contact order, appended to pairRuns[slot]
  // (PHASE_PAIR_ROWS; BuildPairLists joins the runs).
  void PairRow(int i, int slot);
  void Say(PhysicMessageKind kind, const char* text);
  // A warning of a step. Inside a phase shared with the workers it waits,
  // and the stepping thread logs it when the phase ends (TellWaiting): the
  // log's sink is the program's own (the player's console, a test's
  // record) and runs on no worker.
  void Tell(const char* text);
  void TellWaiting();

 private:
  CPhysicJoint* StoreChain(CPhysicJoint* head);
  // Contacts of list `slot` from `first` on turned to face the other body
  // and to name `tag`: a test run with its bodies exchanged.
  void TurnContactsFrom(int slot, size_t first, int tag);
  void AppendParticleContact(const CVector& normal, const CVector& point, int kind, int tag, int list);
  // Body j moves by -s a and body i by +s b; a resting body stays when
  // keepResting is set.
  void Separate(int i, int j, float s, const CVector& a, const CVector& b, bool keepResting);
  PhysicThread& Pool();
  // Each phase of a sub-step: on the pool when threaded, else in order on
  // slot 0 (the corrections: threaded, PHASE_CORRECTIONS of SharedWakeToCorrections).
  void RunContacts(int n);
  void RunWakeUps(int n);
  void RunCorrections(int n);
  void RunJoints(float h);
  // The phases of CalculateScene, in order: the step's start, the pairs
  // that may touch, the impulses as forces, the height order; then each
  // sub-step's moving meshes, the bodies' matrices, the integration, the
  // joints, the wake-ups, the next forces (gravity, springs) and, after the
  // contacts and corrections, the bodies put back that left the finite
  // numbers; last the step's end.
  struct StepStart {
    CVector position, velocity, angularVelocity;
    CQuaternion orientation;
  };
  void StartStep();
  // `orderMeanwhile`: threaded, OrderByHeight runs during the sweep.
  void FindPairs(int n, float T, bool orderMeanwhile);
  void TestPair(int i, int j);
  void ImpulsesToForces(int n, float h);
  void OrderByHeight(int n);
  void MoveMeshesPartWay(float v);
  void MoveBodies(int n);
  void MoveBody(int i, bool shared);
  void KeepJointedStart(CPhysicBody& b);
  SlotList<int32_t> meshPlacers[PHYSIC_SLOTS];  // threaded, MoveBodies' mesh bodies by slot
  void StepJoints(int n, float h);
  void WakeBodies(int n);
  void ResetForces(int n);
  void ResetForce(int i);
  void SpringForces(int N);
  void RestoreNonFinite(int n, const std::vector<StepStart>& start);
  void RestoreBody(int i, const StepStart& start);
  // Threaded, each sub-step's phases after the integration: PHASE_PREPARE_CONTACTS,
  // the springs, the contacts, then PHASE_CORRECTIONS.
  void SharedWakeToCorrections(int n, int N);
  std::vector<StepStart> stepStart;  // the bodies at the step's start
  bool snapshotAtIntegration = false;  // AfterIntegration takes the snapshot
  void EndStep(int n);
  // The phases of ProcessBodyCollisions: the contacts gathered, their
  // impulses, a fluid body's forces, the buoyancy of water.
  void GatherContacts(int i, int slot, bool& hitBody, bool& hitStatic, int& nBody, int& nStatic);
  void ContactImpulses(int i, int slot, const CVector& v, const CVector& omega, int nBody, int nStatic);
  void FluidForces(int i, const CVector& v);
  void Buoyancy(int i, const CVector& v);
  bool VelocitySolve(CPhysicJoint& head, CMatrix_MxN& A, CMatrix_MxN& b, float h, float hWind);
  void FreeAdvance(CPhysicJoint& head, float h, float hWind);
  bool PositionSolve(CPhysicJoint& head, CMatrix_MxN& A, CMatrix_MxN& b, float h);
  void Relax(CPhysicJoint& head);
  int BoxTreeWalk(int i1, int i2, CPOB* P, int b, int append, int slot, int depth);
  int PobTreeWalk(int i1, int i2, CPOB* P, int b, int append, int slot, int depth);
  int SphereTreeFace(int body, int node, CFace* face, int append, int slot, int depth);
  int PobFace(int body, CPOB* node, CFace* face, int append, int slot, int depth);
  int FacePair(CFace* A, CFace* B, int other, int append, int slot, float sign);
  int Reversed(int owner, int append, int slot, int result, size_t before);

 private:
  BodySnapshot snapshot[PHYSIC_MAX_BODIES];
  std::vector<int32_t> linkMarks;
  std::vector<int32_t> pairStart;  // body i's partners: pairList[pairStart[i] .. pairStart[i + 1])
  std::vector<int32_t> pairList;
  int32_t pairRank[PHYSIC_MAX_BODIES];  // each body's place in the height order
  std::vector<int32_t> pairRowCount;    // threaded, each row's partners
  SlotList<int32_t> pairRuns[PHYSIC_SLOTS];
  bool said[PHMSG_COUNT] = {};
  // Set by the first chain without a finite solution, on whichever
  // thread solves it.
  std::atomic<uint8_t> jointSolveReported{0};
  std::mutex waitingLock;
  std::vector<const char*> waiting;  // the warnings of the shared phase that runs
};
