// Texture and bump-map worker pool, and the deferred decoding of one slot.
#include "scene/texture_pool.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "foundation/jobs.h"
#include "scene/classQOR.h"
#include "scene/loader_threads.h"
#include "scene/texture_prep.h"

// ---- loader threads ---------------------------------------------------------

static int CreateDefault(pthread_t* thread, void* (*run)(void*), void* arg) {
  return pthread_create(thread, nullptr, run, arg);
}

int (*LoaderThreadCreate)(pthread_t*, void* (*)(void*), void*) = CreateDefault;

std::atomic<int> LoaderJobLimit{qor::JOB_NO_LIMIT};

// The count getNumCores gives, read here so the scene does not link the
// render API for it.
int LoaderCores() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (int)std::min(n, 4096L) : 1;
}

void LoaderRaisePriority(pthread_t thread) {
  int policy;
  sched_param param;
  if (pthread_getschedparam(thread, &policy, &param) != 0) return;
  param.sched_priority = sched_get_priority_max(policy);
  pthread_setschedparam(thread, policy, &param);
}

// ---- the pool ---------------------------------------------------------------

int LOADTEXTURE_NBTH = 0;
std::atomic<int32_t> LOADTEXTURE_obj_num[LOADTEXTURE_MAX_THREADS];
std::atomic<int32_t> LOADTEXTURE_TH_EXIT[LOADTEXTURE_MAX_THREADS];
std::atomic<uint8_t> LOADTEXTURE_THREADS_LIGHTING{0};
pthread_t LOADTEXTURE_th[LOADTEXTURE_MAX_THREADS];
LoadTextureStart LOADTEXTURE_datatextures[LOADTEXTURE_MAX_THREADS];

namespace {

// Every change of a hand-over value, an exit entry or the run flag is made
// under this lock and announced on the condition, so waiters sleep.
std::mutex lock;
std::condition_variable changed;
bool started[LOADTEXTURE_MAX_THREADS];
std::atomic<int> failures{0};

template <class F>
void Publish(F&& change) {
  {
    std::lock_guard<std::mutex> hold(lock);
    change();
  }
  changed.notify_all();
}

bool Work(QOR* scene, LoadTextureWork work, int n, uint32_t flags) {
  switch (work) {
    case LOAD_TEXTURES: return ProcessTexture(nullptr, &scene->Textures[n], (int)flags, scene->GlowTextures);
    case LOAD_BUMPS: return ProcessBump(nullptr, &scene->BumpTextures[n], (int)flags);
    case LOAD_RAW_BUMPS:
    case LOAD_ALL_RAW_BUMPS: return ProcessBumpW(nullptr, &scene->BumpTextures[n], (int)flags);
  }
  return false;
}

void DoSlot(QOR* scene, LoadTextureWork work, int n, uint32_t flags) {
  if (Work(scene, work, n, flags)) return;
  failures.fetch_add(1, std::memory_order_relaxed);
  fprintf(stderr, "QORPlayer: %s slot %d: the stored picture could not be decoded\n",
          work == LOAD_TEXTURES ? "texture" : "bump map", n);
}

void* Worker(void* record, LoadTextureWork work) {
  const LoadTextureStart* start = (const LoadTextureStart*)record;
  const int i = start->index;
  for (;;) {
    int slot;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [i] {
        return LOADTEXTURE_THREADS_LIGHTING.load(std::memory_order_acquire) == 0 ||
               LOADTEXTURE_obj_num[i].load(std::memory_order_acquire) >= 0;
      });
      if (LOADTEXTURE_THREADS_LIGHTING.load(std::memory_order_acquire) == 0) break;
      slot = LOADTEXTURE_obj_num[i].load(std::memory_order_acquire);
    }
    DoSlot(start->scene, work, slot, start->loadFlags);
    Publish([i] { LOADTEXTURE_obj_num[i].store(-1, std::memory_order_release); });
  }
  Publish([i] { LOADTEXTURE_TH_EXIT[i].store(1, std::memory_order_release); });
  return nullptr;
}

int IdleWorker() {
  for (int i = LOADTEXTURE_NBTH - 1; i >= 0; i--)
    if (started[i] && LOADTEXTURE_obj_num[i].load(std::memory_order_acquire) < 0) return i;
  return -1;
}

bool AnyStarted() {
  for (int i = 0; i < LOADTEXTURE_NBTH; i++)
    if (started[i]) return true;
  return false;
}

}  // namespace

int LoadTextureWorkers(int cores) { return std::clamp(cores / 2, 2, LOADTEXTURE_MAX_THREADS); }

void* LOADTEXTURE_ThreadObj(void* start) { return Worker(start, LOAD_TEXTURES); }
void* LOADBUMP_ThreadObj(void* start) { return Worker(start, LOAD_BUMPS); }
void* LOADBUMP_ThreadObjW(void* start) { return Worker(start, LOAD_RAW_BUMPS); }

int LOADTEXTURE_THBusy() {
  std::unique_lock<std::mutex> hold(lock);
  if (!AnyStarted()) return -1;
  int found = -1;
  changed.wait(hold, [&found] { return (found = IdleWorker()) >= 0; });
  return found;
}

void LOADTEXTURE_THFinish() {
  std::unique_lock<std::mutex> hold(lock);
  changed.wait(hold, [] {
    for (int i = 0; i < LOADTEXTURE_NBTH; i++)
      if (started[i] && LOADTEXTURE_obj_num[i].load(std::memory_order_acquire) >= 0) return false;
    return true;
  });
}

void LOADTEXTURE_THWaitThreads() {
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [] {
      for (int i = 0; i < LOADTEXTURE_NBTH; i++)
        if (LOADTEXTURE_TH_EXIT[i].load(std::memory_order_acquire) == 0) return false;
      return true;
    });
  }
  for (int i = 0; i < LOADTEXTURE_NBTH; i++)
    if (started[i]) {
      pthread_join(LOADTEXTURE_th[i], nullptr);
      started[i] = false;
    }
}

static void* (*const PROCEDURES[4])(void*) = {LOADTEXTURE_ThreadObj, LOADBUMP_ThreadObj, LOADBUMP_ThreadObjW,
                                              LOADBUMP_ThreadObjW};

// The pool's globals serve one run at a time: loads on several threads take
// their turns here.
static std::mutex runs;

int LoadTextureRun(QOR* scene, LoadTextureWork work, uint32_t loadFlags, int firstSlot) {
  std::lock_guard<std::mutex> one_run(runs);
  failures.store(0);
  LOADTEXTURE_NBTH = LoadTextureWorkers(LoaderCores());
  for (int i = 0; i < LOADTEXTURE_MAX_THREADS; i++) {
    LOADTEXTURE_obj_num[i].store(-1);
    LOADTEXTURE_TH_EXIT[i].store(0);
    LOADTEXTURE_datatextures[i] = {i, scene, loadFlags};
    started[i] = false;
  }
  LOADTEXTURE_THREADS_LIGHTING.store(1, std::memory_order_release);
  for (int i = 0; i < LOADTEXTURE_NBTH; i++) {
    // A worker that does not start is never handed a slot.
    bool ok = LoaderThreadCreate(&LOADTEXTURE_th[i], PROCEDURES[work], &LOADTEXTURE_datatextures[i]) == 0;
    Publish([i, ok] {
      started[i] = ok;
      if (!ok) LOADTEXTURE_TH_EXIT[i].store(1, std::memory_order_release);
    });
    if (ok) LoaderRaisePriority(LOADTEXTURE_th[i]);
  }
  InfoTexture* slots = work == LOAD_TEXTURES ? scene->Textures : scene->BumpTextures;
  const int32_t* status = work == LOAD_TEXTURES ? scene->TextureStatus : scene->BumpStatus;
  for (int n = std::max(firstSlot, 0); n < QOR_TEXTURE_SLOTS; n++) {
    if (!slots[n].used || (work == LOAD_RAW_BUMPS && !slots[n].jp2)) continue;
    slots[n].detailFlags = (uint16_t)(status[n] & 0xFFFF);
    const int w = LOADTEXTURE_THBusy();
    if (w < 0)
      DoSlot(scene, work, n, loadFlags);
    else
      Publish([w, n] { LOADTEXTURE_obj_num[w].store(n, std::memory_order_release); });
  }
  LOADTEXTURE_THFinish();
  Publish([] { LOADTEXTURE_THREADS_LIGHTING.store(0, std::memory_order_release); });
  LOADTEXTURE_THWaitThreads();
  return failures.load();
}

// ---- deferred decoding of one slot ------------------------------------------

bool QOR::UnpackTexture(int slot, int flags) {
  if (slot < 0 || slot >= QOR_TEXTURE_SLOTS) return false;
  // Test-and-set: of two calls for one slot only the first decodes it.
  if (std::atomic_ref<uint8_t>(TextureUnpacked[slot]).exchange(1)) return false;
  InfoTexture& t = Textures[slot];
  if (!t.used) return false;
  ProcessTexture(nullptr, &t, flags, GlowTextures);
  // The slot's own opacity, passed to the decoder and used for the fill;
  // nothing process-wide is written.
  const uint8_t fill = (uint8_t)(t.opacity * 255 / 100);
  if (!t.hasAlpha && t.pixels)
    for (size_t i = 0, n = (size_t)t.width * (size_t)t.height; i < n; i++) t.pixels[4 * i + 3] = fill;
  if (BumpTextures[slot].used) ProcessBump(nullptr, &BumpTextures[slot], flags);
  return true;
}
