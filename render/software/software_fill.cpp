// The triangle primitives of the software rasteriser over one edge walker,
// the square dot, and the span filler where every per-pixel decision is
// made: interpolation through the depth weights, texture sampling, the
// depth tests and the write rules chosen by the flags.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/software/software_renderer.h"

namespace {

// Four floats or ints worked on together. A colour is held in the byte
// order of a stored value: blue, green, red, alpha. Every lane takes the
// operations a lone float would, in the same order, so a pixel comes out
// bit for bit as it does channel by channel.
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint8_t B4 __attribute__((vector_size(4)));

F4 splat(float f) { return F4{f, f, f, f}; }

// The four bytes of a value, lowest first, as floats.
F4 bytes(uint32_t packed) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_cvtsi32_si128(int(packed));
  return F4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(b, zero), zero)));
#else
  B4 b;
  memcpy(&b, &packed, 4);
  return __builtin_convertvector(b, F4);
#endif
}

// A packed value's colour in 0..1, alpha 1.
F4 unpack(uint32_t v) {
  F4 c = bytes(v) / splat(255.0f);
  c[3] = 1.0f;
  return c;
}

// Each channel times 255, truncated toward zero into 0..255 (what is not
// above 0, an undefined value included, is 0); alpha in the top byte.
uint32_t pack(F4 c) {
  F4 v = c * splat(255.0f);
  v = v > splat(0.0f) ? v : splat(0.0f);
  v = v >= splat(255.0f) ? splat(255.0f) : v;
#if defined(__SSE2__)
  const __m128i i = _mm_cvttps_epi32(__m128(v));
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), i)));
#else
  const B4 b = __builtin_convertvector(__builtin_convertvector(v, I4), B4);
  uint32_t out;
  memcpy(&out, &b, 4);
  return out;
#endif
}

// Truncation toward zero of values well inside the int range.
F4 chop(F4 v) { return __builtin_convertvector(__builtin_convertvector(v, I4), F4); }

// A four-byte texel (red, green, blue, alpha) in the lanes of a colour.
F4 texel_colour(const uint8_t* t) {
  uint32_t raw;
  memcpy(&raw, t, 4);
  const F4 c = bytes(raw);
  return __builtin_shufflevector(c, c, 2, 1, 0, 3);
}

int wrap(int i, int size) {
  int r = i % size;
  return r < 0 ? r + size : r;
}

// A texture side and how to wrap a texel number into it: a mask for the
// powers of two, the remainder otherwise.
struct Side {
  int size, mask;
  explicit Side(int n) : size(n), mask((n & (n - 1)) == 0 ? n - 1 : -1) {}
  int wrapped(int i) const { return mask >= 0 ? (i & mask) : wrap(i, size); }
  int next(int i) const { return mask >= 0 ? ((i + 1) & mask) : (i + 1) % size; }
};

constexpr float kIntRange = 1073741824.0f;  // 2^30: truncation through int is exact below it

// trunc(f) wrapped into the side, and f - trunc(f). Coordinates too large
// for an int wrap through the float remainder; undefined ones take texel 0.
int texel(float f, const Side& side, float* frac) {
  if (std::fabs(f) < kIntRange) {
    const int i = int(f);
    *frac = f - float(i);
    return side.wrapped(i);
  }
  *frac = 0;
  if (!std::isfinite(f)) return 0;
  float r = std::fmod(f, float(side.size));
  if (r < 0) r += float(side.size);
  return int(r);
}

// What a run carries from its set-up into the pixel loop.
struct Run {
  SoftPixel* row;
  CVector2* cooRow;  // the coordinate buffer's row, or null
  int n;             // pixels, from the run's first visible one
  F4 start, step;    // weighted depth, weighted u and v, weight: first pixel and change per pixel
  F4 colour, colourStep;  // weighted colour and its change per pixel
  F4 plain;          // ca unpacked
  uint32_t value;    // ca
  float za;
};

// The pixels of one run. kFlags is the flags word when the caller's word
// is one of the primitives', fixed at compile time so that the loop keeps
// only what that word asks for; -1 reads the word from `word`.
template <int kFlags>
void Pixels(const CSoftwareRenderer& r, const Run& run, int word) {
  const int flags = kFlags >= 0 ? kFlags : word;
  const bool colours = flags & FILL_COLOURS, coords = flags & FILL_COORDS, weighted = flags & FILL_WEIGHTED;
  const bool alphamap = flags & FILL_ALPHAMAP, zrange = flags & FILL_ZRANGE;
  const bool shade = zrange && (flags & FILL_SHADE), average = flags & FILL_AVERAGE;
  const bool textured = r.texture && r.tex_w > 0 && r.tex_h > 0;
  const bool sampled = coords && textured;  // a sample is taken for every pixel that passes
  const Side sw(textured ? r.tex_w : 1), sh(textured ? r.tex_h : 1);
  const float tw = float(r.tex_w), th = float(r.tex_h);
  const uint8_t* texture = r.texture;
  const size_t pitch = size_t(r.tex_w);
  const int zmode = r.zmode;
  const float zmin = r.zmin, zmax = r.zmax, smallest = SMALLF2;
  F4 cur = run.start, col = run.colour;
  for (int k = 0; k < run.n; k++, cur += run.step) {
    // The running values of this pixel; they advance whether or not it is
    // drawn, and are divided by the weight only for a pixel that passes.
    const F4 w = splat(cur[3]);
    const F4 here = col;
    if (colours && weighted) col += run.colourStep;
    const F4 q = cur / w;  // depth, u, v
    const float z = weighted ? q[0] : run.za;
    if (!(z > 0)) continue;
    if (zrange && !(z >= zmin && z <= zmax)) continue;
    SoftPixel& p = run.row[k];
    if (zmode == 0 ? !(z < p.z) : zmode == 1 ? !(z > p.z) : false) continue;
    F4 src = splat(0.0f);
    if (colours && weighted) src = here / w;
    else if (colours) src = run.plain;
    const float u = coords ? q[1] : 0, v = coords ? q[2] : 0;
    // The sample is taken only for a pixel that passed its tests: it
    // changes nothing else.
    if (sampled) {
      float fu, fv;
      const int i0 = texel(tw * u, sw, &fu), j0 = texel(th * v, sh, &fv);
      if (alphamap) {
        src = F4{1, 1, 1, float(texture[size_t(j0) * pitch + size_t(i0)]) / 255.0f};
      } else {
        const size_t i1 = size_t(sw.next(i0)), j1 = size_t(sh.next(j0));
        const uint8_t* top = texture + 4 * (size_t(j0) * pitch);
        const uint8_t* bottom = texture + 4 * (j1 * pitch);
        const F4 c00 = texel_colour(top + 4 * size_t(i0)), c10 = texel_colour(top + 4 * i1);
        const F4 c01 = texel_colour(bottom + 4 * size_t(i0)), c11 = texel_colour(bottom + 4 * i1);
        const F4 a = chop(c00 + (c10 - c00) * splat(fu)), b = chop(c01 + (c11 - c01) * splat(fu));
        src = chop(a + (b - a) * splat(fv)) / splat(255.0f);
      }
    }
    if (shade) {
      // The interpolated colour, opaque.
      src[3] = 1.0f;
      p.value = pack(src);
      p.z = z;
    } else if (run.cooRow && textured) {
      run.cooRow[k] = {u, v};
      p.z = z;
    } else if (alphamap && sampled) {
      const float a = src[3];
      if (!(a > smallest)) continue;
      F4 o = splat(a) + unpack(p.value) * splat(1 - a);
      o[3] = 0;
      p.value = pack(o);
      p.z = z;
    } else if (!sampled) {
      // No texture, or a run that took no sample of the bound one: the
      // plain value.
      p.value = run.value;
      p.z = z;
    } else {
      const F4 d = unpack(p.value);
      F4 o;
      if (average) {
        if (p.value > 0xFFFFFFu) o = (src + d) / splat(2.0f), o[3] = src[3];
        else o = src;
      } else {
        const float a = src[3];
        o = src * splat(a) + d * splat(1 - a);
        o[3] = 1.0f;
      }
      p.value = pack(o);
      p.z = z;
    }
  }
}

}  // namespace

void CSoftwareRenderer::Fill(int y, int xa, int xb, int value, float z) {
  const CVector2 zero{0, 0};
  Fill(y, xa, xb, value, value, z, z, 1, 1, zero, zero, zero, zero, zero, zero, 0);
}

void CSoftwareRenderer::Fill(int y, int xa, int xb, int ca, int cb, float za, float zb, float wa, float wb,
                             const CVector2& ta, const CVector2& tb, const CVector2&, const CVector2&,
                             const CVector2&, const CVector2&, int flags) {
  if (!target || y < 0 || y >= height) return;
  if (xb <= 0 || xa >= width) return;
  const int xs = std::max(xa, 0);
  const int n = std::min(xb, width) - xs;
  if (n <= 0) return;
  Run run;
  const float inv = 1.0f / float(n);
  if (flags & FILL_COLOURS) {
    run.plain = unpack(uint32_t(ca));
    F4 A = run.plain, B = unpack(uint32_t(cb));
    A *= F4{wa, wa, wa, 1}, B *= F4{wb, wb, wb, 1};
    run.colourStep = (B - A) * splat(inv);
    run.colourStep[3] = 0;
    run.colour = A;
  } else {
    run.plain = run.colour = run.colourStep = splat(0.0f);
  }
  const float TAu = ta.x * wa, TAv = ta.y * wa, TBu = tb.x * wb, TBv = tb.y * wb;
  run.start = F4{wa * za, TAu, TAv, wa};
  run.step = F4{wb * zb - wa * za, TBu - TAu, TBv - TAv, wb - wa} * splat(inv);
  run.row = target + size_t(y) * size_t(width) + size_t(xs);
  run.cooRow = coo ? coo + size_t(y) * size_t(width) + size_t(xs) : nullptr;
  run.n = n;
  run.value = uint32_t(ca);
  run.za = za;
  switch (flags) {
    case 0: Pixels<0>(*this, run, flags); break;
    case FILL_WEIGHTED: Pixels<FILL_WEIGHTED>(*this, run, flags); break;
    case FILL_COORDS | FILL_WEIGHTED | FILL_ALPHAMAP:
      Pixels<FILL_COORDS | FILL_WEIGHTED | FILL_ALPHAMAP>(*this, run, flags);
      break;
    case FILL_COORDS | FILL_WEIGHTED: Pixels<FILL_COORDS | FILL_WEIGHTED>(*this, run, flags); break;
    case FILL_COORDS | FILL_WEIGHTED | FILL_AVERAGE:
      Pixels<FILL_COORDS | FILL_WEIGHTED | FILL_AVERAGE>(*this, run, flags);
      break;
    default: Pixels<-1>(*this, run, flags); break;
  }
}

void CSoftwareRenderer::Walk(const WalkVertex& p, const WalkVertex& q, const WalkVertex& r, int value, int flags,
                             bool flatDepth, bool skipNonPositive) {
  if (!target) return;
  for (const WalkVertex* v : {&p, &q, &r})
    if (!std::isfinite(v->x) || !std::isfinite(v->y) || std::fabs(v->x) > 1e9f || std::fabs(v->y) > 1e9f) return;
  const WalkVertex* P[3];
  if (r.y < std::min(p.y, q.y)) P[0] = &r, P[1] = &p, P[2] = &q;
  else if (q.y < p.y) P[0] = &q, P[1] = &r, P[2] = &p;
  else P[0] = &p, P[1] = &q, P[2] = &r;
  WalkVertex V[3];
  int X[3], Y[3];
  for (int i = 0; i < 3; i++) {
    V[i] = *P[i];
    X[i] = int(V[i].x), Y[i] = int(V[i].y);
    V[i].x = float(X[i]);
  }
  const long long cross =
      (long long)(X[1] - X[0]) * (Y[2] - Y[0]) - (long long)(Y[1] - Y[0]) * (X[2] - X[0]);
  if (cross < 0) return;
  if (Y[0] >= height) return;
  constexpr int K = 7;  // x, z, u, v, r, g, b
  struct Edge {
    float val[K], inc[K];
    void start(const WalkVertex& a, const WalkVertex& b, int rows) {
      const float fa[K] = {a.x, a.z, a.u, a.v, a.r, a.g, a.b}, fb[K] = {b.x, b.z, b.u, b.v, b.r, b.g, b.b};
      const float h = float(std::max(rows, 1));
      for (int k = 0; k < K; k++) val[k] = fa[k], inc[k] = (fb[k] - fa[k]) / h;
    }
    void advance(int n) {
      for (int k = 0; k < K; k++) val[k] += inc[k] * float(n);
    }
    void step() {
      for (int k = 0; k < K; k++) val[k] += inc[k];
    }
  };
  const bool midIsP2 = Y[1] > Y[2];
  const int mid = midIsP2 ? 2 : 1, bottom = midIsP2 ? 1 : 2;
  const int y0 = Y[0], ym = Y[mid], yb = Y[bottom];
  Edge longEdge, shortEdge;
  longEdge.start(V[0], V[bottom], yb - y0);
  // The long edge is the right side when the middle vertex is P2.
  const bool longIsRight = midIsP2;
  // The weight of an edge depth z, (1/z - 1/znear) / (1/zfar - 1/znear):
  // 0 at znear, 1 at zfar. Its constant terms are worked out once.
  const float nearInverse = 1.0f / znear, depthSpan = 1.0f / zfar - nearInverse;
  auto row = [&](int y, const Edge& left, const Edge& right) {
    const float zl = left.val[1], zr = right.val[1];
    if (skipNonPositive && (!(zl > 0) || !(zr > 0))) return;
    const int xa = int(left.val[0]), xb = int(right.val[0] + 0.5f);
    const CVector2 tl{left.val[2], left.val[3]}, tr{right.val[2], right.val[3]};
    float wl = 1, wr = 1, za = zl, zb = zr;
    if (!flatDepth) {
      const F4 w = (splat(1.0f) / F4{zl, zr, 1, 1} - splat(nearInverse)) / splat(depthSpan);
      wl = w[0], wr = w[1];
    }
    int ca = value, cb = value;
    if (flags & FILL_COLOURS) {
      auto packed = [](const Edge& e) {
        return int(e.val[4] * 255.0f) * 65536 + int(e.val[5] * 255.0f) * 256 + int(e.val[6] * 255.0f);
      };
      ca = packed(left), cb = packed(right);
    }
    Fill(y, xa, xb, ca, cb, za, zb, wl, wr, tl, tr, tl, tr, tl, tr, flags);
  };
  auto part = [&](int from, int to, Edge& a) {
    const int first = std::max(from, 0), last = std::min(to, height);
    if (first > from) {
      a.advance(first - from);
      longEdge.advance(first - from);
    }
    for (int y = first; y < last; y++) {
      if (longIsRight) row(y, a, longEdge);
      else row(y, longEdge, a);
      a.step();
      longEdge.step();
    }
    return last > first;
  };
  shortEdge.start(V[0], V[mid], ym - y0);
  const bool drewTop = y0 < ym && part(y0, ym, shortEdge);
  if (!drewTop) {
    longEdge.start(V[0], V[bottom], yb - y0);
    longEdge.advance(ym - y0);
  }
  if (ym >= height) return;
  shortEdge.start(V[mid], V[bottom], yb - ym);
  part(ym, yb, shortEdge);
}

void CSoftwareRenderer::Flat(const CVector2& p, const CVector2& q, const CVector2& r, int value, float z) {
  Walk({p.x, p.y, z, 0, 0, 0, 0, 0}, {q.x, q.y, z, 0, 0, 0, 0, 0}, {r.x, r.y, z, 0, 0, 0, 0, 0}, value, 0, true,
       false);
}

void CSoftwareRenderer::PrimitiveFlatZ(const CVector& p, const CVector& q, const CVector& r, int value) {
  Walk({p.x, p.y, p.z, 0, 0, 0, 0, 0}, {q.x, q.y, q.z, 0, 0, 0, 0, 0}, {r.x, r.y, r.z, 0, 0, 0, 0, 0}, value,
       FILL_WEIGHTED, false, true);
}

#define QOR_MAPPED_PRIMITIVE(name, flags)                                                                    \
  void CSoftwareRenderer::name(const CVector& p, const CVector& q, const CVector& r, const CVector2& tp,      \
                               const CVector2& tq, const CVector2& tr, int value) {                          \
    Walk({p.x, p.y, p.z, tp.x, tp.y, 0, 0, 0}, {q.x, q.y, q.z, tq.x, tq.y, 0, 0, 0},                         \
         {r.x, r.y, r.z, tr.x, tr.y, 0, 0, 0}, value, flags, false, false);                                  \
  }
QOR_MAPPED_PRIMITIVE(PrimitiveFlatMapping, FILL_COORDS | FILL_WEIGHTED | FILL_ALPHAMAP)
QOR_MAPPED_PRIMITIVE(PrimitiveFlatMappingRGB, FILL_COORDS | FILL_WEIGHTED)
QOR_MAPPED_PRIMITIVE(PrimitiveFlatMappingRGBBlend, FILL_COORDS | FILL_WEIGHTED | FILL_AVERAGE)
QOR_MAPPED_PRIMITIVE(PrimitiveFlatMappingRGBBlendDZ, FILL_COORDS | FILL_WEIGHTED | FILL_AVERAGE | FILL_ZRANGE)
#undef QOR_MAPPED_PRIMITIVE

void CSoftwareRenderer::PrimitiveRGBBlendDZ(const CVector& p, const CVector& q, const CVector& r, const CVector& cp,
                                            const CVector& cq, const CVector& cr, int) {
  Walk({p.x, p.y, p.z, 0, 0, cp.x, cp.y, cp.z}, {q.x, q.y, q.z, 0, 0, cq.x, cq.y, cq.z},
       {r.x, r.y, r.z, 0, 0, cr.x, cr.y, cr.z}, 0, FILL_COLOURS | FILL_WEIGHTED | FILL_ZRANGE | FILL_SHADE, false,
       false);
}

void CSoftwareRenderer::PrimitiveFlatDot(const CVector& pt, uint32_t value, int size) {
  if (!target || !(pt.z > 0) || size <= 0 || !std::isfinite(pt.x) || !std::isfinite(pt.y)) return;
  if (std::fabs(pt.x) > 1e9f || std::fabs(pt.y) > 1e9f) return;
  const int xi = int(pt.x), yi = int(pt.y);
  const int x0 = std::max(xi - size, 0), x1 = std::min(xi + size, width);
  const int y0 = std::max(yi - size, 0), y1 = std::min(yi + size, height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; y++) {
    int a = x0, b = x1;
    if (size > 1 && (y == y0 || y == y1 - 1)) {
      a++, b--;
      if (x1 - x0 < 3) continue;
    }
    for (int x = a; x < b; x++) {
      SoftPixel& p = target[size_t(y) * size_t(width) + size_t(x)];
      if (!(pt.z < p.z)) continue;
      if (p.value == 0) p.value = value;
      else {
        uint32_t m = 0;
        for (int k = 0; k < 32; k += 8) m |= ((((p.value >> k) & 255) >> 1) + (((value >> k) & 255) >> 1)) << k;
        p.value = m;
      }
      p.z = pt.z;
    }
  }
}
