#pragma once
// The functions that implicit-surface formulas and procedural textures
// call: arithmetic and wave shapes, bilinear samplers of RGBA images (flat
// and stacked as a volume), and inside tests of meshes. Several keep the
// engine's historic results, which stored formulas rely on: fact(5) = 24,
// floor(-1.5) = -1, mod(2.5, 0.7) = 0.5.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

class CObject3D;

// x - trunc(x) above 0, x + 1 - trunc(x) otherwise (0 maps to 1).
float modulo1(float x);
// The two rows blended along tx, then along ty, truncated at each step.
int bilinear(int p00, int p10, int p01, int p11, float tx, float ty);

float ProcSup(float f, float s);
float ProcInf(float f, float s);
float ProcInterval(float f, float a, float b);
float ProcClamp(float f, float a, float b);
// f - trunc(trunc(f / m) m); 0 for m = 0.
float ProcMod(float f, float m);
// 1 x 2 x ... x (trunc(f) - 1) in wrapping 32-bit integers; 1 below 2.
float ProcFact(float f);
float ProcAbs(float f);
float ProcFloor(float f);  // trunc
float ProcPow(float f, float e);
float ProcInv(float f);
float ProcSat(float f, float s);
float ProcSquare(float f);
float ProcTriangular(float f);
float ProcDirac(float f, float offset, float len);
float ProcRound(float f);  // halves away from zero
int ProcRgb(int r, int g, int b);

// An RGBA image (4 bytes a pixel, rows of w pixels), not owned.
struct RgbaImage {
  const uint8_t* pixels = nullptr;
  int w = -1, h = -1;
};

// Channel c (0 R .. 3 A) at (x, y), the image repeating every unit; 0
// without pixels.
int Sample2D(const RgbaImage& im, int c, float x, float y);
// The image as w slices of w x w pixels stacked from the top; 0 without
// pixels, 255 when h is not w squared.
int Sample3D(const RgbaImage& im, int c, float x, float y, float z);

// Crossings of the segment along `axis` through P (from -1,000,000 to
// +1,000,000) with one face: the coordinate and +1 / -1 by the face's
// normal (swapped with `reversed`). A crossing may lie outside the face by
// `tolerance` (a distance) at most, and by no more than the historic slack
// of 0.1 in edge-length units; Interior passes 1 % of the object's largest
// side, so small objects keep their shape. The crossing is solved on the
// axis line, so it keeps full precision. At most 8,192 crossings are kept.
struct Crossings {
  std::vector<float> at;
  std::vector<int> sign;
};
int RaycastHorizontal(CObject3D* o, int face, int axis, const CVector& P, bool reversed, float tolerance,
                      Crossings& out);
// 1 when P lies inside the mesh along any axis (its calculated positions),
// else 0. A mesh without faces contains nothing.
float Interior(CObject3D* o, const CVector& P, bool reversed);
// Over a table of objects: n = -1 tests them all, else object n only (0 for
// an n outside the table or an empty slot). World objects whose Status is
// 0 are tested with the reversed sign.
float InteriorOf(CObject3D* const* objects, int count, int n, const CVector& P, bool worldObjects);
