// The triangle primitives of the software rasteriser over one edge walker,
// the square dot, and the span filler where every per-pixel decision is
// made: interpolation through the depth weights, texture sampling, the
// depth tests and the write rules chosen by the flags.
#include <algorithm>
#include <cmath>

#include "render/software/software_renderer.h"

namespace {

struct Colour {
  float r = 0, g = 0, b = 0, a = 0;
};

Colour unpack(uint32_t v) {
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f, 1.0f};
}

uint32_t channel(float c) {
  const float v = c * 255.0f;
  if (!(v > 0)) return 0;
  return v >= 255.0f ? 255u : uint32_t(v);
}

uint32_t pack(const Colour& c) {
  return channel(c.a) * 16777216u + channel(c.r) * 65536u + channel(c.g) * 256u + channel(c.b);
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

// Truncation toward zero of a value well inside the int range.
float chop(float v) { return float(int(v)); }

}  // namespace

float CSoftwareRenderer::Weight(float z) const {
  return (1.0f / z - 1.0f / znear) / (1.0f / zfar - 1.0f / znear);
}

void CSoftwareRenderer::Fill(int y, int xa, int xb, int value, float z) {
  const CVector2 zero{0, 0};
  Fill(y, xa, xb, value, value, z, z, 1, 1, zero, zero, zero, zero, zero, zero, 0);
}

void CSoftwareRenderer::Fill(int y, int xa, int xb, int ca, int cb, float za, float zb, float wa, float wb,
                             const CVector2& ta, const CVector2& tb, const CVector2&, const CVector2&,
                             const CVector2&, const CVector2&, int flags) {
  if (!target || y < 0 || y >= height) return;
  const bool colours = flags & FILL_COLOURS, coords = flags & FILL_COORDS, weighted = flags & FILL_WEIGHTED;
  const bool alphamap = flags & FILL_ALPHAMAP, zrange = flags & FILL_ZRANGE;
  const bool textured = texture && tex_w > 0 && tex_h > 0;
  const Colour plain = unpack(uint32_t(ca));
  Colour A = plain, B = unpack(uint32_t(cb));
  A.r *= wa, A.g *= wa, A.b *= wa;
  B.r *= wb, B.g *= wb, B.b *= wb;
  const float TAu = ta.x * wa, TAv = ta.y * wa, TBu = tb.x * wb, TBv = tb.y * wb;
  if (xb <= 0 || xa >= width) return;
  const int xs = std::max(xa, 0);
  const int n = std::min(xb, width) - xs;
  if (n <= 0) return;
  const float inv = 1.0f / float(n);
  const Colour dc{(B.r - A.r) * inv, (B.g - A.g) * inv, (B.b - A.b) * inv, 0};
  const float du = (TBu - TAu) * inv, dv = (TBv - TAv) * inv, dw = (wb - wa) * inv;
  const float dwz = (wb * zb - wa * za) * inv;
  float w = wa, wz = wa * za, z = za, tu = TAu, tv = TAv;
  Colour col = A;
  const Side sw(textured ? tex_w : 1), sh(textured ? tex_h : 1);
  SoftPixel* row = target + size_t(y) * size_t(width);
  for (int x = xs; x < xs + n; x++, wz += dwz, w += dw) {
    if (weighted) z = wz / w;
    // The running values of this pixel; they advance whether or not it is
    // drawn, and are divided by the weight only for a pixel that passes.
    const Colour here = col;
    const float hu = tu, hv = tv;
    if (colours && weighted) col.r += dc.r, col.g += dc.g, col.b += dc.b;
    if (coords) tu += du, tv += dv;
    if (!(z > 0)) continue;
    if (zrange && !(z >= zmin && z <= zmax)) continue;
    SoftPixel& p = row[x];
    if (zmode == 0 ? !(z < p.z) : zmode == 1 ? !(z > p.z) : false) continue;
    Colour src;
    if (colours && weighted) src = {here.r / w, here.g / w, here.b / w, 1.0f / w};
    else if (colours) src = plain;
    float u = 0, v = 0;
    if (coords) u = hu / w, v = hv / w;
    // The sample is taken only for a pixel that passed its tests: it
    // changes nothing else.
    const bool sampled = coords && textured;
    if (sampled) {
      float fu, fv;
      const int i0 = texel(float(tex_w) * u, sw, &fu), j0 = texel(float(tex_h) * v, sh, &fv);
      if (alphamap) {
        src = {1, 1, 1, float(texture[size_t(j0) * size_t(tex_w) + size_t(i0)]) / 255.0f};
      } else {
        const int i1 = sw.next(i0), j1 = sh.next(j0);
        const uint8_t* t00 = texture + 4 * (size_t(j0) * size_t(tex_w) + size_t(i0));
        const uint8_t* t10 = texture + 4 * (size_t(j0) * size_t(tex_w) + size_t(i1));
        const uint8_t* t01 = texture + 4 * (size_t(j1) * size_t(tex_w) + size_t(i0));
        const uint8_t* t11 = texture + 4 * (size_t(j1) * size_t(tex_w) + size_t(i1));
        float ch[4];
        for (int k = 0; k < 4; k++) {
          const float c00 = float(t00[k]), c10 = float(t10[k]), c01 = float(t01[k]), c11 = float(t11[k]);
          const float top = chop(c00 + (c10 - c00) * fu), bottom = chop(c01 + (c11 - c01) * fu);
          ch[k] = chop(top + (bottom - top) * fv) / 255.0f;
        }
        src = {ch[0], ch[1], ch[2], ch[3]};
      }
    }
    if (zrange && (flags & FILL_SHADE)) {
      // The interpolated colour, opaque.
      p.value = pack({src.r, src.g, src.b, 1.0f});
      p.z = z;
    } else if (coo && textured) {
      coo[size_t(y) * size_t(width) + size_t(x)] = {u, v};
      p.z = z;
    } else if (alphamap && sampled) {
      const float a = src.a;
      if (!(a > SMALLF2)) continue;
      const Colour d = unpack(p.value);
      p.value = pack({a + d.r * (1 - a), a + d.g * (1 - a), a + d.b * (1 - a), 0});
      p.z = z;
    } else if (!textured || !sampled) {
      // No texture, or a run that took no sample of the bound one: the
      // plain value.
      p.value = uint32_t(ca);
      p.z = z;
    } else {
      const Colour d = unpack(p.value);
      Colour o;
      if (flags & FILL_AVERAGE) {
        if (p.value > 0xFFFFFFu) o = {(src.r + d.r) / 2, (src.g + d.g) / 2, (src.b + d.b) / 2, src.a};
        else o = {src.r, src.g, src.b, src.a};
      } else {
        const float a = src.a;
        o = {src.r * a + d.r * (1 - a), src.g * a + d.g * (1 - a), src.b * a + d.b * (1 - a), 1.0f};
      }
      p.value = pack(o);
      p.z = z;
    }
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
  auto row = [&](int y, const Edge& left, const Edge& right) {
    const float zl = left.val[1], zr = right.val[1];
    if (skipNonPositive && (!(zl > 0) || !(zr > 0))) return;
    const int xa = int(left.val[0]), xb = int(right.val[0] + 0.5f);
    const CVector2 tl{left.val[2], left.val[3]}, tr{right.val[2], right.val[3]};
    float wl = 1, wr = 1, za = zl, zb = zr;
    if (!flatDepth) wl = Weight(zl), wr = Weight(zr);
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
