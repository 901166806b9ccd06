// The lightmap section of the package reader: the lightmaps of the world,
// one atlas tile each in file order (the tile number is the lightmap
// number), and the CPU copies the writer saves again.
//
// Values the file gives are checked before they are used: the tile side S
// must fit an atlas page, a size factor is 1, 2 or 4 quarters of S, a
// packed length fits the bytes left, and packed texels are unpacked to the
// size the lightmap holds, which is what the writer packed.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/inflate.h"
#include "mesh/object3d.h"
#include "scene/qorload_internal.h"
#include "scene/slots_internal.h"

namespace {

enum LightmapFormat { LM_RAW_RGBA = 1, LM_PACKED_RGBA = 2, LM_PACKED_SIZED = 3, LM_RAW_RGB_SIZED = 5 };
constexpr int64_t MAX_SIDE = 4096;
constexpr int FULL = 4;             // size factor of a full-size lightmap
constexpr int ALWAYS_USED = 8;      // lightmaps 0..7 are always patched
constexpr int CHANNELS_RGBA = 4, CHANNELS_RGB = 3;

// Unpacking kind of packed texels for the block layout (header byte 320).
uint32_t packed_kind(int blockLayout, bool rgb) {
  switch (blockLayout) {
    case 2: return rgb ? 4u : 3u;
    case 1: return 2u;
    default: return 0u;
  }
}

bool sized(int format) { return format == LM_PACKED_SIZED || format == LM_RAW_RGB_SIZED; }

struct Section {
  QORReader& r;
  QOR& s;
  C3DAPIBASE* api;  // null in a merge load, a background load or without a render API
  int format;
  int64_t S;
  int64_t n;
  std::vector<uint8_t> inUse;  // empty: every lightmap is patched
};

// The lightmaps the precalculated world names (format 5 from precalculation
// version 2): the base map, the second map and the neighbours its
// difference to the base map selects.
void mark_used(Section& k) {
  QOR& s = k.s;
  k.inUse.assign((size_t)k.n, 0);
  for (int i = 0; i < ALWAYS_USED && i < k.n; i++) k.inUse[i] = 1;
  static const std::vector<int> BY_DIFFERENCE[] = {
      {-1}, {}, {1}, {-1, 1, 2}, {3}, {3, 4}, {1, 3, 5}, {-1, 1, 2, 3, 4, 5, 6}};
  auto mark = [&](int64_t i) {
    if (i >= 0 && i < k.n) k.inUse[(size_t)i] = 1;
  };
  CObject3D** table = s.BumpMode ? s.WorldSecondObjects : s.WorldPrecalcObjects;
  for (int o = 0; o < QOR_MAX_OBJECTS; o++) {
    CObject3D* m = table[o];
    if (!m) continue;
    for (int f = 0; f < m->nFaces; f++) {
      CFace& face = m->Faces[f];
      const int64_t a = face.nLV, b = face.nL;
      if (a <= 0 || a >= k.n) continue;
      mark(a);
      const int64_t d = b - a;
      if (d >= -1 && d <= 6)
        for (int step : BY_DIFFERENCE[d + 1]) mark(a + step);
      if (b < 0) face.nL = 0;
    }
  }
}

void reset_atlas(QOR& s, C3DAPIBASE* api, int format) {
  if (!sized(format)) {
    api->ReleaseLightmaps();
    api->BeginLightmapsCache(s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z);
    return;
  }
  char* group = api->GetTextureGroup();
  api->SetTextureGroup(nullptr);
  api->ReleaseLightmaps();
  api->SetParams(PARAM_LIGHTMAP_PAGES, 8);
  SetLightMapSize(s.LightmapSize);
  const CVector4& a = s.AmbientColor;
  const CVector4& i = s.InteriorColor;
  const CRGBA& u = s.UnderwaterColor;
  api->BeginLightmapsCache3(a.x, a.y, a.z, a.x * u.r, a.y * u.g, a.z * u.b, i.x, i.y, i.z);
  api->SetTextureGroup(group);
}

// Where the lightmap size S goes into the scene's lightmap size.
void keep_size(Section& k) {
  QOR& s = k.s;
  const bool merge = s.MergeLoad != 0;
  const int precalc = s.Header.PrecalcMode;
  const bool store = (k.format == LM_PACKED_RGBA && !merge) ||
                     (k.format == LM_PACKED_SIZED && (precalc >= 2 || !merge)) || k.format == LM_RAW_RGB_SIZED;
  if (store) s.LightmapSize = (int32_t)k.S;
}

// The texels of one lightmap as RGBA (alpha 255), sized for a full tile so
// that a tile larger than the lightmap is patched from zeros past its end.
std::vector<uint8_t> to_rgba(const uint8_t* texels, size_t count, int channels, size_t full) {
  std::vector<uint8_t> out(full * CHANNELS_RGBA, 0);
  for (size_t p = 0; p < count; p++) {
    memcpy(&out[p * 4], texels + p * channels, 3);
    out[p * 4 + 3] = channels == CHANNELS_RGBA ? texels[p * 4 + 3] : 255;
  }
  return out;
}

// Lightmap i (size factor w) as a tile of the atlas: lightmap 0 is the tile
// the atlas starts with; patched when used. False when the atlas is full.
bool upload_one(C3DAPIBASE* api, int format, int i, int w, const uint8_t* rgba, bool used) {
  const int id = i == 0 ? 0 : sized(format) ? api->CreateNewLightmap(w) : api->CreateNewLightmap();
  if (id < 0) return false;
  if (used && rgba) api->PatchLightmap(id, rgba);
  return true;
}

bool read_one(Section& k, int64_t i) {
  QORReader& r = k.r;
  QOR& s = k.s;
  const QORHeader& h = s.Header;
  int64_t w = FULL;
  if (sized(k.format)) {
    w = r.i32();
    if (!r.ok()) return false;
    if (w != 1 && w != 2 && w != 4) return r.refuse("a lightmap size factor is not 1, 2 or 4");
  }
  const size_t side = (size_t)(k.S * w / 4), count = side * side, full = (size_t)(k.S * k.S);
  const bool rgb = k.format == LM_RAW_RGB_SIZED || (k.format == LM_PACKED_SIZED && h.LightmapsRGB);
  const int channels = rgb ? CHANNELS_RGB : CHANNELS_RGBA;
  std::vector<uint8_t> texels;
  if (k.format == LM_RAW_RGBA || k.format == LM_RAW_RGB_SIZED) {
    if (!r.count((int64_t)count, INT32_MAX, channels, "a lightmap is longer than the package")) return false;
    const uint8_t* p = r.in.take(count * channels);
    texels = to_rgba(p, count, channels, full);
  } else {
    const int64_t L = r.u32();
    if (!r.count(L, INT32_MAX, 1, "a packed lightmap is longer than the package")) return false;
    Inflate record{packed_kind(h.CompressedObjects, rgb), (uint32_t)L, (uint32_t)(count * channels),
                   (uint8_t*)r.in.take((size_t)L)};
    uint8_t* raw = count ? DeflateDatas(&record) : nullptr;
    if (count && !raw) return r.refuse("a packed lightmap does not unpack to its size");
    texels = to_rgba(raw, count, channels, full);
    free(raw);
  }
  if (s.MergeLoad) return true;
  QORLightmap& kept = s.Lightmaps[i];
  free(kept.pixels);
  kept.factor = (int32_t)w;
  kept.pixels = count ? (uint8_t*)malloc(count * 4) : nullptr;
  if (kept.pixels) memcpy(kept.pixels, texels.data(), count * 4);
  s.nbLightmaps = (int)i + 1;
  if (!k.api) return true;
  if (!upload_one(k.api, k.format, (int)i, (int)w, texels.data(), k.inUse.empty() || k.inUse[(size_t)i]))
    return r.refuse("the lightmaps do not fit the lightmap atlas");
  return true;
}

}  // namespace

bool LoadLightmaps(QORReader& r, bool& lightingPresent) {
  std::lock_guard<std::recursive_mutex> turn(RenderUploadLock());
  QOR& s = r.s;
  QORHeader& h = s.Header;
  r.section = "lightmaps";
  const int format = h.LightmapsMode;
  const bool known = format == LM_RAW_RGBA || format == LM_PACKED_RGBA || format == LM_PACKED_SIZED ||
                     format == LM_RAW_RGB_SIZED;
  s.KeptLightmapUpload.format = 0;
  if (!known || (sized(format) && h.PrecalcMode < 1)) return true;
  // A background load runs on a worker while the main thread switches the
  // render API between scenes: it keeps the pages, and the main thread
  // uploads them into the scene's own containers (UploadKeptLightmaps).
  const bool uploads = !s.MergeLoad && s.RenderApi;
  const bool later = uploads && (r.flags & LOAD_ON_THE_FLY);
  Section k{r, s, uploads && !later ? s.RenderApi : nullptr, format, r.u32(), 0, {}};
  k.n = r.u32();
  if (!r.ok()) return false;
  if (k.S < 4 || k.S > MAX_SIDE || k.S % 4 != 0) return r.refuse("the lightmap size is out of range");
  if (uploads && k.S > TILE_LIGHTMAPS) return r.refuse("the lightmap size is larger than an atlas page");
  if (!r.count(k.n, QOR_MAX_LIGHTMAPS, 4, "the lightmap count exceeds the table")) return false;
  if (!later) SetLightMapSize((int)k.S);
  if (k.n == 0) {
    // The lit copies read on jobs number their lightmaps by the
    // precalculation version: they finish before the header forgets it.
    if (!r.joinJobs()) return false;
    h.PrecalcMode = 0;
    h.LightmapsMode = 0;
    lightingPresent = false;
    return true;
  }
  keep_size(k);
  if (k.api) reset_atlas(s, k.api, format);
  if (format == LM_RAW_RGB_SIZED && h.PrecalcMode >= 2 && k.n > ALWAYS_USED) {
    if (!r.joinJobs()) return false;  // the lit copies are read on jobs
    mark_used(k);
  }
  for (int64_t i = 0; i < k.n; i++)
    if (!read_one(k, i)) return false;
  if (later) {
    QORLightmapUpload& u = s.KeptLightmapUpload;
    u.format = format;
    u.side = (int32_t)k.S;
    u.marked = !k.inUse.empty();
    for (size_t i = 0; i < k.inUse.size(); i++) u.used[i] = k.inUse[i];
  }
  return true;
}

bool UploadKeptLightmaps(QOR& s) {
  QORLightmapUpload& u = s.KeptLightmapUpload;
  if (!u.format) return true;
  const int format = u.format;
  u.format = 0;
  C3DAPIBASE* api = s.RenderApi;
  if (!api) return true;
  std::lock_guard<std::recursive_mutex> turn(RenderUploadLock());
  SetLightMapSize(u.side);
  reset_atlas(s, api, format);
  const int n = s.nbLightmaps < QOR_MAX_LIGHTMAPS ? s.nbLightmaps : QOR_MAX_LIGHTMAPS;
  for (int i = 0; i < n; i++) {
    const QORLightmap& page = s.Lightmaps[i];
    if (!upload_one(api, format, i, page.factor, page.pixels, !u.marked || u.used[i])) return false;
  }
  return true;
}
