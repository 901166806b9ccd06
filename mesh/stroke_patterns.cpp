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

bool Histogram(const CVector* starts, const CVector* ends, int32_t n, int32_t nrand, bool proportional,
               int32_t bins[kBins], Segment* lines) {
  if (n > kMaxSegments || nrand < 0 || nrand > kMaxTestLines) return false;
  if (n > 0 && (!starts || !ends || !lines)) return false;
  float minx = 10000, miny = 10000, maxx = -10000, maxy = -10000;
  for (int32_t i = 0; i < n; i++)
    for (const CVector* p : {&starts[i], &ends[i]}) {
      minx = std::fmin(minx, p->x);
      miny = std::fmin(miny, p->y);
      maxx = std::fmax(maxx, p->x);
      maxy = std::fmax(maxy, p->y);
    }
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
  // The eleven rotated copies, made once.
  std::vector<Segment> rot(size_t(11) * size_t(n));
  for (int j = -5; j <= 5; j++) {
    const float an = float(j) * kDegree, co = std::cos(an), si = std::sin(an);
    auto turn = [&](const CVector& p) {
      const float dx = p.x - cx, dy = p.y - cy;
      return CVector{cx + dx * co - dy * si, cy + dx * si + dy * co, p.z};
    };
    for (int32_t i = 0; i < n; i++) rot[size_t(j + 5) * size_t(n) + size_t(i)] = {turn(lines[i].start), turn(lines[i].end)};
  }
  auto coord = [](int32_t r, float e) { return (float(r % 10000) * 0.0002f - 0.5f) * e; };
  for (int32_t k = 0; k < nrand; k++) {
    const int32_t* r = FILE_RAND;
    const CVector p{coord(r[(4 * k) % kRandSize], ex), coord(r[(4 * k + 1) % kRandSize], ey), 0};
    const CVector q{coord(r[(4 * k + 2) % kRandSize], ex), coord(r[(4 * k + 3) % kRandSize], ey), 0};
    for (int j = 0; j < 11; j++) {
      const Segment* s = &rot[size_t(j) * size_t(n)];
      CVector found[kBins];
      int32_t hits = 0;
      for (int32_t i = 0; i < n && hits < kBins; i++) {
        CVector at{0, 0, 0};
        if (!Crossing(p, q, s[i].start, s[i].end, &at)) continue;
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
