#pragma once
// The dashed orange outline of the object under the mouse, built on the
// processor: its triangles in front of the camera are projected and their
// edges rasterised into horizontal bands that keep their leftmost and
// rightmost pixel; dashed lines join the bands' left ends and right ends
// and close the top and the bottom. The dashes move along as KT grows.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

class CObject3D;

// The object under the pointer (-1: none; reset every fourth frame) and
// the table the picking tools found it in (0 world, 1 added).
extern int32_t TMPSELWO, STATE_TOGGLE_ADDED;
// The outline is drawn only while the object's screen radius is below
// RENDERX / KRCT (2).
extern int32_t KRCT;
// Phase of the dashes, in dash units within (0, 2]: grows by 0.05 x the
// frame time each frame.
extern float KT;

constexpr int OUTLINE_BANDS = 4096;

// Outlines the object after recomputing its transformed positions (Calc).
void DrawCircle(CObject3D* object);
// Outlines the object from the transformed positions it has. Nothing for
// an object too close (view depth at most 0.2 x its radius) or too big on
// the screen; the mesh is unchanged after either call.
void DrawCircleTree(CObject3D* object, int unused);
// The band table's share of the edge from vertex a to vertex b of the
// object's screen data (x, band): a's band up to b's, b's own excluded.
struct OutlineVertex {
  int x, band;
  float depth;
};
void linic(const OutlineVertex& a, const OutlineVertex& b, int* left, int* right);
// The band table of an outline: band r covers rows r x H to (r + 1) x H - 1;
// bands 0 .. B - 1 are in use (clamped to the render width).
struct OutlineBands {
  std::vector<int> left, right;
  int B = 0, H = 1;
};
// The bands of the object from its Calc; false when the object is refused
// (too close, too big on the screen) or covers fewer than 2 bands.
bool OutlineBandsOf(CObject3D* object, OutlineBands& out);
// The dashes PLine draws, as (x1, y1, x2, y2) each, after the same tests.
std::vector<CVector4> PLineDashes(float x1, float y1, float x2, float y2);
// A dashed 2D line (dashes and gaps of 0.0015625 x the surface width,
// moved along by KT); nothing when both ends lie beyond one edge of the
// render area, and the part outside the render area is cut off first.
void PLine(float x1, float y1, float x2, float y2, float r, float g, float b);
