// One physics step: the broad phase, then `stepIterations` sub-steps that
// move the collision meshes, integrate the bodies, wake resting ones, gather
// forces, answer contacts (lowest bodies first) and correct positions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/log.h"
#include "mesh/object3d.h"
#include "physics/motion.h"
#include "physics/physicthread.h"
#include "physics/world.h"

namespace {

// Rows 0..n-1, columns 0..n-1 of a pair table: no other entry is read.
void ClearPairs(uint8_t* table, int n) {
  for (int i = 0; i < n; i++) std::memset(table + i * PHYSIC_MAX_BODIES, 0, n);
}

void Advance(CPhysicBody& b, float dt) {
  const CVector v = b.velocity, w = b.angularVelocity;
  b.position += v * dt;
  b.velocity = v + b.force * (b.inverseMass * dt);
  b.predicted = b.position;
  b.orientation = Turned(b.orientation, w, dt);
  b.angularAcceleration = b.torque * b.inverseInertiaWorld;
  b.angularVelocity = w + b.angularAcceleration * dt;
}

void Stop(CPhysicBody& b) {
  b.force = b.torque = b.velocity = b.angularVelocity = {0, 0, 0};
  b.predicted = b.position;
}

}  // namespace

void CPhysic::Calculate(CPhysicBody* body, float dt) {
  CPhysicBody& b = *body;
  b.previousPosition = b.position;
  b.previousVelocity = b.velocity;
  b.previousAngularVelocity = b.angularVelocity;
  b.previousOrientation = b.orientation;
  const bool slow = b.velocity.NormeCarree() <= CONSTANT_STATIC_VELOCITY_SQUARE &&
                    b.angularVelocity.NormeCarree() <= CONSTANT_STATIC_TORQUE_SQUARE &&
                    b.impulse.NormeCarree() <= SMALLF;
  if (slow) {
    if (b.staticCountdown < 1) {
      Stop(b);
      b.resting = 1;
    } else {
      b.staticCountdown--;
      b.resting = 0;
      Advance(b, dt);
    }
  } else if (!b.resting) {
    Advance(b, dt);
    if (b.staticCountdown < staticDetermination) b.staticCountdown = staticDetermination;
  } else {
    Stop(b);
    b.resting = 0;
  }
  b.stepVelocity = b.velocity;
  b.stepOrientation = b.orientation;
  b.stepAngularVelocity = b.angularVelocity;
  b.stepDisplacement = b.position - b.previousPosition;
}

void CPhysic::ProcessBodyStateUpdate(int u, int slot) {
  CPhysicBody& b = *bodies[u];
  if (b.resting) {
    for (int m = 0; m < meshCount; m++) {
      const CObject3D* o = meshes[m].mesh.object;
      if (o && o->Moved && IsObjCollidingMesh(u, m, 0, slot) == 1) wakeMarks[slot].push_back(u);
    }
    return;
  }
  for (const int32_t* pj = PairsBegin(u); pj != PairsEnd(u); pj++) {
    CPhysicBody& o = *bodies[*pj];
    if (!o.resting) continue;
    if (b.jointed && o.jointed && b.group == o.group) continue;
    if (IsObj1CollidingObj2(u, *pj, 0, slot) != 0) wakeMarks[slot].push_back(*pj);
  }
}

void CPhysic::ProcessBodyTime(int i, int slot) {
  CPhysicBody& b = *bodies[i];
  if ((b.contactFlags & 2) && !b.resting && b.support) {
    const float d = (b.predicted - b.previousPosition).Norme();
    float f;
    if (d >= SMALLF2) {
      f = b.stepDisplacement.Norme() / d;
      if (f > 1) f = 1;
      if (f < SMALLF) {
        // The body stops where it met the other one. The contact force
        // already gathered answers its approach speed; that speed goes back
        // in through the force, so the body leaves at the bounce speed and
        // not at the whole rebound impulse on top of a stop.
        b.force += b.velocity * (b.mass / subStepTime);
        b.torque += (b.angularVelocity * b.inertiaWorld) * (1.0f / subStepTime);
        b.velocity = b.angularVelocity = {0, 0, 0};
        f = 0.2f;
      } else {
        f = f * 0.42857146f + 0.5714286f;
        if (f < 0.2f) f = 0.2f;
      }
    } else {
      f = 0.7f;
    }
    b.position = b.previousPosition + b.stepDisplacement * f;
    b.orientation.Slerp(b.previousOrientation, b.stepOrientation, f);
  }
  std::vector<ContactStruct>& list = contacts[slot];
  if (pairTable[i * PHYSIC_MAX_BODIES + i] && (b.contactFlags & 1)) {
    auto push = [&] {
      float S = 0;
      CVector D{0, 0, 0};
      for (const ContactStruct& c : list) {
        S += f_abs(c.depth);
        D += c.normal * c.depth;
      }
      const float l = D.Norme();
      if (S > SMALLF && l > 0) b.position += D * (0.05f * S / l);
    };
    for (int p = 0; p < planeCount; p++) {
      if (!(planeResponse[p] > 0)) continue;
      list.clear();
      if (IsObjCollidingPlane(i, p, 1, slot) == 1) push();
    }
    for (int m = 0; m < meshCount; m++) {
      if (!(meshes[m].mesh.response > 0)) continue;
      list.clear();
      if (IsObjCollidingMesh(i, m, 1, slot) == 1) push();
    }
  }
  list.clear();
}

// The fall limit: 20 beyond the lowest point of the collision meshes (their
// greatest y), 20 when there are none.
static float FallLimit(float greatest) { return (greatest < -10000.0f ? 0.0f : greatest) + 20.0f; }

// The step's start: the mesh contacts reset, the pair table cleared, the
// particles' grid and threads, every physics mesh at its target with the
// fall limit under the highest.
void CPhysic::StartStep() {
  for (int m = 0; m < meshCount; m++) {
    MeshParticleContact& c = meshParticleContacts[m];
    c.hits = 0;
    c.touched = 0;
    c.iterations = iterations;
    c.boxMin = {100000, 100000, 100000};
    c.boxMax = {-100000, -100000, -100000};
  }
  ClearPairs(pairTable, bodyCount);
  if (particleCount > 0) {
    BuildParticleGrid();
    ParticlesThreads();
  }

  float greatest = -10000000.0f;
  for (int m = 0; m < meshCount; m++) {
    PhysicMesh& pm = meshes[m];
    if (!pm.unchanged || particleCount > 0 || !pm.mesh.actualised) pm.mesh.Actualise(m + 1);
    if (pm.mesh.object) {
      pm.toPosition = pm.mesh.object->Coo;
      pm.toRotation = pm.mesh.object->Rot;
    }
    if (pm.mesh.boxMax.y > greatest) greatest = pm.mesh.boxMax.y;
  }
  yDown = FallLimit(greatest);
}

// The pairs of bodies whose boxes, grown by their margins, meet where the
// bodies would be after T. A sweep along x finds the candidates (each body's
// reach widened a little past the float test's rounding), and each candidate
// pair takes the exact test of the all-pairs walk, lower index first, so the
// table is the same. Bodies whose reach is not finite are tested against all.
void CPhysic::FindPairs(int n, float T, bool orderMeanwhile) {
  for (int i = 0; i < n; i++) {
    CPhysicBody& b = *bodies[i];
    b.predicted = b.position + b.velocity * T;
    b.margin = b.inverseMass * T * T * b.force.Norme();
    pairTable[i * PHYSIC_MAX_BODIES + i] = 1;
    b.bodyContactCount = 0;
  }
  std::vector<PairReach>& sweep = pairSweep;
  std::vector<int> odd;
  sweep.clear();
  for (int i = 0; i < n; i++) {
    const CPhysicBody& b = *bodies[i];
    const float radius = b.PairRadius();
    const double x = b.predicted.x, e = (double)radius + (double)b.margin;
    const double pad = 1e-5 * (std::fabs(x) + std::fabs(e)) + 1e-30;
    const double lo = x - e - pad, hi = x + e + pad;
    if (std::isfinite(lo) && std::isfinite(hi)) sweep.push_back({lo, hi, i, radius, b.margin, b.predicted});
    else odd.push_back(i);
  }
  std::sort(sweep.begin(), sweep.end(), [](const PairReach& a, const PairReach& b) { return a.lo < b.lo; });
  // Threaded, the sweep's entries are a worker phase: each pair is tested
  // once, from its first entry, and sets its own two bytes of the table.
  if (PhysicMultithreadToggle != 0) {
    PhysicThread& p = Pool();
    p.ClearLists(PHASE_SWEEP);
    for (size_t e = 0; e < sweep.size(); e++) p.Add(PHASE_SWEEP, (int)e);
    if (orderMeanwhile) p.RunPhase(PHASE_SWEEP, [this, n] { OrderByHeight(n); });
    else p.RunPhase(PHASE_SWEEP);
  } else {
    for (size_t e = 0; e < sweep.size(); e++) SweepPairs(e);
  }
  for (const int i : odd)
    for (int j = 0; j < n; j++)
      if (j != i) TestPair(i, j);
}

// The exact test of one pair, lower index first, as the all-pairs walk
// makes it.
void CPhysic::TestPair(int i, int j) {
  if (i > j) std::swap(i, j);
  const CPhysicBody& a = *bodies[i];
  const CPhysicBody& c = *bodies[j];
  const float r = a.PairRadius() + c.PairRadius() + a.margin + c.margin;
  const CVector d = a.predicted - c.predicted;
  if (f_abs(d.x) < r && f_abs(d.y) < r && f_abs(d.z) < r) {
    pairTable[j * PHYSIC_MAX_BODIES + i] = 1;
    pairTable[i * PHYSIC_MAX_BODIES + j] = 1;
  }
}

// The pairs of sweep entry e with the later entries its reach overlaps:
// TestPair's test on the entries' copies of the bodies' fields.
void CPhysic::SweepPairs(size_t e) {
  const std::vector<PairReach>& sweep = pairSweep;
  const PairReach& P = sweep[e];
  for (size_t q = e + 1; q < sweep.size() && sweep[q].lo < P.hi; q++) {
    const PairReach& Q = sweep[q];
    const PairReach& a = P.index < Q.index ? P : Q;
    const PairReach& c = P.index < Q.index ? Q : P;
    const float r = a.radius + c.radius + a.margin + c.margin;
    const CVector d = a.at - c.at;
    if (f_abs(d.x) < r && f_abs(d.y) < r && f_abs(d.z) < r) {
      pairTable[c.index * PHYSIC_MAX_BODIES + a.index] = 1;
      pairTable[a.index * PHYSIC_MAX_BODIES + c.index] = 1;
    }
  }
}

// The impulses given since the last step as forces over one sub-step h,
// added to the forces or in their place.
void CPhysic::ImpulsesToForces(int n, float h) {
  const float g = 1.0f / h;
  for (int i = 0; i < n; i++) {
    CPhysicBody& b = *bodies[i];
    const CVector F = b.impulse * g;
    const CVector tq = cross(b.impulsePoint - b.position, F);
    if (b.accumulateImpulse) {
      b.force += F;
      b.torque += tq;
    } else {
      b.force = F;
      b.torque = tq;
    }
  }
}

// Highest y first, by the exchange sort whose order of equal heights the
// contact response follows. When the heights are all different (and none
// is NaN) that order is the one descending order, which a sort finds in
// n log n. Otherwise the exchange sort's own steps: step k carries the
// entry at k along the later entries, taking each one higher than the one
// it carries in exchange. Most later entries are not higher, so four
// heights at a time are compared with the carried one and a four with none
// higher is passed over whole (the carried entry does not change there, so
// this is each entry's own test); a four with one goes entry by entry.
void CPhysic::OrderByHeight(int n) {
  bool plain = true;
  for (int j = 0; j < n; j++) {
    heightOrder[j] = {bodies[j]->position.y, j};
    if (std::isnan(heightOrder[j].height)) plain = false;
  }
  if (plain) {
    std::sort(heightOrder, heightOrder + n,
              [](const HeightEntry& a, const HeightEntry& b) { return a.height > b.height; });
    for (int j = 1; j < n && plain; j++)
      if (!(heightOrder[j - 1].height > heightOrder[j].height)) plain = false;
    if (plain) return;
  }
  // The heights apart, and three past the end that nothing is higher than.
  std::vector<float>& h = heightScratch;
  int32_t index[PHYSIC_MAX_BODIES];
  h.assign(size_t(n) + 3, NAN);
  for (int j = 0; j < n; j++) {
    h[size_t(j)] = bodies[j]->position.y;
    index[j] = j;
  }
  for (int k = 0; k < n; k++) {
    float carried = h[size_t(k)];
    int32_t who = index[k];
    int l = k + 1;
#if defined(__SSE2__)
    for (; l < n; l += 4) {
      if (!_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(h.data() + l), _mm_set1_ps(carried)))) continue;
      for (int e = l; e < l + 4 && e < n; e++)
        if (carried < h[size_t(e)]) {
          std::swap(carried, h[size_t(e)]);
          std::swap(who, index[e]);
        }
    }
#endif
    for (; l < n; l++)
      if (carried < h[size_t(l)]) {
        std::swap(carried, h[size_t(l)]);
        std::swap(who, index[l]);
      }
    h[size_t(k)] = carried;
    index[k] = who;
  }
  for (int j = 0; j < n; j++) heightOrder[j] = {h[size_t(j)], index[j]};
}

// The moving meshes a fraction v of the way from where they were to their
// targets, the fall limit under the highest.
void CPhysic::MoveMeshesPartWay(float v) {
  float top = -10000000.0f;
  for (int m = 0; m < meshCount; m++) {
    PhysicMesh& pm = meshes[m];
    if (!pm.unchanged && pm.mesh.object) {
      pm.mesh.object->Coo = pm.fromPosition * (1 - v) + pm.toPosition * v;
      pm.mesh.object->Rot = pm.fromRotation * (1 - v) + pm.toRotation * v;
      pm.mesh.Actualise(m + 1);
    }
    if (pm.mesh.boxMax.y > top) top = pm.mesh.boxMax.y;
  }
  yDown = FallLimit(top);
}

// The bodies' matrices and the placed faces of the moving mesh bodies,
// then each body's sub-step (IntegrateBody), then the particles' stage.
// Threaded, a body that places no mesh takes both in one job of a worker
// phase (each body's own fields: no body reads another's here); the others
// are listed by their slot and follow on the stepping thread in index
// order, as two bodies may place one mesh.
void CPhysic::MoveBodies(int n) {
  const bool shared = PhysicMultithreadToggle != 0;
  snapshotAtIntegration = shared && jointCount == 0;
  if (shared) {
    PhysicThread& p = Pool();
    p.ClearLists(PHASE_MOVES);
    for (auto& l : meshPlacers) l.clear();
    for (int i = 0; i < n; i++) p.Add(PHASE_MOVES, i);
    p.RunPhase(PHASE_MOVES);
    for (const auto& l : meshPlacers)
      for (const int32_t i : l) MoveBody(i, true);
  } else {
    for (int i = 0; i < n; i++) MoveBody(i, false);
    for (int i = 0; i < n; i++) IntegrateBody(i);
  }
  if (particleCount > 0) ParticleStage();
}

void CPhysic::MoveBodyShared(int i, int slot) {
  CPhysicBody& b = *bodies[i];
  if (b.shape == SHAPE_MESH && !b.resting && b.mesh) {
    meshPlacers[slot].push_back(i);
    return;
  }
  RefreshMatrices(b);
  IntegrateBody(i);
  AfterIntegration(i);
}

// Body i's matrices and, for a moving mesh body, its placed faces; shared,
// its integration after.
void CPhysic::MoveBody(int i, bool shared) {
  CPhysicBody& b = *bodies[i];
  const bool places = b.shape == SHAPE_MESH && !b.resting && b.mesh;
  RefreshMatrices(b);
  if (places) {
    CObject3D* o = b.mesh;
    o->Calculate(&b.worldMatrix, &b.rotationMatrix);
    for (int f = 0; f < o->nFaces; f++) {
      CFace& fc = o->Faces[f];
      if (fc.v0 && fc.v1 && fc.v2) fc.colCenter = (fc.v0->Calc + fc.v1->Calc + fc.v2->Calc) * 0.33333334f;
    }
  }
  if (shared) {
    IntegrateBody(i);
    AfterIntegration(i);
  }
}

// One sub-step of a free body (a fluid body's temperature first moving
// towards the fluid's), and the velocity snapshot of every body.
void CPhysic::IntegrateBody(int i) {
  CPhysicBody& b = *bodies[i];
  if (!b.jointed) {
    if (b.fluidBody) {
      const float F = fluidTemperature;
      if (f_abs(b.temperature - F) >= SMALLF2) {
        const float k = 1.0f / b.radius < 0.01f ? 1.0f / b.radius : 0.01f;
        b.temperature += (F - b.temperature) * k / (float)stepIterations;
      } else {
        b.temperature = F;
      }
    }
    Calculate(&b, subStepTime);
  }
  velocitySnapshot[i] = b.velocity;
}

void CPhysic::AfterIntegration(int i) {
  CPhysicBody& b = *bodies[i];
  if (b.jointed) KeepJointedStart(b);
  if (staticDetermination < 0) return;
  b.wake = 0;
  if (snapshotAtIntegration) snapshot[i] = {b.position, b.velocity, b.angularVelocity};
}

void CPhysic::KeepJointedStart(CPhysicBody& b) {
  b.previousPosition = b.position;
  b.previousVelocity = b.velocity;
  b.previousAngularVelocity = b.angularVelocity;
  b.previousOrientation = b.orientation;
}

// The jointed bodies' sub-step: their state before, the joints' solve, and
// what the contacts read of them after.
// Threaded, AfterIntegration keeps their state before.
void CPhysic::StepJoints(int n, float h) {
  if (PhysicMultithreadToggle == 0)
    for (int i = 0; i < n; i++)
      if (bodies[i]->jointed) KeepJointedStart(*bodies[i]);
  RunJoints(h);
  for (int i = 0; i < n; i++) {
    CPhysicBody& b = *bodies[i];
    if (!b.jointed) continue;
    b.predicted = b.position;
    b.stepVelocity = b.velocity;
    b.stepOrientation = b.orientation;
    b.stepAngularVelocity = b.angularVelocity;
    b.stepDisplacement = b.position - b.previousPosition;
  }
}

// The bodies something woke leave their rest and count down again
// (threaded, in PHASE_PREPARE_CONTACTS).
void CPhysic::WakeBodies(int n) {
  if (staticDetermination < 0) return;
  if (!snapshotAtIntegration) {
    for (int i = 0; i < n; i++) bodies[i]->wake = 0;
    TakeSnapshot();
  }
  COEF_ENVELOPPE = SMALLF2;
  RunWakeUps(n);
  COEF_ENVELOPPE = 0;
  if (PhysicMultithreadToggle != 0) return;
  for (int i = 0; i < n; i++)
    if (bodies[i]->wake) {
      bodies[i]->resting = 0;
      bodies[i]->staticCountdown = staticDetermination + 1;
    }
}

void CPhysic::PrepareContacts(int i) {
  CPhysicBody& b = *bodies[i];
  if (staticDetermination >= 0 && b.wake) {
    b.resting = 0;
    b.staticCountdown = staticDetermination + 1;
  }
  ResetForce(i);
  snapshot[i] = {b.position, b.velocity, b.angularVelocity};
}

void CPhysic::CorrectBody(int i, int slot) {
  if (bodies[i]->position.y < yDown) ProcessBodyTime(i, slot);
  RestoreBody(i, stepStart[(size_t)i]);
}

void CPhysic::SharedWakeToCorrections(int n, int N) {
  PhysicThread& p = Pool();
  p.ClearLists(PHASE_PREPARE_CONTACTS);
  for (int i = 0; i < n; i++) p.Add(PHASE_PREPARE_CONTACTS, i);
  p.RunPhase(PHASE_PREPARE_CONTACTS);
  SpringForces(N);
  RunContacts(n);
  p.ClearLists(PHASE_CORRECTIONS);
  for (int i = 0; i < n; i++) p.Add(PHASE_CORRECTIONS, i);
  p.RunPhase(PHASE_CORRECTIONS);
}

// The forces of the next sub-step: gravity (or a body's own constant force
// and its turn) on the bodies that do not rest, and the fast mark.
void CPhysic::ResetForces(int n) {
  for (int i = 0; i < n; i++) ResetForce(i);
}

void CPhysic::ResetForce(int i) {
  CPhysicBody& b = *bodies[i];
  velocitySnapshot[i] = b.velocity;
  b.torque = {0, 0, 0};
  b.force = {0, 0, 0};
  if (!b.resting) {
    if (b.ownForce) {
      b.force = b.constantForce;
      b.torque = cross(b.forceOffset, b.constantForce);
    } else {
      b.force = {0, gravity * b.mass, 0};
    }
  }
  b.impulse = {0, 0, 0};
  b.fast = b.velocity.NormeCarree() > CONSTANT_STATIC_VELOCITY_SQUARE * KD &&
                   b.angularVelocity.NormeCarree() > CONSTANT_STATIC_TORQUE_SQUARE * KDa
               ? 1
               : 0;
}

// The springs' forces, between two bodies or to a fixed point; N sub-steps.
void CPhysic::SpringForces(int N) {
  for (int c = 0; c < jointCount; c++)
    for (CPhysicJoint* j = joints[c]; j; j = j->next) {
      if (!j->bodyA) continue;
      CPhysicBody& A = *j->bodyA;
      if (j->type == JOINT_SPRING && j->bodyB) {
        CPhysicBody& B = *j->bodyB;
        const CVector d = A.position - B.position;
        j->springLength = d.Norme();
        CVector u = d;
        u.Normalise();
        j->springFactor = j->springLength - j->restLength;
        const CVector f = u * (j->springFactor * j->stiffness * ((float)N * 10.0f * A.mass));
        A.force = A.force - f;
        B.force += f;
      } else if (j->type == JOINT_FIXED_SPRING) {
        const CVector d = A.position - j->fixedPoint;
        j->springLength = d.Norme();
        CVector u = d;
        u.Normalise();
        j->springFactor = j->springLength - j->restLength;
        A.force = A.force - u * (j->springFactor * 15.0f * A.mass * j->stiffness);
      }
    }
}

// A body whose state left the finite numbers takes back its state from the
// start of the step and rests there.
void CPhysic::RestoreNonFinite(int n, const std::vector<StepStart>& start) {
  for (int i = 0; i < n; i++) RestoreBody(i, start[(size_t)i]);
}

void CPhysic::RestoreBody(int i, const StepStart& start) {
  CPhysicBody& b = *bodies[i];
  if (Finite(b.position) && Finite(b.velocity) && Finite(b.angularVelocity) && Finite(b.orientation) &&
      Finite(b.force) && Finite(b.torque))
    return;
  b.position = b.previousPosition = b.predicted = start.position;
  b.orientation = b.previousOrientation = b.stepOrientation = start.orientation;
  Stop(b);
  b.stepVelocity = b.stepAngularVelocity = b.stepDisplacement = {0, 0, 0};
  b.resting = 1;
  if (!b.nanReported) {
    b.nanReported = 1;
    Tell("a body's state was not finite after a sub-step: it is put back and rests");
  }
}

// The step's end: the particles' threads stopped, the meshes where they
// went, the sub-steps' events gathered, the fixed bodies fixed.
void CPhysic::EndStep(int n) {
  if (particleCount > 0) {
    ParticlesThreadsEnd();
    cellStart.clear();
    cellItems.clear();
  }
  for (int m = 0; m < meshCount; m++) {
    PhysicMesh& pm = meshes[m];
    pm.fromPosition = pm.toPosition;
    pm.fromRotation = pm.toRotation;
    if (pm.mesh.object) pm.mesh.object->Moved = 0;
  }
  for (auto& l : eventLists) {
    eventList.insert(eventList.end(), l.begin(), l.end());
    l.clear();
  }
  if (fixAfterStep)
    for (int i = 0; i < n; i++) bodies[i]->Fix();
}

void CPhysic::CalculateScene() {
  if (iterations < 1 || iterations > PHYSIC_MAX_ITERATIONS) {
    Say(PHMSG_ITERATIONS, "a step takes 1 to 1000 sub-steps: the world is not stepped");
    return;
  }
  if (!(timeInterval > 0.0f) || !std::isfinite(timeInterval)) {
    Say(PHMSG_INTERVAL, "a step's time interval must be finite and positive: the world is not stepped");
    return;
  }
  PrecalculateBaseJointsRelaxation();
  const int n = bodyCount;
  CONSTANT_STATIC_VELOCITY_SQUARE = CONSTANT_STATIC_VELOCITY * CONSTANT_STATIC_VELOCITY;
  CONSTANT_STATIC_TORQUE_SQUARE = CONSTANT_STATIC_TORQUE * CONSTANT_STATIC_TORQUE;
  stepIterations = iterations;
  StartStep();

  eventList.clear();
  const float T = timeInterval;
  const int N = stepIterations;
  const float h = T / (float)N;
  for (auto& l : eventLists) l.clear();
  subStepTime = h;

  // The height order reads the heights alone, which nothing changes before
  // it but the particles' pushes: without particles the stepping thread
  // finds it while the team sweeps.
  const bool orderEarly = PhysicMultithreadToggle != 0 && particleCount == 0;
  FindPairs(n, T, orderEarly);
  ImpulsesToForces(n, h);
  if (particleCount > 0) ParticlePushes();
  if (!orderEarly) OrderByHeight(n);

  for (int c = 0; c < jointCount; c++)
    if (joints[c]) joints[c]->setupJacobian();
  BuildPairLists();
  stepStart.resize((size_t)n);
  for (int i = 0; i < n; i++) {
    const CPhysicBody& b = *bodies[i];
    stepStart[(size_t)i] = {b.position, b.velocity, b.angularVelocity, b.orientation};
  }

  for (int s = 0; s < N; s++) {
    COEF_ENVELOPPE = 0;
    MoveMeshesPartWay((float)s / (float)N);
    ClearLinks();
    TagCollisionLinks();
    MoveBodies(n);
    StepJoints(n, h);
    WakeBodies(n);
    if (PhysicMultithreadToggle != 0) {
      SharedWakeToCorrections(n, N);
      continue;
    }
    ResetForces(n);
    SpringForces(N);
    TakeSnapshot();
    RunContacts(n);
    RunCorrections(n);
    RestoreNonFinite(n, stepStart);
  }
  EndStep(n);
  if (pool) pool->EndTeam();
}
