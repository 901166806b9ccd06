#pragma once
// The CPU depth grid: a square row-major array of floats, one depth a cell
// (cell (i, j) is element j * size + i), that triangles are drawn into or
// tested against, and the cone-weighted averages of such a grid.
//
// A triangle corner is a CVector whose x is the column, y the row and z
// the depth; column and row are truncated toward zero. The triangle is
// scanned row by row from its top corner: the left end of a span is
// inside, the right end and the bottom row are not.
#include "foundation/maths.h"

// What TriZ does with the cells a triangle covers.
enum TriZMode : int {
  TRIZ_NEAREST = 0,       // keep the smaller depth (a NaN cell is replaced)
  TRIZ_FARTHEST = -1,     // keep the greater depth
  TRIZ_ALL_HIDDEN = 1,    // true when every covered cell is hidden
  TRIZ_MOSTLY_HIDDEN = -2,  // true when more than 0.9 of them are hidden
  TRIZ_PARTLY_SEEN = 2,   // true when at most 0.97 of them are hidden
  TRIZ_ANY_SEEN = 33,     // true when at least one is not hidden
};

// Draws (modes 0, -1) or tests (1, -2, 2, 33) one triangle on a grid of
// size x size cells. A covered cell is hidden when the triangle lies
// strictly deeper than the cell. With |cull| above SMALLF, a triangle
// whose signed area times cull is positive is culled: neither drawn nor
// counted, and the answer is true. A triangle with a corner whose column or
// row is NaN, infinite or outside the int range covers no cell. Other modes
// do nothing and answer true.
bool TriZ(const CVector& a, const CVector& b, const CVector& c, float* grid, int size, int mode, float cull);
// True when TriZ would draw the triangle (it is not culled).
bool TriZCull(const CVector& a, const CVector& b, const CVector& c, float cull);

// Draws the `count` triangles of `draw` (three corners each) keeping the
// nearest depth into a size x size grid filled with `fill`, then sets
// answers[i] to TriZ's answer in test `mode` for triangle i of `test`
// against that grid, with `cull` for both. The same answers as those TriZ
// calls on a whole grid, found band by band of rows: each band is filled,
// drawn into and tested while it stays in the cache, and no whole grid is
// held.
void TriZDrawThenTest(const CVector* draw, const CVector* test, int count, int size, float fill, int mode, float cull,
                      bool* answers);

// Weighted mean around cell (x, y) of a width x height row-major grid over
// the offsets -rx..rx, -ry..ry, with d the offset's distance normalised by
// the radii (0 at the centre, sqrt 2 at the window's corners).
//   moyennefloat: weight 8 (1 - d / sqrt 2)^2, both edges wrapped.
//   moyennefloatclip: weight 1 - d / sqrt 2, cells outside the grid left
//   out of both sums.
// A radius of 0 or below gives NaN, as does an empty grid.
float moyennefloat(const float* grid, int x, int y, int rx, int ry, int width, int height);
float moyennefloatclip(const float* grid, int x, int y, int rx, int ry, int width, int height);

// The cone weights of the two averages on the (2 rx + 1) x (2 ry + 1)
// window, row by row from offset (-rx, -ry).
enum class ConeKind { Squared, Linear };
void ConeWeights(int rx, int ry, ConeKind kind, float* out);

// Every cell of `out` (width x height) set to the average around it: the
// squared cone with wrapped edges, or the linear cone with clipped edges.
// Equal to calling moyennefloat / moyennefloatclip on every cell, up to
// the order of the sums. Radii must be positive.
void SmoothGridWrapped(const float* grid, float* out, int width, int height, int radius);
void SmoothGridClipped(const float* grid, float* out, int width, int height, int radius);
