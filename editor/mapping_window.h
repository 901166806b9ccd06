#pragma once
// The square window of the texture-mapping editor over the frame: whether
// the mouse is over it, the selection of faces by where their texture
// coordinates fall, and a rectangle vertex selection whose overlay is
// clipped to the window.
#include <cstdint>

#include "foundation/maths.h"

class QOR;

// The mapping editor is shown.
extern int32_t MAPPEREDIT_MANIA;
// The window's top-left corner in screen pixels; its side is 0.8 x the
// render API's screen height.
extern CVector2 mappereditmania;
// Pixels per texture-coordinate unit of the face-picking view, centred on
// the screen (100 at start).
extern float SIZE_WINDOW_MAPPING;

// The window's side in pixels.
float MappingWindowSide();
// True when the mouse lies over the window or its 32-pixel margin.
bool MapperManiaEdition();
// Face tag2 = 1 for the faces whose mean texture coordinates fall strictly
// inside the rectangle of the picking view, else 0.
void SelectMappingSelectingFaces(QOR& scene, int x1, int y1, int x2, int y2);
// A rectangle vertex selection (replace) drawn clipped to the window; the
// viewport stays set to the window.
void DrawSelectedVerticesQuadMappermania(QOR& scene, int x1, int y1, int x2, int y2);
