#pragma once
// Sleep, pack and wake of world and added objects as jobs.
//
// A job compresses an object's mesh into a memory block or a swap file
// (sleep), serialises it uncompressed (pack) or rebuilds it (awake): the
// mesh side is CObject3D::sleep, pack and awake. Jobs run on the process's
// job pool, at most SPANB at a time; in swap-file mode they run on the
// calling thread instead.
//
// An object is busy from the queuing of its first job (on the main thread)
// to the end of its last: frame setup skips a busy object, so the drawing
// never reads arrays a worker frees, and the jobs of one object run one
// after another in the order they were queued.
#include <atomic>
#include <cstdint>

class CObject3D;
class QOR;

// The operations of a job.
enum SPAOperation {
  SPA_AWAKE_ADDED = 1,
  SPA_SLEEP_ADDED = 2,
  SPA_PACK_ADDED = 3,
  SPA_AWAKE_WORLD = 4,
  SPA_SLEEP_WORLD = 5,
  SPA_PACK_WORLD = 6,
};

// One job: the object's number, the worker it ran on (unused by the pool),
// the operation and the scene.
struct SPA {
  int32_t index;
  int32_t worker;
  int32_t operation;
  QOR* scene;
  CObject3D* object;  // resolved on the queuing thread
  uint32_t ticket;    // its place among the jobs of the object
};

// Jobs at a time: -1 until the first job is queued, then SPAWorkerSlots of
// the core count.
extern std::atomic<int32_t> SPANB;
// min(cores, 12), raised to 2 below 3 cores.
int SPAWorkerSlots(long cores);

// Whether the sleep and pack built-ins of secondary scenes wait for their
// jobs (non-zero: yes), and what a secondary scene's CLOSE does with its
// objects: 0 nothing, 1 queue a wake-up of each, 2 queue and wait.
extern int32_t waitworktobeterminated;
extern int32_t waitworktobeterminatedclose;

// Queues one job on object `index` of the scene. -1 for an operation
// outside 1..6 or a number whose slot holds no object; in swap-file mode,
// where the job runs at once, -1 also when the mesh operation failed (the
// object then stays awake). 0 otherwise.
int AddToProcess(QOR* scene, int index, int operation);
// Performs one job on the calling thread and deletes it: -1 when the mesh
// operation failed, else 0.
int DoSPA(SPA* job);
// Waits until every queued job has ended: -1 when one of them failed since
// the last wait, else 0.
int WaitWorkTerminated();
// Whether a job on the object is queued or running.
bool SPABusy(const CObject3D* o);
// Queues a wake-up of every object of the scene (and waits for them when
// asked): the secondary-scene CLOSE's handling of its objects.
void SPAAwakeScene(QOR* scene, bool wait);
