#pragma once
// CPU models of the intrinsics whose value depends on texels that differ, on
// the matrix, or on the shadow-map and texture-space library functions: what
// each computes, written from the description of the intrinsic and of the
// library text, not from the translator's output. The GPU test draws the same
// statements and compares.
#include <array>
#include <cmath>
#include <cstdint>

using V4 = std::array<float, 4>;

// A 4 x 4 RGBA8 texture, row 0 at v = 0.
struct Map4 {
  uint8_t rgba[64];

  V4 texel(int i, int j) const {
    i &= 3;
    j &= 3;
    const uint8_t* p = rgba + 4 * (4 * j + i);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
  // Point filter, repeat wrap.
  V4 point(float u, float v) const { return texel(int(std::floor(u * 4)), int(std::floor(v * 4))); }
  // Linear filter at a texel centre ((i + 0.5) / 4) is that texel; the
  // models only sample it there.
  V4 linear_at_centre(float u, float v) const { return point(u, v); }
};

// The depth a texel packs: r / 256^3 + g / 256^2 + b / 256 + a.
inline float unpack_depth(const V4& t) {
  return t[0] / (256.0f * 256.0f * 256.0f) + t[1] / (256.0f * 256.0f) + t[2] / 256.0f + t[3];
}

// A shadow map whose 16 texels hold 16 different depths (a from 30 to 210
// of 255 in a shuffled order, the lower channels small).
constexpr int kDepthOrder[16] = {5, 12, 2, 9, 14, 7, 0, 11, 3, 15, 8, 1, 10, 4, 13, 6};

inline Map4 depth_map() {
  Map4 m{};
  for (int k = 0; k < 16; k++) {
    m.rgba[4 * k + 0] = 200;
    m.rgba[4 * k + 1] = 60;
    m.rgba[4 * k + 2] = uint8_t(17 * (k % 5) + 10);
    m.rgba[4 * k + 3] = uint8_t(30 + 12 * kDepthOrder[k]);
  }
  return m;
}

// A colour map with 16 different texels and alphas.
inline Map4 colour_map() {
  Map4 m{};
  for (int k = 0; k < 16; k++) {
    m.rgba[4 * k + 0] = uint8_t(16 * k + 8);
    m.rgba[4 * k + 1] = uint8_t(247 - 16 * k);
    m.rgba[4 * k + 2] = uint8_t(40 + 13 * ((k * 7) % 16));
    m.rgba[4 * k + 3] = uint8_t(255 - 9 * k);
  }
  return m;
}

inline const Map4 kDepthMap = depth_map();
inline const Map4 kColourMap = colour_map();

inline float texel_depth(int i, int j) { return unpack_depth(kDepthMap.texel(i, j)); }

// The border tests: a coordinate outside 0.001 .. 0.999 in x or y, or with z
// below 0.001, is outside the map.
inline bool outside_view(const V4& p) {
  return p[0] < 0.001f || p[1] < 0.001f || p[0] > 0.999f || p[1] > 0.999f || p[2] < 0.001f;
}

// Depth tests of the shadow-map intrinsics: the map sampled at sc.xy with
// the linear filter (texture stage 0). Integrate gives 1 lit, 0 shadowed and
// 1 outside the map; the plain form 1 shadowed, 0 lit and 0 outside.
inline float shadow_test(const V4& sc, float d, bool integrate) {
  float depth = unpack_depth(kDepthMap.linear_at_centre(sc[0], sc[1]));
  float shadowed = d >= depth ? 1.0f : 0.0f;
  if (outside_view(sc)) return integrate ? 1.0f : 0.0f;
  return integrate ? 1.0f - shadowed : shadowed;
}

// The library's lookups read the map through the point filter (stage 1).
inline float map_depth(float u, float v) { return unpack_depth(kDepthMap.point(u, v)); }

// Simple lookup: 1 where zval lies in front of the stored depth, 0 behind
// it, 1 outside the map.
inline float simple_shadow(const V4& pos, float zval) {
  if (outside_view(pos)) return 1.0f;
  return zval - map_depth(pos[0], pos[1]) >= 0 ? 0.0f : 1.0f;
}

// Soft lookup: one centre tap and two rings of four diagonal taps (the outer
// one counted twice), each 1 where zval is at or behind the depth and 0
// outside the map; the rings' radius grows with the depth difference.
inline float soft_tap(const V4& q, float zval) {
  if (outside_view(q)) return 0.0f;
  return zval - map_depth(q[0], q[1]) >= 0 ? 1.0f : 0.0f;
}

inline float soft_ring(const V4& pos, float zval, float dc) {
  const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
  float sum = 0;
  for (int k = 0; k < 4; k++) sum += soft_tap({pos[0] + sx[k] * dc, pos[1] + sy[k] * dc, pos[2], pos[3]}, zval);
  return sum;
}

inline float soft_shadow(const V4& pos, float zval) {
  float d = zval - map_depth(pos[0], pos[1]);
  float centre = soft_tap(pos, zval);
  float scaled = d * 100 >= 0 ? d * 100 : 1.0f;
  float w = pos[3] * scaled;
  float sum = centre + soft_ring(pos, zval, 0.001f * w) + 2 * soft_ring(pos, zval, 0.0045f * w);
  return 1.0f - 0.0769231f * sum;
}

// Extended soft lookup: a centre counted three times and seven rings of
// four taps (diagonal, or along the axes for the B rings) with weights 4, 1,
// 1, 1, 1.5 and 2 (45 taps); a ring counts nothing when the mean of its four
// depths lies in front of zval (unless the centre is behind its depth) or
// when the centre is near the border of the map.
inline float extended_ring(const V4& pos, float zval, float dc, float zz, bool axes) {
  const float dx[4] = {1, -1, -1, 1}, dy[4] = {1, 1, -1, -1};
  const float ax[4] = {1, -1, 0, 0}, ay[4] = {0, 0, 1, -1};
  float n = 0, mean = 0;
  for (int k = 0; k < 4; k++) {
    float u = pos[0] + (axes ? ax[k] : dx[k]) * dc, v = pos[1] + (axes ? ay[k] : dy[k]) * dc;
    float depth = map_depth(u, v);
    mean += 0.25f * depth;
    if (zval - depth >= 0 && !outside_view(pos)) n += 1;
  }
  float lit = zval - mean >= 0 ? 1.0f : 0.0f;
  if (axes && outside_view(pos)) lit = 0;
  float keep = std::fmax(lit >= 0.1f ? 1.0f : 0.0f, zz >= 0.5f ? 1.0f : 0.0f);
  if (pos[0] < 0.05f || pos[0] >= 0.95f || pos[1] < 0.05f || pos[1] >= 0.95f) keep = 0;
  return n * keep;
}

inline float extended_shadow(const V4& pos, float zval, float blur) {
  float d = zval - map_depth(pos[0], pos[1]);
  float c = d >= 0 && !outside_view(pos) ? 1.0f : 0.0f;
  float spread = outside_view(pos) ? 0.0f : 2000 * d;
  if (spread < 0) spread = 1;
  float z = zval * zval * blur * spread;
  struct Ring {
    float radius, weight;
    bool axes;
  };
  const Ring rings[] = {{0.0005f, 4, false}, {0.0009f, 1, true},   {0.0011f, 1, false},
                        {0.0013f, 1, false}, {0.0017f, 1.5f, true}, {0.002f, 2, false}};
  float sum = 3 * c;
  for (const Ring& r : rings) sum += r.weight * extended_ring(pos, zval, r.radius * z, c, r.axes);
  return 1.0f - 0.02222f * sum;
}

// Bilinear lookup: the simple test at the four texel corners around poz
// (poz.xy times t.x texels, corners back at times t.y) blended by the
// fraction, averaged over poz and poz moved by 2 t.y along x, x and y, y.
inline float corner_shadow(float u, float v, float z, float zval) {
  V4 p = {u, v, z, 0};
  if (outside_view(p)) return 1.0f;
  return zval - map_depth(u, v) >= 0 ? 0.0f : 1.0f;
}

inline float single_bilinear(float x, float y, float z, float zval, const V4& t) {
  float sx = x * t[0], sy = y * t[0];
  float cx = std::floor(sx), cy = std::floor(sy);
  float fx = sx - cx, fy = sy - cy;
  float s00 = corner_shadow(cx * t[1], cy * t[1], z, zval);
  float s10 = corner_shadow((cx + 1) * t[1], cy * t[1], z, zval);
  float s11 = corner_shadow((cx + 1) * t[1], (cy + 1) * t[1], z, zval);
  float s01 = corner_shadow(cx * t[1], (cy + 1) * t[1], z, zval);
  float top = s00 + (s10 - s00) * fx, bottom = s01 + (s11 - s01) * fx;
  return top + (bottom - top) * fy;
}

inline float bilinear_shadow(const V4& poz, float zval, const V4& t) {
  float step = 2 * t[1];
  float sum = single_bilinear(poz[0], poz[1], poz[2], zval, t) +
              single_bilinear(poz[0] + step, poz[1], poz[2], zval, t) +
              single_bilinear(poz[0] + step, poz[1] + step, poz[2], zval, t) +
              single_bilinear(poz[0], poz[1] + step, poz[2], zval, t);
  return 0.25f * sum;
}

// Texture-space lookup: black unless m.w > 1; else the offset of pos from
// (m.x, m.z) over m.w mapped into 0..1, moved by 0.01 deform and by 0.01 of
// the sines of the offset plus time, clamped, sampled at (v, u) through the
// point filter; the colour times its alpha.
inline V4 texture_space(const V4& pos, float dx, float dy, const V4& m, float tx, float ty, bool simple) {
  if (!(m[3] > 1)) return {0, 0, 0, 0};
  float ox = pos[0] - m[0], oz = pos[2] - m[2];
  float u = ox / m[3] * 0.5f + 0.5f, v = oz / m[3] * 0.5f + 0.5f;
  if (!simple) {
    u += 0.01f * dx + 0.01f * std::sin(ox + tx);
    v += 0.01f * dy + 0.01f * std::sin(oz + ty);
  }
  u = std::fmin(std::fmax(u, 0.0f), 1.0f);
  v = std::fmin(std::fmax(v, 0.0f), 1.0f);
  V4 c = kColourMap.point(v, u);
  return {c[0] * c[3], c[1] * c[3], c[2] * c[3], 0};
}

// The 3 x 3-cell grid of QuarterInterpolate(Sin): rows c0..c3 (components
// are the columns), cells cut at 0.333 and 0.666, the last one 0.334 wide;
// k eases the local coordinate as u - k sin(2 pi u).
inline float quarter_interpolate(float x, float y, const V4 rows[4], float k) {
  auto cell = [k](float v, int& n) {
    float local = v < 0.333f ? (n = 0, v / 0.333f) : v < 0.666f ? (n = 1, (v - 0.333f) / 0.333f)
                                                                : (n = 2, (v - 0.666f) / 0.334f);
    return local - k * std::sin(local * 6.2831853f);
  };
  int cx, cy;
  float tx = cell(x, cx), ty = cell(y, cy);
  const V4& a = rows[cy];
  const V4& b = rows[cy + 1];
  float left = a[cx] + ty * (b[cx] - a[cx]);
  float right = a[cx + 1] + ty * (b[cx + 1] - a[cx + 1]);
  return left + tx * (right - left);
}

// The matrix times a column vector, the engine's 16 floats read as the
// shader reads them (each group of four is a column).
inline V4 matrix_times(const float* m, const V4& v) {
  V4 r{};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r[i] += m[4 * j + i] * v[j];
  return r;
}

inline V4 normalize4(const V4& v) {
  float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
  return {v[0] / n, v[1] / n, v[2] / n, v[3] / n};
}
