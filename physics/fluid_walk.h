#pragma once
// The neighbour walk of the fluid's three passes over the grid of the last
// build, shared by the passes and by the tests that compare its sets.
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "physics/world.h"

// Calls f(j, r2) for every listed neighbour j != i of particle i closer
// than the smoothing radius, cell by cell (z, then y, then x), each cell's
// particles lowest slot first. r2 is (p - q).NormeCarree(): the same
// operations in the same order on the four-wide path, so the passes' sums
// do not depend on it.
template <class F>
inline void ForNeighbours(const CPhysic& w, int i, F f) {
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
