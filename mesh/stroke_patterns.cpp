#include "mesh/stroke_patterns.h"

#include <cmath>
#include <vector>

#include "foundation/random.h"

namespace qor::strokes {

namespace {

constexpr float kDegree = 0.017453294f;
constexpr float kDistinct = 0.006666667f;
constexpr int32_t kRandSize = 65536;

// One side of the crossing test: the ends of c->d strictly on both sides
// of the line through a->b, crossing at a parameter within the margins.
inline bool straddles(const CVector& a, const CVector& b, const CVector& c, const CVector& d, float& t) {
  const float k = a.y * b.x - a.x * b.y;
  const float sc = c.x * (a.y - b.y) + c.y * (b.x - a.x) - k;
  const float sd = d.x * (a.y - b.y) + d.y * (b.x - a.x) - k;
  if (!(sc * sd < 0)) return false;
  t = sc / (sc - sd);
  return t >= SMALLF2 && t <= 1 - SMALLF2;
}

// A segment's side of the crossing test made once, for tests against many
// others: the terms of straddles() that depend on it alone, computed as
// straddles() computes them (the same operations, so the same results).
struct Prepared {
  CVector a, b;
  float dyab, dxba, k;  // a.y - b.y, b.x - a.x, a.y b.x - a.x b.y
  bool length;          // false for a segment of no length in x, y
};

Prepared Prepare(const CVector& a, const CVector& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return {a, b, a.y - b.y, b.x - a.x, a.y * b.x - a.x * b.y, dx * dx + dy * dy > 0};
}

// straddles(a, b, c, d, t) with a->b prepared.
inline bool straddles(const Prepared& l, const CVector& c, const CVector& d, float& t) {
  const float sc = c.x * l.dyab + c.y * l.dxba - l.k;
  const float sd = d.x * l.dyab + d.y * l.dxba - l.k;
  if (!(sc * sd < 0)) return false;
  t = sc / (sc - sd);
  return t >= SMALLF2 && t <= 1 - SMALLF2;
}

// Crossing(p.a, p.b, s.a, s.b, at) with both segments prepared.
inline bool Crossing(const Prepared& p, const Prepared& s, CVector* at) {
  if (!s.length) return false;
  float t = 0, u = 0;
  if (!straddles(p, s.a, s.b, t) || !straddles(s, p.a, p.b, u)) return false;
  at->x = p.a.x + u * (p.b.x - p.a.x);
  at->y = p.a.y + u * (p.b.y - p.a.y);
  return true;
}

}  // namespace

bool Crossing(const CVector& a, const CVector& b, const CVector& c, const CVector& d, CVector* at) {
  const float dx = d.x - c.x, dy = d.y - c.y;
  if (!(dx * dx + dy * dy > 0)) return false;
  float t = 0, u = 0;
  if (!straddles(a, b, c, d, t) || !straddles(c, d, a, b, u)) return false;
  if (at) {
    at->x = a.x + u * (b.x - a.x);
    at->y = a.y + u * (b.y - a.y);
  }
  return true;
}

// The drawing's extent in x and y over every segment end; with no segment
// the empty extent (10000, 10000) .. (-10000, -10000).
static void Extent(const CVector* starts, const CVector* ends, int32_t n, float& minx, float& miny, float& maxx,
                   float& maxy) {
  minx = miny = 10000;
  maxx = maxy = -10000;
  for (int32_t i = 0; i < n; i++)
    for (const CVector* p : {&starts[i], &ends[i]}) {
      minx = std::fmin(minx, p->x);
      miny = std::fmin(miny, p->y);
      maxx = std::fmax(maxx, p->x);
      maxy = std::fmax(maxy, p->y);
    }
}

bool Histogram(const CVector* starts, const CVector* ends, int32_t n, int32_t nrand, bool proportional,
               int32_t bins[kBins], Segment* lines) {
  if (n > kMaxSegments || nrand < 0 || nrand > kMaxTestLines) return false;
  if (n > 0 && (!starts || !ends || !lines)) return false;
  float minx, miny, maxx, maxy;
  Extent(starts, ends, n, minx, miny, maxx, maxy);
  const float w = maxx - minx, h = maxy - miny;
  float ex = 1, ey = 1, sx = 1, sy = 1;
  if (n > 0) {
    if (proportional) {
      const float m = std::fmax(w, h);
      if (!(m > 0) || !std::isfinite(m)) return false;
      sx = sy = m;
      ex = w / m;
      ey = h / m;
    } else {
      // A drawing with no width or no height cannot be stretched to the box.
      if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return false;
      sx = w;
      sy = h;
    }
  }
  for (int k = 0; k < kBins; k++) bins[k] = 0;
  if (n <= 0) {
    bins[0] = 11 * nrand;
    return true;
  }
  for (int32_t i = 0; i < n; i++) {
    lines[i].start = {(starts[i].x - minx) / sx, (starts[i].y - miny) / sy, starts[i].z};
    lines[i].end = {(ends[i].x - minx) / sx, (ends[i].y - miny) / sy, ends[i].z};
  }
  const float cx = ex / 2, cy = ey / 2;
  // The eleven rotated copies, made and prepared for the crossing tests once.
  std::vector<Prepared> rot(size_t(11) * size_t(n));
  for (int j = -5; j <= 5; j++) {
    const float an = float(j) * kDegree, co = std::cos(an), si = std::sin(an);
    auto turn = [&](const CVector& p) {
      const float dx = p.x - cx, dy = p.y - cy;
      return CVector{cx + dx * co - dy * si, cy + dx * si + dy * co, p.z};
    };
    for (int32_t i = 0; i < n; i++)
      rot[size_t(j + 5) * size_t(n) + size_t(i)] = Prepare(turn(lines[i].start), turn(lines[i].end));
  }
  auto coord = [](int32_t r, float e) { return (float(r % 10000) * 0.0002f - 0.5f) * e; };
  for (int32_t k = 0; k < nrand; k++) {
    const int32_t* r = FILE_RAND;
    const CVector p{coord(r[(4 * k) % kRandSize], ex), coord(r[(4 * k + 1) % kRandSize], ey), 0};
    const CVector q{coord(r[(4 * k + 2) % kRandSize], ex), coord(r[(4 * k + 3) % kRandSize], ey), 0};
    const Prepared probe = Prepare(p, q);
    for (int j = 0; j < 11; j++) {
      const Prepared* s = &rot[size_t(j) * size_t(n)];
      CVector found[kBins];
      int32_t hits = 0;
      for (int32_t i = 0; i < n && hits < kBins; i++) {
        CVector at{0, 0, 0};
        if (!Crossing(probe, s[i], &at)) continue;
        bool distinct = true;
        for (int32_t m = 0; m < hits && distinct; m++) {
          const float dx = at.x - found[m].x, dy = at.y - found[m].y;
          distinct = std::sqrt(dx * dx + dy * dy) >= kDistinct;
        }
        if (distinct) found[hits++] = at;
      }
      if (hits < kBins) bins[hits]++;
    }
  }
  return true;
}

bool Score(const int32_t h[kBins], const int16_t s[kBins], float& score) {
  static constexpr float kWeight[kBins] = {3, 2, 1, 4, 8, 16, 32, 1};
  float total = 0;
  for (int k = 0; k < kBins; k++) total += float(h[k]);
  if (!(total > 0)) return false;
  float sum = 0;
  for (int k = 0; k < kBins; k++) {
    const float d = (float(h[k]) - float(s[k])) / total;
    sum += kWeight[k] * d * d;
  }
  score = 1000 * sum;
  return true;
}

int32_t SelfCrossings(const CVector* starts, const CVector* ends, int32_t n) {
  int32_t count = 0;
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = i + 1; j < n; j++) count += Crossing(starts[i], ends[i], starts[j], ends[j], nullptr) ? 1 : 0;
  return count;
}

}  // namespace qor::strokes

namespace qor::strokes {

namespace {

CVector direction(const Segment& s) {
  CVector d = s.end - s.start;
  const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return l > 0 ? d * (1.0f / l) : CVector{0, 0, 0};
}

float dist2(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

}  // namespace

bool SymbolCodes(const CVector* starts, const CVector* ends, int32_t n, ShapeCodes& codes, Segment* lines) {
  if (n <= 0 || n > kMaxSegments || !starts || !ends || !lines) return false;
  float minx, miny, maxx, maxy;
  Extent(starts, ends, n, minx, miny, maxx, maxy);
  const float width = maxx - minx, height = maxy - miny;
  const float m = std::fmax(width, height);
  if (!(m > 0) || !std::isfinite(m)) return false;
  Segment* L = lines;
  for (int32_t i = 0; i < n; i++) {
    L[i].start = {(starts[i].x - minx) / m, (starts[i].y - miny) / m, starts[i].z};
    L[i].end = {(ends[i].x - minx) / m, (ends[i].y - miny) / m, ends[i].z};
  }
  const float w = width / m, h = height / m;

  // Probe crossings.
  int32_t hc = 0, vc = 0;
  const CVector h0{0, 0.8f * h, 0}, h1{w, 0.8f * h, 0}, v0{0.4f * w, 0, 0}, v1{0.4f * w, h, 0};
  for (int32_t i = 0; i < n; i++) {
    hc += Crossing(h0, h1, L[i].start, L[i].end, nullptr) ? 1 : 0;
    vc += Crossing(v0, v1, L[i].start, L[i].end, nullptr) ? 1 : 0;
  }

  // Loops and sharp self-crossings.
  std::vector<uint8_t> marked(size_t(n), 0);
  std::vector<CVector> crossings;
  int32_t loops = 0, loop_low = 0, loop_high = 0;
  for (int32_t j = 0; j < n; j++) {
    const CVector uj = direction(L[j]);
    if (j >= 1) {
      float bx0 = 1000, by0 = 1000, bx1 = -1000, by1 = -1000;
      auto grow = [&](const CVector& p) {
        bx0 = std::fmin(bx0, p.x);
        by0 = std::fmin(by0, p.y);
        bx1 = std::fmax(bx1, p.x);
        by1 = std::fmax(by1, p.y);
      };
      grow(L[j].start);
      grow(L[j].end);
      for (int32_t S = j - 1; S >= 0; S--) {
        if (marked[size_t(S)]) break;
        if (dist2(L[S].end, L[S + 1].start) >= 0.3f) break;
        grow(L[S].start);
        grow(L[S].end);
        const float W = bx1 - bx0, H = by1 - by0;
        if ((W > 0.05f || H > 0.05f) && W < 0.75f && H < 0.75f && dot(uj, direction(L[S])) < -0.7f) {
          loops++;
          for (int32_t k = 0; k < j; k++) marked[size_t(k)] = 1;
          for (int32_t k = S; k < j; k++) {
            if (L[k].start.y < 0.3f * h || L[k].end.y < 0.3f * h) loop_low = 1;
            if (L[k].start.y > 0.7f * h || L[k].end.y > 0.7f * h) loop_high = 1;
          }
          break;
        }
      }
    }
    for (int32_t k = j + 1; k < n; k++) {
      CVector at{0, 0, 0};
      if (!Crossing(L[j].start, L[j].end, L[k].start, L[k].end, &at)) continue;
      if (!(std::fabs(dot(uj, direction(L[k]))) < 0.7f)) continue;
      bool distinct = true;
      for (const CVector& c : crossings) {
        const float dx = at.x - c.x, dy = at.y - c.y;
        if (!(std::sqrt(dx * dx + dy * dy) >= 0.05f)) {
          distinct = false;
          break;
        }
      }
      // The list holds at most kMaxCrossingPoints; later ones are not counted.
      if (distinct && int32_t(crossings.size()) < kMaxCrossingPoints) crossings.push_back(at);
    }
  }

  // Pen lifts, and the free ends they leave.
  int32_t jumps = 0;
  std::vector<CVector> ends_seen = {L[0].start, L[n - 1].end};
  for (int32_t k = 1; k < n; k++) {
    if (std::sqrt(dist2(L[k - 1].end, L[k].start)) > 0.05f) {
      jumps++;
      ends_seen.push_back(L[k].start);
    }
  }
  int32_t zones = 0;
  for (const CVector& p : ends_seen) {
    if (p.y > 0.83f * h && p.x < 0.17f * w) zones |= 1;
    if (p.y < 0.17f * h && p.x < 0.17f * w) zones |= 2;
    if (p.y < 0.17f * h && p.x > 0.83f * w) zones |= 4;
    if (p.y > 0.83f * h && p.x > 0.83f * w) zones |= 8;
    if (p.y > 0.35f * h && p.y < 0.65f * h && p.x > 0.83f * w) zones |= 16;
  }
  if (width < 0.75f * height) zones |= 32;

  codes.grossomodo = 256 * loop_low + 16 * loop_high + jumps;
  codes.inter = hc + 32 * vc;
  codes.inter2 = zones;
  codes.inter3 = 16 * loops + int32_t(crossings.size());
  return true;
}

void Orientation2D(const CVector* starts, const CVector* ends, int32_t n, CVector& axis1, CVector& axis2) {
  axis1 = {1, 0, 0};
  axis2 = {0, 1, 0};
  if (n <= 0 || !starts || !ends) return;
  double mx = 0, my = 0;
  for (int32_t i = 0; i < n; i++) {
    mx += double(starts[i].x) + ends[i].x;
    my += double(starts[i].y) + ends[i].y;
  }
  const double count = 2.0 * n;
  mx /= count;
  my /= count;
  double cxx = 0, cyy = 0, cxy = 0;
  for (int32_t i = 0; i < n; i++)
    for (const CVector* p : {&starts[i], &ends[i]}) {
      const double dx = p->x - mx, dy = p->y - my;
      cxx += dx * dx;
      cyy += dy * dy;
      cxy += dx * dy;
    }
  cxx /= count;
  cyy /= count;
  cxy /= count;
  if (!std::isfinite(cxx + cyy + cxy) || std::fabs(cyy - cxx) <= double(SMALLF)) return;
  const double theta = 0.5 * std::atan(2 * cxy / (cyy - cxx));
  axis1 = {float(std::cos(theta)), float(-std::sin(theta)), 0};
  axis2 = {float(std::sin(theta)), float(std::cos(theta)), 0};
}

}  // namespace qor::strokes
