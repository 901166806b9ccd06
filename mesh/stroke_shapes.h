#pragma once
// The triangles of thick 2D strokes and discs in screen pixels: a segment
// with a half-width at each end and round caps, a band along a segment
// (textured along or across it, optionally lengthened beyond both ends),
// and a disc or circle of 64 steps. Pure geometry: the drawing rows send
// the triangles to the render API.
#include <cstdint>
#include <vector>

namespace qor::stroke {

struct Tri {
  float x[3], y[3];
  float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
};

// Triangles a round cap takes for half-widths R and R2: trunc(max * 0.125
// + 4), at most kMaxCapTriangles (a radius past about 262,000 pixels).
constexpr int kMaxCapTriangles = 32768;
int CapTriangles(float R, float R2);

// Every builder appends to `out` and answers false, appending nothing, when
// an argument is not a finite number.

// The round-capped stroke from P1 (half-width R) to P2 (half-width R2): the
// body's two triangles, then for each of the n cap steps the end cap's
// triangle and the start cap's. A stroke of no length draws the disc of
// the larger half-width about its point.
bool RoundStroke(float x1, float y1, float x2, float y2, float R, float R2, std::vector<Tri>& out);
// The body of the stroke alone, corners P1 + R p, P1 - R p, P2 + R2 p,
// P2 - R2 p (p the direction turned a quarter) with texture coordinates
// (0, 0), (0, 1), (1, 0), (1, 1), or (0, 0), (1, 0), (0, 1), (1, 1) when
// `across`. `lengthened` moves both ends out by R along the segment. A
// band of no length has no direction and adds nothing.
bool Band(float x1, float y1, float x2, float y2, float R, float R2, bool across, bool lengthened,
          std::vector<Tri>& out);
// 64 triangles (point i, point i + 1, centre), point i at angle i pi / 32.
bool Disc(float x, float y, float R, std::vector<Tri>& out);
// The 65 points of the circle's 64 chords, x then y.
bool CirclePoints(float x, float y, float R, std::vector<float>& xy);

}  // namespace qor::stroke
