// Deferred textures: a scene drawn at once with 16 x 16 colour placeholders
// while its compressed textures decode beside the main thread, largest
// first, and are uploaded by the per-frame pass as they finish; and the
// release of CPU copies that drawing no longer needs.
//
// A scene's decodes are jobs of its own group on the process's job pool.
// A job's state is the only hand-over: the decoding side stores 666 last
// (release), the main thread reads it (acquire) before it touches the
// slot. WaitDeferred hands the scene's decodes that have not started back
// (state waiting again) and waits for the running ones, so cleaning a
// scene never races a decode.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "scene/loader_threads.h"
#include "scene/scene_hooks.h"
#include "scene/slots_internal.h"

int DONOTSTARTUP_DEFERINGINLOADING = 0;

namespace {

constexpr int32_t JOB_NONE = -1, JOB_WAITING = 0, JOB_RUNNING = 1, JOB_DECODED = 666;
constexpr int PLACEHOLDER_SIDE = 16;
constexpr int64_t NO_SIZE = -100000;

void threaddeferred(QOR::DeferredJob* job) {
  job->scene->UnpackTexture(job->slot, job->flags, job->storedBump != 0);
  job->state.store(JOB_DECODED, std::memory_order_release);
}

// A decode that has not started when its scene waits goes back to waiting.
void start_decode(QOR& s, QOR::DeferredJob* job) {
  s.DecodeJobs.run([&s, job] {
    if (s.DecodesStopped.load(std::memory_order_acquire))
      job->state.store(JOB_WAITING, std::memory_order_release);
    else
      threaddeferred(job);
    return 0;
  });
}

int64_t compressed_size(const InfoTexture& t) { return t.jp2 ? (int64_t)t.jp2Size : (int64_t)t.pngSize; }

// The waiting job of the largest compressed copy; on equal sizes the lower
// slot. -1 when none waits.
int largest_waiting(QOR& s) {
  int best = -1;
  int64_t size = NO_SIZE;
  for (int b = 0; b < QOR_TEXTURE_SLOTS; b++) {
    if (s.DeferredJobs[b].state.load(std::memory_order_acquire) != JOB_WAITING) continue;
    const int64_t z = compressed_size(s.Textures[b]);
    if (z > size) {
      size = z;
      best = b;
    }
  }
  return best;
}

void free_if_active(QOR& s, int number) {
  if (s.RenderApi && s.RenderApi->IsActiveTexture(number)) s.RenderApi->FreeTexture(number);
}

void upload_decoded(QOR& s, int b) {
  QOR::DeferredJob& job = s.DeferredJobs[b];
  InfoTexture& t = s.Textures[b];
  free_if_active(s, b);
  free_if_active(s, b + TEX_GLOW);
  if (t.pixels) {
    UploadTextureSlot(s, b, (uint32_t)job.flags);
    ReleaseTexturePixels(s, b, s.KeepTexturePixels == 0);
  }
  InfoTexture& bump = s.BumpTextures[b];
  if (bump.used && bump.pixels) {
    UploadBumpSlot(s, b);
    ReleaseBumpPixels(s, b, s.KeepTexturePixels == 0);
  }
  if (s.KeepTexturePixels) s.FreeRessourceForRealtimeNoPeek(b);
  job.state.store(JOB_NONE, std::memory_order_release);
}

}  // namespace

bool QOR::ProcessDeferredTextures() {
  if (!DeferredPending) return false;
  DeferredRunning = 0;
  int waiting = -1;
  for (int b = 0; b < QOR_TEXTURE_SLOTS; b++) {
    const int32_t state = DeferredJobs[b].state.load(std::memory_order_acquire);
    if (state == JOB_RUNNING) DeferredRunning++;
    else if (state == JOB_DECODED) upload_decoded(*this, b);
    else if (state == JOB_WAITING && waiting < 0) waiting = b;
  }
  while (DeferredRunning < DeferredThreadLimit && waiting >= 0) {
    const int b = largest_waiting(*this);
    if (b < 0) break;
    DeferredJob& job = DeferredJobs[b];
    job.slot = b;
    job.scene = this;
    job.flags = DeferredLoadFlags;
    job.state.store(JOB_RUNNING, std::memory_order_release);
    DeferredRunning++;
    start_decode(*this, &job);
    waiting = largest_waiting(*this);
  }
  if (waiting < 0 && DeferredRunning == 0 && !InPostLoad) {
    bool decoded = false;
    for (const DeferredJob& j : DeferredJobs) decoded |= j.state.load(std::memory_order_acquire) == JOB_DECODED;
    if (!decoded) {
      if (KeepTexturePixels == 0) {
        FreeRessourcesForRealtime();
        for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
          if (Textures[n].used) Textures[n].detailFlags |= DETAIL_RELEASE;
          if (BumpTextures[n].used) BumpTextures[n].detailFlags |= DETAIL_RELEASE;
        }
      }
      DeferredPending = 0;
    }
  }
  return true;
}

bool AnyDecodeRunning(QOR& s) {
  for (const QOR::DeferredJob& j : s.DeferredJobs)
    if (j.state.load(std::memory_order_acquire) == JOB_RUNNING) return true;
  return false;
}

void QOR::WaitDeferred() {
  DecodesStopped.store(1, std::memory_order_release);
  DecodeJobs.wait();
  DecodesStopped.store(0, std::memory_order_release);
}

namespace {

// Step of a deferred load: colour placeholders for textures n and n + 2048,
// flat bump maps, and one waiting job per used slot.
void start_placeholders(QOR& s, uint32_t loadFlags) {
  s.DeferredPending = 1;
  s.DeferredLoadFlags = (int32_t)loadFlags;
  uint8_t flat[PLACEHOLDER_SIDE * PLACEHOLDER_SIDE];
  memset(flat, 255, sizeof flat);
  uint8_t image[PLACEHOLDER_SIDE * PLACEHOLDER_SIDE * 4];
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
    s.TextureUnpacked[i] = 0;
    QOR::DeferredJob& job = s.DeferredJobs[i];
    InfoTexture& t = s.Textures[i];
    if (!t.used) {
      job.state.store(JOB_NONE, std::memory_order_release);
      continue;
    }
    t.width = t.height = PLACEHOLDER_SIDE;
    const uint32_t colour = t.colour;
    for (int p = 0; p < PLACEHOLDER_SIDE * PLACEHOLDER_SIDE; p++) memcpy(image + 4 * p, &colour, 4);
    if (s.RenderApi) {
      s.RenderApi->CreateTexture(i, PLACEHOLDER_SIDE, PLACEHOLDER_SIDE, image, PLACEHOLDER_SIDE, PLACEHOLDER_SIDE, 0);
      s.RenderApi->CreateTexture(i + TEX_GLOW, PLACEHOLDER_SIDE, PLACEHOLDER_SIDE, image, PLACEHOLDER_SIDE,
                                 PLACEHOLDER_SIDE, 0);
    }
    s.CreateBumpMap(i, flat, PLACEHOLDER_SIDE, PLACEHOLDER_SIDE);
    job.slot = i;
    job.scene = &s;
    job.storedBump = s.BumpTextures[i].used ? 1 : 0;
    job.state.store(JOB_WAITING, std::memory_order_release);
  }
  s.DeferredRunning = 0;
  s.DeferredThreadLimit = DeferredThreadsFor(LoaderCores());
  s.DecodeJobs.set_limit(LoaderJobLimit.load());
  if (!(loadFlags & LOAD_NO_DEFER_START) && !DONOTSTARTUP_DEFERINGINLOADING) s.ProcessDeferredTextures();
}

}  // namespace

void QOR::SetupDeferredTextures(uint32_t loadFlags) {
  if (DeferredPending) return;
  DeferredLoadFlags = -1;
  const bool applies = !(loadFlags & LOAD_SKIP_TEXTURES) && !FixedTextureSet && !Header.RawTextures &&
                       (loadFlags & (LOAD_ON_THE_FLY | LOAD_DEFER_TEXTURES));
  if (!applies) {
    DeferredPending = 0;
    return;
  }
  if (loadFlags & LOAD_ON_THE_FLY)
    DeferredLoadFlags = (int32_t)loadFlags;
  else
    start_placeholders(*this, loadFlags);
}

void QOR::FinishLoad() {
  if (DeferredLoadFlags >= 0) {
    SetLightMapSize(16);
    LightmapSize = 16;
    LightingInitLightmaps(*this);
    start_placeholders(*this, (uint32_t)DeferredLoadFlags | ((uint32_t)LastLoadFlags & LOAD_NO_DEFER_START));
  }
  shaders_init();
  // Flat bump maps for every texture without one: the decodes just started
  // read and write the same slots.
  RunWithDecodesStopped(*this, [this] { CompleteBumpMap(); });
  for (int i = 0; i < nbWorldObjects; i++) {
    CObject3D* o = WorldObjects[i];
    if (!o) continue;
    CObject3D* lit = WorldPrecalcObjects[i];
    if (lit && lit != o) {
      memcpy(lit->Planes, o->Planes, sizeof lit->Planes);
      lit->nPlanes = o->nPlanes;
    }
    // Objects with bone trees get their buffers with the bone-tree reader.
    if (!WorldTrees[i] && o->nKeys > 0 && GpuBuffersEnabled) CalculateVertexBufferWorldClones(i);
  }
}

void QOR::FinishLoadAdded(int j) {
  if (j < 0 || j >= QOR_MAX_OBJECTS) return;
  AddedSmoothingUpdates = 0;
  CreateVertexBufferAdded(j, 0);
  AddedSmoothingUpdates = 1;
}

// ---- releases of CPU copies -------------------------------------------------

namespace {

void release_bump_copies(QOR& s, int n) {
  InfoTexture& b = s.BumpTextures[n];
  if (b.detailFlags & DETAIL_REDUCED) {
    if (s.RawTextureMode == 0 && b.jp2) {
      FreeSlotBuffer(b.pixels);
      s.SlotDecodedImages[1][n] = nullptr;
    }
    return;
  }
  FreePackedCopies(b);
  if (s.RawTextureMode == 0 || s.RawTextureMode == 555) {
    FreeSlotBuffer(b.pixels);
    s.SlotDecodedImages[1][n] = nullptr;
    if (s.RawTextureMode == 555) b.used = 0;
  }
}

}  // namespace

void QOR::FreeRessourceForRealtimeNoPeek(int n) {
  if (n < 0 || n >= QOR_TEXTURE_SLOTS || !Textures[n].used) return;
  InfoTexture& t = Textures[n];
  if (!(t.detailFlags & DETAIL_REDUCED)) FreePackedCopies(t);
  t.marker = 0;
  FreeSlotBuffer(t.glowPixels);
  if (RawTextureMode == 0 && (t.detailFlags & DETAIL_RELEASE)) {
    FreeSlotBuffer(t.pixels);
    SlotDecodedImages[0][n] = nullptr;
  }
  release_bump_copies(*this, n);
}

void QOR::FreeRessourcesForRealtimeNoPeek() {
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) FreeRessourceForRealtimeNoPeek(n);
}

void QOR::FreeRessourcesForRealtime() {
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    InfoTexture& t = Textures[n];
    if (!t.used) continue;
    t.marker = 0;
    FreeSlotBuffer(t.glowPixels);
    if (!(t.detailFlags & DETAIL_REDUCED)) FreePackedCopies(t);
    if (RawTextureMode == 0) {
      FreeSlotBuffer(t.pixels);
      SlotDecodedImages[0][n] = nullptr;
    }
    release_bump_copies(*this, n);
  }
  FreeRessourcesForRealtimeWorldParts();
}

void QOR::FreeRessourcesForRealtimeWorldParts() {
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    CObject3D*& lit = WorldPrecalcObjects[i];
    if (!lit) continue;
    if (lit != WorldObjects[i]) {
      if (WorldSecondObjects[i] == lit) WorldSecondObjects[i] = nullptr;
      lit->Free();
      delete lit;
    }
    lit = nullptr;
  }
  if (RawDumpPath[0] && PixelsInMemory == 1) RawData(0);
}

void QOR::CleanUpdates() { memset(SlotUploadPending, 0, sizeof SlotUploadPending); }
