// The texture section of the package reader and the upload of one decoded
// texture slot. Raw records are uploaded as they are read; compressed
// records (PNG files or JPEG 2000 codestreams) are decoded by the texture
// worker pool once all are read, then uploaded in slot order on the loading
// thread, big images as a 512 x 512 reduction.
//
// Every size in a record is checked in 64 bits against the bytes left and
// the image caps before anything is allocated, and a slot number plus the
// texture base must name one of the 448 slots; else the package is refused.
#include <cstdlib>
#include <cstring>

#include "formats/image.h"
#include "scene/qorload_internal.h"
#include "scene/slots_internal.h"
#include "scene/texture_pool.h"
#include "scene/texture_prep.h"

uint8_t* TakeCopy(QORReader& r, size_t n, size_t extra) {
  const uint8_t* p = r.in.take(n);
  uint8_t* out = p ? (uint8_t*)malloc(n + extra + 1) : nullptr;
  if (out) {
    memcpy(out, p, n);
    memset(out + n, 0, extra + 1);
  }
  return out;
}

namespace {

constexpr int32_t END_OF_RECORDS = -1;
constexpr int32_t EMPTY_RECORD = -2;
constexpr int STORAGE_HEADER = 0, STORAGE_PNG = 1, STORAGE_JPEG2000 = 2;
constexpr uint32_t GREY_112 = 0xFF707070u;

void report(QOR& s, const char* text, float fraction) {
  if (s.ProgressCallback) s.ProgressCallback(text, fraction);
}

bool slot_number(QORReader& r, int32_t index, int& slot) {
  const int64_t n = (int64_t)index + r.textureBase;
  if (n < 0 || n >= QOR_TEXTURE_SLOTS) return r.refuse("a texture slot number is out of range");
  slot = (int)n;
  return true;
}

// Width and height of a raw picture of `channels` bytes per texel that the
// package must still hold.
bool picture_size(QORReader& r, int32_t w, int32_t h, int channels, const char* what) {
  if (!r.ok()) return false;
  if (w < 0 || h < 0 || (uint64_t)w * (uint64_t)h > IMAGE_MAX_PIXELS) return r.refuse(what);
  if ((uint64_t)w * (uint64_t)h * (uint64_t)channels > r.in.left()) return r.refuse(what);
  return true;
}

// ---- raw form ---------------------------------------------------------------

bool read_raw(QORReader& r, bool skip) {
  QOR& s = r.s;
  for (;;) {
    const int32_t index = r.i32();
    if (!r.ok()) return false;
    if (index == END_OF_RECORDS) return true;
    int slot = 0;
    if (!skip && !slot_number(r, index, slot)) return false;
    const int32_t animation = r.i32();
    const uint8_t opacity = r.in.get_u8(), glowMode = r.in.get_u8();
    const uint16_t glowParam = r.in.get_u16();
    const int32_t w = r.i32(), h = r.i32();
    if (!picture_size(r, w, h, 4, "a raw texture is larger than the package")) return false;
    const size_t bytes = (size_t)w * (size_t)h * 4;
    if (skip) {
      r.in.skip(bytes);
      continue;
    }
    InfoTexture& t = s.Textures[slot];
    FreeSlotCopies(t, t.glowPixels);
    t.used = 1;
    t.animation = animation;
    t.opacity = opacity;
    t.powerType = glowMode;
    t.powerFactors = glowParam;
    t.width = w;
    t.height = h;
    t.pixels = TakeCopy(r, bytes);
    if (!t.pixels) return r.refuse("no memory for a texture");
    s.TextureUnpacked[slot] = 1;
    t.detailFlags = 0;
    if (!s.RenderApi) continue;
    s.RenderApi->CreateTexture(slot, w, h, t.pixels, w, h, 1);
    if (s.GlowTextures) UploadGlowCopy(s, slot, t.pixels, w, h, 1);
  }
}

// ---- compressed form --------------------------------------------------------

// One compressed record after its slot number; `keep` false drops it.
bool read_compressed_record(QORReader& r, int slot, bool keep) {
  QOR& s = r.s;
  const QORHeader& hd = s.Header;
  int32_t animation = 0, kind = STORAGE_HEADER;
  if (hd.TexturesMode == 2) {
    animation = r.in.get_u16();
    kind = r.in.get_u16();
  } else if (!keep && hd.TexturesMode == 3) {
    r.i32();
  }
  if (!r.ok()) return false;
  if (kind != STORAGE_HEADER && kind != STORAGE_PNG && kind != STORAGE_JPEG2000) {
    if (keep) {
      s.Textures[slot].used = 1;
      s.Textures[slot].colour = GREY_112;
    }
    return true;
  }
  const uint8_t opacity = r.in.get_u8(), glowMode = r.in.get_u8();
  const uint16_t glowParam = r.in.get_u16();
  const int32_t size = r.i32();
  if (!r.count(size, INT32_MAX, 1, "a stored texture is longer than the package")) return false;
  if (!keep) return r.in.skip((size_t)size);
  InfoTexture& t = s.Textures[slot];
  FreeSlotCopies(t, t.glowPixels);
  t.colour = GREY_112;
  t.animation = animation;
  t.storageKind = kind;
  t.opacity = opacity;
  t.powerType = glowMode;
  t.powerFactors = glowParam;
  const bool jpeg2000 = kind == STORAGE_JPEG2000 || (kind == STORAGE_HEADER && hd.TextureCopies);
  uint8_t* copy = TakeCopy(r, (size_t)size, jpeg2000 ? 1 : 0);
  if (!copy) return r.refuse("no memory for a stored texture");
  if (jpeg2000) {
    t.jp2 = copy;
    t.jp2Size = (uint32_t)size;
  } else {
    t.png = copy;
    t.pngSize = (uint32_t)size;
  }
  t.used = 1;
  return true;
}

bool read_compressed(QORReader& r, bool skip) {
  QOR& s = r.s;
  for (;;) {
    const int32_t index = r.i32();
    if (!r.ok()) return false;
    if (index == END_OF_RECORDS) return true;
    if (index == EMPTY_RECORD) continue;
    const bool keep = !skip && !s.FixedTextureSet;
    int slot = 0;
    if (keep && !slot_number(r, index, slot)) return false;
    if (!read_compressed_record(r, slot, keep)) return false;
  }
}

void copy_states(QOR& s, const int32_t* states, InfoTexture* slots, int first) {
  for (int n = first; n < QOR_TEXTURE_SLOTS; n++)
    if (slots[n].used) slots[n].detailFlags = (uint16_t)(states[n] & 0xFFFF);
  (void)s;
}

}  // namespace

// ---- the upload of one slot -------------------------------------------------

uint8_t* Reduce512(const uint8_t* src, int w, int h, int channels) {
  if (!src || w <= 0 || h <= 0) return nullptr;
  uint8_t* out = (uint8_t*)malloc((size_t)REDUCED_SIDE * REDUCED_SIDE * (size_t)channels);
  if (!out) return nullptr;
  for (int i = 0; i < REDUCED_SIDE; i++) {
    const size_t row = (size_t)((int64_t)i * h / REDUCED_SIDE);
    for (int j = 0; j < REDUCED_SIDE; j++) {
      const size_t column = (size_t)(((int64_t)j * w) >> 9);
      memcpy(out + ((size_t)i * REDUCED_SIDE + (size_t)j) * channels, src + (row * (size_t)w + column) * channels,
             (size_t)channels);
    }
  }
  return out;
}

void UploadGlowCopy(QOR& s, int n, const uint8_t* rgba, int w, int h, int alphaFlag) {
  const InfoTexture& t = s.Textures[n];
  IMAGE_DATAS image;
  image.data = (unsigned char*)rgba;
  image.width = w;
  image.height = h;
  uint8_t* glow = OverglowTexture(&image, t.powerFactors, t.powerType);
  if (glow) {
    s.RenderApi->CreateTexture(n + TEX_GLOW, w, h, glow, w, h, alphaFlag);
    free(glow);
  } else {
    s.RenderApi->DuplicateTexture(n + TEX_GLOW, n);
  }
}

static void fill_alpha(uint8_t* rgba, size_t texels, uint8_t a) {
  for (size_t i = 0; i < texels; i++) rgba[4 * i + 3] = a;
}

void FreeSlotCopies(InfoTexture& t, uint8_t*& derived) {
  FreeSlotBuffer(t.pixels);
  FreeSlotBuffer(t.reducedPixels);
  FreeSlotBuffer(derived);
  FreePackedCopies(t);
}

void FreeRenderTexture(QOR& s, int number) {
  if (s.RenderApi && s.RenderApi->IsActiveTexture(number)) s.RenderApi->FreeTexture(number);
}

std::recursive_mutex& RenderUploadLock() {
  static std::recursive_mutex lock;
  return lock;
}

void UploadTextureSlot(QOR& s, int n, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> turn(RenderUploadLock());
  InfoTexture& t = s.Textures[n];
  if (!t.used || !t.pixels) return;
  // A percentage; above 100 (a damaged package) is opaque, not wrapped.
  const uint8_t fill = (uint8_t)(t.opacity >= 100 ? 255 : t.opacity * 255 / 100);
  int32_t state = s.TextureStatus[n];
  if ((state & DETAIL_REDUCED) && !(t.width > REDUCE_ABOVE && t.height > REDUCE_ABOVE)) state &= ~DETAIL_REDUCED;
  t.detailFlags = (uint16_t)(state & 0xFFFF);
  t.fullDetail = 1;
  const int alphaFlag = t.opacity != 100 || t.hasAlpha ? 1 : 0;
  const bool glow = !(flags & LOAD_END_BEFORE_FILES) && s.GlowTextures && s.RenderApi;
  if (!t.hasAlpha) fill_alpha(t.pixels, (size_t)t.width * (size_t)t.height, fill);
  if (t.detailFlags & DETAIL_REDUCED) {
    t.fullDetail = 0;
    FreeSlotBuffer(t.reducedPixels);
    t.reducedPixels = Reduce512(t.pixels, t.width, t.height, 4);
    s.SlotDecodedImages[0][n] = t.pixels;
    if (!s.RenderApi || !t.reducedPixels) return;
    s.RenderApi->CreateTexture(n, REDUCED_SIDE, REDUCED_SIDE, t.reducedPixels, REDUCED_SIDE, REDUCED_SIDE, alphaFlag);
    if (glow) UploadGlowCopy(s, n, t.reducedPixels, REDUCED_SIDE, REDUCED_SIDE, alphaFlag);
    FreeSlotBuffer(t.glowPixels);
    return;
  }
  if (!s.RenderApi) return;
  s.RenderApi->CreateTexture(n, t.width, t.height, t.pixels, t.width, t.height, alphaFlag);
  if (glow) {
    if (t.glowPixels)
      s.RenderApi->CreateTexture(n + TEX_GLOW, t.width, t.height, t.glowPixels, t.width, t.height, alphaFlag);
    else
      s.RenderApi->DuplicateTexture(n + TEX_GLOW, n);
  }
  FreeSlotBuffer(t.glowPixels);
}

void ReleaseTexturePixels(QOR& s, int n, bool always) {
  InfoTexture& t = s.Textures[n];
  if (!always && !(t.detailFlags & DETAIL_RELEASE)) return;
  FreeSlotBuffer(t.pixels);
  s.SlotDecodedImages[0][n] = nullptr;
  t.detailFlags |= DETAIL_RELEASE;
}

// ---- the section ------------------------------------------------------------

bool LoadTextures(QORReader& r) {
  QOR& s = r.s;
  const QORHeader& h = s.Header;
  r.section = "textures";
  report(s, "textures...", 0.35f);
  // A background load reads on a worker: the main thread sets the render
  // state when it completes the load (its textures are made there too).
  if (s.RenderApi && !(r.flags & LOAD_ON_THE_FLY)) s.RenderApi->SetParams(PARAM_TEXTURE_OPTIONS, 15);
  const bool skip = (r.flags & LOAD_SKIP_TEXTURES) != 0;
  if (h.TexturesMode <= 0) return true;
  if (h.RawTextures) return read_raw(r, skip);
  if (!read_compressed(r, skip)) return false;
  if (skip) return true;
  s.PixelsInMemory = 1;
  if (r.flags & LOAD_DEFER_TEXTURES) {
    copy_states(s, s.TextureStatus, s.Textures, r.textureBase);
    return true;
  }
  if (!s.FixedTextureSet) LoadTextureRun(&s, LOAD_TEXTURES, r.flags, r.textureBase);
  for (int n = r.textureBase; n < QOR_TEXTURE_SLOTS; n++) {
    if (!s.Textures[n].used) continue;
    UploadTextureSlot(s, n, r.flags);
    ReleaseTexturePixels(s, n, h.PackedSettings == 0);
  }
  return true;
}
