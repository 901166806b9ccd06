#pragma once
// The share-out of a world's sub-step phases over workers: the contact
// response (phase 1), the wake-up test (phase 2), the post-integration
// correction (phase 3), the joint chains marked `threaded` (phase 4) and the
// bodies' matrices at the sub-step's start (phase 5).
// Job k of a phase goes to worker k mod W; each worker's list runs as one
// job of the engine's job pool with the worker's number as its slot (its
// own contact, event and mark lists in the world), and the stepping thread
// waits, blocked, for the phase's last list. The pool's workers come from
// the process's thread budget, shared with the rest of the engine; a list
// no worker takes in time runs on the stepping thread. Chains that share a
// body go to one worker, so no body is solved by two at once.
#include <cstdint>
#include <vector>

#include "foundation/jobs.h"

class CPhysic;

constexpr int PHYSIC_MAX_WORKERS = 32;
constexpr int PHYSIC_PHASES = 5;

// Workers a world takes for `processors` online processors: 2 below 4,
// else half of them, at most 32.
int PhysicWorkerCount(int processors);
// The online processors (sysconf).
int getNumThreads();

class PhysicThread {
 public:
  CPhysic* world = nullptr;
  int32_t workerCount = 1;
  float jointTime = 0, jointTime2 = 0;
  std::vector<int32_t> lists[PHYSIC_PHASES][PHYSIC_MAX_WORKERS];

  PhysicThread() = default;
  ~PhysicThread() = default;  // the group waits for its jobs
  PhysicThread(const PhysicThread&) = delete;
  PhysicThread& operator=(const PhysicThread&) = delete;

  // Sets the pool up for `w`: its threadCount (from the processors when
  // negative), the worker count, empty lists.
  void InitThreads(CPhysic* w);
  void ClearLists();
  void ClearLists(int phase) {
    for (auto& l : lists[phase - 1]) l.clear();
  }
  // Appends job k (a body or a chain) to worker k mod workerCount.
  void Add(int phase, int k) { Add(phase, k, k); }
  // Appends job k to the worker of `owner` mod workerCount.
  void Add(int phase, int k, int owner) { lists[phase - 1][owner % workerCount].push_back(k); }
  // Runs the phase's lists and returns when all have ended; at once when
  // every list is empty.
  void RunPhase(int phase);

 private:
  void Work(int phase, int worker);
  qor::JobGroup group_;
};
