#pragma once
// The neighbour walk of the fluid's three passes over the grid of the last
// build, shared by the passes and by the tests that compare its sets.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "physics/world.h"

// The walk over the coarse cells' whole reach: calls f(j, r2) for every listed neighbour j != i of particle i closer
// than the smoothing radius, cell by cell (z, then y, then x), each cell's
// particles lowest slot first. r2 is (p - q).NormeCarree(): the same
// operations in the same order on the four-wide path, so the passes' sums
// do not depend on it.
template <class F>
inline void ForNeighboursByCells(const CPhysic& w, int i, F f) {
  if (w.cellStart.empty()) return;
  const CParticle& p = w.particles[i];
  const int z0 = std::max(p.cellZ - w.searchZ, 0), z1 = std::min(p.cellZ + w.searchZ + 1, w.cellsZ);
  const int y0 = std::max(p.cellY - w.searchY, 0), y1 = std::min(p.cellY + w.searchY + 1, w.cellsY);
  const int x0 = std::max(p.cellX - w.searchX, 0), x1 = std::min(p.cellX + w.searchX + 1, w.cellsX);
  const float h2 = w.smoothingRadius2;
  const int32_t* start = w.cellStart.data();
  const int32_t* items = w.cellItems.data();
  const float *px = w.cellPX.data(), *py = w.cellPY.data(), *pz = w.cellPZ.data();
  const float cx = p.position.x, cy = p.position.y, cz = p.position.z;
  const auto one = [&](int32_t e) {
    const float dx = cx - px[e], dy = cy - py[e], dz = cz - pz[e];
    const float r2 = dx * dx + dy * dy + dz * dz;
    if (r2 < h2 && items[e] != i) f(items[e], r2);
  };
#if defined(__SSE2__)
  const __m128 vx = _mm_set1_ps(cx), vy = _mm_set1_ps(cy), vz = _mm_set1_ps(cz), vh = _mm_set1_ps(h2);
#endif
  for (int z = z0; z < z1; z++)
    for (int y = y0; y < y1; y++) {
      const size_t row = ((size_t)z * (size_t)w.cellsY + (size_t)y) * (size_t)w.cellsX;
      // The cells x0 .. x1 - 1 of a row are listed one after another.
      int32_t e = start[row + (size_t)x0];
      const int32_t last = start[row + (size_t)x1];
#if defined(__SSE2__)
      for (; e + 4 <= last; e += 4) {
        const __m128 dx = _mm_sub_ps(vx, _mm_loadu_ps(px + e));
        const __m128 dy = _mm_sub_ps(vy, _mm_loadu_ps(py + e));
        const __m128 dz = _mm_sub_ps(vz, _mm_loadu_ps(pz + e));
        const __m128 r2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        int near = _mm_movemask_ps(_mm_cmplt_ps(r2, vh));
        if (!near) continue;
        alignas(16) float d[4];
        _mm_store_ps(d, r2);
        while (near) {
          const int k = __builtin_ctz(static_cast<unsigned>(near));
          near &= near - 1;
          if (items[e + k] != i) f(items[e + k], d[k]);
        }
      }
#endif
      for (; e < last; e++) one(e);
    }
}

// The same neighbours in the same order, found through the fine grid: the
// 27 fine cells around the particle hold every entry closer than the
// radius, those listed in the coarse cells of the particle's reach are
// kept, and sorting them by their place in cellItems gives the coarse
// walk's order. A particle with more neighbours than the buffer holds, or a
// grid that cannot serve, takes the coarse walk.
template <class F>
inline void ForNeighbours(const CPhysic& w, int i, F f) {
  const CPhysic::FineGrid& g = w.fineGrid;
  if (w.cellStart.empty()) return;
  if (!g.on || g.radius2 != w.smoothingRadius2) return ForNeighboursByCells(w, i, f);
  const CParticle& p = w.particles[i];
  const int z0 = std::max(p.cellZ - w.searchZ, 0), z1 = std::min(p.cellZ + w.searchZ + 1, w.cellsZ);
  const int y0 = std::max(p.cellY - w.searchY, 0), y1 = std::min(p.cellY + w.searchY + 1, w.cellsY);
  const int x0 = std::max(p.cellX - w.searchX, 0), x1 = std::min(p.cellX + w.searchX + 1, w.cellsX);
  if (z0 >= z1 || y0 >= y1 || x0 >= x1) return;
  // The coarse walk lists the entries of the cells in this window only.
  const float h2 = w.smoothingRadius2;
  const float cx = p.position.x, cy = p.position.y, cz = p.position.z;
  // A coordinate that is not finite has no neighbour (r2 is NaN or
  // infinite).
  if (!(std::isfinite(cx) && std::isfinite(cy) && std::isfinite(cz))) return;
  const auto span = [](double at, double lo, double inverse, int n, int& a, int& b) {
    double c = std::floor((at - lo) * inverse);
    c = c < -2 ? -2 : c > n + 1 ? n + 1 : c;
    a = std::max((int)c - 1, 0);
    b = std::min((int)c + 1, n - 1);
  };
  int fx0, fx1, fy0, fy1, fz0, fz1;
  span(cx, g.loX, g.inverse, g.nx, fx0, fx1);
  span(cy, g.loY, g.inverse, g.ny, fy0, fy1);
  span(cz, g.loZ, g.inverse, g.nz, fz0, fz1);
  if (fx0 > fx1 || fy0 > fy1 || fz0 > fz1) return;
  const int32_t* start = g.start.data();
  const CPhysic::FineEntry* entries = g.entries.data();
  const float *px = g.x.data(), *py = g.y.data(), *pz = g.z.data();
  // The entries within the radius, then those of them listed in the reach
  // (and not i), then in cellItems order. Each step stores every candidate
  // and moves on by whether it is kept, without a branch on it: which
  // entries are near is no pattern a branch predictor learns.
  constexpr int kHeld = 256;
  int32_t near[kHeld];
  float nearR2[kHeld];
  int count = 0;
#if defined(__SSE2__)
  const __m128 vx = _mm_set1_ps(cx), vy = _mm_set1_ps(cy), vz = _mm_set1_ps(cz), vh = _mm_set1_ps(h2);
#endif
  for (int z = fz0; z <= fz1; z++)
    for (int y = fy0; y <= fy1; y++) {
      const size_t row = ((size_t)z * (size_t)g.ny + (size_t)y) * (size_t)g.nx;
      const int32_t last = start[row + (size_t)fx1 + 1];
      int32_t k = start[row + (size_t)fx0];
      if (count + (last - k) + 4 > kHeld) return ForNeighboursByCells(w, i, f);
#if defined(__SSE2__)
      // Four at a time to the row's end; the arrays run on past the last
      // row, and the lanes past the row's end are masked off.
      for (; k < last; k += 4) {
        const __m128 dx = _mm_sub_ps(vx, _mm_loadu_ps(px + k));
        const __m128 dy = _mm_sub_ps(vy, _mm_loadu_ps(py + k));
        const __m128 dz = _mm_sub_ps(vz, _mm_loadu_ps(pz + k));
        const __m128 r2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const int left = last - k;
        const int in = _mm_movemask_ps(_mm_cmplt_ps(r2, vh)) & (left >= 4 ? 15 : (1 << left) - 1);
        alignas(16) float d[4];
        _mm_store_ps(d, r2);
        for (int b = 0; b < 4; b++) {
          near[count] = k + b;
          nearR2[count] = d[b];
          count += (in >> b) & 1;
        }
      }
#else
      for (; k < last; k++) {
        const float dx = cx - px[k], dy = cy - py[k], dz = cz - pz[k];
        const float r2 = dx * dx + dy * dy + dz * dz;
        near[count] = k;
        nearR2[count] = r2;
        count += r2 < h2;
      }
#endif
    }
  struct Found {
    int32_t e, item;
    float r2;
  } found[kHeld];
  int kept = 0;
  for (int c = 0; c < count; c++) {
    const CPhysic::FineEntry& q = entries[near[c]];
    found[kept] = {q.e, q.item, nearR2[c]};
    kept += (q.item != i) & (q.cellZ >= z0) & (q.cellZ < z1) & (q.cellY >= y0) & (q.cellY < y1) & (q.cellX >= x0) &
            (q.cellX < x1);
  }
  // A few: each goes to its rank among them (the e are all different);
  // many: the insertion sort.
  if (kept <= 32) {
    Found sorted[32];
    for (int a = 0; a < kept; a++) {
      int rank = 0;
      for (int b = 0; b < kept; b++) rank += found[b].e < found[a].e;
      sorted[rank] = found[a];
    }
    for (int a = 0; a < kept; a++) f(sorted[a].item, sorted[a].r2);
    return;
  }
  for (int a = 1; a < kept; a++) {
    const Found t = found[a];
    int b = a;
    for (; b > 0 && found[b - 1].e > t.e; b--) found[b] = found[b - 1];
    found[b] = t;
  }
  for (int a = 0; a < kept; a++) f(found[a].item, found[a].r2);
}
