#pragma once
// The share-out of a world's sub-step phases over workers, the phases one
// list (physics/phases.inc: name, work, the fewest jobs shared, why): the
// contact response, the wake-up test, the post-integration correction with
// the non-finite put back, the joint chains marked `threaded`, the bodies'
// matrices and integration at the sub-step's start, the broad phase's
// sweep entries once a step, the wake-ups' outcome with the next forces
// and the contact snapshot, the marks of a phase's slots (one job a slot)
// and the pair lists' rows once a step.
// A phase's jobs are dealt into runs of consecutive jobs, a few runs per
// worker (the contacts come in height order, so a run is a layer of
// neighbours whose writes and reads stay mostly its own, and the runs'
// events, gathered in slot order, keep the one-thread order); jobs given an
// owner go to list owner mod W. Each list is one run with its number as its
// slot (its own contact, event and mark lists in the world). The stepping
// thread and a team of W - 1 jobs of the engine's job pool, started by the
// step's first shared phase and kept until the step's end, take the runs
// one at a time until none is left, so a worker the machine wakes late
// takes fewer runs instead of holding up the phase; then the stepping
// thread waits for the phase's last run. The pool's workers come from the
// process's thread budget, shared with the rest of the engine. Chains that share a body go
// to one list, so no body is solved by two workers at once. A body's
// result does not depend on its slot or on the bodies before it in its
// list, so any share-out steps the world as one thread does.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/jobs.h"

class CPhysic;

constexpr int PHYSIC_MAX_WORKERS = 32;

// The phases by name, numbered from 1 in the list's order.
enum PhysicPhase : int {
  PHASE_NONE = 0,
#define PHYSIC_PHASE(name, work, sharedFrom, why) PHASE_##name,
#include "physics/phases.inc"
#undef PHYSIC_PHASE
  PHASE_END
};
constexpr int PHYSIC_PHASES = PHASE_END - 1;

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
  std::vector<int32_t> queued[PHYSIC_PHASES];  // dealt out in runs by RunPhase
  // Runs per worker: enough that a late worker costs a short run, few
  // enough that a run is worth taking.
  static constexpr int kRunsPerWorker = 4;

  PhysicThread() = default;
  ~PhysicThread() { EndTeam(); }  // the group waits for its jobs
  PhysicThread(const PhysicThread&) = delete;
  PhysicThread& operator=(const PhysicThread&) = delete;

  // Sets the pool up for `w`: its threadCount (from the processors when
  // negative), the worker count, empty lists.
  void InitThreads(CPhysic* w);
  void ClearLists();
  void ClearLists(int phase) {
    for (auto& l : lists[phase - 1]) l.clear();
    queued[phase - 1].clear();
  }
  // Appends job k (a body) to the phase's jobs, dealt out in runs.
  void Add(int phase, int k) { queued[phase - 1].push_back(k); }
  // Appends job k to list `owner` mod workerCount.
  void Add(int phase, int k, int owner) { lists[phase - 1][owner % workerCount].push_back(k); }
  // Runs the phase's lists and returns when all have ended; at once when
  // every list is empty. `meanwhile`, when given, runs on the stepping
  // thread while the others take the first runs: work that shares nothing
  // with the phase.
  void RunPhase(int phase, const std::function<void()>& meanwhile = nullptr);
  // The fewest jobs for which the phase goes to the team (phases.inc).
  static size_t SharedFrom(int phase);
  // Ends the step's team (below), if one was started: its jobs leave and
  // the stepping thread waits for them. Called at the end of each step.
  void EndTeam();
  // True while a phase runs on the team: what a job then has to say waits
  // for the stepping thread (CPhysic::Tell).
  bool Sharing() const { return sharing_.load(std::memory_order_acquire); }

 private:
  void Work(int phase, int list);
  int Deal(int phase);
  // The team: the first shared phase of a step hands workerCount - 1 jobs
  // to the pool, which then stay for the rest of the step and take the runs
  // of every later phase, so a phase costs one published ticket instead of
  // a round of pool jobs. The ticket holds the phase's generation, the
  // phase and its run count; each run has a claim that one thread alone
  // wins for that generation, so a team job that comes late (or never, the
  // pool being busy) only takes fewer runs. The stepping thread publishes a
  // phase, takes runs itself, then waits until every run of it is done.
  static uint64_t Ticket(uint32_t generation, int phase, int runs) {
    return ((uint64_t)generation << 32) | ((uint64_t)phase << 8) | (uint64_t)runs;
  }
  struct alignas(64) Claim {
    std::atomic<uint32_t> value{0};
  };
  void StartTeam();
  void TeamJob();
  void TakeRuns(uint64_t ticket, int member);
  qor::JobGroup group_;
  bool teamUp_ = false;
  uint32_t generation_ = 0;
  std::atomic<uint64_t> ticket_{0};
  std::atomic<int> nextMember_{1};
  std::atomic<int> runsDone_{0};
  std::atomic<bool> sharing_{false};
  Claim claim_[PHYSIC_MAX_WORKERS];
};
