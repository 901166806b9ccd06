#pragma once
// The round-capped thick 2D line and the shared triangle batch it draws
// through: 4,096 screen triangles drawn by the alpha-test quad effect, one
// draw per call (in full batches when a call needs more, never past the
// batch). Coordinates are pixels of the current surface.
#include <vector>

#include "foundation/maths.h"
#include "mesh/stroke_shapes.h"

// The triangles through the batch in one colour, with the texture of stage
// 0 as it stands.
void DrawTriangleBatch2D(const std::vector<qor::stroke::Tri>& tris, float r, float g, float b, float a);
// The triangles with a colour each (colours[i] for triangle i), in one
// draw when they fit the batch.
void DrawColouredTriangleBatch2D(const std::vector<qor::stroke::Tri>& tris, const std::vector<CRGBA>& colours);
// Draws of the batch so far in this process.
int TriangleBatchDraws();

// The stroke from (x1, y1), half-width R, to (x2, y2), half-width R2, with
// round caps, in white texture with blending on and the depth test off.
// Arguments that are not finite numbers draw nothing.
void Drawlinestuff(float x1, float y1, float x2, float y2, float R, float R2, float r, float g, float b, float a);
