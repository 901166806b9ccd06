// The writer's picture sections: texture slots, bump slots and lightmaps.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/jpeg2000.h"
#include "mesh/object3d.h"
#include "scene/qorsave_internal.h"

namespace {

constexpr int32_t KIND_PNG = 0x10000;
constexpr int32_t KIND_JPEG2000 = 0x20000;
constexpr int BUMP_JPEG2000_MIN_SIDE = 32;  // smaller bump maps are not stored
constexpr int STORAGE_PACKED = 1;
constexpr int STORAGE_JPEG2000 = 2;

// A JPEG 2000 file of the image, or empty when the encoder failed.
std::vector<uint8_t> encode_jpeg2000(const IMAGE_DATAS& img, int quality) {
  std::vector<uint8_t> out;
  if (!img.data || img.width <= 0 || img.height <= 0) return out;
  unsigned char* bytes = nullptr;
  int n = aSAVETOMEM_JPEG2000(&img, quality, &bytes);
  if (n > 0 && bytes) out.assign(bytes, bytes + n);
  free(bytes);
  return out;
}

void write_slot_settings(QORWriter& w, const InfoTexture& t) {
  w.u8(t.opacity);
  w.u8(t.powerType);
  w.u16(t.powerFactors);
}

void write_raw_texture(QORWriter& w, int slot, const InfoTexture& t) {
  w.i32(slot);
  w.i32(t.animation);
  write_slot_settings(w, t);
  w.i32(t.width);
  w.i32(t.height);
  size_t n = t.width > 0 && t.height > 0 ? (size_t)t.width * (size_t)t.height * 4 : 0;
  if (t.pixels) w.bytes(t.pixels, n);
  else w.zeros(n);
}

// Copies form: the stored JPEG 2000 copy, a new JPEG 2000 picture, or the
// PNG copy when there is no JPEG 2000 picture to give (an encoder failure
// falls back to it, with the PNG kind bit).
void write_copies_texture(QORWriter& w, const QOR& s, int slot, const InfoTexture& t, int jpegTextures,
                          int flags) {
  std::vector<uint8_t> made;
  const uint8_t* picture = nullptr;
  uint32_t size = 0;
  int32_t kind = t.animation;
  if (t.jp2) {
    picture = t.jp2;
    size = t.jp2Size;
    kind += KIND_JPEG2000;
  } else {
    if (jpegTextures) {
      IMAGE_DATAS img;
      img.data = t.pixels;
      img.width = t.width;
      img.height = t.height;
      img.alpha = t.hasAlpha ? 1 : 0;
      made = encode_jpeg2000(img, flags & QOR_SAVE_BEST ? 10 : 50);
    }
    if (!made.empty()) {
      picture = made.data();
      size = (uint32_t)made.size();
      kind += KIND_JPEG2000;
    } else {
      picture = t.png;
      size = t.pngSize;
      kind += KIND_PNG;
    }
  }
  w.i32(slot);
  if (s.Header.TexturesMode >= 2) w.i32(kind);
  write_slot_settings(w, t);
  w.lenBytes(picture, size);
}

void write_png_texture(QORWriter& w, const QOR& s, int slot, const InfoTexture& t) {
  w.i32(slot);
  if (s.Header.TexturesMode >= 2) w.i32(t.animation);
  write_slot_settings(w, t);
  w.lenBytes(t.png, t.pngSize);
}

// Height bytes of a bump slot: its pixels, or its packed copy unpacked.
std::vector<uint8_t> heights_of(const InfoTexture& b) {
  size_t n = b.width > 0 && b.height > 0 ? (size_t)b.width * (size_t)b.height : 0;
  std::vector<uint8_t> h(n, 0);
  if (b.pixels) {
    memcpy(h.data(), b.pixels, n);
  } else if (b.png && b.pngSize) {
    Inflate rec{2, b.pngSize, (uint32_t)n, b.png};
    uint8_t* out = DeflateDatas(&rec);
    if (out) memcpy(h.data(), out, n);
    free(out);
  }
  return h;
}

}  // namespace

void WriteTextures(QOR& s, QORWriter& w, int jpegTextures, int flags) {
  const QORHeader& h = s.Header;
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
    const InfoTexture& t = s.Textures[i];
    if (t.used != 1) continue;
    if (h.RawTextures) write_raw_texture(w, i, t);
    else if (h.TextureCopies) write_copies_texture(w, s, i, t, jpegTextures, flags);
    else write_png_texture(w, s, i, t);
  }
  w.i32(-1);
}

void WriteBumps(QOR& s, QORWriter& w, int flags) {
  const QORHeader& h = s.Header;
  // Files of the plain layouts keep raw height fields after the kind word.
  const bool rawHeights = h.CompressedObjects == 0;
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
    const InfoTexture& b = s.BumpTextures[i];
    if (b.used != 1) continue;
    if (h.RawTextures) {
      w.i32(i);
      w.i32(b.width);
      w.i32(b.height);
      std::vector<uint8_t> heights = heights_of(b);
      w.bytes(heights.data(), heights.size());
      continue;
    }
    if (h.TextureCopies) {
      if (!b.pixels && !b.jp2) continue;
      if (b.width < BUMP_JPEG2000_MIN_SIDE && b.height < BUMP_JPEG2000_MIN_SIDE) continue;
      std::vector<uint8_t> made;
      if (!b.jp2 && !rawHeights) {
        IMAGE_DATAS img;
        img.data = b.pixels;
        img.width = b.width;
        img.height = b.height;
        img.grayscale = 1;
        made = encode_jpeg2000(img, flags & QOR_SAVE_BEST ? 10 : 35);
        if (made.empty()) continue;  // no picture rather than a broken one
      }
      w.i32(i);
      w.i32(b.width);
      w.i32(b.height);
      if (h.BumpMapsMode >= 2) w.i32(rawHeights ? STORAGE_PACKED : STORAGE_JPEG2000);
      if (rawHeights) {
        std::vector<uint8_t> heights = heights_of(b);
        w.bytes(heights.data(), heights.size());
      } else if (b.jp2) {
        w.lenBytes(b.jp2, b.jp2Size);
      } else {
        w.lenBytes(made.data(), (uint32_t)made.size());
      }
      continue;
    }
    w.i32(i);
    w.i32(b.width);
    w.i32(b.height);
    if (rawHeights) {
      if (h.BumpMapsMode >= 2) w.i32(STORAGE_PACKED);
      std::vector<uint8_t> heights = heights_of(b);
      w.bytes(heights.data(), heights.size());
    } else if (h.BumpMapsMode < 2) {
      std::vector<uint8_t> heights = heights_of(b);
      w.packed(InflateSub, heights.data(), heights.size());
    } else if (b.jp2) {
      w.i32(STORAGE_JPEG2000);
      w.lenBytes(b.jp2, b.jp2Size);
    } else if (b.png && b.pngSize) {
      w.i32(STORAGE_PACKED);
      w.lenBytes(b.png, b.pngSize);
    } else {
      w.i32(STORAGE_PACKED);
      std::vector<uint8_t> heights = heights_of(b);
      w.packed(InflateSub, heights.data(), heights.size());
    }
  }
  w.i32(-1);
}

void WriteLightmaps(QOR& s, QORWriter& w) {
  const int level = s.Header.LightmapsMode;
  const int S = SIZE_LIGHTMAPS;
  int n = s.nbLightmaps < 0 ? 0 : s.nbLightmaps > QOR_MAX_LIGHTMAPS ? QOR_MAX_LIGHTMAPS : s.nbLightmaps;
  w.u32((uint32_t)S);
  w.u32((uint32_t)n);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < n; i++) {
    const QORLightmap& l = s.Lightmaps[i];
    const int d = l.factor > 0 ? l.factor * S / 4 : 0;
    const size_t pixels = (size_t)d * (size_t)d;
    rgb.assign(pixels * 3, 0);
    if (l.pixels)
      for (size_t p = 0; p < pixels; p++) memcpy(&rgb[p * 3], l.pixels + p * 4, 3);
    w.i32(l.factor);
    if (level == 5) {
      w.bytes(rgb.data(), rgb.size());
    } else {
      // The reader unpacks plain-layout files without the delta filter.
      w.packed(s.Header.CompressedObjects ? InflateSub3 : InflateQuick, rgb.data(), rgb.size());
    }
  }
}
