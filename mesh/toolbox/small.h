#pragma once
// Small geometry and image helpers of the toolbox: the triangle area, a
// scaling ramp, the probe box and three cutters of rectangular tiles out
// of an image of 4-byte pixels.
#include <cstdint>

#include "foundation/maths.h"

class CObject3D;

// Half the length of (q - p) x (r - p), in single precision.
float Area(const CVector& p, const CVector& q, const CVector& r);
// 0.3 x.
float fnc(float x);
// Frees the object's arrays and deletes it; nothing for null.
void DisposeObject(CObject3D* o);
// A new inward-facing box of full sizes sx, sy, sz centred on the origin,
// six separate sides of four vertices, named "PROBE". The caller owns it.
CObject3D* Cube2(float sx, float sy, float sz);

// Tile (tx, ty) of w x h pixels of an image `row` pixels wide and `rows`
// pixels high starts at pixel (tx w, ty h). Each cutter answers a new
// buffer of w x h 4-byte pixels (delete[] by the caller), or null when
// w or h is not positive, a tile coordinate is negative or the tile does
// not lie wholly inside the image.
//   CutXxX: the tile as it stands.
//   CutXxXi: its rows in reverse order.
//   CutXxXf: turned by half a turn; three bytes of each pixel are copied
//   and the fourth is 255.
uint8_t* CutXxX(const uint8_t* pixels, int tx, int ty, int w, int h, int row, int rows);
uint8_t* CutXxXi(const uint8_t* pixels, int tx, int ty, int w, int h, int row, int rows);
uint8_t* CutXxXf(const uint8_t* pixels, int tx, int ty, int w, int h, int row, int rows);
