#pragma once
// Texture layout helpers: the occupancy grid of the painted layout, the
// patch flood over stored neighbours and the copy whose vertices carry the
// faces' corner coordinates. The layouts themselves are members of
// CObject3D (PlanarMappingBoundPainting, PlanarMappingBoundPaintingAvg,
// ReMeshByMapping).
#include <cstdint>

class CObject3D;

// Occupancy grid: r x r bytes, row-major, 0 free, 1 used. Packed cell
// positions are (y << 16) | x, -1 for none.
//
// Marks the k x k block (k = 4, 2 or 1) whose first cell is (x, y); cells
// that fall outside the r x r grid are left alone.
void setTEX(uint8_t* grid, int x, int y, int k, int unused, int r);
// The first free cell on the lattice of column step cx and row step cy
// (steps below 1 count as 1), rows outer; -1 when none is free or r < 1.
int seekTEX(const uint8_t* grid, int cx, int cy, int r);

// Sets the tag of face `face` to `tag` and floods breadth first over the
// three neighbour links that SetF012 / SetF012Near store (nf01, nf12,
// nf20), tagging every reached face whose tag is 0. Negative links and
// links outside the mesh are skipped; a face number outside the mesh does
// nothing.
void TagCloseToCloseFacesTagTag(CObject3D* mesh, int face, int tag);

// A new mesh (owned by the caller) whose vertices carry the faces' corner
// coordinates: a corner whose coordinates lie farther than SMALLF from its
// vertex's Map gets a vertex of its own (Stok, Map2 and Diffuse copied).
// The vertex reserve grows as the corners need it. Normals recomputed; the
// source is not changed. Null for a mesh whose faces name missing vertices.
CObject3D* ConvertMptoUV(CObject3D* source);
