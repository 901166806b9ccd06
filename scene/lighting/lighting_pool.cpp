// The lightmap worker pool and the loader's three-pass computation: pass 1
// numbers every eligible object's patches on the loading thread, pass 2
// computes the maps on the workers, pass 3 uploads them in the order of
// pass 1, so that the atlas hands out exactly the numbers the faces carry.
#include "scene/lighting/lighting_pool.h"

#include <algorithm>
#include <chrono>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"
#include "scene/lighting/lighting_maps.h"

namespace {

// One computation at a time per process: two scenes computing at once
// would each reserve atlas numbers the other's faces expect.
std::mutex g_computation;

// Tests make chosen worker starts fail through this. A plain function
// pointer: nothing to construct at start or destroy at exit.
LightmapStartFailures g_start_fails = nullptr;

}  // namespace

void SetLightmapStartFailures(LightmapStartFailures fails) { g_start_fails = fails; }

int LightmapWorkerCount(long cores) { return int(std::clamp<long>(cores, 1, LM_MAX_THREADS)); }

LightmapPool::LightmapPool(QOR* scene, int workers, std::function<bool(int)> start_fails) : scene_(scene) {
  LM_NBTH = std::clamp(workers, 0, LM_MAX_THREADS);
  for (int i = LM_NBTH - 1; i >= 0; i--)
    if (!start_fails || !start_fails(i)) free_.push_back(i);
  started_ = int(free_.size());
  done_.reset(new std::atomic<bool>[QOR_MAX_OBJECTS]);
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) done_[i].store(false, std::memory_order_relaxed);
}

LightmapPool::~LightmapPool() { Finish(); }

void LightmapPool::ComputeOne(int slot, int n) {
  // The object counts as done also when its computation throws, so that its
  // waiter wakes.
  struct Done {
    LightmapPool* pool;
    int n;
    ~Done() {
      if (n < 0 || n >= QOR_MAX_OBJECTS) return;
      pool->done_[n].store(true);
      if (pool->awaited_.load() == n) pool->group_.notify();
    }
  } done{this, n};
  qor_lighting::CreateLightmapWorldObject2(*scene_, slot, n);
}

int LightmapPool::RunSlot(int slot) {
  int result = 0;
  for (;;) {
    int n;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (next_ == handed_.size()) {
        // Under the lock: a later Compute finds the slot free and starts a
        // job for it.
        free_.push_back(slot);
        return result;
      }
      n = handed_[next_++];
    }
    try {
      ComputeOne(slot, n);
    } catch (...) {
      result = qor::JOB_THREW;  // the group keeps it; the other objects go on
    }
  }
}

void LightmapPool::Compute(int n) {
  if (started_ == 0) {
    ComputeOne(0, n);
    return;
  }
  int slot = -1;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    handed_.push_back(n);
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    }
  }
  if (slot >= 0) group_.run([this, slot] { return RunSlot(slot); });
}

void LightmapPool::WaitFor(int n) {
  if (n < 0 || n >= QOR_MAX_OBJECTS) return;
  // Asked again when object n is done (its job notifies the group then) or
  // a job of the group ends. Queued jobs run here meanwhile, as in Finish,
  // so the wait needs no free worker (the loader may itself run on one).
  awaited_.store(n);
  group_.help_until([&] { return done_[n].load(); });
  awaited_.store(-1);
}

void LightmapPool::Finish() { group_.wait(); }

namespace {

bool eligible(const QOR& s, int i) {
  const CObject3D* o = s.WorldObjects[i];
  return o && o->nFaces > 0 && s.WorldDynamic[i] != 1 && !s.WorldTrees[i] && !WorldHasKeyTracks(s, i) &&
         o->nKeys == 0;
}

LightmapWork*& work_of(QOR& s, int n) { return reinterpret_cast<LightmapWork*&>(s.WorldLightmaps[n]); }

}  // namespace

void qor_lighting::CreateLightmapWorldObject1(QOR& s, int n) {
  CObject3D* o = n >= 0 && n < std::min(s.nbWorldObjects, QOR_MAX_OBJECTS) ? s.WorldObjects[n] : nullptr;
  if (!o || o->nFaces <= 0) return;
  for (int32_t& w : s.WorldBufferWords[n]) w = 0;
  if (s.WorldDynamic[n] == 1) return;
  LightmapWork*& w = work_of(s, n);
  if (!w) w = new LightmapWork;
  delete[] w->frames;
  w->pending.clear();
  w->pixels.clear();
  w->frames = o->CalculateLightmapCoordinates(1);
  w->first = s.NextLightmap;
  w->patches = LargestPatch(o);
  s.NextLightmap += 8 * w->patches;
}

void qor_lighting::CreateLightmapWorldObject2(QOR& s, int slot, int n) {
  CObject3D* o = n >= 0 && n < QOR_MAX_OBJECTS ? s.WorldObjects[n] : nullptr;
  LightmapWork* w = o ? work_of(s, n) : nullptr;
  if (!o) return;
  for (int32_t& x : s.WorldBufferWords[n]) x = 0;
  if (s.WorldDynamic[n] == 1 || !w || !w->frames) return;
  const int side = std::max(s.LightmapSize, 1);
  PatchMaps maps(side);
  // Room for every patch at full size; shrunk maps take less of it.
  w->pixels.reserve(size_t(w->patches) * 8 * size_t(side) * size_t(side) * 4);
  for (int p = 1; p <= w->patches; p++) {
    const int b = w->first;
    w->first += 8;
    const CVector* F = w->frames + 6 * size_t(p);
    ComputePatchMaps(s, o, F, maps, slot);
    TagPatchVertices(o, p);
    const int code = LightmapSizeCode(F);
    const int out = side * code / 4;
    auto keep = [&](const std::vector<uint8_t>& map) {
      const size_t at = w->pixels.size();
      w->pending.push_back({code, at});
      w->pixels.resize(at + size_t(out) * size_t(out) * 4);
      if (code == 4) std::copy(map.begin(), map.end(), w->pixels.begin() + std::ptrdiff_t(at));
      else ShrinkMap(map.data(), side, code, w->pixels.data() + at);
    };
    for (auto& c : maps.colour) keep(c);
    keep(maps.direction);
    WritePatchCoordinates(o, p, code, b);
  }
  delete[] w->frames;
  w->frames = nullptr;
}

void qor_lighting::UploadLightmapWorldObjects(QOR& s, const std::function<void(int)>& ready) {
  C3DAPIBASE* api = s.RenderApi;
  char* group = api ? api->GetTextureGroup() : nullptr;
  if (api) api->SetTextureGroup(nullptr);
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++) {
    LightmapWork* w = work_of(s, i);
    if (!w) continue;
    if (ready) ready(i);
    if (api && eligible(s, i))
      for (size_t g = 0; g + 8 <= w->pending.size(); g += 8) {
        const int code = w->pending[g].code;
        int a = -1;
        for (int k = 0; k < 8; k++) {
          const int t = code == 4 ? api->CreateNewLightmap() : api->CreateNewLightmap(code);
          if (k == 0) a = t;
        }
        auto map = [&](size_t k) { return w->pixels.data() + w->pending[g + k].offset; };
        api->PatchLightmap(a, map(0));
        for (size_t k = 1; k < 7; k++) api->PatchLightmap(a + 1 + int(k), map(k));
        api->PatchLightmap(a + 1, map(7));
      }
    delete[] w->frames;
    delete w;
    s.WorldLightmaps[i] = nullptr;
  }
  if (api) api->SetTextureGroup(group);
}

void qor_lighting::CalculateLightmapsThreaded(QOR& s) {
  std::lock_guard<std::mutex> one_at_a_time(g_computation);
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  std::vector<int> objects;
  for (int i = 0; i < n; i++) {
    if (!s.WorldObjects[i] || s.WorldTrees[i] || WorldHasKeyTracks(s, i) || s.WorldObjects[i]->nKeys > 0) continue;
    CreateLightmapWorldObject1(s, i);
    if (s.WorldLightmaps[i]) objects.push_back(i);
  }
  PrepareLightmapShared(s);
  const auto start = std::chrono::steady_clock::now();
  LightmapPool pool(&s, LightmapWorkerCount(getNumCores()), g_start_fails);
  s.LightingWorkers = pool.Started();
  std::vector<char> computed(size_t(n), 0);
  for (const int i : objects) {
    computed[size_t(i)] = 1;
    pool.Compute(i);
  }
  // The upload runs on this thread while the workers compute: each object
  // goes up, in the order of pass 1, once its own job has ended.
  UploadLightmapWorldObjects(s, [&](int i) {
    if (computed[size_t(i)]) pool.WaitFor(i);
  });
  pool.Finish();
  s.LightingPoolSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
