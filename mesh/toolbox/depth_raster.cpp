// The triangle rasteriser of the depth grid and the grid's cone averages.
#include "mesh/toolbox/depth_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A column or row truncated toward zero; false for NaN, infinities and
// values outside the int range, which cover nothing.
bool ToCell(float v, int64_t& out) {
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

struct Corner {
  int64_t x, y;
  float z;
};

// The corners turned (winding kept) so that the one on the top row comes
// third, truncated to cells; false when a corner has no cell.
bool Order(const CVector& a, const CVector& b, const CVector& c, Corner out[3]) {
  const CVector* p[3] = {&a, &b, &c};
  if (a.y < c.y || b.y < c.y) {
    if (b.y <= a.y && b.y <= c.y) {
      p[0] = &c, p[1] = &a, p[2] = &b;
    } else {
      p[0] = &b, p[1] = &c, p[2] = &a;
    }
  }
  for (int k = 0; k < 3; k++) {
    if (!ToCell(p[k]->x, out[k].x) || !ToCell(p[k]->y, out[k].y)) return false;
    out[k].z = p[k]->z;
  }
  return true;
}

// The signed area of the truncated corners (wide, so that far corners do
// not overflow).
float SignedArea(const Corner q[3]) {
  const int64_t s = (q[0].x - q[2].x) * (q[1].y - q[2].y) - (q[1].x - q[2].x) * (q[0].y - q[2].y);
  return static_cast<float>(s);
}

bool Culled(const Corner q[3], float cull) { return std::fabs(cull) > SMALLF && SignedArea(q) * cull > 0; }

// The answer of a mode for a triangle that covers no cell (0 of 0).
bool EmptyAnswer(int mode) { return !(mode == TRIZ_MOSTLY_HIDDEN || mode == TRIZ_ANY_SEEN); }

struct Counts {
  int64_t covered = 0;
  int64_t hidden = 0;
};

// Columns of the hidden part left of column 0 advance the depth one step
// each, as the visible columns do; a span reaching very far left takes the
// whole advance in one product so that no corner makes the walk long.
constexpr int64_t kStepWalkMax = 1 << 16;

// One row span after clipping: cells row[x] .. row[end - 1] (end > x),
// the first at depth z, each next one a step deeper.
struct Run {
  float* row;
  int64_t x, end;
  float z, step;
};

// The span of columns L .. R - 1 from depth z clipped to the grid; false
// when no cell of it is inside.
bool Clip(float* row, int64_t size, int64_t L, int64_t R, float z, float step, Run& out) {
  if (L < 0) {
    const int64_t skip = std::min<int64_t>(R, 0) - L;
    if (skip <= kStepWalkMax) {
      for (int64_t k = 0; k < skip; k++) z += step;
    } else {
      z += step * static_cast<float>(skip);
    }
    L = 0;
  }
  const int64_t end = std::min(R, size);
  if (end <= L) return false;
  out = {row, L, end, z, step};
  return true;
}

template <int Mode>
inline void Cell(float* row, int64_t x, float z, int64_t& hidden) {
  if (Mode == TRIZ_NEAREST) {
    if (z < row[x] || row[x] != row[x]) row[x] = z;
  } else if (Mode == TRIZ_FARTHEST) {
    if (z > row[x]) row[x] = z;
  } else {
    hidden += z > row[x];
  }
}

// One span walked alone.
template <int Mode>
void Walk(float* row, int64_t x, int64_t end, float z, float step, Counts& n) {
  int64_t hidden = 0;
  if (Mode != TRIZ_NEAREST && Mode != TRIZ_FARTHEST) n.covered += end - x;
  for (; x < end; x++, z += step) Cell<Mode>(row, x, z, hidden);
  n.hidden += hidden;
}

// Each span's depths are a chain of float additions, one per cell, so a
// span walked alone waits on the adder's latency at every cell. Four spans
// of different rows are walked side by side over the columns they all
// have, each keeping its own chain (the same additions in the same order,
// so the same depths), then each one's remainder alone. Spans of one
// triangle lie on different rows, so no cell is visited twice and the
// order between spans changes nothing.
constexpr int kLanes = 4;

#if defined(__SSE2__)
// Four columns of the four spans at a time: the lanes of one register are
// the four spans' chains (each lane's additions as the scalar walk makes
// them), and a 4 x 4 transpose turns four such steps into four columns of
// each span, which are compared and kept as whole vectors. Returns the
// columns done; `z` holds each chain's next depth.
template <int Mode>
int64_t WalkFourBlocks(float* const r[kLanes], int64_t common, float z[kLanes], const float d[kLanes],
                       int64_t& hidden) {
  __m128 chain = _mm_loadu_ps(z);
  const __m128 step = _mm_loadu_ps(d);
  __m128i seen = _mm_setzero_si128();
  int64_t t = 0;
  for (; t + 4 <= common; t += 4) {
    __m128 c[kLanes];
    for (int k = 0; k < kLanes; k++) c[k] = chain, chain = _mm_add_ps(chain, step);
    _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
    for (int k = 0; k < kLanes; k++) {
      float* cell = r[k] + t;
      const __m128 old = _mm_loadu_ps(cell);
      if (Mode == TRIZ_NEAREST || Mode == TRIZ_FARTHEST) {
        const __m128 take = Mode == TRIZ_NEAREST ? _mm_or_ps(_mm_cmplt_ps(c[k], old), _mm_cmpunord_ps(old, old))
                                                 : _mm_cmpgt_ps(c[k], old);
        _mm_storeu_ps(cell, _mm_or_ps(_mm_and_ps(take, c[k]), _mm_andnot_ps(take, old)));
      } else {
        seen = _mm_sub_epi32(seen, _mm_castps_si128(_mm_cmpgt_ps(c[k], old)));
      }
    }
  }
  _mm_storeu_ps(z, chain);
  alignas(16) int32_t lanes[kLanes];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), seen);
  hidden += int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
  return t;
}
#endif

template <int Mode>
void WalkFour(const Run* s, Counts& n) {
  int64_t common = s[0].end - s[0].x;
  for (int k = 1; k < kLanes; k++) common = std::min(common, s[k].end - s[k].x);
  float* const r[kLanes] = {s[0].row + s[0].x, s[1].row + s[1].x, s[2].row + s[2].x, s[3].row + s[3].x};
  float z[kLanes] = {s[0].z, s[1].z, s[2].z, s[3].z};
  const float d[kLanes] = {s[0].step, s[1].step, s[2].step, s[3].step};
  int64_t hidden = 0;
  int64_t t = 0;
#if defined(__SSE2__)
  t = WalkFourBlocks<Mode>(r, common, z, d, hidden);
#endif
  for (; t < common; t++)
    for (int k = 0; k < kLanes; k++) Cell<Mode>(r[k], t, z[k], hidden), z[k] += d[k];
  if (Mode != TRIZ_NEAREST && Mode != TRIZ_FARTHEST) {
    n.covered += kLanes * common;
    n.hidden += hidden;
  }
  for (int k = 0; k < kLanes; k++) Walk<Mode>(s[k].row, s[k].x + common, s[k].end, z[k], s[k].step, n);
}

struct Edge {
  const Corner* p;
  const Corner* q;
  int64_t x(int64_t r) const { return p->x + ((r - p->y) * (q->x - p->x)) / (q->y - p->y); }
  float z(int64_t r) const {
    return p->z + static_cast<float>(r - p->y) * (q->z - p->z) / static_cast<float>(q->y - p->y);
  }
};

// Whether the walk of a counting mode may stop once a covered cell is seen:
// the all-hidden and any-seen answers turn only on whether one is, and a
// later cell cannot undo it.
template <int Mode>
bool SeenStop(const Counts& n) {
  return Mode == TRIZ_ANY_SEEN && n.hidden < n.covered;
}

// The rows lo .. hi - 1 of a grid of `size` columns, held from `cells` on
// (row lo first): the whole grid, or one band of it.
struct Rows {
  float* cells;
  int64_t size, lo, hi;
  float* row(int64_t r) const { return cells + (r - lo) * size; }
};

// Rows first .. last - 1 between edges e and f, clipped to the rows held.
template <int Mode>
void Part(const Rows& g, int64_t first, int64_t last, const Edge& e, const Edge& f, Counts& n) {
  const int64_t size = g.size;
  Run runs[kLanes];
  int held = 0;
  for (int64_t r = std::max(first, g.lo); r < std::min(last, g.hi); r++) {
    int64_t xa = e.x(r), xb = f.x(r);
    float za = e.z(r), zb = f.z(r);
    if (xb < xa) std::swap(xa, xb), std::swap(za, zb);
    if (xb <= xa || xa >= size) continue;
    const float step = (zb - za) / static_cast<float>(xb - xa);
    if (!Clip(g.row(r), size, xa, xb, za, step, runs[held])) continue;
    if (++held == kLanes) {
      WalkFour<Mode>(runs, n), held = 0;
      if (SeenStop<Mode>(n)) return;
    }
  }
  for (int k = 0; k < held; k++) Walk<Mode>(runs[k].row, runs[k].x, runs[k].end, runs[k].z, runs[k].step, n);
}

template <int Mode>
Counts Scan(const Corner q[3], const Rows& g) {
  Counts n;
  const Corner &P1 = q[0], &P2 = q[1], &P3 = q[2];
  if (P2.y < P1.y) {
    Part<Mode>(g, P3.y, P2.y, {&P3, &P2}, {&P3, &P1}, n);
    if (SeenStop<Mode>(n)) return n;
    Part<Mode>(g, P2.y, P1.y, {&P2, &P1}, {&P3, &P1}, n);
  } else {
    Part<Mode>(g, P3.y, P1.y, {&P3, &P2}, {&P3, &P1}, n);
    if (SeenStop<Mode>(n)) return n;
    Part<Mode>(g, P1.y, P2.y, {&P3, &P2}, {&P1, &P2}, n);
  }
  return n;
}

bool Decide(int mode, const Counts& n) {
  const double covered = static_cast<double>(n.covered), hidden = static_cast<double>(n.hidden);
  switch (mode) {
    case TRIZ_ALL_HIDDEN: return n.hidden == n.covered;
    case TRIZ_MOSTLY_HIDDEN: return hidden > 0.9 * covered;
    case TRIZ_PARTLY_SEEN: return hidden <= 0.97 * covered;
    case TRIZ_ANY_SEEN: return n.hidden < n.covered;
    default: return true;
  }
}

// The scan a mode counts with: the all-hidden and any-seen answers stop at
// the first seen cell, the others count every covered cell.
constexpr int CountingScan(int mode) {
  return mode == TRIZ_ALL_HIDDEN || mode == TRIZ_ANY_SEEN ? TRIZ_ANY_SEEN : TRIZ_ALL_HIDDEN;
}

bool Counting(int mode) {
  return mode == TRIZ_ALL_HIDDEN || mode == TRIZ_ANY_SEEN || mode == TRIZ_MOSTLY_HIDDEN || mode == TRIZ_PARTLY_SEEN;
}

void Count(int mode, const Corner q[3], const Rows& g, Counts& n) {
  const Counts band = CountingScan(mode) == TRIZ_ANY_SEEN ? Scan<TRIZ_ANY_SEEN>(q, g) : Scan<TRIZ_ALL_HIDDEN>(q, g);
  n.covered += band.covered, n.hidden += band.hidden;
}

}  // namespace

bool TriZCull(const CVector& a, const CVector& b, const CVector& c, float cull) {
  Corner q[3];
  if (!Order(a, b, c, q)) return true;
  return !Culled(q, cull);
}

bool TriZ(const CVector& a, const CVector& b, const CVector& c, float* grid, int size, int mode, float cull) {
  Corner q[3];
  if (!Order(a, b, c, q) || size <= 0 || !grid) return EmptyAnswer(mode);
  if (Culled(q, cull)) return true;
  const Rows whole{grid, size, 0, size};
  switch (mode) {
    case TRIZ_NEAREST: Scan<TRIZ_NEAREST>(q, whole); return true;
    case TRIZ_FARTHEST: Scan<TRIZ_FARTHEST>(q, whole); return true;
    default: {
      if (!Counting(mode)) return true;
      Counts n;
      Count(mode, q, whole, n);
      return Decide(mode, n);
    }
  }
}

// ---- drawing and testing band by band ----

namespace {

// A band holds about this many cells (256 KB), so that the rows a band's
// triangles walk stay in the core's cache from the first draw to the last
// test, where a whole grid (64 MB at 4096 x 4096) streams from memory on
// every pass.
constexpr int64_t kBandCells = 1 << 16;

// One triangle as the banded passes see it: its corners, whether they
// have cells and whether it is culled, and the rows of the grid it may
// cover (live when it is drawn or tested at all).
struct Prepared {
  Corner q[3];
  bool cells = false, culled = false, live = false;
  int64_t top = 0, bottom = 0;  // rows top .. bottom - 1
};

Prepared Prepare(const CVector* c, int64_t size, float cull) {
  Prepared p;
  p.cells = Order(c[0], c[1], c[2], p.q);
  if (!p.cells) return p;
  p.culled = Culled(p.q, cull);
  p.top = std::clamp<int64_t>(p.q[2].y, 0, size);
  p.bottom = std::clamp<int64_t>(std::max(p.q[0].y, p.q[1].y), 0, size);
  p.live = !p.culled && p.top < p.bottom;
  return p;
}

// The triangles whose rows meet each band, in their order: band b's are
// members[start[b] .. start[b + 1] - 1].
struct Bins {
  std::vector<int> start, members;
  Bins(const std::vector<Prepared>& t, int64_t rows, int bands) : start(size_t(bands) + 1, 0) {
    for (const Prepared& p : t)
      if (p.live)
        for (int64_t b = p.top / rows; b <= (p.bottom - 1) / rows; b++) start[size_t(b) + 1]++;
    for (int b = 0; b < bands; b++) start[size_t(b) + 1] += start[size_t(b)];
    members.resize(size_t(start[size_t(bands)]));
    std::vector<int> at(start.begin(), start.end() - 1);
    for (size_t i = 0; i < t.size(); i++)
      if (t[i].live)
        for (int64_t b = t[i].top / rows; b <= (t[i].bottom - 1) / rows; b++) members[size_t(at[size_t(b)]++)] = int(i);
  }
};

}  // namespace

void TriZDrawThenTest(const CVector* draw, const CVector* test, int count, int size, float fill, int mode, float cull,
                      bool* answers) {
  if (count <= 0) return;
  if (size <= 0 || !Counting(mode)) {
    for (int i = 0; i < count; i++) answers[i] = size <= 0 ? EmptyAnswer(mode) : true;
    return;
  }
  const int64_t side = size;
  const int64_t rows = std::max<int64_t>(1, kBandCells / side);
  const int bands = static_cast<int>((side + rows - 1) / rows);
  std::vector<Prepared> drawn(static_cast<size_t>(count)), tested(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    drawn[size_t(i)] = Prepare(draw + 3 * i, side, cull);
    tested[size_t(i)] = Prepare(test + 3 * i, side, cull);
  }
  const Bins drawBins(drawn, rows, bands), testBins(tested, rows, bands);
  std::vector<Counts> counts(static_cast<size_t>(count));
  std::vector<float> cells(size_t(rows * side));
  for (int b = 0; b < bands; b++) {
    const Rows band{cells.data(), side, b * rows, std::min(side, (b + 1) * rows)};
    std::fill(cells.begin(), cells.begin() + (band.hi - band.lo) * side, fill);
    for (int k = drawBins.start[size_t(b)]; k < drawBins.start[size_t(b) + 1]; k++)
      Scan<TRIZ_NEAREST>(drawn[size_t(drawBins.members[size_t(k)])].q, band);
    for (int k = testBins.start[size_t(b)]; k < testBins.start[size_t(b) + 1]; k++) {
      const int i = testBins.members[size_t(k)];
      Counts& n = counts[size_t(i)];
      // Once a cell is seen, the stopping answers are settled.
      if (CountingScan(mode) == TRIZ_ANY_SEEN && n.hidden < n.covered) continue;
      Count(mode, tested[size_t(i)].q, band, n);
    }
  }
  for (int i = 0; i < count; i++) {
    const Prepared& t = tested[size_t(i)];
    answers[i] = !t.cells ? EmptyAnswer(mode) : t.culled ? true : Decide(mode, counts[size_t(i)]);
  }
}

// ---- cone averages ----

namespace {

float ConeWeight(int i, int j, int rx, int ry, ConeKind kind) {
  const float u = static_cast<float>(i) / static_cast<float>(rx);
  const float v = static_cast<float>(j) / static_cast<float>(ry);
  const float d = std::sqrt(u * u + v * v);
  const float w = 1.0f - 0.70710677f * d;
  return kind == ConeKind::Squared ? 8.0f * w * w : w;
}

// Non-negative remainder: a window wider than the grid wraps more than once.
int Wrap(int v, int n) {
  const int m = v % n;
  return m < 0 ? m + n : m;
}

}  // namespace

void ConeWeights(int rx, int ry, ConeKind kind, float* out) {
  for (int j = -ry; j <= ry; j++)
    for (int i = -rx; i <= rx; i++) *out++ = ConeWeight(i, j, rx, ry, kind);
}

float moyennefloat(const float* grid, int x, int y, int rx, int ry, int width, int height) {
  float sum = 0, weights = 0;
  if (width <= 0 || height <= 0) return sum / weights;
  for (int j = -ry; j <= ry; j++) {
    const float* row = grid + static_cast<int64_t>(Wrap(y + j, height)) * width;
    for (int i = -rx; i <= rx; i++) {
      const float w = ConeWeight(i, j, rx, ry, ConeKind::Squared);
      sum += w * row[Wrap(x + i, width)];
      weights += w;
    }
  }
  return sum / weights;
}

float moyennefloatclip(const float* grid, int x, int y, int rx, int ry, int width, int height) {
  float sum = 0, weights = 0;
  for (int j = -ry; j <= ry; j++) {
    const int yy = y + j;
    if (yy < 0 || yy >= height) continue;
    for (int i = -rx; i <= rx; i++) {
      const int xx = x + i;
      if (xx < 0 || xx >= width) continue;
      const float w = ConeWeight(i, j, rx, ry, ConeKind::Linear);
      sum += w * grid[static_cast<int64_t>(yy) * width + xx];
      weights += w;
    }
  }
  return sum / weights;
}

namespace {

// out[i, j] = sum over the window of w(k, l) pad[j + l + r][i + k + r]:
// one pass of the window per output row, each weight applied to a whole
// row of the padded grid (a loop the compiler turns into vector code).
void Correlate(const std::vector<float>& pad, int padWidth, const std::vector<float>& weights, int radius, int width,
               int height, float* out) {
  const int side = 2 * radius + 1;
  std::vector<float> acc(static_cast<size_t>(width));
  for (int j = 0; j < height; j++) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int l = 0; l < side; l++) {
      const float* src = pad.data() + static_cast<size_t>(j + l) * static_cast<size_t>(padWidth);
      const float* w = weights.data() + static_cast<size_t>(l) * static_cast<size_t>(side);
      for (int k = 0; k < side; k++) {
        const float wk = w[k];
        const float* s = src + k;
        float* a = acc.data();
        for (int i = 0; i < width; i++) a[i] += wk * s[i];
      }
    }
    std::copy(acc.begin(), acc.end(), out + static_cast<size_t>(j) * static_cast<size_t>(width));
  }
}

}  // namespace

void SmoothGridWrapped(const float* grid, float* out, int width, int height, int radius) {
  const int side = 2 * radius + 1;
  std::vector<float> weights(static_cast<size_t>(side) * static_cast<size_t>(side));
  ConeWeights(radius, radius, ConeKind::Squared, weights.data());
  float total = 0;
  for (float w : weights) total += w;
  const int pw = width + 2 * radius, ph = height + 2 * radius;
  std::vector<float> pad(static_cast<size_t>(pw) * static_cast<size_t>(ph));
  for (int j = 0; j < ph; j++)
    for (int i = 0; i < pw; i++)
      pad[static_cast<size_t>(j) * pw + i] =
          grid[static_cast<size_t>(Wrap(j - radius, height)) * width + Wrap(i - radius, width)];
  Correlate(pad, pw, weights, radius, width, height, out);
  const float inv = 1.0f / total;
  for (size_t k = 0; k < static_cast<size_t>(width) * static_cast<size_t>(height); k++) out[k] *= inv;
}

void SmoothGridClipped(const float* grid, float* out, int width, int height, int radius) {
  const int side = 2 * radius + 1;
  std::vector<float> weights(static_cast<size_t>(side) * static_cast<size_t>(side));
  ConeWeights(radius, radius, ConeKind::Linear, weights.data());
  const int pw = width + 2 * radius, ph = height + 2 * radius;
  std::vector<float> pad(static_cast<size_t>(pw) * static_cast<size_t>(ph), 0.0f), mask(pad.size(), 0.0f);
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++) {
      const size_t at = static_cast<size_t>(j + radius) * pw + static_cast<size_t>(i + radius);
      pad[at] = grid[static_cast<size_t>(j) * width + i];
      mask[at] = 1.0f;
    }
  std::vector<float> sums(static_cast<size_t>(width) * static_cast<size_t>(height));
  Correlate(pad, pw, weights, radius, width, height, out);
  Correlate(mask, pw, weights, radius, width, height, sums.data());
  for (size_t k = 0; k < sums.size(); k++) out[k] /= sums[k];
}
