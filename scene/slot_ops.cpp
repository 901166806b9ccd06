// Operations on the texture and bump slots of a running scene: filling a
// slot from pixels, erasing, re-uploading after renumbering or a glow
// switch, switching between the full image and its 512 x 512 copy, parking
// raw pixels in a side file, and flat bump maps for textures without one.
// Slot numbers and sizes from callers are checked; a bad one does nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/image.h"
#include "formats/png.h"
#include "foundation/bytereader.h"
#include "scene/texture_updates.h"
#include "scene/scene_hooks.h"
#include "scene/slots_internal.h"

namespace {

constexpr int FLAT_BUMP_SIDE = 16;
constexpr int LEVEL_REDUCED = 0, LEVEL_FULL = 1, LEVEL_REFRESH = 666;
constexpr size_t RAW_FILE_CAP = (size_t)1 << 34;


// w x h texels of `channels` bytes that the caller's `length` bytes hold.
bool sizes_ok(int w, int h, int channels, size_t length) {
  if (w <= 0 || h <= 0) return false;
  const uint64_t texels = (uint64_t)w * (uint64_t)h;
  return texels <= IMAGE_MAX_PIXELS && texels * (uint64_t)channels <= length;
}

// Texture n from w x h RGBA texels, with its glow copy when glow is on.
void upload_with_glow(QOR& s, int n, const uint8_t* rgba, int w, int h) {
  if (!s.RenderApi || !rgba || w <= 0 || h <= 0) return;
  s.RenderApi->CreateTexture(n, w, h, rgba, w, h, 1);
  if (s.GlowTextures) UploadGlowCopy(s, n, rgba, w, h, 1);
}

}  // namespace

void QOR::InitTexture(int n, const uint8_t* src, int w, int h, size_t length) {
  if (!TextureSlotOk(n) || !src || !sizes_ok(w, h, 4, length)) return;
  InfoTexture& t = Textures[n];
  const size_t bytes = (size_t)w * (size_t)h * 4;
  uint8_t* pixels = (uint8_t*)malloc(bytes);
  const size_t bound = PNG_EncodeBound(w, h, 4);
  uint8_t* scratch = (uint8_t*)malloc(bound);
  if (!pixels || !scratch) {
    free(pixels);
    free(scratch);
    return;
  }
  memcpy(pixels, src, bytes);
  FreeSlotBuffer(t.pixels);
  FreeSlotBuffer(t.reducedPixels);
  FreePackedCopies(t);
  t.used = 1;
  t.hasAlpha = 1;
  t.opacity = 100;
  t.powerType = 0;
  t.powerFactors = 0;
  t.width = w;
  t.height = h;
  t.pixels = pixels;
  SlotDecodedImages[0][n] = nullptr;
  IMAGE_DATAS image;
  image.data = pixels;
  image.width = w;
  image.height = h;
  image.alpha = 1;
  int size = 0;
  if (COMPRESS_PNG_ALPHA(&image, 0, scratch, bound, &size) == 0 && size > 0) {
    t.png = (uint8_t*)malloc((size_t)size);
    if (t.png) {
      memcpy(t.png, scratch, (size_t)size);
      t.pngSize = (uint32_t)size;
    }
  }
  free(scratch);
  RaiseTextureUpdate(*this, n);
}

void QOR::InitBump(int n, const uint8_t* src, int w, int h, size_t length) {
  if (!TextureSlotOk(n) || !src || !sizes_ok(w, h, 1, length)) return;
  InfoTexture& b = BumpTextures[n];
  uint8_t* pixels = (uint8_t*)malloc((size_t)w * (size_t)h);
  if (!pixels) return;
  memcpy(pixels, src, (size_t)w * (size_t)h);
  FreeSlotBuffer(b.pixels);
  FreePackedCopies(b);
  b.used = 1;
  b.pixels = pixels;
  b.width = w;
  b.height = h;
  RaiseBumpUpdate(*this, n);
}

void QOR::EraseTexture(int n) {
  if (!TextureSlotOk(n)) return;
  InfoTexture& t = Textures[n];
  if (t.used == 1) {
    FreePackedCopies(t);
    if (RawTextureMode == 0) FreeSlotBuffer(t.pixels);
    FreeSlotBuffer(t.reducedPixels);
    SlotDecodedImages[0][n] = nullptr;
    t.marker = 0;
    FreeSlotBuffer(t.glowPixels);
    FreeRenderTexture(*this, n);
    FreeRenderTexture(*this, n + TEX_GLOW);
    if (BumpLitTextures) FreeRenderTexture(*this, n + TEX_BUMP_LIT);
  }
  t.used = 0;
}

void QOR::EraseBump(int n) {
  if (!TextureSlotOk(n)) return;
  InfoTexture& b = BumpTextures[n];
  if (b.used == 1) {
    FreePackedCopies(b);
    if (RawTextureMode == 0) FreeSlotBuffer(b.pixels);
    FreeSlotBuffer(b.reducedPixels);
    FreeSlotBuffer(b.normalMap);
    SlotDecodedImages[1][n] = nullptr;
    FreeRenderTexture(*this, n + TEX_NORMAL_MAP);
    FreeRenderTexture(*this, n + TEX_FLAT_HEIGHT);
    FreeRenderTexture(*this, n + TEX_HORIZON);
  }
  b.used = 0;
}

void QOR::UpdateTextureFromRaw(int n) {
  if (!TextureSlotOk(n)) return;
  const InfoTexture& t = Textures[n];
  FreeRenderTexture(*this, n);
  FreeRenderTexture(*this, n + TEX_GLOW);
  upload_with_glow(*this, n, t.pixels, t.width, t.height);
}

void QOR::ShiftTexture(bool on) {
  if (on && RenderApi) RenderApi->SetParams(PARAM_TEXTURE_OPTIONS, 15);
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    const InfoTexture& t = Textures[n];
    if (!t.used) continue;
    FreeRenderTexture(*this, n + TEX_GLOW);
    if (on && RenderApi && t.pixels) UploadGlowCopy(*this, n, t.pixels, t.width, t.height, 1);
  }
  GlowTextures = on ? 1 : 0;
}

void QOR::ReloadTexturesSnd() {
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    const InfoTexture& t = Textures[n];
    if (t.used && RenderApi && t.pixels) RenderApi->CreateTexture(n, t.width, t.height, t.pixels, t.width, t.height, 1);
    if (t.used && GlowTextures && RenderApi && t.pixels) UploadGlowCopy(*this, n, t.pixels, t.width, t.height, 1);
  }
  ReloadBumpMaps();
}

void QOR::ReloadBumpMaps() {
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    const InfoTexture& b = BumpTextures[n];
    if (b.used) CreateBumpMap(n, b.pixels, b.width, b.height);
  }
}

void QOR::ReloadTextures() {
  if (RenderApi) RenderApi->SetParams(PARAM_TEXTURE_OPTIONS, 15);
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    if (Textures[n].used) {
      FreeRenderTexture(*this, n);
      FreeRenderTexture(*this, n + TEX_GLOW);
      if (BumpLitTextures) FreeRenderTexture(*this, n + TEX_BUMP_LIT);
    }
    if (BumpTextures[n].used) {
      FreeRenderTexture(*this, n + TEX_NORMAL_MAP);
      FreeRenderTexture(*this, n + TEX_FLAT_HEIGHT);
      FreeRenderTexture(*this, n + TEX_HORIZON);
    }
  }
  ReloadTexturesSnd();
  LightingReloadTextures(*this);
}

void QOR::ReloadTextureAndBumpMap(int n) {
  if (!TextureSlotOk(n)) return;
  if (RenderApi) RenderApi->SetParams(PARAM_TEXTURE_OPTIONS, 15);
  const InfoTexture& t = Textures[n];
  if (t.used) upload_with_glow(*this, n, t.pixels, t.width, t.height);
  const InfoTexture& b = BumpTextures[n];
  if (b.used) CreateBumpMap(n, b.pixels, b.width, b.height);
}

namespace {

// One detail switch of a texture or bump slot.
void set_detail(QOR& s, int n, int level, bool bump) {
  InfoTexture& t = bump ? s.BumpTextures[n] : s.Textures[n];
  if (!(t.detailFlags & DETAIL_REDUCED)) return;
  if (level == LEVEL_REFRESH) level = t.fullDetail ? LEVEL_FULL : LEVEL_REDUCED;
  else if (level == LEVEL_FULL && t.fullDetail) return;
  else if (level == LEVEL_REDUCED && !t.fullDetail) return;
  if (level != LEVEL_FULL && level != LEVEL_REDUCED) return;
  const bool full = level == LEVEL_FULL;
  const uint8_t* data = full ? t.pixels : t.reducedPixels;
  const int w = full ? t.width : REDUCED_SIDE, h = full ? t.height : REDUCED_SIDE;
  // Pixels already released (full detail with the release bit): what is
  // on the GPU stays, rather than being freed for nothing.
  if (!data) return;
  if (bump) {
    s.CreateBumpMap(n, data, w, h);
  } else {
    FreeRenderTexture(s, n);
    FreeRenderTexture(s, n + TEX_GLOW);
    upload_with_glow(s, n, data, w, h);
  }
  t.fullDetail = full ? 1 : 0;
  if (full && (t.detailFlags & DETAIL_RELEASE)) {
    FreeSlotBuffer(t.pixels);
    s.SlotDecodedImages[bump ? 1 : 0][n] = nullptr;
  }
}

}  // namespace

void QOR::SetTextureTo(int n, int level) {
  if (TextureSlotOk(n)) set_detail(*this, n, level, false);
}

void QOR::SetBumpTo(int n, int level) {
  if (TextureSlotOk(n)) set_detail(*this, n, level, true);
}

// ---- the raw-pixel side file ------------------------------------------------

namespace {

bool put(FILE* f, const void* p, size_t n) { return n == 0 || fwrite(p, 1, n, f) == n; }

bool write_raw(QOR& s, FILE* f) {
  bool ok = true;
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    InfoTexture& t = s.Textures[n];
    if (!t.used) continue;
    InfoTexture& b = s.BumpTextures[n];
    const int32_t head[3] = {n, t.width, t.height};
    const size_t tb = t.pixels && t.width > 0 && t.height > 0 ? (size_t)t.width * t.height * 4 : 0;
    const size_t bb = b.pixels && b.width > 0 && b.height > 0 ? (size_t)b.width * b.height : 0;
    const int32_t bumpHead[2] = {bb ? b.width : 0, bb ? b.height : 0};
    const int32_t textureHead[3] = {head[0], tb ? head[1] : 0, tb ? head[2] : 0};
    ok = ok && put(f, textureHead, sizeof textureHead) && put(f, t.pixels, tb) && put(f, bumpHead, sizeof bumpHead) &&
         put(f, b.pixels, bb);
    FreeSlotBuffer(t.pixels);
    FreeSlotBuffer(b.pixels);
    s.SlotDecodedImages[0][n] = s.SlotDecodedImages[1][n] = nullptr;
  }
  return ok;
}

// w x h x channels bytes from the file, or null (sizes refused or short).
uint8_t* read_pixels(qor::ByteReader& in, int32_t w, int32_t h, int channels) {
  if (w < 0 || h < 0 || (uint64_t)w * (uint64_t)h > IMAGE_MAX_PIXELS) {
    in.failed = true;
    return nullptr;
  }
  const size_t bytes = (size_t)w * (size_t)h * (size_t)channels;
  if (bytes == 0 || !in.fits(bytes, 1, bytes)) return nullptr;
  uint8_t* p = (uint8_t*)malloc(bytes);
  if (p) in.read(p, bytes);
  return p;
}

}  // namespace

int QOR::RawData(int read) {
  if (!RawDumpPath[0]) return -1;
  if (RawTextureMode == 0) return 0;
  if (!read) {
    FILE* f = fopen(RawDumpPath, "wb");
    if (!f) return -1;
    PixelsInMemory = 0;
    const bool ok = write_raw(*this, f);
    return fclose(f) == 0 && ok ? 0 : -1;
  }
  std::vector<uint8_t> file;
  if (!qor::read_whole_file(RawDumpPath, file, RAW_FILE_CAP)) return -1;
  PixelsInMemory = 1;
  qor::ByteReader in(file.data(), file.size());
  int result = 0;
  for (int n = 0; n < QOR_TEXTURE_SLOTS && !in.failed; n++) {
    InfoTexture& t = Textures[n];
    if (!t.used) continue;
    InfoTexture& b = BumpTextures[n];
    if (in.get_i32() != n) result = -1;
    const int32_t w = in.get_i32(), h = in.get_i32();
    uint8_t* px = read_pixels(in, w, h, 4);
    const int32_t bw = in.get_i32(), bh = in.get_i32();
    uint8_t* bp = read_pixels(in, bw, bh, 1);
    if (in.failed) {
      free(px);
      free(bp);
      break;
    }
    FreeSlotBuffer(t.pixels);
    t.pixels = px;
    if (px) {
      t.width = w;
      t.height = h;
    }
    FreeSlotBuffer(b.pixels);
    b.pixels = bp;
    if (bp) {
      b.width = bw;
      b.height = bh;
    }
  }
  return in.failed ? -1 : result;
}

// ---- releases and flat bumps ------------------------------------------------

void QOR::FreeRessourcesForRealtimeExceptRawTexture() {
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    InfoTexture& t = Textures[n];
    if (t.used && !(t.detailFlags & DETAIL_REDUCED)) {
      FreePackedCopies(t);
      t.marker = 0;
      FreeSlotBuffer(t.glowPixels);
    }
    InfoTexture& b = BumpTextures[n];
    if (b.used && !(b.detailFlags & DETAIL_REDUCED)) FreePackedCopies(b);
  }
}

void QOR::FreeRessourcesTextureSingleForRealtime(int n) {
  if (!TextureSlotOk(n) || !Textures[n].used) return;
  InfoTexture& t = Textures[n];
  InfoTexture& b = BumpTextures[n];
  t.detailFlags = b.detailFlags = 0;
  FreePackedCopies(t);
  FreeSlotBuffer(t.pixels);
  FreeSlotBuffer(t.reducedPixels);
  t.marker = 0;
  FreeSlotBuffer(t.glowPixels);
  SlotDecodedImages[0][n] = nullptr;
  FreeSlotBuffer(b.reducedPixels);
  FreeSlotBuffer(b.pixels);
  FreePackedCopies(b);
  SlotDecodedImages[1][n] = nullptr;
}

void QOR::BlankBumpMap(int n, int w, int h) {
  if (!TextureSlotOk(n) || BumpTextures[n].used || w <= 0 || h <= 0 || (uint64_t)w * (uint64_t)h > IMAGE_MAX_PIXELS)
    return;
  InfoTexture& b = BumpTextures[n];
  uint8_t* field = (uint8_t*)calloc((size_t)w * (size_t)h, 1);
  if (!field) return;
  FreePackedCopies(b);
  FreeSlotBuffer(b.pixels);
  b.used = 1;
  b.pixels = field;
  b.width = w;
  b.height = h;
  CreateBumpMap(n, field, w, h);
}

void QOR::CompleteBumpMap() {
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++)
    if (Textures[n].used && !BumpTextures[n].used) BlankBumpMap(n, FLAT_BUMP_SIDE, FLAT_BUMP_SIDE);
}
