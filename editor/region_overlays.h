#pragma once
// The live overlays of the screen selections: while a region is dragged
// the rectangle or circle is drawn translucent with a white outline, and
// every vertex the gesture would select gets a 5 x 5 marker in the colour
// of the combination mode, while the selection is applied at the same
// time. Also the rectangle of an object selection, and the ring buffer
// the frame draws its soft rings with.
#include <cstdint>

class CVertexBuffer;
class QOR;

// Non-zero: the region itself, and the markers of the replace and subtract
// modes, are not drawn.
extern int32_t DONT_DRAW_REGION_SELECT;
// Non-zero while a face selection runs: the overlays skip the vertices.
extern int32_t SELECTION_FACES_QUADSELECT;
// Non-zero while the mapping editor selects: vertices are neither marked
// nor drawn.
extern int32_t SELECTION_MAPPEREDIT;
// The ring of 64 vertices (inner circle 0-31, outer 32-63) and 64
// triangles the frame creates once.
extern CVertexBuffer Cercle2;

void DrawSelectedVerticesQuad(QOR& scene, int x1, int y1, int x2, int y2);
void DrawSelectedVerticesCircle(QOR& scene, int x1, int y1, int x2, int y2);
void DrawSelectedObjectQuad(int x1, int y1, int x2, int y2);
// Refills Cercle2's vertices: radius r1 in the inner colour, r2 in the
// outer one, 32 steps each.
void PatchVB_cercle2(float r1, float r2, float ir, float ig, float ib, float ia, float orr, float og, float ob,
                     float oa);

// The region's grey fill (alpha 0.5) over the normalised rectangle, then
// its white outline through the corners as passed, depth test off.
void DrawRegionRectangle(int x1, int y1, int x2, int y2);
// The four white outline lines through the corners as passed, blending
// off.
void DrawRegionOutline(int x1, int y1, int x2, int y2);
// A 5 x 5 marker centred on a screen point.
void DrawVertexMarker(float sx, float sy, float r, float g, float b);
