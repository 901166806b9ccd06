#pragma once
// The neighbour walk of the fluid's three passes over the grid of the last
// build, shared by the passes and by the tests that compare its sets.
#include <algorithm>

#include "physics/world.h"

// Calls f(j, r2) for every listed neighbour j != i of particle i closer
// than the smoothing radius, cell by cell (z, then y, then x), each cell's
// particles lowest slot first.
template <class F>
inline void ForNeighbours(const CPhysic& w, int i, F f) {
  if (w.cellStart.empty()) return;
  const CParticle& p = w.particles[i];
  const int z0 = std::max(p.cellZ - w.searchZ, 0), z1 = std::min(p.cellZ + w.searchZ + 1, w.cellsZ);
  const int y0 = std::max(p.cellY - w.searchY, 0), y1 = std::min(p.cellY + w.searchY + 1, w.cellsY);
  const int x0 = std::max(p.cellX - w.searchX, 0), x1 = std::min(p.cellX + w.searchX + 1, w.cellsX);
  const float h2 = w.smoothingRadius2;
  for (int z = z0; z < z1; z++)
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const size_t k = ((size_t)z * (size_t)w.cellsY + (size_t)y) * (size_t)w.cellsX + (size_t)x;
        for (int32_t e = w.cellStart[k]; e < w.cellStart[k + 1]; e++) {
          const int j = w.cellItems[(size_t)e];
          if (j == i) continue;
          const float r2 = (p.position - w.particles[j].position).NormeCarree();
          if (r2 < h2) f(j, r2);
        }
      }
}
