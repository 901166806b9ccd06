// The trailing blocks of a package: the scratch block, the embedded files,
// the colour of every texture slot and the point-cloud vertices. Names,
// sizes, record lengths and object indexes are checked against their
// records, the block and the scene before anything is copied.
#include <cstdlib>
#include <cstring>

#include "foundation/inflate.h"
#include "mesh/object3d.h"
#include "scene/qorload_internal.h"

namespace {

constexpr int32_t FILES_END = -1;
constexpr int32_t COLOUR_MARKER = 1992;
constexpr int32_t CLOUD_MARKER = 1994;
constexpr int32_t CLOUD_SIZE_MARKER = 1997;
constexpr int FILES_COMPRESSED = 1;
constexpr int FILES_PLAIN = 2;
constexpr uint32_t SCRATCH_KIND = 2;
constexpr size_t CLOUD_VERTEX_BYTES = 7 * 4;

void report(QOR& s, const char* text, float fraction) {
  if (s.ProgressCallback) s.ProgressCallback(text, fraction);
}

bool read_scratch(QORReader& r) {
  r.section = "scratch block";
  const uint32_t raw = r.u32();
  const uint32_t stored = r.u32();
  if (!r.count(stored, LZ_BLOCK_CAP, 1, "the scratch block is longer than the package")) return false;
  if (raw > LZ_BLOCK_CAP) return r.refuse("the scratch block is too large");
  Inflate record{SCRATCH_KIND, stored, raw, const_cast<uint8_t*>(r.in.take(stored))};
  uint8_t* decoded = DeflateDatas(&record);
  if (!decoded) return r.refuse("the scratch block is damaged");
  free(r.s.CleanScratch);
  r.s.CleanScratch = decoded;
  return true;
}

// The entry now in the block reader: name, size and data.
bool read_entry(QORReader& r, bool keep) {
  CDataReader& b = r.block;
  char* name = b.readString();
  const bool nameFits = name && !b.failed && strlen(name) < QOR_NAME_SIZE;
  if (!nameFits) {
    free(name);
    return r.refuse("an embedded file's name is too long or unterminated");
  }
  const uint32_t size = b.readUInt();
  if (b.failed || size > b.size - b.position || size > INT32_MAX) {
    free(name);
    return r.refuse("an embedded file is larger than its record");
  }
  if (keep) {
    QORFile* f = r.s.InsideFiles.InsertLast();
    memcpy(f->name, name, strlen(name) + 1);
    f->data = b.readData(size);
    if (!f->data) {
      free(name);
      return r.refuse("no memory for an embedded file");
    }
    f->size = (int32_t)size;
  }
  free(name);
  b.clean();
  return true;
}

bool read_files(QORReader& r, int mode) {
  r.section = "embedded files";
  const bool keep = !r.s.MergeLoad;
  for (;;) {
    const int32_t marker = r.i32();
    if (!r.ok()) return false;
    if (marker == FILES_END) return true;
    if (mode == FILES_COMPRESSED) {
      if (!r.getBlock()) return false;
    } else {
      const int32_t n = r.i32();
      if (!r.count(n, INT32_MAX, 1, "an embedded file's record is longer than the package")) return false;
      if (r.block.get(r.in.take((size_t)n), (uint32_t)n) != 0) return r.refuse("no memory for an embedded file");
    }
    if (!read_entry(r, keep)) return false;
  }
}

// A marker that the package may lack: false at the end of the data.
bool optional_marker(QORReader& r, int32_t& marker) {
  if (r.in.left() < 4) return false;
  marker = r.i32();
  return true;
}

bool read_colours(QORReader& r) {
  r.section = "colours";
  r.i32();  // slot count: always the whole table
  if (!r.count(QOR_TEXTURE_SLOTS, QOR_TEXTURE_SLOTS, 4, "the colour block ends early")) return false;
  for (InfoTexture& t : r.s.Textures) t.colour = r.u32();
  return r.ok();
}

bool read_clouds(QORReader& r) {
  r.section = "point clouds";
  QOR& s = r.s;
  for (;;) {
    if (r.in.left() < 4) return true;
    const int32_t index = r.i32();
    if (index < 0) return true;
    const int64_t n = (int64_t)r.worldBase + index;
    CObject3D* o = n < s.nbWorldObjects && n < QOR_MAX_OBJECTS ? s.WorldObjects[n] : nullptr;
    if (!o) return r.refuse("a point-cloud record names no world object");
    if (!r.count(o->nVertices, INT32_MAX, CLOUD_VERTEX_BYTES, "a point cloud is longer than the package"))
      return false;
    for (int v = 0; v < o->nVertices; v++) {
      CVertex& x = o->Vertices[v];
      x.Norm = r.vec();
      x.Diffuse.r = r.f32();
      x.Diffuse.g = r.f32();
      x.Diffuse.b = r.f32();
      x.Diffuse.a = r.f32();
    }
  }
}

}  // namespace

bool LoadTrailer(QORReader& r) {
  QOR& s = r.s;
  if (!(r.flags & LOAD_SKIP_TEXTURES)) {
    report(s, "...", 0.65f);
    report(s, "...", 0.65f);
    // Header byte 280: the scratch block follows the bump maps.
    if (s.Header.Reserved280 && !read_scratch(r)) return false;
  }
  if (r.flags & LOAD_END_BEFORE_FILES) {
    r.earlyEnd = true;
    return true;
  }
  const int mode = s.Header.EmbeddedFilesMode;
  if ((mode == FILES_COMPRESSED || mode == FILES_PLAIN) && !read_files(r, mode)) return false;
  int32_t marker = 0;
  if (!optional_marker(r, marker)) return true;
  if (marker == COLOUR_MARKER && !read_colours(r)) return false;
  if (!optional_marker(r, marker)) return true;
  if (marker != CLOUD_MARKER && marker != CLOUD_SIZE_MARKER) return true;
  if (marker == CLOUD_SIZE_MARKER) {
    if (!optional_marker(r, s.PointCloudSize)) return true;
  }
  return read_clouds(r);
}
