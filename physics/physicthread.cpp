#include "physics/physicthread.h"

#include <unistd.h>

#include <algorithm>

#include "physics/motion.h"
#include "physics/world.h"

int PhysicWorkerCount(int processors) {
  if (processors < 4) return 2;
  return processors / 2 < PHYSIC_MAX_WORKERS ? processors / 2 : PHYSIC_MAX_WORKERS;
}

int getNumThreads() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (int)n : 1;
}

void PhysicThread::InitThreads(CPhysic* w) {
  world = w;
  if (w->threadCount < 0) w->threadCount = PhysicWorkerCount(getNumThreads());
  if (w->threadCount > PHYSIC_MAX_WORKERS) w->threadCount = PHYSIC_MAX_WORKERS;
  workerCount = w->threadCount >= 2 ? w->threadCount : 1;
  ClearLists();
}

void PhysicThread::ClearLists() {
  for (int p = 1; p <= PHYSIC_PHASES; p++) ClearLists(p);
}

void PhysicThread::Work(int phase, int list) {
  CPhysic& w = *world;
  for (const int32_t k : lists[phase - 1][list]) {
    switch (phase) {
      case 1: w.ProcessBodyCollisions(k, list); break;
      case 2: w.ProcessBodyStateUpdate(k, list); break;
      case 3: w.ProcessBodyTime(k, list); break;
      case 4: w.ProcessBaseJoints(k, jointTime, jointTime2); break;
      case 5:
        RefreshMatrices(*w.bodies[k]);
        w.IntegrateBody(k);
        break;
      default: w.SweepPairs((size_t)k); break;
    }
  }
}

namespace {

// Fewest jobs a phase must hold before its lists go to the pool: waking a
// worker and handing it a list costs tens of microseconds, more than the
// wake-up test or the correction of a thousand bodies (a few nanoseconds
// to a microsecond each). Below it the lists run one after another on the
// stepping thread, each with its own slot, as the workers would run them.
// The matrices and the integration take a few hundred nanoseconds a body,
// as do the broad phase's tests of a sweep entry.
constexpr size_t kSharedFrom[PHYSIC_PHASES] = {64, 4096, 4096, 2, 256, 256};

}  // namespace

// The queued jobs in runs of consecutive jobs appended to the lists, the
// first runs one job longer when they do not divide evenly. Answers the
// lists in use: the runs, and at least the owners' workerCount lists.
int PhysicThread::Deal(int phase) {
  std::vector<int32_t>& q = queued[phase - 1];
  if (q.empty()) return workerCount;
  const int runs = workerCount > 1 ? std::min(PHYSIC_MAX_WORKERS, workerCount * kRunsPerWorker) : 1;
  const size_t count = q.size(), R = (size_t)runs;
  size_t at = 0;
  for (size_t run = 0; run < R; run++) {
    const size_t take = count / R + (run < count % R ? 1 : 0);
    std::vector<int32_t>& l = lists[phase - 1][run];
    l.insert(l.end(), q.begin() + (std::ptrdiff_t)at, q.begin() + (std::ptrdiff_t)(at + take));
    at += take;
  }
  q.clear();
  return std::max(runs, workerCount);
}

// Runs lists one at a time, each taken by one thread only, until none is
// left.
void PhysicThread::TakeRuns(int phase, int lists) {
  for (int l = nextRun_.fetch_add(1, std::memory_order_relaxed); l < lists;
       l = nextRun_.fetch_add(1, std::memory_order_relaxed))
    Work(phase, l);
}

void PhysicThread::RunPhase(int phase) {
  const int inUse = Deal(phase);
  size_t jobs = 0;
  for (int l = 0; l < inUse; l++) jobs += lists[phase - 1][l].size();
  if (jobs == 0) return;
  if (jobs < kSharedFrom[phase - 1]) {
    for (int l = 0; l < inUse; l++) Work(phase, l);
    return;
  }
  // The stepping thread takes runs too: one worker fewer to wake, and it
  // would otherwise only wait. The group's wait orders the runs' writes
  // before what follows the phase.
  nextRun_.store(0, std::memory_order_relaxed);
  for (int worker = 1; worker < workerCount; worker++)
    group_.run([this, phase, inUse] {
      TakeRuns(phase, inUse);
      return 0;
    });
  TakeRuns(phase, inUse);
  group_.wait();
}

// ---- the step's phases ----------------------------------------------------

namespace {

bool Threaded() { return PhysicMultithreadToggle != 0; }

}  // namespace

PhysicThread& CPhysic::Pool() {
  if (!pool) {
    pool = new PhysicThread();
    pool->InitThreads(this);
  }
  return *pool;
}

void CPhysic::ApplyMarks() {
  for (int s = 0; s < PHYSIC_SLOTS; s++) {
    for (int32_t k : wakeMarks[s]) bodies[k]->wake = 1;
    for (int32_t k : hitMarks[s]) bodies[k]->hitFlag = 1;
    for (int32_t k : linkLater[s]) Link(k);
    linkLater[s].clear();
    wakeMarks[s].clear();
    hitMarks[s].clear();
  }
}

void CPhysic::RunContacts(int n) {
  if (!Threaded()) {
    for (int e = 0; e < n; e++) {
      const int k = heightOrder[e].index;
      if (bodies[k]->position.y < yDown) ProcessBodyCollisions(k, 0);
    }
  } else {
    PhysicThread& p = Pool();
    p.ClearLists(1);
    for (int e = 0; e < n; e++) {
      const int k = heightOrder[e].index;
      if (bodies[k]->position.y < yDown) p.Add(1, k);
    }
    p.RunPhase(1);
  }
  ApplyMarks();
}

void CPhysic::RunWakeUps(int n) {
  if (!Threaded()) {
    for (int u = 0; u < n; u++)
      if (bodies[u]->position.y < yDown) ProcessBodyStateUpdate(u, 0);
  } else {
    PhysicThread& p = Pool();
    p.ClearLists(2);
    for (int u = 0; u < n; u++)
      if (bodies[u]->position.y < yDown) p.Add(2, u);
    p.RunPhase(2);
  }
  ApplyMarks();
}

void CPhysic::RunCorrections(int n) {
  if (!Threaded()) {
    for (int i = 0; i < n; i++)
      if (bodies[i]->position.y < yDown) ProcessBodyTime(i, 0);
    return;
  }
  PhysicThread& p = Pool();
  p.ClearLists(3);
  for (int i = 0; i < n; i++)
    if (bodies[i]->position.y < yDown) p.Add(3, i);
  p.RunPhase(3);
}

void CPhysic::RunJoints(float h) {
  if (!Threaded()) {
    for (int c = 0; c < jointCount; c++) ProcessBaseJoints(c, h, h);
    return;
  }
  PhysicThread& p = Pool();
  p.jointTime = p.jointTime2 = h;
  p.ClearLists(4);
  // Threaded chains that share a body (the fixed-world marker aside, which
  // nothing moves) go to one worker, that of the lowest chain of their
  // group, so two workers never solve one body.
  std::vector<int> group((size_t)jointCount);
  auto root = [&](int c) {
    while (group[(size_t)c] != c) c = group[(size_t)c] = group[(size_t)group[(size_t)c]];
    return c;
  };
  std::vector<std::pair<const CPhysicBody*, int>> seen;
  for (int c = 0; c < jointCount; c++) {
    group[(size_t)c] = c;
    CPhysicJoint* H = joints[c];
    if (!H) continue;
    if (!H->threaded) {
      ProcessBaseJoints(c, h, h);
      continue;
    }
    H->NbreOp();
    for (int k = 0; k < H->bodyListCount; k++) {
      const CPhysicBody* b = H->bodies[k];
      if (b == &FIXED) continue;
      bool found = false;
      for (const auto& [body, chain] : seen)
        if (body == b) {
          const int x = root(chain), y = root(c);
          group[(size_t)(x < y ? y : x)] = x < y ? x : y;
          found = true;
          break;
        }
      if (!found) seen.push_back({b, c});
    }
  }
  for (int c = 0; c < jointCount; c++)
    if (joints[c] && joints[c]->threaded) p.Add(4, c, root(c));
  p.RunPhase(4);
}
