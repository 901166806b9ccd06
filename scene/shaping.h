#pragma once
// The shape of the shaping tool: one free polyline of control points that
// the editor draws over the scene, selects on the screen and moves, turns
// or scales by small fixed steps. The state lives for the whole process;
// the editing language's step words and the editor's drawing and picking
// (editor/shaping_draw.h) read and change it.
#include <cstdint>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "foundation/matrix.h"

constexpr int SHAPING_TAGS = 4096;  // points that can carry a selection tag

extern CList<CVector> SHAPING;
// 1 for a selected point, by point number; points past the table count as
// unselected.
extern int32_t tags_shaping[SHAPING_TAGS];
// 1: the step words act on the shape's selected points (0 at start).
extern int32_t TOGGLE_SELECTSHAPE;
// Above 0 the shape draws in cyan and the selection display leaves the
// culling alone (-1 at start).
extern int32_t SELECTSHAPE;
// The control point IfShaping found under the mouse.
extern CVector PointerShaping;
// The mouse buttons an action clears (the input snapshot's, installed by
// the program that owns the input; null: none to clear).
extern int* ShapingMouseButtons;

// The default shape: 37 points on a circle of radius 8 in the x-z plane,
// 10 degrees apart, the last repeating the first; every tag cleared.
void InitShaping();
// Every tag cleared.
void ResetShapping();
// The mean length of the shape's segments; NaN below two points.
float SizeShaping();
// Point index becomes (point - centre) x m + centre.
void muly(int index, const CVector& centre, const CMatrix& m);
// True when point i is selected (false past the tag table).
bool ShapingTagged(int i);
// One step action, 0 to 17 (moves 0-5, turns 6-11, scalings 12-17, each
// about the mean of every point): on the selected points while
// TOGGLE_SELECTSHAPE is set, else on every point. `space` held gives the
// coarse steps (10 degrees, 0.5) instead of the fine ones (1 degree,
// 0.05). Other codes move nothing; the mouse buttons are cleared after
// every action.
void DoACTShaping(int action, bool space);
