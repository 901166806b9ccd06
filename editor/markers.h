#pragma once
// Immediate markers the editor draws over the 3D image: a thick 2D line, a
// 3D cross, depth-tested point sprites, a label with a point's coordinates,
// a thick screen line between two points, a coloured sphere and a
// highlighted red line. They draw at once through `Render`, so they belong
// inside a frame, after the scene.
#include <cstddef>

#include "foundation/maths.h"
#include "foundation/reserved.h"

// What the editor draws with but cannot reach itself: the player's font and
// its two arrows, handed over at start. Null: that drawing is skipped.
struct EditorDrawCalls {
  void (*text)(float x, float y, const char* s, float scale, float r, float g, float b) = nullptr;
  void (*arrow)(const CVector& a, const CVector& b, float size, int texture) = nullptr;
  void (*arrowAA)(const CVector& a, const CVector& b, float size, int texture) = nullptr;
};
extern EditorDrawCalls EditorDraw;

// A world point through the render API's view, projection and viewport
// matrices (each step divided by w): window pixels, window depth with the
// normalised depth lowered by `lift` first, and whether it lies in front of
// the camera (w and the normalised depth above 0).
struct MarkerPoint {
  float x, y, z;
  bool front;
};
MarkerPoint MarkerProject(const CVector& p, float lift = 0.0f);

// The four segments (x1, y1, x2, y2) of the thick 2D line, in drawing order.
void ThickLineSegments(float x1, float y1, float x2, float y2, float out[4][4]);
// The five segments and their colours (x1, y1, x2, y2, r, g, b) of the red line.
void RedLineSegments(float x1, float y1, float x2, float y2, float out[5][7]);
// The label of a point: "%3.3f %3.3f %3.3f", cut to the buffer.
void MarkerLabel(const CVector& p, char* out, size_t size);

void DrawLine(float x1, float y1, float x2, float y2, float r, float g, float b);
void Point3D(const CVector& p, float r, float g, float b);
// A 16 x 16 sprite centred on p; nothing behind the camera.
void Point(const CVector& p, float r, float g, float b);
// A sprite of 0.032 x the render height centred on p; nothing behind the camera.
void Point2x(const CVector& p, float r, float g, float b);
// The label of p at its window position in white; nothing behind the camera.
void TextPoint(const CVector& p);
// The thick line between the window positions of a and b; nothing when a is
// behind the camera (b is not tested: a far end behind the camera projects
// through a negative w and the line heads for its mirrored position).
void Line(const CVector& a, const CVector& b, float r, float g, float b_);
// A 16-segment sphere of that radius and colour at p (radius 0 still draws).
void DrawBoule(CVector p, float radius, float r, float g, float b, float a);
void DrawLineRed(float x1, float y1, float x2, float y2);
