// Key-frame animation store and its binary and text side files. A file is
// read whole into a fresh store, and the scene's store takes its content
// only when every check passed: a refused file leaves the scene as it was.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/myfile.h"
#include "foundation/sanitizers.h"
#include "foundation/textbuf.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"
#ifdef QOR_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

// Initialised when the program is loaded (constinit): their start tables,
// some 400 KB each, are zero pages until written, not cleared at every
// start of a program that links the scene.
constinit anim_class Anim;
constinit anim_class anim_container_by_default;
char tmp_str_balise[512];

// ---- the store --------------------------------------------------------------

// The tracks of a set are cut from one zeroed block, each rounded to 16
// bytes. Under the address sanitizer a gap of 16 bytes follows every track,
// and everything from the track's last key to the next track is poisoned,
// so that a read or write past one track is caught as if it were an
// allocation of its own.
constexpr size_t TRACK_ALIGN = 16;
#ifdef QOR_ADDRESS_SANITIZER
constexpr size_t TRACK_GAP = 16;
#else
constexpr size_t TRACK_GAP = 0;
#endif

// The bytes of a track's keys (room for one key at least) and of the
// track with its rounding and gap.
template <class T>
static size_t TrackData(int keys) {
  return (keys > 0 ? (size_t)keys : 1) * sizeof(T);
}
template <class T>
static size_t TrackBytes(int keys) {
  return (TrackData<T>(keys) + TRACK_ALIGN - 1) / TRACK_ALIGN * TRACK_ALIGN + TRACK_GAP;
}

// Under the address sanitizer, poisons [from, to): a track's tail.
static void PoisonTail(char* from, char* to) {
#ifdef QOR_ADDRESS_SANITIZER
  ASAN_POISON_MEMORY_REGION(from, (size_t)(to - from));
#else
  (void)from, (void)to;
#endif
}

#ifdef QOR_ADDRESS_SANITIZER
// The shadow byte of a granule the program poisoned, as the sanitizer's own
// poisoning writes it (its reports show it as "Poisoned by user"); a shadow
// byte of 1 to 7 leaves that many first bytes of its granule addressable.
constexpr uint8_t USER_POISONED = 0xf7;

// Poisons each object's track tails: kind j's keys end at dataEnd[j] of an
// object's row and its track at trackEnd[j] (a whole granule). One
// poisoning call a tail (57,344 of them) took most of a load; the tails lie
// at fixed places, so their shadow bytes are written directly (and checked
// by the caller).
// GCC knows no "coverage" sanitizer and warns on the name.
#if defined(__clang__)
#define QOR_SHADOW_WRITER __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define QOR_SHADOW_WRITER __attribute__((no_sanitize("address", "undefined")))
#endif
QOR_SHADOW_WRITER static bool PoisonObjectTails(
    char* objects, size_t perObject, const size_t* dataEnd, const size_t* trackEnd, int kinds) {
  size_t scale = 0, offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  const uintptr_t granule = uintptr_t(1) << scale;
  if (reinterpret_cast<uintptr_t>(objects) % granule || perObject % granule) return false;
  for (int j = 0; j < kinds; j++)
    if (trackEnd[j] % granule) return false;
  for (int i = 0; i < ANIM_OBJECTS; i++) {
    const uintptr_t row = reinterpret_cast<uintptr_t>(objects) + (uintptr_t)i * perObject;
    for (int j = 0; j < kinds; j++) {
      const uintptr_t from = row + dataEnd[j], to = row + trackEnd[j];
      volatile uint8_t* shadow = reinterpret_cast<uint8_t*>((from >> scale) + offset);
      volatile uint8_t* end = reinterpret_cast<uint8_t*>((to >> scale) + offset);
      if (from % granule) *shadow++ = (uint8_t)(from % granule);
      while (shadow < end) *shadow++ = USER_POISONED;
    }
  }
  return true;
}
#endif

// Poisons, under the address sanitizer, the tail of each of the objects'
// tracks.
static void PoisonTails(char* objects, size_t perObject, const size_t* dataEnd, const size_t* trackEnd, int kinds) {
#ifdef QOR_ADDRESS_SANITIZER
  if (PoisonObjectTails(objects, perObject, dataEnd, trackEnd, kinds) &&
      !__asan_address_is_poisoned(objects + dataEnd[0] - 1) && __asan_address_is_poisoned(objects + dataEnd[0]) &&
      __asan_address_is_poisoned(objects + trackEnd[0] - 1) && !__asan_address_is_poisoned(objects + trackEnd[0]))
    return;
  for (int i = 0; i < ANIM_OBJECTS; i++)
    for (int j = 0; j < kinds; j++) {
      char* row = objects + (size_t)i * perObject;
      PoisonTail(row + dataEnd[j], row + trackEnd[j]);
    }
#else
  (void)objects, (void)perObject, (void)dataEnd, (void)trackEnd, (void)kinds;
#endif
}

namespace {
// Sets of tracks made by Alloc and not yet freed, in all stores together.
// While it is zero, Free reads nothing of its store: the two static stores
// of a run without animation are then left unread at exit.
std::atomic<int> live_track_sets{0};
}  // namespace

bool AnimTracks::Alloc(int k) {
  Free();
  const size_t vec = TrackBytes<CVector>(k), flt = TrackBytes<float>(k);
  const size_t vecData = TrackData<CVector>(k), fltData = TrackData<float>(k);
  const size_t sizes[KINDS] = {vec, vec, flt, vec, vec, TrackBytes<CQuaternion>(k), flt};
  const size_t data[KINDS] = {vecData, vecData, fltData, vecData, vecData, TrackData<CQuaternion>(k), fltData};
  size_t at[KINDS], dataEnd[KINDS], trackEnd[KINDS], object = 0;
  for (int j = 0; j < KINDS; j++) {
    at[j] = object;
    dataEnd[j] = object + data[j];
    object += sizes[j];
    trackEnd[j] = object;
  }
  const size_t head = 3 * vec + flt;
  char* b = (char*)calloc(head + ANIM_OBJECTS * object, 1);
  if (!b) return false;
  block = b;
  objectsAt = head;
  perObject = object;
  for (int j = 0; j < KINDS; j++) kindAt[j] = at[j];
  camera = (CVector*)b;
  target = (CVector*)(b + vec);
  decal = (CVector*)(b + 2 * vec);
  zoom = (float*)(b + 3 * vec);
  for (char* t : {(char*)camera, (char*)target, (char*)decal}) PoisonTail(t + vecData, t + vec);
  PoisonTail((char*)zoom + fltData, b + head);
  PoisonTails(b + head, object, dataEnd, trackEnd, KINDS);
  live_track_sets.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void AnimTracks::Free() {
  // Alloc makes every track or none and Swap exchanges whole sets, so
  // without a block there is nothing to free.
  if (live_track_sets.load(std::memory_order_relaxed) == 0 || !block) return;
  ReleaseAll();
  live_track_sets.fetch_sub(1, std::memory_order_relaxed);
}

void AnimTracks::ReleaseAll() {
  // The allocator clears the gaps' poison when it hands the memory out again.
  free(block);
  block = nullptr;
  camera = target = decal = nullptr;
  zoom = nullptr;
}

void AnimTracks::Swap(AnimTracks& t) {
  std::swap(camera, t.camera);
  std::swap(target, t.target);
  std::swap(decal, t.decal);
  std::swap(zoom, t.zoom);
  std::swap(block, t.block);
  std::swap(objectsAt, t.objectsAt);
  std::swap(perObject, t.perObject);
  std::swap(kindAt, t.kindAt);
}

bool anim_class::AllocTracks() {
  FreeTracks();
  if (NBFRAMES < ANIM_MIN_FRAMES || NBFRAMES > ANIM_MAX_FRAMES || !tracks.Alloc(Keys())) return false;
  allocatedFrames = NBFRAMES;
  return true;
}

void anim_class::FreeTracks() {
  tracks.Free();
  allocatedFrames = 0;
}

namespace {

// A side file as read, before the scene's store takes it: the start state
// of the objects the file holds (the scene's store spans every object
// number, and making one a load cost more than reading most files).
struct ReadStore : AnimNamedTracks {
  int32_t KEY = 0, FRAME = 0, hasKeys = 0, NBFRAMES = 0, SPEED = 10;
  float STARTZOOM = 0;
  CVector STARTCAMERA{0, 0, 0}, STARTTARGET{0, 0, 0}, STARTDECAL{0, 0, 0};
  std::vector<CVector> worldStartPosition, worldStartRotation, addedStartPosition, addedStartRotation;
  uint8_t TAG[ANIM_TAGS] = {};

  int Keys() const { return NBFRAMES + 1; }
  bool AllocTracks() {
    return NBFRAMES >= ANIM_MIN_FRAMES && NBFRAMES <= ANIM_MAX_FRAMES && tracks.Alloc(Keys());
  }
  // Room for the start state of w world and a added objects, zeroed.
  void Objects(int w, int a) {
    worldStartPosition.assign(w, CVector{0, 0, 0});
    worldStartRotation.assign(w, CVector{0, 0, 0});
    addedStartPosition.assign(a, CVector{0, 0, 0});
    addedStartRotation.assign(a, CVector{0, 0, 0});
  }
};

// The start state of the first objects from `from`, zero for the others.
void TakeStarts(CVector (&to)[ANIM_OBJECTS], const std::vector<CVector>& from) {
  const size_t n = std::min(from.size(), (size_t)ANIM_OBJECTS);
  if (n) memcpy(to, from.data(), n * sizeof(CVector));
  memset((void*)(to + n), 0, (ANIM_OBJECTS - n) * sizeof(CVector));
}

// The scene's store `a` takes a file just read; the tracks are exchanged,
// so that `b` frees the old ones. The scene's store keeps its address,
// which the script variables KEY, SPEED and NBFRAMES are bound to.
void TakeStore(anim_class& a, ReadStore& b) {
  a.KEY = b.KEY;
  a.FRAME = b.FRAME;
  a.hasKeys = b.hasKeys;
  a.STARTZOOM = b.STARTZOOM;
  a.STARTCAMERA = b.STARTCAMERA;
  a.STARTTARGET = b.STARTTARGET;
  a.STARTDECAL = b.STARTDECAL;
  TakeStarts(a.worldStartPosition, b.worldStartPosition);
  TakeStarts(a.worldStartRotation, b.worldStartRotation);
  TakeStarts(a.addedStartPosition, b.addedStartPosition);
  TakeStarts(a.addedStartRotation, b.addedStartRotation);
  a.tracks.Swap(b.tracks);
  memcpy(a.TAG, b.TAG, sizeof a.TAG);
  a.NBFRAMES = b.NBFRAMES;
  a.allocatedFrames = a.tracks.block ? b.NBFRAMES : 0;
  a.loopCount = 0;
  a.SPEED = b.SPEED;
}

// A file refused with a message; the scene's store is left alone.
int Refuse(QOR* s, const char* path, const char* why) {
  qor::str_format(s->AnimError, sizeof s->AnimError, "%s: %s", path ? path : "", why);
  return -1;
}

// Hands a fully read file to the scene: a merging load keeps the scene's
// own animation and drops the file's.
void Adopt(QOR* s, ReadStore& fresh) {
  if (s->AnimationChangedFlag) *s->AnimationChangedFlag = 1;
  s->AnimError[0] = 0;
  if (s->MergeLoad) return;
  if (!s->KeyFrames) s->KeyFrames = new anim_class();
  TakeStore(*s->KeyFrames, fresh);
}

bool CountsInRange(int32_t frames, int32_t w, int32_t a) {
  return frames >= ANIM_MIN_FRAMES && frames <= ANIM_MAX_FRAMES && w >= 0 && w <= ANIM_OBJECTS && a >= 0 &&
         a <= ANIM_OBJECTS;
}

// ---- binary writer ----------------------------------------------------------

struct Out {
  FILE* f;
  bool ok = true;
  void bytes(const void* p, size_t n) { ok = ok && fwrite(p, 1, n, f) == n; }
  void i32(int32_t v) { bytes(&v, 4); }
  void f32(float v) { bytes(&v, 4); }
  void vec(const CVector& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  void quat(const CQuaternion& q) {
    f32(q.s);
    vec(q.n);
  }
};

CVector ReadVec(qor::ByteReader& r) {
  CVector v;
  v.x = r.get_f32();
  v.y = r.get_f32();
  v.z = r.get_f32();
  return v;
}

// Reads a whole side file, from the installed memory source when there is
// one (Myfopen decides).
bool ReadAll(const char* path, std::vector<uint8_t>& out) {
  MyFILE* f = Myfopen(path, "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  int64_t n;
  bool any = false;
  while ((n = Myfread(chunk, 1, sizeof chunk, f)) > 0) {
    out.insert(out.end(), chunk, chunk + n);
    any = true;
    if ((size_t)n < sizeof chunk || out.size() > (1u << 30)) break;
  }
  Myfclose(f);
  return any;
}

constexpr size_t ANM_HEADER = 8268;  // up to the camera keys
// "<TAG>0</TAG>", "<KEY>0</KEY>", "<ZOOM>0</ZOOM>" and three vector lines
// of at least "<CAMERA>0 0 0</CAMERA>", each with its newline.
constexpr uint64_t MIN_TEXT_KEY_BYTES = 13 + 13 + 15 + 3 * 22;

}  // namespace

int QOR::SaveAnimANM(const char* path) {
  anim_class* a = KeyFrames;
  if (!a) return -1;
  FILE* f = fopen(path, "wb");
  if (!f) return -1;
  Out o{f};
  const int k = a->CAMERA ? a->Keys() : 0;
  const int W = std::clamp(nbWorldObjects, 0, ANIM_OBJECTS), A = std::clamp(nbAddedObjects, 0, ANIM_OBJECTS);
  o.bytes("ANM", 4);
  for (int32_t v : {a->hasKeys, a->KEY, a->FRAME, a->NBFRAMES, a->SPEED}) o.i32(v);
  o.bytes(a->TAG, ANIM_TAGS);
  o.bytes("XXX", 4);
  o.i32(W);
  o.i32(A);
  o.vec(a->STARTCAMERA);
  o.vec(a->STARTTARGET);
  o.vec(a->STARTDECAL);
  o.f32(a->STARTZOOM);
  for (int i = 0; i < k; i++) {
    o.vec(a->CAMERA[i]);
    o.vec(a->TARGET[i]);
    o.vec(a->DECAL[i]);
    o.f32(a->ZOOM[i]);
  }
  for (int w = 0; w < W; w++) {
    o.vec(a->worldStartPosition[w]);
    o.vec(a->worldStartRotation[w]);
    for (int i = 0; i < k; i++) {
      o.vec(a->worldPosition[w][i]);
      o.vec(a->worldRotation[w][i]);
      o.f32(a->worldMorph[w][i]);
    }
  }
  for (int d = 0; d < A; d++) {
    o.vec(a->addedStartPosition[d]);
    o.vec(a->addedStartRotation[d]);
    for (int i = 0; i < k; i++) {
      o.vec(a->addedPosition[d][i]);
      o.vec(a->addedRotation[d][i]);
      o.quat(a->addedQuaternion[d][i]);
      o.f32(a->addedMorph[d][i]);
    }
  }
  o.bytes("END", 4);
  return fclose(f) == 0 && o.ok ? 0 : -1;
}

int QOR::LoadAnimANM(const char* path) {
  std::vector<uint8_t> bytes;
  if (!ReadAll(path, bytes)) return Refuse(this, path, "the file cannot be read");
  qor::ByteReader r(bytes.data(), bytes.size());
  auto fresh = std::make_unique<ReadStore>();
  ReadStore& a = *fresh;
  r.skip(4);
  a.hasKeys = r.get_i32();
  a.KEY = r.get_i32();
  a.FRAME = r.get_i32();
  a.NBFRAMES = r.get_i32();
  a.SPEED = r.get_i32();
  r.read(a.TAG, ANIM_TAGS);
  r.skip(4);
  const int32_t W = r.get_i32(), A = r.get_i32();
  if (r.failed) return Refuse(this, path, "the file ends inside its header");
  if (!CountsInRange(a.NBFRAMES, W, A)) return Refuse(this, path, "a count is outside its range");
  // Everything the counts announce must be in the file before the tracks
  // are allocated.
  const uint64_t k = (uint64_t)a.Keys();
  const uint64_t expected = ANM_HEADER + k * 40 + (uint64_t)W * (24 + k * 28) + (uint64_t)A * (24 + k * 44) + 4;
  if (bytes.size() < expected) return Refuse(this, path, "the file is shorter than its counts");
  if (!a.AllocTracks()) return Refuse(this, path, "no memory for the tracks");
  a.Objects(W, A);
  a.STARTCAMERA = ReadVec(r);
  a.STARTTARGET = ReadVec(r);
  a.STARTDECAL = ReadVec(r);
  a.STARTZOOM = r.get_f32();
  for (uint64_t i = 0; i < k; i++) {
    a.CAMERA[i] = ReadVec(r);
    a.TARGET[i] = ReadVec(r);
    a.DECAL[i] = ReadVec(r);
    a.ZOOM[i] = r.get_f32();
  }
  for (int w = 0; w < W; w++) {
    a.worldStartPosition[w] = ReadVec(r);
    a.worldStartRotation[w] = ReadVec(r);
    for (uint64_t i = 0; i < k; i++) {
      a.worldPosition[w][i] = ReadVec(r);
      a.worldRotation[w][i] = ReadVec(r);
      a.worldMorph[w][i] = r.get_f32();
    }
  }
  for (int d = 0; d < A; d++) {
    a.addedStartPosition[d] = ReadVec(r);
    a.addedStartRotation[d] = ReadVec(r);
    for (uint64_t i = 0; i < k; i++) {
      a.addedPosition[d][i] = ReadVec(r);
      a.addedRotation[d][i] = ReadVec(r);
      a.addedQuaternion[d][i].s = r.get_f32();
      a.addedQuaternion[d][i].n = ReadVec(r);
      a.addedMorph[d][i] = r.get_f32();
    }
  }
  if (r.failed) return Refuse(this, path, "the file ends early");
  Adopt(this, a);
  return 0;
}

// ---- text files -------------------------------------------------------------

namespace {

// The value of one line: between its first '>' and the next '<' (or the
// line's end); false for a line without '>'.
bool LineValue(const char* line, char* out, size_t cap) {
  const char* gt = strchr(line, '>');
  if (!gt) return false;
  const char* start = gt + 1;
  size_t n = strcspn(start, "<\n");
  if (n >= cap) n = cap - 1;
  memcpy(out, start, n);
  out[n] = 0;
  return true;
}

// Lines of a text side file, each read as one value.
struct Lines {
  FILE* f;
  bool failed = false;
  char value[512] = {};

  const char* next() {
    char line[512];
    if (failed || !fgets(line, sizeof line, f) || !LineValue(line, value, sizeof value)) {
      failed = true;
      return "";
    }
    return value;
  }
  void skip() { next(); }
  // A value that does not parse leaves the destination as it was.
  void i32(int32_t& v) { sscanf(next(), "%d", &v); }
  void f32(float& v) { sscanf(next(), "%f", &v); }
  void vec(CVector& v) { sscanf(next(), "%f %f %f", &v.x, &v.y, &v.z); }
  void quat(CQuaternion& q) { sscanf(next(), "%f %f %f %f", &q.s, &q.n.x, &q.n.y, &q.n.z); }
  // A count that sizes what follows must parse.
  bool count(int32_t& v) {
    return !failed && sscanf(next(), "%d", &v) == 1;
  }
};

void PutVec(FILE* f, const char* tag, const CVector& v) {
  fprintf(f, "<%s>%3.5f %3.5f %3.5f</%s>\n", tag, v.x, v.y, v.z, tag);
}

void PutQuat(FILE* f, const CQuaternion& q) {
  fprintf(f, "<QUATERNION>%3.5f %3.5f %3.5f %3.5f</QUATERNION>\n", q.s, q.n.x, q.n.y, q.n.z);
}

void PutAddedKey(FILE* f, const anim_class& a, int d, int i) {
  fprintf(f, "<KEY>%d</KEY>\n", i);
  PutVec(f, "POSITION", a.addedPosition[d][i]);
  PutVec(f, "ROTATION", a.addedRotation[d][i]);
  PutQuat(f, a.addedQuaternion[d][i]);
  fprintf(f, "<MORPHKEY>%3.5f</MORPHKEY>\n", a.addedMorph[d][i]);
}

int Close(FILE* f) {
  bool ok = !ferror(f);
  return fclose(f) == 0 && ok ? 0 : -1;
}

}  // namespace

const char* gettextvalue(FILE* f) {
  char line[512];
  if (!fgets(line, sizeof line, f) || !LineValue(line, tmp_str_balise, sizeof tmp_str_balise)) return nullptr;
  return tmp_str_balise;
}

int QOR::SaveAnim(const char* path) {
  if (AnimSingleObject) return SaveAnimSingle(path);
  anim_class* a = KeyFrames;
  if (!a) return -1;
  FILE* f = fopen(path, "w");
  if (!f) return -1;
  const int k = a->CAMERA ? a->Keys() : 0;
  const int W = std::clamp(nbWorldObjects, 0, ANIM_OBJECTS), A = std::clamp(nbAddedObjects, 0, ANIM_OBJECTS);
  fprintf(f, "<KEY>%d</KEY>\n<FRAME>%d</FRAME>\n<NBFRAMES>%d</NBFRAMES>\n<SPEED>%d</SPEED>\n", a->KEY, a->FRAME,
          a->NBFRAMES, a->SPEED);
  for (int i = 0; i < k && i < ANIM_TAGS; i++) fprintf(f, "<TAG>%d</TAG>\n", a->TAG[i]);
  fprintf(f, "<NBWORLD>%d</NBWORLD>\n<NBADDED>%d</NBADDED>\n", W, A);
  PutVec(f, "STARTCAMERA", a->STARTCAMERA);
  PutVec(f, "STARTTARGET", a->STARTTARGET);
  PutVec(f, "STARTDECAL", a->STARTDECAL);
  fprintf(f, "<STARTZOOM>%3.5f</STARTZOOM>\n", a->STARTZOOM);
  for (int i = 0; i < k; i++) {
    fprintf(f, "<KEY>%d</KEY>\n", i);
    PutVec(f, "CAMERA", a->CAMERA[i]);
    PutVec(f, "TARGET", a->TARGET[i]);
    PutVec(f, "DECAL", a->DECAL[i]);
    fprintf(f, "<ZOOM>%3.5f</ZOOM>\n", a->ZOOM[i]);
  }
  for (int w = 0; w < W; w++) {
    fprintf(f, "<WORLDOBJECT>%d</WORLDOBJECT>\n", w);
    PutVec(f, "STARTPOSITION", a->worldStartPosition[w]);
    PutVec(f, "STARTROTATION", a->worldStartRotation[w]);
    for (int i = 0; i < k; i++) {
      fprintf(f, "<KEY>%d</KEY>\n", i);
      PutVec(f, "POSITION", a->worldPosition[w][i]);
      PutVec(f, "ROTATION", a->worldRotation[w][i]);
      fprintf(f, "<MORPHKEY>%3.5f</MORPHKEY>\n", a->worldMorph[w][i]);
    }
  }
  for (int d = 0; d < A; d++) {
    fprintf(f, "<ADDEDOBJECT>%d</ADDEDOBJECT>\n", d);
    PutVec(f, "STARTPOSITION", a->addedStartPosition[d]);
    PutVec(f, "STARTROTATION", a->addedStartRotation[d]);
    for (int i = 0; i < k; i++) PutAddedKey(f, *a, d, i);
  }
  fputs("END\n", f);
  return Close(f);
}

int QOR::SaveAnimSingle(const char* path) {
  anim_class* a = KeyFrames;
  const int d = SelectedObject;
  if (!a || d < 0 || d >= ANIM_OBJECTS) return -1;
  FILE* f = fopen(path, "w");
  if (!f) return -1;
  const int k = a->addedPosition[d] ? a->Keys() : 0;
  fprintf(f, "<KEY>%d</KEY>\n<NBFRAMES>%d</NBFRAMES>\n<ADDEDOBJECT>%d</ADDEDOBJECT>\n", a->KEY, a->NBFRAMES, d);
  PutVec(f, "STARTPOSITION", a->addedStartPosition[d]);
  PutVec(f, "STARTROTATION", a->addedStartRotation[d]);
  for (int i = 0; i < k; i++) PutAddedKey(f, *a, d, i);
  fputs("END\n", f);
  return Close(f);
}

int QOR::LoadAnim(const char* path) {
  if (AnimSingleObject) return LoadAnimSingle(path);
  FILE* f = fopen(path, "r");
  if (!f) return Refuse(this, path, "the file cannot be opened");
  Lines in{f};
  auto fresh = std::make_unique<ReadStore>();
  ReadStore& a = *fresh;
  a.hasKeys = 1;
  int32_t W = -1, A = -1;
  in.i32(a.KEY);
  in.i32(a.FRAME);
  const bool sized = in.count(a.NBFRAMES);
  in.i32(a.SPEED);
  if (!sized || !CountsInRange(a.NBFRAMES, 0, 0)) {
    fclose(f);
    return Refuse(this, path, "NBFRAMES is missing or outside -1 to 8191");
  }
  // Each key brings at least its tag line and its five camera lines: a file
  // too short for them is refused before the tracks are allocated.
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || (uint64_t)st.st_size < (uint64_t)a.Keys() * MIN_TEXT_KEY_BYTES) {
    fclose(f);
    return Refuse(this, path, "the file is shorter than its NBFRAMES");
  }
  if (!a.AllocTracks()) {
    fclose(f);
    return Refuse(this, path, "no memory for the tracks");
  }
  const int k = a.Keys();
  for (int i = 0; i < k; i++) {
    int32_t t = a.TAG[i];
    in.i32(t);
    a.TAG[i] = (uint8_t)t;
  }
  if (!in.count(W) || !in.count(A) || !CountsInRange(a.NBFRAMES, W, A)) {
    fclose(f);
    return Refuse(this, path, in.failed ? "a line has no value" : "NBWORLD or NBADDED is outside 0 to 8192");
  }
  a.Objects(W, A);
  in.vec(a.STARTCAMERA);
  in.vec(a.STARTTARGET);
  in.vec(a.STARTDECAL);
  in.f32(a.STARTZOOM);
  for (int i = 0; i < k; i++) {
    in.skip();
    in.vec(a.CAMERA[i]);
    in.vec(a.TARGET[i]);
    in.vec(a.DECAL[i]);
    in.f32(a.ZOOM[i]);
  }
  for (int w = 0; w < W; w++) {
    in.skip();
    in.vec(a.worldStartPosition[w]);
    in.vec(a.worldStartRotation[w]);
    for (int i = 0; i < k; i++) {
      in.skip();
      in.vec(a.worldPosition[w][i]);
      in.vec(a.worldRotation[w][i]);
      in.f32(a.worldMorph[w][i]);
    }
  }
  for (int d = 0; d < A; d++) {
    in.skip();
    in.vec(a.addedStartPosition[d]);
    in.vec(a.addedStartRotation[d]);
    for (int i = 0; i < k; i++) {
      in.skip();
      in.vec(a.addedPosition[d][i]);
      in.vec(a.addedRotation[d][i]);
      in.quat(a.addedQuaternion[d][i]);
      in.f32(a.addedMorph[d][i]);
    }
  }
  fclose(f);
  if (in.failed) return Refuse(this, path, "a line ends the file early or has no '>'");
  Adopt(this, a);
  return 0;
}

int QOR::LoadAnimSingle(const char* path) {
  anim_class* a = KeyFrames;
  const int d = SelectedObject;
  if (d < 0 || d >= ANIM_OBJECTS) return Refuse(this, path, "no added object is selected");
  if (!a || !a->addedPosition[d]) return Refuse(this, path, "the scene has no animation to paste into");
  if (a->KEY < 0) return Refuse(this, path, "the current KEY is negative");
  FILE* f = fopen(path, "r");
  if (!f) return Refuse(this, path, "the file cannot be opened");
  Lines in{f};
  int32_t m = -1;
  in.skip();
  const bool sized = in.count(m);
  in.skip();
  // Read into copies first: the store changes only when the file is whole.
  CVector startPosition = a->addedStartPosition[d], startRotation = a->addedStartRotation[d];
  in.vec(startPosition);
  in.vec(startRotation);
  struct Key {
    CVector position, rotation;
    CQuaternion quaternion;
    float morph;
  };
  // A script may have raised NBFRAMES past the keys the tracks were made
  // for: the keys go no further than the tracks.
  const int last = std::min(a->NBFRAMES, a->allocatedFrames);
  std::vector<Key> keys;
  for (int64_t i = 0; sized && i <= m && a->KEY + i <= last && !in.failed; i++) {
    const int u = (int)(a->KEY + i);
    Key k{a->addedPosition[d][u], a->addedRotation[d][u], a->addedQuaternion[d][u], a->addedMorph[d][u]};
    in.skip();
    in.vec(k.position);
    in.vec(k.rotation);
    in.quat(k.quaternion);
    in.f32(k.morph);
    keys.push_back(k);
  }
  fclose(f);
  if (!sized || m < ANIM_MIN_FRAMES || in.failed) return Refuse(this, path, "a line ends the file early or has no '>'");
  a->addedStartPosition[d] = startPosition;
  a->addedStartRotation[d] = startRotation;
  for (size_t i = 0; i < keys.size(); i++) {
    const int u = a->KEY + (int)i;
    a->addedPosition[d][u] = keys[i].position;
    a->addedRotation[d][u] = keys[i].rotation;
    a->addedQuaternion[d][u] = keys[i].quaternion;
    a->addedMorph[d][u] = keys[i].morph;
  }
  AnimError[0] = 0;
  return 0;
}
