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
  const std::vector<int32_t>& jobs = lists[phase - 1][list];
  switch (phase) {
#define PHYSIC_PHASE(name, work, sharedFrom, why) \
  case PHASE_##name:                              \
    for (const int32_t k : jobs) work             \
    break;
#include "physics/phases.inc"
#undef PHYSIC_PHASE
    default: break;
  }
}

namespace {

// Fewest jobs a phase must hold before its lists go to the pool, by phase
// (the list's reasons).
constexpr size_t kSharedFrom[PHYSIC_PHASES] = {
#define PHYSIC_PHASE(name, work, sharedFrom, why) sharedFrom,
#include "physics/phases.inc"
#undef PHYSIC_PHASE
};

}  // namespace

size_t PhysicThread::SharedFrom(int phase) { return kSharedFrom[phase - 1]; }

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

namespace {

constexpr int kLeave = 255;  // the ticket's phase that sends the team home

uint32_t TicketGeneration(uint64_t t) { return (uint32_t)(t >> 32); }
int TicketPhase(uint64_t t) { return (int)((t >> 8) & 0xff); }
int TicketRuns(uint64_t t) { return (int)(t & 0xff); }

// The pauses a waiting thread spins before it blocks. A pause takes some
// 10 to 140 cycles by processor, so 4,096 last from about ten to about a
// hundred and fifty microseconds: longer than the usual gap between two
// phases of a sub-step (a few microseconds), which a waiter then passes
// without a system call, and short enough that a thread kept waiting
// through a serial stretch soon blocks instead of holding its processor.
constexpr int kSpins = 4096;

// Spins a little, then blocks, until `a` holds something else than `old`
// (or `until` answers true for it). Between the phases of a sub-step the
// wait is a few microseconds, less than a sleep and a wake-up cost; past
// the spin the thread blocks on the atomic, so a long serial stretch or a
// descheduled peer costs no processor time.
template <class T, class F>
T AwaitChange(const std::atomic<T>& a, T old, F until) {
  for (int spin = 0; spin < kSpins; spin++) {
    const T now = a.load(std::memory_order_acquire);
    if (now != old && until(now)) return now;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  for (;;) {
    const T now = a.load(std::memory_order_acquire);
    if (now != old && until(now)) return now;
    a.wait(now, std::memory_order_acquire);
    old = now;
  }
}

}  // namespace

// Claims runs of the phase of ticket t and runs each: first the block of
// runs that member `member` of the team owns (the same bodies in every
// phase dealt by body, so their data stays in its cache), then any other
// run still free. The last run done wakes the stepping thread.
void PhysicThread::TakeRuns(uint64_t t, int member) {
  const int phase = TicketPhase(t), runs = TicketRuns(t);
  const uint32_t g = TicketGeneration(t);
  const int W = workerCount, first = member * runs / W;
  for (int e = 0; e < runs; e++) {
    const int r = (first + e) % runs;
    uint32_t freeRun = 2 * g;
    if (claim_[r].value.load(std::memory_order_relaxed) != freeRun ||
        !claim_[r].value.compare_exchange_strong(freeRun, 2 * g + 1, std::memory_order_acq_rel))
      continue;
    Work(phase, r);
    if (runsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == runs) runsDone_.notify_all();
  }
}

void PhysicThread::TeamJob() {
  const int member = nextMember_.fetch_add(1, std::memory_order_relaxed);
  // A job the pool starts late, even after the step's end, first takes
  // the ticket as it stands.
  for (uint64_t seen = ticket_.load(std::memory_order_acquire);;
       seen = AwaitChange(ticket_, seen, [](uint64_t) { return true; })) {
    if (TicketPhase(seen) == kLeave) return;
    TakeRuns(seen, member);
  }
}

void PhysicThread::StartTeam() {
  teamUp_ = true;
  nextMember_.store(1, std::memory_order_relaxed);
  ticket_.store(Ticket(++generation_, 0, 0), std::memory_order_release);
  for (int worker = 1; worker < workerCount; worker++)
    group_.run([this] {
      TeamJob();
      return 0;
    });
}

void PhysicThread::EndTeam() {
  if (!teamUp_) return;
  ticket_.store(Ticket(++generation_, kLeave, 0), std::memory_order_release);
  ticket_.notify_all();
  group_.wait();
  teamUp_ = false;
}

void PhysicThread::RunPhase(int phase, const std::function<void()>& meanwhile) {
  const int inUse = Deal(phase);
  size_t jobs = 0;
  for (int l = 0; l < inUse; l++) jobs += lists[phase - 1][l].size();
  if (jobs < SharedFrom(phase) || workerCount < 2) {
    if (meanwhile) meanwhile();
    for (int l = 0; l < inUse && jobs > 0; l++) Work(phase, l);
    return;
  }
  if (!teamUp_) StartTeam();
  // The lists and everything the phase reads are written before the
  // ticket's release; the runs' writes are seen after runsDone_'s acquire.
  // A run is free for generation g when its claim holds 2g, taken when it
  // holds 2g + 1: a late member still at an older generation claims none.
  const uint32_t g = ++generation_;
  runsDone_.store(0, std::memory_order_relaxed);
  for (int r = 0; r < inUse; r++) claim_[r].value.store(2 * g, std::memory_order_relaxed);
  const uint64_t t = Ticket(g, phase, inUse);
  sharing_.store(true, std::memory_order_release);
  ticket_.store(t, std::memory_order_release);
  ticket_.notify_all();
  if (meanwhile) meanwhile();
  TakeRuns(t, 0);
  AwaitChange(runsDone_, -1, [inUse](int done) { return done == inUse; });
  sharing_.store(false, std::memory_order_release);
  world->TellWaiting();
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

// Threaded, with many marks, each slot's marks are a job of PHASE_MARKS: two
// slots may mark one body or one pair, so the marks are atomic stores of
// the one value, and the links stay listed in their slot until ClearLinks.
void CPhysic::ApplyMarks() {
  if (Threaded()) {
    size_t marks = 0;
    for (int s = 0; s < PHYSIC_SLOTS; s++) marks += wakeMarks[s].size() + hitMarks[s].size() + linkLater[s].size();
    if (marks >= kSharedMarks) {
      PhysicThread& p = Pool();
      p.ClearLists(PHASE_MARKS);
      for (int s = 0; s < PHYSIC_SLOTS; s++) p.Add(PHASE_MARKS, s);
      p.RunPhase(PHASE_MARKS);
      return;
    }
  }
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
    p.ClearLists(PHASE_CONTACTS);
    for (int e = 0; e < n; e++) p.Add(PHASE_CONTACTS, e);
    p.RunPhase(PHASE_CONTACTS);
  }
  ApplyMarks();
}

void CPhysic::RunWakeUps(int n) {
  if (!Threaded()) {
    for (int u = 0; u < n; u++)
      if (bodies[u]->position.y < yDown) ProcessBodyStateUpdate(u, 0);
  } else {
    PhysicThread& p = Pool();
    p.ClearLists(PHASE_WAKE_UPS);
    for (int u = 0; u < n; u++) p.Add(PHASE_WAKE_UPS, u);
    p.RunPhase(PHASE_WAKE_UPS);
  }
  ApplyMarks();
}

void CPhysic::RunCorrections(int n) {
  for (int i = 0; i < n; i++)
    if (bodies[i]->position.y < yDown) ProcessBodyTime(i, 0);
}

void CPhysic::RunJoints(float h) {
  if (!Threaded()) {
    for (int c = 0; c < jointCount; c++) ProcessBaseJoints(c, h, h);
    return;
  }
  PhysicThread& p = Pool();
  p.jointTime = p.jointTime2 = h;
  p.ClearLists(PHASE_JOINTS);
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
    if (joints[c] && joints[c]->threaded) p.Add(PHASE_JOINTS, c, root(c));
  p.RunPhase(PHASE_JOINTS);
}
