#pragma once
// The package reader's state for one load: the bytes of the package (file,
// memory block or the installed package image, all read the same way), the
// block reader, and the first refusal, which stops the load.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/bytereader.h"
#include "foundation/datacontainer.h"
#include "scene/classQOR.h"
#include "scene/load_flags.h"

struct QORReader {
  QOR& s;
  qor::ByteReader in;
  CDataReader block;
  uint32_t flags = 0;
  int worldBase = 0;  // objects already in the scene: a merge load appends
  int addedBase = 0;
  int textureBase = 0;
  const char* section = "header";
  bool refused = false;
  bool earlyEnd = false;  // LOAD_END_BEFORE_FILES ended the load in the trailing blocks
  size_t refusedAt = SIZE_MAX;  // the offset of the refusal
  const char* reason = nullptr;  // the first refusal without its place
  // The refusal of a block read past its end; a job's block is one record.
  const char* shortBlock = "a block ends early";
  // Where the refusal's text goes: the scene's LoadError, or a job's own.
  char* errorText;
  size_t errorCap;

  QORReader(QOR& scene, const uint8_t* data, size_t size)
      : s(scene), in(data, size), errorText(scene.LoadError), errorCap(sizeof scene.LoadError) {}

  // Records the reason with the section and the offset; always false.
  bool refuse(const char* why);
  // Takes the refusal of a job: a record job's text as it stands, an added
  // object's wrapped with this section. Always false.
  bool refuseJobs();
  // Waits for every job; false with the first refusal when one failed.
  bool joinJobs();
  // The source ran out: refuses with "the package ends early".
  bool ok();
  // Reads the next compressed block into `block`.
  bool getBlock();
  // The block ran out or was refused.
  bool blockOk();

  int32_t i32() { return in.get_i32(); }
  uint32_t u32() { return in.get_u32(); }
  float f32() { return in.get_f32(); }
  CVector vec() {
    CVector v;
    v.x = f32();
    v.y = f32();
    v.z = f32();
    return v;
  }
  // A count from the package within cap, whose items of at least elemSize
  // bytes fit in the bytes left of the source.
  bool count(int64_t n, int64_t cap, uint64_t elemSize, const char* what);
  // The same against the bytes left in the block.
  bool blockCount(int64_t n, int64_t cap, uint64_t elemSize, const char* what);
};

// Values of a layout read either straight from the source or from the
// current block, in the same order.
struct QORValues {
  QORReader& r;
  bool packed;
  uint32_t u32() { return packed ? from_block<uint32_t>(&CDataReader::readUInt) : r.u32(); }
  int32_t i32() { return (int32_t)u32(); }
  float f32() { return packed ? from_block<float>(&CDataReader::readFloat) : r.f32(); }
  CVector vec() { return packed ? from_block<CVector>(&CDataReader::readVector) : r.vec(); }
  uint32_t u16() { return packed ? from_block<uint16_t>(&CDataReader::readWord) : r.in.get_u16(); }
  uint32_t u8() { return packed ? from_block<uint8_t>(&CDataReader::readChar) : r.in.get_u8(); }
  CVector2 map() {
    if (packed) return from_block<CVector2>(&CDataReader::readMap);
    CVector2 m;
    m.x = f32();
    m.y = f32();
    return m;
  }
  // A position stored as three 16-bit fractions of the box lo..hi.
  CVector quantised(const CVector& lo, const CVector& hi) {
    constexpr float INV_65535 = 1.0f / 65535.0f;
    CVector p;
    p.x = lo.x + (float)u16() * (hi.x - lo.x) * INV_65535;
    p.y = lo.y + (float)u16() * (hi.y - lo.y) * INV_65535;
    p.z = lo.z + (float)u16() * (hi.z - lo.z) * INV_65535;
    return p;
  }
  bool bytes(void* p, size_t n) {
    if (packed) return r.block.readData(p, (uint32_t)n) == 0 || r.blockOk();
    return r.in.read(p, n) || r.ok();
  }
  bool ok() { return packed ? r.blockOk() : r.ok(); }

 private:
  // A value of the block read in place when all its bytes are there, which
  // is every read of a whole record; the block reader's own read, which
  // marks the short read, otherwise. Records are read a few values at a
  // time by the million, so the common case stays inline.
  template <class T, class Slow>
  T from_block(Slow slow) {
    CDataReader& b = r.block;
    if (!b.data || sizeof(T) > b.size - b.position) return (T)(b.*slow)();
    T v;
    memcpy(&v, b.data + b.position, sizeof v);
    b.position += (uint32_t)sizeof v;
    return v;
  }

 public:
  bool count(int64_t n, int64_t cap, uint64_t size, const char* what) {
    return packed ? r.blockCount(n, cap, size, what) : r.count(n, cap, size, what);
  }
};

// Sections of the body, in load order; each returns false on refusal.
bool LoadKeyFrames(QORReader& r);
bool LoadViewState(QORReader& r);
bool LoadVegetation(QORReader& r);
bool LoadPrecalc(QORReader& r, bool& lightingPresent);
bool LoadLightmaps(QORReader& r, bool& lightingPresent);
bool LoadWorldObjects(QORReader& r);
bool LoadAddedObjects(QORReader& r);
bool LoadMisc(QORReader& r);
bool LoadTextures(QORReader& r);
bool LoadBumps(QORReader& r);
bool LoadTrailer(QORReader& r);

// Faces whose vertex indices all name a vertex of the object.
bool FacesInRange(const CObject3D* o);

// A face's texture number in a merge load: shifted past the scene's own
// slots (16-bit wrap), or 0 with a fixed texture set unless
// LOAD_KEEP_MERGED_TEXTURES keeps it as stored. The second texture of a raw
// added face is 0 with a fixed texture set, and the flag keeps it unshifted.
short merged_texture(const QORReader& r, short t);
short merged_texture2(const QORReader& r, short t);

// One added-object record of `layout` (LZ_RAW, LZ_FULL or LZ_QUANTISED)
// into o, with the steps a parsed mesh gets: face links, the tag scan of
// its attribute text (unless LOAD_END_BEFORE_FILES) and, but for the raw
// layout, whose normals the post-load steps compute, its normals. slot is
// the object's entry in the scene's tables (-1: none); vertexExtras says
// whether the record carries per-vertex normals and colours.
bool ReadAddedRecord(QORValues& k, CObject3D* o, int layout, int slot, bool vertexExtras);
// A level-of-detail mesh record into o, with its face links and normals.
bool ReadSecondMeshRecord(QORValues& k, CObject3D* o);

// A malloc'd copy of the next n bytes (n checked by the caller) followed by
// extra + 1 zero bytes; null when the bytes are not there or memory runs out.
uint8_t* TakeCopy(QORReader& r, size_t n, size_t extra = 0);
