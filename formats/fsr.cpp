// CPU form of the two published FSR 1 passes: EASU (edge-adaptive spatial
// upsampling: a 12-tap Lanczos-2 approximation shaped by the local edge
// direction and length, deringed to the four nearest texels) and RCAS
// (robust contrast-adaptive sharpening over a 5-tap cross). Written from
// the published algorithm; the approximate reciprocals are exact here, and
// std::fmin/fmax give the shader rule that a NaN operand loses.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/filters.h"
#include "formats/image_internal.h"

namespace {

constexpr float kByte = 0.003921569f;  // 1/255

struct F2 {
  float x, y;
};

inline float saturate(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

inline float clamp01(float v) { return std::isnan(v) ? 0.0f : saturate(v); }

// Brings a texel index into 0..size-1 the way the engine's fetch does.
// Indices inside the picture (nearly every fetch) skip the two divisions.
inline int wrap(int i, int size) {
  if (static_cast<unsigned>(i) < static_cast<unsigned>(size)) return i;
  return ((i % size) + size) % size;
}

inline const unsigned char* texel(const FSR& s, int x, int y) {
  return s.src + (size_t(wrap(y, s.height)) * s.width + wrap(x, s.width)) * 4;
}

// The four texels of a 2 x 2 gather at normalised p, in gather order:
// (left, bottom), (right, bottom), (right, top), (left, top).
void gather(const FSR& s, F2 p, float out[4][4]) {
  const float fx = p.x * float(s.width), fy = p.y * float(s.height);
  const int x0 = int(std::trunc(fx - 0.5f)), x1 = int(std::trunc(fx + 0.5f));
  const int y0 = int(std::trunc(fy - 0.5f)), y1 = int(std::trunc(fy + 0.5f));
  const unsigned char* t[4] = {texel(s, x0, y1), texel(s, x1, y1), texel(s, x1, y0), texel(s, x0, y0)};
  for (int k = 0; k < 4; k++)
    for (int c = 0; c < 4; c++) out[k][c] = float(t[k][c]) * kByte;
}

inline float luma2(const float* c) { return c[2] * 0.5f + (c[0] * 0.5f + c[1]); }

// Direction and length contribution of one bilinear corner (FsrEasuSetF).
void easu_set(F2& dir, float& len, float w, float lA, float lB, float lC, float lD, float lE) {
  const float dc = lD - lC, cb = lC - lB;
  float lenX = std::fmax(std::fabs(dc), std::fabs(cb));
  const float dirX = lD - lB;
  dir.x += dirX * w;
  lenX = lenX > 0 ? saturate(std::fabs(dirX) / lenX) : 0.0f;
  len += lenX * lenX * w;
  const float ec = lE - lC, ca = lC - lA;
  float lenY = std::fmax(std::fabs(ec), std::fabs(ca));
  const float dirY = lE - lA;
  dir.y += dirY * w;
  lenY = lenY > 0 ? saturate(std::fabs(dirY) / lenY) : 0.0f;
  len += lenY * lenY * w;
}

// One tap of the kernel (FsrEasuTapF), all four channels.
void easu_tap(float aC[4], float& aW, F2 off, F2 dir, F2 len, float lob, float clp, const float* c) {
  F2 v{off.x * dir.x + off.y * dir.y, off.x * -dir.y + off.y * dir.x};
  v.x *= len.x;
  v.y *= len.y;
  const float d2 = std::fmin(v.x * v.x + v.y * v.y, clp);
  float wB = 2.0f / 5.0f * d2 - 1.0f, wA = lob * d2 - 1.0f;
  wB *= wB;
  wA *= wA;
  wB = 25.0f / 16.0f * wB - (25.0f / 16.0f - 1.0f);
  float w = wB * wA;
  if (std::isnan(w)) w = 1.0f;
  for (int k = 0; k < 4; k++) aC[k] += c[k] * w;
  aW += w;
}

unsigned char* run_passes(const unsigned char* src, int w, int h, int W, int H) {
  if (!src || !qor_img::size_ok(w, h) || !qor_img::size_ok(W, H)) return nullptr;
  const size_t n = size_t(W) * H * 4;
  unsigned char* mid = static_cast<unsigned char*>(calloc(n, 1));
  unsigned char* out = static_cast<unsigned char*>(malloc(n));
  if (!mid || !out) {
    free(mid);
    free(out);
    qor_img::fail("out of memory upscaling to %d x %d", W, H);
    return nullptr;
  }
  FSR f;
  f.EasuCon(float(w), float(h), float(W), float(H));
  f.src = src;
  f.width = w;
  f.height = h;
  float px[4];
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      f.FsrEasuF(px, x, y);
      for (int c = 0; c < 4; c++) mid[(size_t(y) * W + x) * 4 + c] = uint8_t(px[c] * 255.0f);
    }
  f.RcasCon(0.1f);
  f.src = mid;
  f.width = W;
  f.height = H;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      f.FsrRcasF(px, x, y);
      for (int c = 0; c < 4; c++) out[(size_t(y) * W + x) * 4 + c] = uint8_t(px[c] * 255.0f);
    }
  free(mid);
  return out;
}

}  // namespace

void FSR::EasuCon(float inW, float inH, float outW, float outH) {
  // The input viewport is the whole input.
  con0[0] = inW / outW;
  con0[1] = inH / outH;
  con0[2] = 0.5f * inW / outW - 0.5f;
  con0[3] = 0.5f * inH / outH - 0.5f;
  con1[0] = 1.0f / inW;
  con1[1] = 1.0f / inH;
  con1[2] = 1.0f / inW;
  con1[3] = -1.0f / inH;
  con2[0] = -1.0f / inW;
  con2[1] = 2.0f / inH;
  con2[2] = 1.0f / inW;
  con2[3] = 2.0f / inH;
  con3[0] = 0.0f / inW;
  con3[1] = 4.0f / inH;
  con3[2] = con3[3] = 0.0f;
}

void FSR::RcasCon(float sharpness) {
  rcasCon[0] = std::exp2(-sharpness);
  rcasCon[1] = rcasCon[2] = rcasCon[3] = 0.0f;
}

void FSR::FsrEasuF(float out[4], int ix, int iy) const {
  F2 pp{float(ix) * con0[0] + con0[2], float(iy) * con0[1] + con0[3]};
  const F2 fp{std::floor(pp.x), std::floor(pp.y)};
  pp.x -= fp.x;
  pp.y -= fp.y;
  const F2 p0{fp.x * con1[0] + con1[2], fp.y * con1[1] + con1[3]};
  const F2 p1{p0.x + con2[0], p0.y + con2[1]};
  const F2 p2{p0.x + con2[2], p0.y + con2[3]};
  const F2 p3{p0.x + con3[0], p0.y + con3[1]};
  //    b c
  //  e f g h
  //  i j k l
  //    n o
  float bczz[4][4], ijfe[4][4], klhg[4][4], zzon[4][4];
  gather(*this, p0, bczz);
  gather(*this, p1, ijfe);
  gather(*this, p2, klhg);
  gather(*this, p3, zzon);
  const float *b = bczz[0], *c = bczz[1];
  const float *i = ijfe[0], *j = ijfe[1], *f = ijfe[2], *e = ijfe[3];
  const float *k = klhg[0], *l = klhg[1], *h = klhg[2], *g = klhg[3];
  const float *o = zzon[2], *n = zzon[3];
  const float bL = luma2(b), cL = luma2(c), iL = luma2(i), jL = luma2(j), fL = luma2(f), eL = luma2(e);
  const float kL = luma2(k), lL = luma2(l), hL = luma2(h), gL = luma2(g), oL = luma2(o), nL = luma2(n);
  F2 dir{0, 0};
  float len = 0;
  easu_set(dir, len, (1 - pp.x) * (1 - pp.y), bL, eL, fL, gL, jL);
  easu_set(dir, len, pp.x * (1 - pp.y), cL, fL, gL, hL, kL);
  easu_set(dir, len, (1 - pp.x) * pp.y, fL, iL, jL, kL, nL);
  easu_set(dir, len, pp.x * pp.y, gL, jL, kL, lL, oL);
  const float dirR2 = dir.x * dir.x + dir.y * dir.y;
  const bool zro = dirR2 < 1.0f / 32768.0f;
  const float dirR = zro ? 1.0f : 1.0f / std::sqrt(dirR2);
  if (zro) dir.x = 1.0f;
  dir.x *= dirR;
  dir.y *= dirR;
  len = len * 0.5f;
  len *= len;
  const float stretch = (dir.x * dir.x + dir.y * dir.y) / std::fmax(std::fabs(dir.x), std::fabs(dir.y));
  const F2 len2{1.0f + (stretch - 1.0f) * len, 1.0f - 0.5f * len};
  const float lob = 0.5f + ((1.0f / 4.0f - 0.04f) - 0.5f) * len;
  const float clp = 1.0f / lob;
  float mn[4], mx[4];
  for (int q = 0; q < 4; q++) {
    mn[q] = std::fmin(std::fmin(f[q], g[q]), std::fmin(j[q], k[q]));
    mx[q] = std::fmax(std::fmax(f[q], g[q]), std::fmax(j[q], k[q]));
  }
  float aC[4] = {0, 0, 0, 0}, aW = 0;
  struct Tap {
    float x, y;
    const float* c;
  };
  const Tap taps[12] = {{0, -1, b}, {1, -1, c}, {-1, 1, i}, {0, 1, j}, {0, 0, f}, {-1, 0, e},
                        {1, 1, k},  {2, 1, l},  {2, 0, h},  {1, 0, g}, {1, 2, o}, {0, 2, n}};
  for (const Tap& t : taps) easu_tap(aC, aW, F2{t.x - pp.x, t.y - pp.y}, dir, len2, lob, clp, t.c);
  for (int q = 0; q < 4; q++) out[q] = clamp01(std::fmin(mx[q], std::fmax(mn[q], aC[q] / aW)));
}

void FSR::FsrRcasF(float out[4], int x, int y) const {
  //    b
  //  d e f
  //    h
  const int xl = x > 0 ? x - 1 : 0, xr = x + 1, yt = y > 0 ? y - 1 : 0, yb = y + 1;
  const unsigned char* t[5] = {texel(*this, x, yt), texel(*this, xl, y), texel(*this, x, y), texel(*this, xr, y),
                               texel(*this, x, yb)};
  float v[5][4];
  for (int q = 0; q < 5; q++)
    for (int c = 0; c < 4; c++) v[q][c] = float(t[q][c]) * kByte;
  const float *b = v[0], *d = v[1], *e = v[2], *f = v[3], *h = v[4];
  float lobeRGB = -INFINITY;
  for (int c = 0; c < 3; c++) {
    const float mn4 = std::fmin(std::fmin(b[c], d[c]), std::fmin(f[c], h[c]));
    const float mx4 = std::fmax(std::fmax(b[c], d[c]), std::fmax(f[c], h[c]));
    const float hitMin = std::fmin(mn4, e[c]) / (4.0f * mx4);
    const float hitMax = (1.0f - std::fmax(mx4, e[c])) / (4.0f * mn4 - 4.0f);
    lobeRGB = std::fmax(lobeRGB, std::fmax(-hitMin, hitMax));
  }
  const float limit = 0.25f - 1.0f / 16.0f;
  const float lobe = std::fmax(-limit, std::fmin(lobeRGB, 0.0f)) * rcasCon[0];
  const float rcpL = 1.0f / (4.0f * lobe + 1.0f);
  for (int c = 0; c < 4; c++) out[c] = clamp01((lobe * b[c] + lobe * d[c] + lobe * h[c] + lobe * f[c] + e[c]) * rcpL);
}

unsigned char* FSRUpscaleRGBA(const unsigned char* src, int w, int h, int W, int H) {
  return run_passes(src, w, h, W, H);
}

unsigned char* FSRUpscaleRGBA2x(const unsigned char* src, int w, int h) {
  if (w > IMAGE_MAX_SIDE / 2 || h > IMAGE_MAX_SIDE / 2) return nullptr;
  return run_passes(src, w, h, 2 * w, 2 * h);
}

unsigned char* FSRUpscaleBUMP2x(const unsigned char* src, int w, int h) {
  if (!src || !qor_img::size_ok(w, h) || w > IMAGE_MAX_SIDE / 2 || h > IMAGE_MAX_SIDE / 2) return nullptr;
  const size_t n = size_t(w) * h;
  std::vector<unsigned char> rgba(n * 4);
  for (size_t i = 0; i < n; i++) memset(&rgba[4 * i], src[i], 4);
  unsigned char* up = run_passes(rgba.data(), w, h, 2 * w, 2 * h);
  if (!up) return nullptr;
  const size_t m = size_t(4) * n;
  unsigned char* out = static_cast<unsigned char*>(malloc(m));
  if (out)
    for (size_t i = 0; i < m; i++) out[i] = up[4 * i];
  free(up);
  return out;
}
