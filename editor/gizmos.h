#pragma once
// The editor's 3D manipulators: a rotation handle is an arc of about half a
// circle around an axis, drawn as a thick curved arrow that widens and
// brightens towards its head; a translation handle a short thick arrow
// along an axis. Each kind has a drawing and a test of whether the mouse
// is over it, which also records how the handle runs on the screen. The
// gizmos scale with the scene's orbit distance, so they keep their size on
// the screen as the camera moves in and out.
#include <cstdint>

#include "foundation/maths.h"

class QOR;

// Size factor of every gizmo and of its pick tolerance.
extern float SizePrimitive3D;
// Pick tolerance unit in pixels: 16 x 0.00052083336 x the render API's
// surface width (8.53 with its default width 1024). GizmosStart sets it
// from the width at start.
extern float SDD;
// After a hit: 1 when the hit handle's screen box is at least as tall as
// wide, else 0 (-1 before any hit).
extern int32_t CircleOrientation;
// After a hit on a translation handle: -1 when it runs towards larger
// screen x, else 1.
extern int32_t CircleOrientationSign;

// Points of a handle: 33 points, pieces k = 0 .. 31 join k and k + 1.
constexpr int GIZMO_POINTS = 33;

void GizmosStart();
// Window positions of the 33 arc points of radius rho about the axis at
// the centre, or the segment points of half-length E/8 along the direction
// (offsets through the current world matrix, then the centre added, then
// view, projection and viewport).
void GizmoArcScreen(const CVector& centre, const CVector& axis, float rho, CVector2 out[GIZMO_POINTS]);
void GizmoSegmentScreen(const CVector& origin, const CVector& direction, float E, CVector2 out[GIZMO_POINTS]);
// The arc radius the tests use and the one the drawing uses.
float GizmoTestRadius(QOR& scene);
float GizmoDrawRadius(QOR& scene);
// E of the translation segment.
float GizmoSegmentLength(QOR& scene);

bool TestDrawCircle3D(QOR& scene, const CVector& centre, const CVector& axis);
bool TestDrawSegment3D(QOR& scene, const CVector& origin, const CVector& direction);
void DrawCircle3D(QOR& scene, const CVector& centre, const CVector& axis, float r, float g, float b, float emphasis,
                  float divisor);
void DrawSegment3D(QOR& scene, const CVector& origin, const CVector& direction, float r, float g, float b,
                   float emphasis, float divisor);
// The three rotation arcs (red, green, blue) of the selected object.
void DrawRotation(QOR& scene);
// The camera's focus offset as six small arrows at the selection; nothing
// when the offset is at most 1 long or nothing is selected.
void DrawDecalage(QOR& scene);
// Strokes the last drawing of a handle made (pieces and arrow head); for
// the tests.
int GizmoStrokesDrawn();
