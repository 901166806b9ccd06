// Sleep, pack and wake jobs of scene objects on the job pool.
#include "scene/sleep_jobs.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "foundation/firstuse.h"
#include "foundation/jobs.h"
#include "mesh/object3d.h"
#include "mesh/stream.h"
#include "render/api/api.h"
#include "scene/classQOR.h"

std::atomic<int32_t> SPANB{-1};
int32_t waitworktobeterminated = 1;
int32_t waitworktobeterminatedclose = 2;

namespace {

constexpr int SPA_MAX_WORKERS = 12;

// The jobs of each busy object: tickets given at queuing, the one whose
// turn it is, and how many are still to end.
struct ObjectTurns {
  uint32_t next = 0;
  uint32_t serving = 0;
  int pending = 0;
};

// The turns of every busy object under one lock, and the condition a job
// waits on for its turn. Made by the first queued job: a run that queues
// none neither builds it at start nor destroys it at exit.
struct Turns {
  std::mutex lock;
  std::condition_variable changed;
  std::unordered_map<const CObject3D*, ObjectTurns> of;
};
qor::FirstUse<Turns> g_turns;
std::atomic<int> g_busyObjects{0};

qor::JobGroup& work() {
  static qor::JobGroup group(SPANB.load());
  return group;
}

bool added_operation(int op) { return op >= SPA_AWAKE_ADDED && op <= SPA_PACK_ADDED; }

CObject3D* object_of(QOR* scene, int index, int op) {
  if (!scene || index < 0 || index >= QOR_MAX_OBJECTS) return nullptr;
  if (added_operation(op)) return index < scene->nbAddedObjects ? scene->AddedObjects[index] : nullptr;
  return index < scene->nbWorldObjects ? scene->WorldObjects[index] : nullptr;
}

uint32_t take_ticket(const CObject3D* o) {
  Turns& turns = g_turns.get();
  std::lock_guard<std::mutex> lock(turns.lock);
  ObjectTurns& t = turns.of[o];
  if (t.pending++ == 0) g_busyObjects.fetch_add(1, std::memory_order_release);
  return t.next++;
}

void wait_turn(const CObject3D* o, uint32_t ticket) {
  Turns& turns = g_turns.get();
  std::unique_lock<std::mutex> lock(turns.lock);
  turns.changed.wait(lock, [&] { return turns.of[o].serving == ticket; });
}

void end_turn(const CObject3D* o) {
  Turns& turns = g_turns.get();
  {
    std::lock_guard<std::mutex> lock(turns.lock);
    auto it = turns.of.find(o);
    it->second.serving++;
    if (--it->second.pending == 0) {
      turns.of.erase(it);
      g_busyObjects.fetch_sub(1, std::memory_order_release);
    }
  }
  turns.changed.notify_all();
}

// The mesh operation; false when it failed (a sleep or pack that left the
// object awake with faces, a wake that could not read the image back).
bool run_operation(CObject3D* o, int op) {
  o->FullStream = 1;
  switch (op) {
    case SPA_AWAKE_ADDED:
    case SPA_AWAKE_WORLD: return o->awake() != -2;
    case SPA_SLEEP_ADDED:
    case SPA_SLEEP_WORLD: return o->sleep() >= 0 || o->Sleeping == 1;
    case SPA_PACK_ADDED:
    case SPA_PACK_WORLD: return o->pack() >= 0 || o->Sleeping == 1;
  }
  return true;
}

}  // namespace

int SPAWorkerSlots(long cores) {
  const long n = cores < SPA_MAX_WORKERS ? cores : SPA_MAX_WORKERS;
  return n >= 3 ? (int)n : 2;
}

int DoSPA(SPA* job) {
  bool ok = true;
  if (job->object) {
    wait_turn(job->object, job->ticket);
    ok = run_operation(job->object, job->operation);
    end_turn(job->object);
  }
  delete job;
  return ok ? 0 : -1;
}

int AddToProcess(QOR* scene, int index, int operation) {
  if (operation < SPA_AWAKE_ADDED || operation > SPA_PACK_WORLD) return -1;
  CObject3D* o = object_of(scene, index, operation);
  if (!o) return -1;
  SPA* job = new SPA{index, -1, operation, scene, o, take_ticket(o)};
  if (TemporaryFilesProtocol()) return DoSPA(job);
  if (SPANB.load() < 0) {
    int32_t unset = -1;
    SPANB.compare_exchange_strong(unset, SPAWorkerSlots(getNumCores()));
  }
  work().run([job] { return DoSPA(job); });
  return 0;
}

int WaitWorkTerminated() {
  if (SPANB.load() < 0) return 0;  // no job was ever queued
  qor::JobGroup& g = work();
  g.wait();
  const int failed = g.error();
  g.clear_error();
  return failed ? -1 : 0;
}

bool SPABusy(const CObject3D* o) {
  if (g_busyObjects.load(std::memory_order_acquire) == 0) return false;
  Turns& turns = g_turns.get();
  std::lock_guard<std::mutex> lock(turns.lock);
  return turns.of.count(o) != 0;
}

void SPAAwakeScene(QOR* scene, bool wait) {
  for (int i = 0; i < scene->nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (scene->AddedObjects[i]) AddToProcess(scene, i, SPA_AWAKE_ADDED);
  for (int i = 0; i < scene->nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (scene->WorldObjects[i]) AddToProcess(scene, i, SPA_AWAKE_WORLD);
  if (wait) WaitWorkTerminated();
}
