// Copies of slot images kept beside the load paths: a direct upload with
// its saturated glow copy, the 512 x 512 point-sampled reductions, and the
// lightmap scalings into the scene's scratch or a new buffer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/image.h"
#include "scene/slots_internal.h"

namespace {

constexpr uint8_t SATURATED = 255;

// Every `step`-th texel of a square RGBA image of side `side` into `out`.
void keep_every(const uint8_t* src, int side, int step, uint8_t* out) {
  const int o = side / step;
  for (int y = 0; y < o; y++)
    for (int x = 0; x < o; x++)
      memcpy(out + ((size_t)y * o + x) * 4, src + ((size_t)y * step * side + (size_t)x * step) * 4, 4);
}

// Bytes of the scaled lightmap, or 0 when the side is below the factor.
size_t scaled_bytes(int side, int step) {
  if (side < step || side <= 0) return 0;
  const size_t o = (size_t)(side / step);
  return o * o * 4;
}

uint8_t* scale_into_scratch(QOR& s, const uint8_t* src, int step) {
  const size_t bytes = scaled_bytes(s.LightmapSize, step);
  if (!src || bytes == 0 || bytes > (size_t)QOR_LIGHTING_SCRATCH) return nullptr;
  if (!s.LightingScratch) s.LightingScratch = (uint8_t*)calloc(QOR_LIGHTING_SCRATCH, 1);
  if (!s.LightingScratch) return nullptr;
  keep_every(src, s.LightmapSize, step, s.LightingScratch);
  return s.LightingScratch;
}

uint8_t* scale_into_new(const QOR& s, const uint8_t* src, int step) {
  const size_t bytes = scaled_bytes(s.LightmapSize, step);
  if (!src || bytes == 0) return nullptr;
  uint8_t* out = (uint8_t*)malloc(bytes);
  if (out) keep_every(src, s.LightmapSize, step, out);
  return out;
}

}  // namespace

uint8_t* StrechRGBATo512(const uint8_t* src, int w, int h) { return Reduce512(src, w, h, 4); }

uint8_t* StrechGrayTo512(const uint8_t* src, int w, int h) { return Reduce512(src, w, h, 1); }

void QOR::UploadTexture(int n, const uint8_t* src, int w, int h, size_t length) {
  if (n < 0 || n >= QOR_TEXTURE_SLOTS || !src || w <= 0 || h <= 0) return;
  const uint64_t texels = (uint64_t)w * (uint64_t)h;
  if (texels > IMAGE_MAX_PIXELS || texels * 4 > length) return;
  // The slot keeps its own copy: its pixels are freed with the slot.
  uint8_t* pixels = (uint8_t*)malloc((size_t)texels * 4);
  if (!pixels) return;
  memcpy(pixels, src, (size_t)texels * 4);
  InfoTexture& t = Textures[n];
  FreeSlotBuffer(t.pixels);
  t.used = 1;
  t.width = w;
  t.height = h;
  t.pixels = pixels;
  SlotDecodedImages[0][n] = nullptr;
  if (!RenderApi) return;
  FreeRenderTexture(*this, n);
  RenderApi->CreateTexture(n, w, h, pixels, w, h, 1);
  if (!GlowTextures) return;
  std::vector<uint8_t> glow((size_t)texels * 4);
  for (size_t i = 0; i < (size_t)texels; i++) {
    for (int c = 0; c < 3; c++) glow[4 * i + c] = pixels[4 * i + c] == SATURATED ? SATURATED : 0;
    glow[4 * i + 3] = pixels[4 * i + 3];
  }
  FreeRenderTexture(*this, n + TEX_GLOW);
  RenderApi->CreateTexture(n + TEX_GLOW, w, h, glow.data(), w, h, 0);
}

uint8_t* QOR::scale1(const uint8_t* src) { return scale_into_scratch(*this, src, 1); }
uint8_t* QOR::scale2(const uint8_t* src) { return scale_into_scratch(*this, src, 2); }
uint8_t* QOR::scale4(const uint8_t* src) { return scale_into_scratch(*this, src, 4); }
uint8_t* QOR::scale1mt(const uint8_t* src) { return scale_into_new(*this, src, 1); }
uint8_t* QOR::scale2mt(const uint8_t* src) { return scale_into_new(*this, src, 2); }
uint8_t* QOR::scale4mt(const uint8_t* src) { return scale_into_new(*this, src, 4); }
