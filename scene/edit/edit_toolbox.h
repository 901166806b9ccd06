// Toolbox routines of the editing commands: the axis scale step of
// whatever the editor has in hand, the anchor point of generated content,
// and the fractal height map of the cloud generator.
#pragma once

#include <cstdint>

#include "foundation/maths.h"
#include "scene/edit/edit_command.h"

class QOR;

// The generation parameters PGEdit: edit_command.h.

// One scale step along an axis: direction d 0 to 5 (z for 1 or less, y for
// 2 and 3, x for 4 and 5, no axis above 5; odd d steps +1, even d -1), k the
// step selector (the full step when non-zero, a tenth otherwise; in the
// multiple selection the full step only when k is 1), m the move-only flag
// of the multiple-selection scaling. In the path mode (TOGGLE_SELECTPATHS
// 1) the path tool takes it as action 17 - d, in the shaping mode the
// shaping tool; otherwise it goes to the tagged vertices in
// vertex mode, to every selected object under multiple selection (about
// their mean position, with the selection's extents), else to the current
// object.
void SPOSNEGXYZ(QOR* scene, int d, int k, int m, const EditModifiers& keys);

// The anchor of generated content on the current object of the world
// (added) table: its position (mode 0), resting on its lowest placed point
// by half the generation height (mode 2) or hanging from its highest (mode
// 1); (0, 0, 0) for other modes or without a current object. The object's
// placed positions and box are refreshed.
CVector ProcessGenerateParametersSWorld(QOR& scene);
CVector ProcessGenerateParametersSAdded(QOR& scene);
// The added form while TOGGLE_ADDED is set, else the world form.
CVector ProcessGenerateParametersS(QOR& scene);

// Fills the rectangle (x0, y0)-(x1, y1) of a w x h byte grid with fractal
// noise by midpoint displacement, drawing from the shared random source;
// cells that already hold a non-zero value keep it. The rectangle is
// clipped to the grid; a width of 1 or less changes nothing.
void sc_genereclouds(uint8_t* grid, int w, int h, int x0, int y0, int x1, int y1);
