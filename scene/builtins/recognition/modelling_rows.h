#pragma once
// Recognition and route built-ins: grid flood fill (grid_fill.cpp), the
// route graph (routes.cpp), point-set triangulation (triangulation.cpp) and
// drawing patterns (patterns.cpp), thick strokes (strokes.cpp).
#include <cstdint>

#include "render/api/thick_line.h"  // Drawlinestuff, the round-capped stroke

// Fills the region of the w x h byte grid around (x, y) holding that
// cell's byte with c, 4- or 8-connected; with mask the grid becomes c in
// the region and spaces elsewhere. The count of cells of the result that
// hold c; -1 (grid unchanged) for a start outside the grid.
int32_t GridFill(char* grid, int32_t w, int32_t h, int32_t x, int32_t y, char c, bool mask, bool diagonal);

void GridFillBuiltinsInstall();
void RouteBuiltinsInstall();
void TriangulationBuiltinsInstall();
void PatternBuiltinsInstall();
// The thick strokes, bands and circles (strokes.cpp).
void StrokeBuiltinsInstall();
// How many times the strokes' triangle batch has been drawn.
int StrokeBuiltinsBatchDraws();
