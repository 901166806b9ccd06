#pragma once
// The coarse partition of a mesh into at most 4 x 4 x 4 spheres.
#include <cstdint>

#include "foundation/maths.h"

struct SpherePartitionCell {
  CVector center;
  float radius;
  uint8_t used;  // 1 for cells inside the nx x ny x nz grid
};

struct SpherePartition {
  int nx = 0, ny = 0, nz = 0;
  SpherePartitionCell cells[64];  // cell (i, j, k) is entry i + 4 j + 16 k
};
