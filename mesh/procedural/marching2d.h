#pragma once
// Flat meshes covering the inside pixels of a picture (4 bytes per pixel,
// only red is read), by marching squares over a grid of cell x cell pixels
// whose outline follows the exact pixel where the image changes.
#include "mesh/object3d.h"

// The size of the last image either marching function was given; the
// pixel walks use W_MARCHING as the row length and stop at the image edge.
extern int W_MARCHING, H_MARCHING;

// Inside is red not 0; cells split along NE-SW into two triangles; faces get
// texture nt; relief `type` 1..8 gives heights (others flat); the mesh is
// centred. Null when no face results or the arguments are unusable
// (cell < 1, no image, sizes out of range).
CObject3D* Marching2D(char* image, int w, int h, int cell, int nt, int type);
// Inside is red 255; whole-cell cases; centred on the image centre. Null as
// above.
CObject3D* Marching2DCCC(char* image, int w, int h, int cell);
// The coordinate of the first pixel after (x, y) along +x (horizontal) or
// +y whose red byte differs from that of (x, y); the last pixel of the row
// or column when none does.
float Point(char* image, int x, int y, int horizontal, int ignored);
// Steps (x, y) by (dx, dy) until the red byte differs from the start's (or
// the next step would leave the image); writes x - dx/2 and y - dy/2.
void PointD(char* image, int x, int y, int dx, int dy, float* outX, float* outY);
// The smoothed copy of a one-byte-per-pixel image of w x h.
void tex_smooth(char* src, char* dst, int w, int h);
