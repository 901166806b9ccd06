// Surfaces, the drawing target, single pixels, the depth lookup around a
// pixel, filling empty borders, lines and text of the software rasteriser.
#include <cmath>
#include <cstdlib>
#include <new>

#include "render/software/software_renderer.h"

namespace {

uint32_t opaque(int r, int g, int b) {
  return uint32_t(255u << 24) + uint32_t(r) * 65536u + uint32_t(g) * 256u + uint32_t(b);
}

}  // namespace

void CSoftwareRenderer::SetScreen(int w, int h) {
  for (SoftPixel* s : surfaces)
    if (s) return;  // a surface keeps the size it was made with
  width = w;
  height = h;
}

int CSoftwareRenderer::AddSurface() {
  for (int i = 0; i < SOFT_SURFACES; i++) {
    if (surfaces[i]) continue;
    const long long n = (long long)std::max(width, 0) * (long long)std::max(height, 0);
    surfaces[i] = new (std::nothrow) SoftPixel[size_t(std::max(n, 1LL))];
    return i;
  }
  return -1;
}

void CSoftwareRenderer::SetRenderTarget(int slot) {
  target = slot >= 0 && slot < SOFT_SURFACES ? surfaces[slot] : nullptr;
}

void CSoftwareRenderer::SetParams(int kind, int value) {
  if (kind == SOFT_PARAM_DEPTH) zmode = value;
}

void CSoftwareRenderer::Clear(int value, float z) {
  const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  if (target)
    for (size_t i = 0; i < n; i++) target[i] = {uint32_t(value), z};
  if (coo)
    for (size_t i = 0; i < n; i++) coo[i] = {-666.0f, -666.0f};
}

void CSoftwareRenderer::Free() {
  for (SoftPixel*& s : surfaces) {
    delete[] s;
    s = nullptr;
  }
  target = nullptr;
  delete[] coo;
  coo = nullptr;
}

uint32_t CSoftwareRenderer::GetValue(int x, int y) const {
  if (!target || x < 0 || y < 0 || x >= width || y >= height) return 0;
  return target[size_t(y) * size_t(width) + size_t(x)].value;
}

void CSoftwareRenderer::SetValue(int x, int y, uint32_t value) {
  if (!target || x < 0 || y < 0 || x >= width || y >= height) return;
  target[size_t(y) * size_t(width) + size_t(x)].value = value;
}

float CSoftwareRenderer::GetZ(int x, int y) const {
  if (!target || x < 0 || y < 0 || x >= width || y >= height) return 0;
  return target[size_t(y) * size_t(width) + size_t(x)].z;
}

float CSoftwareRenderer::GetZaround(int x, int y) const {
  static const int around[12][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1}, {1, 1},  {-1, 1},
                                    {1, -1}, {-1, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}};
  const float background = zfar - 1;
  float d = GetZ(x, y);
  for (int k = 0; k < 12 && d > background; k++) d = GetZ(x + around[k][0], y + around[k][1]);
  return d;
}

CVector2 CSoftwareRenderer::GetCoo(int x, int y) const {
  if (!coo || x < 0 || y < 0 || x >= width || y >= height) return {0, 0};
  return coo[size_t(y) * size_t(width) + size_t(x)];
}

void CSoftwareRenderer::borders() {
  if (!target || width < 3 || height < 3) return;
  for (int y = 1; y < height - 1; y++)
    for (int x = 1; x < width - 1; x++) {
      SoftPixel* p = target + size_t(y) * size_t(width) + size_t(x);
      if (p->value != 0) continue;
      uint32_t v = 0;
      for (const SoftPixel* n : {p - width, p + width, p - 1, p + 1})
        if (n->value) v = n->value;
      p->value = v;
    }
}

void CSoftwareRenderer::Line(int x0, int y0, int x1, int y1, int r, int g, int b) {
  const int n = std::max(std::abs(x0 - x1), std::abs(y0 - y1));
  if (n == 0 || !target) return;
  const uint32_t value = opaque(r, g, b);
  const float dx = float(x1 - x0) / float(n), dy = float(y1 - y0) / float(n);
  float x = float(x0), y = float(y0);
  for (int k = 0; k < n; k++, x += dx, y += dy) {
    const int px = int(x), py = int(y);
    if (px >= 0 && py >= 0 && px < width && py < height) target[size_t(py) * size_t(width) + size_t(px)].value = value;
  }
}

void CSoftwareRenderer::Print(int x, int y, const char* text, int r, int g, int b) {
  if (!text || !target) return;
  const uint32_t value = opaque(r, g, b);
  for (int i = 0; text[i]; i++) {
    const uint8_t* glyph = softrenderbinaryfont.data() + size_t(schr(text[i])) * 63;
    for (int j = 0; j < 9; j++)
      for (int k = 0; k < 7; k++) {
        if (!glyph[j * 7 + k]) continue;
        const int px = x + 8 * i + k, py = y + j;
        if (px >= 0 && py >= 0 && px < width && py < height) target[size_t(py) * size_t(width) + size_t(px)].value = value;
      }
  }
}
