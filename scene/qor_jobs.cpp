// Added-object decompression jobs, the busy table and the tag scan.
#include "scene/qor_jobs.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "foundation/datacontainer.h"
#include "foundation/inflate.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/loader_threads.h"

namespace {

constexpr int TYPE_NORMALS_COLOURS = 88;
constexpr int TYPE_COLOURS = 99;
constexpr uint32_t KIND_SMOOTHING_GROUPS = 0x10;
constexpr float INV_65535 = 0.000015259022f;
constexpr float INV_255 = 0.003921569f;

std::atomic_ref<uint8_t> Busy(QOR* s, int i) { return std::atomic_ref<uint8_t>(s->LZBusy[i]); }

// ---- record reading ---------------------------------------------------------

struct RecordReader {
  CDataReader& r;
  char* error;
  size_t cap;
  bool refused = false;

  bool refuse(const char* what) {
    if (!refused) qor::str_copy(error, cap, what);
    refused = true;
    return false;
  }
  // A count is accepted when it is within its cap and its items, at their
  // smallest size, fit in the bytes left.
  bool count(uint64_t n, uint64_t cap, uint64_t minBytes, const char* what) {
    if (n > cap || n * minBytes > (uint64_t)(r.size - r.position)) return refuse(what);
    return true;
  }
  bool ok() { return !r.failed || refuse("the record ends early"); }
  // Allocates the mesh; faces without vertices can name none.
  bool allocate(CObject3D* o, uint32_t nv, uint32_t nf) {
    if (nf > 0 && nv == 0) return refuse("a face names a vertex the object does not have");
    const int status = o->Status;  // Init clears it; the vertex extras depend on it
    o->Init((int)nv, (int)nf);
    o->Status = status;
    if ((nv && !o->Vertices) || (nf && !o->Faces)) return refuse("no memory for the mesh");
    return true;
  }
};

CVector Quantised(CDataReader& r, const CVector& lo, const CVector& hi) {
  CVector p;
  p.x = lo.x + (float)r.readWord() * (hi.x - lo.x) * INV_65535;
  p.y = lo.y + (float)r.readWord() * (hi.y - lo.y) * INV_65535;
  p.z = lo.z + (float)r.readWord() * (hi.z - lo.z) * INV_65535;
  return p;
}

CRGBA Unpacked(uint32_t c) {
  return {(float)(c & 255) * INV_255, (float)((c >> 8) & 255) * INV_255, (float)((c >> 16) & 255) * INV_255,
          (float)(c >> 24) * INV_255};
}

void ReadVertexExtras(CDataReader& r, CObject3D* o) {
  for (int v = 0; v < o->nVertices; v++) {
    if (o->Status == TYPE_NORMALS_COLOURS) o->Vertices[v].Norm = r.readVector();
    if (o->Status == TYPE_NORMALS_COLOURS || o->Status == TYPE_COLOURS) o->Vertices[v].Diffuse = Unpacked(r.readUInt());
  }
}

// The attribute text and the point lights after it.
bool ReadTextAndLights(RecordReader& rr, LZJob* job) {
  CDataReader& r = rr.r;
  CObject3D* o = job->object;
  QOR* s = job->scene;
  free(o->AnimString);
  o->AnimString = r.readString();
  if (o->AnimString && !o->AnimString[0]) {
    free(o->AnimString);
    o->AnimString = nullptr;
  }
  for (;;) {
    uint32_t slot = r.readUInt();
    if (!rr.ok()) return false;
    if (slot == 0xFFFFFFFFu) return true;
    if (slot >= (uint32_t)QOR_POINT_LIGHTS) return rr.refuse("a point light names a slot other than 0 to 3");
    QORPointLight light;
    for (CVector& v : light.v) v = r.readVector();
    if (!rr.ok()) return false;
    if (job->sceneNumber < 0) continue;
    QORPointLight*& dst = s->AddedPointLights[job->sceneNumber][slot];
    delete dst;
    dst = new QORPointLight(light);
  }
}

// Texture numbers of a merged face: shifted past the scene's own slots, or
// cleared when the merge brings no textures.
void MergeTextures(const LZJob* job, CFace& f) {
  const QOR* s = job->scene;
  if (s->MergeLoad && !s->FixedTextureSet) {
    f.nT = (short)(uint16_t)((uint16_t)f.nT + (uint16_t)job->textureBase);
    f.nT2 = (short)(uint16_t)((uint16_t)f.nT2 + (uint16_t)job->textureBase);
  } else if (s->MergeLoad && !(job->loadFlags & LOAD_KEEP_MERGED_TEXTURES)) {
    f.nT = f.nT2 = 0;
  }
  f.tag = 0;
}

bool ReadAdded(RecordReader& rr, LZJob* job) {
  CDataReader& r = rr.r;
  const QORHeader& h = job->scene->Header;
  const bool quantised = job->mode == LZ_QUANTISED;
  const int pack = quantised ? (h.PackMode == 3 ? 3 : 4) : 0;
  CObject3D* o = job->object;
  auto index = [&]() { return pack == 3 ? r.readWord() : r.readUInt(); };

  memset(o->Name, 0, sizeof o->Name);
  r.readData(o->Name, quantised ? 64 : MESH_NAME_SIZE);
  o->Name[MESH_NAME_SIZE - 1] = 0;
  uint32_t kind = h.AddedKindWords ? r.readUInt() : 2;
  const uint32_t nv = index(), nf = index();
  if (h.SettingsLevel >= 2) o->Attribut2 = (int)r.readUInt();
  o->Coo = r.readVector();
  o->Rot = r.readVector();
  o->Status = (int)(quantised ? r.readWord() : r.readUInt());
  const uint32_t keys = quantised ? r.readWord() : r.readUInt();
  uint8_t hasTexture2 = h.AddedFaceExtras ? (uint8_t)r.readChar() : 0;
  if (!rr.ok()) return false;
  if (h.AddedTexts && !ReadTextAndLights(rr, job)) return false;
  const int indexBytes = pack == 3 ? 2 : 4;
  const bool tex2 = h.AddedFaceExtras && hasTexture2;
  const uint64_t faceBytes = 3 * indexBytes + (pack ? 2 : 4) * (tex2 ? 2 : 1) + (h.AddedFaceExtras == 2 ? 1 : 0);
  const uint64_t vertexBytes = keys ? 8 + (pack ? 6 : 12) * (uint64_t)keys : (pack ? 14 : 20);
  if (!rr.count(keys, MESH_MAX_KEYS, 0, "too many morph keys") ||
      !rr.count(nv, LZ_MAX_VERTICES, vertexBytes, "the vertex count exceeds the record") ||
      !rr.count(nf, LZ_MAX_FACES, faceBytes, "the face count exceeds the record"))
    return false;
  job->kind = kind;
  if (job->sceneNumber >= 0) {
    job->scene->AddedObjectKinds[job->sceneNumber] = (uint8_t)kind;
    job->scene->AddedHasTexture2[job->sceneNumber] = hasTexture2;
  }
  if (!rr.allocate(o, nv, nf)) return false;
  if (keys) {
    for (uint32_t v = 0; v < nv; v++) o->Vertices[v].Map = r.readMap();
    o->AllocKeys((int)keys);
    for (uint32_t k = 0; k < keys; k++) {
      CVector lo{}, hi{};
      if (pack) {
        lo = r.readVector();
        hi = r.readVector();
      }
      for (uint32_t v = 0; v < nv; v++) o->Keys[k][v].Stok = pack ? Quantised(r, lo, hi) : r.readVector();
    }
    for (uint32_t v = 0; v < nv; v++) o->Vertices[v].Stok = o->Keys[0][v].Stok;
  } else {
    CVector lo{}, hi{};
    if (pack) {
      lo = r.readVector();
      hi = r.readVector();
    }
    for (uint32_t v = 0; v < nv; v++) {
      o->Vertices[v].Stok = pack ? Quantised(r, lo, hi) : r.readVector();
      o->Vertices[v].Map = r.readMap();
    }
    if (job->vertexExtras) ReadVertexExtras(r, o);
  }
  for (uint32_t i = 0; i < nf; i++) {
    CFace& f = o->Faces[i];
    f.n0 = (int)index();
    f.n1 = (int)index();
    f.n2 = (int)index();
    f.nT = (short)(pack ? r.readWord() : r.readUInt());
    f.nT2 = tex2 ? (short)(pack ? r.readWord() : r.readUInt()) : 0;
    f.flag = h.AddedFaceExtras == 2 ? (uint8_t)r.readChar() : 0;
    MergeTextures(job, f);
  }
  return rr.ok();
}

bool ReadSecondMesh(RecordReader& rr, LZJob* job) {
  CDataReader& r = rr.r;
  CObject3D* o = job->object;
  const uint32_t nv = r.readUInt(), nf = r.readUInt();
  const bool tex2 = r.readChar() != 0;
  if (!rr.ok() || !rr.count(nv, LZ_MAX_VERTICES, 20, "the vertex count exceeds the record") ||
      !rr.count(nf, LZ_MAX_FACES, tex2 ? 21 : 17, "the face count exceeds the record"))
    return false;
  if (!rr.allocate(o, nv, nf)) return false;
  for (uint32_t v = 0; v < nv; v++) {
    o->Vertices[v].Stok = r.readVector();
    o->Vertices[v].Map = r.readMap();
  }
  for (uint32_t i = 0; i < nf; i++) {
    CFace& f = o->Faces[i];
    f.n0 = (int)r.readUInt();
    f.n1 = (int)r.readUInt();
    f.n2 = (int)r.readUInt();
    f.nT = (short)r.readUInt();
    f.nT2 = tex2 ? (short)r.readUInt() : 0;
    f.flag = (uint8_t)r.readChar();
    f.tag = 0;
  }
  return rr.ok();
}

bool FacesInRange(RecordReader& rr, const CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    for (int k : {f.n0, f.n1, f.n2})
      if (k < 0 || k >= o->nVertices) return rr.refuse("a face names a vertex the object does not have");
  }
  return true;
}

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

// Workers that take jobs off one queue until the pool stops.
struct LZPool {
  std::mutex lock;
  std::condition_variable work, idle;
  std::deque<LZJob*> queue;
  std::vector<pthread_t> threads;
  int pending = 0;
  bool stopping = false;

  static void* Run(void* self) {
    LZPool* p = (LZPool*)self;
    for (;;) {
      LZJob* job;
      {
        std::unique_lock<std::mutex> hold(p->lock);
        p->work.wait(hold, [p] { return p->stopping || !p->queue.empty(); });
        if (p->queue.empty()) return nullptr;
        job = p->queue.front();
        p->queue.pop_front();
      }
      lz_thread(job);
      {
        std::lock_guard<std::mutex> hold(p->lock);
        p->pending--;
      }
      p->idle.notify_all();
    }
  }

  explicit LZPool(int n) {
    for (int i = 0; i < n; i++) {
      pthread_t t;
      if (LoaderThreadCreate(&t, Run, this) == 0) threads.push_back(t);
    }
  }
  // False when no worker runs: the caller then does the job itself.
  bool Submit(LZJob* job) {
    if (threads.empty()) return false;
    {
      std::lock_guard<std::mutex> hold(lock);
      queue.push_back(job);
      pending++;
    }
    work.notify_one();
    return true;
  }
  void Drain() {
    std::unique_lock<std::mutex> hold(lock);
    idle.wait(hold, [this] { return pending == 0; });
  }
  ~LZPool() {
    Drain();
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    work.notify_all();
    for (pthread_t t : threads) pthread_join(t, nullptr);
  }
};

bool LZParseRecord(LZJob* job, const uint8_t* raw, uint32_t size, char* error, size_t cap) {
  CDataReader r;
  r.data = (uint8_t*)raw;
  r.size = size;
  r.position = 0;
  RecordReader rr{r, error, cap};
  bool ok = job->mode == LZ_SECOND_MESH ? ReadSecondMesh(rr, job) : ReadAdded(rr, job);
  ok = ok && FacesInRange(rr, job->object);
  job->used = r.position;
  r.data = nullptr;  // the caller owns the bytes
  if (!ok) job->object->Free();
  return ok;
}

bool LZFinishRecord(LZJob* job, const uint8_t* raw, uint32_t size, char* error, size_t cap) {
  if (!LZParseRecord(job, raw, size, error, cap)) return false;
  QOR* s = job->scene;
  CObject3D* o = job->object;
  if (job->mode != LZ_SECOND_MESH && !(job->loadFlags & LOAD_END_BEFORE_FILES)) s->StatusIT(o);
  o->SetFaces();
  // The type word comes from the job's own record: a second mesh runs beside
  // its object's record and reads no other job's result, so it gets plain normals.
  const uint32_t kind = job->mode == LZ_SECOND_MESH ? 0 : job->kind;
  if (kind & KIND_SMOOTHING_GROUPS) {
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = o->Faces[i].nT;
    o->CalculateNormalsSmoothingGroups2();
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  } else {
    o->CalculateNormals(-1);
  }
  return true;
}

void* lz_thread(void* p) {
  LZJob* job = (LZJob*)p;
  QOR* s = job->launcher ? job->launcher : job->scene;
  if (job->run) {
    job->run(job);
    Busy(s, job->busyIndex).store(0, std::memory_order_release);
    delete job;
    return nullptr;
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
  return nullptr;
}

// ---- the busy table ---------------------------------------------------------

void QOR::InitLZ() {
  delete LZWorkers;  // joins a pool left running
  LZWorkers = nullptr;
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
  job->busyIndex = s->LZCount++;
  Busy(s, job->busyIndex).store(1, std::memory_order_relaxed);
  if (s->LZBatch > 0 && s->LZCount % s->LZBatch == 0) sched_yield();
  if (!s->LZWorkers) s->LZWorkers = new LZPool(LoaderCores());
  if (s->LZWorkers->Submit(job)) return 0;
  lz_thread(job);
  return 11;  // no worker could start: the job ran here
}

// Busy marks are taken in order from 0, so only the first LZCount can be set.
bool QOR::isLZ() {
  for (int i = 0; i < LZCount && i < QOR_LZ_SLOTS; i++)
    if (Busy(this, i).load(std::memory_order_acquire)) return true;
  return false;
}

int QOR::WaitLZ() {
  delete LZWorkers;  // drains the queue and joins every worker
  LZWorkers = nullptr;
  while (isLZ()) sched_yield();
  for (int i = 0; i < LZCount && i < QOR_LZ_SLOTS; i++) Busy(this, i).store(0, std::memory_order_relaxed);
  LZCount = 0;
  LZBatch = LoaderCores() + 1;
  return LZBatch;
}

int QOR::WaitThreads() {
  WaitDeferred();
  for (;;) {
    usleep(5000);
    bool busy = false;
    for (int i = 0; i < QOR_TEXTURE_SLOTS; i++)
      busy |= std::atomic_ref<int32_t>(TextureThreadFlags[i]).load(std::memory_order_acquire) != 0;
    if (!busy) return 0;
  }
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
