#pragma once
// A uniform grid over a mesh's vertices for neighbour searches.
//
// Cells are stored compactly: the vertex indices of cell c are
// Items[Start[c]] .. Items[Start[c + 1] - 1], in ascending vertex order.
#include "foundation/maths.h"

class CObject3D;

struct GridObject3D {
  static constexpr int MAX_CELLS = 64;
  int nx = 1, ny = 1, nz = 1;
  CVector Mini{0, 0, 0};
  CVector Maxi{0, 0, 0};
  CVector Size{0, 0, 0};
  int* Start = nullptr;  // nx * ny * nz + 1 offsets
  int* Items = nullptr;
  int nItems = 0;

  GridObject3D() = default;
  ~GridObject3D() { Free(); }
  GridObject3D(const GridObject3D&) = delete;
  GridObject3D& operator=(const GridObject3D&) = delete;

  // Sizes the grid to o and lists its vertices in the cells. Mode 0 also
  // lists a vertex in the neighbouring cell of each axis when it lies close
  // to a cell boundary; mode 666 forces the finest grid.
  void Affect(CObject3D* o, int mode);
  // The sizing step of Affect alone: box, cell counts, no lists.
  void Dimension(CObject3D* o, int mode);
  void Free();
  int Cell(int i, int j, int k) const { return i + nx * (j + ny * k); }
  int CellOf(float x, float y, float z) const;
};
