#pragma once
// The workers that compute world objects' lightmaps while a scene loads.
// Each computation has a pool of its own: worker i waits on slot i, which
// holds -1 while idle or the number of the world object handed to it. The
// loading thread stores an object number with release order after that
// object's first pass; the worker reads it with acquire order, computes,
// and stores -1 with release order after its last write to the object, so
// that LM_THFinish, reading the slots with acquire order, sees every map.
// Waits block on one condition instead of yielding in a loop.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QOR;

constexpr int LM_MAX_THREADS = 32;

class LightmapPool {
 public:
  // start_fails, when given, is asked before each worker start and makes
  // that start fail (tests of a worker that does not start).
  LightmapPool(QOR* scene, int workers, std::function<bool(int)> start_fails = nullptr);
  // Stops and joins the workers.
  ~LightmapPool();
  LightmapPool(const LightmapPool&) = delete;
  LightmapPool& operator=(const LightmapPool&) = delete;

  // Workers that started; slots of the others never get work.
  int Started() const { return started_; }
  // An idle slot of a started worker, waiting until there is one; -1 when
  // no worker started.
  int LM_THBusy();
  // Hands world object n to the slot LM_THBusy gave.
  void Hand(int slot, int n);
  // Waits until every started worker's slot is idle.
  void LM_THFinish();
  // Lowers the run flag and waits until every started worker has exited,
  // then joins them.
  void LM_THWaitThreads();

  int LM_NBTH = 0;  // workers asked for: min(cores, 32)

 private:
  void LM_ThreadObj(int slot);
  QOR* scene_;
  std::atomic<int> obj_num_[LM_MAX_THREADS];
  std::atomic<int> exited_[LM_MAX_THREADS];
  bool alive_[LM_MAX_THREADS] = {};
  std::thread threads_[LM_MAX_THREADS];
  std::atomic<int> running_{1};
  int started_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;                // the loading thread waits here
  std::condition_variable wake_[LM_MAX_THREADS];  // worker i waits here
};

// Workers a computation asks for on this machine: min(cores, 32), at least 1.
int LightmapWorkerCount(long cores);

// Makes the worker starts that `fails` names fail in every later
// computation (tests); null restores normal starts.
using LightmapStartFailures = bool (*)(int worker);
void SetLightmapStartFailures(LightmapStartFailures fails);
