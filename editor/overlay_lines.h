#pragma once
// The small immediate drawings the editor's overlays stand on: axis crosses
// at a point, glowing screen lines, screen lines between two points with
// their depth pulled towards the viewer, strong lines with a dark halo and
// screen circles around a point that tell whether the mouse is over them.
// All add lines to the batches of the render API `Render`, so they belong
// inside a frame.
#include "foundation/maths.h"

// The answer of DrawCircle when the mouse is not over the circle (or it is
// behind the camera).
constexpr float OVERLAY_NOTHING = -666.0f;

// Three segments through p along x, y, z, of half-length 0.5, 0.1 and 0.2.
void DrawPoint22(const CVector& p, float r, float g, float b);
void DrawPoint2(const CVector& p, float r, float g, float b);
void DrawPoint3(const CVector& p, float r, float g, float b);
// Five screen lines: two blue ones 2 pixels off, two one pixel off (cyan
// for DrawLine, magenta for DrawLineSel), then the white line itself.
void DrawLine(float x1, float y1, float x2, float y2);
void DrawLineSel(float x1, float y1, float x2, float y2);
// The screen line from a to b at their depths pulled `bias` towards the
// viewer (the ends are not clipped against the camera).
void DrawLine2(const CVector& a, const CVector& b, float r, float g, float b_, float bias);
// Nothing unless both ends are in front of the camera; else four halo
// lines of half the colour one pixel off each way (just behind), then the
// line.
void DrawStrongLine(const CVector& a, const CVector& b, float r, float g, float b_);
// A screen circle of world radius `radius` around the centre, outlined in
// black, at the centre's depth pulled by `bias`: 16 to 32 segments by its
// size on the surface. The view depth of the centre when the mouse lies
// strictly within the circle, else OVERLAY_NOTHING; nothing is drawn
// behind the camera or for a radius that is negative or not a number.
float DrawCircle(const CVector& centre, float radius, float r, float g, float b, float bias);
// The segment count DrawCircle uses for a circle of R pixels on a surface
// of the given width: 16 to 32, or 0 when none is drawn.
int OverlayCircleSegments(float R, int width);
