#include "mesh/point_triangulation.h"

#include <algorithm>
#include <cmath>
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
// chosen so far: its area (written to h) at least SMALLF3 and below the
// start area, not too flat unless it turns counter-clockwise in xy, and no
// point within its circumscribed sphere shrunk to 0.94 of its squared
// radius.
bool admissible(const CVector& A, const CVector& B, const CVector& C, const PointGrid& grid, float& h) {
  h = TriangleArea(A, B, C);
  if (h < SMALLF3 || !(h < kStartArea)) return false;
  const CVector e1 = unit(B - A), e2 = unit(C - A), e3 = unit(C - B);
  if (std::fabs(dot(e1, e2)) > kFlatCosine || std::fabs(dot(e3, e1)) > kFlatCosine ||
      std::fabs(dot(e2, e3)) > kFlatCosine) {
    if (!(e1.x * e2.y - e1.y * e2.x >= 0)) return false;
  }
  CVector centre = (A + B + C) * (1.0f / 3.0f);
  float r2 = 0;
  if (!SquareCircumCenter(A, B, C, centre, r2)) return false;
  return !grid.any_within(centre, r2 * kShrink);
}

// Most candidate triangles the sweep keeps; past it the rounds run.
constexpr size_t kMaxCandidates = size_t(1) << 22;

struct Candidate {
  float h;
  int32_t i, j, k;
};

}  // namespace

int32_t TriangulatePointsByRounds(const float* xyz, int32_t n, std::vector<int32_t>& triangles) {
  triangles.clear();
  if (!xyz || n < 3) return 0;
  std::vector<CVector> p(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) p[size_t(i)] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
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


// Every test but the one on repeated edges gives the same answer in every
// round, and a triangle once refused for an edge stays refused: each
// round's choice is the first admissible triangle, in the order of (area,
// i, j, k), none of whose edges is taken yet. The admissible triangles
// are found once and swept in that order, the rounds' choices in theirs.
int32_t TriangulatePoints(const float* xyz, int32_t n, std::vector<int32_t>& triangles) {
  triangles.clear();
  if (!xyz || n < 3) return 0;
  std::vector<CVector> p(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) p[size_t(i)] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
  PointGrid grid;
  grid.build(p.data(), n);
  std::vector<Candidate> candidates;
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = 0; j < n; j++) {
      if (j == i) continue;
      for (int32_t k = 0; k < n; k++) {
        if (k == i || k == j) continue;
        float h = 0;
        if (!admissible(p[size_t(i)], p[size_t(j)], p[size_t(k)], grid, h)) continue;
        if (candidates.size() >= kMaxCandidates) return TriangulatePointsByRounds(xyz, n, triangles);
        candidates.push_back({h, i, j, k});
      }
    }
  // Found in (i, j, k) order: a stable sort by area gives the rounds' tie
  // rule (the first triple of the smallest area).
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.h < b.h; });
  std::unordered_set<uint64_t> edges;
  for (const Candidate& c : candidates) {
    if (edges.count(edge_key(c.i, c.j)) || edges.count(edge_key(c.j, c.k)) || edges.count(edge_key(c.k, c.i)))
      continue;
    triangles.insert(triangles.end(), {c.i, c.j, c.k});
    edges.insert(edge_key(c.i, c.j));
    edges.insert(edge_key(c.j, c.k));
    edges.insert(edge_key(c.k, c.i));
  }
  return int32_t(triangles.size() / 3);
}

}  // namespace qor::tri
