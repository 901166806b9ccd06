#include "render/api/texture_slots.h"

#include <cstdlib>
#include <cstring>

#include "foundation/checked.h"
#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "render/api/api.h"

InfoTexture* TextureSlots = nullptr;

namespace {

constexpr size_t kWhiteWork = 2000000;

InfoTexture* slot_of(int n) { return qor::slot(TextureSlots, TEXTURE_SLOT_COUNT, n); }

uint8_t to_byte(float v) { return uint8_t(int(v) & 0xFF); }

}  // namespace

void FreePackedCopies(InfoTexture& t) {
  if (t.jp2 == t.png) t.jp2 = nullptr;
  std::free(t.jp2);
  t.jp2 = nullptr;
  std::free(t.png);
  t.png = nullptr;
  t.jp2Size = t.pngSize = 0;
}

int GetNumTexture() {
  if (!TextureSlots) return -1;
  for (int n = 0; n < TEXTURE_SLOT_SEARCH; n++)
    if (!TextureSlots[n].used) return n;
  return -1;
}

uint8_t* PowerImage(const uint8_t* rgba, int w, int h, int type, int k1, int k2, int k3) {
  const size_t n = size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0);
  uint8_t* out = static_cast<uint8_t*>(malloc(n * 4 + 4));
  const float k[3] = {float(k1), float(k2), float(k3)};
  for (size_t i = 0; i < n; i++) {
    for (int c = 0; c < 3; c++) {
      const float v = float(rgba[4 * i + c]) * 0.003921569f;
      float p;
      switch (type) {
        case 0: p = v * v * v * v * 255.0f; break;
        case 1: p = v * v * v * 255.0f; break;
        case 2: p = v * v * 255.0f; break;
        default: p = v * 255.0f; break;
      }
      if (type == 3) p *= k[c];
      out[4 * i + c] = to_byte(p);
    }
    out[4 * i + 3] = rgba[4 * i + 3];
  }
  return out;
}

void GetTexture(int n, int opacity, int t, int k1, int k2, int k3) {
  InfoTexture* s = slot_of(n);
  if (!s) return;
  PNG_Opacity = opacity * 255 / 100;
  IMAGE_DATAS img;
  if (s->png) READ_PNG_FROM_MEM(s->png, s->pngSize, &img, 6);
  else if (s->jp2) READ_JPEG2000(s->jp2, s->jp2Size, &img, 6);
  if (img.data && img.grayscale) {  // slots hold RGBA
    const size_t n = size_t(img.width) * size_t(img.height);
    uint8_t* rgba = static_cast<uint8_t*>(malloc(n * 4 + 4));
    for (size_t i = 0; i < n; i++) {
      memset(rgba + 4 * i, img.data[i], 3);
      rgba[4 * i + 3] = 255;
    }
    free(img.data);
    img.data = rgba;
    img.grayscale = 0;
  }
  free(s->pixels);
  s->pixels = img.data;
  const size_t count = img.data ? size_t(img.width) * size_t(img.height) : 0;
  if (!img.alpha)
    for (size_t i = 0; i < count; i++) img.data[4 * i + 3] = uint8_t(PNG_Opacity & 0xFF);
  s->width = img.width;
  s->height = img.height;
  s->hasAlpha = uint8_t(img.alpha != 0);
  s->opacity = uint8_t(opacity);
  s->powerType = uint8_t(t);
  s->powerFactors = uint16_t(k1 + 16 * k2 + 256 * k3);

  const int option = (opacity != 100 || img.alpha) ? 1 : 0;
  Render.FreeTexture(n);
  if (img.data) Render.CreateTexture(n, img.width, img.height, img.data, img.width, img.height, option);
  Render.FreeTexture(n + POWER_TEXTURE_OFFSET);
  if (!img.data) return;
  uint8_t* power = PowerImage(img.data, img.width, img.height, t, k1, k2, k3);
  Render.CreateTexture(n + POWER_TEXTURE_OFFSET, img.width, img.height, power, img.width, img.height, 1);
  free(power);
}

void InitTextureZero(int n, int size) {
  InfoTexture* s = slot_of(n);
  if (!s || size <= 0) return;
  s->used = 1;
  s->marker = 1;
  IMAGE_DATAS white;
  white.width = white.height = size;
  white.data = static_cast<unsigned char*>(malloc(size_t(size) * size_t(size) * 4));
  memset(white.data, 255, size_t(size) * size_t(size) * 4);
  unsigned char* work = static_cast<unsigned char*>(malloc(kWhiteWork));
  int length = 0;
  const bool built = COMPRESS_PNG(&white, 2, work, kWhiteWork, &length) == 0 && length > 0;
  free(white.data);
  if (built) {
    s->width = s->height = size;
    free(s->png);
    s->png = static_cast<uint8_t*>(malloc(size_t(length)));
    memcpy(s->png, work, size_t(length));
    s->pngSize = uint32_t(length);
  }
  free(work);
  if (built) GetTexture(n, 100, 0, 0, 0, 0);
}
