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

class CObject3D;

// The box of a mesh's stored (Stok) or calculated (Calc) vertex positions.
// It starts at (start, -start) on every axis, so a mesh without vertices
// keeps those values.
struct MeshBox {
  CVector lo, hi;
};
MeshBox StoredBox(const CObject3D* o, float start = 1e7f);
MeshBox CalculatedBox(const CObject3D* o, float start = 1e7f);
// The box into the mesh's XMin .. ZMax.
void SetAxisBox(CObject3D* o, const MeshBox& b);
// The object's world box from its calculated vertices (computes them
// first); an object without vertices keeps (10,000,000, -10,000,000) on
// every axis.
void WorldBox(CObject3D* o);
