#pragma once
// The worker pool that prepares texture and bump-map slots while a scene
// loads. Each worker owns one hand-over value: -1 idle, else the slot it
// must process. The loader stores a slot only into an idle value and the
// worker stores -1 only when the slot is done; both are atomic, and the
// loader and the workers block on a condition instead of spinning. Every
// worker is joined at the end of a run.
#include <atomic>
#include <cstdint>

#include <pthread.h>

class QOR;

constexpr int LOADTEXTURE_MAX_THREADS = 32;

// What a run's workers do per slot.
// LOAD_RAW_BUMPS hands over only the slots that hold a JPEG 2000 copy;
// LOAD_ALL_RAW_BUMPS every used slot (height fields of raw-form packages).
enum LoadTextureWork { LOAD_TEXTURES = 0, LOAD_BUMPS = 1, LOAD_RAW_BUMPS = 2, LOAD_ALL_RAW_BUMPS = 3 };

struct LoadTextureStart {
  int32_t index;
  QOR* scene;
  uint32_t loadFlags;
};

extern int LOADTEXTURE_NBTH;
extern std::atomic<int32_t> LOADTEXTURE_obj_num[LOADTEXTURE_MAX_THREADS];
extern std::atomic<int32_t> LOADTEXTURE_TH_EXIT[LOADTEXTURE_MAX_THREADS];
extern std::atomic<uint8_t> LOADTEXTURE_THREADS_LIGHTING;
extern pthread_t LOADTEXTURE_th[LOADTEXTURE_MAX_THREADS];
extern LoadTextureStart LOADTEXTURE_datatextures[LOADTEXTURE_MAX_THREADS];

// Workers of a pool on a machine of `cores` cores: half of them, at least 2,
// at most 32.
int LoadTextureWorkers(int cores);

// Worker procedures (start record of the worker).
void* LOADTEXTURE_ThreadObj(void* start);
void* LOADBUMP_ThreadObj(void* start);
void* LOADBUMP_ThreadObjW(void* start);

// The highest-numbered idle worker, waiting for one; -1 when no worker runs.
int LOADTEXTURE_THBusy();
// Returns when every worker is idle.
void LOADTEXTURE_THFinish();
// Returns when every worker has left its loop, and joins them.
void LOADTEXTURE_THWaitThreads();

// One run over the slots from firstSlot to 447 that are in use (runs on
// several threads wait for each other): status
// words copied from the scene's tables, each slot handed to an idle worker
// (or done on the calling thread when no worker could start), then every
// worker stopped and joined. Returns the number of slots whose copy did not
// decode; each is reported on stderr and holds a placeholder.
int LoadTextureRun(QOR* scene, LoadTextureWork work, uint32_t loadFlags, int firstSlot);
