#include "mesh/point_triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace qor::tri {

namespace {

constexpr float kFlatCosine = 0.9f;
constexpr float kShrink = 0.94f;
constexpr float kStartArea = 100000.0f;

uint64_t edge_key(int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

CVector unit(const CVector& v) {
  const float n = std::sqrt(v.NormeCarree());
  return n > 0 ? v * (1.0f / n) : CVector{0, 0, 0};
}

// Points by cell of a uniform grid over their box, for the emptiness test:
// only the cells the shrunken sphere reaches are looked at.
struct PointGrid {
  const CVector* p = nullptr;
  int32_t n = 0;
  float lo[3] = {0, 0, 0};
  float cell = 1;
  int32_t dim[3] = {1, 1, 1};
  std::vector<int32_t> start, items;

  void build(const CVector* pts, int32_t count) {
    p = pts;
    n = count;
    float hi[3];
    for (int a = 0; a < 3; a++) lo[a] = hi[a] = (&pts[0].x)[a];
    for (int32_t i = 1; i < count; i++)
      for (int a = 0; a < 3; a++) {
        lo[a] = std::min(lo[a], (&pts[i].x)[a]);
        hi[a] = std::max(hi[a], (&pts[i].x)[a]);
      }
    float ext = 0;
    for (int a = 0; a < 3; a++) ext = std::max(ext, hi[a] - lo[a]);
    // About one point per cell along the largest side's square.
    const int32_t per_side = std::max(1, int32_t(std::sqrt(float(count))));
    cell = ext > 0 ? ext / float(per_side) : 1.0f;
    for (int a = 0; a < 3; a++) dim[a] = std::min(per_side, int32_t((hi[a] - lo[a]) / cell) + 1);
    const size_t cells = size_t(dim[0]) * size_t(dim[1]) * size_t(dim[2]);
    start.assign(cells + 1, 0);
    std::vector<int32_t> of(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) {
      of[size_t(i)] = index(cell_of(pts[i], 0), cell_of(pts[i], 1), cell_of(pts[i], 2));
      start[size_t(of[size_t(i)]) + 1]++;
    }
    for (size_t c = 0; c < cells; c++) start[c + 1] += start[c];
    items.assign(size_t(count), 0);
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int32_t i = 0; i < count; i++) items[size_t(fill[size_t(of[size_t(i)])]++)] = i;
  }
  int32_t cell_of(const CVector& v, int a) const { return coord((&v.x)[a], a); }
  int32_t coord(float x, int a) const {
    const float t = (x - lo[a]) / cell;
    if (!(t > 0)) return 0;
    return t >= float(dim[a]) ? dim[a] - 1 : int32_t(t);
  }
  int32_t index(int32_t x, int32_t y, int32_t z) const { return (z * dim[1] + y) * dim[0] + x; }

  // Whether some point lies at a squared distance below r2 from c.
  bool any_within(const CVector& c, float r2) const {
    const float r = std::sqrt(std::max(r2, 0.0f));
    int32_t from[3], to[3];
    for (int a = 0; a < 3; a++) {
      from[a] = coord((&c.x)[a] - r, a);
      to[a] = coord((&c.x)[a] + r, a);
    }
    for (int32_t z = from[2]; z <= to[2]; z++)
      for (int32_t y = from[1]; y <= to[1]; y++)
        for (int32_t x = from[0]; x <= to[0]; x++) {
          const int32_t k = index(x, y, z);
          for (int32_t s = start[size_t(k)]; s < start[size_t(k) + 1]; s++)
            if ((p[items[size_t(s)]] - c).NormeCarree() < r2) return true;
        }
    return false;
  }
};

}  // namespace

float TriangleArea(const CVector& a, const CVector& b, const CVector& c) {
  return 0.5f * std::sqrt(cross(b - a, c - a).NormeCarree());
}

bool SquareCircumCenter(const CVector& a, const CVector& b, const CVector& c, CVector& centre, float& r2) {
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  const double wx = uy * vz - uz * vy, wy = uz * vx - ux * vz, wz = ux * vy - uy * vx;
  const double w2 = wx * wx + wy * wy + wz * wz;
  const double u2 = ux * ux + uy * uy + uz * uz, v2 = vx * vx + vy * vy + vz * vz;
  if (!(w2 > 1e-14 * u2 * v2) || !std::isfinite(w2)) return false;
  // a + ((|u|^2 v - |v|^2 u) x w) / (2 |w|^2)
  const double sx = u2 * vx - v2 * ux, sy = u2 * vy - v2 * uy, sz = u2 * vz - v2 * uz;
  const double k = 1.0 / (2.0 * w2);
  const double ox = (sy * wz - sz * wy) * k, oy = (sz * wx - sx * wz) * k, oz = (sx * wy - sy * wx) * k;
  centre = {float(a.x + ox), float(a.y + oy), float(a.z + oz)};
  r2 = float(ox * ox + oy * oy + oz * oz);
  return std::isfinite(r2);
}

namespace {

// The tests of a triangle (a, b, c) that do not depend on the triangles
// chosen so far, but for the emptiness one: its area (written to h) at
// least SMALLF3 and below the start area, not too flat unless it turns
// counter-clockwise in xy, and a circumscribed circle (its centre and
// squared radius written to centre, r2).
bool admissible_shape(const CVector& A, const CVector& B, const CVector& C, float& h, CVector& centre, float& r2) {
  h = TriangleArea(A, B, C);
  if (h < SMALLF3 || !(h < kStartArea)) return false;
  const CVector e1 = unit(B - A), e2 = unit(C - A), e3 = unit(C - B);
  if (std::fabs(dot(e1, e2)) > kFlatCosine || std::fabs(dot(e3, e1)) > kFlatCosine ||
      std::fabs(dot(e2, e3)) > kFlatCosine) {
    if (!(e1.x * e2.y - e1.y * e2.x >= 0)) return false;
  }
  centre = (A + B + C) * (1.0f / 3.0f);
  r2 = 0;
  return SquareCircumCenter(A, B, C, centre, r2);
}

// admissible_shape, and no point within the circumscribed sphere shrunk
// to 0.94 of its squared radius.
bool admissible(const CVector& A, const CVector& B, const CVector& C, const PointGrid& grid, float& h) {
  CVector centre;
  float r2 = 0;
  return admissible_shape(A, B, C, h, centre, r2) && !grid.any_within(centre, r2 * kShrink);
}

// Most candidate triangles the sweep keeps; past it the rounds run.
constexpr size_t kMaxCandidates = size_t(1) << 22;

// The directed edges of the triangles written: one flag an ordered pair
// while the pairs are few, a hash set beyond.
struct EdgeSet {
  int32_t n;
  std::vector<uint8_t> flags;
  std::unordered_set<uint64_t> keys;

  explicit EdgeSet(int32_t count) : n(count) {
    if (count <= 4096) flags.assign(size_t(count) * size_t(count), 0);
  }
  bool has(int32_t a, int32_t b) const {
    return flags.empty() ? keys.count(edge_key(a, b)) != 0 : flags[size_t(a) * size_t(n) + size_t(b)] != 0;
  }
  void add(int32_t a, int32_t b) {
    if (flags.empty())
      keys.insert(edge_key(a, b));
    else
      flags[size_t(a) * size_t(n) + size_t(b)] = 1;
  }
};

struct Candidate {
  float h;
  int32_t i, j, k;
};

std::vector<CVector> points_of(const float* xyz, int32_t n) {
  std::vector<CVector> p(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) p[size_t(i)] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
  return p;
}

}  // namespace

int32_t TriangulatePointsByRounds(const float* xyz, int32_t n, std::vector<int32_t>& triangles) {
  triangles.clear();
  if (!xyz || n < 3) return 0;
  const std::vector<CVector> p = points_of(xyz, n);
  PointGrid grid;
  grid.build(p.data(), n);
  std::unordered_set<uint64_t> edges;
  for (;;) {
    float best = kStartArea;
    int32_t bi = -1, bj = -1, bk = -1;
    for (int32_t i = 0; i < n; i++)
      for (int32_t j = 0; j < n; j++) {
        if (j == i || edges.count(edge_key(i, j))) continue;
        for (int32_t k = 0; k < n; k++) {
          if (k == i || k == j) continue;
          const CVector &A = p[size_t(i)], &B = p[size_t(j)], &C = p[size_t(k)];
          // Only a smaller triangle can replace the round's choice, so the
          // costlier tests wait for that.
          const float area = TriangleArea(A, B, C);
          if (area < SMALLF3 || !(area < best)) continue;
          if (edges.count(edge_key(j, k)) || edges.count(edge_key(k, i))) continue;
          float h = 0;
          if (!admissible(A, B, C, grid, h)) continue;
          best = h;
          bi = i;
          bj = j;
          bk = k;
        }
      }
    if (bi < 0) break;
    triangles.push_back(bi);
    triangles.push_back(bj);
    triangles.push_back(bk);
    edges.insert(edge_key(bi, bj));
    edges.insert(edge_key(bj, bk));
    edges.insert(edge_key(bk, bi));
  }
  return int32_t(triangles.size() / 3);
}


namespace {

// A likely witness against a large empty sphere: the point nearest to the
// centre of each cell of a grid over the points' box (flat sides get one
// cell), about four cells a point.
struct WitnessTable {
  const CVector* p = nullptr;
  double lo[3] = {0, 0, 0};
  double cell = 1, inv_cell = 1;
  int32_t dim[3] = {1, 1, 1};
  std::vector<int32_t> nearest;

  void build(const CVector* pts, int32_t count) {
    p = pts;
    double hi[3];
    for (int a = 0; a < 3; a++) lo[a] = hi[a] = (&pts[0].x)[a];
    for (int32_t i = 1; i < count; i++)
      for (int a = 0; a < 3; a++) {
        lo[a] = std::min(lo[a], double((&pts[i].x)[a]));
        hi[a] = std::max(hi[a], double((&pts[i].x)[a]));
      }
    double ext = 0;
    for (int a = 0; a < 3; a++) ext = std::max(ext, hi[a] - lo[a]);
    double volume = 1;
    int sides = 0;
    for (int a = 0; a < 3; a++)
      if (hi[a] - lo[a] > 1e-3 * ext) volume *= hi[a] - lo[a], sides++;
    cell = sides ? std::pow(volume / (4.0 * count), 1.0 / sides) : 1.0;
    if (!(cell > 0)) cell = 1;
    inv_cell = 1.0 / cell;
    for (int a = 0; a < 3; a++) dim[a] = int32_t(std::clamp((hi[a] - lo[a]) / cell, 0.0, 63.0)) + 1;
    nearest.assign(size_t(dim[0]) * size_t(dim[1]) * size_t(dim[2]), 0);
    for (int32_t z = 0; z < dim[2]; z++)
      for (int32_t y = 0; y < dim[1]; y++)
        for (int32_t x = 0; x < dim[0]; x++) {
          const double c[3] = {lo[0] + (x + 0.5) * cell, lo[1] + (y + 0.5) * cell, lo[2] + (z + 0.5) * cell};
          double best = HUGE_VAL;
          int32_t at = 0;
          for (int32_t i = 0; i < count; i++) {
            const double dx = pts[i].x - c[0], dy = pts[i].y - c[1], dz = pts[i].z - c[2];
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < best) best = d2, at = i;
          }
          nearest[size_t((z * dim[1] + y) * dim[0] + x)] = at;
        }
  }
  int32_t coord(double x, int a) const {
    const double t = (x - lo[a]) * inv_cell;
    if (!(t > 0)) return 0;
    return t >= double(dim[a]) ? dim[a] - 1 : int32_t(t);
  }
  // near() for a centre in the plane of flat points (one layer of cells),
  // without branches.
  const CVector& near_flat(double x, double y) const {
    double tx = (x - lo[0]) * inv_cell, ty = (y - lo[1]) * inv_cell;
    tx = tx > 0 ? tx : 0;
    ty = ty > 0 ? ty : 0;
    tx = tx < dim[0] - 0.5 ? tx : dim[0] - 0.5;
    ty = ty < dim[1] - 0.5 ? ty : dim[1] - 0.5;
    return p[nearest[size_t(int32_t(ty) * dim[0] + int32_t(tx))]];
  }
  const CVector& near(const double c[3]) const {
    return p[nearest[size_t((coord(c[2], 2) * dim[1] + coord(c[1], 1)) * dim[0] + coord(c[0], 0))]];
  }
};

// The circumscribed sphere of a, b, c worked out once in double precision,
// to decide the emptiness test of admissible() for all six orders of the
// corners where its answer is certain. `round` is false for thin
// triangles (a corner's angle with a sine below 1/1000), whose centre is
// ill-conditioned: they are left to the per-order test. Elsewhere a margin
// of 1e-4 of the squared radius and 4e-7 of the squared size of the
// coordinates (`size2`: the largest squared length of a point plus the
// centre's) on each side of 0.94 covers the rounding of the per-order
// centre, radius, distances and grid cells many times over.
struct Sphere {
  bool round = false;
  double centre[3] = {0, 0, 0};
  double r2 = 0, size2 = 0;

  Sphere(const CVector& a, const CVector& b, const CVector& c, double mag2) {
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    const double ex = vx - ux, ey = vy - uy, ez = vz - uz;
    const double wx = uy * vz - uz * vy, wy = uz * vx - ux * vz, wz = ux * vy - uy * vx;
    const double w2 = wx * wx + wy * wy + wz * wz;
    const double u2 = ux * ux + uy * uy + uz * uz, v2 = vx * vx + vy * vy + vz * vz, e2 = ex * ex + ey * ey + ez * ez;
    if (mag2 < 0 || !(w2 > 1e-6 * std::max(std::max(u2 * v2, u2 * e2), v2 * e2))) return;
    const double sx = u2 * vx - v2 * ux, sy = u2 * vy - v2 * uy, sz = u2 * vz - v2 * uz;
    const double k = 1.0 / (2.0 * w2);
    const double ox = (sy * wz - sz * wy) * k, oy = (sz * wx - sx * wz) * k, oz = (sx * wy - sy * wx) * k;
    centre[0] = a.x + ox, centre[1] = a.y + oy, centre[2] = a.z + oz;
    r2 = ox * ox + oy * oy + oz * oz;
    size2 = mag2 + centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2];
    round = true;
  }
  double distance2(const CVector& q) const {
    const double dx = q.x - centre[0], dy = q.y - centre[1], dz = q.z - centre[2];
    return dx * dx + dy * dy + dz * dz;
  }
  // Some point (the table's nearest to the centre) lies surely inside:
  // no order is admissible.
  bool surely_blocked(const WitnessTable& table) const {
    return round && distance2(table.near(centre)) < 0.9399 * r2 - 4e-7 * size2;
  }
  // Every point lies surely outside: every order passes the emptiness test.
  bool surely_empty(const PointGrid& grid) const {
    if (!round) return false;
    const double bound = 0.9401 * r2 + 4e-7 * size2;
    // Widened past the rounding of the cell coordinates.
    const double reach = std::sqrt(bound) * (1 + 1e-6) + 1e-6 * std::sqrt(size2);
    int32_t from[3], to[3];
    for (int a = 0; a < 3; a++) {
      from[a] = grid.coord(float(centre[a] - reach), a);
      to[a] = grid.coord(float(centre[a] + reach), a);
    }
    for (int32_t z = from[2]; z <= to[2]; z++)
      for (int32_t y = from[1]; y <= to[1]; y++)
        for (int32_t x = from[0]; x <= to[0]; x++) {
          const int32_t k = grid.index(x, y, z);
          for (int32_t s = grid.start[size_t(k)]; s < grid.start[size_t(k) + 1]; s++)
            if (distance2(grid.p[grid.items[size_t(s)]]) < bound) return false;
        }
    return true;
  }
};

// A first, cheaper pass for the triangles (i, j, k) of one pair i, j and
// every k after j when all points share one z. The circles through i and j
// have their centres on the bisector, at M + t n (M the midpoint, n the
// half edge turned a quarter), and a fixed witness q lies deep inside the
// shrunken one of parameter t exactly where a quadratic in t is negative;
// its constants (0.9397 and 8e-7) are stricter than surely_blocked's, so
// that rounding here cannot mark a triangle surely_blocked would not, and
// its sign is trusted only beyond 1e-12 of the sum of its terms' sizes.
// The witnesses are the table's points at a few centres along the
// bisector. With k's circle at t = N / D, the test is the quadratic times
// D^2: no division and no lookup per k, so the pass runs over four k at a
// time. `open` receives the k that no witness blocks; the arrays hold four
// spare entries past the last point.
struct FlatPoints {
  std::vector<double> x, y;
  double z2 = 0;
};

typedef double Doubles4 __attribute__((vector_size(32)));
typedef int64_t Ints4 __attribute__((vector_size(32)));

constexpr int kWitnesses = 4;
constexpr double kWitnessAt[kWitnesses] = {-2, -0.5, 0.5, 2};

// The larger of a and b, lane by lane, into out (by reference: the
// default build has no wide registers to pass them in).
void max4(const Doubles4& a, const Doubles4& b, Doubles4& out) {
  const Ints4 a_above = a > b;
  out = Doubles4((a_above & Ints4(a)) | (~a_above & Ints4(b)));
}

inline __attribute__((always_inline)) void flat_row(const FlatPoints& f, int32_t i, int32_t j,
                                                    const WitnessTable& table, double mag2,
                                                    std::vector<int32_t>& open) {
  open.clear();
  const double xi = f.x[size_t(i)], yi = f.y[size_t(i)];
  const double hx = 0.5 * (f.x[size_t(j)] - xi), hy = 0.5 * (f.y[size_t(j)] - yi);
  const double mx = xi + hx, my = yi + hy, nx = -hy, ny = hx;
  const double l2 = hx * hx + hy * hy, u2 = 4 * l2;
  constexpr double c1 = 0.9397, c2 = 8e-7, fuzz = 1e-12;
  double qa[kWitnesses], qb[kWitnesses], qc[kWitnesses];
  const double size2 = c2 * (mag2 + f.z2 + mx * mx + my * my), mn = mx * nx + my * ny;
  for (int w = 0; w < kWitnesses; w++) {
    const CVector& q = table.near_flat(mx + kWitnessAt[w] * nx, my + kWitnessAt[w] * ny);
    const double gx = q.x - mx, gy = q.y - my;
    const double a = l2 * (1 - c1 + c2), b = -2 * (gx * nx + gy * ny) + 2 * c2 * mn;
    const double c = gx * gx + gy * gy - c1 * l2 + size2;
    // |N D| <= (N^2 + D^2) / 2 bounds the middle term's size.
    qa[w] = a + fuzz * (a + 0.5 * std::fabs(b));
    qb[w] = b;
    qc[w] = c + fuzz * (std::fabs(c) + 0.5 * std::fabs(b));
  }
  const int32_t n = int32_t(f.x.size()) - 4;
  for (int32_t k = j + 1; k < n; k += 4) {
    Doubles4 x, y;
    std::memcpy(&x, &f.x[size_t(k)], sizeof x);
    std::memcpy(&y, &f.y[size_t(k)], sizeof y);
    const Doubles4 vx = x - xi, vy = y - yi;
    const Doubles4 ex = vx - 2 * hx, ey = vy - 2 * hy;
    const Doubles4 wz = 2 * (hx * vy - hy * vx);
    const Doubles4 v2 = vx * vx + vy * vy, e2 = ex * ex + ey * ey;
    Doubles4 most;
    max4(u2 * v2, u2 * e2, most);
    max4(most, v2 * e2, most);
    const Doubles4 gx = x - mx, gy = y - my;
    const Doubles4 num = gx * gx + gy * gy - l2, den = 2 * (gx * nx + gy * ny);
    const Doubles4 nn = num * num, nd = num * den, dd = den * den;
    Ints4 inside = {0, 0, 0, 0};
    for (int w = 0; w < kWitnesses; w++) inside |= qa[w] * nn + qb[w] * nd + qc[w] * dd < 0;
    const Ints4 hit = inside & (wz * wz > 1e-6 * most);
    if (hit[0] & hit[1] & hit[2] & hit[3]) continue;
    for (int32_t l = 0; l < 4; l++)
      if (!hit[l] && k + l < n) open.push_back(k + l);
  }
}

// The pass built twice, for processors with and without wide vector
// units, and the one this processor runs.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void flat_row_wide(const FlatPoints& f, int32_t i, int32_t j,
                                                   const WitnessTable& table, double mag2, std::vector<int32_t>& open) {
  flat_row(f, i, j, table, mag2, open);
}
#endif

void block_flat_row(const FlatPoints& f, int32_t i, int32_t j, const WitnessTable& table, double mag2,
                    std::vector<int32_t>& open) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return flat_row_wide(f, i, j, table, mag2, open);
#endif
  flat_row(f, i, j, table, mag2, open);
}

// The six orders of a triangle's corners, as places 0, 1, 2 of (i, j, k).
constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// admissible_shape for the six orders of a triangle whose sphere is surely
// empty and round, from the parts the orders share: the unit edge
// directions (one a corner pair, the opposite direction the same value
// negated, exactly as the per-order subtraction and scaling give it), the
// flatness (the three cosines are those of the same three edge pairs in
// every order, up to sign) and the area from each base corner (the two
// orders from one corner cross the same two edges, swapped: the same
// length). A round triangle always has its circle, so SquareCircumCenter
// holds without asking.
struct EmptyShapes {
  CVector dir[3][3];
  float area[3] = {0, 0, 0};
  bool flat = false;

  EmptyShapes(const std::vector<CVector>& p, const int32_t corner[3], bool empty) {
    if (!empty) return;
    const CVector* at[3] = {&p[size_t(corner[0])], &p[size_t(corner[1])], &p[size_t(corner[2])]};
    for (int a = 0; a < 3; a++)
      for (int b = a + 1; b < 3; b++) {
        dir[a][b] = unit(*at[b] - *at[a]);
        dir[b][a] = {-dir[a][b].x, -dir[a][b].y, -dir[a][b].z};
      }
    flat = std::fabs(dot(dir[0][1], dir[0][2])) > kFlatCosine || std::fabs(dot(dir[1][2], dir[0][1])) > kFlatCosine ||
           std::fabs(dot(dir[0][2], dir[1][2])) > kFlatCosine;
    area[0] = TriangleArea(*at[0], *at[1], *at[2]);
    area[1] = TriangleArea(*at[1], *at[0], *at[2]);
    area[2] = TriangleArea(*at[2], *at[0], *at[1]);
  }
  bool admissible(const int o[3], float& h) const {
    h = area[o[0]];
    if (h < SMALLF3 || !(h < kStartArea)) return false;
    if (!flat) return true;
    const CVector &e1 = dir[o[0]][o[1]], &e2 = dir[o[0]][o[2]];
    return e1.x * e2.y - e1.y * e2.x >= 0;
  }
};

// Sorts the candidates as the rounds choose them: by area, and of equal
// areas the first triple in (i, j, k) order. While the triples fit in 32
// bits the two keys make one integer (an area's bits order as the areas
// do: none is negative).
void sort_as_rounds(std::vector<Candidate>& candidates, int32_t n) {
  if (n > 1625) {
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.h != b.h) return a.h < b.h;
      if (a.i != b.i) return a.i < b.i;
      if (a.j != b.j) return a.j < b.j;
      return a.k < b.k;
    });
    return;
  }
  const uint64_t m = uint64_t(n);
  std::vector<uint64_t> keys;
  keys.reserve(candidates.size());
  for (const Candidate& c : candidates) {
    uint32_t bits;
    std::memcpy(&bits, &c.h, sizeof bits);
    keys.push_back(uint64_t(bits) << 32 | ((uint64_t(c.i) * m + uint64_t(c.j)) * m + uint64_t(c.k)));
  }
  std::sort(keys.begin(), keys.end());
  for (size_t t = 0; t < keys.size(); t++) {
    const uint32_t bits = uint32_t(keys[t] >> 32), at = uint32_t(keys[t]);
    Candidate& c = candidates[t];
    std::memcpy(&c.h, &bits, sizeof bits);
    c.k = int32_t(at % m);
    c.j = int32_t(at / m % m);
    c.i = int32_t(at / m / m);
  }
}

// The largest squared length of a point, or a negative value when some
// coordinate is not finite or too large for the margin of surely_blocked.
double magnitude2(const std::vector<CVector>& p) {
  double mag2 = 0;
  for (const CVector& v : p) {
    if (!(std::fabs(v.x) < 1e15f && std::fabs(v.y) < 1e15f && std::fabs(v.z) < 1e15f)) return -1;
    mag2 = std::max(mag2, double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  }
  return mag2;
}

}  // namespace

// Every test but the one on repeated edges gives the same answer in every
// round, and a triangle once refused for an edge stays refused: each
// round's choice is the first admissible triangle, in the order of (area,
// i, j, k), none of whose edges is taken yet. The admissible triangles
// are found once and swept in that order, the rounds' choices in theirs.
// Each set of three corners is looked at once: when a point lies surely
// inside its shrunken sphere, none of its six orders is admissible; when
// all lie surely outside, each order needs only the tests of its shape;
// otherwise each order gets the full test.
int32_t TriangulatePoints(const float* xyz, int32_t n, std::vector<int32_t>& triangles) {
  triangles.clear();
  if (!xyz || n < 3) return 0;
  const std::vector<CVector> p = points_of(xyz, n);
  PointGrid grid;
  grid.build(p.data(), n);
  const double mag2 = magnitude2(p);
  WitnessTable table;
  if (mag2 >= 0) table.build(p.data(), n);
  FlatPoints flat;
  if (mag2 >= 0 && std::all_of(p.begin(), p.end(), [&](const CVector& v) { return v.z == p[0].z; })) {
    for (const CVector& v : p) flat.x.push_back(v.x), flat.y.push_back(v.y);
    flat.x.resize(size_t(n) + 4, 0);
    flat.y.resize(size_t(n) + 4, 0);
    flat.z2 = double(p[0].z) * p[0].z;
  }
  std::vector<int32_t> open;
  std::vector<Candidate> candidates;
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = i + 1; j < n; j++) {
      if (!flat.x.empty()) {
        block_flat_row(flat, i, j, table, mag2, open);
      } else {
        open.clear();
        for (int32_t k = j + 1; k < n; k++) open.push_back(k);
      }
      for (int32_t k : open) {
        const Sphere sphere(p[size_t(i)], p[size_t(j)], p[size_t(k)], mag2);
        if (sphere.surely_blocked(table)) continue;
        const int32_t corner[3] = {i, j, k};
        const bool empty = sphere.surely_empty(grid);
        const EmptyShapes shapes(p, corner, empty);
        for (const auto& o : kOrders) {
          float h = 0;
          if (empty ? !shapes.admissible(o, h)
                    : !admissible(p[size_t(corner[o[0]])], p[size_t(corner[o[1]])], p[size_t(corner[o[2]])], grid, h))
            continue;
          if (candidates.size() >= kMaxCandidates) return TriangulatePointsByRounds(xyz, n, triangles);
          candidates.push_back({h, corner[o[0]], corner[o[1]], corner[o[2]]});
        }
      }
    }
  sort_as_rounds(candidates, n);
  EdgeSet edges(n);
  for (const Candidate& c : candidates) {
    if (edges.has(c.i, c.j) || edges.has(c.j, c.k) || edges.has(c.k, c.i)) continue;
    triangles.insert(triangles.end(), {c.i, c.j, c.k});
    edges.add(c.i, c.j);
    edges.add(c.j, c.k);
    edges.add(c.k, c.i);
  }
  return int32_t(triangles.size() / 3);
}

}  // namespace qor::tri
