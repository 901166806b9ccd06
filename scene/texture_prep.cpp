// Texture and bump-map slot preparation: decode, reduce, glow copy, normal map.
#include "scene/texture_prep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "foundation/inflate.h"
#include "scene/normalmaps.h"

uint8_t* (*HeightFieldNormalMap)(const uint8_t* heights, int width, int height) = getnormalmapfromheightfield;

// ---- glow curves ------------------------------------------------------------

uint8_t* OverglowTexture(const IMAGE_DATAS* image, uint16_t gains, int mode) {
  if (mode < 1 || mode > 3 || !image->data || image->width <= 0 || image->height <= 0) return nullptr;
  uint8_t table[3][256];
  for (int c = 0; c < 3; c++)
    for (int v = 0; v < 256; v++) {
      int g = (gains >> (4 * c)) & 15;
      table[c][v] = mode == 1 ? GLOW_CURVE_CUBE[v] : mode == 2 ? GLOW_CURVE_SQUARE[v]
                                                               : (uint8_t)std::min((g * v) >> 2, 255);
    }
  size_t n = (size_t)image->width * (size_t)image->height;
  uint8_t* out = (uint8_t*)malloc(n * 4);
  if (!out) return nullptr;
  const uint8_t* in = image->data;
  for (size_t i = 0; i < n; i++) {
    for (int c = 0; c < 3; c++) out[4 * i + c] = table[c][in[4 * i + c]];
    out[4 * i + 3] = in[4 * i + 3];
  }
  return out;
}

// ---- reduction --------------------------------------------------------------

// The side the flags reduce a w x h image to (square), or 0.
static int ReducedSide(int w, int h, unsigned flags) {
  int k = w >= 2049 && h >= 2049 ? 2 : 1, t = 0;
  bool reduce = false;
  if (flags & LOAD_REDUCE_128) {
    t = 128 * k;
    reduce = w > t && h > t;
  }
  static const struct { unsigned flag; int side; } STEPS[] = {
      {LOAD_REDUCE_256, 256}, {LOAD_REDUCE_512, 512}, {LOAD_REDUCE_1024, 1024}};
  for (const auto& s : STEPS)
    if ((flags & s.flag) && w > s.side * k && h > s.side * k) {
      t = s.side * k;
      reduce = true;
    }
  return reduce ? t : 0;
}

uint8_t* ReDim(IMAGE_DATAS* image, unsigned flags) {
  int w = image->width, h = image->height;
  if (!image->data || w <= 0 || h <= 0) return nullptr;
  int W, H;
  if ((flags & LOAD_HALVE) && w >= 257 && h >= 257) {
    W = w / 2;
    H = h / 2;
  } else {
    W = H = ReducedSide(w, h, flags);
    if (W == 0) return nullptr;
  }
  const int ch = image->grayscale ? 1 : 4;
  uint8_t* out = (uint8_t*)malloc((size_t)W * (size_t)H * (size_t)ch);
  if (!out) return nullptr;
  const uint8_t* src = image->data;
  auto at = [&](int x, int y, int c) { return (int)src[((size_t)y * (size_t)w + (size_t)x) * ch + c]; };
  for (int y = 0; y < H; y++) {
    int Y = (int)((int64_t)y * (h - 1) / (H - 1));
    for (int x = 0; x < W; x++) {
      int X = (int)((int64_t)x * (w - 1) / (W - 1)), X1 = X + 1 < w ? X + 1 : X;
      uint8_t* p = out + ((size_t)y * (size_t)W + (size_t)x) * ch;
      for (int c = 0; c < ch; c++)
        p[c] = Y == h - 1 ? (uint8_t)((at(X, Y, c) + at(X1, Y, c)) >> 1)
                          : (uint8_t)((at(X, Y, c) + at(X1, Y, c) + at(X, Y + 1, c) + at(X1, Y + 1, c)) >> 2);
    }
  }
  free(image->data);
  image->data = out;
  image->width = W;
  image->height = H;
  return out;
}

// ---- slot helpers -----------------------------------------------------------

static void FreeSlotPointer(uint8_t*& p) {
  free(p);
  p = nullptr;
}

// Slot emptied: nothing to draw.
static void EmptySlot(InfoTexture* slot, bool clearSize) {
  slot->used = 0;
  FreeSlotPointer(slot->pixels);
  FreeSlotPointer(slot->png);
  FreeSlotPointer(slot->normalMap);
  if (clearSize) slot->width = slot->height = 0;
}

static uint8_t* NormalMapOf(const uint8_t* heights, int w, int h) {
  if (!HeightFieldNormalMap || !heights || w <= 0 || h <= 0) return nullptr;
  return HeightFieldNormalMap(heights, w, h);
}

static void SetNormalMap(InfoTexture* slot) {
  FreeSlotPointer(slot->normalMap);
  if (!(slot->detailFlags & SLOT_STAYS_COMPRESSED)) slot->normalMap = NormalMapOf(slot->pixels, slot->width, slot->height);
}

// The cached copy's source: the JPEG 2000 copy, else the other copy.
static const uint8_t* CacheSource(const InfoTexture* slot, uint32_t& size) {
  size = slot->jp2 ? slot->jp2Size : slot->pngSize;
  return slot->jp2 ? slot->jp2 : slot->png;
}

// The cache file of the slot's source, when the cache is on and the slot
// has a source.
static bool CachePath(const InfoTexture* slot, unsigned flags, char* path, int cap, uint64_t& key, uint32_t& size) {
  if (!TEMPORARY_DIRECTORY_FOR_FILES_RAW_TEXTURES[0]) return false;
  const uint8_t* source = CacheSource(slot, size);
  if (!source || size == 0) return false;
  key = RawCacheKey(source, size);
  return RawCacheFileName(path, cap, key, size, flags);
}

// A slot's entry in the raw cache: `on` when the cache is on for it.
struct CacheEntry {
  char path[4096 + 64];
  uint64_t key = 0;
  uint32_t sourceSize = 0;
  bool on = false;
  int rgba;  // 1 for colour textures, 0 for height fields

  CacheEntry(const InfoTexture* slot, int flags, int rgbaCopy) : rgba(rgbaCopy) {
    on = CachePath(slot, (unsigned)flags, path, sizeof path, key, sourceSize);
  }

  // Puts the cached pixels into the slot; false when there are none.
  bool take(InfoTexture* slot) const {
    if (!on) return false;
    int w = 0, h = 0, alpha = 0;
    uint8_t* px = RawCacheLoad(path, (int)sourceSize, w, h, alpha, rgba, key);
    if (!px) return false;
    free(slot->pixels);
    slot->pixels = px;
    slot->width = w;
    slot->height = h;
    slot->hasAlpha = (uint8_t)alpha;
    return true;
  }

  void keep(const InfoTexture* slot) const {
    const int alpha = rgba ? slot->hasAlpha : 0;  // height fields are stored without alpha
    if (on) RawCacheSave(path, (int)sourceSize, slot->pixels, slot->width, slot->height, alpha, rgba, key);
  }
};

// ---- textures ---------------------------------------------------------------

// 8 x 8 opaque white: what a texture that does not decode shows.
static void TexturePlaceholder(IMAGE_DATAS& im) {
  free(im.data);
  im.width = im.height = 8;
  im.alpha = 0;
  im.grayscale = 0;
  im.data = (uint8_t*)malloc(8 * 8 * 4);
  if (im.data) memset(im.data, 255, 8 * 8 * 4);
}

// A grey picture as RGBA, alpha the fill opacity; left grey when memory
// runs out.
static void GreyToRGBA(IMAGE_DATAS& im, uint8_t fill) {
  const size_t n = (size_t)im.width * (size_t)im.height;
  uint8_t* rgba = im.data ? (uint8_t*)malloc(n * 4) : nullptr;
  if (!rgba) return;
  for (size_t i = 0; i < n; i++) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = im.data[i];
    rgba[4 * i + 3] = fill;
  }
  free(im.data);
  im.data = rgba;
  im.grayscale = 0;
  im.alpha = 0;
}

bool ProcessTexture(QOR*, InfoTexture* slot, int flags, int glowEnabled) {
  const CacheEntry cache(slot, flags, 1);
  if (cache.take(slot)) return true;
  const int fill = slot->opacity * 255 / 100;
  IMAGE_DATAS im;
  int rc = -1;
  if (slot->jp2)
    rc = READ_JPEG2000(slot->jp2, slot->jp2Size, &im, 6, fill);
  else if (slot->png)
    rc = _READ_PNG_FROM_MEM(slot->png, slot->pngSize, &im, 6, fill);
  if (rc == 0 && im.grayscale) GreyToRGBA(im, (uint8_t)fill);
  const bool decoded = rc == 0 && im.data && im.width > 0 && im.height > 0 && !im.grayscale;
  if (!decoded) TexturePlaceholder(im);
  ReDim(&im, (unsigned)flags);
  if (decoded && !(flags & LOAD_END_BEFORE_FILES) && glowEnabled && !(slot->detailFlags & SLOT_STAYS_COMPRESSED)) {
    free(slot->glowPixels);
    slot->glowPixels = OverglowTexture(&im, slot->powerFactors, slot->powerType);
  }
  free(slot->pixels);
  slot->pixels = im.data;
  if (slot->jp2) FreeSlotPointer(slot->png);
  slot->hasAlpha = (uint8_t)im.alpha;
  slot->width = im.width;
  slot->height = im.height;
  if (decoded && slot->pixels) cache.keep(slot);
  return decoded;
}

// ---- bump maps --------------------------------------------------------------

static constexpr int FLAT_SIDE = 16;

// A flat 16 x 16 height field: what a bump map too small or undecodable holds.
static void FlatHeights(InfoTexture* slot) {
  free(slot->pixels);
  slot->pixels = (uint8_t*)calloc(FLAT_SIDE * FLAT_SIDE, 1);
  slot->width = slot->height = FLAT_SIDE;
  FreeSlotPointer(slot->png);
  SetNormalMap(slot);
}

// Reduces the slot's raw height field and builds its normal map.
static void FinishHeights(InfoTexture* slot, unsigned flags) {
  IMAGE_DATAS im;
  im.data = slot->pixels;
  im.width = slot->width;
  im.height = slot->height;
  im.grayscale = 1;
  ReDim(&im, flags);
  slot->pixels = im.data;
  slot->width = im.width;
  slot->height = im.height;
  SetNormalMap(slot);
}

static bool TinyBump(const InfoTexture* slot) { return slot->width <= 32 && slot->height <= 32; }

// Decodes the slot's JPEG 2000 copy into its height field; false when it
// does not decode (the slot then holds the flat field).
static bool DecodeBumpJpeg2000(InfoTexture* slot, unsigned flags) {
  IMAGE_DATAS im;
  if (READ_JPEG2000(slot->jp2, slot->jp2Size, &im, 6) != 0 || !im.data) {
    free(im.data);
    FlatHeights(slot);
    return false;
  }
  if (!im.grayscale) {
    free(im.data);
    EmptySlot(slot, true);
    return true;
  }
  if (im.width < 17 || im.height < 17) {
    free(im.data);
    FlatHeights(slot);
    return true;
  }
  free(slot->pixels);
  slot->pixels = im.data;
  slot->width = im.width;
  slot->height = im.height;
  FreeSlotPointer(slot->png);
  FinishHeights(slot, flags);
  return true;
}

// Unpacks the slot's packed height field (byte delta) of width x height.
static bool UnpackHeights(InfoTexture* slot) {
  const uint64_t n = (uint64_t)(uint32_t)slot->width * (uint64_t)(uint32_t)slot->height;
  if (slot->width <= 0 || slot->height <= 0 || n > IMAGE_MAX_PIXELS) return false;
  Inflate record{2, slot->pngSize, (uint32_t)n, slot->png};
  uint8_t* raw = DeflateDatas(&record);
  if (!raw) return false;
  free(slot->pixels);
  slot->pixels = raw;
  return true;
}

bool ProcessBump(QOR*, InfoTexture* slot, int flags) {
  if (TinyBump(slot)) {
    EmptySlot(slot, false);
    return true;
  }
  const CacheEntry cache(slot, flags, 0);
  if (cache.take(slot)) {
    SetNormalMap(slot);
    return true;
  }
  bool ok;
  if (slot->jp2) {
    ok = DecodeBumpJpeg2000(slot, (unsigned)flags);
  } else {
    ok = slot->png ? UnpackHeights(slot) : slot->pixels != nullptr;
    if (ok)
      FinishHeights(slot, (unsigned)flags);
    else
      FlatHeights(slot);
  }
  if (ok && slot->used && slot->pixels) cache.keep(slot);
  return ok;
}

bool ProcessBumpW(QOR*, InfoTexture* slot, int flags) {
  if (TinyBump(slot)) {
    EmptySlot(slot, true);
    return true;
  }
  if (!slot->pixels) {
    FlatHeights(slot);
    return false;
  }
  FinishHeights(slot, (unsigned)flags);
  return true;
}
