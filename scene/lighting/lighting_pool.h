#pragma once
// The workers that compute world objects' lightmaps while a scene loads:
// jobs of a group on the process's job pool (foundation/jobs.h), one per
// worker slot (the per-worker scratch of the lighting it runs, by index).
// Each job holds its slot and computes the objects handed over, in order,
// one after another until none is left, so a worker runs its share without
// going to sleep between objects: on a busy machine a thread that sleeps
// and is woken for every object tends to be woken onto its waker's core,
// and the workers end up sharing a few cores. The group's wait orders every
// write of the jobs before the upload that follows it.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/jobs.h"

class QOR;

constexpr int LM_MAX_THREADS = 32;

class LightmapPool {
 public:
  // start_fails, when given, is asked for each worker slot and makes that
  // slot unusable (tests of a worker that does not start).
  LightmapPool(QOR* scene, int workers, std::function<bool(int)> start_fails = nullptr);
  // Waits for every job.
  ~LightmapPool();
  LightmapPool(const LightmapPool&) = delete;
  LightmapPool& operator=(const LightmapPool&) = delete;

  // Worker slots in use; 0 leaves every object to the calling thread.
  int Started() const { return started_; }
  // Hands world object n to the workers, or computes it at once on the
  // calling thread (slot 0) when no slot is usable.
  void Compute(int n);
  // Blocks until world object n, handed over by Compute, is computed (or
  // its computation threw).
  void WaitFor(int n);
  // Blocks until every object handed over is computed.
  void Finish();

  int LM_NBTH = 0;  // workers asked for: min(cores, 32)

 private:
  // A worker's job: computes handed-over objects on its slot until none is
  // left, then gives the slot back.
  int RunSlot(int slot);
  void ComputeOne(int slot, int n);
  QOR* scene_;
  int started_ = 0;
  std::mutex mutex_;
  std::vector<int> free_;          // usable slots no job holds
  std::vector<int> handed_;        // objects handed over, in order
  size_t next_ = 0;                // the first object of handed_ no job has taken
  // Per world object: set when its computation has ended.
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::atomic<int> awaited_{-1};   // the object WaitFor waits for, -1 for none
  qor::JobGroup group_;
};

// Workers a computation asks for on this machine: min(cores, 32), at least 1.
int LightmapWorkerCount(long cores);

// Makes the worker starts that `fails` names fail in every later
// computation (tests); null restores normal starts.
using LightmapStartFailures = bool (*)(int worker);
void SetLightmapStartFailures(LightmapStartFailures fails);
