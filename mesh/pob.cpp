#include "mesh/pob.h"

#include <initializer_list>

void CPOB::InitCube(float sizeX, float sizeY, float sizeZ) {
  kind = POB_CLOSING;
  centre = {0, 0, 0};
  axisX = {1, 0, 0};
  axisY = {0, 1, 0};
  axisZ = {0, 0, 1};
  maxX = sizeX * 0.5f;
  maxY = sizeY * 0.5f;
  maxZ = sizeZ * 0.5f;
  minX = -maxX;
  minY = -maxY;
  minZ = -maxZ;
  left = right = nullptr;
}

void FreePob(CPOB* node) {
  if (!node) return;
  // Depth first on an explicit stack: a deep tree from a file or a builder
  // never overflows the call stack.
  constexpr int kStack = 256;
  CPOB* stack[kStack];
  int n = 0;
  stack[n++] = node;
  while (n > 0) {
    CPOB* p = stack[--n];
    for (CPOB* c : {p->sub, p->left, p->right}) {
      if (!c) continue;
      if (n < kStack) stack[n++] = c;
      else FreePob(c);  // past the stack's room only
    }
    delete p;
  }
}
