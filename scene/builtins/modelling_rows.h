#pragma once
// Recognition and route built-ins: grid flood fill (grid_fill.cpp), the
// route graph (routes.cpp), point-set triangulation (triangulation.cpp) and
// drawing patterns (patterns.cpp), thick strokes (strokes.cpp).
#include <cstdint>

// Fills the region of the w x h byte grid around (x, y) holding that
// cell's byte with c, 4- or 8-connected; with mask the grid becomes c in
// the region and spaces elsewhere. The count of cells of the result that
// hold c; -1 (grid unchanged) for a start outside the grid.
int32_t GridFill(char* grid, int32_t w, int32_t h, int32_t x, int32_t y, char c, bool mask, bool diagonal);

void GridFillBuiltinsInstall();
void RouteBuiltinsInstall();
void TriangulationBuiltinsInstall();
void PatternBuiltinsInstall();
// The round-capped stroke from (x1, y1), half-width R, to (x2, y2),
// half-width R2, in pixels of the current surface, drawn at once in one
// colour; nothing for arguments that are not finite.
void Drawlinestuff(float x1, float y1, float x2, float y2, float R, float R2, float r, float g, float b, float a);
// The thick strokes, bands and circles (strokes.cpp).
void StrokeBuiltinsInstall();
// How many times the strokes' triangle batch has been drawn.
int StrokeBuiltinsBatchDraws();
