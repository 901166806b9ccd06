// Texture and bump-map runs on the job pool, and the deferred decoding of one slot.
#include "scene/texture_pool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "foundation/jobs.h"
#include "foundation/log.h"
#include "scene/classQOR.h"
#include "scene/loader_threads.h"
#include "scene/texture_prep.h"

std::atomic<int> LoaderJobLimit{qor::JOB_NO_LIMIT};

// The count getNumCores gives, read here so the scene does not link the
// render API for it.
int LoaderCores() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (int)std::min(n, 4096L) : 1;
}

// ---- the texture runs ---------------------------------------------------------

namespace {

bool Work(QOR* scene, LoadTextureWork work, int n, uint32_t flags) {
  switch (work) {
    case LOAD_TEXTURES: return ProcessTexture(nullptr, &scene->Textures[n], (int)flags, scene->GlowTextures);
    case LOAD_BUMPS: return ProcessBump(nullptr, &scene->BumpTextures[n], (int)flags);
    case LOAD_RAW_BUMPS:
    case LOAD_ALL_RAW_BUMPS: return ProcessBumpW(nullptr, &scene->BumpTextures[n], (int)flags);
  }
  return false;
}

// 0 when the slot's copy decoded, else 1, said in the log.
int DoSlot(QOR* scene, LoadTextureWork work, int n, uint32_t flags) {
  if (Work(scene, work, n, flags)) return 0;
  qor::log("scene", qor::LogLevel::Warning, "%s slot %d: the stored picture could not be decoded",
           work == LOAD_TEXTURES ? "texture" : "bump map", n);
  return 1;
}

}  // namespace

int LoadTextureWorkers(int cores) { return std::clamp(cores / 2, 2, LOADTEXTURE_MAX_THREADS); }

int LoadTextureRun(QOR* scene, LoadTextureWork work, uint32_t loadFlags, int firstSlot) {
  const int workers = LoadTextureWorkers(LoaderCores());
  const int limit = LoaderJobLimit.load();
  qor::JobGroup jobs(limit < 0 ? workers : std::min(limit, workers));
  std::atomic<int> failures{0};
  InfoTexture* slots = work == LOAD_TEXTURES ? scene->Textures : scene->BumpTextures;
  const int32_t* status = work == LOAD_TEXTURES ? scene->TextureStatus : scene->BumpStatus;
  for (int n = std::max(firstSlot, 0); n < QOR_TEXTURE_SLOTS; n++) {
    if (!slots[n].used || (work == LOAD_RAW_BUMPS && !slots[n].jp2)) continue;
    slots[n].detailFlags = (uint16_t)(status[n] & 0xFFFF);
    jobs.run([scene, work, n, loadFlags, &failures] {
      const int failed = DoSlot(scene, work, n, loadFlags);
      failures.fetch_add(failed, std::memory_order_relaxed);
      return failed;
    });
  }
  jobs.wait();
  return failures.load();
}

// ---- deferred decoding of one slot ------------------------------------------

bool QOR::UnpackTexture(int slot, int flags, bool withBump) {
  if (slot < 0 || slot >= QOR_TEXTURE_SLOTS) return false;
  // Test-and-set: of two calls for one slot only the first decodes it.
  if (std::atomic_ref<uint8_t>(TextureUnpacked[slot]).exchange(1)) return false;
  InfoTexture& t = Textures[slot];
  if (!t.used) return false;
  ProcessTexture(nullptr, &t, flags, GlowTextures);
  // The slot's own opacity, passed to the decoder and used for the fill;
  // nothing process-wide is written.
  const uint8_t fill = (uint8_t)(t.opacity >= 100 ? 255 : t.opacity * 255 / 100);
  if (!t.hasAlpha && t.pixels)
    for (size_t i = 0, n = (size_t)t.width * (size_t)t.height; i < n; i++) t.pixels[4 * i + 3] = fill;
  if (withBump && BumpTextures[slot].used) ProcessBump(nullptr, &BumpTextures[slot], flags);
  return true;
}
