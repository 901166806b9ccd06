// Bump and normal map generation: the normal-map builder and its line
// profiler, the binomial smoother, and the textures a bump slot derives
// (normal map, lit texture, flat height, horizon map).
#include "scene/normalmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scene/slots_internal.h"

namespace {

constexpr float SLOPE_SCALE = 25.0f / 255.0f;  // height step to slope
constexpr float VERTICAL = 0.64f;              // 0.8 squared: the normal's vertical part
constexpr float VERTICAL_127 = 101.6f;         // 0.8 x 127
constexpr int ALPHA_FLOOR = 32;                // heights up to 32 give alpha 0
constexpr int HORIZON_STEPS = 7;
constexpr int SMOOTH_PASSES = 4;

struct BreakPoint {
  int position;
  int value;
};

uint8_t to_byte(float v) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return (uint8_t)(int)v;
}

uint8_t height_alpha(int h) { return (uint8_t)(h > ALPHA_FLOOR ? h - ALPHA_FLOOR : 0); }

}  // namespace

float normalinvsqrtf(float x) {
  uint32_t i;
  memcpy(&i, &x, 4);
  i = 0x5F3759DFu - (i >> 1);
  float y;
  memcpy(&y, &i, 4);
  y = y * (1.5f - 0.5f * x * y * y);
  y = y * (1.5f - 0.5f * x * y * y);
  return y;
}

void linesmooth(const uint8_t* line, int length, float* out) {
  if (length <= 0) return;
  std::vector<BreakPoint> points;
  points.reserve((size_t)length * 2 + 2);
  points.push_back({0, line[0]});
  int value = line[0], runStart = 0;
  for (int j = 1; j < length; j++) {
    if (line[j] == value) continue;
    if (runStart < j - 1 && std::abs(line[j] - value) >= 2) points.push_back({j - 1, value});
    points.push_back({j, line[j]});
    runStart = j;
    value = line[j];
  }
  if (runStart < length - 1 && std::abs(value - line[0]) >= 2) points.push_back({length - 1, value});
  points.push_back({length, line[0]});
  int at = 0;
  for (size_t p = 0; p + 1 < points.size() && at < length; p++) {
    const BreakPoint d = points[p], e = points[p + 1];
    if (e.position <= d.position) continue;
    const int span = e.position - d.position;
    const int count = span < length - at ? span : length - at;
    const float slope = (p == 0 && span >= 2) ? 0.0f : (float)(e.value - d.value) * SLOPE_SCALE / (float)span;
    for (int k = 0; k < count; k++) out[at++] = slope;
  }
  while (at < length) out[at++] = 0.0f;
}

uint8_t* getnormalmapfromheightfield(const uint8_t* heights, int w, int h) {
  if (!heights || w <= 0 || h <= 0) return nullptr;
  const size_t texels = (size_t)w * (size_t)h;
  const int longest = w > h ? w : h;
  std::vector<float> sx(texels), sy(texels), slopes((size_t)longest);
  std::vector<uint8_t> line((size_t)longest);
  for (int y = 0; y < h; y++) {
    memcpy(line.data(), heights + (size_t)y * w, (size_t)w);
    linesmooth(line.data(), w, slopes.data());
    for (int x = 0; x < w; x++)
      sx[(size_t)y * w + x] = x < w - 1 ? slopes[x] + slopes[x + 1] : slopes[0] + slopes[w - 1];
  }
  for (int x = 0; x < w; x++) {
    for (int y = 0; y < h; y++) line[y] = heights[(size_t)y * w + x];
    linesmooth(line.data(), h, slopes.data());
    for (int y = 0; y < h; y++)
      sy[(size_t)y * w + x] = y < h - 1 ? slopes[y] + slopes[y + 1] : slopes[0] + slopes[h - 1];
  }
  uint8_t* out = (uint8_t*)malloc(texels * 4);
  if (!out) return nullptr;
  for (size_t i = 0; i < texels; i++) {
    const float a = sx[i], b = sy[i];
    const float k = normalinvsqrtf(a * a + b * b + VERTICAL);
    out[4 * i] = to_byte(128 + 127 * a * k);
    out[4 * i + 1] = to_byte(128 - 127 * b * k);
    out[4 * i + 2] = to_byte(128 + VERTICAL_127 * k);
    out[4 * i + 3] = height_alpha(heights[i]);
  }
  return out;
}

void Smooth(uint8_t* bytes, int w, int h) {
  if (!bytes || w <= 0 || h <= 0) return;
  static const int KERNEL[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  std::vector<uint8_t> out((size_t)w * (size_t)h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint16_t sum = 0;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const int X = x + dx, Y = y + dy;
          if (X >= 0 && X < w && Y >= 0 && Y < h) sum += (uint16_t)(KERNEL[dy + 1][dx + 1] * bytes[(size_t)Y * w + X]);
        }
      out[(size_t)y * w + x] = (uint8_t)(sum >> 4);
    }
  memcpy(bytes, out.data(), out.size());
}

uint8_t* HorizonMap(const uint8_t* smoothed, int w, int h) { return HorizonMapOf(smoothed, w, h, HORIZON_STEPS, true); }

uint8_t* HorizonMapOf(const uint8_t* smoothed, int w, int h, int steps, bool wrap) {
  if (!smoothed || w <= 0 || h <= 0) return nullptr;
  static const int STEP[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  static const int SIGN[4] = {1, 1, 1, -1};
  uint8_t* out = (uint8_t*)malloc((size_t)w * (size_t)h * 4);
  if (!out) return nullptr;
  auto at = [&](int X, int Y) {
    if (wrap) {
      X = (X % w + w) % w;
      Y = (Y % h + h) % h;
    } else {
      X = std::min(std::max(X, 0), w - 1);
      Y = std::min(std::max(Y, 0), h - 1);
    }
    return (int)smoothed[(size_t)Y * w + X];
  };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const int centre = smoothed[(size_t)y * w + x];
      for (int i = 0; i < 4; i++) {
        float horizon = 1.0f;
        for (int k = 1; k <= steps; k++) {
          const float rise = (float)(SIGN[i] * (at(x + k * STEP[i][0], y + k * STEP[i][1]) - centre)) / 255.0f;
          if (rise <= 0) continue;
          const float run = (float)k / 255.0f;
          const float v = run / sqrtf(rise * rise + run * run);
          if (v < horizon) horizon = v;
        }
        out[((size_t)y * w + x) * 4 + i] = to_byte(horizon * 255);
      }
    }
  return out;
}

void FakeNormal(const uint8_t* heights, int w, int h, int x, int y, uint8_t out[4]) {
  static const float* curve = [] {
    static float c[256];
    for (int v = 0; v < 256; v++) c[v] = 50.0f * sqrtf((float)v / 255.0f);
    return c;
  }();
  auto g = [&](int X, int Y) { return curve[heights[(size_t)((Y % h + h) % h) * w + (size_t)((X % w + w) % w)]]; };
  const float m = g(x, y);
  const float dR = g(x + 1, y) - m, dL = m - g(x - 1, y), dD = g(x, y + 1) - m, dU = m - g(x, y - 1);
  const float a = normalinvsqrtf(dU * dU + dR * dR + VERTICAL), b = normalinvsqrtf(dR * dR + dD * dD + VERTICAL);
  const float o = normalinvsqrtf(dU * dU + dL * dL + VERTICAL), t = normalinvsqrtf(dD * dD + dL * dL + VERTICAL);
  const float nx = (a + b) * dR + (o + t) * dL, ny = dD * (t + b) + dU * (o + a), nz = 0.8f * (a + b + o + t);
  const float k = 127 * normalinvsqrtf(nx * nx + ny * ny + nz * nz);
  out[0] = to_byte(128 + nx * k);
  out[1] = to_byte(128 + ny * k);
  out[2] = to_byte(128 + nz * k);
  out[3] = height_alpha(heights[(size_t)y * w + x]);
}

// ---- the derived textures of a bump slot ------------------------------------

namespace {

// The light of the lit textures: towards the sun, seen from above.
CVector lit_direction(const QOR& s) {
  CVector l{-s.SunDirection.x, -s.SunDirection.z, 1 + s.SunDirection.y};
  const float n = sqrtf(l.x * l.x + l.y * l.y + l.z * l.z);
  if (n > 0) l = {l.x / n, l.y / n, l.z / n};
  return l;
}

}  // namespace

uint8_t* LitTexture(const QOR& s, int n, const uint8_t* normals, int w, int h, LitStyle style) {
  const InfoTexture& t = s.Textures[n];
  const int W = t.width, H = t.height;
  if (!t.pixels || !normals || W <= 0 || H <= 0 || w <= 0 || h <= 0) return nullptr;
  uint8_t* out = (uint8_t*)malloc((size_t)W * (size_t)H * 4);
  if (!out) return nullptr;
  const CVector L = lit_direction(s);
  const bool plain = style == LIT_PLAIN_NORMALS;
  const float ambient[3] = {plain ? 1.0f : s.AmbientColor.x, plain ? 1.0f : s.AmbientColor.y,
                            plain ? 1.0f : s.AmbientColor.z};
  // The plain form reads R and G as they are, the others mirrored.
  const float flip = plain ? -1.0f : 1.0f;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const int nx = std::min(std::max((w - 1) * x / W, 0), w - 1), ny = std::min(std::max((h - 1) * y / H, 0), h - 1);
      const uint8_t* m = normals + ((size_t)ny * w + nx) * 4;
      CVector N{flip * (128.0f - m[0]) / 127.0f, flip * (128.0f - m[1]) / 127.0f, (m[2] - 128.0f) / 127.0f};
      const float len = sqrtf(N.x * N.x + N.y * N.y + N.z * N.z);
      if (len > 0) N = {N.x / len, N.y / len, N.z / len};
      const float d = std::max(0.0f, 1.1f * (L.x * N.x + L.y * N.y + L.z * N.z));
      const float f = d > 1 ? 2.0f : 2.0f * d;
      const uint8_t* p = t.pixels + ((size_t)y * W + x) * 4;
      uint8_t* o = out + ((size_t)y * W + x) * 4;
      for (int c = 0; c < 3; c++) {
        const float v = ambient[c] * std::min(p[c] / 255.0f * f, 1.0f);
        if (style == LIT_FAKE_BUMP) o[c] = (uint8_t)std::min((int)(std::min(v, 1.0f) * 256), 255);
        else o[c] = to_byte(std::min(v, plain ? 1.0f : v) * 255);
      }
      o[3] = style == LIT_FAKE_BUMP ? 255 : p[3];
    }
  return out;
}

namespace {

void upload(QOR& s, int number, const uint8_t* rgba, int w, int h) {
  FreeRenderTexture(s, number);
  s.RenderApi->CreateTexture(number, w, h, rgba, w, h, 1);
}

// The slot's prepared normal map when it was built from a field of this
// size, else a new one.
uint8_t* take_normal_map(QOR& s, int n, const uint8_t* heights, int w, int h) {
  InfoTexture& b = s.BumpTextures[n];
  uint8_t* nm = b.normalMap;
  b.normalMap = nullptr;
  if (nm && b.width == w && b.height == h) return nm;
  free(nm);
  return getnormalmapfromheightfield(heights, w, h);
}

}  // namespace

void QOR::CreateBumpMapMinima(int n, const uint8_t* heights, int w, int h) {
  if (!BumpMappingEnabled || n < 0 || n >= QOR_TEXTURE_SLOTS || !RenderApi) return;
  uint8_t* nm = take_normal_map(*this, n, heights, w, h);
  if (nm) upload(*this, n + TEX_NORMAL_MAP, nm, w, h);
  free(nm);
}

void QOR::CreateBumpMap(int n, const uint8_t* heights, int w, int h) {
  if (!BumpMappingEnabled || n < 0 || n >= QOR_TEXTURE_SLOTS || !RenderApi) return;
  uint8_t* nm = take_normal_map(*this, n, heights, w, h);
  if (nm) upload(*this, n + TEX_NORMAL_MAP, nm, w, h);
  if (BumpLitTextures && nm && nbVegetals > 0) {
    if (uint8_t* lit = LitTexture(*this, n, nm, w, h, LIT_BUMP)) {
      upload(*this, n + TEX_BUMP_LIT, lit, Textures[n].width, Textures[n].height);
      free(lit);
    }
  }
  if (!BumpMode) {
    FreeRenderTexture(*this, n + TEX_FLAT_HEIGHT);
    FreeRenderTexture(*this, n + TEX_HORIZON);
  } else if (nm && heights) {
    const size_t texels = (size_t)w * (size_t)h;
    std::vector<uint8_t> smoothed(heights, heights + texels), flat(texels * 4);
    for (int p = 0; p < SMOOTH_PASSES; p++) Smooth(smoothed.data(), w, h);
    for (size_t i = 0; i < texels; i++) {
      flat[4 * i] = flat[4 * i + 1] = 128;
      flat[4 * i + 2] = 255;
      flat[4 * i + 3] = smoothed[i];
    }
    upload(*this, n + TEX_FLAT_HEIGHT, flat.data(), w, h);
    if (uint8_t* horizon = HorizonMap(smoothed.data(), w, h)) {
      upload(*this, n + TEX_HORIZON, horizon, w, h);
      free(horizon);
    }
  }
  free(nm);
}

void QOR::GenerateFakeBumpTexture(int n, const uint8_t* heights, int w, int h) {
  if (nbVegetals <= 0 || n < 0 || n >= QOR_TEXTURE_SLOTS || !RenderApi || !heights || w <= 0 || h <= 0) return;
  std::vector<uint8_t> normals((size_t)w * (size_t)h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) FakeNormal(heights, w, h, x, y, &normals[((size_t)y * w + x) * 4]);
  const InfoTexture& tex = Textures[n];
  uint8_t* lit = LitTexture(*this, n, normals.data(), w, h, LIT_FAKE_BUMP);
  if (lit) {
    upload(*this, n + TEX_BUMP_LIT, lit, tex.width, tex.height);
    free(lit);
  } else {
    // No texture pixels: a black texture of the bump's size.
    std::vector<uint8_t> black((size_t)w * (size_t)h * 4, 0);
    upload(*this, n + TEX_BUMP_LIT, black.data(), w, h);
  }
}

void QOR::FreeBumpMap(int n) {
  if (n < 0 || n >= QOR_TEXTURE_SLOTS || !RenderApi) return;
  FreeRenderTexture(*this, n + TEX_NORMAL_MAP);
  if (BumpLitTextures) FreeRenderTexture(*this, n + TEX_BUMP_LIT);
  FreeRenderTexture(*this, n + TEX_FLAT_HEIGHT);
  FreeRenderTexture(*this, n + TEX_HORIZON);
}
