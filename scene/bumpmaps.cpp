// The bump map section of the package reader and the upload of one bump
// slot: grey height fields, raw or coded (JPEG 2000, or packed with the
// byte-delta filter), decoded or resized by the texture worker pool, then
// turned into their derived textures on the loading thread.
//
// Sizes from the file are checked in 64 bits against the image caps and the
// bytes left, and slot numbers plus the texture base against the 448 slots.
#include <cstdlib>
#include <cstring>

#include "formats/image.h"
#include "scene/qorload_internal.h"
#include "scene/slots_internal.h"
#include "scene/texture_pool.h"

namespace {

constexpr int STORAGE_PACKED = 1, STORAGE_JPEG2000 = 2;
constexpr int CODED_MIN_SIDE = 32;  // coded fields below this in both directions are dropped
constexpr int32_t END_OF_RECORDS = -1;

bool bump_slot(QORReader& r, int32_t index, int& slot) {
  const int64_t n = (int64_t)index + r.textureBase;
  if (n < 0 || n >= QOR_TEXTURE_SLOTS) return r.refuse("a bump map slot number is out of range");
  slot = (int)n;
  return true;
}

bool field_size(QORReader& r, int32_t w, int32_t h, bool inFile) {
  if (!r.ok()) return false;
  const uint64_t texels = (uint64_t)(uint32_t)w * (uint64_t)(uint32_t)h;
  if (w < 0 || h < 0 || texels > IMAGE_MAX_PIXELS || (inFile && texels > r.in.left()))
    return r.refuse("a bump map is larger than the package");
  return true;
}

// A data size followed by its bytes, copied (or dropped when out is null).
bool read_data(QORReader& r, uint8_t** out, uint32_t* size, size_t extra) {
  const int32_t n = r.i32();
  if (!r.count(n, INT32_MAX, 1, "a stored bump map is longer than the package")) return false;
  if (!out) return r.in.skip((size_t)n);
  *out = TakeCopy(r, (size_t)n, extra);
  *size = (uint32_t)n;
  return *out || r.refuse("no memory for a bump map");
}

bool read_raw_form(QORReader& r, bool skip) {
  QOR& s = r.s;
  for (;;) {
    const int32_t index = r.i32();
    if (!r.ok()) return false;
    if (index == END_OF_RECORDS) return true;
    int slot = 0;
    if (!skip && !bump_slot(r, index, slot)) return false;
    const int32_t w = r.i32(), h = r.i32();
    if (!field_size(r, w, h, true)) return false;
    const size_t texels = (size_t)w * (size_t)h;
    if (skip) {
      r.in.skip(texels);
      continue;
    }
    InfoTexture& b = s.BumpTextures[slot];
    FreeSlotCopies(b, b.normalMap);
    b.used = 1;
    b.width = w;
    b.height = h;
    b.pixels = TakeCopy(r, texels, 0);
    if (!b.pixels) return r.refuse("no memory for a bump map");
    b.detailFlags = 0;
  }
}

// One record of the other files after its index; `keep` false drops it.
bool read_record(QORReader& r, int slot, bool keep, bool& coded) {
  QOR& s = r.s;
  const QORHeader& hd = s.Header;
  const int32_t w = r.i32(), h = r.i32();
  const int32_t kind = hd.BumpMapsMode >= 2 ? r.i32() : STORAGE_PACKED;
  const bool inFile = hd.CompressedObjects == 0;
  if (!field_size(r, w, h, inFile)) return false;
  InfoTexture* b = keep ? &s.BumpTextures[slot] : nullptr;
  if (b) {
    FreeSlotCopies(*b, b->normalMap);
    b->used = 1;
    b->width = w;
    b->height = h;
  }
  if (inFile) {
    const size_t texels = (size_t)w * (size_t)h;
    if (!b) return r.in.skip(texels);
    b->pixels = TakeCopy(r, texels, 0);
    return b->pixels || r.refuse("no memory for a bump map");
  }
  if (hd.TextureCopies) {
    const bool big = w >= CODED_MIN_SIDE || h >= CODED_MIN_SIDE;
    if (!b || !big) {
      if (b) {
        b->used = 0;
        b->width = b->height = 0;
      }
      return read_data(r, nullptr, nullptr, 0);
    }
    b->storageKind = STORAGE_JPEG2000;
    coded = true;
    return read_data(r, &b->jp2, &b->jp2Size, 1);
  }
  if (kind != STORAGE_PACKED && kind != STORAGE_JPEG2000) return true;
  if (!b) return read_data(r, nullptr, nullptr, 0);
  b->storageKind = kind;
  coded = true;
  return kind == STORAGE_JPEG2000 ? read_data(r, &b->jp2, &b->jp2Size, 1) : read_data(r, &b->png, &b->pngSize, 0);
}

bool read_other_form(QORReader& r, bool skip, bool& coded) {
  QOR& s = r.s;
  for (;;) {
    const int32_t index = r.i32();
    if (!r.ok()) return false;
    if (index < 0) return true;
    const bool keep = !skip && !s.FixedTextureSet;
    int slot = 0;
    if (keep && !bump_slot(r, index, slot)) return false;
    if (!read_record(r, slot, keep, coded)) return false;
  }
}

void copy_bump_states(QOR& s, int first) {
  for (int n = first; n < QOR_TEXTURE_SLOTS; n++)
    if (s.BumpTextures[n].used) s.BumpTextures[n].detailFlags = (uint16_t)(s.BumpStatus[n] & 0xFFFF);
}

}  // namespace

void UploadBumpSlot(QOR& s, int n) {
  std::lock_guard<std::recursive_mutex> turn(RenderUploadLock());
  InfoTexture& b = s.BumpTextures[n];
  if (!b.used || !b.pixels) return;
  int32_t state = s.BumpStatus[n];
  if ((state & DETAIL_REDUCED) && !(b.width > REDUCE_ABOVE && b.height > REDUCE_ABOVE)) state &= ~DETAIL_REDUCED;
  b.detailFlags = (uint16_t)(state & 0xFFFF);
  b.fullDetail = 1;
  if (!s.RenderApi) return;
  if (!(b.detailFlags & DETAIL_REDUCED)) {
    s.CreateBumpMap(n, b.pixels, b.width, b.height);
    return;
  }
  b.fullDetail = 0;
  FreeSlotBuffer(b.reducedPixels);
  b.reducedPixels = Reduce512(b.pixels, b.width, b.height, 1);
  s.SlotDecodedImages[1][n] = b.pixels;
  if (b.reducedPixels) s.CreateBumpMap(n, b.reducedPixels, REDUCED_SIDE, REDUCED_SIDE);
}

void ReleaseBumpPixels(QOR& s, int n, bool always) {
  InfoTexture& b = s.BumpTextures[n];
  const bool keep = !b.jp2 && (b.detailFlags & DETAIL_REDUCED);
  if (!keep && (always || (b.detailFlags & DETAIL_RELEASE))) {
    FreeSlotBuffer(b.pixels);
    s.SlotDecodedImages[1][n] = nullptr;
    b.detailFlags |= DETAIL_RELEASE;
  }
  FreeSlotBuffer(b.normalMap);
}

bool LoadBumps(QORReader& r) {
  QOR& s = r.s;
  const QORHeader& h = s.Header;
  r.section = "bump maps";
  const bool skip = (r.flags & LOAD_SKIP_TEXTURES) != 0;
  if (!skip && s.ProgressCallback) s.ProgressCallback("bump maps...", 0.5f);
  if (h.BumpMapsMode <= 0) return true;
  const bool deferred = (r.flags & LOAD_DEFER_TEXTURES) != 0;
  if (h.RawTextures) {
    if (!read_raw_form(r, skip)) return false;
    if (skip) return true;
    if (deferred) {
      copy_bump_states(s, r.textureBase);
      return true;
    }
    LoadTextureRun(&s, LOAD_ALL_RAW_BUMPS, r.flags, r.textureBase);
    for (int n = r.textureBase; n < QOR_TEXTURE_SLOTS; n++) {
      InfoTexture& b = s.BumpTextures[n];
      if (b.used) s.CreateBumpMap(n, b.pixels, b.width, b.height);
      FreeSlotBuffer(b.normalMap);
    }
    return true;
  }
  bool coded = false;
  if (!read_other_form(r, skip, coded)) return false;
  if (skip) return true;
  if (deferred) {
    copy_bump_states(s, r.textureBase);
    return true;
  }
  const bool decode = coded || (h.CompressedObjects && h.TextureCopies);
  LoadTextureRun(&s, decode ? LOAD_BUMPS : LOAD_RAW_BUMPS, r.flags, r.textureBase);
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    if (!s.BumpTextures[n].used || !s.BumpTextures[n].pixels) continue;
    UploadBumpSlot(s, n);
    ReleaseBumpPixels(s, n, h.PackedSettings == 0);
  }
  return true;
}
