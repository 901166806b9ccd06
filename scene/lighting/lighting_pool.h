#pragma once
// The workers that compute world objects' lightmaps while a scene loads:
// jobs of a group on the process's job pool (foundation/jobs.h), at most as
// many at once as the computation has worker slots. A job takes a free slot
// (the per-worker scratch of the lighting it runs, by index), computes one
// world object and gives the slot back; the group's wait orders every
// write of the jobs before the upload that follows it.
#include <atomic>
#include <condition_variable>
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
  // Computes world object n on a job, or at once on the calling thread
  // (slot 0) when no slot is usable.
  void Compute(int n);
  // Blocks until world object n, handed over by Compute, is computed (or
  // its computation threw).
  void WaitFor(int n);
  // Blocks until every object handed over is computed.
  void Finish();

  int LM_NBTH = 0;  // workers asked for: min(cores, 32)

 private:
  int TakeSlot();
  void GiveBack(int slot);
  QOR* scene_;
  int started_ = 0;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<int> free_;  // usable slots no job holds
  // Per world object: set when its job has ended.
  std::unique_ptr<std::atomic<bool>[]> done_;
  qor::JobGroup group_;
};

// Workers a computation asks for on this machine: min(cores, 32), at least 1.
int LightmapWorkerCount(long cores);

// Makes the worker starts that `fails` names fail in every later
// computation (tests); null restores normal starts.
using LightmapStartFailures = bool (*)(int worker);
void SetLightmapStartFailures(LightmapStartFailures fails);
