#pragma once
// The oriented-box tree node: a box (centre, unit axes, extents along them)
// with the boxes that split it. Bodies of the physics take their shape from
// such trees, and the mesh tools fit them to selections (mesh/editing/pobfit.h), so
// the record lives with the meshes both work on.
#include <cstdint>

#include "foundation/maths.h"

// Node kinds of an oriented-box tree, as every walk reads them.
enum : uint8_t { POB_TREE = 1, POB_CLOSING = 2, POB_CLOSING_LIST = 3, POB_MULTI = 4 };

struct CPOB {
  uint8_t kind = POB_CLOSING;
  CVector centre{0, 0, 0};
  CVector axisX{1, 0, 0}, axisY{0, 1, 0}, axisZ{0, 0, 1};
  float maxX = 0, maxY = 0, maxZ = 0;
  float minX = 0, minY = 0, minZ = 0;
  CPOB* sub = nullptr;
  CPOB* left = nullptr;
  CPOB* right = nullptr;
  int32_t number = 0;

  // An axis-aligned closing box at the origin; the arguments are full sizes.
  void InitCube(float sizeX, float sizeY, float sizeZ);
};

// Deletes the node and every node below it (sub, left and right). Null
// does nothing.
void FreePob(CPOB* node);
