// The older bump builders that no load path calls: a normal map without a
// slot, the fake-normal texture, the in-place rebuild of a rectangle of a
// bump slot, heights from a texture, and two small filters.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scene/normalmaps.h"
#include "scene/slots_internal.h"

namespace {

constexpr int FAST_SMOOTH_PASSES = 8;
constexpr int FAST_HORIZON_STEPS = 15;


}  // namespace

uint8_t* CreateRawNormalMap(const uint8_t* heights, int w, int h) {
  if (!heights || w <= 0 || h <= 0) return nullptr;
  return getnormalmapfromheightfield(heights, w, h);
}

uint8_t* QOR::FakeTexture(int n, const uint8_t* heights, int w, int h) {
  if (!TextureSlotOk(n) || !heights || w <= 0 || h <= 0) return nullptr;
  std::vector<uint8_t> normals((size_t)w * (size_t)h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &normals[((size_t)y * w + x) * 4];
      FakeNormal(heights, w, h, x, y, p);
      p[3] = 0;
    }
  return LitTexture(*this, n, normals.data(), w, h, LIT_PLAIN_NORMALS);
}

void QOR::FastBumpMap(int n, int x0, int y0, int w, int h) {
  if (!TextureSlotOk(n) || !RenderApi) return;
  const InfoTexture& b = BumpTextures[n];
  const int W = b.width, H = b.height;
  if (!b.used || !b.pixels || W <= 0 || H <= 0) return;
  // The rectangle inside the slot.
  const int x1 = std::min(x0 + w, W), y1 = std::min(y0 + h, H);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  w = x1 - x0;
  h = y1 - y0;
  if (w <= 0 || h <= 0) return;
  const size_t texels = (size_t)w * (size_t)h;
  std::vector<uint8_t> rgba(texels * 4), heights(texels);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      FakeNormal(b.pixels, W, H, x0 + x, y0 + y, &rgba[((size_t)y * w + x) * 4]);
      heights[(size_t)y * w + x] = b.pixels[(size_t)(y0 + y) * W + x0 + x];
    }
  RenderApi->ModifyTextureFromMem4_RGB(n + TEX_NORMAL_MAP, x0, y0, w, h, rgba.data());
  if (!BumpMode) return;
  for (int p = 0; p < FAST_SMOOTH_PASSES; p++) Smooth(heights.data(), w, h);
  for (size_t i = 0; i < texels; i++) {
    rgba[4 * i] = rgba[4 * i + 1] = 128;
    rgba[4 * i + 2] = 255;
    rgba[4 * i + 3] = heights[i];
  }
  RenderApi->ModifyTextureFromMem4_RGB(n + TEX_FLAT_HEIGHT, x0, y0, w, h, rgba.data());
  if (uint8_t* horizon = HorizonMapOf(heights.data(), w, h, FAST_HORIZON_STEPS, false)) {
    RenderApi->ModifyTextureFromMem4_RGB(n + TEX_HORIZON, x0, y0, w, h, horizon);
    free(horizon);
  }
}

uint8_t* QOR::CalculateBumpMap(int n) {
  if (!TextureSlotOk(n)) return nullptr;
  const InfoTexture& t = Textures[n];
  if (!t.pixels || t.width <= 0 || t.height <= 0) return nullptr;
  const size_t texels = (size_t)t.width * (size_t)t.height;
  uint8_t* out = (uint8_t*)malloc(texels);
  if (!out) return nullptr;
  for (size_t i = 0; i < texels; i++) {
    const uint8_t* p = t.pixels + 4 * i;
    const int v = (int)(0.3f * p[0] + 0.6f * p[1] + 0.1f * p[2]);
    out[i] = (uint8_t)std::min(v, 255);
  }
  return out;
}

void Conv(int32_t* values, int w, int h) {
  if (!values || w <= 0 || h <= 0) return;
  const std::vector<int32_t> in(values, values + (size_t)w * (size_t)h);
  auto at = [&](int x, int y, uint32_t centre) {
    return x < 0 || y < 0 || x >= w || y >= h ? centre : (uint32_t)in[(size_t)y * w + x];
  };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t c = (uint32_t)in[(size_t)y * w + x];
      const uint32_t sum = at(x, y - 1, c) + at(x - 1, y, c) + 3 * c + at(x, y + 1, c) + at(x + 1, y, c);
      values[(size_t)y * w + x] = (int32_t)(sum / 7u);
    }
}

float* blury(const uint8_t* bytes, int w, int h, const float curve[256]) {
  if (!bytes || !curve || w <= 0 || h <= 0) return nullptr;
  float* out = (float*)malloc((size_t)w * (size_t)h * sizeof(float));
  if (!out) return nullptr;
  auto v = [&](int x, int y) { return bytes[(size_t)((y % h + h) % h) * w + (size_t)((x % w + w) % w)]; };
  auto f = [&](int x, int y) { return curve[v(x, y)]; };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t c = v(x, y);
      const bool row = v(x - 1, y) == c && v(x + 1, y) == c, column = v(x, y - 1) == c && v(x, y + 1) == c;
      const bool some = v(x - 1, y) == c || v(x + 1, y) == c || v(x, y - 1) == c || v(x, y + 1) == c;
      float r = f(x, y);
      if (row || column) {
        // The flat run goes on two texels further along its line: reach
        // three texels out.
        const bool longer = (row && v(x - 2, y) == c && v(x + 2, y) == c) ||
                            (column && v(x, y - 2) == c && v(x, y + 2) == c);
        if (longer)
          r = (3 * f(x, y) + (f(x - 2, y) + f(x - 3, y)) / 2 + (f(x + 2, y) + f(x + 3, y)) / 2 +
               (f(x, y - 2) + f(x, y - 3)) / 2 + (f(x, y + 2) + f(x, y + 3)) / 2) /
              7;
        else
          r = (4 * f(x, y) + f(x - 2, y) + f(x + 2, y) + f(x, y - 2) + f(x, y + 2)) / 8;
      } else if (some) {
        r = (2 * f(x, y) + f(x - 1, y) + f(x + 1, y) + f(x, y - 1) + f(x, y + 1)) / 6;
      }
      out[(size_t)y * w + x] = r;
    }
  return out;
}
