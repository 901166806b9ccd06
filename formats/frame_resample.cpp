// Frame resampling, the quadrilateral mapper, the border cross-fades and
// the blend of two frames.
#include "formats/frame_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/maths.h"

int32_t precalcMuls[65536];

void FillPrecalcMuls() {
  for (int f = 0; f < 256; f++)
    for (int d = 0; d < 256; d++) precalcMuls[f * 256 + d] = (f * d) >> 8;
}

float FrameFract(float v) { return (v > 0 ? v : 1 + v) - std::trunc(v); }

namespace {

float frac(float s) { return s - std::trunc(s); }

// Bilinear sample of channel c at (x, y) with 8-bit weights: the vertical
// blend first, then the horizontal one. Neighbours past the edge repeat it.
int sample(const uint8_t* src, int sw, int sh, int x, int y, int fx, int fy, int c) {
  const int x1 = std::min(x + 1, sw - 1), y1 = std::min(y + 1, sh - 1);
  auto P = [&](int px, int py) { return int(src[(size_t(py) * size_t(sw) + size_t(px)) * 4 + size_t(c)]); };
  const int left = Lerp8(P(x, y), P(x, y1), fy);
  const int right = Lerp8(P(x1, y), P(x1, y1), fy);
  return Lerp8(left, right, fx);
}

}  // namespace

void ResampleFrame(const uint8_t* src, int sw, int sh, uint8_t* dst, int w, int h, int channels) {
  if (!src || !dst || sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
  const float stepY = float(sh - 1) / float(h), stepX = float(sw - 1) / float(w);
  float sy = 0;
  for (int i = 0; i < h; i++, sy += stepY) {
    const int y0 = std::min(int(sy), sh - 1), fy = int(frac(sy) * 255);
    float sx = 0;
    uint8_t* out = dst + size_t(i) * size_t(w) * 4;
    for (int j = 0; j < w; j++, sx += stepX, out += 4) {
      const int x0 = std::min(int(sx), sw - 1), fx = int(frac(sx) * 255);
      for (int c = 0; c < channels; c++) out[c] = uint8_t(sample(src, sw, sh, x0, y0, fx, fy, c));
    }
  }
}

// ---- the quadrilateral mapper ----

namespace {

struct MapFrameRow {
  int32_t min, max;
  float uMin, vMin, uMax, vMax;
};

thread_local MapFrameRow MapFrame[MAP_FRAME_ROWS];

struct Uv {
  float u, v;
};

void walk_edge(FrameCorner a, Uv ua, FrameCorner b, Uv ub, int h) {
  if (a.y == b.y) return;
  if (b.y < a.y) {
    std::swap(a, b);
    std::swap(ua, ub);
  }
  const int n = b.y - a.y;
  for (int i = 0; i < n; i++) {
    const long long row = (long long)a.y + i;
    if (row < 0 || row >= h) continue;
    const int x = int(a.x + ((long long)i * (b.x - a.x)) / n);
    const float u = ua.u + (ub.u - ua.u) * float(i) / float(n);
    const float v = ua.v + (ub.v - ua.v) * float(i) / float(n);
    MapFrameRow& r = MapFrame[row];
    if (x < r.min) r.min = x, r.uMin = u, r.vMin = v;
    if (x > r.max) r.max = x, r.uMax = u, r.vMax = v;
  }
}

void draw_span(const MapFrameRow& r, uint8_t* row, int w, const uint8_t* src, int sw, int sh, bool luminance) {
  const int xs = std::max(r.min, 0), xe = r.max < w ? r.max : w - 1;
  if (xs >= xe) return;
  const long long u0 = (long long)((sw - 1) * r.uMin), u1 = (long long)((sw - 1) * r.uMax);
  const long long v0 = (long long)((sh - 1) * r.vMin), v1 = (long long)((sh - 1) * r.vMax);
  const long long span = (long long)r.max - r.min;
  const long long dU = ((u1 - u0) * 1024) / span, dV = ((v1 - v0) * 1024) / span;
  long long U = u0 * 1024, V = v0 * 1024;
  if (r.min < 0) U += dU * -(long long)r.min, V += dV * -(long long)r.min;
  for (int x = xs; x < xe; x++, U += dU, V += dV) {
    const int sx = int(std::clamp<long long>(U >> 10, 0, sw - 1));
    const int sy = int(std::clamp<long long>(V >> 10, 0, sh - 1));
    const int fx = int((U >> 2) & 255), fy = int((V >> 2) & 255);
    int s[4];
    for (int c = 0; c < 4; c++) s[c] = sample(src, sw, sh, sx, sy, fx, fy, c);
    const int a = luminance ? (3 * s[0] + 6 * s[1] + s[2]) / 10 : s[3];
    uint8_t* d = row + size_t(x) * 4;
    for (int c = 0; c < 3; c++) d[c] = uint8_t((s[c] * a + d[c] * (255 - a)) >> 8);
    d[3] = uint8_t((a * a + d[3] * (255 - a)) >> 8);
  }
}

}  // namespace

int MappingFrame(const FrameCorner c[4], uint8_t* dst, int w, int h, const uint8_t* src, int sw, int sh,
                 bool luminance) {
  if (!c || !dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || h > MAP_FRAME_ROWS) return -1;
  for (int r = 0; r < h; r++) MapFrame[r] = {w, 0, 0, 0, 0, 0};
  const Uv uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int e = 0; e < 4; e++) walk_edge(c[e], uv[e], c[(e + 1) % 4], uv[(e + 1) % 4], h);
  for (int r = 0; r < h; r++)
    if (MapFrame[r].min < MapFrame[r].max)
      draw_span(MapFrame[r], dst + size_t(r) * size_t(w) * 4, w, src, sw, sh, luminance);
  return 0;
}

// ---- border cross-fades ----

namespace {

// Per pixel: the weight and mirror row of the vertical band, the weight and
// mirror column of the horizontal band.
struct Fade {
  uint16_t wy, my, wx, mx;
};

// A band of one pixel takes the mirrored pixel whole (the weight formula
// would divide by band - 1 = 0).
int band_weight(int band, int i) { return band == 1 ? 255 : ((band - 1 - i) * 255) / (band - 1); }

std::vector<Fade> fade_table(int w, int h, int bandW, int bandH) {
  std::vector<Fade> t(size_t(w) * size_t(h), Fade{0, 0, 0, 0});
  auto at = [&](int x, int y) -> Fade& { return t[size_t(y) * size_t(w) + size_t(x)]; };
  for (int i = 0; i < bandH; i++)
    for (int x = 0; x < w; x++) {
      at(x, i).wy = uint16_t(band_weight(bandH, i));
      at(x, i).my = uint16_t(h - 1 - i);
      at(x, h - 1 - i).my = uint16_t(i);
    }
  for (int i = 0; i < bandW; i++)
    for (int y = 0; y < h; y++) {
      at(i, y).wx = uint16_t(band_weight(bandW, i));
      at(i, y).mx = uint16_t(w - 1 - i);
      at(w - 1 - i, y).mx = uint16_t(i);
    }
  return t;
}

bool usable(const uint8_t* p, int w, int h) { return p && w > 0 && h > 0 && w <= 65535 && h <= 65535; }

}  // namespace

bool RaccordRGBATex(uint8_t* pixels, int w, int h, bool horizontal, bool vertical) {
  if (!usable(pixels, w, h)) return false;
  const float f = 1.0f / (6.0f - 0.001f * float(w));
  const int bandW = horizontal ? std::min(int(float(w) * f), w) : 0;
  const int bandH = vertical ? std::min(int(float(h) * f), h) : 0;
  if (bandW <= 0 && bandH <= 0) return true;
  try {
    const std::vector<Fade> t = fade_table(w, h, bandW, bandH);
    const size_t n = size_t(w) * size_t(h) * 4;
    std::vector<uint8_t> first(n);
    auto px = [&](auto* b, int x, int y) { return b + (size_t(y) * size_t(w) + size_t(x)) * 4; };
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const Fade& q = t[size_t(y) * size_t(w) + size_t(x)];
        const uint8_t *P = px(pixels, x, y), *V = px(pixels, x, q.my), *H = px(pixels, q.mx, y);
        uint8_t* out = px(first.data(), x, y);
        for (int c = 0; c < 4; c++) {
          const int tv = P[c] + ((V[c] - P[c]) * q.wy) / 255;
          out[c] = uint8_t(tv + ((H[c] - tv) * q.wx) / 255);
        }
      }
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const Fade& q = t[size_t(y) * size_t(w) + size_t(x)];
        const uint8_t *P = px(first.data(), x, y), *H = px(first.data(), q.mx, y);
        uint8_t* out = px(pixels, x, y);
        for (int c = 0; c < 4; c++) out[c] = uint8_t(P[c] + ((H[c] - P[c]) * q.wx) / 255);
      }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace {

constexpr float kTwoPiOver255 = 0.024639944f;

// The jittered, curved weight of x: w / 255 nudged by up to 19 / 255.
float jittered(int w, int r) {
  const float t = float(w + r % 20) / 255.0f;
  const float j = std::min(1.0f, t + 0.15f * std::sin(float(w + r % 20) * kTwoPiOver255 - PI));
  return j < 0 ? 0 : j;
}

float y_of(const uint8_t* p) { return float(p[2]) + float(p[1]) / 255.0f; }

uint8_t byte_of(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

bool RaccordXYTex(uint8_t* pixels, int w, int h, bool horizontal, bool vertical, FrameJitter& jitter) {
  if (!usable(pixels, w, h)) return false;
  const float f = 1.0f / (12.0f - 0.001f * float(w));
  const int bandW = horizontal ? std::min(int(float(w) * f), w) : 0;
  const int bandH = vertical ? std::min(int(float(h) * f), h) : 0;
  try {
    const std::vector<Fade> t = fade_table(w, h, bandW, bandH);
    std::vector<uint8_t> out(pixels, pixels + size_t(w) * size_t(h) * 4);
    auto px = [&](int x, int y) { return pixels + (size_t(y) * size_t(w) + size_t(x)) * 4; };
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const Fade& q = t[size_t(y) * size_t(w) + size_t(x)];
        const int r1 = jitter.next(), r2 = jitter.next();
        const float Jy = jittered(q.wy, r1), Jx = jittered(q.wx, r2);
        const uint8_t *P = px(x, y), *V = px(x, q.my), *H = px(q.mx, y);
        uint8_t* o = out.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
        const float x1 = float(P[0]) + float(V[0] - P[0]) * Jy;
        const float x1t = std::trunc(x1);
        o[0] = byte_of(std::trunc(x1t + (float(H[0]) - x1t) * Jx));
        const float yP = y_of(P);
        const float y1 = yP + (y_of(V) - yP) * float(q.wy) / 255.0f;
        const float b1 = std::trunc(y1), g1 = std::trunc(FrameFract(y1) * 255.0f);
        const float y1q = b1 + g1 / 255.0f;
        const float y2 = y1q + (y_of(H) - y1q) * float(q.wx) / 255.0f;
        o[1] = byte_of(std::trunc(FrameFract(y2) * 255.0f));
        o[2] = byte_of(std::trunc(y2));
        o[3] = P[3];
      }
    std::memcpy(pixels, out.data(), out.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void InterpolateFramesRGBA(const uint8_t* f0, const uint8_t* f1, float wt, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count * 4; i++) out[i] = byte_of(std::trunc(float(f0[i]) + float(f1[i] - f0[i]) * wt));
}

void InterpolateFrames8x16y(const uint8_t* f0, const uint8_t* f1, float wt, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; i++, f0 += 4, f1 += 4, out += 4) {
    out[0] = byte_of(std::trunc(float(f0[0]) + float(f1[0] - f0[0]) * wt));
    const float y0 = y_of(f0), y = y0 + (y_of(f1) - y0) * wt;
    out[1] = byte_of(std::trunc(FrameFract(y) * 255.0f));
    out[2] = byte_of(std::trunc(y));
    out[3] = 255;
  }
}
