#pragma once
// Items filed under a point, found again by the points near another: a
// hash of cubic cells as wide as the search distance, so that every point
// closer than it lies in one of the 27 cells around the query. It replaces
// scans that compare every item with every other; the caller still applies
// its exact distance test to what Near hands it.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/maths.h"

class PointGrid {
 public:
  // Items whose points lie closer than sqrt(dist2) are neighbours; with no
  // positive distance nothing is ever near.
  explicit PointGrid(float dist2) : cell_(dist2 > 0 ? std::sqrt(dist2) : 0.0f) {}

  void Add(const CVector& p, int item) {
    int64_t c[3];
    if (Cell(p, c)) cells_[Key(c[0], c[1], c[2])].push_back(item);
  }

  // Calls visit(item) for every item filed in the cells around p, in no
  // particular order; an item may come twice when two cells share a key.
  template <class Visit>
  void Near(const CVector& p, Visit visit) const {
    int64_t c[3];
    if (!Cell(p, c)) return;
    for (int64_t dx = -1; dx <= 1; dx++)
      for (int64_t dy = -1; dy <= 1; dy++)
        for (int64_t dz = -1; dz <= 1; dz++) {
          auto it = cells_.find(Key(c[0] + dx, c[1] + dy, c[2] + dz));
          if (it == cells_.end()) continue;
          for (int item : it->second) visit(item);
        }
  }

 private:
  // False for a point that no distance test can pass (not finite) or that
  // lies beyond the cells' range.
  bool Cell(const CVector& p, int64_t* c) const {
    if (!(cell_ > 0)) return false;
    const float q[3] = {p.x / cell_, p.y / cell_, p.z / cell_};
    for (int k = 0; k < 3; k++) {
      if (!(std::fabs(q[k]) < 1e15f)) return false;
      c[k] = (int64_t)std::floor(q[k]);
    }
    return true;
  }

  static uint64_t Key(int64_t x, int64_t y, int64_t z) {
    uint64_t h = (uint64_t)x * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t)y * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= (uint64_t)z * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h;
  }

  float cell_;
  // Cells under a hashed key: two cells may share one, which only hands
  // the caller a few more items to test.
  std::unordered_map<uint64_t, std::vector<int>> cells_;
};
