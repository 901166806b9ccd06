// The texture and bump slot preparation after decode: a slot holding any
// bytes as its PNG or JPEG 2000 copy is decoded, reduced by the load flags,
// given its glow copy or its height field and normal map. The first byte
// picks the copy's kind (bit 0), the slot kind (bit 1), the reduction
// flags and the glow mode; the next two give the size the package
// declares for the slot (in steps of 8); the rest is the copy. Whatever
// the bytes, a texture slot ends with pixels for the size it reports, and
// a bump slot with such pixels or none (a tiny bump map is none).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/api/texture_slots.h"
#include "scene/load_flags.h"
#include "scene/texture_prep.h"

namespace {

void touch(const uint8_t* p, int w, int h, int bpp) {
  if (!p) return;
  if (w <= 0 || h <= 0) abort();
  volatile uint8_t last = p[static_cast<size_t>(w) * h * bpp - 1];
  (void)last;
}

// Every buffer of the slot once: the reduced copy and the normal map may
// be the pixels themselves.
void release(InfoTexture& t) {
  for (uint8_t** p : {&t.reducedPixels, &t.normalMap})
    if (*p == t.pixels) *p = nullptr;
  for (uint8_t** p : {&t.pixels, &t.png, &t.jp2, &t.reducedPixels, &t.glowPixels, &t.normalMap}) {
    free(*p);
    *p = nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  const uint8_t select = data[0];
  InfoTexture t{};
  t.width = 8 * data[1];
  t.height = 8 * data[2];
  const size_t n = size - 3;
  uint8_t* copy = static_cast<uint8_t*>(malloc(n));
  memcpy(copy, data + 3, n);
  if (select & 1) {
    t.jp2 = copy;
    t.jp2Size = static_cast<uint32_t>(n);
  } else {
    t.png = copy;
    t.pngSize = static_cast<uint32_t>(n);
  }
  t.opacity = 100;
  t.powerType = (select >> 2) & 3;
  t.powerFactors = 0x123;
  const int flags = (select & 0x10 ? LOAD_REDUCE_256 : 0) | (select & 0x20 ? LOAD_REDUCE_128 : 0);
  if (select & 2) {
    ProcessBump(nullptr, &t, flags);
    touch(t.pixels, t.width, t.height, 1);
  } else {
    ProcessTexture(nullptr, &t, flags, 1);
    if (!t.pixels) abort();  // an undecodable texture gets the placeholder
    touch(t.pixels, t.width, t.height, 4);
    if (t.glowPixels) touch(t.glowPixels, t.width, t.height, 4);
  }
  release(t);
  return 0;
}
