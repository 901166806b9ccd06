// Added-object decompression jobs, the busy table and the tag scan.
#include "scene/qor_jobs.h"


#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/datacontainer.h"
#include "foundation/inflate.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/loader_threads.h"

namespace {

std::atomic_ref<uint8_t> Busy(QOR* s, int i) { return std::atomic_ref<uint8_t>(s->LZBusy[i]); }

// ---- the pool ---------------------------------------------------------------

std::mutex errorLock;

}  // namespace

void LZReportAt(QOR* s, const char* text, uint64_t at) {
  std::lock_guard<std::mutex> hold(errorLock);
  if (s->LZFailures++ == 0 || at < s->LZErrorAt) {
    qor::str_copy(s->LZError, sizeof s->LZError, text);
    s->LZErrorAt = at;
  }
}

namespace {

// An added object's refusal, placed at its record when the job knows where
// that lies: the loader then keeps the one earliest in the package,
// whichever job finished first.
void Report(QOR* s, const LZJob* job, const char* what) {
  char text[sizeof s->LZError];
  if (job->recordAt != UINT64_MAX && job->section)
    qor::str_format(text, sizeof text, "added object %d: %s (section %s, offset %llu)", job->objectNumber, what,
                    job->section, (unsigned long long)job->recordAt);
  else
    qor::str_format(text, sizeof text, "added object %d: %s", job->objectNumber, what);
  LZReportAt(s, text, job->recordAt);
}

}  // namespace

namespace {

// One job: 0 when its record went through, 1 when it was refused (the
// launcher's fault record says why).
int run_job(LZJob* job) {
  QOR* s = job->launcher ? job->launcher : job->scene;
  if (job->run) {
    job->run(job);
    Busy(s, job->busyIndex).store(0, std::memory_order_release);
    delete job;
    return 0;
  }
  char error[160] = "";
  uint8_t* raw = nullptr;
  uint32_t size = 0;
  if (job->packed && job->packed->raw_length <= LZ_MAX_RAW) {
    size = job->packed->raw_length;
    raw = DeflateDatasZLIB(job->packed);
  }
  FreeInflate(job->packed);
  job->packed = nullptr;
  bool ok = raw && LZFinishRecord(job, raw, size, error, sizeof error);
  if (!raw) qor::str_copy(error, "the compressed block does not inflate to its raw size");
  free(raw);
  if (!ok) Report(s, job, error);
  Busy(s, job->busyIndex).store(0, std::memory_order_release);
  delete job;
  return ok ? 0 : 1;
}

}  // namespace

void* lz_thread(void* p) {
  run_job((LZJob*)p);
  return nullptr;
}

// ---- the busy table ---------------------------------------------------------

void QOR::InitLZ() {
  LZJobs.wait();  // the jobs of a load left running
  LZJobs.clear_error();
  LZJobs.set_limit(LoaderJobLimit.load());
  for (int i = 0; i < LZCount && i < QOR_LZ_SLOTS; i++) Busy(this, i).store(0, std::memory_order_relaxed);
  LZCount = 0;
  LZBatch = LoaderCores() + 1;
  LZFailures = 0;
  LZError[0] = 0;
  LZErrorAt = UINT64_MAX;
}

int QOR::LZGetAdded(int objectNumber, CObject3D* object, int mode, Inflate* packed, int loadFlags, int textureBase,
                    QOR* scene, uint64_t recordAt, const char* section) {
  LZJob* job = new LZJob{object, nullptr, 0, 0, 0, 0, nullptr, 0, -1};
  job->recordAt = recordAt;
  job->section = section;
  job->packed = packed;
  job->mode = mode;
  job->loadFlags = (uint32_t)loadFlags;
  job->scene = scene;
  job->objectNumber = objectNumber;
  job->textureBase = textureBase;
  // The object's own slot in the scene, where its lights and kind go.
  if (mode == LZ_SECOND_MESH) {
    job->sceneNumber = objectNumber >= 0 && objectNumber < QOR_MAX_OBJECTS ? objectNumber : -1;
  } else {
    for (int i = 0; i < QOR_MAX_OBJECTS && job->sceneNumber < 0; i++)
      if (scene->AddedObjects[i] == object) job->sceneNumber = i;
  }
  return LZLaunch(this, job);
}

int LZLaunch(QOR* s, LZJob* job) {
  // The table holds 16,384 jobs between two resets: drain it when full.
  if (s->LZCount >= QOR_LZ_SLOTS) s->WaitLZ();
  job->launcher = s;
  // The job fills the slot whatever the counts say by the time a clean comes.
  if (job->scene) job->scene->NoteObjectSlot(job->sceneNumber);
  job->busyIndex = s->LZCount++;
  Busy(s, job->busyIndex).store(1, std::memory_order_relaxed);
  const bool here = s->LZJobs.limit() == 0;
  s->LZJobs.run([job] { return run_job(job); });
  return here ? 11 : 0;  // 11: the job ran here
}

// Busy marks are taken in order from 0, so only the first LZCount can be set.
bool QOR::isLZ() {
  for (int i = 0; i < LZCount && i < QOR_LZ_SLOTS; i++)
    if (Busy(this, i).load(std::memory_order_acquire)) return true;
  return false;
}

int QOR::WaitLZ() {
  LZJobs.wait();
  LZJobs.clear_error();
  for (int i = 0; i < LZCount && i < QOR_LZ_SLOTS; i++) Busy(this, i).store(0, std::memory_order_relaxed);
  LZCount = 0;
  LZBatch = LoaderCores() + 1;
  return LZBatch;
}

// The texture runs join their own jobs before they return: only the
// deferred decodes can still be running.
int QOR::WaitThreads() {
  WaitDeferred();
  return 0;
}

// ---- the attribute-tag scan -------------------------------------------------

static bool Has(const char* text, const char* tag) { return strstr(text, tag) != nullptr; }

// Stores v into entry n unless another object reached it first.
static void Claim(int32_t* table, int n, int32_t v) {
  int32_t zero = 0;
  std::atomic_ref<int32_t>(table[n]).compare_exchange_strong(zero, v);
}

void QOR::StatusIT(CObject3D* object) {
  const char* text = object ? object->AnimString : nullptr;
  if (!text || StatusTagsOff) return;
  int32_t t = 0, b = 0;
  if (Has(text, "TEXTURE AND BUMP COMPRESSED") || Has(text, "TEXTURE BUMP COMPRESSED"))
    t = b = 1;
  else if (Has(text, "TEXTURE COMPRESSED"))
    t = 1;
  else if (Has(text, "BUMP COMPRESSED"))
    b = 1;
  if (Has(text, "NO PEEK") || Has(text, "UNPEEKABLE")) {
    t |= 2;
    b |= 2;
  }
  bool writeT = t != 0, writeB = b != 0;
  if (Has(text, "NO POKE") || Has(text, "UNPOKABLE")) {
    t += 2;
    b += 2;
    writeT = writeB = true;
  }
  if (!writeT && !writeB) return;
  for (int i = 0; i < object->nFaces; i++) {
    const int n = (uint16_t)object->Faces[i].nT;
    if (n >= QOR_TEXTURE_SLOTS) continue;
    if (writeT) Claim(TextureStatus, n, t);
    if (writeB) Claim(BumpStatus, n, b);
  }
}

int QOR::DetectFacesTextureAnimated(CObject3D* object) {
  for (int i = 0; object && i < object->nFaces; i++) {
    const CFace& f = object->Faces[i];
    const int n = f.nT;
    if (n < 0 || n >= QOR_TEXTURE_SLOTS) continue;
    if (Textures[n].used == 1 && Textures[n].animation == 1 && f.flag == 0) return n;
  }
  return -1;
}

// ---- effect sharing ---------------------------------------------------------

void MOVQORSHADERS(QOR* destination, QOR* source) {
  // The destination keeps its own shadow and spot-light passes; the rest it
  // borrows, and the source refreshes them whenever it remakes its holders.
  if (destination) destination->BorrowShaders(source);
}
