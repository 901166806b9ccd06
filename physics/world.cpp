#include "physics/world.h"

#include <utility>

#include "foundation/log.h"
#include "physics/physicthread.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "mesh/object3d.h"

float KD = 2.0f;
float KDa = 4.0f;
float CONSTANT_STATIC_VELOCITY = 0;
float CONSTANT_STATIC_TORQUE = 0;
float CONSTANT_STATIC_VELOCITY_SQUARE = 0;
float CONSTANT_STATIC_TORQUE_SQUARE = 0;
CVector DYNAMIC_WIND_FORCE{0, 0, 0};
float COEF_ENVELOPPE = 0;
uint8_t PhysicMultithreadToggle = 1;

void SetPhysicWindForce(CVector w) { DYNAMIC_WIND_FORCE = w; }

CPhysic::CPhysic() : pairTable(new uint8_t[PHYSIC_PAIRS]()), linkTable(new uint8_t[PHYSIC_PAIRS]()) {
  for (auto& l : contacts) l.reserve(64);
  for (CPlane& p : planes) p.Init(0, 0, 0, 0);
  for (CVector& v : velocitySnapshot) v = {0, 0, 0};
}

CPhysic::~CPhysic() {
  Free();
  KillTHs();
  delete[] pairTable;
  delete[] linkTable;
}

void CPhysic::KillTHs() {
  WaitStep();
  delete pool;
  pool = nullptr;
}

void CPhysic::Say(PhysicMessageKind kind, const char* text) {
  if (said[kind]) return;
  said[kind] = true;
  qor::log_text("physics", qor::LogLevel::Warning, text);
}

void CPhysic::Tell(const char* text) {
  if (pool && pool->Sharing()) {
    std::lock_guard<std::mutex> hold(waitingLock);
    waiting.push_back(text);
    return;
  }
  qor::log_text("physics", qor::LogLevel::Warning, text);
}

void CPhysic::TellWaiting() {
  std::vector<const char*> texts;
  {
    std::lock_guard<std::mutex> hold(waitingLock);
    texts.swap(waiting);
  }
  for (const char* t : texts) qor::log_text("physics", qor::LogLevel::Warning, t);
}

void CPhysic::EndBackgroundStep() {
  stepDone.store(1, std::memory_order_release);
  stepDone.notify_all();
}

void CPhysic::WaitStep() {
  while (!stepDone.load(std::memory_order_acquire)) stepDone.wait(0, std::memory_order_acquire);
}

int CPhysic::AddMesh(CObject3D* obj, float response, float friction, int depth) {
  if (meshCount >= PHYSIC_MAX_MESHES) {
    Say(PHMSG_MESHES, "a world holds at most 128 collision meshes: the mesh is not added");
    return -1;
  }
  if (!obj) return -1;
  const int k = meshCount;
  obj->Calculate();
  PhysicMesh& m = meshes[k];
  m.mesh.Init(obj, response, friction, depth);
  for (int f = 0; f < obj->nFaces; f++) obj->Faces[f].tag = k * MESH_TAG_STRIDE;
  obj->Moved = 0;
  for (int v = 0; v < obj->nVertices; v++)
    if (obj->Vertices[v].Calc.y + 10 > yDown) yDown = obj->Vertices[v].Calc.y + 10;
  m.fromPosition = m.toPosition = obj->Coo;
  m.fromRotation = m.toRotation = obj->Rot;
  meshCount = k + 1;
  return k;
}

int CPhysic::MeshIndex(const CObject3D* obj) const {
  for (int k = 0; obj && k < meshCount; k++)
    if (meshes[k].mesh.object == obj) return k;
  return -1;
}

bool CPhysic::DelMesh(int k) {
  if (k < 0 || k >= meshCount) return false;
  WaitStep();
  meshes[k].mesh.ortho.clean();
  meshes[k].mesh.ortho.Free();
  // The emptied entry travels to the end; each moved mesh's faces name
  // their new entry.
  for (int i = k; i + 1 < meshCount; i++) {
    PhysicMesh& a = meshes[i];
    PhysicMesh& b = meshes[i + 1];
    a.mesh.Swap(b.mesh);
    std::swap(a.unchanged, b.unchanged);
    std::swap(a.fromPosition, b.fromPosition);
    std::swap(a.fromRotation, b.fromRotation);
    std::swap(a.toPosition, b.toPosition);
    std::swap(a.toRotation, b.toRotation);
    std::swap(meshParticleContacts[i], meshParticleContacts[i + 1]);
    if (CObject3D* o = a.mesh.object)
      for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag -= MESH_TAG_STRIDE;
  }
  PhysicMesh& last = meshes[meshCount - 1];
  last.mesh.object = nullptr;
  last.mesh.initialised = false;
  last.mesh.actualised = false;
  last.unchanged = 0;
  meshParticleContacts[meshCount - 1] = MeshParticleContact{};
  meshCount--;
  return true;
}

int CPhysic::AddPlan(float a, float b, float c, float d, float response, float friction) {
  if (planeCount >= PHYSIC_MAX_PLANES) {
    Say(PHMSG_PLANES, "a world holds at most 128 planes: the plane is not added");
    return -1;
  }
  const int k = planeCount;
  planes[k].Init(a, b, c, d);
  planes[k].Normalise();
  planeResponse[k] = response;
  planeFriction[k] = friction;
  planeCount = k + 1;
  return k;
}

int CPhysic::AddPlanWater(float a, float b, float c, float d, float viscosity, float friction) {
  return AddPlan(a, b, c, d, -viscosity, friction);
}

int CPhysic::NewObject(CPhysicBody* body, bool jointed) {
  if (!body) return -1;
  if (bodyCount >= PHYSIC_MAX_BODIES) {
    Say(PHMSG_BODIES, "a world steps at most 1024 bodies: the body is not added");
    return -1;
  }
  const int k = bodyCount;
  bodies[k] = body;
  body->index = k;
  body->jointed = jointed ? 1 : 0;
  body->support = nullptr;
  body->world = this;
  bodyCount = k + 1;
  TakeSnapshot();
  float best = 0;
  for (int j = 0; j < k; j++) {
    CPhysicBody* o = bodies[j];
    if (o->jointed) continue;
    if (IsObj1CollidingObj2(k, j, 0, 0) == 1 && o->radius > best) {
      body->support = o;
      best = o->radius;
    }
  }
  if (body->position.y + 10 > yDown) yDown = body->position.y + 10;
  return k;
}

int CPhysic::IndexProp(const CPhysicBody* body) const {
  for (int i = 0; i < bodyCount; i++)
    if (bodies[i] == body) return i;
  return -1;
}

void CPhysic::delTemporary(CPhysicBody* body) {
  WaitStep();  // a body deleted while its world steps on another thread waits for the step
  const int i = IndexProp(body);
  if (i < 0) return;
  bodies[i] = bodies[bodyCount - 1];
  bodies[i]->index = i;
  bodyCount--;
  bodies[bodyCount] = nullptr;
  for (int j = 0; j < bodyCount; j++)
    if (bodies[j]->support == body) bodies[j]->support = nullptr;
  if (body->world == this && IndexProp(body) < 0) body->world = nullptr;
}

int CPhysic::AddBaseJointChain(CPhysicJoint* head) {
  if (!head || jointCount >= PHYSIC_MAX_JOINTS) return -1;
  joints[jointCount] = head;
  return jointCount++;
}

void CPhysic::ForgetJointBody(const CPhysicBody* body) {
  WaitStep();
  for (int c = 0; c < jointCount; c++)
    for (CPhysicJoint* j = joints[c]; j; j = j->next) {
      if (j->bodyA == body) j->bodyA = nullptr;
      if (j->bodyB == body) j->bodyB = nullptr;
    }
}

// The creating operations check the table's room before they make the
// joint, so storing it cannot fail.
CPhysicJoint* CPhysic::StoreChain(CPhysicJoint* head) {
  if (head) joints[jointCount++] = head;
  return head;
}

#define QOR_JOINT_KIND(chainOp, worldOp, params, ...)                                          \
  CPhysicJoint* CPhysic::worldOp params {                                                       \
    return jointCount < PHYSIC_MAX_JOINTS ? StoreChain(CPhysicJoint::Make(__VA_ARGS__, nullptr)) : nullptr; \
  }
#include "physics/joint_kinds.inc"
#undef QOR_JOINT_KIND

void CPhysic::TagCollisionLinks() {
  for (int c = 0; c < jointCount; c++)
    for (CPhysicJoint* j = joints[c]; j; j = j->next) {
      if (!j->bodyA || !j->bodyB) continue;
      const int a = IndexProp(j->bodyA), b = IndexProp(j->bodyB);
      if (a < 0 || b < 0) continue;
      Link(a * PHYSIC_MAX_BODIES + b);
      Link(b * PHYSIC_MAX_BODIES + a);
    }
}

void CPhysic::Init() {
  for (int i = 0; i < bodyCount; i++) {
    bodies[i]->ResetWoQ();
    bodies[i]->InertiaTensor();
  }
}

// Deletes every chain; anchor bodies that the joints own go with them, once.
static void ReleaseJointChains(CPhysic& w) {
  std::vector<CPhysicBody*> released;
  for (int c = 0; c < w.jointCount; c++) {
    CPhysicJoint* j = w.joints[c];
    while (j) {
      CPhysicJoint* next = j->next;
      CPhysicBody* b = j->bodyB;
      if (b && b != &FIXED && b->ownedByJoint) {
        bool seen = false;
        for (CPhysicBody* r : released) seen = seen || r == b;
        if (!seen) {
          released.push_back(b);
          if (b->world) b->world->delTemporary(b);
          delete b;
        }
      }
      delete j;
      j = next;
    }
    w.joints[c] = nullptr;
  }
  w.jointCount = 0;
}

// Bodies listed here forget this world, so their deletion later does not
// reach back into a table that no longer holds them.
static void ForgetBodies(CPhysic& w) {
  for (int i = 0; i < w.bodyCount; i++)
    if (w.bodies[i]->world == &w) w.bodies[i]->world = nullptr;
  w.bodyCount = 0;
}

void CPhysic::Reset() {
  WaitStep();
  yDown = -100000.0f;
  for (int k = 0; k < meshCount; k++) {
    meshes[k].mesh.ortho.clean();
    meshes[k].mesh.ortho.Free();
  }
  meshCount = 0;
  ForgetBodies(*this);
  planeCount = 0;
  ReleaseJointChains(*this);
}

void CPhysic::ResetObjsArray() {
  WaitStep();
  ForgetBodies(*this);
  ReleaseJointChains(*this);
}

void CPhysic::Free() {
  Reset();
  ParticlesFree();
}

void CPhysic::FixProps() {
  for (int i = 0; i < bodyCount; i++) bodies[i]->Fix();
}

void CPhysic::TakeSnapshot() {
  for (int i = 0; i < bodyCount; i++) {
    const CPhysicBody* b = bodies[i];
    snapshot[i] = {b->position, b->velocity, b->angularVelocity};
  }
}

void CPhysic::ClearLinks() {
  for (int32_t k : linkMarks) linkTable[k] = 0;
  linkMarks.clear();
  for (auto& l : linkLater) {
    for (int32_t k : l) linkTable[k] = 0;
    l.clear();
  }
}

void CPhysic::ApplyMarksOf(int s) {
  for (int32_t k : wakeMarks[s]) std::atomic_ref<uint8_t>(bodies[k]->wake).store(1, std::memory_order_relaxed);
  for (int32_t k : hitMarks[s]) std::atomic_ref<int32_t>(bodies[k]->hitFlag).store(1, std::memory_order_relaxed);
  for (int32_t k : linkLater[s]) std::atomic_ref<uint8_t>(linkTable[k]).store(1, std::memory_order_relaxed);
  wakeMarks[s].clear();
  hitMarks[s].clear();
}

namespace {

// Row i's partners appended to `out`, sorted by their place in the height
// order. A row is mostly zeros: eight entries at a time until one is set.
void AppendPairRow(const uint8_t* table, const int32_t* rank, int n, int i, std::vector<int32_t>& out) {
  const size_t first = out.size();
  const uint8_t* row = table + (size_t)i * PHYSIC_MAX_BODIES;
  for (int j = 0; j < n;) {
    uint64_t eight = 1;
    if (j + 8 <= n) std::memcpy(&eight, row + j, 8);
    if (eight == 0) {
      j += 8;
      continue;
    }
    if (row[j] && j != i) out.push_back(j);
    j++;
  }
  std::sort(out.begin() + (std::ptrdiff_t)first, out.end(), [&](int32_t a, int32_t b) { return rank[a] < rank[b]; });
}

}  // namespace

void CPhysic::PairRow(int i, int slot) {
  const size_t before = pairRuns[slot].size();
  AppendPairRow(pairTable, pairRank, bodyCount, i, pairRuns[slot]);
  pairRowCount[(size_t)i] = (int32_t)(pairRuns[slot].size() - before);
}

// Threaded, the rows are a worker phase: each run of consecutive rows
// gathers into its own slot's list, and the runs joined in order give the
// one-thread lists.
void CPhysic::BuildPairLists() {
  const int n = bodyCount;
  for (int e = 0; e < n; e++) pairRank[heightOrder[e].index] = e;
  pairStart.assign(n + 1, 0);
  pairList.clear();
  if (PhysicMultithreadToggle != 0 && (size_t)n >= PhysicThread::SharedFrom(PHASE_PAIR_ROWS)) {
    PhysicThread& p = Pool();
    pairRowCount.assign((size_t)n, 0);
    p.ClearLists(PHASE_PAIR_ROWS);
    for (auto& r : pairRuns) r.clear();
    for (int i = 0; i < n; i++) p.Add(PHASE_PAIR_ROWS, i);
    p.RunPhase(PHASE_PAIR_ROWS);
    for (int r = 0; r < PHYSIC_MAX_WORKERS; r++) {
      int32_t at = (int32_t)pairList.size();
      for (const int32_t i : p.lists[PHASE_PAIR_ROWS - 1][r]) {
        pairStart[(size_t)i] = at;
        at += pairRowCount[(size_t)i];
      }
      pairList.insert(pairList.end(), pairRuns[r].begin(), pairRuns[r].end());
    }
  } else {
    for (int i = 0; i < n; i++) {
      pairStart[(size_t)i] = (int32_t)pairList.size();
      AppendPairRow(pairTable, pairRank, n, i, pairList);
    }
  }
  pairStart[(size_t)n] = (int32_t)pairList.size();
}
